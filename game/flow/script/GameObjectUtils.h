#pragma once
// Hands the scripts the components of named live objects. Every call looks the
// object up again, so a script never keeps a stale pointer; the helper holds only the
// names it has already said are missing.
#include <cstdint>
#include <unordered_set>

struct lua_State;

namespace vd {

namespace gfx {
class CTransform;
class CRenderer;
}  // namespace gfx
namespace phy {
class CCharacterCollider;
}
namespace anm {
class CAnimator;
}

class CBerserker;
class CKrauser;

class CGameObjectUtils {
public:
  // Null (nil in Lua) when no live object has that name or it lacks the component.
  // A missing name is logged once: a script may ask for it every frame.
  gfx::CTransform* GetCompTransform(const char* object);
  gfx::CRenderer* GetCompRenderer(const char* object);
  phy::CCharacterCollider* GetCompCharacterCollider(const char* object);
  anm::CAnimator* GetCompAnimator(const char* object);
  CBerserker* GetCompBerserker(const char* object);
  CKrauser* GetCompKrauser(const char* object);

  // Each missing name is said again.
  void ForgetReported() { m_reported.clear(); }

private:
  template <class T>
  T* FindComponent(const char* name);

  std::unordered_set<uint32_t> m_reported;
};

// The application's helper: one serves every caller.
CGameObjectUtils& GetGameObjectUtils();

// The class "CGameObjectUtils" and the global "GetGameObjectUtils".
void RegisterGameObjectUtilsBindings(lua_State* state);

}  // namespace vd
