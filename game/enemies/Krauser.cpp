/*
 * Drives the final boss component. Each frame, Update advances its timers, notices a changed
 * (state, substate) pair and runs either the actor base's state or a fight state. HandleEvent
 * turns weapon contacts, player attacks, shock waves, explosions, timers and fatalities into cover
 * reactions, delayed hits or calls to TakeHit. TakeHit lowers the script value "life", picks the
 * next state and sets the push, sound, shake and blood. State changes made here go through
 * RequestState, which first hides the trail and restarts CKrauserEffects. Tuning keys fill values
 * that Init turns into cumulative thresholds and the longest ordinary attack range.
 */
#include "game/enemies/Krauser.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/audio/AudioManager.h"
#include "engine/collision/CharacterCollider.h"
#include "engine/collision/CollisionManager.h"
#include "engine/core/EngineNames.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/ComponentKeys.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "engine/render/decals/DecalManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/EnemyNames.h"
#include "game/enemies/KrauserEffects.h"
#include "game/player/ComboController.h"
#include "game/player/FightSlotMgr.h"
#include "game/player/WeaponController.h"
#include "platform/crt/Crt.h"

namespace vd {

namespace {

const CStringHash kClassName("CKrauser");
const CStringHash kPlayerName("player");
const CStringHash kTrailType("CWeaponRenderer");
const CStringHash kX1("X1"), kX2("X2"), kX3("X3"), kX4("X4"), kY1("Y1"), kY2("Y2");
const CStringHash kHoldingAttack("HOLDING_ATTACK");
const CStringHash kComboAuto1("combo_auto_01"), kComboAuto2("combo_auto_02");

// Built from their texts: the name tables of other files may not exist yet when this
// array is made.
const CStringHash kBossEvents[] = {
    CStringHash("OnCollisionEnter"), CStringHash("OnCollisionStay"), CStringHash("OnPlayerAttack"),
    CStringHash("OnFatality"),       CStringHash("OnCinematic"),     CStringHash("OnExplosion"),
    CStringHash("OnShockWave"),      CStringHash("OnTimer"),         CStringHash("OnHit")};

// Six entries, matching kAttackCount; Init copies them into attackNames in this order.
const CStringHash* const kOrdinaryAttacks[CKrauser::kAttackCount] = {
    &SH_krauser_attack_combo_01, &SH_krauser_attack_kick,    &SH_krauser_attack_punch,
    &SH_krauser_attack_hand,     &SH_krauser_attack_up_01,   &SH_krauser_attack_up_down};

// Bits of CKrauser::tuningRead.
constexpr uint8_t kReadDecisionMin = 1, kReadDecisionMax = 2, kReadCover = 4;

// The (state, substate) pairs the boss compares with.
bool Is(const SAIState& s, int state) { return s.state == state && s.subState == 0; }

// Scales plat::Rand by RAND_MAX_MS to a fraction, used for the cover roll and for the decal
// blends.
float Random01() {
  return static_cast<float>(plat::Rand()) / static_cast<float>(plat::RAND_MAX_MS);
}

}  // namespace

const CStringHash& CKrauser::GetClassName() { return kClassName; }

CKrauser::CKrauser() {
  kind = kEnemyKrauser;
  // The boss starts from the pair (7, 1) as both his initial and his pending state; Reset restores
  // the same pair.
  initial = pending = SAIState{7, 1};
}

CKrauser::~CKrauser() {
  if (!m_isCheckPointCopy) Reset();
}

void CKrauser::Reset() {
  CEnemyFighter::Reset();
  // kind and the start pair are set again after the base Reset, so they hold whatever that call
  // leaves.
  kind = kEnemyKrauser;
  initial = pending = SAIState{7, 1};
  weapon = nullptr;
  weaponRenderer = nullptr;
  effects = nullptr;
  LinkTarget(nullptr);
  turnDone = specialTimer = tauntTimer = tiredTimer = bloodDecalTimer = 0.0f;
  // Hits need hitTimer above 0.5, so after Reset at least one Update must add time before a hit
  // can land.
  hitTimer = 0.5f;
  fightProbTaunt = fightProbApproach = fightProbAttack = 0.0f;
  tauntPeriod = 5.0f;
  tauntVariant = 0;
  tiredPeriod = 5.0f;
  tiredDamageFactor = 2.0f;
  phase = 0;
  specialAttackPeriod = 10.0f;
  fatalityOffered = 0;
  decisionPeriodMin = kDefaultDecisionMin;
  decisionPeriodMax = kDefaultDecisionMax;
  coverProb = kDefaultCoverProb;
  tuningRead = 0;
  deathPosted = 0;
  // Not switched off here: at the level's end the icon's object may be gone first.
  fatalityIcon = nullptr;
  currentAttack = CStringHash();
  lastHitType = CStringHash();
  specialAttack = &SH_krauser_attack_ground_kick;
  candidates.clear();
}

void CKrauser::Load(rapidxml::xml_node<>* element) {
  CEnemyFighter::Load(element);
  // Whatever the template's name says.
  kind = kEnemyKrauser;
}

void CKrauser::ReadKey(const obj::CKey& key) {
  const CStringHash name(key.Name());
  if (name == SH_taunt_period)
    tauntPeriod = key.Float();
  else if (name == SH_tired_period)
    tiredPeriod = key.Float();
  else if (name == SH_tired_damage_factor)
    tiredDamageFactor = key.Float();
  else if (name == SH_special_attack_period)
    specialAttackPeriod = key.Float();
}

void CKrauser::ReadDifficultyKey(const obj::CKey& key) {
  const CStringHash name(key.Name());
  // Each of the three keys that have a fallback default sets its bit in tuningRead; the fight_prob
  // keys set none, and Init warns when any of the three bits is missing.
  if (name == SH_fight_decision_period_min) {
    decisionPeriodMin = key.Float();
    tuningRead |= kReadDecisionMin;
  } else if (name == SH_fight_decision_period_max) {
    decisionPeriodMax = key.Float();
    tuningRead |= kReadDecisionMax;
  } else if (name == SH_fight_prob_taunt) {
    fightProbTaunt = key.Float();
  } else if (name == SH_fight_prob_approach) {
    fightProbApproach = key.Float();
  } else if (name == SH_fight_prob_attack) {
    fightProbAttack = key.Float();
  } else if (name == SH_cover_prob) {
    coverProb = key.Float();
    tuningRead |= kReadCover;
  }
}

// Returns the difficulty tuning to the values Reset gives and clears tuningRead, so Init warns
// again unless the three keys are read anew.
void CKrauser::ClearDifficultyTuning() {
  fightProbTaunt = fightProbApproach = fightProbAttack = 0.0f;
  decisionPeriodMin = kDefaultDecisionMin;
  decisionPeriodMax = kDefaultDecisionMax;
  coverProb = kDefaultCoverProb;
  tuningRead = 0;
}

void CKrauser::CopyFrom(const obj::IComponent& source) {
  CComponent::CopyFrom(source);
  // Reading after the base copy lets the difficulty keys overwrite any copied tuning values.
  ReadTemplateDifficulty();
}

bool CKrauser::Init() {
  CEnemyFighter::Init();
  obj::CGameObject* owner = GetOwner();
  // Both lookups give null when the owner or the component is missing; QueueTrail and RequestState
  // check for that.
  weaponRenderer = owner ? owner->GetComponent(kTrailType) : nullptr;
  effects = owner ? owner->GetComponent<CKrauserEffects>() : nullptr;
  voiceTimer = voiceLength = 0.0f;
  // When any bit is absent, the log shows the fallback values actually in use, which come from the
  // constructor, Reset or ClearDifficultyTuning.
  if ((tuningRead & (kReadDecisionMin | kReadDecisionMax | kReadCover)) !=
      (kReadDecisionMin | kReadDecisionMax | kReadCover))
    utl::LogPrintf(
        "Boss %s: the tuning lacks fight_decision_period_min/max or cover_prob; using %g-%g s "
        "and %g\n",
        OwnerName(), static_cast<double>(decisionPeriodMin),
        static_cast<double>(decisionPeriodMax), static_cast<double>(coverProb));
  // The thresholds are cumulative: with attack 0.5, approach 0.3 and taunt 0.1 they become 0.5,
  // 0.8 and 0.9.
  attackThreshold = fightProbAttack;
  approachThreshold = fightProbApproach + attackThreshold;
  tauntThreshold = fightProbTaunt + approachThreshold;
  attackNames.assign(std::begin(kOrdinaryAttacks), std::end(kOrdinaryAttacks));
  candidates.clear();
  candidates.reserve(kAttackCount);
  specialAttack = &SH_krauser_attack_ground_kick;
  attackRangeMax = 0.0f;
  // attackRangeMax becomes the largest rangeMax among Krauser's non-special attacks in the AI
  // data; it stays 0 when there is no manager.
  if (const CAIManager* manager = Manager())
    for (const auto& attack : manager->GetData().attacks[kEnemyKrauser])
      if (!attack.second.special) attackRangeMax = std::max(attackRangeMax, attack.second.rangeMax);
  return true;
}

const CStringHash* CKrauser::HeardEvents(size_t* count) const {
  *count = std::size(kBossEvents);
  // The count is taken from the array itself, so it is nine and stays in step with the list.
  return kBossEvents;
}

void CKrauser::QueueTrail(bool on) {
  // This only queues the enable change; when Init found no trail component it does nothing.
  if (weaponRenderer) obj::RequestComponentEnable(weaponRenderer, on);
}

void CKrauser::SetEnabled(bool enabled, bool fromCheckPoint) {
  // Nothing more happens when SwitchEnabled returns false or the boss is being switched off.
  if (!SwitchEnabled(enabled, fromCheckPoint) || !enabled) return;
  // A target given while the boss was still switched off (the script that enables
  // his group names it in the same breath) is run at once he is on.
  if (!fromCheckPoint && target && targetTransform) current = SAIState{12, 0};
  // The HUD receives the current life as both the boss's life and his starting life.
  if (evn::CEventHUDChange* hud = evn::CEventHUDChange::New()) {
    hud->bossLife = life;
    hud->bossLifeInit = life;
    evn::PostOrRelease(hud);
  }
}

bool CKrauser::IsActive() const {
  // The boss counts as active only while enabled and outside the dying and dead states.
  return m_enabled && current.state != kStateDying && current.state != kStateDead;
}

const SAttackRecord& CKrauser::Attack(const CStringHash& name) const {
  // The static empty record keeps the returned reference valid when the manager or the name is
  // missing.
  static const SAttackRecord kEmpty;
  const CAIManager* manager = Manager();
  const SAttackRecord* found =
      manager ? manager->GetData().FindAttack(kEnemyKrauser, name.GetHash()) : nullptr;
  return found ? *found : kEmpty;
}

// Example with life 1000: phase 0 gives 750, phase 1 gives 375, and any later phase gives 0.
// TakeHit starts a tired fall once the remaining life is at or below this value.
int32_t CKrauser::TiredThreshold() const {
  const float full = static_cast<float>(life);
  if (phase == 0) return static_cast<int32_t>(full - full * kFirstFall);
  if (phase == 1) return static_cast<int32_t>(full - full * kSecondFall);
  return 0;
}

// --- Requests ------------------------------------------------------------------------------

bool CKrauser::RequestState(int state, int subState) {
  // Effects are cleared only for a real change of pair while the boss is not locked; ChangeState
  // is called either way and decides the result.
  if (!locked && SAIState{state, subState} != current) {
    QueueTrail(false);
    if (effects) effects->Restart();
  }
  return ChangeState(state, subState, true);
}

void CKrauser::ResetBoss() {
  ResetState();
  QueueTrail(false);
}

void CKrauser::SetTarget(const char* objectName) {
  // A missing object clears the link and sends the boss back to the pair (7, 1); a found one makes
  // him run at it (state 12).
  obj::CGameObject* found = FindObject(objectName);
  LinkTarget(found);
  if (found)
    RequestState(12, 0);
  else
    RequestState(7, 1);
}

void CKrauser::OnAfterRestore() {
  CPatrol::OnAfterRestore();
  // The pair is forced to 12 before SetTarget, so its RequestState(12, 0) sees no change and
  // leaves the effects alone when the player is found.
  current = SAIState{12, 0};
  keepStateTime = 0;
  SetTarget("player");
  locked = 0;
  // Wall tests are switched back on after the restore.
  if (characterCollider) characterCollider->TestWalls(true);
}

// --- Driver --------------------------------------------------------------------------------

bool CKrauser::Update(float dt) {
  // Every timer advances each frame whatever the state; only code that sets a timer back to 0
  // restarts it.
  frameTime = dt;
  stateTime += dt;
  specialTimer += dt;
  hitTimer += dt;
  tauntTimer += dt;
  tiredTimer += dt;
  fatalityClock += dt;
  voiceTimer += dt;
  bloodDecalTimer += dt;
  // A pair that changed since the last handled frame, whether through RequestState or direct
  // assignment, restarts stateTime and records the old pair as previous.
  if (current != lastHandled) {
    stateTime = 0.0f;
    previous = lastHandled;
  }
  // The pair seen on entry is handed to EndFrame after the handlers, which may have changed
  // current.
  const SAIState atEntry = current;
  if (current.state == 0) QueueTrail(false);
  // The fight handler is tried only when RunActorState returns false.
  if (!RunActorState(current.state)) RunFightState(current.state);
  EndFrame(atEntry);
  return true;
}

// --- Events --------------------------------------------------------------------------------

void CKrauser::HandleEvent(evn::IEvent* event) {
  if (!event) return;
  const CStringHash& type = event->GetType();
  obj::CGameObject* owner = GetOwner();
  if (type == SH_OnCollisionEnter) {
    const auto* contact = static_cast<evn::CEventCollisionEnter*>(event);
    // Weapon contacts count only while hitTimer is above 0.5.
    if (contact->sides.otherClass == SH_weapon_player && hitTimer > 0.5f)
      TakeHit(contact->sides.otherObject);
  } else if (type == SH_OnCollisionStay) {
    return;
  } else if (type == SH_OnPlayerAttack) {
    const auto* attack = static_cast<evn::CEventPlayerAttack*>(event);
    if (!attack->begin) return;
    // Setting the timer to 0.5 re-arms the hit gate for this new swing. After the next Update adds
    // time, the timer is above 0.5 even if the last hit came moments ago.
    hitTimer = 0.5f;
    lastHitType = attack->type;
    lastHitDamage = attack->damage;
    // A starting attack can trigger cover only in run, approach, stance or hit, and only in
    // substate 0.
    const bool covering = Is(current, 12) || Is(current, 23) || Is(current, 16) || Is(current, 32);
    // Cover needs the two yaws to differ by more than π/2 and a roll below coverProb; with the
    // default coverProb of 0 it never happens.
    if (covering && transform && targetTransform &&
        std::fabs(utl::AngleDifference(transform->yaw, targetTransform->yaw)) > 1.5707963705062866f &&
        Random01() < coverProb)
      RequestState(26, 0);
  } else if (type == SH_OnShockWave) {
    const auto* wave = static_cast<evn::CEventShockWave*>(event);
    // Only the player's waves count, and only inside the wave's range; the negated comparison also
    // rejects a NaN distance.
    if (wave->attacker != kPlayerName || !transform) return;
    const float dist = plat::Length(transform->position - wave->pos);
    if (!(dist < wave->range)) return;
    lastHitDamage = wave->damage;
    // A wave that does not travel arrives at once rather than never.
    const float delay = lastHitType == SH_X5 && wave->speed > 0.0f ? dist / wave->speed : 0.0f;
    // Example: an X5 wave 6 units away moving at 3 units/s fires shock_wave_timer after 2 s. Any
    // other last hit type uses delay 0. The timer returns to the owner as OnTimer.
    if (evn::CEventManager* events = evn::CEventManager::GetInstance())
      events->AddTimerEvent(SH_shock_wave_timer, delay, owner, "", 0);
  } else if (type == SH_OnExplosion) {
    const auto* blast = static_cast<evn::CEventExplosion*>(event);
    if (!transform) return;
    // Squared lengths avoid a square root; a blast inside range counts as a grenade hit.
    if (!(plat::LengthSq(transform->position - blast->pos) < blast->range * blast->range)) return;
    lastHitType = SH_grenades;
    lastHitDamage = blast->damage;
    // Without a stored player link, the attacker is looked up by name.
    if (hitTimer > 0.5f) TakeHit(player ? player : obj::FindGameObjectByName(kPlayerName));
  } else if (type == SH_OnTimer) {
    const auto* timer = static_cast<evn::CEventTimer*>(event);
    // Only the shock-wave timer counts, and only once the 0.5 s hit gate has passed.
    if (timer->name != SH_shock_wave_timer || hitTimer <= 0.5f) return;
    TakeHit(player ? player : obj::FindGameObjectByName(kPlayerName));
  } else if (type == SH_OnFatality) {
    const auto* fatality = static_cast<evn::CEventFatality*>(event);
    // Fatalities aimed at other objects are ignored.
    if (!owner || fatality->fatalityTargetName != owner->GetName()) return;
    fatalityName = fatality->fatalityName;
    fatalityName.MakeOwned();
    // The kill moment in seconds is killFrame times duration, e.g. 0.6 × 5 s gives 3 s.
    fatalityKillTime = fatality->killFrame * fatality->duration;
    fatalityLength = fatality->duration;
    RequestState(34, 0);
  } else if (type == SH_OnSequence) {
    // Sequence events go to the patrol base; any other heard type is dropped here.
    CPatrol::HandleEvent(event);
  }
}

void CKrauser::PostShake(float power, float timer) {
  if (evn::CEventShake* shake = evn::CEventShake::New()) {
    shake->power = power;
    shake->timer = timer;
    evn::PostOrRelease(shake);
  }
}

void CKrauser::TakeHit(obj::CGameObject* attacker) {
  obj::CGameObject* owner = GetOwner();
  // hitTimer restarts on every call, immune or not, so contacts are ignored for the next 0.5 s.
  hitTimer = 0.0f;
  const bool onCover = Is(current, 24);
  bool immune = false;
  if (onCover) {
    // A hit during cover-in shortens the remaining step by the time already spent and jumps
    // straight to cover-hit, with no damage.
    stepDuration -= stateTime;
    current = SAIState{25, 0};
    immune = true;
  } else if (locked) {
    immune = true;
  } else if (Is(current, 25)) {
    // During cover-hit only X5, Y3, grenades and combo_auto_02 get through.
    immune = !(lastHitType == SH_X5 || lastHitType == SH_Y3 || lastHitType == SH_grenades ||
               lastHitType == kComboAuto2);
  } else if (Is(current, 28) || Is(current, 31) || Is(current, 35) || Is(current, 36)) {
    // No damage is taken during the tired fall, getting up, the fall to death or as a corpse.
    immune = true;
  }

  if (!immune) {
    // Hits while lying are scaled by tiredDamageFactor: 40 damage at the default factor of 2 takes
    // 80 life.
    const float factor = Is(current, 29) ? tiredDamageFactor : 1.0f;
    const int32_t now = obj::GetScriptInt(owner, "life");
    // SaturatingSub and the following clamp keep life from wrapping around or dropping below 0.
    int32_t remaining =
        utl::SaturatingSub(now, utl::ClampToInt(static_cast<float>(lastHitDamage) * factor));
    if (remaining < 0) remaining = 0;
    obj::SetScriptInt(owner, "life", remaining);
    // The next state starts from its entry even when the pair does not change.
    if (target) lastHandled = SAIState{16, 0};
    SAIState next{32, 0};
    // Lying, or already being hit while lying, always leads to hit-while-lying. Otherwise,
    // reaching the current TiredThreshold raises the phase and starts a tired fall; any other hit
    // gives the ordinary hit state.
    if (Is(current, 29) || Is(current, 30)) {
      next = SAIState{30, 0};
    } else if (TiredThreshold() >= remaining) {
      ++phase;
      tiredTimer = 0.0f;
      next = SAIState{28, 0};
    }
    RequestState(next.state, next.subState);
    if (evn::CEventHUDChange* hud = evn::CEventHUDChange::New()) {
      // The HUD score is the script score multiplied by the damage, saturated rather than
      // overflowing.
      hud->score = utl::SaturatingMul(obj::GetScriptInt(owner, "score"), lastHitDamage);
      hud->bossLife = remaining;
      hud->unhide = true;
      evn::PostOrRelease(hud);
    }
  }

  const gfx::CTransform* from = attacker ? attacker->GetComponent<gfx::CTransform>() : nullptr;
  lastAttacker = const_cast<gfx::CTransform*>(from);
  if (from && transform) {
    plat::Vec3 away = transform->position - from->position;
    away.y = 0.0f;
    // A push direction is set only when the attacker stands apart from the boss horizontally; an
    // attacker directly above gives a zero vector.
    pushDirection = plat::LengthSq(away) > 0.0f ? plat::Normalize(away) : plat::Vec3();
  }
  // Push length grows with damage up to 4: damage 1 gives 0.625, and damage 4 or more gives 1.0.
  const float k = std::clamp(static_cast<float>(lastHitDamage) * 0.25f, 0.0f, 1.0f);
  pushedDistance = 0.0f;
  pushDistance = k * 0.5f + 0.5f;
  pushSpeed = 10.0f;

  if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance()) {
    // Cover has its own sound; otherwise only the listed melee hit types play the ordinary hit
    // sound.
    if (onCover)
      audio->PlaySound("weapon_hit_cover_01", false);
    else if (lastHitType == kX1 || lastHitType == kX2 || lastHitType == kX3 || lastHitType == kX4 ||
             lastHitType == kY1 || lastHitType == kY2 || lastHitType == kHoldingAttack ||
             lastHitType == kComboAuto1 || lastHitType == kComboAuto2)
      audio->PlaySound("weapon_hit_01", false);
  }

  if (const CComboController* combo =
          player ? player->GetComponent<CComboController>() : nullptr) {
    const int s = combo->state;
    // The player's combo state decides whether its own shake power and duration are passed on.
    if (s != 0 && s != 5 && s != 8 && s != 11 && s != 12)
      PostShake(combo->GetShakePower(), combo->GetShakeTimer());
  }

  // Decals are placed at most once a second, however often hits land.
  if (bloodDecalTimer > 1.0f) {
    bloodDecalTimer = 0.0f;
    HitDecals();
  }
}

void CKrauser::HitDecals() {
  const float r1 = Random01();
  // Each roll blends between two ends; r1 = 0.5 gives a red of 195, placed in bits 16 to 23 with
  // the top byte set and green and blue left at 0.
  const uint32_t red = static_cast<uint32_t>((1.0f - r1) * 210.0f + r1 * 180.0f);
  const uint32_t colour = 0xFF000000u | (red << 16);
  const float r2 = Random01();
  const float size = (1.0f - r2) * 1.0f + r2 * 1.5f;
  const float r3 = Random01();
  const float decalLife = (1.0f - r3) * 15.0f + r3 * 20.0f;
  gfx::CDecalManager* decals = gfx::CDecalManager::GetInstance();
  if (!decals || !transform) return;
  const plat::Vec3 from = transform->position;
  // One decal always goes two units along the push direction; a second goes where a three-unit ray
  // from the boss meets geometry.
  decals->AddDecalAt(from + pushDirection * 2.0f, colour, size, zone, decalLife, 0.4f, 5.0f);
  plat::Vec3 hit;
  phy::CCollisionManager* collision = phy::CCollisionManager::GetInstance();
  if (collision && collision->RayTest(from, from + pushDirection * 3.0f, hit)) {
    const float r4 = Random01();
    decals->AddDecalAt(hit, colour, (1.0f - r4) * 1.5f + r4 * 2.0f, zone, decalLife, 0.4f, 5.0f);
  }
}

}  // namespace vd
