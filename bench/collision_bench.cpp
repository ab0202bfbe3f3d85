// One collision step of 100 character-sized spheres over a 20 000-triangle level
// mesh: they move in groups of four spread over the whole ground, touch it and,
// as each group breathes in and out, touch each other and part again; every
// contact's enter, stay and exit events are delivered through the event manager
// to both sides. Peer: the goal budget of 1 ms per step; "of_goal" is the
// measured share of it.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include "LevelSetUp.h"
#include "engine/collision/CharacterCollider.h"
#include "engine/collision/Colliders.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CollisionMeshWriter.h"
#include "engine/core/EngineNames.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/objects/GameObject.h"
#include "platform/math/Math.h"

namespace {

using namespace vd;

constexpr int kCells = 100;  // 100 x 100 quads: 20 000 triangles
constexpr float kCell = 1.0f;

float Ground(float x, float z) { return 0.3f * std::sin(x * 0.7f) * std::cos(z * 0.5f); }

// Writes the rolling ground as Data/collision/bench_ground under `root`.
bool WriteGround(const std::string& root) {
  phy::SCollisionMeshBuilder ground;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const float x = i * kCell - 50.0f, z = j * kCell - 50.0f;
      ground.Vertex(x, Ground(x, z), z);
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const uint16_t a = static_cast<uint16_t>(j * (kCells + 1) + i);
      const uint16_t b = a + 1, d = a + kCells + 1, c = d + 1;
      ground.Quad(a, d, c, b);
    }
  return phy::WriteCollisionMesh(root + "/Data/collision/bench_ground", ground);
}

constexpr int kSpheres = 100;
constexpr int kGroup = 4;
constexpr float kStep = 1.0f / 60.0f;
constexpr double kGoalUs = 1000.0;

// Where sphere k is in that frame: groups of four on a 5 x 5 grid 20 m apart,
// each drifting 8 m about its place (so that the groups sweep the whole ground)
// while its spheres circle its centre at a radius that swings from 0.25 m (all
// four overlap) to 0.75 m (none does).
btVector3 SpherePosition(int k, int frame) {
  const int group = k / kGroup;
  const float t = static_cast<float>(frame) * kStep;
  const float cx = (group % 5) * 20.0f - 40.0f + 8.0f * std::sin(0.3f * t + group);
  const float cz = (group / 5) * 20.0f - 40.0f + 8.0f * std::cos(0.2f * t + 2.0f * group);
  const float radius = 0.5f + 0.25f * std::sin(2.0f * t + group);
  const float angle = 1.5f * t + (k % kGroup) * 1.5707964f;
  const float x = cx + radius * std::cos(angle);
  const float z = cz + radius * std::sin(angle);
  return btVector3(x, Ground(x, z) + 0.45f, z);  // 5 cm into the ground
}

void BM_CollisionStep(benchmark::State& state) {
  bench::CScratchFolder scratch("collision_bench");
  bench::CWorkingFolder folder;
  if (!scratch.Made() || !WriteGround(scratch.Path()) || !folder.Enter(scratch.Path())) {
    state.SkipWithError("cannot write the level mesh");
    return;
  }
  evn::InitEngineEventTypes();
  bench::SCollisionWorld world(kStep);
  evn::CEventManager& events = world.events;
  phy::CCollisionManager& manager = world.collision;

  obj::CGameObject level;
  level.SetName("level");
  auto* collider = new phy::CColliderMesh();
  if (!bench::AddComponent(level, collider,
                           "<Component><key name=\"mesh\" value=\"bench_ground\"/>"
                           "<key name=\"collision_class\" value=\"wall\"/></Component>")) {
    state.SkipWithError("the level mesh did not load");
    level.Release();
    folder.Leave(state);
    return;
  }
  bench::CEventCounter* levelCounter = bench::CountCollisionEvents(events, level);

  // Character ghosts (their filter lets them meet walls, statics and each other).
  std::vector<obj::CGameObject> owners(kSpheres);
  std::vector<bench::CEventCounter*> counters;
  std::vector<btCollisionObject*> spheres;
  for (int k = 0; k < kSpheres; ++k) {
    owners[k].SetName(("enemy" + std::to_string(k)).c_str());
    counters.push_back(bench::CountCollisionEvents(events, owners[k]));
    spheres.push_back(manager.CreateObject(
        &owners[k], CStringHash("zombie"), "ghost", new btSphereShape(0.5f),
        phy::kGroupCharacterGhost, phy::kMaskCharacterGhost, true, phy::kKindSolid, plat::Vec4()));
  }
  int frame = 0;
  size_t sphereContacts = 0;
  // Processor time: the share of the goal must not grow with a busy machine.
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    ++frame;
    for (int k = 0; k < kSpheres; ++k) {
      btTransform t;
      t.setIdentity();
      t.setOrigin(SpherePosition(k, frame));
      spheres[k]->setWorldTransform(t);
    }
    events.Update(kStep);  // the last step's events reach both sides
    manager.Update(kStep);
    for (const auto& pair : manager.GetContactPairs()) {
      sphereContacts += pair.first != collider->GetCollisionObject() &&
                        pair.second != collider->GetCollisionObject();
    }
  }
  const double elapsedUs = static_cast<double>(std::clock() - start) * 1.0e6 / CLOCKS_PER_SEC;
  const double steps = static_cast<double>(state.iterations());
  size_t delivered = levelCounter->count;
  for (const bench::CEventCounter* counter : counters) delivered += counter->count;
  state.SetLabel("peer: goal 1 ms per step");
  state.counters["of_goal"] = elapsedUs / steps / kGoalUs;
  state.counters["sphere_contacts"] = static_cast<double>(sphereContacts) / steps;
  state.counters["ground_events"] =
      static_cast<double>(levelCounter->count) / std::max(1.0, steps - 1.0);
  state.counters["events_delivered"] = static_cast<double>(delivered) / std::max(1.0, steps - 1.0);
  events.Clear();
  for (btCollisionObject*& sphere : spheres) manager.RemoveObject(sphere);
  level.Release();
  for (obj::CGameObject& owner : owners) owner.Release();
  folder.Leave(state);
}
BENCHMARK(BM_CollisionStep)->Unit(benchmark::kMicrosecond);

}  // namespace
