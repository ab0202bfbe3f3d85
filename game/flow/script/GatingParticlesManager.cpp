/*
 * Tracks two particle-system walls and fades each one out on its own: FindSystems resolves both by
 * name after a level loads, SmoothDisableGatingPS arms a per-wall flag and rate, and Update steps
 * each armed fade by the frame time. Each wall's state sits in parallel fields (pointer, fading
 * flag, rate) that SmoothDisableGatingPS picks by name and the static Fade receives by reference.
 * Lua reaches the manager only through a getter stored at registration.
 */
#include "game/flow/script/GatingParticlesManager.h"

#include <luabind/luabind.hpp>

#include "engine/core/Log.h"
#include "engine/core/StringHash.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"

namespace vd {

void CGatingParticlesManager::ClearFades() {
  StopFades();
  avenue = nullptr;
  backstreet = nullptr;
  m_reportedMissing = 0;
}

void CGatingParticlesManager::StopFades() {
  fadingAvenue = 0;
  fadingBackstreet = 0;
  fadeRateAvenue = 0.0f;
  fadeRateBackstreet = 0.0f;
}

void CGatingParticlesManager::FindSystems(ptc::CParticleSysManager* particles) {
  // Resetting first means a lookup that finds nothing leaves both pointers null, and the
  // once-per-wall reports of SmoothDisableGatingPS start over for the new level.
  ClearFades();
  if (!particles) return;
  // The loader's systems may still wait for the render commit that publishes them.
  avenue = particles->FindSystemAnywhere(CStringHash(kAvenueName));
  backstreet = particles->FindSystemAnywhere(CStringHash(kBackstreetName));
  // Each missing wall is logged here at every lookup, apart from the once-only report kept by
  // m_reportedMissing.
  for (auto [system, name] :
       {std::make_pair(avenue, kAvenueName), std::make_pair(backstreet, kBackstreetName)})
    if (!system) utl::LogPrintf("Gating particles: the level has no %s\n", name);
}

void CGatingParticlesManager::SmoothDisableGatingPS(const char* name, float rate) {
  const uint32_t hash = CStringHash(name).GetHash();
  ptc::IParticleSystem** system = nullptr;
  uint8_t* fading = nullptr;
  float* fadeRate = nullptr;
  uint8_t bit = 0;
  // Matched by hash against the two wall names; the bit chosen here is that wall's flag in
  // m_reportedMissing.
  if (hash == ComputeHash(kAvenueName)) {
    bit = 1;
    system = &avenue;
    fading = &fadingAvenue;
    fadeRate = &fadeRateAvenue;
  } else if (hash == ComputeHash(kBackstreetName)) {
    bit = 2;
    system = &backstreet;
    fading = &fadingBackstreet;
    fadeRate = &fadeRateBackstreet;
  } else {
    return;
  }
  if (!*system) {
    if (m_reportedMissing & bit) return;
    m_reportedMissing |= bit;
    utl::LogPrintf("Gating particles: SmoothDisableGatingPS: no %s in the level; ignored\n", name);
    return;
  }
  if (rate <= 0.0f) {
    (*system)->SetActive(false);
    *fading = 0;
    *fadeRate = 0.0f;
    return;
  }
  *fading = 1;
  *fadeRate = rate;
}

void CGatingParticlesManager::Fade(ptc::IParticleSystem*& system, uint8_t& fading, float& rate,
                                   float dt) {
  if (!fading) return;
  if (system) {
    float alpha = system->alpha;
    // Subtraction happens only while alpha is positive; e.g. alpha 0.3, rate 2, dt 0.1 gives 0.1
    // and the fade goes on, while the next frame gives -0.1, so the wall is set to 0 and switched
    // off.
    if (alpha > 0.0f) alpha -= rate * dt;
    if (alpha > 0.0f) {
      system->SetAlpha(alpha);
      return;
    }
    system->SetAlpha(0.0f);
    system->SetActive(false);
  }
  // A fade whose wall pointer is null is disarmed without touching any system.
  fading = 0;
  rate = 0.0f;
}

void CGatingParticlesManager::Update(float dt) {
  frameTime = dt;
  Fade(avenue, fadingAvenue, fadeRateAvenue, dt);
  Fade(backstreet, fadingBackstreet, fadeRateBackstreet, dt);
}

namespace {
CGatingParticlesManager* (*g_getter)() = nullptr;
CGatingParticlesManager* ManagerForLua() { return g_getter ? g_getter() : nullptr; }
}  // namespace

void RegisterGatingParticlesBindings(lua_State* state, CGatingParticlesManager* (*getter)()) {
  if (!state) return;
  // Only the function pointer is kept, so the Lua global asks it afresh on every call and returns
  // nil while it is unset or yields null.
  g_getter = getter;
  luabind::module(
      state)[luabind::class_<CGatingParticlesManager>("CGatingParticlesManager")
                 .def("SmoothDisableGatingPS", &CGatingParticlesManager::SmoothDisableGatingPS),
             luabind::def("GetGatingParticlesManager", &ManagerForLua)];
}

}  // namespace vd
