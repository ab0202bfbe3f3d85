// One frame of the main thread's particle work and the render thread's decal
// instance refill, on one core, against the frame budget they share: the update of
// 50 particle systems and their emitters holding 2 000 live particles, plus the
// rewrite of the instance records of 256 live decals.
//
// Counters: frame_ms (both together), particles_ms, decals_ms, live_particles,
// budget_ms (the goal: 0.5 ms) and budget_share (frame_ms / budget_ms; below 1 meets
// it). The label names the budget as the peer.
#include <benchmark/benchmark.h>

#include "PeerTiming.h"

#include <memory>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/decals/DecalManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/particles/ParticleSubSystem.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "platform/crt/Crt.h"

namespace {

using namespace vd;

constexpr int kSystems = 50;
constexpr int kLivePerEmitter = 40;  // 50 x 40 = 2 000 live particles
constexpr int kDecals = 256;
constexpr double kBudgetMs = 0.5;
constexpr float kFrame = 1.0f / 60.0f;

struct SScene {
  ptc::CParticleSysManager manager;
  std::vector<std::unique_ptr<obj::CGameObject>> objects;
  std::vector<ptc::IParticleSystem*> systems;
  std::vector<ptc::IParticleSubSystem*> emitters;
  gfx::CRenderManager render;
  gfx::CDecalManager decals;

  SScene() {
    manager.Init();
    for (int i = 0; i < kSystems; ++i) {
      const std::string n = std::to_string(i);
      // A burst of 40 every second, each living a second: 40 live at any time.
      std::string emitterXml =
          "<c><key name='particle_creation'><particle_creation_rate_max value='1'/>"
          "<particle_creation_rate_min value='1'/><particle_creation_num_max value='40'/>"
          "<particle_creation_num_min value='40'/></key><key name='gravity' value='1'/>"
          "<key name='particle'><master_particle/><replicate value='40'/>"
          "<max_init_pos X='0.5' Y='0.5' Z='0.5'/><min_init_pos X='-0.5' Y='0' Z='-0.5'/>"
          "<max_init_vel X='2' Y='4' Z='2'/><min_init_vel X='-2' Y='1' Z='-2'/>"
          "<max_init_color R='1' G='0.5' B='0.2' A='1'/><min_init_color R='0.8' G='0.3' B='0.1' A='1'/>"
          "<color_change><percentage_life value='0.7'><max_color R='0.2' G='0.2' B='0.2'/>"
          "<min_color R='0.1' G='0.1' B='0.1'/></percentage_life></color_change>"
          "<max_init_rot_speed value='90'/><min_init_rot_speed value='-90'/>"
          "<max_init_scale value='0.5'/><min_init_scale value='0.3'/>"
          "<max_init_scale_speed value='0.4'/><min_init_scale_speed value='0.2'/>"
          "<max_init_lifeTime value='1'/><min_init_lifeTime value='1'/></key>"
          "<key name='fadeout'><duration_time_max value='0.5'/><duration_time_min value='0.3'/></key>"
          "<key name='subparticlesystem_id' value='e" + n + "'/></c>";
      std::string systemXml = "<c><key name='particlesystem_id' value='s" + n +
                              "'/><key name='subsystem' value='e" + n + "'/></c>";
      auto object = std::make_unique<obj::CGameObject>();
      auto* transform = new gfx::CTransform();
      transform->position = plat::Vec3(static_cast<float>(i), 0.0f, 0.0f);
      object->AddComponent(transform);
      auto* emitter = new CParticleSubSystemSimple();
      auto* system = new CParticleSystemSimple();
      object->AddComponent(emitter);
      object->AddComponent(system);
      Load(emitter, emitterXml);
      Load(system, systemXml);
      emitter->Init();
      system->Init();
      emitters.push_back(emitter);
      systems.push_back(system);
      objects.push_back(std::move(object));
    }
    manager.Flush();
    for (ptc::IParticleSystem* s : systems) s->Restart(false);

    // The game's own decal settings, wherever the benchmark is started from.
    decals.Init(&render, nullptr, HM_SOURCE_DIR "/Data/xml/decals.xml");
    for (int i = 0; i < kDecals; ++i)
      decals.AddDecalAt(plat::Vec3(static_cast<float>(i % 16), 0.0f, static_cast<float>(i / 16)),
                        0xFF800000u, 0.4f, i % 4, 1e6f, 0.5f, 2.0f);
    decals.Commit();
    // Settle into the steady state: bursts overlapping, every decal past its fade-in.
    for (int f = 0; f < 120; ++f) ParticleFrame();
    decals.Age(1.0f);
  }

  static void Load(obj::IComponent* component, std::string xml) {
    std::vector<char> buffer(xml.begin(), xml.end());
    buffer.push_back('\0');
    rapidxml::xml_document<> document;
    document.parse<0>(buffer.data());
    component->Load(document.first_node());
  }

  // What the main thread runs per frame: each system's update (its life, its
  // emitters' update requests), then each emitter's update.
  void ParticleFrame() {
    for (ptc::IParticleSystem* s : systems) s->Update(kFrame);
    for (ptc::IParticleSubSystem* e : emitters) e->Update(kFrame);
  }

  int Live() const {
    int n = 0;
    for (const ptc::IParticleSubSystem* e : emitters) n += e->GetLiveParticleCount();
    return n;
  }
};

void BM_ParticlesAndDecalRefillPerFrame(benchmark::State& state) {
  plat::SeedRand(1);
  SScene scene;
  // Fewer slots than decals would time a refill of fewer (or no) live decals.
  if (scene.decals.DecalsMax() < kDecals) {
    state.SkipWithError(("decals.xml under " + std::string(HM_SOURCE_DIR) + " gives " +
                         std::to_string(scene.decals.DecalsMax()) + " decal slots, " +
                         std::to_string(kDecals) + " needed")
                            .c_str());
    return;
  }
  auto particles = [&] { scene.ParticleFrame(); };
  auto decals = [&] { scene.decals.UpdateInstanceBuffer(); };
  int live = 0;
  double particleNs = 0.0, decalNs = 0.0;
  for (auto _ : state) {
    // Both per frame (perCall 1: the time of one frame's work).
    const bench::SPerItem t = bench::MeasureAgainstPeer(1000, particles, decals);
    particleNs = t.own * 1000.0;
    decalNs = t.peer * 1000.0;
    live = scene.Live();
  }
  const double frameMs = (particleNs + decalNs) / 1e6;
  state.counters["frame_ms"] = frameMs;
  state.counters["particles_ms"] = particleNs / 1e6;
  state.counters["decals_ms"] = decalNs / 1e6;
  state.counters["live_particles"] = live;
  state.counters["budget_ms"] = kBudgetMs;
  state.counters["budget_share"] = frameMs / kBudgetMs;
  state.SetLabel("peer: the 0.5 ms frame budget; 50 systems, 2000 live particles, 256 decals");
}
BENCHMARK(BM_ParticlesAndDecalRefillPerFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
