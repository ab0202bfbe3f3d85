#include "game/flow/menu/PauseState.h"

#include "engine/core/Log.h"
#include "engine/input/InputManager.h"
#include "engine/objects/Camera.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/render/manager/RenderManager.h"
#include "game/flow/Vandrel.h"
#include "game/flow/menu/MenuPages.h"
#include "game/player/FollowCamera.h"
#include "game/player/PlayerController.h"

namespace vd {

namespace {

// The pause menu's main page, top to bottom.
const char* const kMainRing[] = {"menu_button_resumegame", "menu_button_optionspause",
                                 "menu_button_gotomainmenu", "menu_button_exitpause"};

// The pause page that runs the menu's option page; -1 for the menu's other pages.
int PausePageOf(int menuPage) {
  switch (menuPage) {
    case CGameStateMenu::kPageOptions:
      return CGameStatePause::kPauseOptions;
    case CGameStateMenu::kPageGameConfig:
      return CGameStatePause::kPauseGameOptions;
    case CGameStateMenu::kPageGraphicsConfig:
      return CGameStatePause::kPauseGraphics;
    case CGameStateMenu::kPageSoundConfig:
      return CGameStatePause::kPauseSound;
    default:
      return -1;
  }
}

}  // namespace

bool CGameStatePause::OnEnter() {
  m_pausePage = kPauseMain;
  frameTime = 0.0f;
  horizontalInput = 0.0f;
  holdTimer = 0.0f;
  if (!m_app) return true;
  CVandrel& app = *m_app;
  app.audioManager.PauseAllSounds();
  app.audioManager.PauseMusic();
  ToggleBlur();
  EnablePauseScreen(true);
  menu::ShowPage(*this, CStringHash("pause"));
  SelectElement(CStringHash(kMainRing[0]));
  app.PauseGame();
  page = kPageMainMenu;

  // The option pages start from the options in force, as the main menu's do.
  if (m_options && m_frontEnd) {
    menu::LoadPending(*this);
    // A language tried on the game options and left by the pause key was never
    // saved: the pictures go back to the saved one.
    menu::ApplyLanguageTextures(*this);
  }
  SetResolutions(app.graphicsManager.GetResolutions(), static_cast<float>(app.screenWidth),
                 static_cast<float>(app.screenHeight));

  // A run frozen mid-stride would go on when play resumes: he stands in guard instead.
  if (m_world && m_world->player) {
    if (m_world->player->state == CPlayerController::kRun)
      m_world->player->SetState(CPlayerController::kIdleCombat);
  } else {
    utl::LogPrintf("Pause: there is no player to stop\n");
  }
  return true;
}

void CGameStatePause::Exit() {
  running = 0;
  Drop();
  m_textureRetries.clear();
}

void CGameStatePause::ToggleBlur() {
  gfx::CRenderManager& render = m_app->renderManager;
  render.finalBlur.Set(!render.finalBlur.pending);
}

void CGameStatePause::EnablePauseScreen(bool enable) {
  if (!m_app) return;
  // Looked up on every visit: the front end holds it, but the pre-loaded menu
  // may not have had it.
  obj::CGameObject* screen = m_app->objectManager.GetGameObjectByName(CStringHash(kBackground));
  if (m_frontEnd) m_frontEnd->pauseScreen = screen;
  if (screen) m_app->objectManager.QueueEnable(screen, enable);
}

void CGameStatePause::ReopenPauseMain(const char* select) {
  menu::ShowPage(*this, CStringHash("pause"));
  SelectElement(CStringHash(select));
  page = kPageMainMenu;
  m_pausePage = kPauseMain;
}

bool CGameStatePause::Update(float dt) {
  frameTime = dt;
  if (!m_app) return true;
  m_app->audioManager.RemoveStoppedChannels();
  RetryTextures();
  // The pause key resumes from whatever page is open.
  if (SlotPressed(CInputManager::Pause)) {
    horizontalInput = 0.0f;
    m_pausePage = kPauseResume;
    SelectElement(CStringHash(kMainRing[0]));
  } else {
    // Restarts the sliders' hold timer when no direction is held; reads left and
    // right for the option pages.
    menu::HorizontalSound(*this);
  }
  UpdateElementFades(dt);
  switch (m_pausePage) {
    case kPauseMain:
      UpdateMainPage();
      break;
    case kPauseResume:
      Resume();
      break;
    case kPauseOptions:
      UpdateOptionsPage();
      break;
    case kPauseGameOptions:
      UpdateGameConfigPage();
      break;
    case kPauseGraphics:
      UpdateGraphicsConfigPage();
      // Saved or not, play goes on with what the options now hold.
      if (page == kPageOptions) ApplyGraphics();
      break;
    case kPauseSound:
      UpdateSoundConfigPage();
      break;
    case kPauseGoToMainMenu:
    case kPauseQuit:
      UpdateExitPage();
      break;
    default:
      ReopenPauseMain(kMainRing[0]);
      break;
  }
  // The option pages lead from one to another as in the main menu.
  if (m_pausePage >= kPauseOptions && m_pausePage <= kPauseSound) {
    const int shown = PausePageOf(page);
    if (shown >= 0) m_pausePage = shown;
  }
  return true;
}

void CGameStatePause::UpdateMainPage() {
  const menu::SRing ring = menu::Ring(kMainRing);
  if (MoveInRing(ring) || !menu::Accept(*this)) return;
  const int at = menu::RingIndex(ring, selected);
  if (at < 0) return;
  PlaySound("menu_click_01");
  menu::HidePage(*this, CStringHash("pause"));
  switch (at) {
    case 0:
      m_pausePage = kPauseResume;
      break;
    case 1:
      OpenOptionsPage(CStringHash("menu_button_gameoptions"));
      m_pausePage = kPauseOptions;
      break;
    default:
      OpenExitPage();
      menu::HidePage(*this, CStringHash("main_menu"));
      m_pausePage = at == 2 ? kPauseGoToMainMenu : kPauseQuit;
      break;
  }
}

void CGameStatePause::Resume() {
  CVandrel& app = *m_app;
  // Every page's pictures go with the menu's group, the screen over the scene too.
  if (m_frontEnd && m_frontEnd->menuGroup >= 0) app.services->DisableObjectGroup(m_frontEnd->menuGroup);
  EnablePauseScreen(false);
  app.ResumeGame();
  app.audioManager.ResumeAllSounds();
  app.audioManager.ResumeMusic();
  ToggleBlur();
  running = 0;
  next = kStateInGame;
}

void CGameStatePause::LeaveOptionsPage(bool backButton) {
  ReopenPauseMain(backButton ? "menu_button_optionspause" : kMainRing[0]);
}

void CGameStatePause::AnswerExitYes() {
  if (m_pausePage != kPauseGoToMainMenu) return CGameStateMenu::AnswerExitYes();
  ToggleBlur();
  // Not one of the menu's pages: the menu's entry would leave it over its backdrop.
  EnablePauseScreen(false);
  m_app->ExitToMainMenu();
  // The menu's song, as after the credits: the menu's entry does not start it.
  m_app->audioManager.PlaySong("main_menu_01", true);
  running = 0;
  next = kStateMenu;
}

void CGameStatePause::AnswerExitNo() {
  ReopenPauseMain(m_pausePage == kPauseGoToMainMenu ? "menu_button_gotomainmenu"
                                                    : "menu_button_exitpause");
  menu::HidePage(*this, CStringHash("main_menu"));
  EnablePauseScreen(true);
}

void CGameStatePause::ApplyGraphics() {
  if (!m_app || !m_options) return;
  ApplyGraphicsSwitches(m_app->renderManager, *m_options);
  if (m_world) m_world->hud.FitScreen();
  // The picture may have changed its shape: the game's camera follows it.
  CCameraGOWController* controller = m_world ? m_world->camera : nullptr;
  obj::CGameObject* owner = controller ? controller->GetOwner() : nullptr;
  cam::CCamera* camera = owner ? owner->GetComponent<cam::CCamera>() : nullptr;
  if (!camera || m_app->screenWidth <= 0 || m_app->screenHeight <= 0) return;
  camera->aspect = static_cast<float>(m_app->screenWidth) / static_cast<float>(m_app->screenHeight);
  camera->SetFov(camera->fov);
}

}  // namespace vd
