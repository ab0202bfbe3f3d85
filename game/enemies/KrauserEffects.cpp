/*
 * Runs the boss's visual effects: two rock sets that animate and then fade, a beam-wave shell, a
 * ground-kick ring and crown, and a blood particle system. Init finds the boss's own transform and
 * animator plus five effect objects by fixed names. Start calls arm an effect, Place calls show
 * rocks at the boss, and Update advances whatever is active each frame. Fading rocks move their
 * render items to a blended list with an alpha technique and move back when stopped. Restart
 * cancels the rocks, beam wave and kick, and the restore hooks keep fading rocks consistent across
 * a checkpoint.
 */
#include "game/enemies/KrauserEffects.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"

namespace vd {

namespace {

constexpr int kFloat4 = 5;
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

const CStringHash kKrauserType("CKrauser");
const CStringHash kTrailType("CWeaponRenderer");
const CStringHash kColorFactor("gColorFactor");
const CStringHash kSkinTech("skin_tech");
const CStringHash kSkinTechAlpha("skin_tech_alpha");
const CStringHash kRadialRocksAnim("radial_rocks_beam_wave");
const CStringHash kLineRocksAnim("line_rocks_ground_beam");
const CStringHash kPufBig("puf_big");
const CStringHash kPufSmall("puf_small");
const CStringHash kPufLine("puf_line");
const CStringHash kBlood("krauser_blood");

const char* const kRadialRocksName = "radial_rocks_krauser";
const char* const kLineRocksName = "line_rocks_krauser";
const char* const kSemisphereName = "semisphere_krauser";
const char* const kRingName = "ring_krauser";
const char* const kCrownName = "crown_krauser";

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Enabling is queued through the object manager, not applied at once; a null object or a missing
// manager does nothing.
void QueueObject(obj::CGameObject* object, bool enable) {
  obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance();
  if (object && objects) objects->QueueEnable(object, enable);
}

void QueueComponent(obj::IComponent* component, bool enable) {
  if (component) obj::RequestComponentEnable(component, enable);
}

// Alpha is clamped to [0, 1], so fade formulas that run past their end give 0 rather than a
// negative alpha.
void SetColour(gfx::CRenderer* renderer, float r, float g, float b, float a) {
  if (!renderer) return;
  const float colour[4] = {r, g, b, Clamp01(a)};
  renderer->SetShaderParameter(kColorFactor, kFloat4, colour);
}

// Only a registered renderer that has items can be moved between render lists.
bool InRenderLists(const gfx::CRenderer* renderer) {
  return renderer && renderer->IsRegistered() && !renderer->GetItems().empty();
}

// Turns by `degrees` and rebuilds the matrices; the sum in double, as every angle here.
void Turn(gfx::CTransform* t, double degrees) {
  if (t) t->SetYaw(static_cast<float>(static_cast<double>(t->yaw) + degrees * kDegrees));
}

// Adds to every axis without rebuilding the matrix; callers call UpdateMatrix afterwards.
void Grow(gfx::CTransform* t, float amount) {
  if (t) t->scale = t->scale + plat::Vec3(amount, amount, amount);
}

// Unlike Grow, this rebuilds the matrix at once.
void SetScale(gfx::CTransform* t, float s) {
  if (!t) return;
  t->scale = plat::Vec3(s, s, s);
  t->UpdateMatrix();
}

void Put(gfx::CTransform* t, const plat::Vec3& at) {
  if (!t) return;
  t->position = at;
  t->UpdateMatrix();
}

// A free system of that kind restarted at the point and running; none: not shown.
ptc::IParticleSystem* Puff(const CStringHash& kind, const plat::Vec3& at) {
  ptc::CParticleSysManager* manager = ptc::CParticleSysManager::GetInstance();
  ptc::IParticleSystem* system = manager ? manager->GetFreeParticleSystem(kind) : nullptr;
  if (!system) return nullptr;
  // The system is restarted before it is placed and activated.
  system->Restart(false);
  system->PlaceAt(at);
  system->SetActive(true);
  return system;
}

// Gives null when the manager or the named object is missing.
obj::CGameObject* FindObject(const char* name) {
  obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance();
  return objects ? objects->GetGameObjectByName(CStringHash(name)) : nullptr;
}

// Every pointer stays null when the named object is missing, and later calls check each one.
void Bind(CKrauserEffects::SRocks& rocks, const char* name) {
  rocks.object = FindObject(name);
  rocks.transform = rocks.object ? rocks.object->GetComponent<gfx::CTransform>() : nullptr;
  rocks.animator = rocks.object ? rocks.object->GetComponent<anm::CAnimator>() : nullptr;
  rocks.renderer = rocks.object ? rocks.object->GetComponent<gfx::CRenderer>() : nullptr;
}

void Bind(CKrauserEffects::SShell& shell, const char* name) {
  shell.object = FindObject(name);
  shell.renderer = shell.object ? shell.object->GetComponent<gfx::CRenderer>() : nullptr;
  shell.transform = shell.object ? shell.object->GetComponent<gfx::CTransform>() : nullptr;
}

}  // namespace

const CStringHash& CKrauserEffects::GetClassName() {
  static const CStringHash name("CKrauserEffects");
  return name;
}

CKrauserEffects::~CKrauserEffects() {
  if (!IsCheckPointCopy()) Reset();
}

// The boss component, transform and animator come from the owner itself; the effect objects are
// separate, found by name.
bool CKrauserEffects::Init() {
  obj::CGameObject* owner = GetOwner();
  m_boss = owner ? owner->GetComponent(kKrauserType) : nullptr;
  m_transform = owner ? owner->GetComponent<gfx::CTransform>() : nullptr;
  m_animator = owner ? owner->GetComponent<anm::CAnimator>() : nullptr;
  Bind(m_radial, kRadialRocksName);
  Bind(m_line, kLineRocksName);
  Bind(m_semisphere, kSemisphereName);
  Bind(m_ring, kRingName);
  Bind(m_crown, kCrownName);
  return true;
}

void CKrauserEffects::Reset() {
  m_boss = nullptr;
  m_transform = nullptr;
  m_animator = nullptr;
  m_radial = SRocks();
  m_line = SRocks();
  m_blood = nullptr;
  m_beamWaveActive = 0;
  m_semisphere = SShell();
  m_beamWaveTimer = 0.0f;
  m_groundKickActive = 0;
  m_ring = SShell();
  m_crown = SShell();
  m_groundKickTimer = 0.0f;
}

// The boss calls this on each real state change. It restarts the trail component and cancels the
// rocks, beam wave and ground kick; the blood system is left alone.
void CKrauserEffects::Restart() {
  if (obj::CGameObject* owner = GetOwner())
    if (obj::IComponent* trail = owner->GetComponent(kTrailType)) trail->Restart();
  StopRocks(m_radial, kRadialRocksAnim);
  StopRocks(m_line, kLineRocksAnim);
  StopGroundKick();
  m_beamWaveActive = 0;
  QueueObject(m_semisphere.object, false);
  m_beamWaveTimer = 0.0f;
}

bool CKrauserEffects::Update(float dt) {
  // Rock timers run only while their set is active; the beam wave and kick advance their own
  // timers inside their updates.
  if (m_radial.active) {
    m_radial.timer += dt;
    UpdateRocks(m_radial, kRadialFade, kRadialRocksAnim);
  }
  if (m_line.active) {
    m_line.timer += dt;
    UpdateRocks(m_line, kLineFade, kLineRocksAnim);
  }
  if (m_beamWaveActive) UpdateBeamWave(dt);
  if (m_groundKickActive) UpdateGroundKick(dt);
  return true;
}

// --- Rocks ----------------------------------------------------------------------------

void CKrauserEffects::StartRadialRocks() { StartRocks(m_radial, kRadialRocksAnim, kRadialFade); }

// Passing 0 makes line rocks fade only after their animation's full duration; radial rocks start
// fading kRadialFade before their end.
void CKrauserEffects::StartLineRocks() { StartRocks(m_line, kLineRocksAnim, 0.0f); }

void CKrauserEffects::PlaceRadialRocks() { PlaceRocks(m_radial, BossPosition()); }

// The line puff is turned by minus the boss yaw about its axis 1, while the rocks take the boss's
// yaw and position.
void CKrauserEffects::PlaceLineRocks() {
  const plat::Vec3 at = BossPosition();
  QueueComponent(m_line.renderer, true);
  if (ptc::IParticleSystem* puff = Puff(kPufLine, at)) puff->SetRotation(1, -BossYaw());
  if (m_line.transform) {
    m_line.transform->SetYaw(BossYaw());
    Put(m_line.transform, at);
  }
}

void CKrauserEffects::StartRocks(SRocks& rocks, const CStringHash& animation, float fadeBefore) {
  // A start during a fade: the entries must leave the particles before the next
  // fade moves them there again.
  if (rocks.fading) DrawRocks(rocks, false);
  // The object is enabled but its renderer is queued off until a Place call shows it.
  rocks.active = 1;
  rocks.fading = 0;
  rocks.timer = 0.0f;
  QueueObject(rocks.object, true);
  QueueComponent(rocks.renderer, false);
  float duration = 0.0f;
  if (rocks.animator) {
    rocks.animator->ExecuteAction(animation, 1.0f, 0.0f, 0.0f, true);
    duration = rocks.animator->GetAnimationDuration(animation);
  }
  // Example: a 3 s animation with fadeBefore 1 fades from 2 s on; without an animator the duration
  // is 0, so fading begins on the first update.
  rocks.fadeStart = duration - fadeBefore;
  SetColour(rocks.renderer, 1.0f, 1.0f, 1.0f, 1.0f);
}

void CKrauserEffects::PlaceRocks(SRocks& rocks, const plat::Vec3& at) {
  QueueComponent(rocks.renderer, true);
  if (!rocks.transform) return;
  rocks.transform->SetYaw(BossYaw());
  Put(rocks.transform, at);
}

void CKrauserEffects::UpdateRocks(SRocks& rocks, float fadeLength, const CStringHash& animation) {
  // The first frame past fadeStart moves the items to the blended list once; the fading flag keeps
  // that from repeating.
  if (!rocks.fading && rocks.timer > rocks.fadeStart) {
    DrawRocks(rocks, true);
    rocks.fading = 1;
  }
  if (!rocks.fading) return;
  // Alpha falls linearly from 1: with fadeStart 2 and fadeLength 1 it is 0.5 at timer 2.5, and the
  // rocks stop once it reaches 0.
  const float alpha = Clamp01(1.0f - (rocks.timer - rocks.fadeStart) / fadeLength);
  SetColour(rocks.renderer, 1.0f, 1.0f, 1.0f, alpha);
  if (alpha <= 0.0f) StopRocks(rocks, animation);
}

void CKrauserEffects::StopRocks(SRocks& rocks, const CStringHash& animation) {
  // A fading set first returns its items to list 0, so the render lists match the non-fading
  // state.
  if (rocks.fading) {
    DrawRocks(rocks, false);
    rocks.fading = 0;
  }
  rocks.active = 0;
  if (rocks.animator) {
    // The locked animation is removed and all other actions cleared before the object is hidden.
    rocks.animator->RemoveLockedAction(animation, 0.0f, true);
    rocks.animator->ClearActions();
  }
  QueueObject(rocks.object, false);
  if (rocks.renderer) rocks.renderer->SetTechnique(kSkinTech);
}

void CKrauserEffects::DrawRocks(const SRocks& rocks, bool blended) {
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  // Fading uses list 1 with the alpha technique, otherwise list 0 with the plain one; the
  // technique is set even when no move is possible.
  if (render && InRenderLists(rocks.renderer)) {
    if (blended)
      render->QueueMoveToRenderList1(rocks.renderer->GetItems());
    else
      render->QueueMoveToRenderList0(rocks.renderer->GetItems());
  }
  if (rocks.renderer) rocks.renderer->SetTechnique(blended ? kSkinTechAlpha : kSkinTech);
}

// Fading rocks go back to list 0 before a checkpoint restore; OnAfterRestore moves them to the
// blended list again, so the lists match the restored fading flags.
void CKrauserEffects::OnBeforeRestore() {
  for (const SRocks* rocks : {&m_radial, &m_line})
    if (rocks->fading) DrawRocks(*rocks, false);
}

void CKrauserEffects::OnAfterRestore() {
  for (const SRocks* rocks : {&m_radial, &m_line})
    if (rocks->fading) DrawRocks(*rocks, true);
}

// --- Beam wave ----------------------------------------------------------------------------

void CKrauserEffects::StartBeamWave() {
  m_beamWaveActive = 1;
  m_beamWaveTimer = 0.0f;
  // The shell starts at kStartScale but is shown only once the timer reaches kBeamShow.
  SetColour(m_semisphere.renderer, 0.7f, 0.0f, 0.45f, kShellAlpha);
  SetScale(m_semisphere.transform, kStartScale);
}

void CKrauserEffects::UpdateBeamWave(float dt) {
  m_beamWaveTimer += dt;
  if (m_beamWaveTimer < kBeamShow) return;
  QueueObject(m_semisphere.object, true);
  // The big puff fires once, on the frame the timer first crosses kBeamShow.
  if (m_beamWaveTimer - dt < kBeamShow) Puff(kPufBig, BossPosition());
  if (gfx::CTransform* t = m_semisphere.transform) {
    // The shell is placed kBeamAhead along row 2 of the boss's world matrix, then turned and grown
    // each frame.
    t->position = BossPosition() + BossAxis(2) * kBeamAhead;
    t->UpdateMatrix();
    Turn(t, dt * -kSpin);
    Grow(t, dt * kGrowth);
    t->UpdateMatrix();
  }
  // Alpha falls linearly from kShellAlpha at kBeamFade to 0 at kBeamEnd; SetColour clamps any
  // overshoot.
  if (m_beamWaveTimer >= kBeamFade)
    SetColour(m_semisphere.renderer, 0.7f, 0.0f, 0.45f,
              kShellAlpha - (m_beamWaveTimer - kBeamFade) * kShellAlpha / (kBeamEnd - kBeamFade));
  // At kBeamEnd the shell is hidden and the timer cleared, so the wave can start again.
  if (m_beamWaveTimer >= kBeamEnd) {
    m_beamWaveActive = 0;
    QueueObject(m_semisphere.object, false);
    m_beamWaveTimer = 0.0f;
  }
}

// --- Ground kick ------------------------------------------------------------------------------

void CKrauserEffects::StartGroundKick() {
  m_groundKickActive = 1;
  m_groundKickTimer = 0.0f;
  // The ring and crown share the same colour and start scale.
  for (SShell* shell : {&m_ring, &m_crown}) {
    SetColour(shell->renderer, 0.85f, 0.0f, 0.08f, kShellAlpha);
    SetScale(shell->transform, kStartScale);
  }
}

void CKrauserEffects::UpdateGroundKick(float dt) {
  m_groundKickTimer += dt;
  if (m_groundKickTimer < kKickShow) return;
  const plat::Vec3 boss = BossPosition();
  // One small puff goes half a unit along rows 0 and 2 of the boss matrix, only on the crossing
  // frame.
  if (m_groundKickTimer - dt < kKickShow)
    Puff(kPufSmall, boss + BossAxis(0) * 0.5f + BossAxis(2) * 0.5f);
  QueueObject(m_ring.object, true);
  QueueObject(m_crown.object, true);
  // The ring sits 0.4 units above the boss and the crown at his position; the two spin in opposite
  // directions.
  Put(m_ring.transform, boss + plat::Vec3(0.0f, 0.4f, 0.0f));
  Put(m_crown.transform, boss);
  Turn(m_ring.transform, dt * -kSpin);
  Turn(m_crown.transform, dt * kSpin);
  for (SShell* shell : {&m_ring, &m_crown}) {
    Grow(shell->transform, dt * kGrowth);
    if (shell->transform) shell->transform->UpdateMatrix();
  }
  // Both shells fade linearly from kShellAlpha at kKickFade to 0 at kKickEnd.
  if (m_groundKickTimer >= kKickFade) {
    const float alpha =
        kShellAlpha - (m_groundKickTimer - kKickFade) * kShellAlpha / (kKickEnd - kKickFade);
    SetColour(m_ring.renderer, 0.85f, 0.0f, 0.08f, alpha);
    SetColour(m_crown.renderer, 0.85f, 0.0f, 0.08f, alpha);
  }
  if (m_groundKickTimer >= kKickEnd) StopGroundKick();
}

// Restart also calls this, so a kick can be cut short at any time.
void CKrauserEffects::StopGroundKick() {
  QueueObject(m_ring.object, false);
  QueueObject(m_crown.object, false);
  m_groundKickActive = 0;
  m_groundKickTimer = 0.0f;
}

// --- Blood ------------------------------------------------------------------------------------

void CKrauserEffects::ShowBlood() {
  // The blood system is taken from the manager once and kept; when none is free nothing shows, and
  // the next call tries again.
  if (!m_blood) {
    ptc::CParticleSysManager* manager = ptc::CParticleSysManager::GetInstance();
    m_blood = manager ? manager->GetFreeParticleSystem(kBlood) : nullptr;
    if (!m_blood) return;
  }
  PlaceBlood();
  m_blood->Restart(true);
}

void CKrauserEffects::PlaceBlood() {
  // The blood is placed 1.5 units above the boss.
  if (m_blood) m_blood->PlaceAt(BossPosition() + plat::Vec3(0.0f, 1.5f, 0.0f));
}

// --- The boss -----------------------------------------------------------------------------------

plat::Vec3 CKrauserEffects::BossPosition() const {
  // Gives the origin when the boss transform is missing.
  return m_transform ? m_transform->position : plat::Vec3(0.0f, 0.0f, 0.0f);
}

// Returns the given row of the boss's world matrix, or a zero vector without a transform.
plat::Vec3 CKrauserEffects::BossAxis(int row) const {
  if (!m_transform) return plat::Vec3(0.0f, 0.0f, 0.0f);
  const plat::Mat4& w = m_transform->world;
  return plat::Vec3(w.m[row][0], w.m[row][1], w.m[row][2]);
}

float CKrauserEffects::BossYaw() const { return m_transform ? m_transform->yaw : 0.0f; }

}  // namespace vd
