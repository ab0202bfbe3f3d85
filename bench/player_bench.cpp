// One frame of the player beside 30 enemy bodies: the input update, the
// delivery of last frame's collision events, the collision step (the player's
// character sweep and every contact of its body, its six hit volumes and the
// enemies' bodies), and the player object's update (controller, animator with root
// motion, collider interpolation, weapon volumes placed between their bones).
// The player runs a square on the test level with both volume sets in the world;
// the enemies stand in a ring around its path. Peer: the goal budget of 0.3 ms per
// frame; "of_budget" is the measured share of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LevelSetUp.h"
#include "PeerTiming.h"
#include "engine/animation/AnimationManager.h"
#include "engine/animation/Animator.h"
#include "engine/collision/Colliders.h"
#include "engine/collision/CollisionManager.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/input/InputManager.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "game/player/PlayerController.h"
#include "game/player/WeaponController.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"

namespace {

using namespace vd;
namespace key = plat::input;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kEnemies = 30;
constexpr double kBudgetUs = 300.0;

void BM_PlayerFrameBesideEnemies(benchmark::State& state) {
  bench::CWorkingFolder folder;
  if (!folder.Enter(HM_SOURCE_DIR)) {
    state.SkipWithError("cannot reach the game's data");
    return;
  }
  evn::InitEngineEventTypes();
  evn::InitGameEventTypes();
  bench::SCollisionWorld world(kFrame);
  evn::CEventManager& events = world.events;
  phy::CCollisionManager& collision = world.collision;
  anm::CAnimationManager::SetLoadingModeRotateX();
  anm::CAnimationManager animations;
  plat::input::ScopedScriptedInput scripted;
  CKeyboardInput keyboard;
  CPadInput pad;
  CInputManager input(&keyboard, &pad);
  keyboard.Init(6);
  input.Init(&events);
  {
    obj::CGameObjectManager objects;
    auto& makers = objects.componentFactories;
    obj::RegisterObjectComponentFactories(makers);
    phy::RegisterCollisionComponentFactories(makers);
    utl::RegisterFactoryMaker<anm::CAnimator, obj::IComponent>(makers);
    RegisterPlayerComponentFactories(makers);
    objects.Init();

    // The level, the camera, the player and the ring of enemies' bodies.
    std::string templates =
        "<GameObjectTemplate name='bench_camera'><Component name='CTransform'/>"
        "</GameObjectTemplate>"
        "<GameObjectTemplate name='bench_level'><Component name='CTransform'/>"
        "<Component name='CColliderMesh'/></GameObjectTemplate>"
        "<GameObjectTemplate name='bench_enemy'><Component name='CTransform'/>"
        "<Component name='CColliderBox'><key name='size' x='0.8' y='1.8' z='0.8'/></Component>"
        "</GameObjectTemplate>";
    std::string instances =
        "<GameObject name='main_camera' GameObjectTemplate='bench_camera'/>"
        "<GameObject name='player' GameObjectTemplate='player'/>"
        "<GameObject name='floor' GameObjectTemplate='bench_level'><Component name='CColliderMesh'>"
        "<key name='mesh' value='test/char_floor'/><key name='collision_class' value='floor'/>"
        "</Component></GameObject>"
        "<GameObject name='walls' GameObjectTemplate='bench_level'><Component name='CColliderMesh'>"
        "<key name='mesh' value='test/char_walls'/><key name='collision_class' value='wall'/>"
        "</Component></GameObject>";
    for (int k = 0; k < kEnemies; ++k) {
      const float angle = k * 6.2831853f / kEnemies;
      const float radius = k % 2 ? 2.0f : 5.0f;
      instances += bench::InstanceAt("enemy_" + std::to_string(k), "bench_enemy",
                                     radius * std::cos(angle), 0.9f, radius * std::sin(angle));
    }
    if (animations.LoadTemplates("Data/xml/loading_animation_templates.xml"))
      bench::LoadObjects(objects, "player_bench", {"Data/xml/loading_player_templates.xml"},
                         templates, instances);
    obj::CGameObject* player = objects.GetGameObjectByName(CStringHash("player"));
    CPlayerController* controller = player ? player->GetComponent<CPlayerController>() : nullptr;
    CWeaponController* weapon = player ? player->GetComponent<CWeaponController>() : nullptr;
    if (!controller || !weapon) {
      state.SkipWithError("the player could not be built");
    } else {
      int frame = 0;
      double spentUs = 0.0;
      int inWorld = 0;
      double pairs = 0.0;
      const uint8_t sides[4] = {key::kKeyW, key::kKeyA, key::kKeyS, key::kKeyD};
      for (auto _ : state) {
        // A side of the square every second; the volume sets are opened again
        // after each state change has closed them.
        scripted.backend.SetKeys({sides[(frame / 60) % 4]});
        if (!weapon->IsActive(0)) {
          weapon->SetWeaponActive(true, CWeaponController::kSetNormal);
          weapon->SetWeaponActive(true, CWeaponController::kSetBig);
        }
        keyboard.Poll();
        const double start = bench::ThreadCpuUs();
        objects.ApplyQueuedRequests();
        events.Update(kFrame);
        input.Update(kFrame);
        collision.Update(kFrame);
        player->Update(kFrame);
        spentUs += bench::ThreadCpuUs() - start;
        inWorld += weapon->IsActive(0) && weapon->IsActive(1);
        pairs += static_cast<double>(collision.GetContactPairs().size());
        ++frame;
      }
      const double frames = static_cast<double>(state.iterations());
      state.SetLabel("peer: budget 0.3 ms per player frame beside 30 enemies");
      state.counters["player_frame_us"] = spentUs / frames;
      state.counters["of_budget"] = spentUs / frames / kBudgetUs;
      state.counters["frames_with_volumes"] = inWorld / frames;
      state.counters["contact_pairs"] = pairs / frames;
      state.counters["running"] = controller->state == CPlayerController::kRun;
    }
    events.Clear();
    objects.Clear();
    utl::DeleteFactoryMakers(objects.componentFactories);
  }
  folder.Leave(state);
}
BENCHMARK(BM_PlayerFrameBesideEnemies)->Unit(benchmark::kMicrosecond);

}  // namespace
