#include "engine/script/ScriptManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <lua.hpp>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>
#include <luabind/luabind.hpp>
#include <rapidxml/rapidxml.hpp>

#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/core/XmlFile.h"
#include "platform/fs/FileSystem.h"

namespace vd {
namespace lgc {

namespace {

constexpr const char* kScriptList = "Data/xml/scripts.xml";
constexpr const char* kScriptFolder = "Data/scripts/";

using SCallWatch = CScriptManager::SCallWatch;

// The hook runs every this many Lua instructions of a thread; only then is the clock
// read, so a script pays a few nanoseconds per ten thousand instructions.
constexpr int kHookInstructions = 10000;
// A quit stops only a call that has run this long: a handler that merely happens to
// run when the quit key is pressed finishes normally.
constexpr int64_t kQuitGraceNs = 200'000'000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* ErrorText(lua_State* state) {
  const char* message = lua_tostring(state, -1);
  return message ? message : "(error object is not a string)";
}

// The allocator of the host's states; its data is the state's call watch, which is
// how the hook of any of the state's threads finds it.
void* HostAlloc(void*, void* block, size_t, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

int HostPanic(lua_State* state) {
  utl::LogPrintf("PANIC: unprotected error in call to Lua API (%s)\n", ErrorText(state));
  return 0;  // Lua aborts
}

SCallWatch* WatchOf(lua_State* state) {
  void* data = nullptr;
  if (lua_getallocf(state, &data) != &HostAlloc) return nullptr;
  return static_cast<SCallWatch*>(data);
}

// Stops a host call that has run too long, or for a while after a quit request, with
// a Lua error at the script's current line. Threads made from the state (coroutines,
// the game objects' threads) inherit the hook.
void WatchHook(lua_State* state, lua_Debug* where) {
  SCallWatch* watch = WatchOf(state);
  const int depth = watch ? watch->depth.load(std::memory_order_relaxed) : 0;
  const char* reason = nullptr;
  char text[96];
  if (depth > 0) {
    const int64_t ran = NowNs() - watch->startNs.load(std::memory_order_relaxed);
    const int64_t limit = watch->limitNs.load(std::memory_order_relaxed);
    const std::atomic<uint8_t>* quit = watch->quitFlag.load(std::memory_order_relaxed);
    if (ran > limit) {
      std::snprintf(text, sizeof text, "stopped after running for more than %g s",
                    static_cast<double>(limit) / 1e9);
      reason = text;
      watch->timedOut.store(true, std::memory_order_relaxed);
    } else if (quit && quit->load(std::memory_order_relaxed) && ran >= kQuitGraceNs) {
      reason = "stopped because the game is quitting";
    }
  }
  if (!reason) {
    // Back to the normal rate once a stop is over (see below).
    if (lua_gethookcount(state) != kHookInstructions)
      lua_sethook(state, &WatchHook, LUA_MASKCOUNT, kHookInstructions);
    return;
  }
  // Until the call has ended, stop at the very next instruction: a script's own pcall
  // that catches the error must not let the loop around it go on.
  lua_sethook(state, &WatchHook, LUA_MASKCOUNT, 1);
  lua_getinfo(state, "Sl", where);
  lua_pushfstring(state, "%s:%d: %s", where->short_src, where->currentline, reason);
  lua_error(state);
}

// Loads and runs one chunk; the error (file and Lua's message) goes to the log.
bool RunChunk(lua_State* state, const char* data, size_t size, const char* chunkName,
              const char* shownName) {
  const int top = lua_gettop(state);
  int status = LoadScriptBuffer(state, data, size, chunkName);
  if (status == LUA_OK) status = ProtectedCall(state, 0, 0);
  if (status != LUA_OK) {
    utl::LogPrintf("Script error in %s: %s\n", shownName, ErrorText(state));
  }
  lua_settop(state, top);
  return status == LUA_OK;
}

void OpenLibrary(lua_State* state, const char* name, lua_CFunction open) {
  luaL_requiref(state, name, open, 1);
  lua_pop(state, 1);
}

void LogFromScript(const char* text) { utl::Log(text); }

// setmetatable for scripts: a table's metatable may hold "__gc", but the table is not
// given a finalizer, as in the Lua the scripts were written for, where only userdata
// had them. Lua runs a finalizer with the hooks off, so the watch could not stop one
// that never ends, and the error of one that fails is raised wherever the collector
// happens to run: in the engine's own calls into Lua too, where nothing catches it and
// Lua aborts. Lua gives a table a finalizer only when its metatable has "__gc" as the
// metatable is set, so the field is taken out for that moment and put back.
int SetMetatableForScripts(lua_State* state) {
  lua_settop(state, 2);
  const bool hasFinalizer = lua_type(state, 2) == LUA_TTABLE && [state] {
    lua_pushliteral(state, "__gc");
    lua_rawget(state, 2);
    const bool present = !lua_isnil(state, -1);
    lua_pop(state, 1);
    return present;
  }();
  if (hasFinalizer) {
    lua_pushliteral(state, "__gc");
    lua_rawget(state, 2);  // 3: the finalizer, kept
    lua_pushliteral(state, "__gc");
    lua_pushnil(state);
    lua_rawset(state, 2);
  }
  // Lua's own setmetatable (the upvalue) checks its arguments and the protection.
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_pushvalue(state, 1);
  lua_pushvalue(state, 2);
  const int status = lua_pcall(state, 2, 1, 0);
  if (hasFinalizer) {
    lua_pushliteral(state, "__gc");
    lua_pushvalue(state, 3);
    lua_rawset(state, 2);
  }
  if (status != LUA_OK) return lua_error(state);
  return 1;
}

// The answer to an operator on a bound object (the upvalue names the operator), in
// luabind's words. luabind's own builds its message in a C++ string and raises it as a
// Lua error, whose jump leaves the string behind; no bound class has operators, so the
// message is all luabind would give.
int NoOperatorOnBoundObject(lua_State* state) {
  const char* className = "?";
  for (int index = 1; index <= 2 && index <= lua_gettop(state); ++index) {
    const luabind::detail::object_rep* object = luabind::detail::get_instance(state, index);
    if (object && object->crep() && object->crep()->name()) {
      className = object->crep()->name();
      break;
    }
  }
  return luaL_error(state, "class %s: no %s operator defined.", className,
                    lua_tostring(state, lua_upvalueindex(1)));
}

// Lua classes made by scripts (luabind's "class") are not part of the scripts'
// interface, and their "__finalize" runs as a finalizer does (see above).
void InstallScriptGuards(lua_State* state) {
  lua_getglobal(state, "setmetatable");
  if (lua_isfunction(state, -1)) {
    lua_pushcclosure(state, &SetMetatableForScripts, 1);
    lua_setglobal(state, "setmetatable");
  } else {
    lua_pop(state, 1);
  }
  lua_pushnil(state);
  lua_setglobal(state, "class");

  // The metatable every bound object shares.
  const luabind::detail::class_registry* registry =
      luabind::detail::class_registry::get_registry(state);
  if (!registry) return;
  lua_rawgeti(state, LUA_REGISTRYINDEX, registry->cpp_instance());
  if (lua_istable(state, -1)) {
    static const char* const kOperators[] = {"__add", "__sub", "__mul", "__div",
                                             "__mod", "__pow", "__unm", "__concat",
                                             "__len", "__lt",  "__le",  "__call"};
    for (const char* name : kOperators) {
      lua_pushstring(state, name);
      lua_rawget(state, -2);
      const bool present = !lua_isnil(state, -1);
      lua_pop(state, 1);
      if (!present) continue;
      lua_pushstring(state, name);
      lua_pushstring(state, name);
      lua_pushcclosure(state, &NoOperatorOnBoundObject, 1);
      lua_rawset(state, -3);
    }
  }
  lua_pop(state, 1);
}

}  // namespace

luabind::object KeepInMainThread(const luabind::object& value) {
  lua_State* state = value.interpreter();
  if (!state) return value;
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(state, -1);
  lua_pop(state, 1);
  if (!main || main == state) return value;
  if (!lua_checkstack(main, 1)) {
    // Kept through its own thread it could outlive that thread: keep nothing.
    utl::LogPrintf("Lua: a value could not be kept, the main thread's stack is full\n");
    return luabind::object();
  }
  value.push(main);
  luabind::object kept(luabind::from_stack(main, -1));
  lua_pop(main, 1);
  return kept;
}

// luabind would hand an unsigned parameter over through lua_tointeger, whose cast of
// NaN, an infinity or a number past 2^63 is undefined and which cuts one past 32 bits.
bool CheckFlag(double flags, double bit) {
  const uint32_t value = ScriptNumberToUint32(flags, "CheckFlag flags");
  const uint32_t shift = ScriptNumberToUint32(bit, "CheckFlag bit") % 32u;
  return ((value >> shift) & 1u) != 0;
}

int LoadScriptBuffer(lua_State* state, const char* data, size_t size, const char* chunkName) {
  if (!data) size = 0;
  size_t start = 0;
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) start = 3;
  if (start < size && data[start] == '#') {
    // The line goes but its line break stays, so that line numbers do not move.
    const void* end = std::memchr(data + start, '\n', size - start);
    start = end ? static_cast<size_t>(static_cast<const char*>(end) - data) : size;
    // As in Lua's file loader, a precompiled chunk may follow that line: it must be
    // seen as one (and refused below), not as text starting with a line break.
    if (start + 1 < size && data[start + 1] == LUA_SIGNATURE[0]) ++start;
  }
  // Text only: Lua does not check precompiled chunks, and a crafted one can crash the
  // process or make it allocate gigabytes.
  return luaL_loadbufferx(state, size ? data + start : "", size - start, chunkName, "t");
}

int LoadScriptFile(lua_State* state, const char* path) {
  std::vector<char> data;
  plat::fs::FileStatus status = plat::fs::FileStatus::kMissing;
  if (!path || !plat::fs::ReadFile(path, data, &status)) {
    // Named, so that a script's "_ALERT" can tell which file it was.
    lua_pushfstring(state, "cannot read the file %s (%s)", path ? path : "",
                    plat::fs::Describe(status));
    return LUA_ERRFILE;
  }
  const std::string chunkName = std::string("@") + path;
  return LoadScriptBuffer(state, data.data(), data.size(), chunkName.c_str());
}

int ProtectedCall(lua_State* state, int arguments, int results) {
  SCallWatch* watch = WatchOf(state);
  if (!watch) return lua_pcall(state, arguments, results, 0);
  // Left even when a binding's C++ exception crosses the call.
  struct SDepth {
    std::atomic<int>& depth;
    ~SDepth() { depth.fetch_sub(1, std::memory_order_relaxed); }
  } depth{watch->depth};
  if (watch->depth.fetch_add(1, std::memory_order_relaxed) == 0)
    watch->startNs.store(NowNs(), std::memory_order_relaxed);
  return lua_pcall(state, arguments, results, 0);
}

CScriptManager::~CScriptManager() {
  Release();
  ClearInstance(this);
}

bool CScriptManager::Init() {
  sys::CScopedLock lock(sys::kLockLua);
  Release();
  m_state = lua_newstate(&HostAlloc, &m_watch);
  if (!m_state) {
    utl::LogPrintf("Could not create the Lua state\n");
    return false;
  }
  lua_atpanic(m_state, &HostPanic);
  m_watch.depth = 0;
  lua_sethook(m_state, &WatchHook, LUA_MASKCOUNT, kHookInstructions);
  OpenLibrary(m_state, "_G", luaopen_base);
  OpenLibrary(m_state, LUA_COLIBNAME, luaopen_coroutine);
  try {
    luabind::open(m_state);
    InstallScriptGuards(m_state);
    m_globals = luabind::globals(m_state);
    m_snapshot = luabind::newtable(m_state);
    luabind::module(m_state)[luabind::def("Log", &LogFromScript),
                             luabind::def("CheckFlag", &CheckFlag)];
    for (BindingRegistrar registrar : m_registrars) registrar(m_state);
  } catch (const std::exception& e) {
    utl::LogPrintf("Could not register the script bindings: %s\n", e.what());
    Release();
    return false;
  }
  return true;
}

void CScriptManager::AddBindingRegistrar(BindingRegistrar registrar) {
  if (!registrar) return;
  for (BindingRegistrar known : m_registrars) {
    if (known == registrar) return;
  }
  m_registrars.push_back(registrar);
  sys::CScopedLock lock(sys::kLockLua);
  if (m_state) registrar(m_state);
}

void CScriptManager::Release() {
  sys::CScopedLock lock(sys::kLockLua);
  m_runaway.clear();
  m_globals = luabind::object();
  m_snapshot = luabind::object();
  if (m_state) {
    lua_close(m_state);
    m_state = nullptr;
  }
}

bool CScriptManager::LoadScripts() {
  sys::CScopedLock lock(sys::kLockLua);
  // The scripts may define their handlers anew.
  m_runaway.clear();
  utl::CXmlFile file;
  const utl::CXmlFile::EResult result = file.Load(kScriptList);
  if (result == utl::CXmlFile::EResult::Missing) return false;
  if (result == utl::CXmlFile::EResult::Malformed) {
    utl::LogPrintf("%s: malformed XML (%s)\n", kScriptList, file.Error().c_str());
    return false;
  }
  rapidxml::xml_document<>& document = file.Document();
  rapidxml::xml_node<>* root = document.first_node("scripts");
  if (!root) {
    utl::LogPrintf("%s: no <scripts> element\n", kScriptList);
    return false;
  }
  for (rapidxml::xml_node<>* node = root->first_node("script"); node;
       node = node->next_sibling()) {
    if (node->type() != rapidxml::node_element) continue;
    rapidxml::xml_attribute<>* file = node->first_attribute("file");
    std::string path = kScriptFolder;
    if (file) path += file->value();
    RunFile(path.c_str());
  }
  return true;
}

bool CScriptManager::RunFile(const char* path) {
  sys::CScopedLock lock(sys::kLockLua);
  if (!m_state || !path) return false;
  const int top = lua_gettop(m_state);
  int status = LoadScriptFile(m_state, path);
  if (status == LUA_OK) status = ProtectedCall(m_state, 0, 0);
  if (status != LUA_OK)
    ReportScriptError(m_state,
                      std::string("Script error in ") + path + ": " + ErrorText(m_state) + "\n");
  lua_settop(m_state, top);
  return status == LUA_OK;
}

bool CScriptManager::RunString(const char* code, const char* chunkName) {
  sys::CScopedLock lock(sys::kLockLua);
  if (!m_state || !code) return false;
  const char* name = chunkName ? chunkName : "(string)";
  return RunChunk(m_state, code, std::strlen(code), name, name);
}

void CScriptManager::SetCallTimeLimit(double seconds) {
  constexpr double kNoLimit = 9.0e18;  // ns, below the int64 maximum
  const double ns = seconds * 1e9;
  m_watch.limitNs = static_cast<int64_t>(seconds > 0.0 && ns < kNoLimit ? ns : kNoLimit);
}

namespace {
// Raw: a script may give the globals an "__index" that raises for unknown names, and
// this runs outside any protected call.
void PushRawGlobal(lua_State* state, const char* name) {
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushstring(state, name);
  lua_rawget(state, -2);
  lua_remove(state, -2);
}

// The names ScriptNumberToInt has logged.
struct SNumberReports {
  std::mutex lock;
  std::set<std::string> names;
};
SNumberReports& NumberReports() {
  static SNumberReports reports;
  return reports;
}
}  // namespace

bool FirstScriptNumberReport(const char* what) {
  SNumberReports& reports = NumberReports();
  std::lock_guard<std::mutex> lock(reports.lock);
  return reports.names.insert(what ? what : "").second;
}

int ScriptNumberToInt(double number, const char* what) {
  const int value = utl::ClampToInt(number);
  if (!utl::FitsInt(number) && FirstScriptNumberReport(what))
    utl::LogPrintf("%s: the number %g does not fit a whole number; read as %d\n",
                   what ? what : "a script", number, value);
  return value;
}

uint32_t ScriptNumberToUint32(double number, const char* what) {
  const uint32_t value = utl::ClampToUint32(number);
  if (!utl::FitsUint32(number) && FirstScriptNumberReport(what))
    utl::LogPrintf("%s: the number %g does not fit 32 bits; read as %u\n", what ? what : "a script",
                   number, value);
  return value;
}

void ForgetScriptNumberReports() {
  SNumberReports& reports = NumberReports();
  std::lock_guard<std::mutex> lock(reports.lock);
  reports.names.clear();
}

void ReportScriptError(lua_State* state, const std::string& logLine) {
  if (!state) return;
  const int top = lua_gettop(state);
  PushRawGlobal(state, "_ALERT");
  if (!lua_isfunction(state, -1)) {
    utl::Log(logLine.c_str());
    lua_settop(state, top);
    return;
  }
  const char* message = top > 0 ? lua_tostring(state, top) : nullptr;
  lua_pushstring(state, message ? message : "(error object is not a string)");
  if (ProtectedCall(state, 1, 0) != LUA_OK) {
    // Not handed to "_ALERT" again: a handler that fails on every message would
    // never end.
    utl::LogPrintf("Script error in _ALERT: %s\n", ErrorText(state));
    utl::Log(logLine.c_str());
  }
  lua_settop(state, top);
}

bool CScriptManager::HasGlobalFunction(const char* name) const {
  sys::CScopedLock lock(sys::kLockLua);
  if (!m_state || !name) return false;
  // One that ran away is no longer called: its caller need not build its argument.
  if (!m_runaway.empty() && m_runaway.count(name)) return false;
  PushRawGlobal(m_state, name);
  const bool isFunction = lua_isfunction(m_state, -1);
  lua_pop(m_state, 1);
  return isFunction;
}

bool CScriptManager::CallGlobalFunction(const char* name, const luabind::object& argument) {
  sys::CScopedLock lock(sys::kLockLua);
  if (!m_state || !name) return false;
  if (!m_runaway.empty() && m_runaway.count(name)) return false;
  const int top = lua_gettop(m_state);
  PushRawGlobal(m_state, name);
  if (!lua_isfunction(m_state, -1)) {
    lua_settop(m_state, top);
    return false;
  }
  if (argument.interpreter()) {
    argument.push(m_state);
  } else {
    lua_pushnil(m_state);
  }
  const bool outermost = m_watch.depth.load(std::memory_order_relaxed) == 0;
  if (outermost) m_watch.timedOut = false;
  const bool ok = ProtectedCall(m_state, 1, 0) == LUA_OK;
  if (!ok) utl::LogPrintf("Script error in handler %s: %s\n", name, ErrorText(m_state));
  if (!ok && outermost && m_watch.timedOut.exchange(false)) {
    m_runaway.insert(name);
    utl::LogPrintf("Script handler %s ran too long: it is not called again\n", name);
  }
  lua_settop(m_state, top);
  return ok;
}

namespace {
// to[key] = from[key] for every key of `from`, without metamethods.
void CopyTable(lua_State* state, const luabind::object& from, const luabind::object& to) {
  const int top = lua_gettop(state);
  from.push(state);
  to.push(state);
  const int fromIndex = top + 1;
  const int toIndex = top + 2;
  lua_pushnil(state);
  while (lua_next(state, fromIndex) != 0) {
    lua_pushvalue(state, -2);  // key
    lua_insert(state, -2);     // key, key, value
    lua_rawset(state, toIndex);
  }
  lua_settop(state, top);
}
}  // namespace

void CScriptManager::SaveGlobals() {
  sys::CScopedLock lock(sys::kLockLua);
  if (m_state) CopyTable(m_state, m_globals, m_snapshot);
}

void CScriptManager::RestoreGlobals() {
  sys::CScopedLock lock(sys::kLockLua);
  if (m_state) CopyTable(m_state, m_snapshot, m_globals);
}

int CScriptManager::GetGlobalInt(const char* name) {
  sys::CScopedLock lock(sys::kLockLua);
  if (!m_state || !name) return 0;
  luabind::object value = luabind::rawget(m_globals, name);
  if (luabind::type(value) != LUA_TNUMBER) {
    utl::LogPrintf("Script global %s is not a number\n", name);
    return 0;
  }
  const double number = luabind::object_cast<double>(value);
  if (utl::FitsInt(number)) return utl::ClampToInt(number);
  return ScriptNumberToInt(number, (std::string("Script global ") + name).c_str());
}

}  // namespace lgc
}  // namespace vd
