/*
 * Particle systems are components that name emitters by id, register under their own id with the
 * manager, and each frame age, fade and finally deactivate while asking their emitters to update.
 * Emitters are resolved lazily through the manager's live and pending maps, and each resolution
 * adds the system as an instance of the emitter; the destructor removes it again. Fields that the
 * particle pass reads (active, alpha, rotation, the transform) change under the render lock. The
 * simple system only runs its life when active and in zone. The follower also moves toward a named
 * game object, fades out near it and posts an orb event once it has faded.
 */
#include "engine/render/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/EngineNames.h"
#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "engine/render/particles/ParticleComponent.h"
#include "engine/render/particles/ParticleSubSystem.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/script/ScriptManager.h"

namespace vd {
namespace ptc {

IParticleSystem::IParticleSystem() = default;

// A checkpoint copy returns at once, touching neither its emitters' instance lists nor the
// manager's maps.
IParticleSystem::~IParticleSystem() {
  if (m_isCheckPointCopy) return;
  // The emitters must not draw a system that is gone.
  if (manager) {
    // The pending map is searched as well, because a system may be destroyed before the Flush that
    // would have made its emitters live.
    for (int i = 0; i < subSystemCount && i < kMaxSubSystems; ++i) {
      if (IParticleSubSystem* emitter = manager->FindSubSystemAnywhere(subSystems[i].Get()))
        emitter->RemoveInstance(this);
    }
  }
  Unregister();
  type.Clear();
  alpha = 1.0f;
  rotation[0] = rotation[1] = rotation[2] = 0.0f;
  zoneMask = -1;
}

// Because registered is copied, a later Init on the copy does not register it under the same id
// again. m_isCheckPointCopy is not copied.
IParticleSystem& IParticleSystem::operator=(const IParticleSystem& other) {
  if (this == &other) return *this;
  obj::IComponent::operator=(other);
  id = other.id;
  align = other.align;
  type = other.type;
  registered = other.registered;
  active = other.active;
  subSystemCount = other.subSystemCount;
  for (int i = 0; i < kMaxSubSystems; ++i) subSystems[i] = other.subSystems[i];
  manager = other.manager;
  std::copy(std::begin(other.rotationOrder), std::end(other.rotationOrder), std::begin(rotationOrder));
  std::copy(std::begin(other.rotation), std::end(other.rotation), std::begin(rotation));
  rotateParticles = other.rotateParticles;
  lifeTime = other.lifeTime;
  fadeTime = other.fadeTime;
  fadeRate = other.fadeRate;
  alpha = other.alpha;
  elapsed = other.elapsed;
  zoneMask = other.zoneMask;
  m_loggedMissing = other.m_loggedMissing;
  return *this;
}

// Removal is by id and pointer, so another system that took the same id keeps its own entry.
void IParticleSystem::Unregister() {
  if (!registered) return;
  registered = 0;
  if (manager) manager->RemoveSystem(id.Get(), this);
  id.Clear();
}

const CStringHash& IParticleSystem::GetFamilyType() const { return SH_IParticleSystem; }

gfx::CTransform* IParticleSystem::GetTransform() const { return OwnerTransform(this); }

void IParticleSystem::SetActive(bool on) {
  sys::CScopedLock lock(sys::kLockRender);
  active = on ? 1 : 0;
}

// The transform is written under the render lock because the particle pass reads it meanwhile.
// With no transform, the call does nothing.
void IParticleSystem::PlaceAt(const plat::Vec3& at) {
  gfx::CTransform* transform = GetTransform();
  if (!transform) return;
  sys::CScopedLock lock(sys::kLockRender);
  transform->position = at;
  transform->UpdateMatrix();
}

void IParticleSystem::PlaceAt(const plat::Vec3& at, float yaw) {
  gfx::CTransform* transform = GetTransform();
  if (!transform) return;
  sys::CScopedLock lock(sys::kLockRender);
  transform->position = at;
  transform->SetYaw(yaw);
}

void IParticleSystem::SetAlpha(float value) {
  sys::CScopedLock lock(sys::kLockRender);
  alpha = value;
}

// An axis outside 0 to 2 is ignored.
void IParticleSystem::SetRotation(int axis, float radians) {
  if (axis < 0 || axis > 2) return;
  sys::CScopedLock lock(sys::kLockRender);
  rotation[axis] = radians;
}

// Without a transform, the placement falls back to a default matrix and the origin.
void IParticleSystem::GetPlacement(plat::Mat4& world, plat::Vec3& position) const {
  if (const gfx::CTransform* transform = GetTransform()) {
    world = transform->world;
    position = transform->position;
  } else {
    world = plat::Mat4();
    position = plat::Vec3();
  }
}

void IParticleSystem::Load(rapidxml::xml_node<>* element) {
  ForEachKey(element,
             [this](uint32_t name, const rapidxml::xml_node<>* key) { LoadParam(name, key); });
}

// A system counts as having content when it has a manager and between 1 and kMaxSubSystems emitter
// names, whether or not those names resolve yet.
bool IParticleSystem::HasContent() {
  return manager != nullptr && subSystemCount >= 1 && subSystemCount <= kMaxSubSystems;
}

// Resolving every named emitter also adds this system to each emitter's instances. An emitter that
// is not loaded yet is tried again by Restart and by each life update.
bool IParticleSystem::Init() {
  manager = CParticleSysManager::GetInstance();
  if (manager && !registered && !id.IsNoName()) {
    registered = 1;
    manager->RegisterSystem(id.Get(), this);
  }
  for (int i = 0; i < subSystemCount; ++i) ResolveSubSystem(i);
  return true;
}

void IParticleSystem::Reset() {
  elapsed = 0.0f;
  fadeRate = 0.0f;
}

// Restart(false) sets active to 1, then SetActive turns it off: the emitters are rearmed but the
// system waits for SetActive(true).
void IParticleSystem::Restart() {
  Restart(false);
  SetActive(false);
}

void IParticleSystem::Restart(bool force) {
  // The particle pass reads the system under the render lock: the emitters' restart
  // and the system's own fields change in one hold of it.
  sys::CScopedLock lock(sys::kLockRender);
  for (int i = 0; i < subSystemCount && i < kMaxSubSystems; ++i) {
    if (IParticleSubSystem* emitter = ResolveSubSystem(i)) emitter->RestartParticles(force);
  }
  alpha = 1.0f;
  active = 1;
  elapsed = 0.0f;
}

// Registration runs after every key, so the system enters the pending map as soon as
// particlesystem_id has been read. Later systems can then copy its emitters through a "system"
// key.
void IParticleSystem::LoadParam(uint32_t nameHash, const rapidxml::xml_node<>* key) {
  const char* value = Attr(key, "value");
  switch (nameHash) {
    case ComputeHash("particlesystem_id"):
      ReadId(id, registered, value);
      break;
    case ComputeHash("subsystem"):
      AddSubSystem(value);
      break;
    case ComputeHash("system"):
      CopySubSystems(value);
      break;
    case ComputeHash("active"):
      // Only the exact value "1" turns the system on; any other value leaves the current setting.
      if (std::strcmp(value, "1") == 0) active = 1;
      break;
    case ComputeHash("align"):
      // An unknown alignment name leaves the previous alignment in place.
      if (std::strcmp(value, "view_plane") == 0) align = kAlignViewPlane;
      else if (std::strcmp(value, "view_point") == 0) align = kAlignViewPoint;
      else if (std::strcmp(value, "view_point_vert") == 0) align = kAlignViewPointVertical;
      break;
    case ComputeHash("ps_type_id"):
      type.Set(value);
      break;
    case ComputeHash("rotate_x"):
      rotation[0] = AttrFloat(key, "value") * kDegreesToRadians;
      break;
    case ComputeHash("rotate_y"):
      rotation[1] = AttrFloat(key, "value") * kDegreesToRadians;
      break;
    case ComputeHash("rotate_z"):
      rotation[2] = AttrFloat(key, "value") * kDegreesToRadians;
      break;
    case ComputeHash("rotation_order"): {
      // X="3" puts x third: the slot of each axis is its position minus one.
      const char* axes[3] = {"X", "Y", "Z"};
      int32_t order[3] = {-1, -1, -1};
      bool valid = true;
      // Example: X=2, Y=3, Z=1 gives order {2, 0, 1}, meaning slot 0 rotates z, slot 1 rotates x
      // and slot 2 rotates y. A missing, repeated or out-of-range position keeps the previous
      // order.
      for (int axis = 0; axis < 3; ++axis) {
        int32_t position = 0;
        if (!utl::ParseInt32(Attr(key, axes[axis]), position) || position < 1 || position > 3 ||
            order[position - 1] >= 0) {
          valid = false;
          break;
        }
        order[position - 1] = axis;
      }
      if (valid) {
        std::copy(order, order + 3, rotationOrder);
      } else {
        utl::LogPrintf("Particle system %s: rotation_order needs X, Y and Z at 1, 2 and 3; "
                       "kept x, y, z\n",
                       OwnerName(this));
      }
      break;
    }
    case ComputeHash("rotate_particles_with_system"):
      if (std::strcmp(value, "1") == 0) rotateParticles = 1;
      break;
    case ComputeHash("system_life_time"):
      lifeTime = AttrFloat(key, "value");
      break;
    case ComputeHash("system_fade_time"):
      fadeTime = AttrFloat(key, "value");
      break;
    case ComputeHash("map_zone_id"): {
      // The zone is the value of the Lua global the key names.
      lgc::CScriptManager* scripts = lgc::CScriptManager::GetInstance();
      if (!scripts) {
        utl::LogPrintf("Particle system %s: no script state to read zone %s\n", OwnerName(this),
                       value);
        break;
      }
      int zone = 0;
      {
        sys::CScopedLock lock(sys::kLockLua);
        zone = scripts->GetGlobalInt(value);
      }
      // The first zone key replaces the all-zones mask of -1 with an empty mask, and each key then
      // adds one bit. For example, zones 3 and 35 both set bit 3.
      if (zoneMask == -1) zoneMask = 0;
      zoneMask = static_cast<int32_t>(static_cast<uint32_t>(zoneMask) |
                                      (1u << (static_cast<uint32_t>(zone) & 31u)));
      break;
    }
    default:
      break;
  }
  if (!registered && !id.IsNoName()) {
    if (!manager) manager = CParticleSysManager::GetInstance();
    if (manager) {
      registered = 1;
      manager->RegisterSystem(id.Get(), this);
    }
  }
}

void IParticleSystem::AddSubSystem(const char* emitterId) {
  // Empty names are skipped. The name is resolved at once, which returns null (and may log) when
  // the emitter has not loaded yet.
  if (!emitterId || !emitterId[0]) return;
  if (subSystemCount >= kMaxSubSystems) {
    utl::LogPrintf("Particle system %s: more than %d emitters; %s ignored\n", OwnerName(this),
                   kMaxSubSystems, emitterId);
    return;
  }
  subSystems[subSystemCount].Set(emitterId);
  ++subSystemCount;
  ResolveSubSystem(subSystemCount - 1);
}

void IParticleSystem::CopySubSystems(const char* systemName) {
  if (!manager) manager = CParticleSysManager::GetInstance();
  // The source may still be pending, hence the search in both maps. Copying from itself is
  // refused, and names beyond the copied count are cleared.
  IParticleSystem* source = manager ? manager->FindSystemAnywhere(CStringHash(systemName)) : nullptr;
  if (!source || source == this) {
    utl::LogPrintf("Particle system %s: system %s to copy emitters from is not loaded\n",
                   OwnerName(this), systemName);
    return;
  }
  const int count = std::min<int>(source->subSystemCount, kMaxSubSystems);
  for (int i = 0; i < count; ++i) {
    subSystems[i] = source->subSystems[i];
    ResolveSubSystem(i);
  }
  for (int i = count; i < subSystemCount; ++i) subSystems[i].Clear();
  subSystemCount = count;
}

IParticleSubSystem* IParticleSystem::ResolveSubSystem(int i) {
  // Out-of-range slots give null before any look-up.
  if (i < 0 || i >= subSystemCount || i >= kMaxSubSystems) return nullptr;
  if (!manager) manager = CParticleSysManager::GetInstance();
  IParticleSubSystem* emitter =
      manager ? manager->FindSubSystemAnywhere(subSystems[i].Get()) : nullptr;
  if (!emitter) {
    // Only instances (with an owner) report: the loading order may bring the
    // emitter later, and a template is never updated.
    if (m_owner && m_owner->GetId() >= 0 && !(m_loggedMissing & (1u << i))) {
      m_loggedMissing |= 1u << i;
      utl::LogPrintf("Particle system %s: emitter %s not found; skipped\n", OwnerName(this),
                     subSystems[i].c_str());
    }
    return nullptr;
  }
  // Bits 0 to 15 of m_loggedMissing mark a per-slot "not found" report, and bits i+16 mark a
  // per-slot "emitter full" report, so each message prints once per slot. A full emitter is still
  // returned.
  if (!emitter->AddInstance(this) && !(m_loggedMissing & (1u << (i + 16)))) {
    m_loggedMissing |= 1u << (i + 16);
    utl::LogPrintf("Particle system %s: emitter %s is shown by %d systems already; not drawn here\n",
                   OwnerName(this), subSystems[i].c_str(), kMaxInstances);
  }
  return emitter;
}

bool IParticleSystem::ZoneTest() const { return ZoneTest(manager ? manager->currentZone : 0); }

bool IParticleSystem::ZoneTest(int32_t zone) const {
  // A negative mask passes every zone, whether it is the default -1 or has bit 31 set. Otherwise
  // bit zone AND 31 decides: mask 8 passes zones 3 and 35 but not zone 4.
  if (zoneMask < 0) return true;
  return (static_cast<uint32_t>(zoneMask) >> (static_cast<uint32_t>(zone) & 31u)) & 1u;
}

void IParticleSystem::UpdateLife(float dt) {
  sys::CScopedLock lock(sys::kLockRender);
  elapsed += dt;
  // The fade rate is fixed once. Example: lifeTime 10, fadeTime 8, alpha 1 gives 1/(10-8) = 0.5
  // per second at the first update past elapsed 8, so alpha reaches 0 near elapsed 10.
  if (lifeTime > 0.0f && fadeTime > 0.0f && elapsed >= fadeTime && fadeRate <= 0.0f) {
    const float left = lifeTime - elapsed;
    // At or past the end already: the fade takes everything at once.
    fadeRate = left > 0.0f ? alpha / left : alpha / std::max(dt, 1e-6f);
  }
  if (fadeRate > 0.0f) alpha -= fadeRate * dt;
  // A lifeTime of 0 or less never ends the system. At the end, elapsed and fadeRate go back to 0,
  // but alpha is left as it is until Restart sets it to 1.
  if (lifeTime > 0.0f && (alpha <= 0.0f || elapsed > lifeTime)) {
    active = 0;
    SetSubSystemsUpdate(false);
    elapsed = 0.0f;
    fadeRate = 0.0f;
  } else {
    SetSubSystemsUpdate(true);
  }
}

void IParticleSystem::SetSubSystemsUpdate(bool flag) {
  for (int i = 0; i < subSystemCount && i < kMaxSubSystems; ++i) {
    // The live map is tried first. ResolveSubSystem falls back to the pending map and also adds
    // this system as an instance.
    IParticleSubSystem* emitter = manager ? manager->FindSubSystem(subSystems[i].Get()) : nullptr;
    if (!emitter) emitter = ResolveSubSystem(i);
    // Any system that shows the emitter alive this frame keeps it updating.
    if (emitter && (flag || !emitter->updateRequest)) emitter->updateRequest = flag ? 1 : 0;
  }
}

void IParticleSystem::RotateMatrixTranslation(const plat::Mat4& matrix, plat::Mat4& out) const {
  // Only the translation row is rotated; the rest of the matrix is kept as it is.
  out = matrix;
  RotatePosition(out.m[3][0], out.m[3][1], out.m[3][2]);
}

void IParticleSystem::RotatePosition(float& x, float& y, float& z) const {
  const float order[3] = {RotationOrder(0), RotationOrder(1), RotationOrder(2)};
  RotateByOrder(order, rotation, x, y, z);
}

}  // namespace ptc

// --- Simple ---------------------------------------------------------------------

const CStringHash& CParticleSystemSimple::GetClassName() {
  static const CStringHash name("CParticleSystemSimple");
  return name;
}

bool CParticleSystemSimple::Update(float dt) {
  // An inactive or out-of-zone system neither ages nor sets its emitters' update requests.
  if (active && ZoneTest()) UpdateLife(dt);
  return true;
}

// --- Follower -------------------------------------------------------------------

const CStringHash& CParticleSystemFollower::GetClassName() {
  static const CStringHash name("CParticleSystemFollower");
  return name;
}

CParticleSystemFollower& CParticleSystemFollower::operator=(const CParticleSystemFollower& other) {
  if (this == &other) return *this;
  ptc::IParticleSystem::operator=(other);
  followed = other.followed;
  speed = other.speed;
  acceleration = other.acceleration;
  maxSpeed = other.maxSpeed;
  delay = other.delay;
  delayTimer = other.delayTimer;
  step = other.step;
  fadeStartDistance = other.fadeStartDistance;
  fadeRatePerUpdate = other.fadeRatePerUpdate;
  heightBias = other.heightBias;
  arrived = other.arrived;
  return *this;
}

void CParticleSystemFollower::Load(rapidxml::xml_node<>* element) {
  // Each key first goes through the base LoadParam and then through the follower's own keys. A
  // value that is not a number reads as 0.
  ptc::ForEachKey(element, [this](uint32_t hash, const rapidxml::xml_node<>* key) {
    LoadParam(hash, key);
    const char* value = ptc::Attr(key, "value");
    const float number = static_cast<float>(std::atof(value));
    switch (hash) {
      case ComputeHash("gameobject_to_follow"):
        if (value[0]) followed.Set(value);
        else followed.Clear();
        break;
      case ComputeHash("follower_speed"): speed = number; break;
      case ComputeHash("follower_acceleration"): acceleration = number; break;
      case ComputeHash("follower_max_speed"): maxSpeed = number; break;
      case ComputeHash("follower_delay"): delay = number; break;
      case ComputeHash("fade_start_dist"): fadeStartDistance = number; break;
      case ComputeHash("destination_height_bias"): heightBias = number; break;
      default: break;
    }
  });
}

void CParticleSystemFollower::Reset() {
  ptc::IParticleSystem::Reset();
  delayTimer = 0.0f;
  step = 0.0f;
  fadeRatePerUpdate = 0.0f;
  arrived = 0;
}

void CParticleSystemFollower::Rearm() {
  // A step of -1 makes the next Update start again from speed instead of keeping the accelerated
  // step.
  step = -1.0f;
  fadeRatePerUpdate = 0.0f;
  arrived = 0;
  delayTimer = 0.0f;
}

bool CParticleSystemFollower::Update(float dt) {
  if (!active || followed.IsNoName()) return true;
  // The delay counts from activation, or from the last absorption, which zeroes delayTimer. Time
  // spent out of zone still counts toward the delay.
  delayTimer += dt;
  if (delayTimer < delay) return true;
  if (!ZoneTest()) return true;
  UpdateLife(dt);
  if (!active || arrived) return true;

  obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance();
  obj::CGameObject* target = objects ? objects->GetGameObjectByName(followed.Get()) : nullptr;
  gfx::CTransform* targetTransform = target ? target->GetComponent<gfx::CTransform>() : nullptr;
  gfx::CTransform* own = GetTransform();
  // A target that is not there (yet) leaves the orb where it is this frame.
  if (!targetTransform || !own) return true;

  plat::Vec3 goal = targetTransform->position;
  goal.y += heightBias;
  const plat::Vec3 d = goal - own->position;
  const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);

  // A step at or below zero restarts at speed. Otherwise the step grows by acceleration per second
  // while it is at most maxSpeed, and stops growing once the fade has begun.
  if (step <= 0.0f) {
    step = speed;
  } else if (fadeRatePerUpdate <= 0.0f && step <= maxSpeed) {
    step += acceleration * dt;
  }
  bool absorbed = false;
  {
    // The particle pass reads the orb's place and alpha meanwhile.
    sys::CScopedLock lock(sys::kLockRender);
    // Within kSnapDistance the orb jumps onto the goal. Otherwise it moves step units along d each
    // update, not scaled by dt. For example, dist 10 and step 2 cover a fifth of d.
    if (dist > kSnapDistance) {
      own->position += d * (step / dist);
    } else {
      own->position = goal;
    }
    own->UpdateMatrix();
    if (dist <= fadeStartDistance) {
      if (fadeRatePerUpdate <= 0.0f) {
        // At the target already, or standing still: nothing left to cover, all gone.
        fadeRatePerUpdate = dist > 0.0f && step > 0.0f ? 1.0f / (dist / step) : 1.0f;
      }
      alpha = std::clamp(alpha - fadeRatePerUpdate, 0.0f, 1.0f);
      // Absorption rearms the orb as Rearm does and deactivates it. The arrived flag stops further
      // movement until Reset or Rearm.
      if (alpha <= 0.0f) {
        step = -1.0f;
        fadeRatePerUpdate = 0.0f;
        arrived = 1;
        delayTimer = 0.0f;
        active = 0;
        absorbed = true;
      }
    }
  }
  if (absorbed) {
    // Only the life_orb and gas_orb kinds post an event, and the event is released when there is
    // no event manager to take it.
    const char* kind = nullptr;
    if (type.Get().GetHash() == ComputeHash("life_orb"))
      kind = "life_orb";
    else if (type.Get().GetHash() == ComputeHash("gas_orb"))
      kind = "gas_orb";
    if (kind) {
      evn::CEventOrbAbsorved* event = evn::CEventOrbAbsorved::New();
      event->typeName.Copy(kind);
      if (evn::CEventManager* events = evn::CEventManager::GetInstance())
        events->PostEvent(event);
      else
        event->Release();
    }
  }
  return true;
}

// Registers the factory makers for the simple emitter, the simple system and the follower.
void RegisterParticleFactories(utl::FactoryMap<obj::IComponent>& makers) {
  utl::RegisterFactoryMaker<CParticleSubSystemSimple, obj::IComponent>(makers);
  utl::RegisterFactoryMaker<CParticleSystemSimple, obj::IComponent>(makers);
  utl::RegisterFactoryMaker<CParticleSystemFollower, obj::IComponent>(makers);
}

}  // namespace vd
