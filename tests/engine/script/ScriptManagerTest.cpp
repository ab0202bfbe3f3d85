/*
 * Tests the script host: which Lua libraries and bindings a state gets, how it refuses finalizers,
 * binary chunks and operators on bound objects, and how it loads Data/xml/scripts.xml file by
 * file, reporting each failure and running the rest. A failure goes to a script-defined _ALERT
 * once one exists, and to the log otherwise. Further tests cover the time limit and quit flag that
 * stop endless calls, protected global-function calls that leave the stack empty, saving and
 * restoring globals, and reading numbers, which are clamped and reported once per name.
 * ScratchData makes a temporary working directory so the host's relative Data paths point into it.
 */
#include "engine/script/ScriptManager.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LuaFixture.h"

namespace vd {
namespace lgc {
namespace {

namespace fs = std::filesystem;
using test::LuaFixture;
using test::Precompiled;

// Runs the test inside a scratch data tree and returns to the old directory.
class ScratchData {
public:
  // Saves the current directory and creates a unique directory from the writable pattern, which
  // mkdtemp fills in. It makes Data/xml and Data/scripts, then switches the working directory to
  // the new root.
  ScratchData() : m_old(fs::current_path()) {
    char pattern[] = "/tmp/hm_scripts_XXXXXX";
    m_root = mkdtemp(pattern);
    fs::create_directories(m_root / "Data/xml");
    fs::create_directories(m_root / "Data/scripts");
    fs::current_path(m_root);
  }
  // Returns to the old directory before removing the tree, so the process doesn't keep working
  // inside a deleted directory.
  ~ScratchData() {
    fs::current_path(m_old);
    fs::remove_all(m_root);
  }
  // Writes in binary mode, so bytes such as \r\n reach the file unchanged, as the loader test
  // needs.
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(m_root / path, std::ios::binary) << text;
  }
  // Lists the files in the given order. Names are not escaped, so they must not contain quotes or
  // angle brackets.
  void WriteList(const std::vector<std::string>& files) {
    std::string list = "<scripts>\n";
    for (const std::string& file : files) list += "  <script file=\"" + file + "\"/>\n";
    Write("Data/xml/scripts.xml", list + "</scripts>\n");
  }

private:
  fs::path m_old;
  fs::path m_root;
};

using ScriptHost = LuaFixture;

// CheckFlag(5, 2) is true because 5 is binary 101. The bit number is taken mod 32, so 33 tests bit
// 1 (set in 2) and 32 tests bit 0 (clear). Log output appears with the prefix "script: ".
TEST_F(ScriptHost, OpensOnlyTheBaseAndCoroutineLibrariesAndTheHostBindings) {
  Run("assert(coroutine and coroutine.create)\n"
      "assert(string == nil and table == nil and io == nil and os == nil)\n"
      "assert(math == nil and debug == nil and package == nil)\n"
      "assert(type(collectgarbage) == 'function')\n"
      "assert(CheckFlag(5, 2) and not CheckFlag(5, 1))\n"
      "assert(CheckFlag(2, 33) and not CheckFlag(2, 32))\n"
      "Log('hello from lua')");
  EXPECT_TRUE(Logged("script: hello from lua"));
}

// Finalizers run with the hooks off, where nothing stops an endless one, and a failing
// one raises its error wherever the collector runs, in the engine's own calls too: no
// script object gets one.
TEST_F(ScriptHost, ScriptTablesGetNoFinalizerAndScriptsMakeNoLuaClasses) {
  // Makes tables with a counting __gc, an endless __gc and a failing __gc, then runs a full
  // collection. It also keeps the global class, which must turn out nil. The field stays in the
  // metatable even though nothing runs it. A metatable guarded by __metatable still refuses
  // setmetatable, with Lua's "protected metatable" message.
  Run("class_global = class\n"
      "function forever() while true do end end\n"
      "function fails() error('finalizer fails') end\n"
      "finalized = 0\n"
      "local counts = { __gc = function() finalized = finalized + 1 end }\n"
      "for i = 1, 10 do setmetatable({}, counts) end\n"
      "for i = 1, 10 do setmetatable({}, { __gc = forever }) end\n"
      "for i = 1, 10 do setmetatable({}, { __gc = fails }) end\n"
      "collectgarbage('collect')\n"
      "kept = setmetatable({}, counts)\n"
      "assert(getmetatable(kept) == counts and counts.__gc ~= nil, 'the field stays')\n"
      // Lua's own checks still hold, and a refused call leaves the field in place.
      "local locked = setmetatable({}, { __metatable = 'locked' })\n"
      "local ok, message = pcall(setmetatable, locked, counts)\n"
      "assert(not ok)\n"
      "refused = message\n"
      "assert(counts.__gc ~= nil)\n"
      "assert(setmetatable(kept, nil) == kept and getmetatable(kept) == nil)\n"
      "kept = nil");
  // The engine's own allocations run the collector too.
  lua_State* L = host.GetState();
  // New tables made from C++ followed by a full collection must not run a finalizer either. kept
  // was set to nil, so everything is collectable and finalized must still be 0.
  for (int i = 0; i < 5; ++i) luabind::object table = luabind::newtable(L);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(host.GetGlobalInt("finalized"), 0);
  EXPECT_EQ(luabind::type(luabind::globals(L)["class_global"]), LUA_TNIL) << "no Lua classes";
  const luabind::object refused = luabind::globals(L)["refused"];
  ASSERT_EQ(luabind::type(refused), LUA_TSTRING);
  EXPECT_NE(std::string(luabind::object_cast<const char*>(refused)).find("protected metatable"),
            std::string::npos);
}

// A bound class with a name too long for a string's own room, as the game's components
// have: luabind's answer to an operator it lacks built its message in such a string.
struct SScriptOperandWithALongName {
  int Value() const { return 1; }
};
SScriptOperandWithALongName g_operand;
SScriptOperandWithALongName* Operand() { return &g_operand; }
void RegisterOperand(lua_State* state) {
  luabind::module(state)[luabind::class_<SScriptOperandWithALongName>("ScriptOperandWithALongName")
                             .def("Value", &SScriptOperandWithALongName::Value),
                         luabind::def("Operand", &Operand)];
}

TEST_F(ScriptHost, OperatorsOnBoundObjectsAreLuaErrorsThatLeaveNothingBehind) {
  host.AddBindingRegistrar(&RegisterOperand);
  // Method calls, equality and tostring work on the bound object. Each of the twelve operator uses
  // must fail under pcall and leave its message in refusals.
  Run("local o = Operand()\n"
      "assert(o:Value() == 1 and o == Operand() and tostring(o) ~= nil)\n"
      "local uses = { function() return o + 1 end, function() return o - 1 end,\n"
      "  function() return o * 1 end, function() return o / 1 end, function() return o % 1 end,\n"
      "  function() return 2 ^ o end, function() return -o end, function() return o .. 'x' end,\n"
      "  function() return #o end, function() return o < o end, function() return o <= o end,\n"
      "  function() return o() end }\n"
      "refusals = {}\n"
      "for i, use in ipairs(uses) do\n"
      "  local ok, message = pcall(use)\n"
      "  assert(not ok)\n"
      "  refusals[i] = message\n"
      "end");
  const luabind::object refusals = luabind::globals(host.GetState())["refusals"];
  const char* const operators[] = {"__add", "__sub",    "__mul", "__div", "__mod", "__pow",
                                   "__unm", "__concat", "__len", "__lt",  "__le",  "__call"};
  // refusals is a 1-based Lua array, hence i + 1. operators[i] names the metamethod of the i-th
  // use, in the same order as the script.
  for (int i = 0; i < 12; ++i) {
    const luabind::object message = refusals[i + 1];
    ASSERT_EQ(luabind::type(message), LUA_TSTRING) << operators[i];
    EXPECT_NE(std::string(luabind::object_cast<const char*>(message))
                  .find(std::string("class ScriptOperandWithALongName: no ") + operators[i] +
                        " operator defined."),
              std::string::npos)
        << luabind::object_cast<const char*>(message);
  }
}

TEST_F(ScriptHost, BrokenScriptsAreReportedAndTheOthersRun) {
  ScratchData data;
  // The list covers a good file, a syntax error, a runtime error, a missing file, an entry with no
  // file attribute, and LAST.lua, whose file on disk is last.lua. LoadScripts still returns true.
  data.Write("Data/xml/scripts.xml",
             "<?xml version=\"1.0\"?>\n<scripts>\n"
             "  <script file=\"first.lua\"/>\n"
             "  <script file=\"syntax.lua\"/>\n"
             "  <script file=\"runtime.lua\"/>\n"
             "  <script file=\"missing.lua\"/>\n"
             "  <script/>\n"
             "  <script file=\"LAST.lua\"/>\n"
             "</scripts>\n");
  data.Write("Data/scripts/first.lua", "first = 1\n");
  data.Write("Data/scripts/syntax.lua", "this is not lua\n");
  data.Write("Data/scripts/runtime.lua", "half = 1\nerror('runtime boom')\nhalf = 2\n");
  data.Write("Data/scripts/last.lua", "last = 3\n");

  EXPECT_TRUE(host.LoadScripts());
  // half is 1 because runtime.lua stops at its error. last is 3, so LAST.lua found last.lua
  // despite the different case. The entry without a file attribute is reported with the bare
  // directory path.
  Run("assert(first == 1 and half == 1 and last == 3)");
  EXPECT_TRUE(Logged("Script error in Data/scripts/syntax.lua:")) << Joined();
  EXPECT_TRUE(Logged("runtime boom")) << Joined();
  EXPECT_TRUE(Logged("Script error in Data/scripts/missing.lua: cannot read the file"));
  EXPECT_TRUE(Logged("Script error in Data/scripts/:")) << Joined();
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

// The messages a script's "_ALERT" was called with, in order.
std::vector<std::string> Alerts(lua_State* L) {
  std::vector<std::string> alerts;
  luabind::object list = luabind::globals(L)["alerts"];
  if (luabind::type(list) != LUA_TTABLE) return alerts;
  for (int i = 1; luabind::type(list[i]) == LUA_TSTRING; ++i)
    alerts.push_back(luabind::object_cast<std::string>(list[i]));
  return alerts;
}

TEST_F(ScriptHost, ScriptErrorsGoToTheScriptsAlertFunctionOnceTheyDefineOne) {
  ScratchData data;
  data.Write("Data/scripts/alert.lua",
             "alerts = {}\nfunction _ALERT(message) alerts[#alerts + 1] = message end\n");
  data.Write("Data/scripts/syntax.lua", "this is not lua\n");
  data.Write("Data/scripts/runtime.lua", "error('runtime boom')\n");
  data.Write("Data/scripts/after.lua", "after = 1\n");
  data.WriteList({"alert.lua", "syntax.lua", "runtime.lua", "missing.lua", "after.lua"});

  // Once alert.lua defines _ALERT, the three errors after it go to _ALERT in order and none is
  // logged. The messages are prefixed with the path: the syntax error's message starts with its
  // line, the runtime error reads path:1: runtime boom, and the missing file's message names it.
  EXPECT_TRUE(host.LoadScripts());
  EXPECT_EQ(host.GetGlobalInt("after"), 1);
  const std::vector<std::string> alerts = Alerts(host.GetState());
  ASSERT_EQ(alerts.size(), 3u) << Joined();
  EXPECT_EQ(alerts[0].rfind("Data/scripts/syntax.lua:1:", 0), 0u) << alerts[0];
  EXPECT_EQ(alerts[1], "Data/scripts/runtime.lua:1: runtime boom");
  EXPECT_NE(alerts[2].find("Data/scripts/missing.lua"), std::string::npos) << alerts[2];
  EXPECT_FALSE(Logged("Script error")) << Joined();
  EXPECT_EQ(lua_gettop(host.GetState()), 0);

  // An "_ALERT" that fails, or never ends, is logged with the message it was given and
  // the list goes on.
  host.SetCallTimeLimit(0.2);
  for (const char* alert : {"function _ALERT(m) error('alert broke') end",
                            "function _ALERT(m) while true do end end"}) {
    SCOPED_TRACE(alert);
    data.Write("Data/scripts/alert.lua", std::string(alert) + "\n");
    data.Write("Data/scripts/after.lua", "after = after + 1\n");
    data.WriteList({"alert.lua", "syntax.lua", "after.lua"});
    log.clear();
    EXPECT_TRUE(host.LoadScripts());
    EXPECT_TRUE(Logged("Script error in _ALERT: ")) << Joined();
    EXPECT_TRUE(Logged("Script error in Data/scripts/syntax.lua: Data/scripts/syntax.lua:1:"))
        << Joined();
    EXPECT_EQ(lua_gettop(host.GetState()), 0);
  }
  EXPECT_EQ(host.GetGlobalInt("after"), 3);
}

TEST_F(ScriptHost, MissingEmptyOrMalformedScriptListIsAFailure) {
  ScratchData data;
  // A missing list, an empty one or an unclosed element fails, and the last is logged as malformed
  // XML. An empty scripts element loads as success.
  EXPECT_FALSE(host.LoadScripts());
  data.Write("Data/xml/scripts.xml", "");
  EXPECT_FALSE(host.LoadScripts());
  data.Write("Data/xml/scripts.xml", "<scripts><script file=\"a.lua\"></scripts>");
  EXPECT_FALSE(host.LoadScripts());
  EXPECT_TRUE(Logged("malformed XML")) << Joined();
  data.Write("Data/xml/scripts.xml", "<scripts></scripts>");
  EXPECT_TRUE(host.LoadScripts());
}

TEST_F(ScriptHost, CheckpointRestoresSavedGlobalsAndKeepsNewOnes) {
  Run("count = 1; name = 'before'; shared = { v = 1 }");
  // Restore resets each saved key, including name, which was set to nil since the save. It leaves
  // fresh, which was added after. Tables are restored by reference, so shared.v stays 2.
  host.SaveGlobals();
  Run("count = 2; name = nil; fresh = 'new'; shared.v = 2");
  host.RestoreGlobals();
  Run("assert(count == 1, 'number restored')\n"
      "assert(name == 'before', 'removed global restored')\n"
      "assert(fresh == 'new', 'new global kept')\n"
      "assert(shared.v == 2, 'tables are shared, not copied')");
  // A later save overwrites the snapshot but keeps keys that have gone since.
  Run("count = 5; fresh = nil");
  host.SaveGlobals();
  Run("count = 6");
  host.RestoreGlobals();
  Run("assert(count == 5)");
}

TEST_F(ScriptHost, GlobalFunctionCallsAreProtectedAndLeaveTheStackAlone) {
  Run("calls = 0\n"
      "function OnThing(t) calls = calls + t.n end\n"
      "function OnBroken(t) error('handler failed') end\n"
      "NotAFunction = 3");
  lua_State* L = host.GetState();
  luabind::object table = luabind::newtable(L);
  table["n"] = 2;
  // A call returns true only when the name is a function and the call succeeds. A non-function, an
  // undefined name, a null name or a raised error each return false. The error is logged with the
  // handler's name, and the stack is left empty.
  EXPECT_TRUE(host.HasGlobalFunction("OnThing"));
  EXPECT_FALSE(host.HasGlobalFunction("NotAFunction"));
  EXPECT_TRUE(host.CallGlobalFunction("OnThing", table));
  EXPECT_FALSE(host.CallGlobalFunction("NotAFunction", table));
  EXPECT_FALSE(host.CallGlobalFunction("Undefined", table));
  EXPECT_FALSE(host.CallGlobalFunction(nullptr, table));
  EXPECT_FALSE(host.CallGlobalFunction("OnBroken", table));
  EXPECT_TRUE(Logged("Script error in handler OnBroken:")) << Joined();
  EXPECT_TRUE(Logged("handler failed"));
  EXPECT_EQ(lua_gettop(L), 0);
  // Only OnThing ran, with n = 2, so calls is 0 + 2.
  EXPECT_EQ(host.GetGlobalInt("calls"), 2);
}

TEST_F(ScriptHost, GlobalIntTruncatesClampsAndRejectsNonNumbers) {
  Run("a = 7.9; b = -2.5; c = 'x'; big = 1e10; low = -2^31 - 1; nan = 0/0; top = 2^31 - 1");
  // Numbers are truncated toward zero: 7.9 gives 7 and -2.5 gives -2. A string gives 0 and is
  // logged.
  EXPECT_EQ(host.GetGlobalInt("a"), 7);
  EXPECT_EQ(host.GetGlobalInt("b"), -2);
  EXPECT_EQ(host.GetGlobalInt("c"), 0);
  EXPECT_EQ(host.GetGlobalInt("nothing"), 0);
  EXPECT_TRUE(Logged("Script global c is not a number"));
  // Beyond the int range: its end, NaN 0, each logged once.
  EXPECT_EQ(host.GetGlobalInt("top"), 2147483647);
  EXPECT_FALSE(Logged("does not fit")) << Joined();
  EXPECT_EQ(host.GetGlobalInt("big"), 2147483647);
  EXPECT_EQ(host.GetGlobalInt("low"), -2147483647 - 1);
  EXPECT_EQ(host.GetGlobalInt("nan"), 0);
  EXPECT_TRUE(Logged("Script global big: the number 1e+10 does not fit a whole number; read as "
                     "2147483647"))
      << Joined();
  EXPECT_TRUE(Logged("Script global low: the number -2.14748e+09 does not fit")) << Joined();
  EXPECT_TRUE(Logged("Script global nan: the number")) << Joined();
  log.clear();
  // After the first report, reading the same name again logs nothing, until
  // ForgetScriptNumberReports clears the record.
  EXPECT_EQ(host.GetGlobalInt("big"), 2147483647);
  EXPECT_FALSE(Logged("Script global big")) << "logged once";
  // Forgotten, a name is logged once more.
  lgc::ForgetScriptNumberReports();
  EXPECT_EQ(host.GetGlobalInt("big"), 2147483647);
  EXPECT_TRUE(Logged("Script global big: the number 1e+10")) << Joined();
  log.clear();
  EXPECT_EQ(host.GetGlobalInt("big"), 2147483647);
  EXPECT_FALSE(Logged("Script global big")) << "logged once again";
}

// Both numbers are held to 32 unsigned bits before the bit is taken mod 32: luabind's
// own conversion cut 2^32 to 0 and -1 to all ones, and NaN or an infinity was undefined.
TEST_F(ScriptHost, CheckFlagHoldsBothNumbersTo32Bits) {
  // The once-per-name record is shared across tests, so it is cleared here first. Otherwise an
  // earlier test's reports would hide the messages this test expects.
  lgc::ForgetScriptNumberReports();
  const struct {
    const char* call;
    bool set;
  } cases[] = {
      {"CheckFlag(5, 2)", true},         {"CheckFlag(5, 1)", false},
      {"CheckFlag(2, 33)", true},        {"CheckFlag(2, 32)", false},
      {"CheckFlag(2^32 - 1, 31)", true}, {"CheckFlag(2^32, 5)", true},
      {"CheckFlag(1/0, 7)", true},       {"CheckFlag(2^63, 0)", true},
      {"CheckFlag(-1, 0)", false},       {"CheckFlag(-1/0, 0)", false},
      {"CheckFlag(0/0, 0)", false},      {"CheckFlag(2^31, 2^40)", true},
      {"CheckFlag(1, -1)", true},        {"CheckFlag(2^31, 0/0)", false},
      {"CheckFlag(2^31, 1/0)", true},    {"CheckFlag(5.9, 2.9)", true},
  };
  // Values above 2^32 - 1, and infinity, are held to 4294967295. Negatives, -infinity and NaN are
  // held to 0. Fractions are truncated. So 2^32 has bit 5 set, -1 has bit 0 clear, and bit 2^40
  // becomes 31, set in 2^31. CheckFlag(1, -1) tests bit 0, and 5.9, 2.9 becomes 5, 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The result goes to a global, which is read through the C API and popped, so the stack stays
    // empty.
    Run((std::string("flag_result = ") + c.call).c_str());
    lua_getglobal(host.GetState(), "flag_result");
    ASSERT_TRUE(lua_isboolean(host.GetState(), -1)) << Joined();
    EXPECT_EQ(lua_toboolean(host.GetState(), -1) != 0, c.set);
    lua_pop(host.GetState(), 1);
  }
  // Only the first out-of-range flags value, 2^32, is logged. The later ones (infinity, 2^63 and
  // the rest) are not, since each argument is reported once.
  EXPECT_EQ(CountLogged("CheckFlag flags: the number 4.29497e+09 does not fit 32 bits; read as "
                        "4294967295"),
            1)
      << Joined();
  EXPECT_EQ(CountLogged("CheckFlag bit: the number 1.09951e+12 does not fit 32 bits; read as "
                        "4294967295"),
            1)
      << Joined();
  EXPECT_EQ(CountLogged("CheckFlag flags: the number"), 1) << "once per argument";
}

TEST_F(ScriptHost, StrictGlobalsDoNotBreakTheHandlerLookup) {
  // The strict __index raises on any unknown name. HasGlobalFunction and CallGlobalFunction must
  // answer false for OnUnknown rather than raise, and OnKnown sets known to 2 + 1.
  Run("function OnKnown(t) known = t.n + 1 end\n"
      "setmetatable(_G, { __index = function(_, name)\n"
      "  error('undeclared global ' .. tostring(name), 2) end })");
  luabind::object table = luabind::newtable(host.GetState());
  table["n"] = 2;
  EXPECT_FALSE(host.HasGlobalFunction("OnUnknown"));
  EXPECT_FALSE(host.CallGlobalFunction("OnUnknown", table));
  EXPECT_TRUE(host.HasGlobalFunction("OnKnown"));
  EXPECT_TRUE(host.CallGlobalFunction("OnKnown", table));
  EXPECT_EQ(host.GetGlobalInt("known"), 3);
  // Inside a script the metatable still does its work.
  EXPECT_FALSE(host.RunString("local x = missing", "strict"));
  EXPECT_TRUE(Logged("undeclared global missing")) << Joined();
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

// Whatever Lua's own file loader accepts or refuses, the host does too, with the same
// line numbers in its messages.
TEST_F(ScriptHost, ScriptFilesLoadAsLuasFileLoaderLoadsThem) {
  ScratchData data;
  // Each file is run by the host and then by a fresh standard state with luaL_loadfile and
  // lua_pcall, which serves as the reference. Success must match, and a failure must log Lua's own
  // message after the path.
  struct Case {
    const char* file;
    std::string text;
    int value;  // what the script leaves in "value" (0: nothing)
  } cases[] = {
      {"bom.lua", "\xEF\xBB\xBFvalue = 1\n", 1},
      {"hash.lua", "#!/usr/bin/env lua\nvalue = 2\n", 2},
      {"both.lua", "\xEF\xBB\xBF# a comment\r\nvalue = 3\n", 3},
      {"hashonly.lua", "#!lua", 0},  // loads and runs, sets nothing
      {"partbom.lua", "\xEF\xBBvalue = 5\n", 0},
      {"hashlate.lua", "value = 6\n#x\n", 0},
      {"lines.lua", "#!lua\n\nerror('on line three')\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string("Data/scripts/") + c.file;
    data.Write(path, c.text);
    // value is reset before each file, so 0 means the script set nothing or did not run.
    Run("value = 0");
    log.clear();
    const bool ours = host.RunFile(path.c_str());
    EXPECT_EQ(host.GetGlobalInt("value"), c.value);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    int status = luaL_loadfile(L, path.c_str());
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
    const std::string luas = status == LUA_OK ? "" : lua_tostring(L, -1);
    lua_close(L);
    EXPECT_EQ(ours, status == LUA_OK) << Joined() << " / Lua: " << luas;
    if (!ours) {
      EXPECT_TRUE(Logged("Script error in " + path + ": " + luas)) << Joined() << "/" << luas;
    }
  }
  EXPECT_TRUE(Logged("Data/scripts/lines.lua:3: on line three")) << Joined();
}

TEST_F(ScriptHost, PrecompiledOrBinaryScriptsAreRefusedAndTheOthersRun) {
  ScratchData data;
  // The chunk is written whole, cut in half, behind a prefix of leading bytes and behind a # line,
  // along with a hand-built header. Each must be refused as a binary chunk, value must stay 0, and
  // after.lua must still run.
  const std::string chunk = Precompiled("value = 42");
  ASSERT_GT(chunk.size(), 20u);
  ASSERT_EQ(chunk[0], '\x1b');
  const std::string bogus = std::string("\x1bLua\x52\x00\x01\x04\x08\x04\x08\x00", 12) +
                            std::string(21, '\xff');
  data.Write("Data/scripts/level_events.lua", chunk);
  data.Write("Data/scripts/truncated.lua", chunk.substr(0, chunk.size() / 2));
  data.Write("Data/scripts/bogus.lua", bogus);
  data.Write("Data/scripts/bomchunk.lua", "\xEF\xBB\xBF" + chunk);
  data.Write("Data/scripts/hashchunk.lua", "#!/usr/bin/lua\n" + chunk);
  data.Write("Data/scripts/after.lua", "after = 1\n");
  data.WriteList({"level_events.lua", "truncated.lua", "bogus.lua", "bomchunk.lua",
                  "hashchunk.lua", "after.lua"});

  EXPECT_TRUE(host.LoadScripts());
  EXPECT_EQ(host.GetGlobalInt("after"), 1);
  EXPECT_EQ(host.GetGlobalInt("value"), 0);
  for (const char* file : {"level_events", "truncated", "bogus", "bomchunk", "hashchunk"}) {
    EXPECT_TRUE(Logged(std::string("Script error in Data/scripts/") + file +
                       ".lua: attempt to load a binary chunk"))
        << file << Joined();
  }
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

// Loading scripts whose top-level code, handler, protected loop or coroutine never ends:
// each call is stopped at the limit with its file and line, and the rest runs.
TEST_F(ScriptHost, EndlessCallsAreStoppedAtTheTimeLimitNamingTheFile) {
  ScratchData data;
  host.SetCallTimeLimit(0.2);
  data.Write("Data/scripts/loop.lua", "started = 1\nwhile true do end\n");
  data.Write("Data/scripts/handlers.lua",
             "function OnLoop(t)\n  while true do end\nend\n"
             "function OnSwallow(t)\n  while true do pcall(function() while true do end end) end\nend\n"
             "function OnCoroutine(t)\n"
             "  local co = coroutine.wrap(function() while true do end end)\n  co()\nend\n"
             "function OnShort(t) short = 0 for i = 1, 100000 do short = short + 1 end end\n");
  data.Write("Data/scripts/after.lua", "after = 1\n");
  data.WriteList({"loop.lua", "handlers.lua", "after.lua"});

  EXPECT_TRUE(host.LoadScripts());
  EXPECT_EQ(host.GetGlobalInt("started"), 1);
  EXPECT_EQ(host.GetGlobalInt("after"), 1);
  EXPECT_TRUE(Logged("Script error in Data/scripts/loop.lua: Data/scripts/loop.lua:2: "
                     "stopped after running for more than 0.2 s"))
      << Joined();

  // A default luabind object holds nil. It is passed as the handler argument.
  const luabind::object none;
  const struct {
    const char* handler;
    int line;
  } handlers[] = {{"OnLoop", 2}, {"OnSwallow", 5}, {"OnCoroutine", 8}};
  for (const auto& h : handlers) {
    log.clear();
    EXPECT_FALSE(host.CallGlobalFunction(h.handler, none)) << h.handler;
    EXPECT_TRUE(Logged(std::string("Script error in handler ") + h.handler + ": "));
    EXPECT_TRUE(Logged("Data/scripts/handlers.lua:" + std::to_string(h.line) +
                       ": stopped after running for more than 0.2 s"))
        << Joined();
  }
  // The host goes on as before: a fresh call has its own time.
  EXPECT_TRUE(host.CallGlobalFunction("OnShort", none)) << Joined();
  EXPECT_EQ(host.GetGlobalInt("short"), 100000);
  EXPECT_EQ(lua_gettop(host.GetState()), 0);

  // A handler stopped at the limit is said once and not run again (the game calls its
  // handlers every frame); the others still run, and a new load of the list brings it back.
  log.clear();
  // The handler stopped above now returns false at once and logs nothing, and HasGlobalFunction no
  // longer sees it. Reloading the list brings it back, and its next stop logs both the error and
  // the notice that it won't be called again.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(host.CallGlobalFunction("OnLoop", none));
  EXPECT_FALSE(host.HasGlobalFunction("OnLoop"));
  EXPECT_TRUE(log.empty()) << Joined();
  EXPECT_TRUE(host.CallGlobalFunction("OnShort", none));
  EXPECT_TRUE(host.LoadScripts());
  log.clear();
  EXPECT_FALSE(host.CallGlobalFunction("OnLoop", none));
  EXPECT_TRUE(Logged("Script error in handler OnLoop: ")) << Joined();
  EXPECT_TRUE(Logged("Script handler OnLoop ran too long: it is not called again")) << Joined();
}

// The hook belongs to each Lua thread: a call made from another OS thread (the level
// loader) and a call on a thread of the state (a game object's) are watched as well.
TEST_F(ScriptHost, CallsFromALoaderThreadAndOnLuaThreadsAreWatched) {
  host.SetCallTimeLimit(0.2);
  bool loaderOk = true;
  // The thread is joined before the checks, so loaderOk and the log are read only after it ends.
  std::thread loader([&] { loaderOk = host.RunString("while true do end", "loader"); });
  loader.join();
  EXPECT_FALSE(loaderOk);
  EXPECT_TRUE(Logged("[string \"loader\"]:1: stopped after running")) << Joined();

  lua_State* L = host.GetState();
  lua_State* thread = lua_newthread(L);
  // The new Lua thread is anchored in the registry so the collector keeps it while it runs. It is
  // released at the end.
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  ASSERT_EQ(luaL_loadstring(thread, "local n = 0 while true do n = n + 1 end"), LUA_OK);
  EXPECT_EQ(ProtectedCall(thread, 0, 0), LUA_ERRRUN);
  EXPECT_NE(std::string(lua_tostring(thread, -1)).find("stopped after running"),
            std::string::npos);
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

TEST_F(ScriptHost, AQuitRequestFromAnotherThreadStopsALongCall) {
  host.SetCallTimeLimit(20.0);  // far beyond the request's 0.3 s: the message tells which
  std::atomic<uint8_t> quit{0};
  // The flag is read through the pointer while the endless call runs. The requester sets it after
  // 300 ms, so the message must name the quit and not the time limit.
  host.SetQuitFlag(&quit);
  std::thread requester([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    quit = 1;
  });
  EXPECT_FALSE(host.RunString("while true do end", "endless"));
  requester.join();
  EXPECT_TRUE(Logged("[string \"endless\"]:1: stopped because the game is quitting")) << Joined();
  // A short call while the quit is pending still runs to its end.
  Run("for i = 1, 50000 do done = i end");
  EXPECT_EQ(host.GetGlobalInt("done"), 50000);
  // Cleared before quit goes out of scope, so the host doesn't keep a pointer to a destroyed
  // local.
  host.SetQuitFlag(nullptr);
}

// Counts how often RegisterTestBinding ran. The global registered holds the count from its latest
// run.
int g_registrations = 0;
void RegisterTestBinding(lua_State* L) {
  ++g_registrations;
  luabind::globals(L)["registered"] = g_registrations;
}

TEST_F(ScriptHost, RegistrarsRunNowAndOnEveryNewState) {
  g_registrations = 0;
  // Adding the same registrar twice runs it once, on the current state. Init runs it once more,
  // making 2, not 3, so the duplicate was dropped.
  host.AddBindingRegistrar(&RegisterTestBinding);
  host.AddBindingRegistrar(&RegisterTestBinding);
  EXPECT_EQ(g_registrations, 1);
  ASSERT_TRUE(host.Init());
  EXPECT_EQ(g_registrations, 2);
  EXPECT_EQ(host.GetGlobalInt("registered"), 2);
}

TEST(ScriptHostLifetime, ReleaseWithoutInitAndTwiceIsHarmless) {
  CScriptManager host;
  // Release before Init leaves no state, and RunString then fails. After Init, two Releases in a
  // row leave the state null again.
  host.Release();
  EXPECT_EQ(host.GetState(), nullptr);
  EXPECT_FALSE(host.RunString("x = 1", "x"));
  ASSERT_TRUE(host.Init());
  host.Release();
  host.Release();
  EXPECT_EQ(host.GetState(), nullptr);
}

}  // namespace
}  // namespace lgc
}  // namespace vd
