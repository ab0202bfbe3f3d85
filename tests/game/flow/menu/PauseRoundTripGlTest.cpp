// The whole game, headless: play, the pause menu over its veil, the way back to the main
// menu, and a second new game that must find the game as the first one did.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/render/decals/DecalManager.h"
#include "engine/render/manager/RenderManager.h"
#include "game/flow/menu/PauseState.h"
#include "platform/audio/Audio.h"
#include "tests/game/flow/FrameGrab.h"
#include "tests/support/DrivenGame.h"

namespace vd {
namespace {

namespace pi = plat::input;
using test::CDrivenGame;

// What a level leaves in the engine's managers.
struct SCounts {
  size_t objects = 0;
  int particleSystems = 0;
  size_t channels = 0;
  // Looping sounds: those play leaves on. A one-shot's end is on the wall clock, which
  // the game's frames do not keep to, so how many still sound at a given frame varies.
  size_t loops = 0;
  size_t timers = 0;
  int decals = 0;
  std::string Text() const {
    return "objects " + std::to_string(objects) + ", particle systems " +
           std::to_string(particleSystems) + ", channels " + std::to_string(channels) +
           " (loops " + std::to_string(loops) + ")" +
           ", timers " + std::to_string(timers) + ", decals " + std::to_string(decals);
  }
};

SCounts Count(CDrivenGame& game) {
  SCounts c;
  c.objects = game.objectManager.GetObjectCount();
  c.particleSystems = game.particleManager.SystemCount();
  c.channels = game.audioManager.Channels().size();
  for (const auto& channel : game.audioManager.Channels()) {
    const uint32_t flags = game.audioManager.Audio().ChannelFlags(channel.first, 0, 0);
    if (flags != ~0u && (flags & plat::audio::kFlagLoop)) ++c.loops;
  }
  c.timers = game.eventManager.TimerCount();
  const gfx::CDecalManager& decals = game.decalManager;
  c.decals = static_cast<int>(decals.PendingAdds());
  for (int i = 0; i < decals.DecalsMax(); ++i) c.decals += decals.Slot(i).used;
  // Cleared outside play, where the render side takes no decals: every slot waits
  // for its removal at the next game's first commit.
  if (decals.PendingRemovals() >= static_cast<size_t>(decals.DecalsMax())) c.decals = 0;
  return c;
}

// How a game's loading begins on the render side: the zone each manager stands in
// and the render switches.
struct SLoadingStart {
  int render = -1;
  int lights = -1;
  int particles = -1;
  std::string switches;
  bool operator==(const SLoadingStart& o) const {
    return render == o.render && lights == o.lights && particles == o.particles &&
           switches == o.switches;
  }
  friend void PrintTo(const SLoadingStart& s, std::ostream* out) {
    *out << "zones: render " << s.render << ", lights " << s.lights << ", particles " << s.particles
         << "; switches " << s.switches;
  }
};

SLoadingStart LoadingStart(CDrivenGame& game) {
  gfx::CRenderManager& r = game.renderManager;
  SLoadingStart s{r.gameZone.pending, static_cast<int>(game.lightManager.currentZone),
                  game.particleManager.currentZone, ""};
  for (const gfx::SPair<bool>* flag :
       {&r.depthMap, &r.ssao, &r.shadows, &r.glow, &r.shadowParameters, &r.sunShadows, &r.pcf,
        &r.screenShadows, &r.depthOfField, &r.decals, &r.finalBlur, &r.filmLookExtras,
        &r.halfResolutionShadows})
    s.switches += flag->pending ? '1' : '0';
  return s;
}

class PauseRoundTripGlTest : public test::DrivenGameTest {};

TEST_F(PauseRoundTripGlTest, TheMainMenuFromThePauseLeavesNothingAndASecondGamePlaysLikeTheFirst) {
  CDrivenGame game(input.backend, 8000);
  game.ForLogicOnly();
  SCounts menu[2], play[2];
  SLoadingStart loading[2];
  int loaded[2] = {0, 0};  // frames each game's loading screen stood done
  test::CFrameGrab grab;
  grab.Attach(game);
  int round = 0, inState = 0, lastState = -1;
  bool leftLevelAlive = false, pauseSeen = false, pauseShown = false, pauseBlurred = false;
  std::string walk;  // the states entered, with their frames
  // Keys one at a time: pressed on one frame, released on the next.
  std::vector<uint8_t> pending;
  int keyFrame = -100;

  game.script = [&](int frame, pi::ScriptedBackend& keys) {
    int state = -1;
    for (int i = 0; i < kGameStateCount; ++i)
      if (game.currentState == game.states[i]) state = i;
    inState = state == lastState ? inState + 1 : 0;
    if (state != lastState) walk += std::to_string(state) + "@" + std::to_string(frame) + " ";
    lastState = state;
    if (state == kStatePause) pauseSeen = true;
    // The sprites' shared effect holds a faint colour at each draw of the pause, as a
    // fading button leaves it: the veil must not take it.
    grab.tint = state == kStatePause;
    if (state == kStateLoading && inState == 0) loading[round] = LoadingStart(game);
    // Each game's loading screen, done, is held for a picture of it.
    if (state == kStateLoading && game.LoadingState()->IsDone() && ++loaded[round] == 8) grab.Ask();
    game.autoConfirm = !(state == kStateLoading && loaded[round] < 10);
    // The pause's page with its veil, then without it for a few frames.
    if (state == kStatePause) {
      if (inState == 2 || inState == 6) grab.Ask();
      if (inState == 3 || inState == 7)
        game.objectManager.QueueEnable(game.Find("pause_background"), inState == 7);
    }
    // The pause page over the veil, as the player sees it once its requests took effect.
    if (state == kStatePause && inState == 2) {
      pauseShown = game.Find("pause_background") && game.Find("pause_background")->IsEnabled();
      for (const char* button : {"menu_button_resumegame", "menu_button_optionspause",
                                 "menu_button_gotomainmenu", "menu_button_exitpause"})
        pauseShown = pauseShown && game.Find(button) && game.Find(button)->IsEnabled();
      pauseBlurred = game.renderManager.finalBlur.pending;
    }
    if (frame == keyFrame + 1) keys.ReleaseAllKeys();
    if (frame > keyFrame + 3 && !pending.empty()) {
      keys.SetKeys({pending.front()});
      pending.erase(pending.begin());
      keyFrame = frame;
    }
    if (!pending.empty() || frame <= keyFrame + 3) return;

    if (state == kStateMenu && inState == 10) {
      menu[round] = Count(game);
      if (round == 1) leftLevelAlive = game.Find("player_start") != nullptr;
      pending = {pi::kKeyReturn};  // a new game
    }
    if (state == kStateInGame && inState == 30) {
      play[round] = Count(game);
      if (round == 1) {
        game.quitRequested = 1;
        return;
      }
      // What play leaves behind: blood on the street, a sound, a timer, and the player
      // in the bar.
      game.decalManager.AddDecalAt(plat::Vec3(1, 0, 1), 0xFFC00000u, 1.0f, 0, 20.0f, 0.4f, 5.0f);
      game.audioManager.PlaySound("menu_click_03", true);
      game.eventManager.AddTimerEvent("wake", 30.0f, nullptr, "", 0);
      evn::CEventZoneChange* bar = evn::CEventZoneChange::New();
      bar->zone = 2;
      evn::PostOrRelease(bar);
      // Pause, then down twice to "go to main menu", accept, up to "yes", accept.
      pending = {pi::kKeyEscape, pi::kKeyDown, pi::kKeyDown, pi::kKeyReturn, pi::kKeyUp,
                 pi::kKeyReturn};
      round = 1;
    }
  };
  ASSERT_TRUE(test::PlayGame(game));
  grab.Detach();

  ASSERT_TRUE(pauseSeen) << walk;
  EXPECT_TRUE(pauseShown) << "the pause page's buttons and its veil";
  // The first game's loading screen, the pause with its veil and without, the second
  // game's loading screen.
  const std::vector<test::CFrameGrab::SFrame> frames = grab.Frames();
  ASSERT_EQ(frames.size(), 4u);
  // The veil takes away about half of the game behind the pause's page.
  const double veiled = frames[1].Mean(0.0, 0.0, 0.25, 0.25);
  const double bare = frames[2].Mean(0.0, 0.0, 0.25, 0.25);
  EXPECT_GT(bare, 0.03) << "the street is lit";
  EXPECT_LT(veiled, 0.7 * bare) << "under the veil";
  EXPECT_TRUE(pauseBlurred);
  ASSERT_EQ(round, 1) << "the first game was played";
  ASSERT_GT(play[1].objects, 0u) << "the second game reached play: " << walk;
  EXPECT_FALSE(leftLevelAlive) << "no level object is left at the menu";
  EXPECT_EQ(menu[1].objects, menu[0].objects) << menu[0].Text() << " / " << menu[1].Text();
  EXPECT_EQ(menu[1].decals, 0) << menu[1].Text();
  EXPECT_LE(menu[1].timers, menu[0].timers) << menu[1].Text();
  EXPECT_LE(menu[1].channels, menu[0].channels) << menu[1].Text();
  EXPECT_LE(menu[1].particleSystems, menu[0].particleSystems) << menu[1].Text();
  EXPECT_EQ(play[1].objects, play[0].objects) << play[0].Text() << " / " << play[1].Text();
  EXPECT_EQ(play[1].particleSystems, play[0].particleSystems);
  EXPECT_EQ(play[1].decals, play[0].decals);
  EXPECT_EQ(play[1].timers, play[0].timers);
  EXPECT_EQ(play[1].loops, play[0].loops) << play[0].Text() << " / " << play[1].Text();
  // The first game ended in the bar; the second loads where the first did, with its
  // render switches, and its loading screen shows the street's corner lit as the
  // first did (it was black: the level's lightmap switch and its moon stayed).
  EXPECT_EQ(loading[0].render, 0);
  EXPECT_EQ(loading[0].lights, 0);
  EXPECT_EQ(loading[0].particles, 0);
  EXPECT_EQ(loading[1], loading[0]);
  const double firstCorner = frames[0].Mean(0.42, 0.05, 0.58, 0.85);
  const double secondCorner = frames[3].Mean(0.42, 0.05, 0.58, 0.85);
  EXPECT_GT(firstCorner, 0.12) << "the corner is lit";
  EXPECT_NEAR(secondCorner, firstCorner, 0.1 * firstCorner);
}

}  // namespace
}  // namespace vd
