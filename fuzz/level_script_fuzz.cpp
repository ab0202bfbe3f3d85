// Level scripts: each input run as a level script in a level of the game's own
// objects (the player, the main camera, the zones' enemies and the boss, the
// trackers and rails, the gating walls, the triggers, the HUD), over the game's
// whole script interface: the engine's bindings and the game's function table, the
// gating walls, the HUD, the AI manager, the component helpers and the enemy
// classes. The level is loaded once per process (see fuzz/ScriptLevel.h): the input
// runs after the game's own level scripts, in the level as play has begun, and the
// level's entry points are called as the game calls them; a few frames of play follow
// so that what the calls asked for takes effect (the events the scripts post reach
// their handlers, the timers fire, the enemies switched on start to move). Then the
// level goes back to where it stood. A call that runs away is stopped after its share of Lua
// instructions.
//
// Triggers look up their handlers as they are made, with the level: a handler the
// game's scripts do not define is reached only through the events that call it.
#include "fuzz/FuzzInput.h"
#include "fuzz/ScriptLevel.h"

namespace {

// Long enough for the seeds' timers (a tenth of a second at most) and for the events
// their handlers post in turn: every frame costs about as much as the script.
constexpr int kFrames = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::CScriptLevel* level = new fuzz::CScriptLevel;
  const std::string input = fuzz::WriteInput(data, size, "input.lua");
  level->BeginInput();
  if (level->RunFile(input.c_str())) {
    level->CallEntryPoint("OnInitLoading");
    level->CallEntryPoint("OnInitGame");
  }
  level->RunFrames(kFrames);
  level->EndInput();
  return 0;
}
