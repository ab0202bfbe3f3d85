/*
 * Runs the player's visual and sound effects, each timed against the controller's stateTimer and
 * stateDuration, so most of them follow fractions of the current state rather than their own
 * clocks. The effects are the gas sweep and its damage, the grenade cluster's throw, bursts and
 * radial blur, blood spray and splashes, the weapon light, the weapon sparks and the expanding
 * shells (turbulence, ring and crown, rocks, semisphere). Init borrows the owner's controller,
 * transform and animator and looks up each effect's scene object by name; any missing object
 * leaves null parts that every effect checks. A Start method arms an effect, and Update advances
 * each armed one every frame. Restart releases particle systems and queues the objects off; Reset
 * only clears pointers and flags.
 */
#include "game/player/PlayerEffects.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include <cal3d/animation.h>
#include <cal3d/coreanimation.h>

#include "engine/animation/AnimationManager.h"
#include "engine/animation/Animator.h"
#include "engine/animation/Mixer.h"
#include "engine/audio/AudioManager.h"
#include "engine/collision/CollisionManager.h"
#include "engine/core/Log.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/ComponentKeys.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "engine/render/decals/DecalManager.h"
#include "engine/render/device/ShadowGeometry.h"
#include "engine/render/lights/Light.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "engine/script/ScriptManager.h"
#include "game/player/EnemyList.h"
#include "game/player/PlayerController.h"
#include "platform/crt/Crt.h"
#include "platform/math/Math.h"

namespace vd {

namespace {

constexpr float kPi = 3.14159265f;
// Turns degrees into radians: 90 * kDegrees is about 1.5708.
constexpr float kDegrees = kPi / 180.0f;
// Shader value kind of four floats.
constexpr int kFloat4 = 5;

// Hashes of particle-system kinds, animation names, the shader colour parameter, the two skin
// techniques, a component class and the sender name of the grenade's explosion events.
const CStringHash kGasAttack("gas_attack");
const CStringHash kExplosion("explosion");
const CStringHash kArma("arma");
const CStringHash kBlood("blood");
const CStringHash kPufSmall("puf_small");
const CStringHash kPufBig("puf_big");
const CStringHash kGrenadesAnim("grenades_01");
const CStringHash kRocksAnim("radial_rocks_Y3");
const CStringHash kColorFactor("gColorFactor");
const CStringHash kSkinTech("skin_tech");
const CStringHash kSkinTechAlpha("skin_tech_alpha");
const CStringHash kWeaponRenderer("CWeaponRenderer");
const CStringHash kPlayerName("player");

// Index i of sparkSystems follows bone i here: system 0 rides Bone04, system 1 Bone06.
const char* const kSparkBones[2] = {"Bone04", "Bone06"};
// One grunt, picked by Rand() % 4, plays when the cluster is shown in the hand.
const char* const kGrunts[4] = {"brannoc_evade_01", "brannoc_evade_02", "brannoc_evade_03",
                                "brannoc_evade_04"};

obj::CGameObjectManager* Objects() { return obj::CGameObjectManager::GetInstance(); }

// What is not drawn is not updated, and the cluster is hidden until it leaves the
// hand: left to the drawing, its throw would start that much late and burst in the
// air. Its clock is brought up to the throw's (fraction of the throw done) instead.
void KeepThrowInStep(anm::CAnimator* animator, float fraction) {
  // Seconds the cluster's grenades_01 action trails the throw; it stays 0 when no such action is
  // found.
  float lag = 0.0f;
  {
    anm::CAnimationManager* manager = anm::CAnimationManager::GetInstance();
    // A default unique_lock owns nothing, so without a manager the mixer is read unlocked; the
    // block ends the lock before animator->Update runs.
    std::unique_lock<std::recursive_mutex> lock;
    if (manager) lock = std::unique_lock<std::recursive_mutex>(manager->GetLock());
    anm::CMixer* mixer = animator->GetMixer();
    if (!mixer) return;
    for (anm::CAnimationAction* action : mixer->getAnimationActionList()) {
      CalCoreAnimation* core = action ? action->getCoreAnimation() : nullptr;
      // Only the first action whose core animation hashes to grenades_01 counts; actions without a
      // core animation are skipped.
      if (!core || CStringHash(core->getName().c_str()) != kGrenadesAnim) continue;
      // Example: fraction 0.5, duration 2.0 s, action time 0.6 s gives a lag of 0.4 s, and the
      // animator is advanced by 0.4 s.
      lag = fraction * core->getDuration() - action->getTime();
      break;
    }
  }
  // Only a trailing clock is pushed forward; one already ahead of the throw is left alone.
  if (lag > 0.0f) animator->Update(lag);
}

void QueueObject(obj::CGameObject* object, bool enable) {
  if (!object) return;
  if (obj::CGameObjectManager* objects = Objects()) objects->QueueEnable(object, enable);
}

void QueueComponent(obj::IComponent* component, bool enable) {
  if (component) obj::RequestComponentEnable(component, enable);
}

obj::CGameObject* FindObject(const char* name) {
  obj::CGameObjectManager* objects = Objects();
  return objects ? objects->GetGameObjectByName(CStringHash(name)) : nullptr;
}

// A null object yields a null part, so Init can chain lookups of scene objects that may not exist.
template <class T>
T* Part(const obj::CGameObject* object) {
  return object ? object->GetComponent<T>() : nullptr;
}

// A free system of that kind, restarted; null (the effect skipped) when none is free.
ptc::IParticleSystem* TakeSystem(const CStringHash& kind, bool restartFlag) {
  ptc::CParticleSysManager* manager = ptc::CParticleSysManager::GetInstance();
  ptc::IParticleSystem* system = manager ? manager->GetFreeParticleSystem(kind) : nullptr;
  // The grenade bursts, gas, sparks and puffs pass false; StartBlood takes its own system and
  // restarts it with true.
  if (system) system->Restart(restartFlag);
  return system;
}

void PlaceSystem(ptc::IParticleSystem* system, const plat::Vec3& at) {
  if (system) system->PlaceAt(at);
}

// Deactivates the system and nulls the caller's pointer through the reference, so Update stops
// driving it.
void LetGo(ptc::IParticleSystem*& system) {
  if (system) system->SetActive(false);
  system = nullptr;
}

void SetAlpha(gfx::CRenderer* renderer, float alpha) {
  if (!renderer) return;
  // Only the alpha changes; red, green and blue stay at full.
  const float factor[4] = {1.0f, 1.0f, 1.0f, alpha};
  renderer->SetShaderParameter(kColorFactor, kFloat4, factor);
}

// The effects steer their objects by the angles: the orientation follows them, or
// the matrix would keep the object's old facing.
void Place(gfx::CTransform* t, const plat::Vec3& position) {
  if (!t) return;
  t->position = position;
  // The effects turn their objects through yaw, pitch and roll, so the quaternion is rebuilt from
  // them before the matrix.
  t->orientation = plat::QuatRotationYawPitchRoll(t->yaw, t->pitch, t->roll);
  t->UpdateMatrix();
}

void SetUniformScale(gfx::CTransform* t, float s) {
  if (!t) return;
  t->scale = plat::Vec3(s, s, s);
  t->UpdateMatrix();
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float Random01() {
  return static_cast<float>(plat::Rand()) / static_cast<float>(plat::RAND_MAX_MS);
}

float Lerp(float a, float b, float s) { return a + (b - a) * s; }

// The shells fade from 0.8 to nothing between their fade and end times.
float ShellAlpha(float timer, float fadeAt, float endAt) {
  if (timer < fadeAt) return 0.8f;
  // Example: fadeAt 0.6, endAt 1.0, timer 0.8 gives 0.8 - 0.2 * 0.8 / 0.4 = 0.4. Every caller here
  // passes fadeAt below endAt.
  return Clamp01(0.8f - (timer - fadeAt) * 0.8f / (endAt - fadeAt));
}

// A system's alpha towards nothing over the part of the state left after `from`
// (seconds); at once when nothing is left.
void FadeOver(ptc::IParticleSystem* system, float stateTimer, float from, float length, float dt) {
  // A missing system, a timer not yet past `from`, or a system already transparent is left
  // untouched.
  if (!system || stateTimer <= from || system->alpha <= 0.0f) return;
  if (length - from <= 0.0f) {
    system->SetAlpha(0.0f);
    return;
  }
  // A linear fall: with length 2 s, from 1.5 s and dt 0.05 s, alpha drops 0.1 a frame, so an alpha
  // of 1 reaches 0 after ten frames (0.5 s), at the state's end.
  const float alpha = system->alpha - dt / (length - from);
  system->SetAlpha(alpha < 0.0f ? 0.0f : alpha);
}

}  // namespace

// The dim end of the weapon light's attenuation. The light is shown at this value and falls
// towards its loaded attenuation; when hidden it climbs back here, and once every component
// reaches it the object is queued off.
const plat::Vec3 CPlayerEffects::kLightHigh(0.0f, 10.0f, 0.0f);

const CStringHash& CPlayerEffects::GetClassName() {
  static const CStringHash name("CPlayerEffects");
  return name;
}

CPlayerEffects::~CPlayerEffects() {
  // Only the live component clears its borrowed pointers on destruction; a checkpoint copy skips
  // Reset.
  if (!IsCheckPointCopy()) Reset();
}

// --- Component ---------------------------------------------------------------------

void CPlayerEffects::Load(rapidxml::xml_node<>* element) {
  // Keys are matched by name hash; unknown keys are ignored, and a key left out keeps the field's
  // previous value.
  obj::ForEachKey(element, [this](const obj::CKey& key) {
    switch (key.NameHash()) {
      case ComputeHash("grenades_in"):
        grenadesIn = key.Float();
        break;
      case ComputeHash("grenades_explosion"):
        grenadesExplosion = key.Float();
        break;
      case ComputeHash("grenades_out"):
        grenadesOut = key.Float();
        break;
      case ComputeHash("grenades_position"):
        // An offset in the player's own frame; StartGrenadeThrow carries it into the world through
        // the player's matrix.
        grenadesPosition = plat::Vec3(key.Float("pos_X"), key.Float("pos_Y"), key.Float("pos_Z"));
        break;
      default:
        break;
    }
  });
}

// Each effect object is found by its scene name. A missing one leaves its parts null and the
// effect does nothing; Init still returns true.
bool CPlayerEffects::Init() {
  obj::CGameObject* owner = GetOwner();
  controller = Part<CPlayerController>(owner);
  transform = Part<gfx::CTransform>(owner);
  animator = Part<anm::CAnimator>(owner);

  grenades = FindObject("grenades");
  grenadesTransform = Part<gfx::CTransform>(grenades);
  grenadesAnimator = Part<anm::CAnimator>(grenades);
  grenadesRenderer = Part<gfx::CRenderer>(grenades);

  rocks = FindObject("radial_rocks_player");
  rocksTransform = Part<gfx::CTransform>(rocks);
  rocksAnimator = Part<anm::CAnimator>(rocks);
  rocksRenderer = Part<gfx::CRenderer>(rocks);

  semisphere = FindObject("semisphere");
  semisphereRenderer = Part<gfx::CRenderer>(semisphere);
  semisphereTransform = Part<gfx::CTransform>(semisphere);

  ring = FindObject("ring");
  ringRenderer = Part<gfx::CRenderer>(ring);
  ringTransform = Part<gfx::CTransform>(ring);
  crown = FindObject("crown");
  crownRenderer = Part<gfx::CRenderer>(crown);
  crownTransform = Part<gfx::CTransform>(crown);

  turbulence = FindObject("turbulence");
  turbulenceRenderer = Part<gfx::CRenderer>(turbulence);
  turbulenceTransform = Part<gfx::CTransform>(turbulence);
  return true;
}

// Clears pointers and flags only; particle systems and objects are released in Restart, not here.
void CPlayerEffects::Reset() {
  controller = nullptr;
  transform = nullptr;
  animator = nullptr;
  gasSystem = nullptr;
  grenades = nullptr;
  grenadesTransform = nullptr;
  grenadesAnimator = nullptr;
  grenadesRenderer = nullptr;
  rocks = nullptr;
  rocksTransform = nullptr;
  rocksAnimator = nullptr;
  rocksRenderer = nullptr;
  bloodSystem = nullptr;
  sparkSystems[0] = sparkSystems[1] = nullptr;
  weaponLight = nullptr;
  weaponLightLight = nullptr;
  weaponLightTransform = nullptr;
  weaponLightLookedUp = 0;
  semisphere = nullptr;
  semisphereRenderer = nullptr;
  semisphereTransform = nullptr;
  ring = crown = nullptr;
  ringRenderer = crownRenderer = nullptr;
  ringTransform = crownTransform = nullptr;
  turbulence = nullptr;
  turbulenceRenderer = nullptr;
  turbulenceTransform = nullptr;
  throwActive = exploded = grenadeShown = 0;
  rocksActive = rocksFading = 0;
  semisphereActive = 0;
}

void CPlayerEffects::Restart() {
  if (obj::CGameObject* owner = GetOwner()) {
    // The weapon renderer is found by class name and restarted too.
    if (obj::IComponent* trail = owner->GetComponent(kWeaponRenderer)) trail->Restart();
  }
  LetGo(gasSystem);
  CancelGrenadeThrow();
  StopSemisphere();
  StopRingCrown();
  StopTurbulence();
  ReleaseSparks();
  // The light is queued off and forgotten, so the next ShowWeaponLight looks it up again.
  QueueObject(weaponLight, false);
  weaponLight = nullptr;
  weaponLightLight = nullptr;
  weaponLightTransform = nullptr;
  weaponLightLookedUp = 0;
  // The blood system is only dropped, not deactivated: it plays out by itself.
  bloodSystem = nullptr;
}

void CPlayerEffects::OnAfterRestore() {
  Restart();
  // The rocks are stopped here after a checkpoint load, not on every Restart.
  if (rocksActive || rocksFading) StopRocks();
}

bool CPlayerEffects::Update(float dt) {
  // Grows every frame and is set back to 0 only by a splash, which uses it as a cooldown.
  splashTimer += dt;
  if (gasSystem) UpdateGas(dt);
  // Once the cluster has exploded, the throw stops being advanced; throwActive stays set until
  // CancelGrenadeThrow.
  if (throwActive && !exploded) UpdateGrenadeThrow();
  // blurPulse is nonzero from the pre-explosion blur until UpdateRadialBlur sees the strength
  // reach 0.
  if (blurPulse != 0.0f) UpdateRadialBlur(dt);
  if (rocksActive) {
    rocksTimer += dt;
    UpdateRocks();
  }
  if (semisphereActive) UpdateSemisphere(dt);
  if (ringCrownActive) UpdateRingCrown(dt);
  if (sparkSystems[0] || sparkSystems[1]) UpdateWeaponSparks(dt);
  if (weaponLight && weaponLight->IsEnabled()) UpdateWeaponLight(dt);
  if (bloodSystem && bloodSystem->IsActive()) {
    bloodTimer += dt;
    if (transform) PlaceSystem(bloodSystem, transform->position + plat::Vec3(0.0f, 1.0f, 0.0f));
    // After kBloodFollowTime the system stops following the player but keeps playing where it was
    // last placed.
    if (bloodTimer > kBloodFollowTime) bloodSystem = nullptr;  // it plays out by itself
  }
  return true;
}

// --- Shared ------------------------------------------------------------------------

float CPlayerEffects::StateTimer() const { return controller ? controller->stateTimer : 0.0f; }

float CPlayerEffects::StateDuration() const {
  return controller ? controller->stateDuration : 0.0f;
}

// The bone's translation is carried into world space by the player's matrix. Without a transform
// the local point comes back; without an animator, the player's origin.
plat::Vec3 CPlayerEffects::PlayerBone(const char* bone) const {
  const plat::Vec3 local = animator ? animator->GetBoneTranslation(bone) : plat::Vec3();
  return transform ? plat::TransformCoord(local, transform->world) : local;
}

// --- Gas ---------------------------------------------------------------------------

void CPlayerEffects::StartGas() {
  const float length = StateDuration();
  const float window = controller ? (controller->gasOver - controller->gasStart) * length : 0.0f;
  // The sweep starts at +pi/4 and moves pi/2 across the window. Example: gasStart 0.2, gasOver 0.7
  // and a 2 s state give a 1 s window, so the angle falls pi/2 a second and reaches -pi/4 after
  // it.
  if (window > 0.0f) {
    gasSweepAngle = kPi / 4.0f;
    gasSweepSpeed = (kPi / 2.0f) / window;
  } else {
    // A window without length sweeps its whole arc at once (no division by zero,
    // no angle that compares false with everything).
    gasSweepAngle = -kPi / 4.0f;
    gasSweepSpeed = 0.0f;
  }
  if (!gasSystem) {
    gasSystem = TakeSystem(kGasAttack, false);
    // With no free system nothing is drawn, but the sweep is still set, so ApplyGasDamage still
    // works.
    if (gasSystem) gasSystem->SetActive(true);
  }
  // Placed at once with dt 0, so the first drawn frame is already at the hand.
  if (gasSystem) UpdateGas(0.0f);
}

void CPlayerEffects::UpdateGas(float dt) {
  gasSweepAngle -= gasSweepSpeed * dt;
  PlaceSystem(gasSystem, PlayerBone("Bip01 L Hand"));
  if (transform) gasSystem->SetRotation(1, -transform->yaw);
  const float length = StateDuration();
  // The fade starts at the gasOver fraction of the state and ends with it.
  const float over = controller ? controller->gasOver * length : length;
  FadeOver(gasSystem, StateTimer(), over, length, dt);
}

void CPlayerEffects::StopGas() { LetGo(gasSystem); }

void CPlayerEffects::ApplyGasDamage() {
  obj::CGameObjectManager* objects = Objects();
  // The gas walks the enemies' manager's list in its order; without one it catches nobody.
  const IEnemyList* enemies = GetEnemyList();
  // With no enemy list, manager or transform, nobody is caught.
  if (!enemies || !objects || !transform) return;
  const size_t count = enemies->GetEnemyCount();
  for (size_t i = 0; i < count; ++i) {
    obj::CGameObject* enemy = objects->GetGameObjectById(static_cast<int>(enemies->GetEnemyId(i)));
    if (!enemy) continue;
    IEnemyFighter* victim = FindEnemyFighter(enemy);
    const gfx::CTransform* at = enemy->GetComponent<gfx::CTransform>();
    if (!victim || !at || !victim->IsActive() || victim->IsLocked()) continue;
    const float dx = at->position.x - transform->position.x;
    const float dz = at->position.z - transform->position.z;
    // Distance is measured on the ground plane only, squared to skip the root; an enemy exactly at
    // kGasRange is left out.
    if (dx * dx + dz * dz >= kGasRange * kGasRange) continue;
    const plat::Vec3 local = plat::TransformCoord(at->position, transform->inverseWorld);
    // The angle in the player's frame: 0 straight ahead, growing towards +x.
    const float a = std::atan2(local.x, local.z);
    // The caught wedge runs from the sweep angle to pi/2 and widens as the angle falls. With the
    // sweep at 0, enemies between 0 and pi/2 are caught.
    if (a < kPi / 2.0f && a > gasSweepAngle) {
      victim->RequestState(kGasDeathState, 0);
      // Caught once: the lock keeps the next frames of the sweep off it.
      victim->SetLocked(true);
    }
  }
}

// --- Grenade -----------------------------------------------------------------------

void CPlayerEffects::StartGrenadeThrow() {
  throwActive = 1;
  exploded = 0;
  grenadeShown = 0;
  // The cluster object comes on but its renderer stays off until the grenadesIn fraction of the
  // state.
  QueueObject(grenades, true);
  QueueComponent(grenadesRenderer, false);
  if (grenadesTransform && transform) {
    grenadesTransform->yaw = transform->yaw;
    // The yaw is set before Place, which rebuilds the orientation from it.
    Place(grenadesTransform, plat::TransformCoord(grenadesPosition, transform->world));
  }
  if (grenadesAnimator) grenadesAnimator->ExecuteAction(kGrenadesAnim, 1.0f, 0.25f, 0.25f, true);
}

void CPlayerEffects::UpdateGrenadeThrow() {
  const float timer = StateTimer();
  const float length = StateDuration();
  // Run every frame before the show and burst checks, so the cluster's animation matches the throw
  // even while it is hidden.
  if (grenadesAnimator && length > 0.0f) KeepThrowInStep(grenadesAnimator, timer / length);
  // The cluster is shown once per throw, at grenadesIn * length.
  if (!grenadeShown && grenadesRenderer && !grenadesRenderer->IsEnabled() &&
      timer >= grenadesIn * length) {
    grenadeShown = 1;
    QueueComponent(grenadesRenderer, true);
    if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance())
      audio->PlaySound(kGrunts[plat::Rand() % 4], false);
  }
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  // The blur starts 0.05 s before the burst, and only if no pulse is already running.
  if (timer >= grenadesExplosion * length - 0.05f && blurPulse == 0.0f && render) {
    render->filmLookTail.Set({0.5f, 0.5f});  // the radial blur's centre
    render->radialBlurStrength.Set(0.2f);
    render->radialBlur.Set(true);
    blurPulse = 1.0f;
    blurRising = 1;
  }
  // Setting exploded stops Update from calling this again, so the bursts fire once per throw.
  if (timer >= grenadesExplosion * length) {
    exploded = 1;
    QueueComponent(grenadesRenderer, false);
    ExplodeGrenade();
  }
}

void CPlayerEffects::ExplodeGrenade() {
  if (!grenadesAnimator || !grenadesTransform) return;
  sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance();
  static const char* const kBooms[3] = {"grenade_explosion_01", "grenade_explosion_02",
                                        "grenade_explosion_03"};
  // Burst i sits on the cluster bone "granade0i". Each burst takes an explosion system (skipped if
  // none is free) and posts an explosion event at that point.
  for (int i = 0; i < kGrenadeBursts; ++i) {
    char bone[24];
    std::snprintf(bone, sizeof(bone), "granade0%d", i);
    const plat::Vec3 at =
        plat::TransformCoord(grenadesAnimator->GetBoneTranslation(bone), grenadesTransform->world);
    PlaceSystem(TakeSystem(kExplosion, false), at);
    evn::PostOrRelease(evn::CEventExplosion::New(kPlayerName, at, kExplosionRange));
    // Sound only on bursts 0, 3 and 7, with grunt-free booms 1, 2 and 3 respectively; every other
    // burst is silent.
    const int boom = i == 0 ? 0 : (i == 3 ? 1 : (i == 7 ? 2 : -1));
    if (boom >= 0 && audio) {
      const sfx::ChannelHandle channel = audio->PlaySound(kBooms[boom], false);
      if (channel) {
        audio->SetSound3DPosition(channel, at, plat::Vec3());
        audio->SetSound3DParams(channel, 25.0f, 75.0f);
      }
    }
  }
}

void CPlayerEffects::CancelGrenadeThrow() {
  throwActive = 0;
  if (grenadesAnimator) {
    // The locked action is removed before the actions are cleared, so a later StartGrenadeThrow
    // starts the animation afresh.
    grenadesAnimator->RemoveLockedAction(kGrenadesAnim, 0.0f, true);
    grenadesAnimator->ClearActions();
  }
  QueueObject(grenades, false);
}

void CPlayerEffects::UpdateRadialBlur(float dt) {
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  if (!render) {
    blurPulse = 0.0f;
    return;
  }
  // The render thread takes the strength with the next commit.
  float strength = render->radialBlurStrength.pending;
  // Reaching 0 or below switches the blur off and ends the pulse, ready to rise again next time.
  if (strength <= 0.0f) {
    render->radialBlur.Set(false);
    blurPulse = 0.0f;
    blurRising = 1;
  } else if (blurRising) {
    if (strength > 1.1f) {
      blurRising = 0;
    } else {
      // Rises 12 per second until above 1.1, then falls 5 per second. At 60 fps it climbs from 0.2
      // to 1.2 in five frames and then needs about fifteen frames (0.25 s) to reach 0.
      strength += 12.0f * dt;
    }
  } else {
    strength -= 5.0f * dt;
  }
  // Set only on a change, so the pulse's last value is not resent every frame.
  if (strength != render->radialBlurStrength.pending) render->radialBlurStrength.Set(strength);
}

// --- Blood -------------------------------------------------------------------------

void CPlayerEffects::StartBlood() {
  ptc::CParticleSysManager* manager = ptc::CParticleSysManager::GetInstance();
  ptc::IParticleSystem* system = manager ? manager->GetFreeParticleSystem(kBlood) : nullptr;
  if (!system) return;
  if (transform) PlaceSystem(system, transform->position + plat::Vec3(0.0f, 1.0f, 0.0f));
  system->Restart(true);
  bloodSystem = system;
  bloodTimer = 0.0f;
}

void CPlayerEffects::SplashBlood(const plat::Vec3& direction) {
  // At most one splash per kSplashInterval; splashTimer is counted in Update.
  if (splashTimer <= kSplashInterval) return;
  splashTimer = 0.0f;
  const float r = Random01();
  // A red between 210 and 180 goes in bits 16 to 23 under an opaque top byte: r = 0.5 gives 195,
  // so 0xFFC30000.
  const uint32_t red = static_cast<uint32_t>(Lerp(210.0f, 180.0f, r));
  const uint32_t colour = 0xFF000000u | (red << 16);
  const float size = Lerp(1.0f, 1.5f, Random01());
  const float life = Lerp(15.0f, 20.0f, Random01());
  int group = 0;
  if (lgc::CScriptManager* scripts = lgc::CScriptManager::GetInstance())
    group = scripts->GetGlobalInt("main_zone");
  gfx::CDecalManager* decals = gfx::CDecalManager::GetInstance();
  if (!decals || !transform) return;
  const plat::Vec3 from = transform->position;
  // One decal lands 2 units along the direction; a larger one lands where a 3-unit ray from the
  // player hits.
  decals->AddDecalAt(from + direction * 2.0f, colour, size, group, life, 0.4f, 5.0f);
  plat::Vec3 hit;
  phy::CCollisionManager* collision = phy::CCollisionManager::GetInstance();
  if (collision && collision->RayTest(from, from + direction * 3.0f, hit))
    decals->AddDecalAt(hit, colour, Lerp(1.5f, 2.0f, Random01()), group, life, 0.4f, 5.0f);
}

// --- Weapon light ------------------------------------------------------------------

void CPlayerEffects::LookUpWeaponLight() {
  // Marked before the lookup, so a light that is not found is not searched for again until Restart
  // clears the mark.
  weaponLightLookedUp = 1;
  weaponLight = FindObject("pl_arma");
  weaponLightLight = Part<lig::CLight>(weaponLight);
  weaponLightTransform = Part<gfx::CTransform>(weaponLight);
  if (!weaponLightLight || !weaponLightTransform) {
    weaponLight = nullptr;
    weaponLightLight = nullptr;
    weaponLightTransform = nullptr;
    return;
  }
  // The light's own attenuation is the bright end the shown light falls to.
  lightLow = weaponLightLight->attenuation;
}

void CPlayerEffects::ShowWeaponLight() {
  if (!weaponLightLookedUp) LookUpWeaponLight();
  if (!weaponLight) return;
  QueueObject(weaponLight, true);
  // Starts at kLightHigh and moves down by kLightRate a second towards lightLow.
  lightRate = plat::Vec3(0.0f, -kLightRate, 0.0f);
  weaponLightLight->attenuation = kLightHigh;
}

void CPlayerEffects::HideWeaponLight() {
  // Reversing the rate makes UpdateWeaponLight climb back to kLightHigh, then queue the object
  // off.
  if (weaponLight) lightRate = plat::Vec3(0.0f, kLightRate, 0.0f);
}

void CPlayerEffects::UpdateWeaponLight(float dt) {
  if (!weaponLightLight || !weaponLightTransform) return;
  Place(weaponLightTransform, PlayerBone("Bone01"));
  lig::CLight& light = *weaponLightLight;
  // A shadowing light that moves needs new views: cube matrices for a point light, or a new
  // direction to its target, kept as it was when the target is at the light.
  if (light.behaviour == lig::kBehaviourShadows) {
    if (light.type == lig::kLightPoint) {
      gfx::ComputeCubeViewMatrices(weaponLightTransform->position, light.cubeViews);
    } else {
      const plat::Vec3 d = light.target - weaponLightTransform->position;
      if (plat::Length(d) > 1e-6f) light.direction = plat::Normalize(d);
    }
  }
  float* att[3] = {&light.attenuation.x, &light.attenuation.y, &light.attenuation.z};
  const float rate[3] = {lightRate.x, lightRate.y, lightRate.z};
  const float high[3] = {kLightHigh.x, kLightHigh.y, kLightHigh.z};
  const float low[3] = {lightLow.x, lightLow.y, lightLow.z};
  bool allHigh = true;
  // Each component moves by its rate and is clamped between its bright and dim ends.
  for (int i = 0; i < 3; ++i) {
    float& v = *att[i];
    v += rate[i] * dt;
    if (v > high[i]) v = high[i];
    if (v < low[i]) v = low[i];
    if (v != high[i]) allHigh = false;
  }
  // Only a light back at the dim end on all three components is queued off.
  if (allHigh) QueueObject(weaponLight, false);
}

// --- Second auto attack ------------------------------------------------------------

void CPlayerEffects::StartWeaponSparks() {
  // Fills empty slots only; a system already held is kept.
  for (ptc::IParticleSystem*& slot : sparkSystems) {
    if (slot) continue;
    slot = TakeSystem(kArma, false);
    if (slot) slot->SetActive(true);
  }
  UpdateWeaponSparks(0.0f);
  // FadeOver leaves the sparks alone until the state timer passes this length, and blanks them at
  // once if the state's duration has not grown since.
  sparksLength = StateDuration();
}

void CPlayerEffects::UpdateWeaponSparks(float dt) {
  const float timer = StateTimer();
  const float length = StateDuration();
  for (int i = 0; i < 2; ++i) {
    ptc::IParticleSystem* system = sparkSystems[i];
    if (!system) continue;
    PlaceSystem(system, PlayerBone(kSparkBones[i]));
    if (transform) system->SetRotation(1, -transform->yaw);
    FadeOver(system, timer, sparksLength, length, dt);
  }
}

void CPlayerEffects::ReleaseSparks() {
  LetGo(sparkSystems[0]);
  LetGo(sparkSystems[1]);
}

void CPlayerEffects::StartTurbulence() {
  turbulenceActive = 1;
  turbulenceTimer = 0.0f;
  turbulenceAngle = 0.0f;
  SetAlpha(turbulenceRenderer, 0.8f);
  SetUniformScale(turbulenceTransform, 0.8f);
}

void CPlayerEffects::UpdateTurbulence(float dt) {
  if (!turbulenceActive) return;
  turbulenceTimer += dt;
  // Hidden for 0.3 s, then shown and spun, fading from 0.6 s and stopped at 1.0 s.
  constexpr float kShow = 0.3f, kFade = 0.6f, kEnd = 1.0f;
  if (turbulenceTimer >= kEnd) {
    StopTurbulence();
    return;
  }
  if (turbulenceTimer < kShow) return;
  if (turbulence && !turbulence->IsEnabled()) QueueObject(turbulence, true);
  if (turbulenceTransform && transform) {
    // Adds degrees each frame: 9 plus 90 a second, so 10.5 degrees a frame at 60 fps. The pitch is
    // then taken in radians.
    turbulenceAngle += 9.0f + 90.0f * dt;
    turbulenceTransform->yaw = transform->yaw - kPi / 2.0f;
    turbulenceTransform->pitch = turbulenceAngle * kDegrees;
    Place(turbulenceTransform, transform->position + plat::Vec3(0.0f, 1.1f, 0.0f));
  }
  SetAlpha(turbulenceRenderer, ShellAlpha(turbulenceTimer, kFade, kEnd));
}

void CPlayerEffects::StopTurbulence() {
  QueueObject(turbulence, false);
  turbulenceActive = 0;
  turbulenceTimer = 0.0f;
}

// --- Ring and crown (X5) -----------------------------------------------------------

void CPlayerEffects::StartRingCrown() {
  ringCrownActive = 1;
  ringCrownTimer = 0.0f;
  SetAlpha(ringRenderer, 0.8f);
  SetAlpha(crownRenderer, 0.8f);
  SetUniformScale(ringTransform, 0.25f);
  SetUniformScale(crownTransform, 0.25f);
}

void CPlayerEffects::UpdateRingCrown(float dt) {
  constexpr float kShow = 1.2f, kFade = 1.3f, kEnd = 1.4f;
  // Taken before the timer advances, so the frame that crosses kShow is seen once: the puff and
  // the starting yaw happen only then.
  const bool before = ringCrownTimer < kShow;
  ringCrownTimer += dt;
  if (ringCrownTimer >= kEnd) {
    StopRingCrown();
    return;
  }
  if (ringCrownTimer < kShow || !transform) return;
  if (before) {
    const plat::Mat4& w = transform->world;
    // The third row of the player's matrix is his forward direction; the puff goes half a unit
    // ahead.
    const plat::Vec3 ahead(w(2, 0), w(2, 1), w(2, 2));
    if (ptc::IParticleSystem* puf = TakeSystem(kPufSmall, false)) {
      PlaceSystem(puf, transform->position + ahead * 0.5f);
      puf->SetActive(true);
    }
    // The shells spin from the player's facing.
    if (ringTransform) ringTransform->yaw = transform->yaw;
    if (crownTransform) crownTransform->yaw = transform->yaw;
  }
  const float alpha = ShellAlpha(ringCrownTimer, kFade, kEnd);
  if (ring && !ring->IsEnabled()) QueueObject(ring, true);
  if (crown && !crown->IsEnabled()) QueueObject(crown, true);
  if (ringTransform) {
    ringTransform->yaw += kPi / 2.0f * dt;
    // Scale grows 11 a second from 0.25 only while shown, from 1.2 s to 1.4 s, so it reaches about
    // 2.45.
    ringTransform->scale = ringTransform->scale + plat::Vec3(11.0f, 11.0f, 11.0f) * dt;
    Place(ringTransform, transform->position + plat::Vec3(0.0f, 0.65f, 0.0f));
  }
  if (crownTransform) {
    crownTransform->yaw -= kPi / 2.0f * dt;
    crownTransform->scale = crownTransform->scale + plat::Vec3(11.0f, 11.0f, 11.0f) * dt;
    Place(crownTransform, transform->position);
  }
  SetAlpha(ringRenderer, alpha);
  SetAlpha(crownRenderer, alpha);
}

void CPlayerEffects::StopRingCrown() {
  QueueObject(ring, false);
  QueueObject(crown, false);
  ringCrownActive = 0;
  ringCrownTimer = 0.0f;
}

// --- Rocks and semisphere (Y3) -----------------------------------------------------

void CPlayerEffects::StartRocks() {
  rocksActive = 1;
  rocksFading = 0;
  rocksTimer = 0.0f;
  QueueObject(rocks, true);
  // The rocks object comes on with its renderer off until ShowRocks places and shows it.
  QueueComponent(rocksRenderer, false);
  if (rocksAnimator) {
    rocksAnimator->ExecuteAction(kRocksAnim, 1.0f, 0.0f, 0.0f, true);
    // The fade starts half a second before the rock animation ends.
    rocksFadeStart = rocksAnimator->GetAnimationDuration(kRocksAnim) - 0.5f;
  }
  SetAlpha(rocksRenderer, 1.0f);
}

void CPlayerEffects::ShowRocks() {
  QueueComponent(rocksRenderer, true);
  if (rocksTransform && transform) {
    rocksTransform->yaw = transform->yaw;
    Place(rocksTransform, transform->position);
  }
}

void CPlayerEffects::UpdateRocks() {
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  // On the first fading frame the renderer's items move to render list 1 and take the alpha
  // technique; StopRocks puts both back.
  if (!rocksFading && rocksTimer > rocksFadeStart) {
    if (render && rocksRenderer && !rocksRenderer->GetItems().empty())
      render->QueueMoveToRenderList1(rocksRenderer->GetItems());
    if (rocksRenderer) rocksRenderer->SetTechnique(kSkinTechAlpha);
    rocksFading = 1;
  }
  if (!rocksFading) return;
  // Alpha falls 2 a second: 0.25 s into the fade it is 0.5, and it reaches 0 at the animation's
  // end.
  const float alpha = Clamp01(1.0f - 2.0f * (rocksTimer - rocksFadeStart));
  SetAlpha(rocksRenderer, alpha);
  if (alpha <= 0.0f) StopRocks();
}

void CPlayerEffects::StopRocks() {
  // The items go back to list 0 only if the fade moved them out.
  if (rocksFading) {
    gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
    if (render && rocksRenderer && !rocksRenderer->GetItems().empty())
      render->QueueMoveToRenderList0(rocksRenderer->GetItems());
    rocksFading = 0;
  }
  rocksActive = 0;
  if (rocksAnimator) {
    rocksAnimator->RemoveLockedAction(kRocksAnim, 0.0f, true);
    rocksAnimator->ClearActions();
  }
  QueueObject(rocks, false);
  if (rocksRenderer) rocksRenderer->SetTechnique(kSkinTech);
}

void CPlayerEffects::StartSemisphere() {
  semisphereActive = 1;
  semisphereTimer = 0.0f;
  SetAlpha(semisphereRenderer, 0.8f);
  SetUniformScale(semisphereTransform, 0.25f);
}

void CPlayerEffects::UpdateSemisphere(float dt) {
  constexpr float kShow = 1.25f, kFade = 1.35f, kEnd = 1.45f;
  const bool before = semisphereTimer < kShow;
  semisphereTimer += dt;
  if (semisphereTimer >= kEnd) {
    StopSemisphere();
    return;
  }
  if (semisphereTimer < kShow || !transform) return;
  if (before) {
    if (ptc::IParticleSystem* puf = TakeSystem(kPufBig, false)) {
      PlaceSystem(puf, transform->position);
      puf->SetActive(true);
    }
    if (semisphereTransform) semisphereTransform->yaw = transform->yaw;
  }
  if (semisphere && !semisphere->IsEnabled()) QueueObject(semisphere, true);
  if (semisphereTransform) {
    semisphereTransform->yaw += kPi / 2.0f * dt;
    // Grows 11 a second while shown, from 1.25 s to 1.45 s, spinning a quarter turn a second; it
    // fades from 1.35 s.
    semisphereTransform->scale = semisphereTransform->scale + plat::Vec3(11.0f, 11.0f, 11.0f) * dt;
    Place(semisphereTransform, transform->position);
  }
  SetAlpha(semisphereRenderer, ShellAlpha(semisphereTimer, kFade, kEnd));
}

void CPlayerEffects::StopSemisphere() {
  QueueObject(semisphere, false);
  semisphereActive = 0;
  semisphereTimer = 0.0f;
}

}  // namespace vd
