/*
 * Implements the entry and exit steps shared by the game states, plus the pre-load and in-game
 * states and the loading helpers they use. Enter always runs Exit first, then stores the app,
 * options, world and front-end pointers and calls the state's OnEnter, so every OnEnter sees the
 * pointers of this visit. A state finishes by clearing `running` and setting `next`. Pre-load does
 * so right after loading; in-game does so when the pause key is pressed or the end-game event
 * arrives. The group numbers that pre-load obtains are stored in the world and front-end records
 * that other states read.
 */
#include "game/flow/GameStates.h"

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/input/InputManager.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "game/flow/Vandrel.h"
#include "game/player/FollowCamera.h"
#include "game/player/PlayerController.h"

namespace vd {

// The group of an instances file, or -1 when the file gave no objects. The manager
// answers 0 for a missing or malformed file, which is also the number of the first
// group it hands out: a group-0 answer counts only when group 0 just gained objects,
// so that a missing file never makes its owner act on another file's objects.
int32_t LoadInstanceGroup(obj::CGameObjectManager& objects, const char* path,
                          const char* scriptFolder, bool enable) {
  // For example, if group 0 holds 5 objects both before and after an answer of 0, the result is
  // -1; if it goes from 5 to 12, the result is 0.
  std::vector<int> before;
  objects.GetGroupObjectIds(0, before);
  const int group = objects.LoadInstances(path, scriptFolder, enable);
  if (group != 0) return group;
  std::vector<int> after;
  objects.GetGroupObjectIds(0, after);
  return after.size() > before.size() ? 0 : -1;
}

void BindElement(obj::CGameObjectManager& objects, const char* name, SScreenElement& element) {
  // A missing object leaves all three pointers null; an object without a transform or renderer
  // leaves only that pointer null.
  element.object = objects.GetGameObjectByName(CStringHash(name));
  element.transform = element.object ? element.object->GetComponent<gfx::CTransform>() : nullptr;
  element.renderer = element.object ? element.object->GetComponent<gfx::CRenderer>() : nullptr;
}

void CGameStateBase::Store(CVandrel* app, CGameOptions* options, CGameWorld* world,
                           CFrontEndData* frontEnd) {
  m_app = app;
  m_options = options;
  m_world = world;
  m_frontEnd = frontEnd;
}

// With the pointers cleared, Pressed answers false and the states skip the work that needs an app.
void CGameStateBase::Drop() { Store(nullptr, nullptr, nullptr, nullptr); }

bool CGameStateBase::Enter(CVandrel* app, CGameOptions* options, CGameWorld* world,
                           CFrontEndData* frontEnd) {
  // Exit runs before the new pointers are stored, so it winds down with the previous visit's
  // pointers, or with nulls.
  Exit();
  running = 1;
  Store(app, options, world, frontEnd);
  return OnEnter();
}

bool CGameStateBase::Pressed(int slot) const {
  // False when no app is stored.
  return m_app != nullptr && m_app->inputManager.IsPressed(slot);
}

// --- 0: pre-load ---

bool CGameStatePreLoad::OnEnter() {
  utl::LogPrintf("Load game resources\n");
  if (m_app) {
    gfx::CRenderManager& render = m_app->renderManager;
    for (const char* path : {"Data/xml/menu_shaders.xml", "Data/xml/shaders_non_background.xml",
                             "Data/xml/loading_shaders.xml"})
      render.LoadShaders(path);
    render.LoadTextures("Data/xml/loading_textures.xml");
    render.LoadMaterials("Data/xml/loading_materials.xml");
    m_app->animationManager.LoadTemplates("Data/xml/loading_animation_templates.xml");

    obj::CGameObjectManager& objects = m_app->objectManager;
    for (const char* path :
         {"Data/xml/common_templates.xml", "Data/xml/loading_player_templates.xml",
          "Data/xml/loading_camera_templates.xml", "Data/xml/loading_light_templates.xml",
          "Data/xml/level1_character_templates.xml",
          "Data/xml/level1_animatedobjects_templates.xml",
          "Data/xml/level1_particle_templates.xml"})
      objects.LoadTemplates(path);

    // Everything starts disabled: each screen and the loading state enable their own.
    struct SInstances {
      const char* path;
      int32_t* group;
    };
    // Without a world or a front end, the group number is written to a local and discarded, so the
    // files still load.
    int32_t* groups = m_world ? m_world->groups : nullptr;
    int32_t ignored = -1;
    auto worldGroup = [&](EWorldGroup g) { return groups ? &groups[g] : &ignored; };
    auto frontGroup = [&](int32_t CFrontEndData::*member) {
      return m_frontEnd ? &(m_frontEnd->*member) : &ignored;
    };
    const SInstances instances[] = {
        {"Data/xml/startup_instances.xml", frontGroup(&CFrontEndData::startUpGroup)},
        {"Data/xml/menu_main_instances.xml", frontGroup(&CFrontEndData::menuGroup)},
        {"Data/xml/loading_screen_instances.xml", frontGroup(&CFrontEndData::loadingScreenGroup)},
        {"Data/xml/loading_common_instances.xml", worldGroup(kGroupLoadingCommon)},
        {"Data/xml/loading_scene_instances.xml", worldGroup(kGroupLoadingScene)},
        {"Data/xml/loading_animatedobjects_instances.xml", worldGroup(kGroupLoadingAnimated)},
        {"Data/xml/loading_particle_instances.xml", worldGroup(kGroupLoadingParticles)},
        {"Data/xml/ingameeffects_geometry_instances.xml", worldGroup(kGroupInGameEffects)},
        {"Data/xml/loading_player_instances.xml", worldGroup(kGroupLoadingPlayer)},
        {"Data/xml/loading_camera_instances.xml", worldGroup(kGroupLoadingCamera)}};
    for (const SInstances& file : instances)
      *file.group = LoadInstanceGroup(objects, file.path, nullptr, false);

    if (m_frontEnd) {
      for (int i = 0; i < CFrontEndData::kMenuElementCount; ++i) {
        BindElement(objects, CFrontEndData::kMenuElementNames[i], m_frontEnd->menuElements[i]);
        // The fog colours are set when their elements are bound: the front fog is black at 0.7
        // alpha, and the middle fog is opaque white.
        if (i == CFrontEndData::kMenuBackgroundFogFront)
          m_frontEnd->fogColourFront = plat::Vec4(0.0f, 0.0f, 0.0f, 0.7f);
        if (i == CFrontEndData::kMenuBackgroundFogMiddle)
          m_frontEnd->fogColourMiddle = plat::Vec4(1.0f, 1.0f, 1.0f, 1.0f);
      }
    }
  }
  // The machine leaves this state in the first frame of the main loop.
  running = 0;
  next = kStateStartUp;
  return true;
}

// --- 5: in-game ---

CGameStateInGame::~CGameStateInGame() { Exit(); }

bool CGameStateInGame::OnEnter() {
  // Reset on each entry, so it tells whether Exit has run since this visit began.
  exited = false;
  CPlayerController::SetInputAccepted(true);
  // The flag keeps the state registered at most once, even if OnEnter runs again without an Exit
  // in between.
  if (m_app && !m_listening) {
    m_app->eventManager.AddListener(this, SH_OnEndGame);
    m_listening = true;
  }
  return true;
}

void CGameStateInGame::Exit() {
  if (m_listening) {
    // When no app is stored, the global app is asked, so the listener is still removed.
    if (CVandrel* app = m_app ? m_app : CVandrel::Get())
      app->eventManager.RemoveListener(SH_OnEndGame, this);
    m_listening = false;
  }
  running = 0;
  Drop();
  exited = true;
}

void CGameStateInGame::HandleEvent(evn::IEvent* event) {
  // Events of any other type are ignored; the end of the game leads to the final credits.
  if (!event || event->GetType() != SH_OnEndGame) return;
  running = 0;
  next = kStateFinalCredits;
}

bool CGameStateInGame::Update(float dt) {
  if (m_world) {
    // The world's systems update before the app's collision and audio.
    m_world->hud.Update(dt);
    m_world->aiManager.Update(dt);
    m_world->grenades.Update(dt);
    m_world->gatingParticles.Update(dt);
  }
  if (m_app) {
    m_app->collisionManager.Update(dt);
    m_app->audioManager.UpdateListener();
    m_app->audioManager.RemoveStoppedChannels();
  }
  // The edge only: holding the key does not open the menu again on its return.
  if (Pressed(CInputManager::Pause)) {
    // Pausing leaves this state through the machine, which moves to the pause state.
    next = kStatePause;
    running = 0;
  }
  return true;
}

}  // namespace vd
