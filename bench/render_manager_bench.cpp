// The render manager's commit of one level's worth of new data (2 000 pending
// entries and 500 queued resources), and the registration of renderers, each beside
// a plain std::vector append of the same records.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/manager/RenderManager.h"

namespace {

using namespace vd;

// One renderer record per entry: the records, the per-entry item lists and both peers are sized by
// this count.
constexpr int kEntries = 2000;
constexpr int kResources = 500;

// Renderer records with varied sort keys, as a level's static meshes have.
struct SRenderers {
  // The three loops are kept apart: names and effects are complete before any c_str() is taken,
  // and meshNames and effectNames are complete before any &element is stored, since a later
  // push_back or emplace_back could reallocate the vector and move what was pointed at.
  SRenderers() {
    for (int i = 0; i < kEntries; ++i) {
      // 97 distinct mesh names and 7 effect names, so sort keys repeat unevenly: i = 100 gives
      // "mesh_3" and "fx_2".
      names.push_back("mesh_" + std::to_string(i % 97));
      effects.push_back("fx_" + std::to_string(i % 7));
    }
    for (int i = 0; i < kEntries; ++i) {
      meshNames.emplace_back(names[i].c_str());
      effectNames.emplace_back(effects[i].c_str());
    }
    for (int i = 0; i < kEntries; ++i) {
      gfx::SRenderData& d = data.emplace_back();
      d.renderType = gfx::kRenderTypeStatic;
      d.layer = i % 4;
      d.meshName = &meshNames[i];
      d.shaderName = &effectNames[i];
      // Materials fall in 0..49; i = 2 gives 62 % 50 = 12.
      d.currentMaterial = d.baseMaterial = (i * 31) % 50;
    }
  }
  std::vector<std::string> names, effects;
  // data's name pointers point into these two vectors, so a copy of SRenderers would still point
  // into the original's.
  std::vector<CStringHash> meshNames, effectNames;
  std::vector<gfx::SRenderData> data;
};

void Fill(gfx::CRenderManager& manager, SRenderers& renderers,
          std::vector<std::vector<gfx::SRenderItem*>>& items) {
  for (int i = 0; i < kEntries; ++i) {
    // The records are reused by every iteration, each time with a fresh manager, so handle is set
    // back to 0 before each registration.
    renderers.data[i].handle = 0;
    manager.AddRenderer(renderers.data[i], items[i]);
  }
  for (int i = 0; i < kResources; ++i) {
    auto* texture = new gfx::CTexture();
    // Multiplying by 7919 keeps the 500 names distinct: i = 3 gives "t23757".
    const std::string name = "t" + std::to_string(i * 7919);
    texture->name = CStringHash(name.c_str());
    texture->name.MakeOwned();
    manager.queuedTextures.Add(texture->name, texture);
    manager.QueueTexture(texture);  // no file bytes: the creation is skipped
  }
}

// Only CommitRenderData is timed; making, initialising and filling the manager, and destroying it,
// happen with the timer paused.
void BM_CommitPendingEntriesAndResources(benchmark::State& state) {
  SRenderers renderers;
  // One item list per entry, made once and handed to every iteration's AddRenderer calls.
  std::vector<std::vector<gfx::SRenderItem*>> items(kEntries);
  for (auto _ : state) {
    state.PauseTiming();
    auto manager = std::make_unique<gfx::CRenderManager>();
    manager->Init(nullptr);
    Fill(*manager, renderers, items);
    manager->commitRequested = true;
    state.ResumeTiming();
    manager->CommitRenderData();
    // Reading the mesh list's size keeps the commit's result observable to the optimiser.
    benchmark::DoNotOptimize(manager->DrawnList(gfx::kListMesh).size());
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  state.SetLabel("2000 entries + 500 resources; peer: BM_CommitPeer_VectorAppend");
  // An iteration-invariant rate multiplies 2 500 by the iterations and divides by the elapsed
  // time, so the counter reads records per second.
  state.counters["records"] =
      benchmark::Counter(kEntries + kResources, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CommitPendingEntriesAndResources)->Unit(benchmark::kMicrosecond);

// The peer: the same 2 000 entry records and 500 resource pointers appended to
// plain vectors.
void BM_CommitPeer_VectorAppend(benchmark::State& state) {
  std::vector<gfx::SRenderItem> source(kEntries);
  std::vector<gfx::CTexture*> resources(kResources, nullptr);
  for (auto _ : state) {
    // The vectors are rebuilt without a reserve each iteration, so their growth is part of the
    // timing.
    std::vector<gfx::SRenderItem> drawn;
    std::vector<gfx::CTexture*> loaded;
    for (const gfx::SRenderItem& item : source) drawn.push_back(item);
    for (gfx::CTexture* texture : resources) loaded.push_back(texture);
    benchmark::DoNotOptimize(drawn.data());
    benchmark::DoNotOptimize(loaded.data());
  }
  state.SetLabel("peer of BM_CommitPendingEntriesAndResources: std::vector append");
  state.counters["records"] =
      benchmark::Counter(kEntries + kResources, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CommitPeer_VectorAppend)->Unit(benchmark::kMicrosecond);

// Times only the 2 000 AddRenderer calls; the manager's creation, the handle reset and the
// destruction are paused.
void BM_AddRendererPerEntry(benchmark::State& state) {
  SRenderers renderers;
  std::vector<std::vector<gfx::SRenderItem*>> items(kEntries);
  for (auto _ : state) {
    state.PauseTiming();
    auto manager = std::make_unique<gfx::CRenderManager>();
    manager->Init(nullptr);
    for (gfx::SRenderData& d : renderers.data) d.handle = 0;
    state.ResumeTiming();
    for (int i = 0; i < kEntries; ++i) manager->AddRenderer(renderers.data[i], items[i]);
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  state.SetLabel("per entry; peer: BM_AddRendererPeer_VectorAppend");
  state.SetItemsProcessed(state.iterations() * kEntries);
  // kInvert turns the per-entry rate into time per entry: 2 000 entries in 100 µs is 20 000 000
  // per second, shown as 50 ns.
  state.counters["time_per_entry"] = benchmark::Counter(
      kEntries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddRendererPerEntry)->Unit(benchmark::kMicrosecond);

void BM_AddRendererPeer_VectorAppend(benchmark::State& state) {
  SRenderers renderers;
  for (auto _ : state) {
    std::vector<gfx::SRenderItem> list;
    for (const gfx::SRenderData& d : renderers.data) {
      // The reference is used before the next emplace_back, which may reallocate the list.
      gfx::SRenderItem& item = list.emplace_back();
      item.renderType = d.renderType;
      item.layer = d.layer;
      item.mesh = d.meshName->GetHash();
      item.effect = d.shaderName->GetHash();
      item.currentMaterial = d.currentMaterial;
    }
    benchmark::DoNotOptimize(list.data());
  }
  state.SetLabel("peer of BM_AddRendererPerEntry: std::vector append");
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.counters["time_per_entry"] = benchmark::Counter(
      kEntries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddRendererPeer_VectorAppend)->Unit(benchmark::kMicrosecond);

}  // namespace
