// The fighter's events and what it suffers: hits, waves, the fatality window,
// death and corpse.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioManager.h"
#include "engine/collision/CharacterCollider.h"
#include "engine/collision/CollisionManager.h"
#include "engine/core/EngineNames.h"
#include "engine/core/Utils.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/input/InputManager.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/decals/DecalManager.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/EnemyNames.h"
#include "game/player/ComboController.h"
#include "game/player/FightSlotMgr.h"
#include "game/player/PlayerController.h"
#include "game/player/WeaponController.h"
#include "platform/crt/Crt.h"
#include "platform/math/Math.h"

namespace vd {

namespace {

// Marks the player: the shock-wave attacker name, the explosion source and the collision class of
// the player's body are each compared with this hash.
const CStringHash kPlayerSource("player");
const CStringHash kPufSmall("puf_small");
const CStringHash kSplash("splash");
const CStringHash kBlood("blood");
const CStringHash kBloodFatality("blood_fatality");
// The fatality prompt comes from one of these two named systems, chosen by whether a pad is
// connected; FatalityIconAlive checks the stored icon against both.
const CStringHash kIconPad("ps_fatality_inst");
const CStringHash kIconKeyboard("ps_fatality_keyboard_inst");
const CStringHash kIdleStunned("idle_stunned");
const CStringHash kFatality01("fatality_01");
const CStringHash kFatality02("fatality_02");
const CStringHash kComboAuto01("combo_auto_01");
const CStringHash kComboAuto02("combo_auto_02");
const CStringHash kHoldingAttack("HOLDING_ATTACK");
// Plain combo blow types; with the holding attack and both auto combos, they make TakeHit play the
// weapon hit sound.
const CStringHash kX1("X1"), kX2("X2"), kX3("X3"), kX4("X4"), kY1("Y1"), kY2("Y2");

// A hit, wave or blast timer must be strictly above this for a blow to land; TakeHit zeroes the
// timer it was given, and an attack start sets the hit and wave timers to exactly this value.
constexpr float kArmed = 0.5f;
constexpr float kHalfPi = 1.5707963705062866f;
// The 3D minimum and maximum distances given to SetSound3DParams for every positioned sound played
// here.
constexpr float kSoundMin = 25.0f;
constexpr float kSoundMax = 100.0f;

// Each state is a (state, subState) pair; UpdateReactionState dispatches on the state number
// alone, so kHit and kHitInWindow share 32, and subState 1 tells UpdateHitReaction to return to
// the window afterwards.
constexpr SAIState kWindow{2, 0};
constexpr SAIState kWait{3, 0};
constexpr SAIState kHit{32, 0};
constexpr SAIState kHitInWindow{32, 1};
constexpr SAIState kWave{33, 0};
constexpr SAIState kFatalityState{34, 0};
constexpr SAIState kDeath{35, 0};
constexpr SAIState kCorpse{36, 0};
constexpr SAIState kWaitForSlot{13, 0};
constexpr SAIState kCoverIn{24, 0};
constexpr SAIState kCoverHold{25, 0};
constexpr SAIState kCoverDelay{26, 0};
constexpr SAIState kAttack{17, 0};

// Blows that break cover and throw the enemy down.
bool IsHeavy(const CStringHash& type) {
  // TakeHit uses this to let a blow through cover hold, UpdateHitReaction uses it to choose the
  // fall animation, and UpdateDeathState uses it to choose the wave death.
  return type == SH_X5 || type == SH_Y3 || type == SH_grenades || type == SH_grenades_mutant ||
         type == kComboAuto02;
}

bool SoundsWeaponHit(const CStringHash& type) {
  return type == kX1 || type == kX2 || type == kX3 || type == kX4 || type == kY1 || type == kY2 ||
         type == kHoldingAttack || type == kComboAuto01 || type == kComboAuto02;
}

// Divides plat::Rand by 32767, so a roll of 0 gives 0.0 and 32767 gives 1.0.
float Random01() { return static_cast<float>(plat::Rand() / 32767.0); }

// r = 0 gives a and r = 1 gives b; Lerp(210, 180, 0.5) is 195.
float Lerp(float a, float b, float r) { return (1.0f - r) * a + r * b; }

// Opaque alpha, with red between 210 and 180 and no green or blue; for example, r = 0 gives red
// 210 (0xD2), so the colour is 0xFFD20000.
uint32_t BloodColour() {
  const float r = Random01();
  const uint32_t red = static_cast<uint32_t>(Lerp(210.0f, 180.0f, r));
  return 0xFF000000u | (red << 16);
}

// The forward axis: the third row of the world matrix.
plat::Vec3 Forward(const gfx::CTransform& transform) {
  return plat::Vec3(transform.world(2, 0), transform.world(2, 1), transform.world(2, 2));
}

void Place(ptc::IParticleSystem* system, const plat::Vec3& at) { system->PlaceAt(at); }

// Returns null when there is no particle manager or no free system of that kind, so every caller
// checks the result.
ptc::IParticleSystem* FreeSystem(const CStringHash& kind) {
  ptc::CParticleSysManager* particles = ptc::CParticleSysManager::GetInstance();
  return particles ? particles->GetFreeParticleSystem(kind) : nullptr;
}

}  // namespace

// --- Events -------------------------------------------------------------------------------

void CBerserker::HandleEvent(evn::IEvent* event) {
  // Dispatches on the event type: both collision kinds go to HandleContact, and the other branches
  // arm, schedule or apply hits, run timers, start a finishing move, or spawn water effects.
  if (!event) return;
  const CStringHash& type = event->GetType();
  if (type == SH_OnCollisionEnter) {
    HandleContact(event, true);
  } else if (type == SH_OnCollisionStay) {
    HandleContact(event, false);
  } else if (type == SH_OnPlayerAttack) {
    const auto* attack = static_cast<evn::CEventPlayerAttack*>(event);
    // Only the start of an attack arms the hit and wave timers; the stored type and damage are
    // what a later weapon contact or shock-wave timer applies through TakeHit.
    if (!attack->begin) return;
    hitTimer = kArmed;
    waveHitTimer = kArmed;
    lastHitType = attack->type;
    lastHitDamage = attack->damage;
    // Cover is tried only in these states, and only when the player's yaw differs from this
    // enemy's by more than a quarter turn; it is then taken with chance coverProb, so with 0.3 a
    // roll below 0.3 requests the cover delay.
    const bool canReact = current == SAIState{16, 0} || current == SAIState{13, 0} ||
                          current == SAIState{14, 0} || current == SAIState{15, 0} ||
                          current == SAIState{22, 0} || current == SAIState{23, 0} ||
                          current == SAIState{18, 0};
    // Wrapped: yaws of 3.0 and -3.0 face almost the same way.
    if (canReact && transform && targetTransform &&
        std::fabs(utl::AngleDifference(targetTransform->yaw, transform->yaw)) > kHalfPi &&
        Random01() < coverProb)
      RequestState(kCoverDelay.state, kCoverDelay.subState);
  } else if (type == SH_OnShockWave) {
    HandleShockWave(event);
  } else if (type == evn::CEventTimer::s_type) {
    const auto* timer = static_cast<evn::CEventTimer*>(event);
    if (timer->name == SH_shock_wave_timer) {
      // The wave timer scheduled by HandleShockWave lands the wave's damage if it is still armed;
      // otherwise any area flag that the wave set is dropped, so it cannot turn a later blow into
      // a wave.
      if (attacker && waveHitTimer > kArmed)
        TakeHit(player, waveHitTimer);
      else
        ForgetAreaHit();
    } else if (timer->name == kPufSmall) {
      // The timer set by HandleWaterJump puts a small puff at wherever the enemy stands when it
      // fires.
      if (ptc::IParticleSystem* puff = FreeSystem(kPufSmall)) {
        if (transform) Place(puff, transform->position);
        puff->Restart(false);
      }
    }
  } else if (type == SH_OnSequence) {
    CPatrol::HandleEvent(event);
  } else if (type == SH_OnFatality) {
    const auto* fatality = static_cast<evn::CEventFatality*>(event);
    // Fatality events are addressed by object name; every enemy receives them, and each one other
    // than the target returns here.
    if (!GetOwner() || fatality->fatalityTargetName != GetOwner()->GetName()) return;
    fatalityName = fatality->fatalityName;
    // The kill time is killFrame scaled by the duration: with 0.4 and 3.0 it is 1.2, and
    // UpdateFatality bleeds from then until 0.5 before the end.
    fatalityKillTime = fatality->killFrame * fatality->duration;
    fatalityLength = fatality->duration;
    RequestState(kFatalityState.state, kFatalityState.subState);
  } else if (type == SH_OnExplosion) {
    HandleExplosion(event);
  } else if (type == SH_OnAction) {
    HandleWaterJump(event);
  }
}

void CBerserker::HandleContact(evn::IEvent* event, bool enter) {
  // Enter events only deliver weapon blows; stay events push overlapping bodies apart.
  const evn::SCollisionSides& sides =
      enter ? static_cast<evn::CEventCollisionEnter*>(event)->sides
            : static_cast<evn::CEventCollisionStay*>(event)->sides;
  if (enter) {
    // When the collision names no object, the blow is credited to the player, whose position then
    // sets the push direction.
    if (sides.otherClass == SH_weapon_player && attacker && hitTimer > kArmed)
      TakeHit(sides.otherObject ? sides.otherObject : player, hitTimer);
    return;
  }
  const auto* stay = static_cast<evn::CEventCollisionStay*>(event);
  // There is no separation in the fatality window, while locked or with collisions off, when this
  // side is not an enemy, or without a collider.
  if (current == kWindow || locked || !collisionsEnabled || sides.ownClass != SH_enemy ||
      !characterCollider)
    return;
  const plat::Vec3& n = stay->normal;
  if (sides.otherClass == kPlayerSource) {
    // There is no sliding past the player while attacking, in state 34, dying, or as a corpse.
    if (current == kAttack || current == SAIState{34, 0} || current == kDeath || current == kCorpse)
      return;
    // The contact normal turned by 45 degrees: the enemy slides past the player.
    const plat::Vec3 slide = plat::Normalize(plat::Vec3(n.x - n.z, n.y, n.x + n.z));
    // The push is a fifth of the penetration depth on each stay event; for example, normal (1,0,0)
    // with depth 0.5 moves 0.1 along (0.707, 0, 0.707).
    characterCollider->AddDisplacement(slide * stay->depth * 0.2f);
  } else if (sides.otherClass == SH_enemy) {
    // Enemy-to-enemy separation is skipped in state 34 and in the fatality wait.
    if (current == SAIState{34, 0} || current == kWait || !sides.otherObject || !transform) return;
    // Only another CBerserker is separated from; other bodies of the enemy class are ignored.
    const CBerserker* other = sides.otherObject->GetComponent<CBerserker>();
    const gfx::CTransform* otherTransform =
        other ? sides.otherObject->GetComponent<gfx::CTransform>() : nullptr;
    if (!otherTransform) return;
    // Which of the two stands more in front of the other, wherever the pair stands.
    const plat::Vec3 between = otherTransform->position - transform->position;
    // With both facing +z and the other 2 ahead, the left side is 2 and the right side -2, so the
    // rear one steps aside and the front one keeps its path.
    if (plat::Dot(between, Forward(*transform)) > plat::Dot(-between, Forward(*otherTransform))) {
      characterCollider->AddDisplacement(plat::Normalize(plat::Vec3(n.x, 0.0f, n.z)) *
                                         stay->depth * 0.2f);
      // Only the yielding enemy gets the blocked flag and its move speed set to 2.0.
      blockedByEnemy = 1;
      moveSpeed = 2.0f;
    }
  }
}

void CBerserker::HandleShockWave(evn::IEvent* event) {
  const auto* wave = static_cast<evn::CEventShockWave*>(event);
  // Only the player's waves count, and the enemy needs a transform to measure its distance.
  if (!transform || wave->attacker != kPlayerSource) return;
  const float dist = plat::Length(transform->position - wave->pos);
  // Written as a negated comparison so that a NaN distance is rejected, as is anything at or
  // beyond the range.
  if (!(dist < wave->range)) return;
  // Damage falls linearly to zero at 0.7 of the range and stays zero beyond it; with range 10 and
  // distance 3.5, f is 0.5 and a damage of 20 becomes 10.
  const float f = std::clamp(dist / (wave->range * 0.7f), 0.0f, 1.0f);
  // The product in float, where 14 x (1 - 2/7) is 10 (9.99... in double); the cast is
  // guarded, for a damage near the int range's end.
  lastHitDamage = utl::ClampToInt((1.0f - f) * static_cast<float>(wave->damage));
  // Only an X5 wave with a positive speed is delayed by its travel time; for example, 6 units at
  // speed 12 gives 0.5 s, and every other wave lands on the next timer tick.
  const float delay = lastHitType.Get() == SH_X5 && wave->speed > 0.0f ? dist / wave->speed : 0.0f;
  if (evn::CEventManager* events = evn::CEventManager::GetInstance())
    if (GetOwner()) events->AddTimerEvent(SH_shock_wave_timer, delay, GetOwner(), "", 0);
  // Only the inner half of the range throws the enemy down: at range 10, distance 4 sets the flag
  // and distance 6 does not.
  if (dist / wave->range < 0.5f) areaHit = 1;
}

void CBerserker::HandleExplosion(evn::IEvent* event) {
  const auto* explosion = static_cast<evn::CEventExplosion*>(event);
  if (!transform) return;
  // Compares squared lengths, so no square root is taken; a point exactly at the range is outside.
  if (!(plat::LengthSq(transform->position - explosion->pos) <
        explosion->range * explosion->range))
    return;
  // The source decides the hit type; a mutant grenade later skips the fatality offer and the
  // score.
  lastHitType = explosion->source == kPlayerSource ? SH_grenades : SH_grenades_mutant;
  lastHitDamage = explosion->damage;
  // Every explosion in range sets the area flag; only an armed blast timer turns it into a hit.
  areaHit = 1;
  if (blastHitTimer > kArmed)
    TakeHit(player, blastHitTimer);
  else
    ForgetAreaHit();
}

void CBerserker::ForgetAreaHit() {
  // The wave that runs ends its own.
  if (current != kWave) areaHit = 0;
}

void CBerserker::HandleWaterJump(evn::IEvent* event) {
  const auto* action = static_cast<evn::CEventAction*>(event);
  // Only the start of one of the four water jump actions, addressed to this owner, makes a splash.
  if (!action->begin || !GetOwner() || !transform) return;
  const char* objectName = action->gameObject.Get();
  const char* actionName = action->name.Get();
  if (!objectName || !actionName || CStringHash(objectName) != GetOwner()->GetName()) return;
  const CStringHash name(actionName);
  if (name != SH_water_jump_01 && name != SH_water_jump_02 && name != SH_water_jump_03 &&
      name != SH_water_jump_boss)
    return;
  // The splash sits half a unit below the enemy's position.
  const plat::Vec3 at = transform->position - plat::Vec3(0.0f, 1.0f, 0.0f) * 0.5f;
  ptc::IParticleSystem* splash = FreeSystem(kSplash);
  if (splash) {
    Place(splash, at);
    splash->Restart(false);
  }
  // The puff's delay is the first time recorded for this action for this enemy kind; if there is
  // no entry, no puff is scheduled. kind is range-checked before it indexes the table.
  const CAIManager* manager = Manager();
  if (manager && kind >= 0 && kind < kEnemyKindCount && GetOwner()) {
    const auto& times = manager->GetData().animationTimes[kind];
    const auto found = times.find(name.GetHash());
    if (found != times.end() && !found->second.empty())
      if (evn::CEventManager* events = evn::CEventManager::GetInstance())
        events->AddTimerEvent(kPufSmall, found->second[0], GetOwner(), "", 0);
  }
  // The sound is only played when a splash system was free.
  if (!splash) return;
  if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance()) {
    const sfx::ChannelHandle channel = audio->PlaySoundAt(
        plat::Rand() % 2 == 0 ? "mutant_out_water_01" : "mutant_out_water_02", at,
        plat::Vec3(0.0f, 0.0f, 0.0f));
    audio->SetSound3DParams(channel, kSoundMin, kSoundMax);
  }
}

// --- Taking a hit --------------------------------------------------------------------------

void CBerserker::TakeHit(obj::CGameObject* striker, float& strikerTimer) {
  // Zeroes the timer that admitted this blow (hit, wave or blast), so the same blow cannot land
  // twice before it is armed again.
  strikerTimer = 0.0f;
  // The entry state is kept because the state can change below, and the cover sound depends on the
  // state at entry.
  const SAIState atEntry = current;
  obj::CGameObject* owner = GetOwner();
  // An area hit throws the enemy down through this hit or not at all: left set, it
  // would make a wave of a later plain blow.
  const bool area = areaHit != 0;
  ForgetAreaHit();
  // A blow during the cover entry does no damage; it moves straight to cover hold, keeping the
  // entry's remaining time, and does not go through RequestState.
  if (current == kCoverIn) {
    stepDuration -= stateTime;
    current = kCoverHold;
  } else {
    // An immune blow changes neither life nor state, but still pushes, sounds, shakes and may
    // bleed below.
    const bool immune =
        locked || !target || current == kDeath || current == kCorpse || current == kWave ||
        (current == kHit && actionAnimation.Get() == SH_hit_fall_stand_01) ||
        (current == kCoverHold && !IsHeavy(lastHitType));
    if (!immune) {
      int remaining = obj::GetScriptInt(owner, "life");
      // A blow in the fatality window or its hit reaction costs no life and cannot kill; it only
      // plays the hit and returns to the window.
      const bool stunnedHit = current == kWindow || current == kHitInWindow;
      if (!stunnedHit) {
        // Saturating, so a very large damage cannot wrap the life value past the int range.
        remaining = utl::SaturatingSub(remaining, lastHitDamage);
        obj::SetScriptInt(owner, "life", remaining);
      }
      if (remaining <= 0 && !stunnedHit) {
        RequestState(kDeath.state, kDeath.subState);
      } else {
        lastHandled = SAIState{};
        // A stunned blow gives the window hit, an area blow gives the wave, and anything else the
        // plain hit; since ForgetAreaHit cleared the flag, it is set again only when the wave
        // request is accepted.
        const SAIState reaction = stunnedHit ? kHitInWindow : area ? kWave : kHit;
        if (RequestState(reaction.state, reaction.subState) && reaction == kWave) areaHit = 1;
        // The window replaces the reaction.
        if (lastHitType.Get() != SH_grenades_mutant && !stunnedHit && OfferFatality(remaining))
          areaHit = 0;
      }
      // Cleared so that FollowBlood takes a fresh blood system for the new reaction.
      bloodEffect = nullptr;
      if (weapon) weapon->SetWeaponActive(false, CWeaponController::kSetNormal);
      // The score is skipped for mutant grenades and when OfferFatality has just opened the
      // window.
      if (lastHitType.Get() != SH_grenades_mutant && current != kWindow) PostScore();
    }
  }

  // Immune or not, the blow pushes, sounds, shakes and may bleed.
  const gfx::CTransform* from = striker ? striker->GetComponent<gfx::CTransform>() : nullptr;
  if (from && transform) {
    lastAttackerPosition = from->position;
    plat::Vec3 away = transform->position - from->position;
    away.y = 0.0f;
    // Horizontal and away from the striker; when both stand at the same spot the push is zero
    // instead of normalizing a zero vector.
    pushDirection = plat::LengthSq(away) > 0.0f ? plat::Normalize(away) : plat::Vec3();
  }
  // Damage scales the push distance: 0 gives 0.5, 2 gives 1.5, and 4 or more gives the limit of
  // 2.5.
  const float k = std::clamp(static_cast<float>(lastHitDamage) * 0.25f, 0.0f, 1.0f);
  pushedDistance = 0.0f;
  pushDistance = k * 2.0f + 0.5f;
  pushSpeed = 10.0f;
  const char* sound = atEntry == kCoverIn        ? "weapon_hit_cover_01"
                      : SoundsWeaponHit(lastHitType) ? "weapon_hit_01"
                                                     : nullptr;
  if (sound)
    if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance()) audio->PlaySound(sound, false);
  PostShake();
  // Blood decals are placed only once bloodDecalTimer is above 1.0, and doing so resets it.
  if (bloodDecalTimer > 1.0f) {
    bloodDecalTimer = 0.0f;
    PlaceHitBlood();
  }
}

bool CBerserker::OfferFatality(int remaining) {
  CAIManager* manager = Manager();
  // Only the first offer must pass the life, chance and single-candidate tests; once offered,
  // later calls just reopen the window and its icon.
  if (!fatalityOffered) {
    // With life 100 and a factor of 0.3, only a remaining life from 1 to 29 qualifies.
    if (!(static_cast<float>(life) * fatalityLifeFactor > static_cast<float>(remaining)) ||
        remaining <= 0 || fatalityProbability <= 0.0f)
      return false;
    const float r = Random01();
    // Either the roll passes, or the manager forces a window when too long has gone by since the
    // last one.
    if (!(fatalityProbability >= r ||
          (manager && manager->GetTimeSinceFatalityWindow() > fatalityForcePeriod)))
      return false;
    // One enemy at a time offers itself.
    if (!manager || manager->fatalityCandidate) return false;
    manager->fatalityCandidate = this;
    fatalityOffered = 1;
  }
  fatalityOfferTimer = 0.0f;
  ptc::CParticleSysManager* particles = ptc::CParticleSysManager::GetInstance();
  CInputManager* input = CInputManager::GetInstance();
  const bool pad = input && input->IsPadConnected();
  // Only an icon that is still one of the two prompt systems is switched off.
  if (FatalityIconAlive()) fatalityIcon->SetActive(false);
  // Looks up the named prompt system itself rather than taking a free copy, so there is only one
  // prompt on screen.
  fatalityIcon = particles ? particles->FindSystem(pad ? kIconPad : kIconKeyboard) : nullptr;
  if (fatalityIcon) {
    PlaceIcon();
    fatalityIcon->Restart(false);
  }
  cycleName = SH_idle_01;
  // The caller learns from the true return that the window has replaced the hit reaction.
  RequestState(kWindow.state, kWindow.subState);
  return true;
}

void CBerserker::PostScore() {
  evn::CEventHUDChange* change = evn::CEventHUDChange::New();
  if (!change) return;
  // The score is the script's per-point score times this hit's damage, saturated: 10 and 7 give
  // 70.
  change->score = utl::SaturatingMul(obj::GetScriptInt(GetOwner(), "score"), lastHitDamage);
  change->unhide = true;
  evn::PostOrRelease(change);
}

void CBerserker::PostShake() {
  const CComboController* combo = player ? player->GetComponent<CComboController>() : nullptr;
  if (!combo) return;
  const int step = combo->state;
  // X5 and Y3 shake the camera themselves, as does holding.
  if (step == 0 || step == 5 || step == 8 || step == 11 || step == 12) return;
  // The shake's strength and length come from the player's current combo step.
  evn::CEventShake* shake = evn::CEventShake::New();
  if (!shake) return;
  shake->power = combo->GetShakePower();
  shake->timer = combo->GetShakeTimer();
  evn::PostOrRelease(shake);
}

void CBerserker::PlaceHitBlood() {
  gfx::CDecalManager* decals = gfx::CDecalManager::GetInstance();
  if (!decals || !transform) return;
  const uint32_t colour = BloodColour();
  const float size = Lerp(1.0f, 1.5f, Random01());
  const float bloodLife = Lerp(15.0f, 20.0f, Random01());
  const plat::Vec3& at = transform->position;
  // One floor decal 2.5 units along the push, and a larger one where a 3-unit ray along the push
  // meets geometry; both share a colour and lifetime.
  decals->AddDecalAt(at + pushDirection * 2.5f, colour, size, zone, bloodLife, 2.5f, 5.0f);
  phy::CCollisionManager* collision = phy::CCollisionManager::GetInstance();
  plat::Vec3 wall;
  if (collision && collision->RayTest(at, at + pushDirection * 3.0f, wall))
    decals->AddDecalAt(wall, colour, Lerp(1.5f, 2.0f, Random01()), zone, bloodLife, 2.5f, 5.0f);
}

// --- Shared steps of the reactions ------------------------------------------------------------

void CBerserker::PushBack() {
  // Moves pushSpeed × frameTime each frame until the distance is used up; for example, 1.5 at
  // speed 10 with 0.016 s frames takes 10 frames, and the last step may overshoot, since it is
  // checked before adding.
  if (pushedDistance >= pushDistance) return;
  pushedDistance += frameTime * pushSpeed;
  if (characterCollider) characterCollider->AddDisplacement(pushDirection * pushSpeed * frameTime);
}

// Returns the spine bone in world space; without an animator this is the root position, and
// without a transform it is the origin.
plat::Vec3 CBerserker::SpinePosition() const {
  if (!transform) return plat::Vec3();
  if (!animator) return transform->position;
  const plat::Vec3 bone =
      animator->GetBoneTranslation(kind == kEnemyMutant ? "Bip02 Spine2" : "Bip01 Spine2");
  return plat::TransformCoord(bone, transform->world);
}

void CBerserker::FollowBlood() {
  // Takes a blood system lazily, so clearing bloodEffect elsewhere makes the next call pick a new
  // one.
  if (!bloodEffect) {
    bloodEffect = FreeSystem(kBlood);
    if (bloodEffect) bloodEffect->Restart(true);
  }
  if (bloodEffect) Place(bloodEffect, SpinePosition());
}

void CBerserker::PlaceIcon() {
  if (fatalityIcon && transform)
    Place(fatalityIcon, transform->position + plat::Vec3(0.0f, fatalityIconHeight, 0.0f));
}

void CBerserker::PlayReactionSound(const char* name, bool keep) {
  sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance();
  if (!audio || !transform) return;
  const sfx::ChannelHandle channel =
      audio->PlaySoundAt(name, transform->position, Forward(*transform));
  audio->SetSound3DParams(channel, kSoundMin, kSoundMax);
  // A kept channel replaces any earlier one in waveSound, which is the only one StopWaveSound can
  // stop.
  if (keep) waveSound = channel;
}

void CBerserker::StopWaveSound() {
  // Zero means no kept sound, so repeated calls do nothing.
  if (!waveSound) return;
  if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance()) audio->StopSound(waveSound);
  waveSound = 0;
}

// --- States -------------------------------------------------------------------------------------

void CBerserker::UpdateReactionState(float /*dt*/) {
  // States outside the reaction set are ignored here.
  switch (current.state) {
    case 2:
      UpdateFatalityWindow();
      break;
    case 3:
      UpdateFatalityWait();
      break;
    case 32:
      UpdateHitReaction();
      break;
    case 33:
      UpdateWave();
      break;
    case 34:
      UpdateFatality();
      break;
    case 35:
      UpdateDeathState();
      break;
    case 36:
      UpdateCorpseState();
      break;
    default:
      break;
  }
}

void CBerserker::UpdateHitReaction() {
  // The hit animation is chosen once on entry: heavy blows fall and stand up again, mutants pick
  // one of three hits, and others pick one of two.
  if (Entering()) {
    const bool heavy = IsHeavy(lastHitType);
    if (heavy) {
      actionAnimation = SH_hit_fall_stand_01;
    } else if (kind == kEnemyMutant) {
      static const CStringHash* const kHits[] = {&SH_hit_01, &SH_hit_02, &SH_hit_03};
      actionAnimation = *kHits[plat::Rand() % 3];
    } else {
      actionAnimation = plat::Rand() % 2 == 0 ? SH_hit_01 : SH_hit_02;
    }
    if (kind == kEnemyMutant)
      PlayMutantHitVoice(heavy);
    else
      PlayZombieHitVoice(heavy);
    Animation().ExecuteAction(actionAnimation, 1.0f, 0.25f, 0.25f, false);
    stepDuration = Duration(actionAnimation);
    Animation().BlendCycle(SH_idle_combat_01, 1.0f, 0.25f, 0.25f);
    if (transform) {
      transform->TurnTowards(lastAttackerPosition, 0.8f, false);
      // The matrix is refreshed so that Forward and sounds use the new facing in the same frame.
      transform->UpdateMatrix();
    }
  }
  PushBack();
  PlaceIcon();
  FollowBlood();
  if (stateTime > stepDuration) {
    actionAnimation = CStringHash();
    // Leaves by setting the state directly: subState 1 goes back to the fatality window, anything
    // else waits for a fight slot.
    current = current.subState == 1 ? kWindow : kWaitForSlot;
  }
}

void CBerserker::UpdateWave() {
  if (Entering()) {
    // Locked stops both damage and body separation while the enemy falls and lies down.
    locked = 1;
    waveDown = waveWake = waveDecalPlaced = 0;
    Animation().ExecuteAction(SH_wave_death, 1.0f, 0.25f, 0.0f, true);
    stepDuration = Duration(SH_wave_death);
    Animation().BlendCycle(SH_idle_combat_01, 1.0f, 0.25f, 0.25f);
    if (transform) {
      transform->TurnTowards(lastAttackerPosition, 0.8f, false);
      transform->UpdateMatrix();
    }
    if (kind == kEnemyMutant)
      PlayMutantWaveVoice();
    else
      PlayZombieWaveVoice();
  }
  PushBack();
  FollowBlood();
  // Blood on the wall behind, once a wave, when the blow did not send the enemy
  // running; a frame without time says nothing of its speed and waits for the next.
  if (areaHit && !waveDecalPlaced && transform && frameTime > 0.0f) {
    waveDecalPlaced = 1;
    // The speed since the stored position: 0.01 moved in 0.02 s is 0.5, which squared is 0.25 and
    // below 1, so the decal is placed.
    const plat::Vec3 moved = transform->position - position;
    if (plat::LengthSq(moved / frameTime) < 1.0f) {
      phy::CCollisionManager* collision = phy::CCollisionManager::GetInstance();
      gfx::CDecalManager* decals = gfx::CDecalManager::GetInstance();
      plat::Vec3 wall;
      if (collision && decals &&
          collision->RayTest(transform->position, transform->position + pushDirection * 3.0f,
                             wall)) {
        const uint32_t colour = BloodColour();
        const float size = Lerp(1.5f, 2.0f, Random01());
        const float bloodLife = Lerp(15.0f, 20.0f, Random01());
        // Two splashes where the ray hit, 0.2 and 1.5 above the hit point.
        decals->AddDecalAt(wall + plat::Vec3(0.0f, 0.2f, 0.0f), colour, size, zone, bloodLife,
                           2.5f, 5.0f);
        decals->AddDecalAt(wall + plat::Vec3(0.0f, 1.5f, 0.0f), colour, size, zone, bloodLife,
                           2.5f, 5.0f);
      }
    }
  }
  // Three phases, each ending when stateTime passes stepDuration: fall, lie, and wake.
  if (!(stateTime > stepDuration)) return;
  if (!waveDown) {
    stateTime = 0.0f;
    // The enemy lies for a random time of up to about 2 s; a roll of 16383 gives about 1.0 s.
    stepDuration = static_cast<float>(plat::Rand() * 2.0 / 32767.0);
    waveDown = 1;
  } else if (!waveWake) {
    stateTime = 0.0f;
    waveWake = 1;
    // The fall was started with the last flag set, so it is cleared before the wake action can
    // play.
    Animation().ClearLockedActions();
    Animation().ExecuteAction(SH_wave_wake, 1.0f, 0.0f, 0.25f, false);
    stepDuration = Duration(SH_wave_wake);
    if (kind == kEnemyZombie) PlayReactionSound("zombie_wave_wake_01", true);
    // Unlocked as the wake starts, so blows land again while the enemy gets up.
    locked = 0;
  } else {
    // The wave clears its own area flag here, which ForgetAreaHit left alone while it ran.
    areaHit = 0;
    current = kWaitForSlot;
  }
}

void CBerserker::UpdateFatalityWindow() {
  if (Entering()) {
    Animation().BlendCycle(kIdleStunned, 1.0f, 0.25f, 0.25f);
    // A zombie's stunned loop is kept in waveSound so that leaving the window can stop it.
    if (kind == kEnemyZombie) PlayReactionSound("zombie_stunned_loop_01", true);
  }
  PlaceIcon();
  // If the player has not started a finishing move within fatalityDuration, the offer ends and the
  // enemy returns to the fight.
  if (stateTime > fatalityDuration) {
    EndFatalityOffer();
    if (kind == kEnemyZombie) StopWaveSound();
    current = kWaitForSlot;
  }
}

void CBerserker::UpdateFatalityWait() {
  if (Entering()) {
    // fatalityTimer is zeroed on entry, so each wait and the following fatality count from here.
    fatalityTimer = 0.0f;
    Animation().BlendCycle(SH_idle_01, 1.0f, 0.25f, 0.25f);
    Animation().ClearActions();
  }
  if (!(stateTime > fatalityDuration)) return;
  // A finishing move the player escaped or dropped lets its victim go.
  const CPlayerController* controller =
      player ? player->GetComponent<CPlayerController>() : nullptr;
  if (controller && controller->state == CPlayerController::kFatality) return;
  EndFatalityOffer();
  StopWaveSound();
  current = kWaitForSlot;
}

void CBerserker::UpdateFatality() {
  if (Entering()) {
    Animation().BlendCycle(SH_idle_01, 1.0f, 0.25f, 0.25f);
    Animation().ClearActions();
    // Played as a locked action; the corpse follows once stateTime passes its duration.
    Animation().ExecuteAction(fatalityName, 1.0f, 0.0f, 0.0f, true);
    stepDuration = Duration(fatalityName);
    bloodEffect = nullptr;
    EndFatalityOffer();
    if (kind == kEnemyZombie) {
      StopWaveSound();
      PlayReactionSound("zombie_fatality_01", false);
    } else if (fatalityName.Get() == kFatality01) {
      StopWaveSound();
      PlayReactionSound("mutant_fatality_01", false);
    } else if (fatalityName.Get() == kFatality02) {
      StopWaveSound();
      PlayReactionSound("mutant_fatality_02", false);
      PlayReactionSound("mutant_fatality_saw_02", false);
    }
  }
  // Each frame inside the kill span takes another blood system at the spine, 0.2 above it.
  if (fatalityTimer > fatalityKillTime && fatalityTimer < fatalityLength - 0.5f) {
    bloodEffect = FreeSystem(kBloodFatality);
    if (bloodEffect) {
      bloodEffectTimer = 0.0f;
      Place(bloodEffect, SpinePosition() + plat::Vec3(0.0f, 0.2f, 0.0f));
      bloodEffect->Restart(true);
    }
  }
  // The reference is dropped 0.03 s after a spawn, leaving the effect to play out on its own.
  if (bloodEffectTimer > 0.03f) {
    bloodEffectTimer = 0.0f;
    bloodEffect = nullptr;
  }
  if (stateTime > stepDuration) current = kCorpse;
}

void CBerserker::UpdateDeathState() {
  if (Entering()) {
    Animation().BlendCycle(SH_idle_01, 1.0f, 0.25f, 0.25f);
    // A heavy killing blow reuses the wave death with no new voice and no sound stop; other deaths
    // choose by kind.
    if (IsHeavy(lastHitType)) {
      actionAnimation = SH_wave_death;
    } else if (kind == kEnemyMutant) {
      actionAnimation = plat::Rand() % 2 == 1 ? SH_death_01 : SH_death_02;
      StopWaveSound();
      PlayMutantDeathVoice();
    } else {
      const int variant = plat::Rand() % 3;
      actionAnimation = variant == 0   ? SH_death_01
                        : variant == 1 ? SH_death_explosion_01
                                       : SH_death_explosion_02;
      StopWaveSound();
      PlayZombieDeathVoice(variant != 0);
    }
    Animation().ExecuteAction(actionAnimation, 1.0f, 0.0f, 0.0f, true);
    stepDuration = Duration(actionAnimation);
    // Closes a still-open offer, since a dead enemy can no longer be finished.
    if (fatalityOffered) EndFatalityOffer();
  }
  FollowBlood();
  if (stateTime > stepDuration) current = kCorpse;
}

void CBerserker::UpdateCorpseState() {
  if (Entering()) {
    // The body no longer carries the blood that followed it.
    bloodEffect = nullptr;
    StopWaveSound();
    if (gfx::CDecalManager* decals = gfx::CDecalManager::GetInstance(); decals && transform) {
      const uint32_t colour = BloodColour();
      const float size = Lerp(1.0f, 1.5f, Random01());
      const float bloodLife = Lerp(15.0f, 20.0f, Random01());
      decals->AddDecalAt(transform->position, colour, size, zone, bloodLife, 2.5f, 5.0f);
    }
  }
  // Fight slots are released on every corpse frame, not only on entry.
  if (targetSlots && GetOwner()) targetSlots->ReleaseSlots(GetOwner());
  UpdateCorpseFade();
}

bool CBerserker::FatalityIconAlive() const {
  // True only while the stored pointer is still one of the two named prompt systems.
  if (!fatalityIcon) return false;
  const ptc::CParticleSysManager* particles = ptc::CParticleSysManager::GetInstance();
  return particles && (particles->FindSystem(kIconPad) == fatalityIcon ||
                       particles->FindSystem(kIconKeyboard) == fatalityIcon);
}

}  // namespace vd
