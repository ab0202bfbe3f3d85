/*
 * Implements the engine's own events and their registration. The list macro HM_ENGINE_EVENTS
 * expands once per event to give each class its name, set its message type, and add or remove its
 * maker; the script-only event is handled beside the list. An event's Lua table comes either from
 * the script through SetData, or from the event's field table and hooks when it is asked for.
 */
#include "engine/events/EngineEvents.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include "engine/core/EngineNames.h"
#include "engine/core/Locks.h"

namespace vd {
namespace evn {

using lua::SetText;

#define HM_ENGINE_EVENT_CLASS_NAME(Name, N) \
  const CStringHash& CEvent##Name::GetClassName() { return SH_CEvent##Name; }
HM_ENGINE_EVENTS(HM_ENGINE_EVENT_CLASS_NAME)
#undef HM_ENGINE_EVENT_CLASS_NAME

void InitEngineEventTypes() {
#define HM_INIT_TYPE(Name, N) CEvent##Name::InitType(SH_On##Name);
  HM_ENGINE_EVENTS(HM_INIT_TYPE)
#undef HM_INIT_TYPE
}

void RegisterEngineEventFactories(utl::FactoryMap<IEvent>& makers) {
  // The types are set first, so an event made through a maker already answers GetType.
  InitEngineEventTypes();
  utl::RegisterFactoryMaker<CEventScriptOnly, IEvent>(makers);
#define HM_REGISTER(Name, N) utl::RegisterFactoryMaker<CEvent##Name, IEvent>(makers);
  HM_ENGINE_EVENTS(HM_REGISTER)
#undef HM_REGISTER
}

void UnregisterEngineEventFactories(utl::FactoryMap<IEvent>& makers) {
  // The types set during registration are left as they are.
  utl::UnregisterFactoryMaker(SH_CEventScriptOnly, makers);
#define HM_UNREGISTER(Name, N) utl::UnregisterFactoryMaker(SH_CEvent##Name, makers);
  HM_ENGINE_EVENTS(HM_UNREGISTER)
#undef HM_UNREGISTER
}

// Script-only ------------------------------------------------------------------

const CStringHash& CEventScriptOnly::GetClassName() { return SH_CEventScriptOnly; }

void CEventScriptOnly::SetData(const char* text, const luabind::object& value) {
  // SetLuaObject expects the caller to hold the Lua lock.
  sys::CScopedLock lock(sys::kLockLua);
  m_name = text;
  // The script's string may be collected before the event is delivered.
  m_name.MakeOwned();
  SetLuaObject(value);
  // With the flag set, GetLuaObject hands back the script's value instead of calling ToLua, which
  // does nothing here.
  m_hasTable = 1;
}

// Collisions -------------------------------------------------------------------

void SCollisionSides::Set(IEventListener* receiver, obj::CGameObject* other,
                          const char* ownClassText, const char* otherClassText,
                          const char* ownNameText, const char* otherNameText) {
  target = receiver;
  otherObject = other;
  ownClass = ownClassText;
  ownClass.MakeOwned();
  otherClass = otherClassText;
  otherClass.MakeOwned();
  ownName = ownNameText;
  otherName = otherNameText;
}

void SCollisionSides::ToLua(luabind::object& table) const {
  const SEventWorldHooks& hooks = GetEventWorldHooks();
  if (otherObject && hooks.gameObjectToLua) {
    // The hook stays null until the game-object manager installs it. Without the hook, or once
    // ForgetObject has cleared the other side, gameobject_dst is left out.
    table["gameobject_dst"] = hooks.gameObjectToLua(table.interpreter(), otherObject);
  }
  SetText(table, "collider_class_src", ownClass.GetText());
  SetText(table, "collider_class_dst", otherClass.GetText());
  SetText(table, "collider_name_src", ownName.GetText());
  SetText(table, "collider_name_dst", otherName.GetText());
}

// Timer ------------------------------------------------------------------------

const lua::SField<CEventTimer> CEventTimer::kFields[] = {
    lua::Field<&CEventTimer::name>("name"),
    lua::Field<&CEventTimer::remaining>("time", lua::kFromLuaOnly),
    lua::Field<&CEventTimer::data>("data"),
    lua::kEndOfFields<CEventTimer>,
};

void CEventTimer::FromLuaOwn(const luabind::object& table) {
  lua::RequireTable(table);
  // Cleared first, so a table without dest leaves the timer a broadcast rather than keeping an
  // earlier target.
  destination = nullptr;
  if (lua::IsSet(table, "dest")) {
    CEventText destName;
    // destName's copy is freed when this function returns, so the hook gets a text that is valid
    // only during the call.
    lua::ReadText(table, "dest", destName);
    const SEventWorldHooks& hooks = GetEventWorldHooks();
    if (hooks.findListenerByName) destination = hooks.findListenerByName(destName.Get());
  }
}

// Movement ---------------------------------------------------------------------

CEventMovement::CEventMovement(const char* objectName, const char* movementName,
                               const char* movementType, bool isBegin)
    : begin(isBegin) {
  gameObject.Borrow(objectName);
  name.Borrow(movementName);
  type.Borrow(movementType);
}

// kIfSet lets a script leave out any of these keys. A key that is nil or false keeps the field as
// it was, so begin = false leaves begin unchanged.
const lua::SField<CEventMovement> CEventMovement::kFields[] = {
    lua::Field<&CEventMovement::gameObject>("game_object", lua::kIfSet),
    lua::Field<&CEventMovement::name>("name", lua::kIfSet),
    lua::Field<&CEventMovement::type>("type", lua::kIfSet),
    lua::Field<&CEventMovement::begin>("begin", lua::kIfSet),
    lua::kEndOfFields<CEventMovement>,
};

}  // namespace evn
}  // namespace vd
