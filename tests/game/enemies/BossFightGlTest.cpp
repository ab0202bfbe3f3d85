// The boss in the level, played through: the level's script brings the player to
// the casino, the boss comes on, runs at him and attacks; worn down to no life he
// falls, the player's finishing move ends him and the game goes to its credits; the
// same after the player has died at the casino once and played on from its checkpoint.
#include <gtest/gtest.h>

#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"
#include "game/enemies/Krauser.h"
#include "game/flow/GameState.h"
#include "game/flow/Vandrel.h"
#include "game/player/PlayerController.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "tests/support/DrivenGame.h"

namespace vd {
namespace {

namespace pi = plat::input;
using test::CDrivenGame;

class BossFightTest : public test::DrivenGameTest {
protected:
  void PlayBossFight(bool dieFirst);
};

void BossFightTest::PlayBossFight(bool dieFirst) {
  CDrivenGame game(input.backend, dieFirst ? 20000 : 12000);
  game.ForLogicOnly();
  game.loaderDelayMs = 0;
  enum EPhase { kStart, kInCasino, kDead, kFight, kWorn, kFinish, kCredits } phase = kStart;
  int playFrames = 0, phaseFrame = 0;
  bool offBefore = false, ran = false, attacked = false, offered = false, finished = false;
  bool died = false, finishKeyDown = false;
  int finishPresses = 0;
  test::CBurstKill burst;
  game.script = [&](int frame, pi::ScriptedBackend& keys) {
    if (frame == 5) keys.SetKeys({pi::kKeyReturn});
    if (frame == 6) keys.ReleaseAllKeys();
    if (phase == kCredits || !game.reachedPlay) return;
    if (game.currentState == game.states[kStateFinalCredits]) {
      phase = kCredits;
      game.quitRequested = 1;
      return;
    }
    ++playFrames;
    obj::CGameObject* bossObject = game.Find("krauser");
    CKrauser* boss = bossObject ? bossObject->GetComponent<CKrauser>() : nullptr;
    CPlayerController* player =
        game.Find("player") ? game.Find("player")->GetComponent<CPlayerController>() : nullptr;
    gfx::CTransform* at = game.TransformOf("player");
    if (!boss || !player || !at) {
      game.quitRequested = 1;
      return;
    }
    const bool lying = test::IsLyingDead(*player);
    // The player outlives the boss's blows.
    if (player->life < 50 && phase != kInCasino && phase != kDead) player->life = 100;
    switch (phase) {
      case kStart:
        if (playFrames < 30) return;
        offBefore = !bossObject->IsEnabled();
        ASSERT_TRUE(game.scriptManager.RunString("BringPlayerToBoss()", "test"));
        phase = dieFirst ? kInCasino : kFight;
        phaseFrame = playFrames;
        return;
      case kInCasino:
        // Killed once the boss is on: a grenade's burst at the weakened player.
        if (playFrames < phaseFrame + 60) return;
        phase = kDead;
        [[fallthrough]];
      case kDead:
        if (!died && !burst.Step(*player, at->position)) game.quitRequested = 1;
        died |= lying;
        if (playFrames > phaseFrame + 1200) game.quitRequested = 1;  // never came back
        if (!died || lying) return;
        phase = kFight;
        phaseFrame = playFrames;
        return;
      case kFight:
        ran |= bossObject->IsEnabled() && boss->GetState() == 12;
        attacked |= boss->GetState() == 17;
        if (attacked || playFrames > phaseFrame + 1500) {
          // Worn down: the next blow at no life fells him.
          obj::SetScriptInt(bossObject, "life", 0);
          boss->phase = 2;
          boss->locked = 0;
          boss->current = SAIState{16, 0};
          boss->TakeHit(game.Find("player"));
          phase = kWorn;
          phaseFrame = playFrames;
        }
        return;
      case kWorn:
        offered |= boss->IsReadyForFatality();
        if (boss->GetState() == 29) {
          phase = kFinish;
          phaseFrame = playFrames;
        } else if (playFrames > phaseFrame + 600) {
          game.quitRequested = 1;
        }
        return;
      case kFinish: {
        finished |= boss->GetState() == 34 || boss->GetState() == 36;
        // The finishing move's key, pressed again as a player would until the move
        // has him: a blow of the casino's fighters leaves the player in a hit
        // reaction that takes no key, and one during the boss's placing drops the
        // move (the boss, held, waits for it).
        const bool waiting = boss->GetState() == 29 || boss->GetState() == 3;
        if (finishKeyDown) {
          keys.ReleaseAllKeys();
          finishKeyDown = false;
        } else if (waiting && player->state != CPlayerController::kFatality) {
          // Before him, facing him.
          gfx::CTransform* bossAt = bossObject->GetComponent<gfx::CTransform>();
          const plat::Vec3 ahead(std::sin(bossAt->yaw), 0.0f, std::cos(bossAt->yaw));
          const plat::Vec3 spot = bossAt->position + ahead * 1.6f;
          at->SetPositionXYZ(spot.x, bossAt->position.y, spot.z);
          at->SetYaw(bossAt->yaw + 3.1415927f);
          at->UpdateMatrix();
          keys.SetKeys({pi::kKeyL});
          finishKeyDown = true;
          ++finishPresses;
        }
        if (playFrames > phaseFrame + 1500) game.quitRequested = 1;
        return;
      }
      case kCredits:
        return;
    }
  };
  ASSERT_TRUE(test::PlayGame(game));

  ASSERT_TRUE(game.reachedPlay);
  EXPECT_TRUE(offBefore) << "the boss waits switched off until the player comes";
  EXPECT_TRUE(ran) << "his group came on and he ran at the player";
  EXPECT_TRUE(attacked);
  EXPECT_TRUE(offered) << "fallen at no life he offers the finishing move";
  EXPECT_TRUE(finished) << "the finishing move took him (" << finishPresses << " presses)";
  EXPECT_EQ(phase, kCredits) << "his death ends the game";
  EXPECT_EQ(died, dieFirst);
}

TEST_F(BossFightTest, TheBossFightsIsFinishedAndTheGameEnds) { PlayBossFight(false); }

TEST_F(BossFightTest, AfterADeathAtTheCasinoTheBossIsFoughtAndFinishedAgain) {
  PlayBossFight(true);
}

}  // namespace
}  // namespace vd
