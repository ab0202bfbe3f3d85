/*
 * Looks up a live game object by name on every call and returns one of its components, logging a
 * missing name only the first time it is seen; the six GetComp methods are thin wrappers over one
 * template. A single function-local instance serves both C++ callers and Lua, and registering a
 * new Lua state empties the set of reported names before the class and its getter are exposed.
 */
#include "game/flow/script/GameObjectUtils.h"

#include <luabind/luabind.hpp>

#include "engine/animation/Animator.h"
#include "engine/collision/CharacterCollider.h"
#include "engine/core/Log.h"
#include "engine/core/StringHash.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/Krauser.h"

namespace vd {

template <class T>
T* CGameObjectUtils::FindComponent(const char* name) {
  // A null name is hashed as the empty string, so it takes the same not-found path as any unknown
  // name and is logged with an empty name.
  const CStringHash hash(name ? name : "");
  obj::CGameObject* object = obj::FindGameObjectByName(hash);
  if (!object) {
    // The set's insert reports true only the first time a hash is added, so a script polling a
    // missing name every frame produces one line until ForgetReported empties the set.
    if (m_reported.insert(hash.GetHash()).second)
      utl::LogPrintf("GameObjectUtils: no object %s; nil\n", name ? name : "");
    return nullptr;
  }
  // A found object that lacks a T also yields null, and that case is neither logged nor recorded.
  return object->GetComponent<T>();
}

gfx::CTransform* CGameObjectUtils::GetCompTransform(const char* object) {
  return FindComponent<gfx::CTransform>(object);
}

gfx::CRenderer* CGameObjectUtils::GetCompRenderer(const char* object) {
  return FindComponent<gfx::CRenderer>(object);
}

phy::CCharacterCollider* CGameObjectUtils::GetCompCharacterCollider(const char* object) {
  return FindComponent<phy::CCharacterCollider>(object);
}

anm::CAnimator* CGameObjectUtils::GetCompAnimator(const char* object) {
  return FindComponent<anm::CAnimator>(object);
}

CBerserker* CGameObjectUtils::GetCompBerserker(const char* object) {
  return FindComponent<CBerserker>(object);
}

CKrauser* CGameObjectUtils::GetCompKrauser(const char* object) {
  return FindComponent<CKrauser>(object);
}

CGameObjectUtils& GetGameObjectUtils() {
  static CGameObjectUtils utils;
  return utils;
}

void RegisterGameObjectUtilsBindings(lua_State* state) {
  if (!state) return;
  // A new script host: what was said to the last one is said again.
  GetGameObjectUtils().ForgetReported();
  luabind::module(state)
      [luabind::class_<CGameObjectUtils>("CGameObjectUtils")
           .def("GetCompTransform", &CGameObjectUtils::GetCompTransform)
           .def("GetCompRenderer", &CGameObjectUtils::GetCompRenderer)
           .def("GetCompCharacterCollider", &CGameObjectUtils::GetCompCharacterCollider)
           .def("GetCompBerserker", &CGameObjectUtils::GetCompBerserker)
           .def("GetCompKrauser", &CGameObjectUtils::GetCompKrauser)
           .def("GetCompAnimator", &CGameObjectUtils::GetCompAnimator),
       luabind::def("GetGameObjectUtils", &GetGameObjectUtils)];
}

}  // namespace vd
