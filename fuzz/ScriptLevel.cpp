#include "fuzz/ScriptLevel.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <luabind/luabind.hpp>

#include "engine/animation/Animator.h"
#include "engine/animation/Mixer.h"
#include "engine/app/Timer.h"
#include "engine/core/EngineNames.h"
#include "engine/core/XmlFile.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"
#include "game/enemies/AIManager.h"
#include "game/flow/hud/Hud.h"
#include "game/flow/script/GameObjectUtils.h"
#include "game/flow/script/GatingParticlesManager.h"
#include "game/flow/script/LuaFunctions.h"
#include "game/flow/script/ScriptBindings.h"
#include "game/player/ComboController.h"
#include "game/player/FollowCamera.h"
#include "game/player/PlayerController.h"
#include "platform/crt/Crt.h"

namespace fuzz {

using namespace vd;

namespace {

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

constexpr float kFrameTime = 1.0f / 30.0f;

// --- Instruction budget -----------------------------------------------------------
// Replaces the host's watch, which reads the clock: a script stopped at a time limit
// on a busy machine and not on an idle one would reach different code on each run.
constexpr int kHookInstructions = 1000;
int64_t g_stepLeft = 0;
int64_t g_inputLeft = 0;

void BudgetHook(lua_State* state, lua_Debug* where) {
  g_stepLeft -= kHookInstructions;
  g_inputLeft -= kHookInstructions;
  if (g_stepLeft > 0 && g_inputLeft > 0) {
    if (lua_gethookcount(state) != kHookInstructions)
      lua_sethook(state, &BudgetHook, LUA_MASKCOUNT, kHookInstructions);
    return;
  }
  // At every instruction from now on, so that a script's own pcall that catches the
  // error cannot let its loop go on.
  lua_sethook(state, &BudgetHook, LUA_MASKCOUNT, 1);
  lua_getinfo(state, "Sl", where);
  lua_pushfstring(state, "%s:%d: stopped after its share of instructions", where->short_src,
                  where->currentline);
  lua_error(state);
}

// --- Globals --------------------------------------------------------------------
// The globals and the contents of every table they hold, with the tables'
// metatables, kept in the registry: the game's checkpoint keeps only the globals
// themselves, and a script may as well add globals or rewrite a library's table.
void CopyTable(lua_State* state, int from, int to) {
  lua_pushnil(state);
  while (lua_next(state, from) != 0) {
    lua_pushvalue(state, -2);
    lua_insert(state, -2);
    lua_rawset(state, to);
  }
}

// Registry reference of { [table] = { contents, metatable or false } } for the
// globals' table and every table among its values.
int TakeGlobals(lua_State* state) {
  const int top = lua_gettop(state);
  lua_newtable(state);
  const int kept = top + 1;
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const int globals = top + 2;
  // The tables to keep, listed first: the traversal may not be disturbed.
  lua_newtable(state);
  const int list = top + 3;
  int count = 0;
  lua_pushvalue(state, globals);
  lua_rawseti(state, list, ++count);
  lua_pushnil(state);
  while (lua_next(state, globals) != 0) {
    if (lua_istable(state, -1)) {
      lua_pushvalue(state, -1);
      lua_rawseti(state, list, ++count);
    }
    lua_pop(state, 1);
  }
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(state, list, i);
    const int table = lua_gettop(state);
    lua_pushvalue(state, table);  // key
    lua_createtable(state, 2, 0);
    lua_newtable(state);
    CopyTable(state, table, lua_gettop(state));
    lua_rawseti(state, -2, 1);
    if (!lua_getmetatable(state, table)) lua_pushboolean(state, 0);
    lua_rawseti(state, -2, 2);
    lua_rawset(state, kept);
    lua_settop(state, list);
  }
  lua_pushvalue(state, kept);
  const int ref = luaL_ref(state, LUA_REGISTRYINDEX);
  lua_settop(state, top);
  return ref;
}

void PutGlobalsBack(lua_State* state, int ref) {
  const int top = lua_gettop(state);
  lua_rawgeti(state, LUA_REGISTRYINDEX, ref);
  const int kept = top + 1;
  lua_pushnil(state);
  while (lua_next(state, kept) != 0) {
    // ... kept, table, entry
    const int table = lua_gettop(state) - 1;
    const int entry = table + 1;
    lua_rawgeti(state, entry, 1);
    const int contents = entry + 1;
    // Keys the table did not have go first (collected, since a traversal may not add).
    std::vector<int> extra;
    lua_pushnil(state);
    while (lua_next(state, table) != 0) {
      lua_pop(state, 1);
      lua_pushvalue(state, -1);
      lua_rawget(state, contents);
      const bool known = !lua_isnil(state, -1);
      lua_pop(state, 1);
      if (!known) {
        lua_pushvalue(state, -1);
        extra.push_back(luaL_ref(state, LUA_REGISTRYINDEX));
      }
    }
    for (int key : extra) {
      lua_rawgeti(state, LUA_REGISTRYINDEX, key);
      lua_pushnil(state);
      lua_rawset(state, table);
      luaL_unref(state, LUA_REGISTRYINDEX, key);
    }
    CopyTable(state, contents, table);
    lua_rawgeti(state, entry, 2);
    if (lua_istable(state, -1)) {
      lua_setmetatable(state, table);
    } else {
      lua_pop(state, 1);
      lua_pushnil(state);
      lua_setmetatable(state, table);
    }
    lua_settop(state, table);  // the key stays for lua_next
  }
  lua_settop(state, top);
}

// --- What the game's checkpoint does not take back ---------------------------------
// The render manager's switches that the game's code turns for a script (the cinematic
// depth of field, the film look's lines, the player's radial blur, the HUD's
// desaturation), as they stood when the level had loaded.
struct SRenderSwitches {
  gfx::SPair<bool> cinematicDoF{false, false};
  gfx::SPair<bool> radialBlur{false, false};
  gfx::SPair<float> radialBlurStrength{0.0f, 0.0f};
  gfx::SPair<std::array<float, 2>> filmLookTail{};
  float desaturation = 0.0f;
  float filmLookValues[5] = {};
  bool filmLookSwitches[2] = {};
  gfx::CRenderManager::SFilmLookDrawn filmLookDrawn;

  void Take(const gfx::CRenderManager& render) {
    cinematicDoF = render.cinematicDoF;
    radialBlur = render.radialBlur;
    radialBlurStrength = render.radialBlurStrength;
    filmLookTail = render.filmLookTail;
    desaturation = render.desaturation;
    std::copy(std::begin(render.filmLookValues), std::end(render.filmLookValues),
              std::begin(filmLookValues));
    std::copy(std::begin(render.filmLookSwitches), std::end(render.filmLookSwitches),
              std::begin(filmLookSwitches));
    filmLookDrawn = render.filmLookDrawn;
  }
  void Put(gfx::CRenderManager& render) const {
    render.cinematicDoF = cinematicDoF;
    render.radialBlur = radialBlur;
    render.radialBlurStrength = radialBlurStrength;
    render.filmLookTail = filmLookTail;
    render.desaturation = desaturation;
    std::copy(std::begin(filmLookValues), std::end(filmLookValues),
              std::begin(render.filmLookValues));
    std::copy(std::begin(filmLookSwitches), std::end(filmLookSwitches),
              std::begin(render.filmLookSwitches));
    render.filmLookDrawn = filmLookDrawn;
  }
};

// The gating walls' fades as the level loaded them (the load stops those an input
// began; the walls are looked up again).
struct SGatingFades {
  uint8_t fadingAvenue = 0;
  uint8_t fadingBackstreet = 0;
  float fadeRateAvenue = 0.0f;
  float fadeRateBackstreet = 0.0f;

  void Take(const CGatingParticlesManager& gating) {
    fadingAvenue = gating.fadingAvenue;
    fadingBackstreet = gating.fadingBackstreet;
    fadeRateAvenue = gating.fadeRateAvenue;
    fadeRateBackstreet = gating.fadeRateBackstreet;
  }
  // The walls are looked up again (a fade that ended let go of its wall), and the
  // missing ones are said again once.
  void Put(CGatingParticlesManager& gating, ptc::CParticleSysManager& particles) const {
    gating.FindSystems(&particles);
    gating.fadingAvenue = fadingAvenue;
    gating.fadingBackstreet = fadingBackstreet;
    gating.fadeRateAvenue = fadeRateAvenue;
    gating.fadeRateBackstreet = fadeRateBackstreet;
  }
};

anm::CMixer* MixerOf(obj::CGameObjectManager& objects, int id) {
  obj::CGameObject* object = objects.GetGameObjectById(id);
  anm::CAnimator* animator = object ? object->GetComponent<anm::CAnimator>() : nullptr;
  return animator ? animator->GetMixer() : nullptr;
}

// The songs of the banks file as the level left them: stopped, at the top, with their
// loop flag and volume. Stopping a song keeps where it stood, its loop and its fade:
// the next input that plays or fades it would begin elsewhere.
struct SSong {
  plat::audio::Handle handle = 0;
  uint32_t flags = 0;
  float volume = 1.0f;
};

std::vector<SSong> TakeSongs(sfx::CAudioManager& audio) {
  std::vector<SSong> songs;
  utl::CXmlFile file;
  if (file.Load(sfx::CAudioManager::kBanksFile) != utl::CXmlFile::EResult::Ok) return songs;
  for (rapidxml::xml_node<>* banks = file.Document().first_node("audios"); banks;
       banks = banks->next_sibling("audios"))
    for (rapidxml::xml_node<>* group = banks->first_node("group"); group;
         group = group->next_sibling("group"))
      for (rapidxml::xml_node<>* key = group->first_node("key"); key;
           key = key->next_sibling("key")) {
        rapidxml::xml_attribute<>* name = key->first_attribute("name");
        const sfx::SSoundEntry* entry = name ? audio.FindSound(name->value()) : nullptr;
        if (!entry || entry->type != sfx::kTypeMusic || !entry->handle) continue;
        SSong song;
        song.handle = entry->handle;
        song.flags = audio.Audio().ChannelFlags(song.handle, 0, 0);
        if (song.flags == static_cast<uint32_t>(-1)) continue;
        audio.Audio().GetVolume(song.handle, &song.volume);
        songs.push_back(song);
      }
  return songs;
}

void PutSongsBack(sfx::CAudioManager& audio, const std::vector<SSong>& songs) {
  plat::audio::System& system = audio.Audio();
  for (const SSong& song : songs) {
    system.Stop(song.handle);
    system.ChannelFlags(song.handle, song.flags, plat::audio::kFlagLoop);
    // Played from the top and stopped at once: it stands at its start again.
    system.Play(song.handle, true);
    system.Stop(song.handle);
    system.SetVolume(song.handle, song.volume);
  }
}

}  // namespace

struct CScriptLevel::SParts {
  explicit SParts(SEngineHost& host) : managers(host) {}

  SLevelManagers managers;
  lgc::CScriptManager scripts;
  CGameWorld world;
  sys::CTimer timer;
  int32_t inGameState = 0;
  obj::CGameObjectManager objects;
  int globalsRef = LUA_NOREF;
  // The level's objects as loaded, to tell whether they are all still there.
  std::vector<int> levelIds;
  // What EndInput puts back besides the game's checkpoint, taken once the level has
  // loaded (none before: the first EndInput, in Load, is the one they are taken after).
  bool taken = false;
  SRenderSwitches render;
  SGatingFades gating;
  std::unique_ptr<CHUD> hud;
  std::vector<SSong> songs;
  CAIManager::SFightState fight;
  // The objects' animations, by the id of their object: the checkpoint leaves them
  // playing on.
  struct SMixer {
    int id;
    anm::CMixer* mixer;
    std::unique_ptr<anm::CMixerState> state;
  };
  std::vector<SMixer> mixers;
};

CScriptLevel::CScriptLevel(const char* extraInstances)
    : m_host(*new SEngineHost), m_extraInstances(extraInstances) {
  Load();
}

CScriptLevel::~CScriptLevel() { Unload(); }

obj::CGameObjectManager& CScriptLevel::Objects() { return m_parts->objects; }
lgc::CScriptManager& CScriptLevel::Scripts() { return m_parts->scripts; }
SLevelManagers& CScriptLevel::Managers() { return m_parts->managers; }
CGameWorld& CScriptLevel::World() { return m_parts->world; }

void CScriptLevel::BeginInput() {
  plat::SeedRand(1);
  g_inputLeft = kInputInstructions;
  BeginStep();
}

void CScriptLevel::BeginStep() {
  g_stepLeft = kStepInstructions;
  if (lua_State* state = m_parts->scripts.GetState())
    lua_sethook(state, &BudgetHook, LUA_MASKCOUNT, kHookInstructions);
}

bool CScriptLevel::RunFile(const char* path) {
  BeginStep();
  return m_parts->scripts.RunFile(path);
}

void CScriptLevel::CallEntryPoint(const char* name) {
  BeginStep();
  m_parts->scripts.CallGlobalFunction(name, luabind::object());
}

void CScriptLevel::RunFrames(int frames) {
  SParts& p = *m_parts;
  for (int frame = 0; frame < frames; ++frame) {
    BeginStep();
    fuzz::RunFrames(p.objects, p.managers, 1, kFrameTime);
    p.world.hud.Update(kFrameTime);
    p.world.aiManager.Update(kFrameTime);
    p.world.grenades.Update(kFrameTime);
    p.world.gatingParticles.Update(kFrameTime);
    m_host.audio.RemoveStoppedChannels();
  }
}

void CScriptLevel::Load() {
  m_loadedFingerprint = 0;
  m_parts.reset(new SParts(m_host));
  SParts& p = *m_parts;
  AddEngineBindings(p.scripts);
  if (!p.scripts.Init()) std::abort();
  p.scripts.SetCallTimeLimit(0.0);  // the budget hook stops scripts instead
  g_world = &p.world;
  SLuaFunctionTargets targets;
  targets.world = &p.world;
  targets.render = gfx::CRenderManager::GetInstance();
  targets.timer = &p.timer;
  targets.particles = &p.managers.particles;
  targets.inGameState = &p.inGameState;
  GetLuaFunctions().Bind(targets);
  lua_State* state = p.scripts.GetState();
  RegisterGameComponentBindings(state);
  RegisterEnemyBindings(state, &p.world.aiManager);
  RegisterGatingParticlesBindings(state, &Gating);
  RegisterHUDBindings(state, &Hud);

  // As in the game: the scripts are in before the level's objects (the triggers look
  // up their handlers as they are made), and the level's entry points are called
  // before the level loads and as play begins.
  BeginInput();
  PrepareObjects(p.objects);
  BeginStep();
  p.scripts.LoadScripts();
  CallEntryPoint("OnInitLoading");
  for (const SLevelFile& file : kLevelFiles)
    p.objects.LoadInstances(file.path, file.scriptFolder, true);
  p.world.aiManager.Init();
  // The zones' enemies stay off until the scripts switch their groups on.
  for (const char* file : kCharacterFiles) p.objects.LoadInstances(file, nullptr, false);
  if (m_extraInstances) p.objects.LoadInstances(m_extraInstances, nullptr, true);
  p.world.aiManager.ReserveEnemyList();
  HandOver(p.objects, p.managers);

  // The main camera and the player bound into the world as the loading state binds them.
  obj::CGameObject* camera = p.objects.GetGameObjectByName(CStringHash("main_camera"));
  p.world.camera = camera ? camera->GetComponent<CCameraGOWController>() : nullptr;
  obj::CGameObject* player = p.objects.GetGameObjectByName(CStringHash("player"));
  p.world.player = player ? player->GetComponent<CPlayerController>() : nullptr;
  p.world.combo = player ? player->GetComponent<CComboController>() : nullptr;
  p.world.gatingParticles.FindSystems(&p.managers.particles);
  p.world.aiManager.Activate();
  p.world.hud.Init();
  p.world.BindUsePrompt();
  p.world.grenades.Init();
  CallEntryPoint("OnInitGame");
  // The checkpoint the game saves as play begins is taken in this frame.
  RunFrames(1);

  const size_t count = p.objects.GetObjectCount();
  for (int id = 0; p.levelIds.size() < count; ++id)
    if (p.objects.GetGameObjectById(id)) p.levelIds.push_back(id);

  // The level's checkpoint is the one every input goes back to: one an input saves
  // reaches the level's handlers and the globals (which EndInput puts back), not the
  // objects or the HUD, or the next input would begin where this one saved.
  p.managers.events.RemoveListener(SH_OnSaveCheckPoint, &p.objects);
  p.managers.events.RemoveListener(SH_OnSaveCheckPoint, &p.world.hud);

  // Where every input starts: as after the game's own going back to a checkpoint.
  p.globalsRef = TakeGlobals(state);
  EndInput();
  if (gfx::CRenderManager* render = gfx::CRenderManager::GetInstance()) p.render.Take(*render);
  p.gating.Take(p.world.gatingParticles);
  p.hud.reset(new CHUD);
  CHUD::CopyState(*p.hud, p.world.hud);
  p.songs = TakeSongs(m_host.audio);
  p.fight = p.world.aiManager.SaveFightState();
  for (int id : p.levelIds) {
    anm::CMixer* mixer = MixerOf(p.objects, id);
    auto same = [mixer](const SParts::SMixer& taken) { return taken.mixer == mixer; };
    if (!mixer || std::any_of(p.mixers.begin(), p.mixers.end(), same)) continue;
    p.mixers.push_back({id, mixer, mixer->saveState()});
  }
  p.taken = true;
  m_loadedFingerprint = ObjectsFingerprint(&m_loadedPrints);
}

void CScriptLevel::Unload() {
  if (!m_parts) return;
  SParts& p = *m_parts;
  p.mixers.clear();
  // The copy's heartbeat is the HUD's, which the HUD itself stops.
  if (p.hud) p.hud->state.heartbeat = 0;
  p.hud.reset();
  p.objects.Clear();
  p.world.Reset();
  p.managers.events.Update(0.0f);
  p.scripts.Release();
  GetLuaFunctions().Bind({});
  g_world = nullptr;
  m_parts.reset();
}

uint64_t CScriptLevel::ObjectsFingerprint(std::vector<uint64_t>* each) {
  SParts& p = *m_parts;
  uint64_t hash = 1469598103934665603ull;
  auto mix = [](uint64_t& into, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) into = (into ^ bytes[i]) * 1099511628211ull;
  };
  const size_t count = p.objects.GetObjectCount();
  mix(hash, &count, sizeof count);
  if (each) each->clear();
  for (int id : p.levelIds) {
    uint64_t print = 1469598103934665603ull;
    obj::CGameObject* object = p.objects.GetGameObjectById(id);
    const uint8_t flags = object ? 1 | (object->IsEnabled() ? 2 : 0) | (object->IsPaused() ? 4 : 0)
                                 : 0;
    mix(print, &flags, 1);
    const gfx::CTransform* transform = object ? object->GetComponent<gfx::CTransform>() : nullptr;
    if (transform) {
      const float place[4] = {transform->position.x, transform->position.y,
                              transform->position.z, transform->yaw};
      mix(print, place, sizeof place);
    }
    mix(hash, &print, sizeof print);
    if (each) each->push_back(print);
  }
  return hash;
}

void CScriptLevel::EndInput() {
  SParts& p = *m_parts;
  lua_State* state = p.scripts.GetState();
  // The level's own handlers take the level back: the input's budget is not theirs.
  g_inputLeft = kInputInstructions;
  PutGlobalsBack(state, p.globalsRef);
  // The host's copy of the globals, which the load brings back before its handlers
  // run: an input that saved a checkpoint left its own there.
  p.scripts.SaveGlobals();
  BeginStep();
  // What the input's last frame asked for (objects switched on or off) before the
  // load, which takes it back: after the load it would outlast it.
  HandOver(p.objects, p.managers);
  p.managers.events.SetTimersPaused(false);
  p.managers.events.TriggerEvent("OnLoadCheckPoint", luabind::newtable(state));
  // The load, then what its handlers posted.
  p.managers.events.Update(0.0f);
  HandOver(p.objects, p.managers);
  p.managers.events.Update(0.0f);
  HandOver(p.objects, p.managers);
  PutGlobalsBack(state, p.globalsRef);
  p.managers.collision.Resume();
  // Touching pairs enter again at the next step, as after the load in Load.
  p.managers.collision.ResetContacts();
  p.inGameState = 0;
  // What the game's checkpoint leaves as the input left it: the sounds and songs still
  // playing, the blood on the ground, the render manager's switches, the HUD's
  // elements shown (the margins and the helper stay through a load), the objects'
  // animations, the AI manager's fatality window and vomiting fighters, the names the
  // game's function table learnt, and what was logged once (a log line's first time is
  // a path of its own). The load itself ends the slow motion and the walls' fades and
  // cancels the grenades' flights; the walls and the grenades are set up again below
  // as the loading state sets them up.
  m_host.audio.StopAllSounds();
  m_host.audio.StopAllMusic();
  m_host.audio.RemoveStoppedChannels();
  ResetSoundClock();
  if (p.taken) {
    if (gfx::CRenderManager* render = gfx::CRenderManager::GetInstance()) p.render.Put(*render);
    PutSongsBack(m_host.audio, p.songs);
    CHUD::CopyState(p.world.hud, *p.hud);
    p.gating.Put(p.world.gatingParticles, p.managers.particles);
    p.world.aiManager.RestoreFightState(p.fight);
    // Only where the object is still there with the same animation (one that is not
    // has the level loaded again below).
    for (const SParts::SMixer& taken : p.mixers)
      if (MixerOf(p.objects, taken.id) == taken.mixer) taken.mixer->restoreState(*taken.state);
  }
  // After the render manager's switches: the clearing tells it the decals changed.
  p.managers.decals.ClearDecals();
  p.managers.decals.SetPaused(false);
  p.world.grenades.Init();
  CLuaFunctions& functions = GetLuaFunctions();
  functions.Init();
  functions.Bind(functions.Targets());
  GetGameObjectUtils().ForgetReported();
  lgc::ForgetScriptNumberReports();
  for (int id : p.levelIds)
    if (obj::CGameObject* object = p.objects.GetGameObjectById(id))
      object->ForgetScriptKeyReports();
  HandOver(p.objects, p.managers);
  // What the input left for the collector goes now, not during a later input: the
  // collector's finalizers run C++ (the bound objects' destructors), and an input's
  // allocations are all given back by its end (libFuzzer counts them for its leak
  // check, which is costly over the level's heap).
  lua_gc(state, LUA_GCCOLLECT, 0);
  std::vector<uint64_t> prints;
  if (m_loadedFingerprint != 0 && ObjectsFingerprint(&prints) != m_loadedFingerprint) {
    ++m_reloads;
    if (std::getenv("HM_FUZZ_LOG")) {
      // Which objects are not as loaded: switched, paused or moved (all of them when
      // the count changed).
      std::string changed;
      for (size_t i = 0; i < prints.size() && i < m_loadedPrints.size(); ++i) {
        if (prints[i] == m_loadedPrints[i]) continue;
        obj::CGameObject* object = p.objects.GetGameObjectById(p.levelIds[i]);
        changed += changed.empty() ? " " : ", ";
        changed += object ? object->GetNameText() : "(gone)";
      }
      std::fprintf(stderr, "fuzz: the level is loaded again (%d):%s\n", m_reloads,
                   changed.empty() ? " objects made or destroyed" : changed.c_str());
    }
    Unload();
    Load();
  }
}

}  // namespace fuzz
