/*
 * Init finds the five placed grenade objects and their components and queues their renderers and
 * trails hidden. A matching OnAction makes Throw take the first free grenade and play its window's
 * flight animation from the thrower's spot. Each Update stores the frame time and advances every
 * active grenade through ReleaseStep and then ExplosionStep, using the per-grenade timers Throw
 * set. The checkpoint event clears those timers for all grenades. Init must run first: until then
 * no grenade has a transform, so Throw finds no slot.
 */
#include "game/enemies/GrenadesManager.h"

#include <cmath>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioManager.h"
#include "engine/core/EngineNames.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "platform/crt/Crt.h"
#include "platform/math/Math.h"

namespace vd {

namespace {

// The renderer and trail are looked up by these type-name hashes rather than by a C++ type.
const CStringHash kRendererType("CRenderer");
const CStringHash kTrailType("CWeaponRenderer");
const CStringHash kExplosionKind("explosion");
const CStringHash kMutant("mutant");
const CStringHash kPlayer("player");

const char* const kThrowSounds[2] = {"grenade_throw_01", "grenade_throw_02"};
const char* const kExplosionSounds[3] = {"grenade_explosion_01", "grenade_explosion_02",
                                         "grenade_explosion_03"};

obj::CGameObjectManager* Objects() { return obj::CGameObjectManager::GetInstance(); }

// Null components are skipped, so a grenade without a trail or renderer still flies; enabling is a
// queued request.
void QueueComponent(obj::IComponent* component, bool enable) {
  if (component) obj::RequestComponentEnable(component, enable);
}

}  // namespace

const char* const CGrenadesManager::kWindowNames[kWindowCount] = {
    "window_grenade_01", "window_grenade_02", "window_grenade_03",
    "window_grenade_04", "window_grenade_05", "window_grenade_06"};
const char* const CGrenadesManager::kFlightNames[kWindowCount] = {
    "grenade_mutant_down_L", "grenade_mutant_down_F", "grenade_mutant_down_R",
    "grenade_mutant_high_L", "grenade_mutant_high_F", "grenade_mutant_high_R"};
const char* const CGrenadesManager::kObjectNames[kGrenadeCount] = {
    "grenade_01", "grenade_02", "grenade_03", "grenade_04", "grenade_05"};

CGrenadesManager::~CGrenadesManager() { Listen(false); }

void CGrenadesManager::Listen(bool on) {
  const CStringHash types[] = {SH_OnAction, SH_OnLoadCheckPoint};
  evn::SetSubscribed(this, types, 2, on, m_subscribed);
}

bool CGrenadesManager::Init() {
  // A reloaded level comes here again: one subscription, however often.
  Listen(false);
  obj::CGameObjectManager* objects = Objects();
  for (int i = 0; i < kGrenadeCount; ++i) {
    SGrenade& g = m_grenades[i];
    g = SGrenade();
    // With no manager or no matching object the slot stays default, with a null transform, so
    // Throw never picks it.
    g.object = objects ? objects->GetGameObjectByName(CStringHash(kObjectNames[i])) : nullptr;
    if (!g.object) continue;
    g.animator = g.object->GetComponent<anm::CAnimator>();
    g.renderer = g.object->GetComponent(kRendererType);
    g.trail = g.object->GetComponent(kTrailType);
    g.transform = g.object->GetComponent<gfx::CTransform>();
    // The object runs (its animator must play) but shows nothing until released.
    objects->QueueEnable(g.object, true);
    QueueComponent(g.renderer, false);
    QueueComponent(g.trail, false);
  }
  Listen(true);
  m_initialised = 1;
  return true;
}

void CGrenadesManager::Reset() {
  Listen(false);
  // Only the pointers and timers are forgotten; no hiding is queued, so the next Init has to find
  // and hide the components again.
  for (SGrenade& g : m_grenades) g = SGrenade();
  m_frameTime = 0.0f;
  m_initialised = 0;
}

void CGrenadesManager::HandleEvent(evn::IEvent* event) {
  if (event && event->GetType() == SH_OnLoadCheckPoint) {
    CancelAndHideAll();
    return;
  }
  if (!event || event->GetType() != SH_OnAction) return;
  auto* action = static_cast<evn::CEventAction*>(event);
  if (!action->begin || !action->name.Get()) return;
  const CStringHash name(action->name.Get());
  // Window names are compared by hash. The first match throws from the action's game object, and a
  // Throw result of -1 is ignored.
  for (int w = 0; w < kWindowCount; ++w) {
    if (name == CStringHash(kWindowNames[w])) {
      Throw(action->gameObject.Get(), w);
      return;
    }
  }
}

void CGrenadesManager::CancelAndHideAll() {
  for (SGrenade& g : m_grenades) {
    g.active = 0;
    g.released = 0;
    g.exploded = 0;
    g.releaseTimer = 0.0f;
    g.explosionTimer = 0.0f;
    // Queued, so that they stay hidden whatever the load's restore of their objects,
    // in the same delivery, brings back: a free grenade shows from its next release.
    QueueComponent(g.renderer, false);
    QueueComponent(g.trail, false);
  }
}

int CGrenadesManager::Throw(const char* throwerName, int window) {
  if (!throwerName || window < 0 || window >= kWindowCount) return -1;
  // Only a grenade that is not in flight and can be placed.
  int slot = -1;
  for (int i = 0; i < kGrenadeCount && slot < 0; ++i)
    if (!m_grenades[i].active && m_grenades[i].transform) slot = i;
  if (slot < 0) return -1;

  obj::CGameObjectManager* objects = Objects();
  obj::CGameObject* thrower =
      objects ? objects->GetGameObjectByName(CStringHash(throwerName)) : nullptr;
  const gfx::CTransform* from = thrower ? thrower->GetComponent<gfx::CTransform>() : nullptr;
  if (!from) return -1;

  SGrenade& g = m_grenades[slot];
  // The grenade takes the thrower's yaw and position, and UpdateMatrix refreshes the world matrix
  // that BonePosition reads.
  g.transform->SetYaw(from->yaw);
  g.transform->position = from->position;
  g.transform->UpdateMatrix();

  const CStringHash flight(kFlightNames[window]);
  float duration = 0.0f;
  if (g.animator) {
    g.animator->ClearLockedActions();
    g.animator->ExecuteAction(flight, 1.0f, 0.0f, 0.0f, true);
    duration = g.animator->GetAnimationDuration(flight);
  }
  // Example: a 2.0 s flight shows after 0.7 s and explodes at 2.0 s. Without an animator both
  // delays are 0, so the grenade shows and bursts on its first Update.
  g.explosionDelay = duration;
  g.explosionTimer = 0.0f;
  g.exploded = 0;
  g.releaseDelay = duration * kReleaseFraction;
  g.releaseTimer = 0.0f;
  g.released = 0;
  g.active = 1;
  return slot;
}

bool CGrenadesManager::Update(float dt) {
  m_frameTime = dt;
  for (SGrenade& g : m_grenades) {
    // Release runs before explosion, so a grenade whose two delays have both passed still shows
    // and plays its throw sound in the frame it bursts.
    if (!g.active) continue;
    ReleaseStep(g);
    ExplosionStep(g);
  }
  return true;
}

void CGrenadesManager::ReleaseStep(SGrenade& g) {
  g.releaseTimer += m_frameTime;
  // Both timers count from the throw; once released is set, every later call returns here.
  if (g.releaseTimer < g.releaseDelay || g.released) return;
  g.released = 1;
  g.releaseTimer = 0.0f;
  QueueComponent(g.renderer, true);
  QueueComponent(g.trail, true);
  // The trail starts from the hand, not from where the last throw ended.
  if (g.trail) g.trail->Restart();
  if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance())
    audio->PlaySoundAt(kThrowSounds[plat::Rand() % 2], BonePosition(g), plat::Vec3(0, 0, 0));
}

void CGrenadesManager::ExplosionStep(SGrenade& g) {
  g.explosionTimer += m_frameTime;
  if (g.explosionTimer < g.explosionDelay || g.exploded) return;
  const plat::Vec3 at = BonePosition(g);

  ptc::CParticleSysManager* particles = ptc::CParticleSysManager::GetInstance();
  if (ptc::IParticleSystem* burst =
          particles ? particles->GetFreeParticleSystem(kExplosionKind) : nullptr) {
    burst->PlaceAt(at);
    burst->Restart(false);
  }

  evn::PostOrRelease(evn::CEventExplosion::New(kMutant, at, kExplosionRange));

  obj::CGameObjectManager* objects = Objects();
  obj::CGameObject* player = objects ? objects->GetGameObjectByName(kPlayer) : nullptr;
  if (const gfx::CTransform* p = player ? player->GetComponent<gfx::CTransform>() : nullptr) {
    const float d2 = plat::LengthSq(p->position - at);
    // Example: with the player 7 units away, d2 is 49, below 17.5 squared (306.25), and power is
    // (1 - 7/17.5) * 2.5 = 1.5. At 17.5 or more there is no shake.
    if (d2 < kShakeDistance * kShakeDistance) {
      if (evn::CEventShake* shake = evn::CEventShake::New()) {
        shake->power = (1.0f - std::sqrt(d2) / kShakeDistance) * kShakePower;
        shake->timer = kShakeTime;
        evn::PostOrRelease(shake);
      }
    }
  }

  g.exploded = 1;
  g.explosionTimer = 0.0f;
  // Clearing active frees the slot for the next Throw, and the renderer and trail are queued
  // hidden again.
  g.active = 0;
  QueueComponent(g.renderer, false);
  QueueComponent(g.trail, false);

  if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance()) {
    const sfx::ChannelHandle channel =
        audio->PlaySoundAt(kExplosionSounds[plat::Rand() % 3], at, plat::Vec3(0, 0, 0));
    // Only the blast sound gets 3D distances here, 25 to 75; none are set for the throw sound.
    audio->SetSound3DParams(channel, kSoundMinDistance, kSoundMaxDistance);
  }
}

plat::Vec3 CGrenadesManager::BonePosition(const SGrenade& g) const {
  if (!g.transform) return plat::Vec3(0, 0, 0);
  if (!g.animator) return g.transform->position;
  // The bone's translation is moved into the world by the transform's world matrix; without a
  // transform the origin is returned.
  return plat::TransformCoord(g.animator->GetBoneTranslation(std::string(kBone)),
                              g.transform->world);
}

}  // namespace vd
