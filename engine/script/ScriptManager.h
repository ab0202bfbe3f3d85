#pragma once
// The Lua host: one Lua 5.2 state with luabind, the level scripts listed in
// Data/xml/scripts.xml, the engine's bindings and the globals kept at checkpoints.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <luabind/object.hpp>

#include "engine/core/Singleton.h"
#include "engine/core/StringHash.h"

struct lua_State;

namespace vd {
namespace lgc {

// The calls below that run or read Lua take the application's Lua lock themselves (the
// lock is recursive, and nothing while it does not exist), so that the main thread's
// calls and the level loader's take turns; what a caller does with GetState() or
// GetGlobals() is done under its own sys::CScopedLock(sys::kLockLua).
class CScriptManager : public utl::CSingleton<CScriptManager> {
public:
  // Registers a module's Lua bindings on a freshly opened state.
  using BindingRegistrar = void (*)(lua_State* state);

  CScriptManager() { SetInstance(this); }
  ~CScriptManager();
  CScriptManager(const CScriptManager&) = delete;
  CScriptManager& operator=(const CScriptManager&) = delete;

  // Opens a new state (base and coroutine libraries only), takes the globals,
  // makes the snapshot table and registers the bindings: the host's own ("Log",
  // "CheckFlag") and then those of every added registrar, in the order added.
  bool Init();
  // Runs every script of Data/xml/scripts.xml; a script that fails to load or run
  // is reported (ReportScriptError) and skipped. False when the list cannot be read or parsed.
  bool LoadScripts();
  void Release();

  // Kept across Init; a registrar added after Init runs at once as well.
  void AddBindingRegistrar(BindingRegistrar registrar);

  lua_State* GetState() const { return m_state; }
  luabind::object& GetGlobals() { return m_globals; }

  // Runs one file as a chunk in protected mode; false when it cannot be read, loaded
  // or run, and Lua's message goes through ReportScriptError (the log line names the
  // file).
  bool RunFile(const char* path);
  // The same for a text (tests, tools); `chunkName` names it in messages.
  bool RunString(const char* code, const char* chunkName);

  // The longest one call from the host into Lua may run (5 s unless changed; 0 or
  // less: no limit); a call that runs longer is stopped with a Lua error naming the
  // script and line. Calls made from inside a call share its time.
  void SetCallTimeLimit(double seconds);
  // A flag set from any thread (the application's quit request): while it is set, a
  // call that has already run for 0.2 s is stopped; shorter ones end normally. Null:
  // no flag.
  void SetQuitFlag(const std::atomic<uint8_t>* flag) { m_watch.quitFlag = flag; }

  // When the global `name` is a function, calls it in protected mode with one
  // argument; a Lua error is logged with the function's name. False when nothing
  // was called or the call failed. The Lua stack is left as it was. A function that
  // had to be stopped at the time limit is not called again until the script list
  // is loaded again (the game calls its handlers every frame: one that never ends
  // would cost the limit each time), which the log says once.
  bool CallGlobalFunction(const char* name, const luabind::object& argument);
  // False too for a function that is no longer called (see above).
  bool HasGlobalFunction(const char* name) const;

  // Checkpoints: snapshot[key] = globals[key] for every global; restore copies
  // the snapshot back. Shallow: tables and functions are shared.
  void SaveGlobals();
  void RestoreGlobals();

  // The global as an integer; a global that is not a number is logged and gives 0.
  int GetGlobalInt(const char* name);

  // What the instruction-count hook of the state checks; shared by every Lua thread
  // of the state and reached through the state's allocator data.
  struct SCallWatch {
    std::atomic<const std::atomic<uint8_t>*> quitFlag{nullptr};
    std::atomic<int64_t> limitNs{5'000'000'000};
    // Host calls in progress (nested ones included) and when the outermost began.
    std::atomic<int> depth{0};
    std::atomic<int64_t> startNs{0};
    // Set when the hook stops a call at the time limit.
    std::atomic<bool> timedOut{false};
  };

private:
  SCallWatch m_watch;
  lua_State* m_state = nullptr;
  luabind::object m_globals;
  luabind::object m_snapshot;
  std::vector<BindingRegistrar> m_registrars;
  // The global functions stopped at the time limit since the scripts were loaded.
  std::set<std::string> m_runaway;
};

// The free functions the host registers into every state. CheckFlag: bit `bit` mod 32
// of `flags`, both read through ScriptNumberToUint32.
bool CheckFlag(double flags, double bit);

// Loads a script file as Lua's own file loader does (a UTF-8 byte-order mark and a
// first line starting with '#' are skipped, line numbers kept), as text only:
// precompiled chunks are refused. Pushes the chunk, or the error message, and returns
// Lua's status (LUA_ERRFILE when the file cannot be read). The chunk is named "@path".
int LoadScriptFile(lua_State* state, const char* path);
// The same for a script held in memory.
int LoadScriptBuffer(lua_State* state, const char* data, size_t size, const char* chunkName);

// A Lua value that C++ keeps beyond the call that handed it over, held through the
// state's main thread. A value held through the thread that made the call (a game
// object's script runs on a thread of its own) keeps a pointer to that thread, which the
// collector frees once nothing refers to the thread any more: giving the value back then
// reads freed memory. The value itself is the same one: the registry is shared by every
// thread of a state. The caller holds the Lua lock.
luabind::object KeepInMainThread(const luabind::object& value);

// Reports a failed script: the error message on top of `state`'s stack goes to the
// global function "_ALERT" of the state, called in protected mode, when the scripts
// have defined one; otherwise `logLine` goes to the log. An error inside "_ALERT" is
// logged together with `logLine`, so the first message is not lost. The stack is left
// as it was. The caller holds the Lua lock, as for any use of the state.
void ReportScriptError(lua_State* state, const std::string& logLine);

// A number a script hands over where a whole number is kept (a bound function's
// argument, say): utl::ClampToInt, so one beyond the int range stops at its end and NaN
// reads 0; logged the first time each `what` (the function's name and argument) needs it.
int ScriptNumberToInt(double number, const char* what);
// The same for a number kept in 32 unsigned bits: utl::ClampToUint32, logged likewise.
uint32_t ScriptNumberToUint32(double number, const char* what);
// True the first time `what` is reported: each conversion of a script's number that
// had to change it logs once per name.
bool FirstScriptNumberReport(const char* what);
// Forgets which names have been reported, so that each is logged once again: for a
// host that runs many unrelated scripts in one process and must take the same path for
// the same script each time (the fuzz harnesses).
void ForgetScriptNumberReports();

// lua_pcall for the host and the game objects: a call on a host state is watched for
// its running time and the quit flag (see CScriptManager::SetCallTimeLimit), from any
// of the state's Lua threads. Lua use stays serialised by the caller (the Lua lock).
int ProtectedCall(lua_State* state, int arguments, int results);

}  // namespace lgc
}  // namespace vd
