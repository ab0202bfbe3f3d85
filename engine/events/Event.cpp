/*
 * Holds the event module's shared state and its Lua plumbing. This covers the world hooks, the
 * Lua-backed base of every event, the typed table readers and writers behind the field tables, and
 * the path that turns a script's table into an event. Every reader checks the table through
 * RequireTable and reads with rawget. Each failure is logged before luabind::cast_failed is
 * thrown, and CreateEventFromLua passes that exception on after releasing the half-filled event.
 */
#include "engine/events/Event.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/script/ScriptManager.h"

namespace vd {
namespace evn {

namespace {
// Every hook stays null until SetEventWorldHooks copies a set in, so callers test each hook before
// calling it.
SEventWorldHooks g_hooks;

// Logs first, because cast_failed carries only the interpreter and the expected type, not the key.
[[noreturn]] void Fail(const luabind::object& table, const char* key, const char* expected,
                       const luabind::type_id& type) {
  utl::LogPrintf("Event table: key '%s' is missing or not %s\n", key, expected);
  throw luabind::cast_failed(table.interpreter(), type);
}

}  // namespace

void SetEventWorldHooks(const SEventWorldHooks& hooks) { g_hooks = hooks; }
const SEventWorldHooks& GetEventWorldHooks() { return g_hooks; }

lua_State* GetLuaState() {
  lgc::CScriptManager* host = lgc::CScriptManager::GetInstance();
  return host ? host->GetState() : nullptr;
}

IEventScriptable::~IEventScriptable() {
  // An event that never got a table holds no interpreter and needs no Lua lock to be destroyed.
  if (!m_luaObject.interpreter()) return;
  sys::CScopedLock lock(sys::kLockLua);
  m_luaObject = luabind::object();
}

void IEventScriptable::SetLuaObject(const luabind::object& value) {
  m_luaObject = lgc::KeepInMainThread(value);
}

luabind::object& IEventScriptable::GetLuaObject() {
  // SetData sets m_hasTable, so a script's value is returned as given; every other event builds
  // its table through ToLua here.
  if (!m_hasTable) ToLua();
  return m_luaObject;
}

namespace lua {

// These overloads are chosen by the member's type inside lua::Field, so a field table needs no
// code per type.
void Read(const luabind::object& table, const char* key, int& out) { out = ReadInt(table, key); }
void Read(const luabind::object& table, const char* key, float& out) {
  out = ReadFloat(table, key);
}
void Read(const luabind::object& table, const char* key, bool& out) { out = ReadBool(table, key); }
void Read(const luabind::object& table, const char* key, CEventText& out) {
  ReadText(table, key, out);
}
void Read(const luabind::object& table, const char* key, CStringHash& out) {
  ReadName(table, key, out);
}
void Write(luabind::object& table, const char* key, int value) { table[key] = value; }
void Write(luabind::object& table, const char* key, float value) { table[key] = value; }
void Write(luabind::object& table, const char* key, bool value) { table[key] = value; }
void Write(luabind::object& table, const char* key, const CEventText& value) {
  SetText(table, key, value.Get());
}
void Write(luabind::object& table, const char* key, const CStringHash& value) {
  SetText(table, key, value.GetText());
}

luabind::object NewTable() {
  lua_State* state = GetLuaState();
  return state ? luabind::newtable(state) : luabind::object();
}

void SetText(luabind::object& table, const char* key, const char* text) {
  if (text) table[key] = text;
}

void RequireTable(const luabind::object& table) {
  // An empty object has no interpreter and fails here too, before luabind::type is asked about it.
  if (!table.interpreter() || luabind::type(table) != LUA_TTABLE) {
    utl::LogPrintf("Event table: the value given is not a table\n");
    throw luabind::cast_failed(table.interpreter(), typeid(luabind::object));
  }
}

namespace {
luabind::object Value(const luabind::object& table, const char* key) {
  RequireTable(table);
  // rawget skips metatables, so a key reached only through __index counts as missing.
  return luabind::rawget(table, key);
}
}  // namespace

bool IsSet(const luabind::object& table, const char* key) {
  luabind::object value = Value(table, key);
  const int type = luabind::type(value);
  // {begin = false} counts as unset, like a missing key; true, 0 and "" all count as set.
  return type != LUA_TNIL && !(type == LUA_TBOOLEAN && !luabind::object_cast<bool>(value));
}

int ReadInt(const luabind::object& table, const char* key) {
  luabind::object value = Value(table, key);
  if (luabind::type(value) != LUA_TNUMBER) Fail(table, key, "a number", typeid(int));
  // Lua gives a double: 2.7 gives 2, 1e10 gives INT_MAX and NaN gives 0.
  return utl::ClampToInt(luabind::object_cast<double>(value));
}

float ReadFloat(const luabind::object& table, const char* key) {
  luabind::object value = Value(table, key);
  if (luabind::type(value) != LUA_TNUMBER) Fail(table, key, "a number", typeid(float));
  return static_cast<float>(luabind::object_cast<double>(value));
}

bool ReadBool(const luabind::object& table, const char* key) {
  luabind::object value = Value(table, key);
  if (luabind::type(value) != LUA_TBOOLEAN) Fail(table, key, "a boolean", typeid(bool));
  return luabind::object_cast<bool>(value);
}

void ReadText(const luabind::object& table, const char* key, CEventText& out) {
  luabind::object value = Value(table, key);
  if (luabind::type(value) != LUA_TSTRING) Fail(table, key, "a string", typeid(const char*));
  out.Copy(luabind::object_cast<const char*>(value));
}

void ReadName(const luabind::object& table, const char* key, CStringHash& out) {
  luabind::object value = Value(table, key);
  if (luabind::type(value) != LUA_TSTRING) Fail(table, key, "a string", typeid(const char*));
  out = luabind::object_cast<const char*>(value);
  out.MakeOwned();
}

}  // namespace lua

IEvent* CreateEventFromLua(const utl::FactoryMap<IEvent>& makers, const CStringHash& className,
                           const luabind::object& data) {
  IEvent* event = utl::CreateByName(makers, className);
  // An unknown class name gives null without touching the table.
  if (!event) return nullptr;
  try {
    event->FromLua(data);
  } catch (const luabind::cast_failed&) {
    utl::LogPrintf("Event %s could not be made from the script's table\n", className.c_str());
    // A pooled event goes back to its pool and a heap event is deleted, before the exception goes
    // on.
    event->Release();
    throw;
  }
  return event;
}

}  // namespace evn
}  // namespace vd
