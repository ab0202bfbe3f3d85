// The loading screen as a newcomer sees it, drawn by the real game: the street's corner
// lit around the player, who stands close before the camera between the two panels;
// and the street's animated objects, which swing on through play and hold still in
// its pause.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/Camera.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "game/flow/Vandrel.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "platform/math/Math.h"
#include "tests/game/flow/FrameGrab.h"
#include "tests/support/DrivenGame.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace {

namespace pi = plat::input;
using test::CDrivenGame;
using test::CFrameGrab;
using test::SignTurn;

bool Shown(CDrivenGame& game, const char* name) {
  obj::CGameObject* object = game.Find(name);
  return object && object->IsEnabled();
}

class LoadingScreenGlTest : public test::DrivenGameTest {};

TEST_F(LoadingScreenGlTest, ShowsThePlayerCloseInALitCornerAndItsObjectsSwingUntilPaused) {
  // Declared before the game, which still logs while it ends.
  std::string log;
  CDrivenGame game(input.backend, 4000);
  game.logSinks.AddSink(new test::CLogRecorder(&log));
  CFrameGrab grab;
  grab.Attach(game);
  game.autoConfirm = false;

  int doneFrames = 0, playFrames = 0;
  float headY = 0.0f, feetY = 0.0f, bodyX = 0.0f;  // the player in clip space
  std::vector<float> loadingTurns, playTurns, pausedTurns, resumedTurns;
  bool sceneOnInLoading = false, sceneOffInPlay = false, objectsOnInPlay = false;
  bool pausedWithTheGame = false;
  game.script = [&](int frame, pi::ScriptedBackend& keys) {
    if (frame == 5) keys.SetKeys({pi::kKeyReturn});  // a new game
    if (frame == 6) keys.ReleaseAllKeys();
    grab.tint = game.InLoading();
    if (game.InLoading() && game.LoadingState()->IsDone() && !game.autoConfirm) {
      ++doneFrames;
      obj::CGameObject* player = game.Find("player");
      if (doneFrames == 10) {
        sceneOnInLoading = Shown(game, "loading_scene_brick");
        // Where the camera sees him: his feet and the top of his head.
        cam::CCamera* camera = game.Find("main_camera")->GetComponent<cam::CCamera>();
        const plat::Mat4 viewProjection = camera->view * camera->projection;
        const plat::Vec3 at = game.TransformOf("player")->position;
        const plat::Vec3 feet = plat::TransformCoord(at, viewProjection);
        const plat::Vec3 head =
            plat::TransformCoord(at + plat::Vec3(0.0f, 1.8f, 0.0f), viewProjection);
        headY = head.y;
        feetY = feet.y;
        bodyX = feet.x;
        grab.Ask();
      }
      // The same frame without him.
      if (doneFrames == 14) game.objectManager.QueueEnable(player, false);
      if (doneFrames == 20) grab.Ask();
      if (doneFrames == 24) game.objectManager.QueueEnable(player, true);
      if (doneFrames > 24 && doneFrames <= 40) loadingTurns.push_back(SignTurn(game));
      if (doneFrames == 40) game.autoConfirm = true;
    }
    if (!game.reachedPlay || game.frames < game.playFrame) return;
    ++playFrames;
    if (playFrames == 2) {
      sceneOffInPlay = game.Find("loading_scene_brick") && !Shown(game, "loading_scene_brick");
      objectsOnInPlay = Shown(game, "street_sign") && Shown(game, "street_lantern");
    }
    if (playFrames > 10 && playFrames <= 30) playTurns.push_back(SignTurn(game));
    if (playFrames == 31) keys.SetKeys({pi::kKeyEscape});  // pause
    if (playFrames == 32) keys.ReleaseAllKeys();
    if (playFrames == 40)
      pausedWithTheGame = game.Find("street_sign") && game.Find("street_sign")->IsPaused();
    if (playFrames > 40 && playFrames <= 60) pausedTurns.push_back(SignTurn(game));
    if (playFrames == 61) keys.SetKeys({pi::kKeyEscape});  // resume
    if (playFrames == 62) keys.ReleaseAllKeys();
    if (playFrames > 70 && playFrames <= 90) resumedTurns.push_back(SignTurn(game));
    if (playFrames == 91) game.quitRequested = 1;
  };
  ASSERT_TRUE(test::PlayGame(game));
  grab.Detach();

  // The corner stands with the loading screen and goes with it; the objects stay.
  EXPECT_GE(game.gameWorld.groups[kGroupLoadingScene], 0);
  EXPECT_GE(game.gameWorld.groups[kGroupLoadingAnimated], 0);
  EXPECT_TRUE(sceneOnInLoading);
  EXPECT_TRUE(sceneOffInPlay) << "the corner gives way to the level";
  EXPECT_TRUE(objectsOnInPlay);

  // He stands close: from his feet to his head more than a quarter of the screen's
  // height, between the panels that fill the sides (each 0.4 of the width).
  EXPECT_GT(headY - feetY, 0.55f) << "the figure's height in clip space (2 is the screen)";
  EXPECT_LT(std::fabs(bodyX), 0.15f);
  EXPECT_GT(feetY, -1.0f);
  EXPECT_LT(headY, 1.0f);

  const std::vector<CFrameGrab::SFrame> frames = grab.Frames();
  ASSERT_EQ(frames.size(), 2u);
  const CFrameGrab::SFrame& with = frames[0];
  const CFrameGrab::SFrame& without = frames[1];
  // The corner between the panels is lit: it used to be black with a dot of a figure.
  EXPECT_GT(without.Mean(0.42, 0.05, 0.58, 0.85), 0.12);
  // The controls' dark plate (its empty foot) hides the street behind it, whatever
  // tint the sprites' effect held.
  EXPECT_LT(with.Mean(0.04, 0.678, 0.37, 0.692), 0.1);
  // The player is drawn where the camera sees him: the picture without him differs
  // over his height.
  const double top = 0.5 - headY * 0.5, bottom = 0.5 - feetY * 0.5;
  double changed = 0.0;
  for (int y = int(top * with.height); y < int(bottom * with.height); ++y)
    for (int x = int(0.42 * with.width); x < int(0.58 * with.width); ++x) {
      const size_t i = (size_t(y) * with.width + x) * 4;
      int difference = 0;
      for (int c = 0; c < 3; ++c)
        difference += std::abs(int(with.bgra[i + c]) - int(without.bgra[i + c]));
      if (difference > 30) ++changed;
    }
  EXPECT_GT(changed, 0.008 * with.width * with.height) << "pixels the figure covers";

  // The sign swings in the loading screen and in play, holds still in the pause and
  // swings again after it.
  auto moves = [](const std::vector<float>& turns) {
    float low = 1e9f, high = -1e9f;
    for (float t : turns) low = std::min(low, t), high = std::max(high, t);
    return turns.size() > 1 && std::isfinite(low) && high - low > 1e-3f;
  };
  EXPECT_TRUE(moves(loadingTurns));
  EXPECT_TRUE(moves(playTurns));
  EXPECT_TRUE(pausedWithTheGame);
  EXPECT_FALSE(moves(pausedTurns)) << "the pause holds the street's objects";
  EXPECT_TRUE(moves(resumedTurns));
  EXPECT_EQ(log.find("error"), std::string::npos) << log;
  EXPECT_EQ(log.find("missing"), std::string::npos) << log;
}

}  // namespace
}  // namespace vd
