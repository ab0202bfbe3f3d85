// The weapon trail: its vertex ring, width, fade, the copy into its mesh and the
// renderer's keys, without a device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/objects/GameObject.h"
#include "engine/render/buffers/VertexBuffer.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/trail/WeaponRenderer.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace gfx {
namespace {

// Builds a Vec3 whose y and z default to zero, so P(3) is the point (3, 0, 0).
plat::Vec3 P(float x, float y = 0.0f, float z = 0.0f) { return plat::Vec3(x, y, z); }

// Resize(4) gives 10 vertices: 4 segments need 5 sample pairs of two vertices each.
TEST(TrailRing, FillsToCapacityAndOverwritesTheOldestPair) {
  CTrailRing ring;
  ring.Resize(4);
  EXPECT_EQ(ring.Capacity(), 10);
  // Seven samples go into five pair slots. Samples 5 and 6 overwrite slots 0 and 1. Sample i puts
  // its first point at (i, 1) and its second at (i, 0), so each vertex shows which sample wrote
  // it.
  for (int i = 0; i < 7; ++i) ring.AddSample(P(static_cast<float>(i), 1), P(static_cast<float>(i), 0), 0.0f);
  EXPECT_EQ(ring.ValidCount(), 10);
  EXPECT_EQ(ring.WriteIndex(), 4);  // 7 pairs: (7 x 2) mod 10
  // Fade sets the alphas before the copy. The loop below expects them to rise from the oldest pair
  // to the newest.
  ring.Fade();
  COLORED_TEXTURED_VERTEX out[10];
  ring.CopyOldestFirst(out);
  // Oldest first: samples 2..6, the oldest transparent, alpha rising.
  for (int pair = 0; pair < 5; ++pair) {
    EXPECT_EQ(out[2 * pair].position.x, static_cast<float>(pair + 2)) << pair;
    EXPECT_EQ(out[2 * pair].position.y, 1.0f);
    EXPECT_EQ(out[2 * pair + 1].position.y, 0.0f);
    // The expected alpha is the index of the pair's first vertex over the ring size, scaled to 255
    // in integer math: pair 0 gives 0, pair 1 gives 51 and pair 4 gives 204.
    const uint32_t alpha = static_cast<uint32_t>(2 * pair * 255 / 10);
    // The alpha sits in the top byte of the packed colour.
    EXPECT_EQ(out[2 * pair].color >> 24, alpha) << pair;
    EXPECT_EQ(out[2 * pair + 1].color >> 24, alpha) << pair;
    // u goes 0, 0.2, ... 0.8 from the oldest pair to the newest. v is 0 on the first bone's vertex
    // and 1 on the second's.
    EXPECT_FLOAT_EQ(out[2 * pair].uv0.x, 0.2f * static_cast<float>(pair));
    EXPECT_EQ(out[2 * pair].uv0.y, 0.0f);
    EXPECT_EQ(out[2 * pair + 1].uv0.y, 1.0f);
  }
  // A frame without samples only fades again: nothing moves.
  ring.Fade();
  COLORED_TEXTURED_VERTEX again[10];
  ring.CopyOldestFirst(again);
  // A second fade and copy must give the same positions as the first.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(again[i].position.x, out[i].position.x);

  // No segments: no ring and no division by its size.
  CTrailRing empty;
  empty.Resize(0);
  empty.AddSample(P(0), P(1), 0.0f);
  empty.Fade();
  // The zero-size ring stays empty after a sample, so it never counts as filled.
  EXPECT_EQ(empty.ValidCount(), 0);
}

// Each case gives two bone points, a width and the two vertices it expects. Along the bones,
// (0,0,0) to (4,0,0) with width 1 gives 1.5 and 2.5: a strip one unit wide centred on the midpoint
// 2. Two equal points with width 2 give y + 1 and y - 1, a vertical strip.
TEST(TrailRing, Width) {
  struct SCase {
    const char* what;
    plat::Vec3 p1, p2;
    float width;
    plat::Vec3 e1, e2;
  } cases[] = {
      {"0 keeps the bones", P(1, 2, 3), P(4, 5, 6), 0.0f, P(1, 2, 3), P(4, 5, 6)},
      {"along the bones", P(0, 0, 0), P(4, 0, 0), 1.0f, P(1.5f, 0, 0), P(2.5f, 0, 0)},
      {"one point: vertical", P(1, 1, 1), P(1, 1, 1), 2.0f, P(1, 2, 1), P(1, 0, 1)},
  };
  for (const SCase& k : cases) {
    CTrailRing ring;
    ring.Resize(2);
    ring.AddSample(k.p1, k.p2, k.width);
    // After Resize, the first sample lands in vertex slots 0 and 1.
    const COLORED_TEXTURED_VERTEX& a = ring.Vertices()[0];
    const COLORED_TEXTURED_VERTEX& b = ring.Vertices()[1];
    EXPECT_NEAR(a.position.x, k.e1.x, 1e-6f) << k.what;
    EXPECT_NEAR(a.position.y, k.e1.y, 1e-6f) << k.what;
    EXPECT_NEAR(a.position.z, k.e1.z, 1e-6f) << k.what;
    EXPECT_NEAR(b.position.x, k.e2.x, 1e-6f) << k.what;
    EXPECT_NEAR(b.position.y, k.e2.y, 1e-6f) << k.what;
    EXPECT_NEAR(b.position.z, k.e2.z, 1e-6f) << k.what;
  }
}

// Routes log output to a recorder so tests can count messages. It holds a render manager, and a
// game object that owns the trails Make creates.
class Trail : public ::testing::Test {
protected:
  // The recorder is installed as the log sink before any trail is made, so messages from Load and
  // Init reach it.
  void SetUp() override {
    sinks.AddSink(log = new test::CLogRecorder());
    utl::SetLogSinks(&sinks);
  }
  // The owner is released while the sinks are still installed. Then the global sink is cleared, so
  // nothing logs into this fixture's holder once the fixture is destroyed.
  void TearDown() override {
    object.Release();
    utl::SetLogSinks(nullptr);
  }
  CWeaponRenderer* Make(const std::string& keys) { return Make(keys, object); }
  // Wraps the keys in a Component element and parses them with rapidxml. rapidxml parses in place,
  // so it needs a writable, NUL-terminated copy. The trail is then attached to its owner and gets
  // Reset, Load and Init, in that order.
  CWeaponRenderer* Make(const std::string& keys, obj::CGameObject& owner) {
    text = "<Component name='CWeaponRenderer'>" + keys + "</Component>";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<> document;
    document.parse<0>(buffer.data());
    auto* trail = new CWeaponRenderer();
    owner.AddComponent(trail);
    trail->Reset();
    trail->Load(document.first_node());
    trail->Init();
    return trail;
  }
  size_t Logged(const std::string& part) const { return log->Count(part); }
  // Collects the address of every debug variable named velocity_threshold, so a test can count the
  // entries and read the float through them.
  std::vector<const void*> ThresholdEntries() const {
    std::vector<const void*> addresses;
    for (const utl::SDebugVariable& variable : sinks.DebugVariables())
      if (std::string(variable.name) == "velocity_threshold") addresses.push_back(variable.address);
    return addresses;
  }

  utl::CLogSinkHolder sinks;
  test::CLogRecorder* log = nullptr;
  CRenderManager render;
  obj::CGameObject object;
  std::string text;
};

TEST_F(Trail, KeysMeshAndRestart) {
  CWeaponRenderer* trail =
      Make("<key name='mesh' value='trail_a'/><key name='render_type' value='dynamic'/>"
           "<key name='segment_count_max' value='4'/><key name='bones' bone1='tip' bone2='hilt'/>"
           "<key name='width' value='0.5'/><key name='velocity_threshold' value='0.5'/>");
  // segment_count_max 4 gives a 10-vertex mesh, the same as the ring capacity tested above.
  // render_type dynamic is what creates that mesh.
  EXPECT_EQ(trail->SegmentMax(), 4);
  EXPECT_FLOAT_EQ(trail->Width(), 0.5f);
  EXPECT_FLOAT_EQ(trail->VelocityThreshold(), 0.5f);
  ASSERT_NE(trail->Mesh(), nullptr);
  EXPECT_EQ(trail->Mesh()->GetVertexCount(), 10u);
  EXPECT_FALSE(trail->GetRenderData().shadowCaster);

  trail->AddSamples({P(0, 1), P(1, 1), P(2, 1)}, {P(0), P(1)});  // walked as far as both reach
  // Only two pairs are sampled, so 4 vertices are valid.
  EXPECT_EQ(trail->Ring().ValidCount(), 4);
  trail->Update(0.0f);  // no animator: no samples, the same strip
  EXPECT_EQ(trail->Ring().ValidCount(), 4);
  auto* buffer = dynamic_cast<CVertexBufferBase*>(trail->Mesh());
  ASSERT_EQ(buffer->GetSubsets().size(), 1u);
  // Two pairs make one quad: 4 vertices in the subset and 4 - 2 = 2 triangles.
  EXPECT_EQ(buffer->GetSubsets()[0].triangleCount, 2);
  EXPECT_EQ(buffer->GetSubsets()[0].vertexSpan, 4u);

  trail->SetEnabled(true, false);
  // Enabling clears the ring. Disabling after a new sample empties it too and sets the subset to
  // zero triangles, so no old strip is drawn.
  EXPECT_EQ(trail->Ring().ValidCount(), 0) << "a re-enabled trail starts empty";
  trail->AddSamples({P(0, 1)}, {P(0)});
  trail->SetEnabled(false, false);
  EXPECT_EQ(trail->Ring().ValidCount(), 0);
  EXPECT_EQ(buffer->GetSubsets()[0].triangleCount, 0);
}

TEST_F(Trail, WithoutSegmentsOrMeshNothingIsDrawn) {
  CWeaponRenderer* trail = Make("<key name='mesh' value='trail_b'/><key name='render_type' value='dynamic'/>");
  // Without segment_count_max the trail can't draw. Two updates add nothing, and the message is
  // logged once, not once per update.
  EXPECT_FALSE(trail->CanDraw());
  trail->Update(0.1f);
  trail->Update(0.1f);
  EXPECT_EQ(trail->Ring().ValidCount(), 0);
  EXPECT_EQ(Logged("no segment_count_max; not drawn"), 1u);

  // With no render_type key the trail gets no dynamic mesh, so it can't draw. The missing mesh is
  // logged once.
  CWeaponRenderer* meshless =
      Make("<key name='mesh' value='trail_c'/><key name='segment_count_max' value='3'/>");
  EXPECT_FALSE(meshless->CanDraw()) << "a static render type makes no dynamic mesh";
  EXPECT_EQ(Logged("its mesh is missing; not drawn"), 1u);
}

// The debugging tools hold the player's threshold by its address: the trail takes its
// entry away when it goes, so a second game's player leaves the list as the first did.
TEST_F(Trail, ThePlayersThresholdLeavesTheDebugVariablesWithItsTrail) {
  const std::string keys =
      "<key name='mesh' value='trail_p'/><key name='segment_count_max' value='2'/>";
  Make(keys);
  // The first trail's owner is the fixture's unnamed object, so it adds no threshold entry.
  EXPECT_TRUE(ThresholdEntries().empty()) << "only the player's trail registers";
  const size_t before = sinks.DebugVariables().size();
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(game);
    auto player = std::make_unique<obj::CGameObject>();
    player->SetName("player");
    CWeaponRenderer* trail = Make(keys, *player);
    trail->Init();  // a level loaded again initialises it again
    // A second Init on the same trail must not add a second entry: the list grows by exactly one.
    EXPECT_EQ(sinks.DebugVariables().size(), before + 1);
    ASSERT_EQ(ThresholdEntries().size(), 1u);
    // Reading through the stored address shows the entry points at this live trail's threshold.
    EXPECT_FLOAT_EQ(*static_cast<const float*>(ThresholdEntries()[0]), trail->VelocityThreshold());
    player->Release();
    // Once the player is destroyed, its entry is gone and the list is back to its old size. The
    // tools no longer hold the address of a destroyed trail.
    player.reset();
    EXPECT_TRUE(ThresholdEntries().empty());
    EXPECT_EQ(sinks.DebugVariables().size(), before);
  }
}

// A segment count past the int range is held to the most a trail holds, not wrapped
// to a small one (4294967299 to 3).
TEST_F(Trail, SegmentCountsPastTheIntRangeAreHeld) {
  const struct {
    const char* value;
    int segments;
  } cases[] = {{"4294967299", CWeaponRenderer::kMaxSegments}, {"-4294967299", 0}, {"3.9", 3}};
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own mesh name (trail_w0, trail_w1, trail_w2), so no two trails in the
    // test share one.
    const std::string mesh = "trail_w" + std::to_string(n++);
    CWeaponRenderer* trail = Make("<key name='mesh' value='" + mesh +
                                  "'/><key name='segment_count_max' value='" + c.value + "'/>");
    EXPECT_EQ(trail->SegmentMax(), c.segments) << c.value;
  }
  // Only the too-large value is logged, once. The message names 4096 as the clamp limit.
  EXPECT_EQ(Logged("segment_count_max 4294967299 held to 4096"), 1u);
}

}  // namespace
}  // namespace gfx
}  // namespace vd
