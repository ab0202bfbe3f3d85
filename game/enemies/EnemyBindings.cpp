// The Lua classes of the enemies.
#include <lua.hpp>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/luabind.hpp>

#include "engine/core/Log.h"
#include "engine/script/ScriptManager.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/Krauser.h"

namespace vd {

// --- Lua -----------------------------------------------------------------------------------------

namespace {

// The game's manager, also between levels: the level scripts ask for it as they load.
CAIManager* g_scripts = nullptr;

// Scripts get the manager passed to RegisterEnemyBindings; while that is null, each call returns
// whatever CAIManager::GetCurrent gives at that moment.
CAIManager* GetAIManagerForLua() { return g_scripts ? g_scripts : CAIManager::GetCurrent(); }

// Whole numbers come from Lua as doubles, through lgc::ScriptNumberToInt: luabind's
// own int conversion wraps one beyond the range (2^32 + 1 would name play list 1).
using lgc::ScriptNumberToInt;

// Bound as enemy:SetState(name, subState, force). subState arrives as a double, so
// ScriptNumberToInt converts it, with "SetState subState" as its label.
void LuaSetState(CBerserker& b, const char* name, double subState, bool force) {
  b.SetStateByName(name, ScriptNumberToInt(subState, "SetState subState"), force);
}
void LuaReset(CBerserker& b) { b.ResetState(); }
void LuaExecuteCycle(CBerserker& b, const char* name) { b.ExecuteCycle(name); }
void LuaExecuteAction(CBerserker& b, const char* name, const char* id) { b.ExecuteAction(name, id); }
void LuaExecuteActionEx(CBerserker& b, const char* name, const char* id, bool lock, float in,
                        float out) {
  b.ExecuteActionEx(name, id, lock, in, out);
}
// "SetPlayList1" and "SetPlayList2" take more arguments than luabind binds: they are
// plain Lua functions in the method tables of both enemy classes.
template <class Enemy>
Enemy* Self(lua_State* state) {
  // With a ':' call, index 1 holds the receiver. A value luabind cannot cast to Enemy* throws, and
  // that becomes null, so the caller raises a Lua error instead of letting a C++ exception out.
  try {
    return luabind::object_cast<Enemy*>(luabind::object(luabind::from_stack(state, 1)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

const char* Text(lua_State* state, int index) {
  // lua_isstring is also true for numbers, and lua_tostring then turns the number on the stack
  // into a string in place. nil, booleans, tables and missing arguments give "".
  const char* text = lua_isstring(state, index) ? lua_tostring(state, index) : nullptr;
  return text ? text : "";
}

int Int(lua_State* state, int index, const char* what) {
  // lua_tonumber yields 0 for a missing or non-numeric argument, so such an argument reaches
  // ScriptNumberToInt as 0.0.
  return ScriptNumberToInt(lua_tonumber(state, index), what);
}

bool Flag(lua_State* state, int index) {
  // Numbers work as C flags, so 0 is false even though Lua treats 0 as true. Other values follow
  // Lua truth: 1 and true give true, while 0, nil, false and a missing argument give false.
  return lua_isnumber(state, index) ? lua_tonumber(state, index) != 0 : lua_toboolean(state, index) != 0;
}

template <class Enemy>
int LuaSetPlayList1(lua_State* state) {
  Enemy* self = Self<Enemy>(state);
  // luaL_error raises the Lua error and does not return; the return only satisfies the int result.
  if (!self) return luaL_error(state, "SetPlayList1 needs an enemy (call it with ':')");
  // Arguments after the receiver are: 2 and 3 texts, 4 group, 5 id, 6 start index, 7 a float, 8 to
  // 11 four flags. Absent trailing arguments become "", 0 or false, and the call's boolean is the
  // single Lua result.
  const bool stored = self->SetPlayList1(
      Text(state, 2), Text(state, 3), Int(state, 4, "SetPlayList1 group"),
      Int(state, 5, "SetPlayList1 id"), Int(state, 6, "SetPlayList1 start index"),
      static_cast<float>(lua_tonumber(state, 7)), Flag(state, 8), Flag(state, 9), Flag(state, 10),
      Flag(state, 11));
  lua_pushboolean(state, stored ? 1 : 0);
  return 1;
}

template <class Enemy>
int LuaSetPlayList2(lua_State* state) {
  Enemy* self = Self<Enemy>(state);
  if (!self) return luaL_error(state, "SetPlayList2 needs an enemy (call it with ':')");
  // Arguments 2, 3 and 6 to 9 are texts, 4 and 5 are numbers, and 10 is a flag.
  const bool stored =
      self->SetPlayList2(Text(state, 2), Text(state, 3), Int(state, 4, "SetPlayList2 group"),
                         Int(state, 5, "SetPlayList2 id"), Text(state, 6), Text(state, 7),
                         Text(state, 8), Text(state, 9), Flag(state, 10));
  lua_pushboolean(state, stored ? 1 : 0);
  return 1;
}

void AddRawMethod(lua_State* state, luabind::detail::class_rep* rep, const char* name,
                  lua_CFunction function) {
  for (int table = 0; table < 2; ++table) {
    if (table == 0)
      rep->get_table(state);
    else
      rep->get_default_table(state);
    lua_pushstring(state, name);
    lua_pushcfunction(state, function);
    // The table sits at -3 under the name and the function. lua_rawset stores without metamethods
    // and pops both, and the pop below removes the table, so each pass leaves the stack as it
    // found it. The function goes into both tables the class_rep pushes.
    lua_rawset(state, -3);
    lua_pop(state, 1);
  }
}
void LuaFaceTo(CBerserker& b, float x, float z, float speed) { b.FaceTo(x, z, speed); }
void LuaTurnToYaw(CBerserker& b, float degrees, float speed) { b.TurnToYaw(degrees, speed); }
void LuaEnableCollisions(CBerserker& b, bool on) { b.EnableCollisions(on); }
void LuaLockState(CBerserker& b) { b.locked = 1; }
void LuaUnLockState(CBerserker& b) { b.locked = 0; }
void LuaSetTarget(CBerserker& b, const char* name) { b.SetTarget(name); }

}  // namespace

// --- The boss's Lua class "CKrauser" ------------------------------------------------------

namespace {

void BossSetState(CKrauser& k, const char* name, double subState, bool force) {
  k.SetStateByName(name, ScriptNumberToInt(subState, "SetState subState"), force);
}
void BossLockState(CKrauser& k) { k.locked = 1; }
void BossUnLockState(CKrauser& k) { k.locked = 0; }
void BossExecuteCycle(CKrauser& k, const char* name) { k.ExecuteCycle(name); }
void BossExecuteAction(CKrauser& k, const char* name, const char* id) { k.ExecuteAction(name, id); }
void BossExecuteActionEx(CKrauser& k, const char* name, const char* id, bool lock, float in,
                         float out) {
  k.ExecuteActionEx(name, id, lock, in, out);
}
void BossFaceTo(CKrauser& k, float x, float z, float speed) { k.FaceTo(x, z, speed); }
void BossTurnToYaw(CKrauser& k, float degrees, float speed) { k.TurnToYaw(degrees, speed); }
// On the boss, Lua's Reset calls ResetBoss, where CBerserker's Reset calls ResetState.
void BossReset(CKrauser& k) { k.ResetBoss(); }
void BossSetTarget(CKrauser& k, const char* name) { k.SetTarget(name); }

// Binds CKrauser, then finds its class_rep to add the two raw play-list functions. With no
// registry or class_rep it only logs, and the boss gets no play-list methods.
void RegisterKrauserBindings(lua_State* state) {
  luabind::module(state)[luabind::class_<CKrauser>("CKrauser")
                             .def("SetState", &BossSetState)
                             .def("LockState", &BossLockState)
                             .def("UnLockState", &BossUnLockState)
                             .def("ExecuteCycle", &BossExecuteCycle)
                             .def("ExecuteAction", &BossExecuteAction)
                             .def("ExecuteActionEx", &BossExecuteActionEx)
                             .def("FaceTo", &BossFaceTo)
                             .def("TurnToYaw", &BossTurnToYaw)
                             .def("Reset", &BossReset)
                             .def("SetTarget", &BossSetTarget)];
  luabind::detail::class_registry* registry = luabind::detail::class_registry::get_registry(state);
  luabind::detail::class_rep* rep =
      registry ? registry->find_class(luabind::type_id(typeid(CKrauser))) : nullptr;
  if (!rep) {
    utl::LogPrintf("Enemies: the Lua class CKrauser was not made; no play lists from scripts\n");
    return;
  }
  AddRawMethod(state, rep, "SetPlayList1", &LuaSetPlayList1<CKrauser>);
  AddRawMethod(state, rep, "SetPlayList2", &LuaSetPlayList2<CKrauser>);
}

}  // namespace

namespace {
void GroupEnable(CAIManager& m, double group) {
  m.EnableEnemyGroup(ScriptNumberToInt(group, "EnableEnemyGroup"));
}
void GroupDisable(CAIManager& m, double group) {
  m.DisableEnemyGroup(ScriptNumberToInt(group, "DisableEnemyGroup"));
}
int GroupCount(const CAIManager& m, double group) {
  return m.GetEnemyGroupCount(ScriptNumberToInt(group, "GetEnemyGroupCount"));
}
void GroupTarget(CAIManager& m, double group, const char* objectName) {
  m.SetTargetToEnemyGroup(ScriptNumberToInt(group, "SetTargetToEnemyGroup"), objectName);
}
}  // namespace

void RegisterEnemyBindings(lua_State* state, CAIManager* manager) {
  if (!state) return;
  // Stored even when null; GetAIManagerForLua then falls back to CAIManager::GetCurrent.
  g_scripts = manager;
  luabind::module(state)
      [luabind::class_<CAIManager>("AIManager")
           .def("EnableEnemyGroup", &GroupEnable)
           .def("DisableEnemyGroup", &GroupDisable)
           .def("GetEnemyGroupCount", &GroupCount)
           .def("SetTargetToEnemyGroup", &GroupTarget),
       luabind::def("GetAIManager", &GetAIManagerForLua),
       luabind::class_<CBerserker>("CBerserker")
           .def("SetState", &LuaSetState)
           .def("Reset", &LuaReset)
           .def("ExecuteCycle", &LuaExecuteCycle)
           .def("ExecuteAction", &LuaExecuteAction)
           .def("ExecuteActionEx", &LuaExecuteActionEx)
           .def("FaceTo", &LuaFaceTo)
           .def("TurnToYaw", &LuaTurnToYaw)
           .def("EnableCollisions", &LuaEnableCollisions)
           .def("LockState", &LuaLockState)
           .def("UnLockState", &LuaUnLockState)
           .def("SetTarget", &LuaSetTarget)];
  luabind::detail::class_registry* registry = luabind::detail::class_registry::get_registry(state);
  luabind::detail::class_rep* rep =
      registry ? registry->find_class(luabind::type_id(typeid(CBerserker))) : nullptr;
  // When CBerserker's class_rep is missing, this early return also skips RegisterKrauserBindings,
  // so CKrauser is not bound at all.
  if (!rep) {
    utl::LogPrintf("Enemies: the Lua class CBerserker was not made; no play lists from scripts\n");
    return;
  }
  // The raw functions are added only after the class exists, since AddRawMethod writes into its
  // class_rep's tables.
  AddRawMethod(state, rep, "SetPlayList1", &LuaSetPlayList1<CBerserker>);
  AddRawMethod(state, rep, "SetPlayList2", &LuaSetPlayList2<CBerserker>);
  RegisterKrauserBindings(state);
}

}  // namespace vd
