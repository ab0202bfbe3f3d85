// Objects' own scripts: each input run as the instance script of one object of each
// kind that carries a script of its own in the game (a zombie and a mutant, whose
// template script is enemy.lua; the boss, boss_enemy.lua; a walker,
// patrol_between_points.lua; a swinging street sign, keep_swinging.lua; a lever,
// whose script tells the player how to use it), in the level of the game's objects
// with its level scripts (see fuzz/ScriptLevel.h). The objects are made with the
// level, off; for each input their scripts are set up as the game sets up a new
// object's: the template's script, then the input in the same environment, then the
// Script element's keys. They are switched on ("OnInit") and play runs long enough for
// the events and timers they listen to to reach them; the enemies are hit, and what
// the game reads from an object's environment is read and written; then the objects
// are switched off ("OnEnd") and the level goes back to its checkpoint.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Utils.h"
#include "engine/objects/GameObject.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ScriptLevel.h"

namespace {

using namespace vd;

// The objects, copied from the game's own instances (names of their own, and their
// own figures' instances); %s is the input's path.
constexpr const char kHosts[] = R"(<?xml version="1.0" encoding="utf-8"?>
<GameObject name="fuzz_zombie" GameObjectTemplate="zombie" enabled="0">
  <Component name="CTransform"><key name="position" X="-62" Y="0" Z="3"/></Component>
  <Component name="CAnimator"><key name="animation_instance_name" value="fuzz_zombie"/></Component>
  <Component name="CBerserker">
    <key name="group" value="11"/><key name="zone" value="1"/><key name="target" value="player"/>
    <key name="playlist_init" group="2" id="2" floor_collision="1" wall_collision="1"/>
  </Component>
  <Script file="%1$s"/>
</GameObject>
<GameObject name="fuzz_mutant" GameObjectTemplate="mutant" enabled="0">
  <Component name="CTransform"><key name="position" X="-64" Y="0" Z="3"/></Component>
  <Component name="CAnimator"><key name="animation_instance_name" value="fuzz_mutant"/></Component>
  <Component name="CBerserker">
    <key name="group" value="11"/><key name="zone" value="1"/><key name="target" value="player"/>
    <key name="playlist_init" group="2" id="1" static="0" floor_collision="0" wall_collision="0"/>
  </Component>
  <Script file="%1$s"><key name="score" value="2"/></Script>
</GameObject>
<GameObject name="fuzz_boss" GameObjectTemplate="krauser" enabled="0">
  <Component name="CTransform"><key name="position" X="-66" Y="0" Z="-3"/></Component>
  <Component name="CAnimator"><key name="animation_instance_name" value="fuzz_boss"/></Component>
  <Component name="CKrauser"><key name="group" value="53"/><key name="zone" value="5"/></Component>
  <Script file="%1$s"><key name="damage_inc" value="1"/></Script>
</GameObject>
<GameObject name="fuzz_walker" GameObjectTemplate="walker" enabled="0">
  <Component name="CTransform"><key name="position" X="-4" Y="0" Z="0"/></Component>
  <Script file="%1$s">
    <key name="target_x" value="-3.6"/><key name="speed" value="4"/>
  </Script>
</GameObject>
<GameObject name="fuzz_sign" GameObjectTemplate="city_marker" enabled="0">
  <Component name="CTransform"><key name="position" X="-80" Y="3.5" Z="8"/></Component>
  <Component name="CAnimator">
    <key name="animation" value="street_sign"/>
    <key name="animation_instance_name" value="fuzz_sign"/>
    <key name="mesh" value="street_sign_body.xmf"/>
    <key name="static" value="1"/>
  </Component>
  <Script file="%1$s"><key name="duration" value="0.2"/></Script>
</GameObject>
<GameObject name="fuzz_lever" GameObjectTemplate="city_lever_post" enabled="0">
  <Component name="CTransform"><key name="position" X="38" Y="0" Z="-5.4"/></Component>
  <Script file="%1$s"/>
</GameObject>
)";
const char* const kHostNames[] = {"fuzz_zombie", "fuzz_mutant", "fuzz_boss",
                                  "fuzz_walker", "fuzz_sign",   "fuzz_lever"};

// What the game reads from an object's environment: the enemies' life, blows and
// score, the shake of their blows, and where the player stands to use an object.
const char* const kNumbers[] = {"life",
                                "damage",
                                "damage_inc",
                                "score",
                                "shake_power",
                                "shake_timer",
                                "player_relative_position_x",
                                "player_relative_position_y",
                                "player_relative_position_z",
                                "player_lookat_position_x",
                                "player_lookat_position_y",
                                "player_lookat_position_z"};
const char* const kTexts[] = {"player_animation", "object_animation"};

// The player's blows reach the enemies as the game posts them.
constexpr const char kBlows[] = R"(
local events = GetEventManager()
for _, name in ipairs({ "fuzz_zombie", "fuzz_mutant", "fuzz_boss" }) do
  events:TriggerEvent("CEventHit", { game_object_receiver = name, game_object_attacker = "player" })
end
)";

// Long enough for a walker to turn round and a sign's timer to fire twice.
constexpr int kFrames = 15;

// The hosts' file names the input's path, the same for every input of the process.
std::string WriteHosts(const std::string& input) {
  std::string hosts(sizeof kHosts + 16 * input.size(), '\0');
  hosts.resize(std::snprintf(&hosts[0], hosts.size(), kHosts, input.c_str()));
  return fuzz::WriteInput(reinterpret_cast<const uint8_t*>(hosts.data()), hosts.size(),
                          "hosts.xml");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::WriteInput(data, size, "input.lua");
  // Also read when the level is loaded again after an input.
  static const std::string hostsPath = WriteHosts(input);
  WriteHosts(input);
  static fuzz::CScriptLevel* level = new fuzz::CScriptLevel(hostsPath.c_str());
  obj::CGameObjectManager& objects = level->Objects();

  // The hosts are the level's, made with it and off: each input becomes their script
  // as an object's scripts are set up when it is made, and switching them on calls
  // its "OnInit".
  level->BeginInput();
  std::vector<obj::CGameObject*> hosts;
  for (const char* name : kHostNames) {
    obj::CGameObject* object = objects.GetGameObjectByName(CStringHash(name));
    if (!object) continue;
    hosts.push_back(object);
    level->BeginStep();
    object->SetupScripts(object->GetTemplate());
    objects.QueueEnable(object, true);
  }
  level->RunFrames(kFrames / 2);
  level->BeginStep();
  level->Scripts().RunString(kBlows, "blows");
  level->RunFrames(kFrames - kFrames / 2);

  for (obj::CGameObject* object : hosts) {
    level->BeginStep();
    // As the game reads them: the positions as numbers, the others as whole numbers
    // (any number a script left, clamped to the range), and one taken off as a hit does.
    for (const char* key : kNumbers) {
      (void)obj::GetScriptFloat(object, key);
      obj::SetScriptInt(object, key, utl::SaturatingSub(obj::GetScriptInt(object, key), 1));
    }
    for (const char* key : kTexts) (void)obj::GetScriptString(object, key);
    obj::CallScriptFunction(object, "OnSpotTarget");
    objects.QueueEnable(object, false);  // "OnEnd"
  }
  level->RunFrames(1);
  // The hosts go back to their template's script alone, so that nothing the input
  // made stays alive until the next input (libFuzzer counts what an input leaves
  // allocated, and a check of the level's whole heap follows).
  fuzz::WriteInput(nullptr, 0, "input.lua");
  for (obj::CGameObject* object : hosts) {
    level->BeginStep();
    object->SetupScripts(object->GetTemplate());
  }
  level->EndInput();
  return 0;
}
