// The game application over the real start-up, render thread and frame loop,
// headless, driven by scripted keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/app/Entry.h"
#include "game/flow/Vandrel.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "platform/window/MessageBox.h"
#include "platform/window/Window.h"
#include "tests/support/DrivenGame.h"

namespace vd {
namespace {

namespace pi = plat::input;

using test::CDrivenGame;

// Each test drives its game through the fixture's scripted input backend and can check the
// fixture's message-box requests.
class VandrelTest : public test::DrivenGameTest {};

// A failed ASSERT inside this void helper only returns from the helper, so the calling test still
// marks the failure and goes on to its own expectations.
void RunGame(CVandrel& game) { ASSERT_TRUE(test::PlayGame(game)); }

TEST_F(VandrelTest, TheQuitKeyEndsTheGameFromPlay) {
  CDrivenGame game(input.backend);
  game.script = [&game](int frame, pi::ScriptedBackend& keys) {
    // Return is released one frame later, so it reads as a single press and not a held key.
    if (frame == 5) keys.SetKeys({pi::kKeyReturn});  // new game from the menu
    if (frame == 6) keys.ReleaseAllKeys();
    // playFrame counts only once reachedPlay is set, so Alt+F4 is held from five frames after play
    // begins.
    if (game.reachedPlay && frame == game.playFrame + 5)
      keys.SetKeys({pi::kKeyLeftAlt, pi::kKeyF4});
  };
  RunGame(game);
  EXPECT_TRUE(game.reachedPlay);
  EXPECT_GE(game.frames, game.playFrame + 5);
  EXPECT_LT(game.frames, 2000) << "ended by the quit key";
  EXPECT_EQ(game.running, 0);
  // Ending the game must also have stopped its render thread.
  EXPECT_FALSE(game.renderThread.Started());
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_STREQ(game.name, "Hollowmere");
}

TEST_F(VandrelTest, TheMenuSongPlaysUntilANewGameBegins) {
  CDrivenGame game(input.backend);
  auto songState = [&game](const char* name) {
    const sfx::SSoundEntry* song = game.audioManager.FindSound(name);
    // -1 stands for a song the audio manager cannot find, so a missing song fails both
    // expectations below.
    return song ? game.audioManager.Audio().IsActive(song->handle) : -1;
  };
  int inMenu = -1, inPlay = -1;
  game.script = [&](int frame, pi::ScriptedBackend& keys) {
    if (frame == 5) {
      inMenu = songState("main_menu_01");
      keys.SetKeys({pi::kKeyReturn});  // new game
    }
    if (frame == 6) keys.ReleaseAllKeys();
    // Checking inPlay < 0 takes the sample on the first frame of play only; the quit flag then
    // ends the run.
    if (game.reachedPlay && inPlay < 0) {
      inPlay = songState("main_menu_01");
      game.quitRequested = 1;
    }
  };
  RunGame(game);
  EXPECT_EQ(inMenu, plat::audio::kPlaying);
  EXPECT_EQ(inPlay, plat::audio::kStopped);
}

TEST_F(VandrelTest, LevelScriptsReachTheGamesComponentClasses) {
  CDrivenGame game(input.backend);
  bool found = false;
  game.script = [&](int frame, pi::ScriptedBackend&) {
    if (frame == 2) {
      // The global is 1 only when both class names are non-nil in the game's Lua state.
      game.scriptManager.RunString(
          "component_classes = (CAnimator ~= nil and CCharacterCollider ~= nil) and 1 or 0",
          "test");
      found = game.scriptManager.GetGlobalInt("component_classes") == 1;
      game.quitRequested = 1;
    }
  };
  RunGame(game);
  EXPECT_TRUE(found);
}

TEST_F(VandrelTest, ClosingTheWindowEndsTheGame) {
  CDrivenGame game(input.backend);
  game.script = [](int frame, pi::ScriptedBackend&) {
    if (frame == 3) plat::PostQuit(0);  // what the window's close button sends
  };
  RunGame(game);
  EXPECT_LT(game.frames, 2000);
  // The loop ended on the posted quit message alone, since the quit flag was never set.
  EXPECT_EQ(game.quitRequested, 0) << "the quit message alone ended the loop";
  EXPECT_EQ(game.running, 0);
}

// The quit key also posts a quit message, which the render loop does not take when
// it ends on the quit flag first; a second game in the same process must still run.
TEST_F(VandrelTest, AQuitByKeyDoesNotEndTheNextStartUp) {
  {
    CDrivenGame first(input.backend);
    first.script = [](int frame, pi::ScriptedBackend& keys) {
      if (frame == 4) keys.SetKeys({pi::kKeyLeftAlt, pi::kKeyF4});
    };
    RunGame(first);
    ASSERT_LT(first.frames, 2000);
  }
  // Destroying the first game inside the block must leave no quit message behind for the next
  // start-up.
  EXPECT_FALSE(plat::QuitPending());
  // Alt+F4 is still held in the shared backend and would quit the second game at once.
  input.backend.ReleaseAllKeys();
  CDrivenGame second(input.backend);
  second.script = [&second](int frame, pi::ScriptedBackend&) {
    if (frame == 10) second.quitRequested = 1;
  };
  RunGame(second);
  // Exactly 10 frames shows that the second game ran until its own flag and nothing ended it
  // earlier.
  EXPECT_EQ(second.frames, 10);
}

// The whole program through its entry, quitting in the menu.
TEST_F(VandrelTest, TheProgramRunsAndQuitsFromTheMenu) {
  // The local class cannot capture, so it reaches the backend and the count through variables with
  // static storage.
  static pi::ScriptedBackend* keys = &input.backend;
  static int frames = 0;
  // The count is reset because the static outlives each run of the test.
  frames = 0;
  struct CQuitting : CVandrel {
    bool Update(float dt) override {
      if (++frames == 4) keys->SetKeys({pi::kKeyLeftAlt, pi::kKeyF4});
      // If the quit key is missed, this stops the run after 2000 frames so the test cannot hang.
      if (frames > 2000) quitRequested = 1;
      return CVandrel::Update(dt);
    }
  };
  EXPECT_EQ(sys::RunApplication([]() -> sys::CApplicationBase* { return new CQuitting(); }), 0);
  EXPECT_GE(frames, 4);
  EXPECT_LT(frames, 2000);
}

}  // namespace
}  // namespace vd
