#pragma once
// The level of the game's own objects with the game's level scripts and its whole
// script interface, for the harnesses whose inputs are scripts. Loading the level
// costs far more than running a script in it, so it is loaded once per process and
// every input runs against it; after each input the level goes back to where it
// stood before (see EndInput), so that what one input did does not change what the
// next reaches. Script work is counted in Lua instructions, not seconds: an input
// reaches the same code however busy the machine is.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/GameHost.h"
#include "game/flow/GameWorld.h"

namespace fuzz {

class CScriptLevel {
public:
  // Loads the level: the game's level scripts, the loading scene's and the level's
  // objects, the zones' characters; the level's entry points are called and play
  // begins, as in the game. `extraInstances`, when given, is an instances file of the
  // harness's own, loaded after the level's and before play begins: its objects are
  // the level's, taken back with it after each input.
  explicit CScriptLevel(const char* extraInstances = nullptr);
  ~CScriptLevel();
  CScriptLevel(const CScriptLevel&) = delete;
  CScriptLevel& operator=(const CScriptLevel&) = delete;

  // Before an input: the same random sequence and a fresh instruction budget.
  void BeginInput();
  // Each Lua call the harness makes (a file, an entry point, a frame's handlers) may
  // run this many instructions, and one input all of them together at most
  // kInputInstructions: past that the running script is stopped with a Lua error.
  void BeginStep();
  // Runs a script file as a level script; false when it did not load or failed.
  bool RunFile(const char* path);
  // Calls a global function of the level with no argument, if there is one.
  void CallEntryPoint(const char* name);
  // Frames of play: the engine's loop and the game world's managers.
  void RunFrames(int frames);
  // Back to the state the level had when it was loaded: the game's checkpoint, saved
  // as play began, is loaded (a checkpoint an input saves does not reach the objects
  // or the HUD: see Load); the globals and the tables they hold (one level deep) are
  // put back; the collision world and the event timers run again, with no contacts.
  // What that checkpoint does not hold goes back too: the in-game state, the sounds
  // and songs (stopped, and their clock back to 0), the decals, the render manager's
  // switches, the HUD's elements, the gating walls, the grenades, the objects'
  // animations, the AI manager's fatality window, the names the game's function table
  // learnt, and which numbers were logged once. When the objects still differ from
  // the loaded level (a script made or destroyed objects, or one was left elsewhere
  // or switched), the level is loaded again.
  void EndInput();

  vd::obj::CGameObjectManager& Objects();
  vd::lgc::CScriptManager& Scripts();
  SLevelManagers& Managers();
  vd::CGameWorld& World();
  // Times the level was loaded again after an input (HM_FUZZ_LOG shows it).
  int Reloads() const { return m_reloads; }

  static constexpr int64_t kStepInstructions = 400000;
  static constexpr int64_t kInputInstructions = 4000000;

private:
  struct SParts;
  void Load();
  void Unload();
  // Of the level's objects: whether each is there, switched on or paused, and where it
  // stands; `each`, when given, takes every object's own part.
  uint64_t ObjectsFingerprint(std::vector<uint64_t>* each = nullptr);

  SEngineHost& m_host;
  std::unique_ptr<SParts> m_parts;
  const char* m_extraInstances;
  uint64_t m_loadedFingerprint = 0;
  std::vector<uint64_t> m_loadedPrints;
  int m_reloads = 0;
};

}  // namespace fuzz
