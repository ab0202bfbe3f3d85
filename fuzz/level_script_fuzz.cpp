// Level scripts: each input run as a level script in a level of the game's own
// objects (the player, the main camera, the zones' enemies and the boss, the
// trackers and rails, the gating walls, the triggers, the HUD), over the game's
// whole script interface: the engine's bindings and the game's function table, the
// gating walls, the HUD, the AI manager, the component helpers and the enemy
// classes. The input runs after the game's own level scripts, before the level loads;
// the level's entry points are called as the game calls them, and two seconds of play
// follow so that what the calls asked for takes effect (the events the scripts post
// reach their handlers, the timers fire, the enemies switched on move). A call that
// runs away is stopped by the host's clock.
#include <luabind/luabind.hpp>

#include "engine/app/Timer.h"
#include "engine/objects/GameObject.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/GameHost.h"
#include "game/enemies/AIManager.h"
#include "game/flow/GameWorld.h"
#include "game/flow/hud/Hud.h"
#include "game/flow/script/GatingParticlesManager.h"
#include "game/flow/script/LuaFunctions.h"
#include "game/flow/script/ScriptBindings.h"
#include "game/player/ComboController.h"
#include "game/player/FollowCamera.h"
#include "game/player/PlayerController.h"

namespace {

using namespace vd;

CGameWorld* g_world = nullptr;
CHUD* Hud() { return g_world ? &g_world->hud : nullptr; }
CGatingParticlesManager* Gating() { return g_world ? &g_world->gatingParticles : nullptr; }

// The files of the loading scene and of the level, loaded as the game loads them (the
// zones' characters after the AI manager's data), with the folder of their objects'
// scripts; the intro's and the credits' are the front end's.
struct SLevelFile {
  const char* path;
  const char* scriptFolder;
};
const SLevelFile kLevelFiles[] = {
    {"Data/xml/loading_common_instances.xml", nullptr},
    {"Data/xml/loading_particle_instances.xml", nullptr},
    {"Data/xml/ingameeffects_geometry_instances.xml", nullptr},
    {"Data/xml/loading_player_instances.xml", nullptr},
    {"Data/xml/loading_camera_instances.xml", nullptr},
    {"Data/xml/level1_common_instances.xml", nullptr},
    {"Data/xml/level1_scene_instances.xml", "SceneObjects"},
    {"Data/xml/level1_trigger_instances.xml", nullptr},
    {"Data/xml/level1_collision_instances.xml", nullptr},
    {"Data/xml/level1_particle_instances.xml", nullptr},
    {"Data/xml/level1_light_instances.xml", nullptr},
    {"Data/xml/hud_instances.xml", nullptr},
    {"Data/xml/level1_tracker_instances.xml", nullptr},
    {"Data/xml/level1_line_instances.xml", nullptr},
    {"Data/xml/level1_animatedobjects_instances.xml", "AnimatedObjects"},
    {"Data/xml/diagonal/line_instances.xml", nullptr},
    {"Data/xml/avenue/line_instances.xml", nullptr},
    {"Data/xml/bar/line_instances.xml", nullptr},
    {"Data/xml/square/line_instances.xml", nullptr},
    {"Data/xml/casino/line_instances.xml", nullptr}};
const char* const kCharacterFiles[] = {
    "Data/xml/diagonal/character_instances.xml", "Data/xml/avenue/character_instances.xml",
    "Data/xml/bar/character_instances.xml", "Data/xml/square/character_instances.xml",
    "Data/xml/casino/character_instances.xml"};

// Two seconds of play after the level's start: long enough for the enemies a script
// switches on to come out and for its timers to fire; each frame costs little beside
// the level's loading.
constexpr int kFrames = 60;

// The main camera and the player bound into the world as the loading state binds them.
void BindWorld(obj::CGameObjectManager& objects, CGameWorld& world,
               ptc::CParticleSysManager& particles) {
  obj::CGameObject* camera = objects.GetGameObjectByName(CStringHash("main_camera"));
  world.camera = camera ? camera->GetComponent<CCameraGOWController>() : nullptr;
  obj::CGameObject* player = objects.GetGameObjectByName(CStringHash("player"));
  world.player = player ? player->GetComponent<CPlayerController>() : nullptr;
  world.combo = player ? player->GetComponent<CComboController>() : nullptr;
  world.gatingParticles.FindSystems(&particles);
  world.aiManager.Activate();
  world.hud.Init();
  world.BindUsePrompt();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::SEngineHost* host = new fuzz::SEngineHost;
  const std::string input = fuzz::WriteInput(data, size, "input.lua");

  fuzz::SLevelManagers managers(*host);
  lgc::CScriptManager scripts;
  fuzz::AddEngineBindings(scripts);
  if (!scripts.Init()) std::abort();
  // Endless loops are the inputs' to write; each costs this much. The clock is the
  // wall's: a seed's handlers stay well within it even on a busy machine, where a
  // stopped handler would not be called again and the input would reach less.
  scripts.SetCallTimeLimit(0.1);

  CGameWorld world;
  sys::CTimer timer;
  int32_t inGameState = 0;
  g_world = &world;
  SLuaFunctionTargets targets;
  targets.world = &world;
  targets.render = gfx::CRenderManager::GetInstance();
  targets.timer = &timer;
  targets.particles = &managers.particles;
  targets.inGameState = &inGameState;
  GetLuaFunctions().Bind(targets);
  lua_State* state = scripts.GetState();
  RegisterGameComponentBindings(state);
  RegisterEnemyBindings(state, &world.aiManager);
  RegisterGatingParticlesBindings(state, &Gating);
  RegisterHUDBindings(state, &Hud);

  {
    obj::CGameObjectManager objects;
    fuzz::PrepareObjects(objects);
    // As in the game, the scripts are in before the level's objects: the triggers look
    // up their handlers as they are made. The game calls the level's entry points by
    // name: before the level loads, and as play begins.
    scripts.LoadScripts();
    const bool ran = scripts.RunFile(input.c_str());
    if (ran) scripts.CallGlobalFunction("OnInitLoading", luabind::object());
    for (const SLevelFile& file : kLevelFiles)
      objects.LoadInstances(file.path, file.scriptFolder, true);
    world.aiManager.Init();
    // The zones' enemies stay off until the scripts switch their groups on.
    for (const char* file : kCharacterFiles) objects.LoadInstances(file, nullptr, false);
    world.aiManager.ReserveEnemyList();
    fuzz::HandOver(objects, managers);
    BindWorld(objects, world, managers.particles);
    if (ran) scripts.CallGlobalFunction("OnInitGame", luabind::object());

    const float dt = 1.0f / 30.0f;
    for (int frame = 0; frame < kFrames; ++frame) {
      fuzz::RunFrames(objects, managers, 1, dt);
      world.hud.Update(dt);
      world.aiManager.Update(dt);
      world.grenades.Update(dt);
      world.gatingParticles.Update(dt);
    }

    world.Reset();
    objects.Clear();
    managers.events.Update(0.0f);
  }
  scripts.Release();
  GetLuaFunctions().Bind({});
  g_world = nullptr;
  return 0;
}
