// The difficulty chosen on the new-game page, over games of one run: the game walked
// by its states (without a window) from the menu to play, easy, hard, then normal.
// The templates and the player are made once, before either choice.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/Krauser.h"
#include "game/flow/GameStates.h"
#include "game/flow/Vandrel.h"
#include "game/player/ComboController.h"
#include "game/player/FightSlotMgr.h"
#include "game/player/PlayerController.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace {

constexpr int kExtraGroup = 97;
constexpr float kDt = 0.016f;

class NewGameDifficulty : public ::testing::Test {
protected:
  void SetUp() override {
    // What the start-up brings up, but the window, the sound and the input.
    app.RegisterComponentFactories();
    ASSERT_TRUE(app.objectManager.Init());
    ASSERT_TRUE(app.eventManager.Init());
    app.RegisterEventFactories();
    app.scriptManager.AddBindingRegistrar(&evn::RegisterEventBindings);
    app.scriptManager.AddBindingRegistrar(&obj::RegisterGameObjectBindings);
    app.scriptManager.AddBindingRegistrar(&obj::RegisterObjectManagerBindings);
    ASSERT_TRUE(app.scriptManager.Init());
    app.RegisterScriptBindings();
    ASSERT_TRUE(app.scriptManager.LoadScripts());
    app.StartGame();
    Frame(-1);  // pre-load done: the start-up
    static_cast<CGameStateStartUp*>(app.currentState)->Finish();
    Frame(-1);
    ASSERT_EQ(app.currentState, app.states[kStateMenu]);
    // Fighters of a group of their own that the level does not have, one per
    // "min_difficulty" level, loaded with each game's enemies.
    std::string xml;
    for (const char* level : {"easy", "normal", "hard"})
      xml += std::string("<GameObject name='extra_") + level +
             "' GameObjectTemplate='zombie'><Component name='CBerserker'>"
             "<key name='group' value='" +
             std::to_string(kExtraGroup) + "'/><key name='min_difficulty' value='" + level +
             "'/></Component></GameObject>";
    std::ofstream(extraPath, std::ios::binary) << xml;
  }
  void TearDown() override {
    app.EndGame();
    std::remove(extraPath.c_str());
  }

  // The main thread's share of a frame; the render side only takes what was queued.
  void Frame(int slot) {
    app.objectManager.ApplyQueuedRequests();
    app.renderManager.CommitRenderData();
    app.eventManager.Update(kDt);
    for (SInputAction& a : app.inputManager.actions) a = SInputAction();
    if (slot >= 0) app.inputManager.actions[slot].down = 1;
    app.UpdateStates(kDt);
  }

  // From the menu to play, with the difficulty highlighted on the new-game page.
  void PlayNewGame(const char* difficulty) {
    ASSERT_EQ(app.currentState, app.states[kStateMenu]);
    app.frontEndData.pending.difficulty = CStringHash(difficulty);
    static_cast<CGameStateLoading*>(app.states[kStateLoading])->loaderDelayMs = 0;
    Frame(CInputManager::MenuEnter);  // the new-game page
    Frame(-1);
    Frame(CInputManager::MenuEnter);  // starts the highlighted difficulty
    Frame(-1);
    ASSERT_EQ(app.currentState, app.states[kStateLoading]);
    auto* loading = static_cast<CGameStateLoading*>(app.currentState);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!loading->IsDone() && std::chrono::steady_clock::now() < giveUp) {
      Frame(-1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(loading->IsDone());
    Frame(CInputManager::MenuEnter);
    for (int i = 0; i < 3; ++i) Frame(-1);  // the intro
    ASSERT_EQ(app.currentState, app.states[kStateInGame]);
    extraGroup = app.objectManager.LoadInstances(extraPath.c_str(), nullptr, false);
  }

  // Out of play to the menu, as the pause menu's exit does.
  void LeaveToMenu() {
    app.objectManager.DestroyObjectGroup(extraGroup);
    app.ExitToMainMenu();
    app.currentState->running = 0;
    app.currentState->next = kStateMenu;
    Frame(-1);
    Frame(-1);
  }

  obj::CGameObject* Find(const char* name) {
    return app.objectManager.GetGameObjectByName(CStringHash(name));
  }

  // Whether a blow from the zombie breaks a combo step whose hit window is open.
  bool OpenWindowProtects() {
    obj::CGameObject* player = Find("player");
    obj::CGameObject* zombie = Find("zombie_diagonal_01");
    auto* controller = player->GetComponent<CPlayerController>();
    auto* combo = player->GetComponent<CComboController>();
    controller->state = controller->previousState = CPlayerController::kCombo;
    combo->state = 2;
    combo->windowOpen = 1;
    auto* blow = evn::CEventCollisionEnter::New(player, zombie, "player", "weapon_enemy", "body",
                                                "blade", plat::Vec3(), plat::Vec3(), 0.0f);
    controller->HandleEvent(blow);
    blow->Release();
    const bool protects = controller->state == CPlayerController::kCombo;
    combo->windowOpen = 0;
    controller->SetState(CPlayerController::kIdleCombat);
    return protects;
  }

  test::CLogCapture log;
  CVandrel app;
  std::string extraPath = testing::TempDir() + "new_game_extra_fighters.xml";
  int extraGroup = -1;
};

TEST_F(NewGameDifficulty, EachGamePlaysAtTheDifficultyChosenForIt) {
  struct SExpected {
    const char* difficulty;
    float zombieAttack, zombieCover;
    int zombieLife;
    float bossDecisionMin;
    int bossLife;
    int attackersMax;
    float playerHitInterval;
    int extraFighters;  // of "min_difficulty" easy, normal and hard
    bool windowProtects;
  };
  // As the templates' difficulty blocks give them.
  const SExpected games[] = {
      {"difficulty_easy", 0.3f, 0.0f, 60, 0.8f, 700, 1, 2.0f, 1, true},
      {"difficulty_hard", 0.55f, 0.2f, 110, 0.3f, 1300, 3, 1.0f, 3, false},
      // Normal gives the player no keys of its own: his ordinary ones come back.
      {"difficulty_normal", 0.4f, 0.1f, 80, 0.5f, 1000, 2, 1.5f, 2, true},
  };
  for (const SExpected& game : games) {
    SCOPED_TRACE(game.difficulty);
    PlayNewGame(game.difficulty);
    if (HasFatalFailure()) return;

    obj::CGameObject* zombie = Find("zombie_diagonal_01");
    obj::CGameObject* boss = Find("krauser");
    obj::CGameObject* player = Find("player");
    ASSERT_TRUE(zombie && boss && player);
    const CBerserker* fighter = zombie->GetComponent<CBerserker>();
    EXPECT_FLOAT_EQ(fighter->fightProbAttack, game.zombieAttack);
    EXPECT_FLOAT_EQ(fighter->coverProb, game.zombieCover);
    EXPECT_FLOAT_EQ(fighter->fightCumAttack, game.zombieAttack) << "the sums follow";
    EXPECT_EQ(fighter->life, game.zombieLife);
    EXPECT_FLOAT_EQ(boss->GetComponent<CKrauser>()->decisionPeriodMin, game.bossDecisionMin);
    EXPECT_EQ(obj::GetScriptFloat(boss, "life"), game.bossLife);
    EXPECT_EQ(player->GetComponent<CFightSlotMgr>()->attackersMax, game.attackersMax);
    EXPECT_FLOAT_EQ(player->GetComponent<CPlayerController>()->hitInterval, game.playerHitInterval);
    EXPECT_EQ(app.gameWorld.aiManager.GetEnemyGroupCount(kExtraGroup), game.extraFighters);
    EXPECT_EQ(OpenWindowProtects(), game.windowProtects);

    LeaveToMenu();
  }
}

}  // namespace
}  // namespace vd
