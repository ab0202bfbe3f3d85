// The level's checkpoints, played through: a checkpoint is saved as play begins,
// the player dies to a mutant's grenade in the street, and a few seconds later he plays on
// from the checkpoint with what it saved, as do the fighters, with nothing of the moments
// before the load running on; a death at the casino brings the boss and the casino's
// fighters back on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/events/GameEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/manager/Shader.h"
#include "game/enemies/Berserker.h"
#include "game/flow/GameStates.h"
#include "game/flow/Vandrel.h"
#include "game/flow/script/GatingParticlesManager.h"
#include "game/player/FollowCamera.h"
#include "game/player/PlayerController.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "platform/math/Math.h"
#include "tests/support/DrivenGame.h"

namespace vd {
namespace {

namespace pi = plat::input;
using test::CDrivenGame;

class CheckPointTest : public test::DrivenGameTest {};

// The game as these tests play it: at the logic's pace, with the level loaded at once,
// and a new game started from the menu with Return.
class CCheckPointGame : public CDrivenGame {
public:
  explicit CCheckPointGame(pi::ScriptedBackend& keys) : CDrivenGame(keys, 30000) {
    ForLogicOnly();
    loaderDelayMs = 0;
  }
  // True once play has begun, each frame of it counted in playFrames.
  bool InPlay(int frame, pi::ScriptedBackend& keys) {
    if (frame == 5) keys.SetKeys({pi::kKeyReturn});
    if (frame == 6) keys.ReleaseAllKeys();
    if (!reachedPlay) return false;
    ++playFrames;
    return true;
  }
  // Bursts kill the player where he stands: true once he lies dead. The game quits when
  // every burst has left him standing.
  bool KillPlayer(CPlayerController& player, const plat::Vec3& at) {
    if (!burst.Step(player, at)) quitRequested = 1;
    return test::IsLyingDead(player);
  }
  // Stepped each frame the player lies dead: true while he still does. Counts the game's
  // clock since the level heard of his death and set its load going (4 s on) in
  // pendingSeconds, negative before the level has heard; quits when no load came in 30 s.
  bool StillDead(const CPlayerController& player) {
    if (pendingSeconds < 0.0) {
      scriptManager.RunString("test_pending = checkpoint_pending and 1 or 0", "test");
      if (scriptManager.GetGlobalInt("test_pending") == 1) pendingSeconds = 0.0;
    } else {
      pendingSeconds += timer.GetGameTime(true);
    }
    if (pendingSeconds > 30.0) quitRequested = 1;  // never came back
    return test::IsLyingDead(player);
  }
  int playFrames = 0;
  double pendingSeconds = -1.0;

private:
  test::CBurstKill burst;
};

template <class T>
T* ComponentOf(CDrivenGame& game, const char* name) {
  obj::CGameObject* object = game.Find(name);
  return object ? object->GetComponent<T>() : nullptr;
}

TEST_F(CheckPointTest, ADeadPlayerPlaysOnFromTheCheckPointWithWhatItSaved) {
  CCheckPointGame game(input.backend);
  enum EPhase { kWaitForSave, kDie, kDead, kBack, kRun, kDone } phase = kWaitForSave;
  struct SSnapshot {
    plat::Vec3 position;
    int life = 0, grenades = 0;
    float gas = 0.0f;
    int zombieLife = 0, zombieState = 0;
  } saved, restored;
  int phaseFrame = 0;
  double deadSeconds = 0.0;
  bool died = false, cameraFollowsAfter = false, ranAfter = false;
  plat::Vec3 cameraTargetBefore;
  game.script = [&](int frame, pi::ScriptedBackend& keys) {
    if (!game.InPlay(frame, keys)) return;
    CPlayerController* player = ComponentOf<CPlayerController>(game, "player");
    gfx::CTransform* transform = game.TransformOf("player");
    obj::CGameObject* zombie = game.Find("zombie_diagonal_02");
    CBerserker* fighter = ComponentOf<CBerserker>(game, "zombie_diagonal_02");
    CCameraGOWController* camera = game.gameWorld.camera;
    if (!player || !transform || !fighter || !camera) {
      game.quitRequested = 1;
      return;
    }
    switch (phase) {
      case kWaitForSave:
        // The save of the start of play has reached every object by now.
        if (game.playFrames < 30) return;
        saved = {transform->position, player->life, player->grenades, player->gas,
                 static_cast<int>(obj::GetScriptFloat(zombie, "life")), fighter->current.state};
        // Spend what a fight spends, hurt a fighter, and stand weak where a mutant's
        // grenade bursts.
        player->gas = 0.0f;
        player->grenades = 0;
        obj::SetScriptInt(zombie, "life", saved.zombieLife - 10);
        phase = kDie;
        [[fallthrough]];
      case kDie:
        if (!game.KillPlayer(*player, transform->position)) return;
        died = true;
        phase = kDead;
        return;
      case kDead:
        deadSeconds += game.timer.GetGameTime(true);
        if (deadSeconds > 20.0) game.quitRequested = 1;  // never came back
        if (test::IsLyingDead(*player)) return;
        restored = {transform->position, player->life, player->grenades, player->gas,
                    static_cast<int>(obj::GetScriptFloat(zombie, "life")),
                    fighter->current.state};
        phase = kBack;
        phaseFrame = game.playFrames;
        return;
      case kBack:
        // Settled after the load: the keys move him and the camera comes along.
        if (game.playFrames == phaseFrame + 10) {
          cameraTargetBefore = camera->targetPoint;
          keys.SetKeys({pi::kKeyW});
          phase = kRun;
          phaseFrame = game.playFrames;
        }
        return;
      case kRun:
        ranAfter |= player->state == CPlayerController::kRun;
        if (game.playFrames == phaseFrame + 60) {
          keys.ReleaseAllKeys();
          cameraFollowsAfter = camera->targetTransform == transform &&
                               plat::Length(camera->targetPoint - cameraTargetBefore) > 0.5f &&
                               plat::Length(transform->position - restored.position) > 0.5f;
          phase = kDone;
          game.quitRequested = 1;
        }
        return;
      case kDone:
        return;
    }
  };
  ASSERT_TRUE(test::PlayGame(game));

  ASSERT_TRUE(died) << "the grenade killed the weakened player";
  ASSERT_GE(phase, kBack) << "the dead player never came back";
  EXPECT_GT(deadSeconds, 2.0) << "he lies dead a while first";
  EXPECT_LT(plat::Length(restored.position - saved.position), 0.3f)
      << "back where the checkpoint was saved";
  EXPECT_EQ(restored.life, saved.life);
  EXPECT_EQ(restored.grenades, saved.grenades);
  EXPECT_EQ(restored.gas, saved.gas);
  EXPECT_EQ(restored.zombieLife, saved.zombieLife) << "the fighters come back as saved";
  EXPECT_EQ(restored.zombieState, saved.zombieState);
  EXPECT_TRUE(ranAfter) << "the keys move him again";
  EXPECT_TRUE(cameraFollowsAfter) << "the camera follows him";
}

// The diagonal street's last fighter falls, as a mutant's grenade can fell him, in the
// last second before the load that follows the player's death: the gate's slow motion
// begins, with its smoke's fade, and the load drops the timer that would end it. After
// the load the game runs at its speed, the smoke stands whole, and the street's props
// swing on (their next swings' timers went with the load too).
TEST_F(CheckPointTest, TheStreetsLastFallJustBeforeTheLoadLeavesTheGameAsTheCheckPointHoldsIt) {
  CCheckPointGame game(input.backend);
  enum EPhase { kStart, kDie, kDead, kBack, kDone } phase = kStart;
  double backSeconds = 0.0;
  bool fellBeforeTheLoad = false, slowAfter = false, fadingAfter = false, wallDown = false;
  float wallAlphaMin = 1.0f, turnMin = 1.0f, turnMax = -1.0f;
  int turnSamples = 0, turnMissing = 0;
  game.script = [&](int frame, pi::ScriptedBackend& keys) {
    if (!game.InPlay(frame, keys)) return;
    CPlayerController* player = ComponentOf<CPlayerController>(game, "player");
    gfx::CTransform* transform = game.TransformOf("player");
    CGatingParticlesManager& gating = game.gameWorld.gatingParticles;
    obj::CGameObject* wall = game.Find("collision_gate_avenue");
    if (!player || !transform || !gating.avenue || !wall) {
      game.quitRequested = 1;
      return;
    }
    switch (phase) {
      case kStart:
        if (game.playFrames < 30) return;
        phase = kDie;
        [[fallthrough]];
      case kDie:
        if (game.KillPlayer(*player, transform->position)) phase = kDead;
        return;
      case kDead:
        if (!game.StillDead(*player)) {
          phase = kBack;
          return;
        }
        if (!fellBeforeTheLoad && game.pendingSeconds > 3.0) {
          game.scriptManager.RunString(
              "for _, name in ipairs(GATE_AVENUE.fighters) do "
              "GetEventManager():TriggerEvent('OnDeath', { type = 'enemy', name = name }) end",
              "test");
          fellBeforeTheLoad = true;
        }
        return;
      case kBack:
        backSeconds += game.timer.GetGameTime(false);
        slowAfter |= game.timer.slowMotion.load() != 0;
        fadingAfter |= gating.fadingAvenue != 0;
        wallAlphaMin =
            std::min(wallAlphaMin, gating.avenue->IsActive() ? gating.avenue->alpha : 0.0f);
        wallDown |= !wall->IsEnabled();
        // Past a whole swing of the sign from before the load.
        if (backSeconds > 4.0) {
          const float turn = test::SignTurn(game);
          if (std::isnan(turn)) {
            ++turnMissing;
          } else {
            turnMin = std::min(turnMin, turn);
            turnMax = std::max(turnMax, turn);
            ++turnSamples;
          }
        }
        if (backSeconds > 7.0) {
          phase = kDone;
          game.quitRequested = 1;
        }
        return;
      case kDone:
        return;
    }
  };
  ASSERT_TRUE(test::PlayGame(game));

  ASSERT_TRUE(fellBeforeTheLoad);
  ASSERT_EQ(phase, kDone) << "the player came back";
  EXPECT_FALSE(slowAfter) << "the game runs at its speed after the load";
  EXPECT_FALSE(fadingAfter);
  EXPECT_FLOAT_EQ(wallAlphaMin, 1.0f) << "the smoke stands whole";
  EXPECT_FALSE(wallDown) << "the unseen wall stands with it";
  EXPECT_EQ(turnMissing, 0) << "the sign has its model";
  EXPECT_GT(turnSamples, 10);
  EXPECT_GT(turnMax - turnMin, 0.02f) << "the sign swings on";
}

// A fighter switched on at the save dies after it and is fading, drawn as a corpse, when
// the load lands: the load brings him back standing, and he must be drawn as the living
// are (the meshes' list, the opaque technique, his whole colour), not as the corpse
// whose fade the restore cut short.
TEST_F(CheckPointTest, AFighterWhoseCorpseFadesAtTheLoadComesBackDrawnWhole) {
  CCheckPointGame game(input.backend);
  enum EPhase { kStart, kDie, kDead, kBack, kDone } phase = kStart;
  int phaseFrame = 0;
  bool onAtTheSave = false, felled = false;
  SAIState stateAtTheLoad, stateAfter;
  float alphaAtTheLoad = -1.0f, colourAfter = -1.0f;
  int listAfter = -2;
  CStringHash techniqueAfter;
  game.script = [&](int frame, pi::ScriptedBackend& keys) {
    if (!game.InPlay(frame, keys)) return;
    CPlayerController* player = ComponentOf<CPlayerController>(game, "player");
    gfx::CTransform* transform = game.TransformOf("player");
    obj::CGameObject* zombie = game.Find("zombie_diagonal_02");
    CBerserker* fighter = ComponentOf<CBerserker>(game, "zombie_diagonal_02");
    gfx::CRenderer* renderer = ComponentOf<gfx::CRenderer>(game, "zombie_diagonal_02");
    gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
    if (!player || !transform || !fighter || !renderer || !render) {
      game.quitRequested = 1;
      return;
    }
    switch (phase) {
      case kStart:
        // The avenue begins, as its trigger begins it, with the diagonal street's
        // fighters still on: its checkpoint holds them standing.
        if (game.playFrames == 30) {
          ASSERT_TRUE(game.scriptManager.RunString("SetMainZone(ZONE_AVENUE)", "test"));
        }
        if (game.playFrames < 40) return;
        onAtTheSave = zombie->IsEnabled();
        phase = kDie;
        [[fallthrough]];
      case kDie:
        if (game.KillPlayer(*player, transform->position)) phase = kDead;
        return;
      case kDead:
        if (!game.StillDead(*player)) {
          phase = kBack;
          phaseFrame = game.playFrames;
          return;
        }
        // Felled 3 s into the 4 s before the load: his 2 s fade is half done at it.
        if (!felled && game.pendingSeconds > 3.0) {
          obj::SetScriptInt(zombie, "life", 0);
          fighter->current = SAIState{36, 0};
          felled = true;
        }
        stateAtTheLoad = fighter->current;
        alphaAtTheLoad = fighter->corpseAlpha;
        return;
      case kBack:
        if (game.playFrames < phaseFrame + 10) return;
        stateAfter = fighter->current;
        listAfter = render->GetRenderList(renderer->GetRenderData().handle);
        techniqueAfter = renderer->GetTechniqueName();
        if (const gfx::CShader* shader = renderer->GetShaderInstance())
          if (const gfx::CShader::SParameter* p = shader->FindParameter(CStringHash("gColorFactor")))
            if (p->bytes.size() >= 16) std::memcpy(&colourAfter, p->bytes.data() + 12, 4);
        phase = kDone;
        game.quitRequested = 1;
        return;
      case kDone:
        return;
    }
  };
  ASSERT_TRUE(test::PlayGame(game));

  ASSERT_TRUE(onAtTheSave);
  ASSERT_TRUE(felled);
  ASSERT_EQ(phase, kDone) << "the player came back";
  ASSERT_EQ(stateAtTheLoad.state, 36) << "fading as the load lands";
  ASSERT_GT(alphaAtTheLoad, 0.0f);
  ASSERT_LT(alphaAtTheLoad, 1.0f);
  EXPECT_NE(stateAfter.state, 36) << "back standing";
  EXPECT_EQ(listAfter, 0) << "drawn with the meshes";
  EXPECT_EQ(techniqueAfter, CStringHash("skin_tech"));
  EXPECT_FLOAT_EQ(colourAfter, 1.0f);
}

// The casino's checkpoint is saved as its zone begins, before the zone's fighters and
// the boss have come on; loading it switches them off again, so a player who dies
// there must find them switched on once more, or the game cannot end.
TEST_F(CheckPointTest, ADeathAtTheCasinoBringsItsFightersAndTheBossBackOn) {
  CCheckPointGame game(input.backend);
  enum EPhase { kStart, kInCasino, kDie, kDead, kBack, kDone } phase = kStart;
  const char* const kCasinoFighters[] = {"krauser", "zombie_casino_01", "mutant_casino_01"};
  std::string onBefore, onAfter;
  int phaseFrame = 0;
  double deadSeconds = 0.0;
  auto enabledOnes = [&]() {
    std::string names;
    for (const char* name : kCasinoFighters) {
      obj::CGameObject* object = game.Find(name);
      if (object && object->IsEnabled()) names += std::string(name) + " ";
    }
    return names;
  };
  game.script = [&](int frame, pi::ScriptedBackend& keys) {
    if (!game.InPlay(frame, keys)) return;
    CPlayerController* player = ComponentOf<CPlayerController>(game, "player");
    gfx::CTransform* transform = game.TransformOf("player");
    if (!player || !transform) {
      game.quitRequested = 1;
      return;
    }
    const bool lying = test::IsLyingDead(*player);
    switch (phase) {
      case kStart:
        if (game.playFrames < 30) return;
        ASSERT_TRUE(game.scriptManager.RunString("BringPlayerToBoss()", "test"));
        phase = kInCasino;
        phaseFrame = game.playFrames;
        return;
      case kInCasino:
        // The zone's save and its fighters' coming on have long happened by now.
        if (game.playFrames < phaseFrame + 60) return;
        onBefore = enabledOnes();
        phase = kDie;
        [[fallthrough]];
      case kDie:
        if (game.KillPlayer(*player, transform->position)) phase = kDead;
        return;
      case kDead:
        deadSeconds += game.timer.GetGameTime(true);
        if (deadSeconds > 20.0) game.quitRequested = 1;  // never came back
        if (lying) return;
        phase = kBack;
        phaseFrame = game.playFrames;
        return;
      case kBack:
        if (game.playFrames < phaseFrame + 30) return;
        onAfter = enabledOnes();
        phase = kDone;
        game.quitRequested = 1;
        return;
      case kDone:
        return;
    }
  };
  ASSERT_TRUE(test::PlayGame(game));

  ASSERT_EQ(phase, kDone) << "the player died at the casino and came back";
  EXPECT_NE(onBefore.find("krauser"), std::string::npos) << "the boss came on: " << onBefore;
  EXPECT_EQ(onAfter, onBefore) << "on before the death: " << onBefore;
}

}  // namespace
}  // namespace vd
