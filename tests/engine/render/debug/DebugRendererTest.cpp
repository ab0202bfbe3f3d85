// The debug renderer's reserved pools.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/debug/DebugRenderer.h"

namespace vd {
namespace {

using gfx::CDebugRenderer;

// Every pool exists with one empty chunk before main runs, and its chunk holds
// the number of records the kind reserves: that many fit without a second chunk.
template <class Pool, class Record>
void ExpectReserved(Pool& pool, uint32_t chunk) {
  // The pool already has its chunk before any record is taken.
  EXPECT_EQ(pool.ChunkCount(), 1u);
  EXPECT_EQ(pool.UsedCount(), 0u);
  std::vector<Record*> taken;
  // Filling the chunk gives indices 0 to chunk minus one without a second chunk.
  for (uint32_t i = 0; i < chunk; ++i) taken.push_back(pool.Construct());
  EXPECT_EQ(pool.ChunkCount(), 1u);
  EXPECT_EQ(taken.front()->GetPoolIndex(), 0u);
  EXPECT_EQ(taken.back()->GetPoolIndex(), chunk - 1);
  // One record more than the chunk holds starts a second chunk, and its index continues at the
  // chunk size.
  Record* extra = pool.Construct();
  EXPECT_EQ(pool.ChunkCount(), 2u);
  EXPECT_EQ(extra->GetPoolIndex(), chunk);
  taken.push_back(extra);
  for (Record* r : taken) {
    const uint32_t index = r->GetPoolIndex();
    // The index is read before the destructor runs, because the record is gone afterwards; the
    // destructor is called by hand and Free then returns the slot.
    r->~Record();
    pool.Free(index);
  }
  // Every record taken has been given back, so the shared static pool is empty again for whatever
  // runs next.
  EXPECT_EQ(pool.UsedCount(), 0u);
}

TEST(DebugRendererTest, EachPrimitiveKindReservesItsChunk) {
  // Lines reserve 20000 records, the most of any kind; the remaining kinds reserve between 2 and
  // 20.
  ExpectReserved<CDebugRenderer::LinePool, CDebugRenderer::SLine>(CDebugRenderer::s_lines, 20000);
  ExpectReserved<CDebugRenderer::AABBPool, CDebugRenderer::SAABB>(CDebugRenderer::s_aabbs, 20);
  ExpectReserved<CDebugRenderer::TextPool, CDebugRenderer::SText>(CDebugRenderer::s_texts, 5);
  ExpectReserved<CDebugRenderer::AxisPool, CDebugRenderer::SAxis>(CDebugRenderer::s_axes, 20);
  ExpectReserved<CDebugRenderer::GridPool, CDebugRenderer::SGrid>(CDebugRenderer::s_grids, 2);
  ExpectReserved<CDebugRenderer::SquarePool, CDebugRenderer::SSquare>(CDebugRenderer::s_squares,
                                                                      10);
  ExpectReserved<CDebugRenderer::CirclePool, CDebugRenderer::SCircle>(CDebugRenderer::s_circles,
                                                                      10);
  ExpectReserved<CDebugRenderer::RectanglePool, CDebugRenderer::SRectangle>(
      CDebugRenderer::s_rectangles, 2);
  ExpectReserved<CDebugRenderer::SpherePool, CDebugRenderer::SSphere>(CDebugRenderer::s_spheres,
                                                                      20);
  ExpectReserved<CDebugRenderer::FrustumPool, CDebugRenderer::SFrustum>(CDebugRenderer::s_frusta,
                                                                        2);
}

}  // namespace
}  // namespace vd
