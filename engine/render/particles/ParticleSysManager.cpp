/*
 * Keeps the id maps for particle systems and emitters. Registration, from any thread, puts an
 * entry in a pending map under m_pendingLock. Flush then moves each pending entry into the live
 * map, unless that id is already live. A destructor's removal erases an entry from both maps, but
 * only when the entry is that same object. Every map is disowned whenever it is cleared, so
 * dropping entries never deletes a component. GetFreeParticleSystem scans the live systems for a
 * reusable one of a given kind, and the Lua bindings reach systems by id through whichever manager
 * is current.
 */
#include "engine/render/particles/ParticleSysManager.h"

#include <luabind/luabind.hpp>

#include "engine/objects/Transform.h"
#include "engine/render/particles/ParticleSubSystem.h"
#include "engine/render/particles/ParticleSystem.h"

namespace vd {
namespace ptc {

namespace {

// The guard holds the critical section for its whole scope, so a return from the middle of a
// guarded method still leaves the section.
class CPendingGuard {
public:
  explicit CPendingGuard(plat::CriticalSection& section) : m_section(section) { m_section.Enter(); }
  ~CPendingGuard() { m_section.Leave(); }

private:
  plat::CriticalSection& m_section;
};

// Clears the entries and leaves the map marked as not owning its values, so later removals from it
// touch no component.
template <class T>
void Disown(utl::CStringHashMap<T>& map) {
  map.RemoveAll();
  // The maps only point at components their objects own.
  map.ownsValues = 0;
}

// CStringHashMap::Add deletes an offered value whose key is taken: never offer a
// component for a taken id.
template <class T>
void AddIfAbsent(utl::CStringHashMap<T>& map, uint32_t hash, T* value) {
  if (value && !map.Find(hash)) map.Add(hash, value);
}

// Only a pointer comparison is made, so the object behind the id is never read; an entry that
// another object took over under the same id stays.
template <class T>
void EraseIf(utl::CStringHashMap<T>& map, const CStringHash& id, const T* value) {
  if (map.Find(id) == value) map.Remove(id);
}

}  // namespace

// The maps are disowned from the start, and this manager then becomes the one that GetInstance
// returns.
CParticleSysManager::CParticleSysManager() {
  ClearMaps();
  SetInstance(this);
}

// Shutdown empties all four maps before this manager gives up the singleton slot.
CParticleSysManager::~CParticleSysManager() {
  Shutdown();
  ClearInstance(this);
}

void CParticleSysManager::ClearMaps() {
  CPendingGuard guard(m_pendingLock);
  Disown(m_subSystems);
  Disown(m_systems);
  Disown(m_pendingSubSystems);
  Disown(m_pendingSystems);
}

bool CParticleSysManager::Init() {
  ClearMaps();
  currentZone = 0;
  return true;
}

void CParticleSysManager::Shutdown() { ClearMaps(); }

void CParticleSysManager::OnDeviceReset(bool) {}

// Each id moves at most once. For example, if pending holds A and B and live already holds another
// A, the live map ends with its own A plus B. The pending A is dropped without being touched, and
// pending ends empty.
void CParticleSysManager::Flush() {
  CPendingGuard guard(m_pendingLock);
  for (const auto& entry : m_pendingSystems)
    AddIfAbsent(m_systems, static_cast<uint32_t>(entry.first), entry.second);
  for (const auto& entry : m_pendingSubSystems)
    AddIfAbsent(m_subSystems, static_cast<uint32_t>(entry.first), entry.second);
  Disown(m_pendingSystems);
  Disown(m_pendingSubSystems);
}

bool CParticleSysManager::Lists(const IParticleSystem* system) const {
  if (!system) return false;
  for (const auto& entry : m_systems)
    if (entry.second == system) return true;
  return false;
}

IParticleSystem* CParticleSysManager::GetFreeParticleSystem(const CStringHash& kind) {
  // Several systems share a kind so that a kind can show in several places at
  // once (the eight bursts of a grenade): any one of them that is free serves.
  for (const auto& entry : m_systems) {
    IParticleSystem* system = entry.second;
    if (!system || system->GetKind() != kind) continue;
    if (!system->IsActive()) return system;
    // An active system counts as free only when every emitter it lists is finished, and the loop
    // stops at the first busy or unresolved one. A system that lists no emitters passes as free.
    bool finished = true;
    for (int i = 0; i < system->subSystemCount && i < kMaxSubSystems && finished; ++i) {
      IParticleSubSystem* emitter = m_subSystems.Find(system->subSystems[i].Get());
      finished = emitter && emitter->IsFinished();
    }
    if (finished) return system;
  }
  return nullptr;
}

void CParticleSysManager::EnableParticleSystem(const char* id) {
  if (IParticleSystem* system = m_systems.Find(CStringHash(id))) system->SetActive(true);
}

void CParticleSysManager::DisableParticleSystem(const char* id) {
  if (IParticleSystem* system = m_systems.Find(CStringHash(id))) system->SetActive(false);
}

void CParticleSysManager::SetParticleSystemPosition(const char* id, float x, float y, float z) {
  if (IParticleSystem* system = m_systems.Find(CStringHash(id)))
    system->PlaceAt(plat::Vec3(x, y, z));
}

// Only the pending map is touched here: FindSystem cannot see the entry until Flush runs, but
// FindSystemAnywhere can.
void CParticleSysManager::RegisterSystem(const CStringHash& id, IParticleSystem* system) {
  CPendingGuard guard(m_pendingLock);
  AddIfAbsent(m_pendingSystems, id.GetHash(), system);
}

void CParticleSysManager::RegisterSubSystem(const CStringHash& id, IParticleSubSystem* subSystem) {
  CPendingGuard guard(m_pendingLock);
  AddIfAbsent(m_pendingSubSystems, id.GetHash(), subSystem);
}

void CParticleSysManager::RemoveSystem(const CStringHash& id, const IParticleSystem* system) {
  CPendingGuard guard(m_pendingLock);
  // Both maps are checked because the object may be destroyed either before or after the Flush
  // that would have moved it.
  EraseIf(m_systems, id, system);
  EraseIf(m_pendingSystems, id, system);
}

void CParticleSysManager::RemoveSubSystem(const CStringHash& id,
                                          const IParticleSubSystem* subSystem) {
  CPendingGuard guard(m_pendingLock);
  EraseIf(m_subSystems, id, subSystem);
  EraseIf(m_pendingSubSystems, id, subSystem);
}

IParticleSystem* CParticleSysManager::FindSystem(const CStringHash& id) const {
  return m_systems.Find(id);
}

IParticleSubSystem* CParticleSysManager::FindSubSystem(const CStringHash& id) const {
  return m_subSystems.Find(id);
}

// Both maps in one hold of the lock that Flush takes to move entries from one to the
// other: the loading thread looks here while a commit flushes, and an entry moving
// between the two looks must not read as missing.
IParticleSystem* CParticleSysManager::FindSystemAnywhere(const CStringHash& id) const {
  CPendingGuard guard(m_pendingLock);
  if (IParticleSystem* system = m_systems.Find(id)) return system;
  return m_pendingSystems.Find(id);
}

IParticleSubSystem* CParticleSysManager::FindSubSystemAnywhere(const CStringHash& id) const {
  CPendingGuard guard(m_pendingLock);
  if (IParticleSubSystem* emitter = m_subSystems.Find(id)) return emitter;
  return m_pendingSubSystems.Find(id);
}

int CParticleSysManager::PendingSystemCount() const {
  CPendingGuard guard(m_pendingLock);
  return m_pendingSystems.Count();
}

int CParticleSysManager::PendingSubSystemCount() const {
  CPendingGuard guard(m_pendingLock);
  return m_pendingSubSystems.Count();
}

// --- Lua --------------------------------------------------------------------------

namespace {

constexpr const char* kBindingsKey = "vd.ParticleManagerBindings";

// The manager is looked up at every call, so Lua gets whichever manager is current at that moment.
CParticleSysManager* ManagerForLua() { return CParticleSysManager::GetInstance(); }

}  // namespace

void RegisterParticleManagerBindings(lua_State* state) {
  if (!state) return;
  // The flag in the Lua registry stops a second call from binding the class again in the same
  // state. It is set only after the binding has been made.
  lua_getfield(state, LUA_REGISTRYINDEX, kBindingsKey);
  const bool registered = lua_toboolean(state, -1) != 0;
  lua_pop(state, 1);
  if (registered) return;
  luabind::module(state)
      [luabind::class_<CParticleSysManager>("ParticleManager")
           .def("EnableParticleSystem", &CParticleSysManager::EnableParticleSystem)
           .def("DisableParticleSystem", &CParticleSysManager::DisableParticleSystem)
           .def("SetParticleSystemPosition", &CParticleSysManager::SetParticleSystemPosition),
       luabind::def("GetParticleManager", &ManagerForLua)];
  lua_pushboolean(state, 1);
  lua_setfield(state, LUA_REGISTRYINDEX, kBindingsKey);
}

}  // namespace ptc
}  // namespace vd
