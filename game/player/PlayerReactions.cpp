// The player's answers to the fight: enemy weapons and attacks, shock waves and
// explosions, the guard, the hit states, death and the corpse's report.
#include <cmath>
#include <cstdio>

#include "engine/animation/Animator.h"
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
#include "engine/render/manager/RenderManager.h"
#include "game/player/ComboController.h"
#include "game/player/FightSlotMgr.h"
#include "game/player/FollowCamera.h"
#include "game/player/GameDifficulty.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerEffects.h"
#include "game/player/WeaponController.h"
#include "platform/crt/Crt.h"

namespace vd {

namespace {

// Collision classes, object names, attack types and timer names that the handlers below compare
// against the fields of incoming events.
const CStringHash kWeaponEnemy("weapon_enemy");
const CStringHash kWeaponKrauser("weapon_krauser");
const CStringHash kWeaponPlayer("weapon_player");
const CStringHash kClassWall("wall");
const CStringHash kCityEnvironment("collision_city_environment");
const CStringHash kAttackVomit("attack_vomit");
const CStringHash kAttackShockwave("shockwave");
const CStringHash kGroundBeam("krauser_attack_ground_beam");
const CStringHash kKrauser("krauser");
const CStringHash kPlayerSource("player");
const CStringHash kShockWaveTimer("shock_wave_timer");
const CStringHash kSoundMutant("sound_mutant");
const CStringHash kMainCamera("main_camera");
const CStringHash kCoverIn("cover_in_01");
const CStringHash kCoverHitAnim("cover_hit_01");
const CStringHash kCoverOutAnim("cover_out_01");
const CStringHash kAttackToIdle("attack_to_idle");

// The combo steps that the player's own timing protects.
constexpr int kComboX5 = 5;
// Step values compared with combo->state in ComboProtects; kComboX5 always shields the player,
// kComboY3 only under the difficulty rules there.
constexpr int kComboY3 = 8;

// Falls back to a default-constructed vector when the object has no transform, so distance and
// facing code downstream still gets a value.
plat::Vec3 PositionOf(const obj::CGameObject& object) {
  const gfx::CTransform* transform = object.GetComponent<gfx::CTransform>();
  return transform ? transform->position : plat::Vec3();
}

}  // namespace

// --- Events ------------------------------------------------------------------------------

void CPlayerController::HandleReactionEvent(evn::IEvent* event) {
  // Dispatches on the event's type; each static_cast below relies on the type check just before it
  // matching the event's real class.
  const CStringHash& type = event->GetType();
  if (type == SH_OnCollisionEnter) {
    auto* enter = static_cast<evn::CEventCollisionEnter*>(event);
    const evn::SCollisionSides& sides = enter->sides;
    // An enemy weapon that touches the player while the hit state already plays does nothing, so
    // one swing cannot stack hits; WallStrike still sees every collision.
    if (state != kHit && (sides.otherClass == kWeaponEnemy || sides.otherClass == kWeaponKrauser))
      HitReaction(sides.otherObject, CStringHash());
    WallStrike(sides);
  } else if (type == SH_OnEnemyAttack) {
    OnEnemyAttack(*static_cast<evn::CEventEnemyAttack*>(event));
  } else if (type == SH_OnShockWave) {
    OnShockWave(*static_cast<evn::CEventShockWave*>(event));
  } else if (type == evn::CEventTimer::s_type) {
    auto* timer = static_cast<evn::CEventTimer*>(event);
    // Other timers are not this handler's; the tag carries the sender's id, stored by OnShockWave
    // when it scheduled the arrival.
    if (timer->name != kShockWaveTimer) return;
    obj::CGameObject* owner = GetOwner();
    obj::CGameObjectManager* manager = owner ? owner->GetManager() : nullptr;
    obj::CGameObject* source =
        manager ? manager->GetGameObjectById(static_cast<int>(timer->tag)) : nullptr;
    // The wave outlives its sender when the sender is released on the way.
    if (!source) {
      utl::LogPrintf("Player: the sender of a shock wave is gone; the wave is ignored\n");
      return;
    }
    HitReaction(source, kAttackShockwave);
  } else if (type == SH_OnEnableUse) {
    auto* use = static_cast<evn::CEventEnableUse*>(event);
    // While a use is under way, new offers and withdrawals are ignored, so the object in use keeps
    // its state.
    if (useActive) return;
    if (!use->usable) {
      // The offer is withdrawn: its button goes, and the use key no longer draws
      // the player to an object that is not there for him.
      if (usePromptShown) HideUsePrompt();
      useInRange = usePlaced = 0;
      useObject = CStringHash();
      return;
    }
    useInRange = 1;
    // A null name text is stored as an empty string rather than passed to Set.
    useObject.Set(use->objectName.GetText() ? use->objectName.GetText() : "");
    usePlaced = 0;
  } else if (type == SH_OnHUDChange) {
    auto* hud = static_cast<evn::CEventHUDChange*>(event);
    // Each field is taken only when non-negative, so an event can update life alone and leave gas
    // and grenades with a negative value meaning unchanged.
    if (hud->life >= 0) life = hud->life;
    if (hud->gas >= 0.0f) gas = hud->gas;
    if (hud->grenades >= 0) grenades = hud->grenades;
  } else if (type == SH_OnCinematic) {
    // When a cinematic stops playing, the combo is restarted so no step carries over from before
    // it.
    if (!static_cast<evn::CEventCinematic*>(event)->playing && combo) combo->Restart();
  } else if (type == SH_OnExplosion) {
    OnExplosion(*static_cast<evn::CEventExplosion*>(event));
  }
}

void CPlayerController::WallStrike(const evn::SCollisionSides& sides) {
  // Only the player's weapon striking the city's environment wall shakes the camera.
  if (sides.ownClass != kWeaponPlayer || sides.otherClass != kClassWall ||
      sides.otherName != kCityEnvironment || !combo)
    return;
  obj::CGameObject* camera = obj::FindGameObjectByName(kMainCamera);
  const CCameraGOWController* follow =
      camera ? camera->GetComponent<CCameraGOWController>() : nullptr;
  // No new shake is posted while the follow camera still runs one, so repeated wall contacts do
  // not restart it.
  if (follow && (follow->positionShake || follow->targetShake)) return;
  evn::CEventShake* shake = evn::CEventShake::New();
  // New can fail; PostOrRelease then owns the event either way.
  if (!shake) return;
  shake->power = combo->GetShakePower();
  shake->timer = combo->GetShakeTimer();
  evn::PostOrRelease(shake);
}

void CPlayerController::OnEnemyAttack(const evn::CEventEnemyAttack& attack) {
  if (!attack.attacker) {
    utl::LogPrintf("Player: an \"OnEnemyAttack\" (%s) without an attacker is ignored\n",
                   attack.type.GetText() ? attack.type.GetText() : "");
    return;
  }
  // Attacks other than vomit are only remembered here; HitReaction reads lastEnemyAttack to pick
  // an explosion hit for the ground beam.
  if (attack.type != kAttackVomit) {
    lastEnemyAttack = attack.type;
    return;
  }
  // The vomit has no weapon volume: its cone decides. The attack records give their
  // angles in degrees, like every angle the level's data holds.
  if (!transform) return;
  const gfx::CTransform* from = attack.attacker->GetComponent<gfx::CTransform>();
  if (!from) return;
  const plat::Vec3 toPlayer = transform->position - from->position;
  const plat::Vec3 forward(from->world(2, 0), from->world(2, 1), from->world(2, 2));
  // Squared lengths avoid a root; the dot of the attacker's forward row with the unnormalized
  // offset is compared with the cosine of the angle turned to radians, e.g. 60 degrees gives 0.5.
  if (plat::LengthSq(toPlayer) < attack.rangeMax * attack.rangeMax &&
      plat::Dot(forward, toPlayer) > std::cos(attack.angle * (plat::kPi / 180.0f)))
    HitReaction(attack.attacker, kAttackVomit);
}

void CPlayerController::OnShockWave(const evn::CEventShockWave& wave) {
  if (!wave.attackerObject) {
    utl::LogPrintf("Player: an \"OnShockWave\" without an attacker is ignored\n");
    return;
  }
  if (!transform) return;
  // The source id is stored before the range test, even for waves that will not hit.
  shockWaveSource = wave.attackerObject->GetId();
  const float d = plat::Length(wave.pos - transform->position);
  if (wave.attacker != kKrauser || !(d < wave.range)) return;
  // Falloff over half the range: with range 10, d 2.5 gives f 0.5 and half the damage; d 6 gives
  // 1.2, clamped to 1, and no damage.
  float f = d / (wave.range * 0.5f);
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  // The product in float, as the enemies' falloff; the cast is guarded, for a damage
  // near the int range's end.
  pendingDamage = utl::ClampToInt((1.0f - f) * static_cast<float>(wave.damage));
  shockWaveOrigin = wave.pos;
  evn::CEventManager* events = evn::CEventManager::GetInstance();
  if (!events) return;
  // A wave that does not travel arrives at once rather than never.
  const float delay = wave.speed > 0.0f ? d / wave.speed : 0.0f;
  // The hit lands when the wave arrives: d 10 at speed 20 fires the timer after 0.5 seconds, and
  // the tag brings the sender's id back to HandleReactionEvent.
  events->AddTimerEvent(kShockWaveTimer, delay, GetOwner(), "",
                        static_cast<uintptr_t>(shockWaveSource));
}

void CPlayerController::OnExplosion(const evn::CEventExplosion& explosion) {
  // The player's own grenades never knock him back.
  if (explosion.source == kPlayerSource) return;
  // An open combo window or a placed fatality also shields him, as do the states listed below.
  if ((combo && combo->windowOpen) || fatalityPlaced || !transform) return;
  switch (state) {
    case kComboAuto1:
    case kComboAuto2:
    case kSpecialAttack1:
    case kSpecialAttack2:
    case kIdleCinematic:
    case kHit:
    case kExplosionHit:
    case kDying:
    case kCorpse:
      return;
    default:
      break;
  }
  // A blast exactly at its range's edge does not reach the player.
  if (plat::LengthSq(transform->position - explosion.pos) >= explosion.range * explosion.range)
    return;
  DropFatality();
  // A use cut short must not leave the player deaf to the next object's offer.
  if (state == kUse) useActive = usePlaced = 0;
  previousState = state;
  state = kExplosionHit;
  TurnTowards(explosion.pos);
  StopFootsteps();
  if (effects) effects->Restart();
  WeaponsOff();
  QueueWeaponRenderers(false);
  if (effects) effects->SplashBlood(plat::Normalize(transform->position - explosion.pos));
  // Life is not touched here; UpdateHit subtracts pendingDamage when the explosion hit state is
  // entered.
  pendingDamage = explosion.damage;
  const int r = plat::Rand() % 4;
  // The first explosion hit always schedules the voice line, later ones one time in four; it plays
  // 1.5 seconds later through a timer event.
  if (firstExplosionHit || r == 0) {
    firstExplosionHit = 0;
    if (evn::CEventManager* events = evn::CEventManager::GetInstance())
      events->AddTimerEvent(kSoundMutant, 1.5f, nullptr, "mutant_eso_ha_tenido_que_doler", 0);
  }
}

// --- The hit reaction --------------------------------------------------------------------

bool CPlayerController::ComboProtects(const obj::CGameObject& attacker) const {
  if (!combo) return false;
  // Protection rules: step X5 always; step Y3, or an open window on any difficulty but hard,
  // protects against everyone but Krauser, and on easy against Krauser too.
  if (combo->state == kComboX5) return true;
  const int difficulty = GetGameDifficulty();
  if (combo->state == kComboY3 || (difficulty != obj::kDifficultyHard && combo->windowOpen))
    return difficulty == obj::kDifficultyEasy || attacker.GetName() != kKrauser;
  return false;
}

void CPlayerController::HitReaction(obj::CGameObject* attacker, const CStringHash& attackType) {
  if (!attacker) return;
  const plat::Vec3 from = PositionOf(*attacker);
  // The specials can be interrupted only in their opening fraction: with grenadesIn 0.3 and a 2
  // second state, the first 0.6 seconds.
  const bool gasOpen = state == kSpecialAttack1 && stateTimer < gasIn * stateDuration;
  const bool throwOpen = state == kSpecialAttack2 && stateTimer < grenadesIn * stateDuration;
  bool bleeds = false;
  if (state == kCover || state == kCoverHit) {
    // The guard takes the blow: no damage, only the shake.
    previousState = state;
    state = kCoverHit;
    coverHitAgain = 1;
    if (animator) {
      // Locked cover animations are removed first so the cover hit plays again from its start.
      animator->RemoveLockedAction(kCoverIn, 0.05f, false);
      animator->RemoveLockedAction(kCoverHitAnim, 0.05f, false);
      animator->ExecuteAction(kCoverHitAnim, 1.0f, 0.0f, 0.1f, true);
    }
    stateDuration = Duration("cover_hit_01");
    // The guard turns to the attacker only within auto-aim distance.
    if (transform && plat::Length(from - transform->position) < autoAimMaxDist) TurnTowards(from);
    PostShake(*attacker);
  } else if (state == kCombo) {
    // An unprotected combo is ended and its attack, cover and recovery animations removed before
    // the hit state starts.
    if (!ComboProtects(*attacker)) {
      if (combo) combo->EndCombo();
      if (animator) {
        animator->RemoveAction(kAttackToIdle, 0.0f);
        animator->RemoveLockedAction(kCoverIn, 0.05f, false);
        animator->RemoveLockedAction(kCoverHitAnim, 0.05f, false);
        animator->RemoveAction(kCoverOutAnim, 0.0f);
      }
      previousState = state;
      state = kHit;
      WeaponsOff();
      if (effects) effects->Restart();
      QueueWeaponRenderers(false);
      PostShake(*attacker);
      bleeds = true;
    }
  } else if (gasOpen || throwOpen) {
    previousState = state;
    state = kHit;
    if (animator) animator->ClearActions();
    // Only the grenade throw needs cancelling; the gas stops through the state change alone.
    if (throwOpen && effects) effects->CancelGrenadeThrow();
    TurnTowards(from);
    PostShake(*attacker);
    bleeds = true;
  } else if (state == kIdleCinematic || state == kEvade || state == kComboAuto1 ||
             state == kComboAuto2 || state == kUse || state == kDying || state == kCorpse ||
             state == kSpecialAttack1 || state == kSpecialAttack2 ||
             (state == kFatality && fatalityPlaced)) {
    // Protected.
  } else {
    // Any other state takes the full hit; a fatality in progress is dropped first so the fight
    // slots are released.
    DropFatality();
    const int before = state;
    previousState = state;
    // A shock wave throws the player back facing its origin, not the sender; the remembered ground
    // beam does the same once, then is cleared.
    if (attackType == kAttackShockwave) {
      state = kExplosionHit;
      TurnTowards(shockWaveOrigin);
    } else if (lastEnemyAttack.Get() == kGroundBeam) {
      state = kExplosionHit;
      lastEnemyAttack = CStringHash();
      TurnTowards(from);
    } else {
      state = kHit;
      TurnTowards(from);
    }
    // A blow that lands while the last one still plays hurts as much: the hit
    // state is entered again rather than kept.
    if (state == before) previousState = 0;
    // Holding the fight slots and clearing their waiting list keeps enemies from queueing attacks
    // while the player reels.
    HoldFightSlots();
    sinceHit = 0.0f;
    StopFootsteps();
    WeaponsOff();
    if (effects) effects->Restart();
    QueueWeaponRenderers(false);
    PostShake(*attacker);
    bleeds = true;
  }
  if (bleeds && effects) {
    // Vomit leaves no blood particles but still splashes decals away from the attacker.
    if (attackType != kAttackVomit) effects->StartBlood();
    if (transform) effects->SplashBlood(plat::Normalize(transform->position - from));
  }

  // A shock wave hurts by its falloff, worked out when it reached the player;
  // every other blow by the attacker's own damage.
  if (attackType != kAttackShockwave) pendingDamage = obj::GetScriptInt(attacker, "damage");
  // The hit event is posted after every branch, protected and guarded ones included.
  evn::CEventHit* hit = evn::CEventHit::New();
  if (!hit) return;
  obj::CGameObject* owner = GetOwner();
  hit->receiver.Copy(owner ? owner->GetNameText() : "");
  hit->attacker.Copy(attacker->GetNameText());
  evn::PostOrRelease(hit);
}

void CPlayerController::PostShake(const obj::CGameObject& attacker) {
  evn::CEventShake* shake = evn::CEventShake::New();
  if (!shake) return;
  // The shake's strength and length come from the attacker's script values.
  shake->power = obj::GetScriptFloat(&attacker, "shake_power");
  shake->timer = obj::GetScriptFloat(&attacker, "shake_timer");
  evn::PostOrRelease(shake);
}

void CPlayerController::DropFatality() {
  // Acts only during a fatality that has a target.
  if (state != kFatality || !target) return;
  // Whatever the victim was, the enemies may attack again.
  if (fightSlots) fightSlots->hold = 0;
  target = nullptr;
  fatalityPlaced = fatalityStarted = targetLocked = 0;
}

void CPlayerController::HoldFightSlots() {
  if (!fightSlots) return;
  fightSlots->hold = 1;
  fightSlots->waiting.clear();
}

void CPlayerController::WeaponsOff() {
  if (!weapon) return;
  // Both weapon sets are switched off, since either may be active when the player is hit.
  weapon->SetWeaponActive(false, CWeaponController::kSetNormal);
  weapon->SetWeaponActive(false, CWeaponController::kSetBig);
}

void CPlayerController::TurnTowards(const plat::Vec3& point) {
  if (transform) transform->TurnTowards(point, fasterRotSpeed, false);
}

void CPlayerController::SetScreenEffect(bool on) {
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  if (render) render->SetOldMovieLines(on);
}

// --- Hit states and death ----------------------------------------------------------------

void CPlayerController::UpdateHit() {
  const bool blast = state == kExplosionHit;
  // Damage is applied once, on the first update of the hit state; SaturatingSub and the clamp keep
  // life from wrapping or going below zero.
  if (Entering()) {
    if (blast && animator) animator->ClearActions();
    life = utl::SaturatingSub(life, pendingDamage);
    if (life < 0) life = 0;
    if (evn::CEventHUDChange* hud = evn::CEventHUDChange::New()) {
      hud->life = life;
      hud->unhide = true;
      evn::PostOrRelease(hud);
    }
    BlendCycle("idle_combat_01");
    // Life below 1 turns the hit into death at once, with animation and sounds chosen by whether
    // it was a blast.
    if (life < 1) {
      const char* death = blast ? "death_wave_01" : "death_01";
      state = kDying;
      if (animator) animator->ExecuteAction(CStringHash(death), 1.0f, 0.1f, 0.25f, true);
      stateDuration = Duration(death);
      PlaySound(blast ? "brannoc_death_explosion" : "brannoc_death", false);
      PlaySound(blast ? "effect_death_explosion" : "effect_death_hit", false);
      stateTimer = 0.0f;
    } else {
      const char* animation = blast ? "wave_hit_01" : "simple_hit_01";
      if (animator) animator->ExecuteAction(CStringHash(animation), 1.0f, 0.1f, 0.25f, false);
      stateDuration = Duration(animation);
      stateTimer = 0.0f;
      char voice[32];
      if (blast) {
        // Picks explosion voice 01 or 02 with equal odds.
        std::snprintf(voice, sizeof(voice), "brannoc_hit_explosion_0%d",
                      plat::Rand() % 2 == 0 ? 1 : 2);
      } else {
        // n runs 1 to 11; below 10 it gets a leading zero: 7 gives brannoc_hit_07, 11 gives
        // brannoc_hit_11.
        const int n = plat::Rand() % 11 + 1;
        std::snprintf(voice, sizeof(voice), n < 10 ? "brannoc_hit_0%d" : "brannoc_hit_%d", n);
      }
      PlaySound(voice, false);
    }
    if (blast) {
      // Blasts also turn on the old-movie lines and start the flash timer.
      SetScreenEffect(true);
      flashActive = 1;
      flashTimer = 0.0f;
      PlaySound("grenade_hit_ome", false);
    }
  }
  // Dying does not count the hit timer here; another state handler takes over.
  if (state == kDying) return;
  stateTimer += frameTime;
  if (stateTimer >= stateDuration) {
    if (combo) combo->EndCombo();
    stateTimer = 0.0f;
    // When the animation ends the combo is closed and the player returns to idle combat, or to
    // dying if life reached zero.
    state = life > 0 ? kIdleCombat : kDying;
  }
}

void CPlayerController::UpdateCorpse() {
  if (Entering()) stateTimer = 0.0f;
  stateTimer += frameTime;
  // Repeated each death-animation length until the game answers it.
  if (stateTimer < stateDuration) return;
  stateTimer = 0.0f;
  evn::CEventDeath* death = evn::CEventDeath::New();
  if (!death) return;
  obj::CGameObject* owner = GetOwner();
  death->type.Copy("player");
  death->name.Copy(owner ? owner->GetNameText() : "");
  death->group = 0;
  // The death event names the player by its object name, with group 0.
  evn::PostOrRelease(death);
}

}  // namespace vd
