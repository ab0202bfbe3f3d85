#pragma once
// The real game driven by scripted keys, headless: a script sets the keys of each
// frame before the game reads them, and the start button of the loading screen is
// pressed for the script when it shows (a press and a release on the next frame).
// The start-up screens are skipped and Return on the menu starts a new game, unless
// the test asks for the front end as it is.
#include <cal3d/bone.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "engine/animation/Animator.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/Camera.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "game/flow/GameStates.h"
#include "game/flow/Vandrel.h"
#include "game/player/PlayerController.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "platform/window/MessageBox.h"

namespace vd {
namespace test {

class CDrivenGame : public CVandrel {
public:
  static constexpr int kReducedWidth = 320, kReducedHeight = 240;

  explicit CDrivenGame(plat::input::ScriptedBackend& keys, int frameLimit = 3000)
      : m_keys(keys), m_frameLimit(frameLimit) {}

  // Before the game's own start-up: its clock, `timeScale` times the wall clock.
  void PreInit() override {
    TimeScale() = std::max(1, timeScale);
    timer.clock = &ScaledClock;
    CVandrel::PreInit();
  }
  // The window takes its size when the main loop starts, the passes their preset
  // when a game loads: the reduced screen goes in here.
  void StartGame() override {
    if (reducedScreen) ReduceScreen();
    CVandrel::StartGame();
  }

  bool Update(float dt) override {
    ++frames;
    if (LoadingState() && loaderDelayMs >= 0) LoadingState()->loaderDelayMs = loaderDelayMs;
    if (script) script(frames, m_keys);
    if (autoConfirm) ConfirmWhenLoaded();
    if (skipIntro) SkipIntro();
    // The start-up screens take seconds: skipped at their first frame.
    if (fastFrontEnd && currentState == states[kStateStartUp] && currentState->running)
      static_cast<CGameStateStartUp*>(currentState)->Finish();
    const bool inMenu = currentState == states[kStateMenu] && currentState->running;
    const bool result = CVandrel::Update(dt);
    // Return on the menu starts a new game at once, whatever page it opened.
    if (fastFrontEnd && inMenu && currentState == states[kStateMenu] && currentState->running &&
        inputManager.IsPressed(CInputManager::MenuEnter))
      static_cast<CGameStateMenu*>(currentState)->StartNewGame();
    if (currentState && currentState == states[kStateInGame]) {
      if (!reachedPlay) playFrame = frames;
      reachedPlay = true;
    }
    if (frames > m_frameLimit) quitRequested = 1;  // a stuck game must not hang the test
    return result;
  }

  obj::CGameObject* Find(const char* name) {
    return objectManager.GetGameObjectByName(CStringHash(name));
  }
  gfx::CTransform* TransformOf(const char* name) {
    obj::CGameObject* object = Find(name);
    return object ? object->GetComponent<gfx::CTransform>() : nullptr;
  }
  CGameStateLoading* LoadingState() {
    return static_cast<CGameStateLoading*>(states[kStateLoading]);
  }
  bool InLoading() { return currentState && currentState == states[kStateLoading]; }

  std::function<void(int, plat::input::ScriptedBackend&)> script;
  int frames = 0;
  bool reachedPlay = false;
  int playFrame = -1;
  // The frame the start button was pressed on; -1 before, and again once the loading
  // screen is left.
  int confirmFrame = -1;
  bool autoConfirm = true;
  // While set, the start button is not pressed yet (a picture of it is being taken).
  bool holdConfirm = false;
  // The intro is skipped with its button (K) in its first frames; false: it plays.
  bool skipIntro = true;
  // The frame the skip was pressed on; -1 before.
  int skipFrame = -1;
  // The start-up ends at once and Return on the menu starts a new game; off, the
  // front end runs as the player sees it.
  bool fastFrontEnd = true;
  // The loader's wait before it starts; negative: the game's own.
  int loaderDelayMs = 0;
  // kReducedWidth x kReducedHeight with the passes at the low preset (no SSAO, glow or
  // depth of field, shadows quality 0) rather than the game's window and preset, whose
  // frames cost a software renderer several times more: for the tests that read no
  // picture of the game's passes. Set before StartGame.
  bool reducedScreen = false;
  // How much faster than the wall clock the game's clock runs: frames stay clamped to
  // 1/15 s as on a slow machine, and the timed screens and fights pass in fewer of
  // them. Set before Init.
  int timeScale = 1;
  // For a test that reads nothing of the game's picture: the reduced screen, and the
  // clock at three times the wall clock. About half the time and CPU of the game as
  // configured on a software renderer.
  void ForLogicOnly() {
    reducedScreen = true;
    timeScale = 3;
  }

private:
  static std::atomic<int>& TimeScale() {
    static std::atomic<int> scale{1};
    return scale;
  }
  static int64_t ScaledClock() { return sys::CTimer::SteadyNanoseconds() * TimeScale().load(); }

  void ReduceScreen() {
    screenWidth = kReducedWidth;
    screenHeight = kReducedHeight;
    cam::SetScreenSize(kReducedWidth, kReducedHeight);
    gameOptions.graphicsQuality = 0;
    gameOptions.shadowsQuality = 0;
    gameOptions.ssao = 0;
    gameOptions.glow = 0;
    gameOptions.depthOfField = 0;
    gameOptions.bloodDecals = 1;
  }

  void ConfirmWhenLoaded() {
    if (confirmFrame < 0 && InLoading() && LoadingState()->IsDone() && !holdConfirm) {
      m_keys.SetKeys({plat::input::kKeyReturn});
      confirmFrame = frames;
    } else if (confirmFrame >= 0 && frames == confirmFrame + 1) {
      m_keys.ReleaseAllKeys();
    } else if (confirmFrame >= 0 && !InLoading() && frames > confirmFrame + 1) {
      confirmFrame = -1;  // ready for the next game's loading screen
    }
  }

  void SkipIntro() {
    const bool inIntro = currentState && currentState == states[kStateIntro];
    if (skipFrame < 0 && inIntro) {
      m_keys.SetKeys({plat::input::kKeyK});
      skipFrame = frames;
    } else if (skipFrame >= 0 && frames == skipFrame + 1) {
      m_keys.ReleaseAllKeys();
    } else if (!inIntro && skipFrame >= 0 && frames > skipFrame + 1) {
      skipFrame = -1;  // ready for the next game's intro
    }
  }

  plat::input::ScriptedBackend& m_keys;
  int m_frameLimit;
};

// The whole run: start-up to the quit the script or the frame limit asks for.
// False when the game could not start.
inline bool PlayGame(CVandrel& game) {
  if (!game.Init(nullptr, 1)) return false;
  game.StartGame();
  game.MainLoop();
  game.EndGame();
  game.Shutdown();
  return true;
}

// The street sign's swing by the loading corner: its hinge bone's turn about x; NaN
// before the sign has its model.
inline float SignTurn(CDrivenGame& game) {
  obj::CGameObject* sign = game.Find("street_sign");
  anm::CAnimator* animator = sign ? sign->GetComponent<anm::CAnimator>() : nullptr;
  CalModel* model = animator ? animator->GetModel() : nullptr;
  if (!model || model->getSkeleton()->getVectorBone().size() < 2) return NAN;
  return model->getSkeleton()->getBone(1)->getRotation().x;
}

// The player on the ground, dying or dead.
inline bool IsLyingDead(const CPlayerController& player) {
  return player.state == CPlayerController::kDying || player.state == CPlayerController::kCorpse;
}

// A mutant's grenade bursts where the player stands, weakened to one point of life
// first, so that the burst kills him as a fight would.
inline void KillPlayerWithABurst(CPlayerController& player, const plat::Vec3& at) {
  player.life = 1;
  evn::PostOrRelease(evn::CEventExplosion::New(CStringHash("grenade_mutant"), at, 3.0f));
}

// Kills the player with such bursts: stepped each frame until he lies dead, it bursts
// again a few frames after one that left him standing (a player in a hit reaction,
// where the casino's fighters may keep him, does not feel a burst).
class CBurstKill {
public:
  // False once every burst it may make has left him standing.
  bool Step(CPlayerController& player, const plat::Vec3& at) {
    if (IsLyingDead(player) || --m_wait > 0) return true;
    if (m_bursts == kMaxBursts) return false;
    KillPlayerWithABurst(player, at);
    ++m_bursts;
    m_wait = kFramesToTake;
    return true;
  }

private:
  // A burst is felt in the frame after it is posted; the rest is margin.
  static constexpr int kFramesToTake = 10;
  static constexpr int kMaxBursts = 30;
  int m_wait = 0;
  int m_bursts = 0;
};

// The fixture of the tests that drive the game: message boxes are kept rather than
// shown, and the keys and pads are the script's.
class DrivenGameTest : public ::testing::Test {
protected:
  void SetUp() override { m_previousSink = plat::SetMessageSink(&messages); }
  void TearDown() override { plat::SetMessageSink(m_previousSink); }

  plat::RecordingMessageSink messages;
  plat::input::ScopedScriptedInput input;

private:
  plat::IMessageSink* m_previousSink = nullptr;
};

}  // namespace test
}  // namespace vd
