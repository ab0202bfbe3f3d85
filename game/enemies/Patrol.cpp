/*
 * Runs a patrolling enemy as a state machine that advances once a frame. Update stores the frame
 * time, runs the handler for current.state and records the state it handled; a change of state
 * resets stateTime unless a checkpoint restore asks to keep it. While a play list is active,
 * ChangeState does not switch at once: it records the request and starts the list's exit, and
 * UpdatePlayList applies it through ApplyPending once the exit entries have played. Play lists
 * come from XML keys or script calls and fill four named slots. They are then stepped entry by
 * entry (cycles, actions, sounds, subtitles and tracker walks), with walks passing control to the
 * waypoint states and back to the list. A death leads into a corpse fade that draws the renderer's
 * items blended, lowers gColorFactor and at last disables the object.
 */
#include "game/enemies/Patrol.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioManager.h"
#include "engine/collision/CharacterCollider.h"
#include "engine/core/EngineNames.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/ComponentKeys.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Tracker.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/EnemyNames.h"
#include "game/player/ComboController.h"
#include "game/player/GameDifficulty.h"
#include "game/player/WeaponController.h"

namespace vd {

namespace {
// Type of the timer event that subtitle entries post from ProcessEntry.
const CStringHash SH_subtitle_timer("subtitle");
}  // namespace

namespace {

const CStringHash kPlayerName("player");
const CStringHash kColorFactor("gColorFactor");
const CStringHash kSkinTech("skin_tech");
const CStringHash kSkinTechAlpha("skin_tech_alpha");
const CStringHash kTrackerStep("tracker");
const CStringHash kEnemySmoke("enemy_smoke");
const CStringHash kEnemySmokeExplosion("enemy_smoke_explosion");
const CStringHash kMinDifficulty("min_difficulty");
const CStringHash kNormal("normal");
const CStringHash kRunSpeed("run_speed");
const CStringHash kWalkSpeed("walk_speed");
const CStringHash kTurnSpeedMove("turn_speed_move");
const CStringHash kTurnSpeedFight("turn_speed_fight");

// Slot names in order: index 0 is the pass-time list, 1 to 3 the sequences. Sub-states and
// GetPlayList count them from 1.
const char* const kSlotNames[4] = {"playlist_pass_time", "playlist_sequence1",
                                   "playlist_sequence2", "playlist_sequence3"};

// From the text: the engine name table is another file's static, maybe not built yet.
const CStringHash kSequenceEvents[] = {CStringHash("OnSequence")};

bool IsRunOrWalk(const CStringHash& name, const CStringHash& a, const CStringHash& b) {
  return name == a || name == b;
}

}  // namespace

// --- Slots and the animator -------------------------------------------------------------

void SPlayListSlot::Clear() {
  // Resets every field except the name, which SlotByName and Load match slots by.
  anm::COwnedName keep = name;
  *this = SPlayListSlot();
  name = keep;
}

void CAnimatorAnimation::BlendCycle(const CStringHash& name, float weight, float delay,
                                    float clearDelay) {
  if (animator) animator->BlendCycle(name, weight, delay, clearDelay);
}
void CAnimatorAnimation::ExecuteAction(const CStringHash& name, float weight, float delayIn,
                                       float delayOut, bool lock) {
  if (animator) animator->ExecuteAction(name, weight, delayIn, delayOut, lock);
}
void CAnimatorAnimation::ClearActions() {
  if (animator) animator->ClearActions();
}
void CAnimatorAnimation::ClearLockedActions() {
  if (animator) animator->ClearLockedActions();
}
void CAnimatorAnimation::StopCycle() {
  // Clears the current cycle with no fade, and only when one is playing (id >= 0).
  if (animator && animator->GetCurrentCycleId() >= 0)
    animator->ClearCycle(animator->GetCurrentCycleName(), 0.0f);
}
float CAnimatorAnimation::GetDuration(const CStringHash& name) const {
  return animator ? animator->GetAnimationDuration(name) : 0.0f;
}
void CAnimatorAnimation::SetStatic(bool on) {
  if (animator) animator->SetStatic(on);
}
void CAnimatorAnimation::SetPaused(bool on) {
  if (animator) animator->paused = on ? 1 : 0;
}
// Runs one zero-length animator update even while paused, then puts the pause flag back.
// ProcessEntry calls it before pausing a locked entry, so the newly started action takes effect
// before the animator stops.
void CAnimatorAnimation::Settle() {
  if (!animator) return;
  const uint8_t paused = animator->paused;
  animator->paused = 0;
  animator->Update(0.0f);
  animator->paused = paused;
}

// --- Component ----------------------------------------------------------------------------

CPatrol::CPatrol() {
  for (int i = 0; i < 4; ++i) playListSlots[i].name.Set(kSlotNames[i]);
}

CPatrol::~CPatrol() = default;

int CPatrol::GetDifficulty() { return GetGameDifficulty(); }

CAIManager* CPatrol::Manager() const {
  // A manager that has been cleared (the level left, the game ending) is no longer
  // reached: the enemies may outlive it.
  CAIManager* current = CAIManager::GetCurrent();
  // When no manager was recorded, the current one is returned; one recorded by BeginOverride must
  // still be current.
  return !aiManager || aiManager == current ? current : nullptr;
}

const char* CPatrol::OwnerName() const {
  const obj::CGameObject* owner = GetOwner();
  return owner ? owner->GetNameText() : "";
}

bool CPatrol::BeginOverride() {
  aiManager = CAIManager::GetCurrent();
  return true;
}

void CPatrol::Load(rapidxml::xml_node<>* element) {
  // The kind comes from the template name first, because the run_id and play-list keys below
  // depend on it.
  if (const obj::CGameObject* owner = GetOwner())
    if (const CStringHash* templateName = owner->GetTemplateName()) {
      const int found = EnemyKindFromName(templateName->c_str());
      if (found >= 0) kind = found;
    }
  obj::ForEachKey(element, [this](const obj::CKey& key) {
    const CStringHash name(key.Name());
    if (name == kMinDifficulty) {
      const CStringHash level(key.Text());
      if (level == SH_easy)
        minDifficulty = obj::kDifficultyEasy;
      else if (level == kNormal)
        minDifficulty = obj::kDifficultyNormal;
      else if (level == SH_hard)
        minDifficulty = obj::kDifficultyHard;
    } else if (name == SH_group) {
      group = key.Int();
    } else if (name == SH_corpse) {
      startsAsCorpse = key.Float() != 0.0f ? 1 : 0;
      // A corpse key makes the enemy start in state 4, the lying corpse, instead of the default
      // initial state.
      if (startsAsCorpse) initial = SAIState{4, 0};
    } else if (name == SH_zone) {
      // Zones in the key count from 1, here from 0; the subtraction saturates.
      zone = utl::SaturatingSub(key.Int(), 1);
    } else if (name == SH_run_id) {
      if (kind == kEnemyZombie)
        runAnimation.Set(key.Int() == 1 ? "run_01" : "run_02");
      else if (kind == kEnemyMutant)
        runAnimation.Set("run_01");
    } else if (name == kRunSpeed) {
      runSpeed = key.Float();
    } else if (name == kWalkSpeed) {
      walkSpeed = key.Float();
    } else if (name == kTurnSpeedMove) {
      turnSpeedMove = key.Float();
    } else if (name == kTurnSpeedFight) {
      turnSpeedFight = key.Float();
    } else if (name == SH_corpse_time) {
      corpseFadeRate = key.Float();
    } else {
      // Any other key must name a slot (index from 1). Unknown names, and keys with group or id 0,
      // are ignored.
      int slot = 0;
      for (int i = 0; i < 4; ++i)
        if (name == playListSlots[i].name.Get()) slot = i + 1;
      if (slot == 0) return;
      const int groupNumber = key.Int("group"), id = key.Int("id");
      if (groupNumber == 0 || id == 0) return;
      // The pass-time slot always loops and takes no sequence names or lock; the sequence slots
      // read loop, seq_name, next_seq and lock.
      const bool sequence = slot > 1;
      StorePlayList1(kind, key.Name(), groupNumber, id, key.Int("start_index"),
                     key.Float("start_time_delay"), sequence ? key.Int("loop") != 0 : true,
                     key.Int("static") != 0, key.Int("floor_collision") != 0,
                     key.Int("wall_collision") != 0);
      StorePlayList2(kind, key.Name(), groupNumber, id, key.Attribute("tracker"),
                     CStringHash(key.Attribute("tracker_cycle")),
                     sequence ? CStringHash(key.Attribute("seq_name")) : CStringHash(),
                     sequence ? CStringHash(key.Attribute("next_seq")) : CStringHash(),
                     sequence && key.Int("lock") != 0);
    }
  });
}

bool CPatrol::Init() {
  obj::CGameObject* owner = GetOwner();
  if (owner) {
    transform = owner->GetComponent<gfx::CTransform>();
    characterCollider = owner->GetComponent<phy::CCharacterCollider>();
    animator = owner->GetComponent<anm::CAnimator>();
    renderer = owner->GetComponent<gfx::CRenderer>();
    weaponController = owner->GetComponent<CWeaponController>();
  }
  // The wrapper checks its animator in every call, so animation requests do nothing on an enemy
  // without one.
  m_animator.animator = animator;
  player = obj::FindGameObjectByName(kPlayerName);
  playerTransform = player ? player->GetComponent<gfx::CTransform>() : nullptr;
  // gColorFactor is set when the enemy is enabled, on the main thread: this may
  // run on the loader's.
  for (int i = 0; i < 4; ++i) playListSlots[i].name.Set(kSlotNames[i]);
  life = obj::GetScriptInt(owner, "life");
  return true;
}

void CPatrol::Reset() {
  clearAnimationsRequest = 0;
  Subscribe(false);
  runSpeed = 7.0f;
  walkSpeed = 2.0f;
  turnSpeedMove = 3.0f;
  // By default the enemy starts in state 7 with sub-state 1, the pass-time play list.
  initial = SAIState{7, 1};
  aiManager = nullptr;
  transform = nullptr;
  frameTime = stateTime = 0.0f;
  minDifficulty = obj::kDifficultyEasy;
  startsAsCorpse = 0;
  group = zone = 0;
  turning = 0;
  trackerMode = 2;
  tracker = nullptr;
  waypointIndex = 0;
  pingPongForward = 1;
  current = lastHandled = previous = SAIState{};
  for (SPlayListSlot& slot : playListSlots) slot.Clear();
  ClearActiveList();
  exitPending = 0;
  locked = 0;
  cycleName.Set("idle_01");
  corpseFadeRate = 1.0f;
  keepStateTime = 0;
  // The death smoke is switched off and let go, so a reset enemy holds no particle system.
  if (DeathEffectAlive()) deathEffect->SetActive(false);
  deathEffect = nullptr;
}

bool CPatrol::StillListed(const ptc::IParticleSystem* system) {
  const ptc::CParticleSysManager* particles = ptc::CParticleSysManager::GetInstance();
  // True only for a non-null system that the particle manager still lists.
  return system && particles && particles->Lists(system);
}

void CPatrol::Subscribe(bool on) {
  evn::SetSubscribed(GetOwner(), kSequenceEvents, 1, on, m_subscribed);
}

void CPatrol::QueueRenderList(bool fading) {
  // Skipped when the renderer is unregistered or has no items. The move is queued: fading draws go
  // to list 1 (blended), others to list 0.
  if (!renderer || !renderer->IsRegistered() || renderer->GetItems().empty()) return;
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  if (!render) return;
  if (fading)
    render->QueueMoveToRenderList1(renderer->GetItems());
  else
    render->QueueMoveToRenderList0(renderer->GetItems());
}

void CPatrol::SetColorFactor(float value) {
  if (!renderer) return;
  // The same value goes to all four components of gColorFactor.
  const float factor[4] = {value, value, value, value};
  renderer->SetShaderParameter(kColorFactor, 5, factor);
}

void CPatrol::SetEnabled(bool enabled, bool fromCheckPoint) {
  const uint8_t flag = enabled ? 1 : 0;
  // Repeated calls with the same value do nothing, so subscribing to sequence events happens once
  // per change.
  if (flag == m_enabled) return;
  m_enabled = flag;
  Subscribe(enabled);
  // A checkpoint load draws the enemy and takes up its state after its copy
  // (OnAfterRestore).
  if (!enabled || fromCheckPoint) return;
  // A plain enable draws the enemy opaque and restarts it from the default state with no active
  // list.
  DrawWhole();
  current = SAIState{};
  ClearActiveList();
  RestoreAnimation(false);
}

void CPatrol::DrawWhole() {
  QueueRenderList(false);
  if (renderer) renderer->SetTechnique(kSkinTech);
  SetColorFactor(1.0f);
}

void CPatrol::OnAfterRestore() {
  // lastHandled is cleared so the restored state counts as newly entered, and keepStateTime stops
  // BeginFrame from zeroing the restored stateTime on the next frame.
  lastHandled = SAIState{};
  keepStateTime = 1;
  // The render list and the colour factor are the render manager's and the shader's,
  // which the restore leaves as they were: an enemy whose corpse was fading at the load
  // would stand up drawn as that corpse. A corpse saved fading enters its fade anew.
  DrawWhole();
  RestoreAnimation(true);
}

// --- State driver ---------------------------------------------------------------------------

void CPatrol::SwitchWeaponsOff() {
  if (!weaponController) return;
  weaponController->SetWeaponActive(false, CWeaponController::kSetNormal);
  weaponController->SetWeaponActive(false, CWeaponController::kSetBig);
}

bool CPatrol::ChangeState(int state, int subState, bool force) {
  const SAIState request{state, subState};
  // Refused while locked, when the request equals the current state, or in the corpse state 4.
  if (locked || request == current || current.state == 4) return false;
  // While a list is active, a request for state 7 naming the active slot, made while the list is
  // not on its exit entries, only sets current.subState. Any other request goes to pending. Either
  // way the first request sets exitPending and clears the active list, and UpdatePlayList later
  // plays the exit and applies pending.
  if (activeSlot != 0) {
    const SPlayListSlot* slot = GetPlayList(subState);
    if (state == 7 && slot && slot->playList && !activeExit && activeSlot == subState) {
      current.subState = subState;
    } else {
      pending = request;
    }
    if (!exitPending) {
      exitPending = 1;
      ClearActiveList();
    }
    return true;
  }
  // No list is active, so the switch happens now: stateTime is zeroed, actions are cleared (locked
  // ones only when forced) and the weapons go off.
  exitPending = 0;
  beforeChange = current;
  current = request;
  stateTime = 0.0f;
  Animation().ClearActions();
  if (force) Animation().ClearLockedActions();
  SwitchWeaponsOff();
  ClearActiveList();
  return true;
}

void CPatrol::ResetState() {
  beforeChange = current;
  current = SAIState{};
  exitPending = 0;
  Animation().ClearActions();
  Animation().ClearLockedActions();
  if (weaponController) {
    for (int set = 0; set < CWeaponController::kSetCount; ++set)
      weaponController->SetWeaponActive(false, set);
    // A zero-length update applies the switched-off weapons at once.
    weaponController->Update(0.0f);
  }
  ClearActiveList();
  stateTime = 0.0f;
}

void CPatrol::ApplyPending() {
  beforeChange = current;
  current = pending;
  // After taking the request, pending falls back to state 1, the plain cycle, so a later exit with
  // no request ends in the cycle.
  pending = SAIState{1, 0};
  exitPending = 0;
  ClearActiveList();
}

void CPatrol::BeginFrame(float dt) {
  frameTime = dt;
  stateTime += dt;
  // A pending clear request stops the cycle and all actions before any handler runs.
  if (clearAnimationsRequest) {
    clearAnimationsRequest = 0;
    Animation().StopCycle();
    Animation().ClearActions();
    Animation().ClearLockedActions();
  }
  // The first frame of a new state starts its stateTime at 0, except on the frame after a restore.
  if (current != lastHandled && !keepStateTime) {
    stateTime = 0.0f;
    previous = lastHandled;
  }
}

bool CPatrol::RunBaseHandler(int state) {
  switch (state) {
    case 0:
      // State 0 restarts the waypoints and moves to the initial state chosen by Reset or Load.
      waypointIndex = 0;
      current = initial;
      return true;
    case 1:
      UpdateCycle();
      return true;
    case 4:
      UpdateCorpse();
      return true;
    case 5:
      UpdateScriptedCycle();
      return true;
    case 6:
      UpdateAction();
      return true;
    case 7:
      UpdatePlayList();
      return true;
    case 8:
      UpdateStartDelay();
      return true;
    case 9:
      UpdateWalk();
      return true;
    case 10:
      UpdateNextWaypoint();
      return true;
    case 32:
      UpdateHit();
      return true;
    case 35:
      UpdateDeath();
      return true;
    case 36:
      UpdateCorpseFade();
      return true;
    default:
      return false;
  }
}

void CPatrol::EndFrame(const SAIState& atEntry) {
  // previous changes only when the handler itself changed the state. lastHandled records the state
  // whose handler ran, which BeginFrame compares on the next frame.
  if (current != atEntry) previous = atEntry;
  lastHandled = atEntry;
  beforeChange = atEntry;
}

bool CPatrol::Update(float dt) {
  BeginFrame(dt);
  const SAIState atEntry = current;
  RunBaseHandler(current.state);
  EndFrame(atEntry);
  // keepStateTime lasts a single frame.
  keepStateTime = 0;
  return true;
}

// --- Base states -------------------------------------------------------------------------------

void CPatrol::UpdateTurning() {
  if (!turning || !transform) return;
  // Each frame the yaw moves by turnSpeed times frameTime of the remaining difference. For
  // example, with 90° left, speed 2 and 60 fps, it turns 3° on the first frame and slows as it
  // closes in. Nothing here clears turning.
  transform->SetYaw(transform->yaw +
                    utl::AngleDifference(transform->yaw, targetYaw) * turnSpeed * frameTime);
  transform->UpdateMatrix();
}

void CPatrol::UpdateCycle() {
  if (Entering()) Animation().BlendCycle(cycleName, 1.0f, 0.25f, 0.25f);
}

void CPatrol::UpdateCorpse() {
  if (!Entering()) return;
  Animation().BlendCycle(SH_corpse, 1.0f, 0.0f, 0.0f);
  // The lying corpse plays its cycle with no blend, and its collider is switched off.
  if (characterCollider) obj::RequestComponentEnable(characterCollider, false);
}

void CPatrol::UpdateScriptedCycle() {
  // Also right after a checkpoint load: the clear request stopped the cycle that the
  // restore had blended. Otherwise the cycle plays already, and blending it is nothing.
  if (Entering()) Animation().BlendCycle(cycleName, 1.0f, 0.05f, 0.25f);
  UpdateTurning();
}

void CPatrol::PostAction(const char* name, const char* id, bool begin, const SPlayListSlot* slot) {
  evn::CEventAction* event = evn::CEventAction::New();
  if (!event) return;
  event->gameObject.Copy(OwnerName());
  event->name.Copy(name ? name : "");
  event->id.Copy(id ? id : "");
  event->begin = begin;
  event->playlistType.Copy(slot ? slot->name.Get().c_str() : "");
  event->playlistGroup = slot && slot->playList ? slot->playList->group : 0;
  event->playlistId = slot && slot->playList ? slot->playList->id : 0;
  evn::PostOrRelease(event);
}

void CPatrol::UpdateAction() {
  // On entry the requested action replaces the last one. A locked action gets no fade-out, and a
  // begin action event is posted.
  if (current != beforeChange) {
    Animation().ClearLockedActions();
    actionAnimation = requestedAction;
    Animation().BlendCycle(cycleName, 1.0f, 0.25f, 0.25f);
    Animation().ExecuteAction(actionAnimation, 1.0f, requestedDelayIn,
                              requestedLocked ? 0.0f : requestedDelayOut, requestedLocked != 0);
    stepDuration = Duration(actionAnimation);
    PostAction(actionAnimation.Get().c_str(), actionId.c_str(), true, nullptr);
  } else if (keepStateTime) {
    // Right after a checkpoint load the clear request stopped what the restore blended,
    // and the action cannot go on from its middle: its cycle plays out the action's
    // time, which is not begun again (nor announced again).
    Animation().BlendCycle(cycleName, 1.0f, 0.25f, 0.25f);
  }
  UpdateTurning();
  // Once the action has played, the lock set by ExecuteActionEx is released, the enemy returns to
  // its cycle and an end event is posted.
  if (stateTime > stepDuration) {
    locked = 0;
    ChangeState(1, 0, false);
    PostAction(actionAnimation.Get().c_str(), actionId.c_str(), false, nullptr);
  }
}

void CPatrol::UpdateHit() {
  obj::CGameObject* owner = GetOwner();
  if (Entering()) {
    // Life drops by one (saturating) and is written back to the script. At 0 or below the enemy
    // dies; otherwise it plays a hit and then walks (state 9).
    life = utl::SaturatingSub(obj::GetScriptInt(owner, "life"), 1);
    obj::SetScriptInt(owner, "life", life);
    if (life <= 0) {
      current = SAIState{35, 0};
      return;
    }
    Animation().ExecuteAction(SH_hit_01, 1.0f, 0.25f, 0.25f, false);
    stepDuration = Duration(SH_hit_01);
  }
  if (stateTime > stepDuration) current = SAIState{9, 0};
}

void CPatrol::UpdateDeath() {
  if (Entering()) {
    if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance())
      audio->PlaySound("zombie_die", false);
    if (evn::CEventManager* events = evn::CEventManager::GetInstance())
      if (GetOwner()) events->RemoveListener(SH_OnCollisionStay, GetOwner());
    actionAnimation = SH_death_01;
    Animation().ExecuteAction(actionAnimation, 1.0f, 0.0f, 0.0f, true);
    stepDuration = Duration(actionAnimation);
  }
  if (stateTime > stepDuration) current = SAIState{36, 0};
}

void CPatrol::UpdateCorpseFade() {
  // On entry the collider goes off, alpha starts at 1 and the items are drawn blended. Smoke is
  // spawned (the explosion variant after an explosion death), and the death event is posted once.
  if (Entering()) {
    if (characterCollider) obj::RequestComponentEnable(characterCollider, false);
    corpseAlpha = 1.0f;
    QueueRenderList(true);
    if (renderer) renderer->SetTechnique(kSkinTechAlpha);
    if (DeathEffectAlive()) deathEffect->SetActive(false);
    deathEffect = nullptr;
    const bool explosion =
        actionAnimation.Get() == SH_death_explosion_01 || actionAnimation.Get() == SH_death_explosion_02;
    if (ptc::CParticleSysManager* particles = ptc::CParticleSysManager::GetInstance()) {
      if (ptc::IParticleSystem* smoke =
              particles->GetFreeParticleSystem(explosion ? kEnemySmokeExplosion : kEnemySmoke)) {
        if (transform) smoke->PlaceAt(transform->position - plat::Vec3(0.0f, 0.5f, 0.0f));
        smoke->Restart(true);
        smoke->SetActive(true);
        deathEffect = smoke;
      }
    }
    if (evn::CEventDeath* death = evn::CEventDeath::New()) {
      death->type.Copy("enemy");
      death->name.Copy(OwnerName());
      death->group = group;
      evn::PostOrRelease(death);
    }
    return;
  }
  if (corpseAlpha <= 0.0f) return;
  // Alpha drops by corpseFadeRate a second, so a rate of 1 fades in 1 s. At 0 the object is
  // disabled, its items go back to list 0 and the smoke goes off; the check above stops any later
  // frame from repeating this.
  corpseAlpha = std::clamp(corpseAlpha - corpseFadeRate * frameTime, 0.0f, 1.0f);
  SetColorFactor(corpseAlpha);
  if (corpseAlpha <= 0.0f) {
    if (GetOwner()) GetOwner()->RequestEnable(false);
    QueueRenderList(false);
    if (DeathEffectAlive()) deathEffect->SetActive(false);
    deathEffect = nullptr;
  }
}

// --- Events -----------------------------------------------------------------------------------

void CPatrol::HandleEvent(evn::IEvent* event) {
  if (!event) return;
  const CStringHash& type = event->GetType();
  if (type == SH_OnCollisionEnter) {
    const auto* contact = static_cast<evn::CEventCollisionEnter*>(event);
    // Only hits from the player's weapon count, and none while already in the hit state. A dying
    // enemy keeps dying but still plays the hit sound.
    if (contact->sides.otherClass != SH_weapon_player || current == SAIState{32, 0}) return;
    if (current != SAIState{35, 0}) current = SAIState{32, 0};
    bool fifth = false;
    if (obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance()) {
      std::vector<obj::CGameObject*> players;
      objects->GetGameObjectsByTemplate(kPlayerName, players);
      if (!players.empty())
        if (const CComboController* combo = players.front()->GetComponent<CComboController>())
          fifth = combo->state == 5;
    }
    if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance())
      audio->PlaySound(fifth ? "hitX5_01" : "hitX1_01", false);
  } else if (type == SH_OnSequence) {
    const auto* sequence = static_cast<evn::CEventSequence*>(event);
    const char* name = sequence->name.Get();
    if (sequence->begin && name && name[0]) StartSequence(CStringHash(name));
  }
}

bool CPatrol::StartSequence(const CStringHash& name) {
  // Searches the sequence slots 2 to 4 for the name; a matching slot with an empty list fails.
  for (int slot = 2; slot <= 4; ++slot) {
    const SPlayListSlot& entry = playListSlots[slot - 1];
    if (entry.seqName.IsNoName() || entry.seqName.Get() != name) continue;
    if (!entry.playList || entry.playList->entries.empty()) return false;
    // The lock is lifted so the forced change goes through, then set again so other requests are
    // refused until EndPlayList unlocks.
    locked = 0;
    ChangeState(7, slot, true);
    locked = 1;
    return true;
  }
  return false;
}

// --- Lua ----------------------------------------------------------------------------------------

void CPatrol::SetStateByName(const char* name, int subState, bool force) {
  const CAIManager* manager = Manager();
  // With no manager the request is for state 0.
  const int state = manager ? manager->StateFromName(name) : 0;
  ChangeState(state, subState, force);
}

void CPatrol::ExecuteCycle(const char* name) {
  cycleName.Set(name ? name : "");
  ChangeState(5, 0, true);
  // The cycle is blended even when ChangeState refuses, for example while locked.
  Animation().BlendCycle(cycleName, 1.0f, 0.05f, 0.25f);
}

void CPatrol::ExecuteAction(const char* name, const char* id) {
  ExecuteActionEx(name, id, false, 0.25f, 0.25f);
}

void CPatrol::ExecuteActionEx(const char* name, const char* id, bool lock, float delayIn,
                              float delayOut) {
  requestedAction.Set(name ? name : "");
  actionId = id ? id : "";
  requestedLocked = lock ? 1 : 0;
  requestedDelayIn = delayIn;
  requestedDelayOut = delayOut;
  turning = 0;
  locked = 0;
  // A new action restarts the action state.
  if (current == SAIState{6, 0}) current = SAIState{1, 0};
  ChangeState(6, 0, true);
  // The lock holds until UpdateAction ends the action.
  locked = 1;
}

void CPatrol::FaceTo(float x, float z, float speed) {
  turnSpeed = speed;
  turning = 1;
  const plat::Vec3 at = transform ? transform->position : plat::Vec3();
  // atan2 of the x and z offsets makes yaw 0 face +z, matching the forward vector (sin yaw, 0, cos
  // yaw) in UpdateWalk; a target straight along +x gives π/2.
  targetYaw = std::atan2(x - at.x, z - at.z);
}

void CPatrol::TurnToYaw(float degrees, float speed) {
  turnSpeed = speed;
  turning = 1;
  targetYaw = degrees * 3.1415927f / 180.0f;
}

bool CPatrol::SetPlayList1(const char* kindName, const char* name, int group_, int id,
                           int startIndex, float startTimeDelay, bool loop, bool isStatic,
                           bool floorCollision, bool wallCollision) {
  // The script versions check the kind name, and log and fail on one they do not know.
  const int kindValue = EnemyKindFromName(kindName);
  if (kindValue < 0) {
    utl::LogPrintf("Enemy %s: SetPlayList1 for unknown kind '%s'\n", OwnerName(),
                   kindName ? kindName : "");
    return false;
  }
  return StorePlayList1(kindValue, name, group_, id, startIndex, startTimeDelay, loop, isStatic,
                        floorCollision, wallCollision);
}

bool CPatrol::SetPlayList2(const char* kindName, const char* name, int group_, int id,
                           const char* trackerObject, const char* trackerCycle,
                           const char* seqName, const char* nextSeq, bool lock) {
  const int kindValue = EnemyKindFromName(kindName);
  if (kindValue < 0) {
    utl::LogPrintf("Enemy %s: SetPlayList2 for unknown kind '%s'\n", OwnerName(),
                   kindName ? kindName : "");
    return false;
  }
  return StorePlayList2(kindValue, name, group_, id, trackerObject, CStringHash(trackerCycle),
                        CStringHash(seqName), CStringHash(nextSeq), lock);
}

// --- Play lists ----------------------------------------------------------------------------------

SPlayListSlot* CPatrol::GetPlayList(int index) {
  return index >= 1 && index <= 4 ? &playListSlots[index - 1] : nullptr;
}

namespace {
SPlayListSlot* SlotByName(SPlayListSlot* slots, const char* name) {
  const CStringHash hash(name);
  for (int i = 0; i < 4; ++i)
    if (slots[i].name.Get() == hash) return &slots[i];
  return nullptr;
}
}  // namespace

bool CPatrol::StorePlayList1(int kindValue, const char* name, int groupNumber, int id,
                             int startIndex, float startTimeDelay, bool loop, bool isStatic,
                             bool floorCollision, bool wallCollision) {
  const CAIManager* manager = Manager();
  // Both the manager's list (by kind, group and id) and a slot with that name are needed;
  // otherwise it returns false and the slot is unchanged.
  const SPlayList* list = manager ? manager->FindPlayList(kindValue, groupNumber, id) : nullptr;
  SPlayListSlot* slot = SlotByName(playListSlots, name);
  if (!list || !slot) return false;
  slot->playList = list;
  slot->startIndex = startIndex;
  slot->startTimeDelay = startTimeDelay;
  // The pass-time list loops for ever.
  slot->loop = slot == &playListSlots[0] ? 1 : (loop ? 1 : 0);
  slot->isStatic = isStatic ? 1 : 0;
  slot->floorCollision = floorCollision ? 1 : 0;
  slot->wallCollision = wallCollision ? 1 : 0;
  return true;
}

bool CPatrol::StorePlayList2(int kindValue, const char* name, int groupNumber, int id,
                             const char* trackerObject, const CStringHash& trackerCycle,
                             const CStringHash& seqName, const CStringHash& nextSeq, bool lock) {
  const CAIManager* manager = Manager();
  const SPlayList* list = manager ? manager->FindPlayList(kindValue, groupNumber, id) : nullptr;
  SPlayListSlot* slot = SlotByName(playListSlots, name);
  if (!list || !slot) return false;
  slot->playList = list;
  slot->seqName = seqName;
  slot->nextSeq = nextSeq;
  slot->lock = lock ? 1 : 0;
  // The tracker is replaced only when one is found, and the mode only when its name is recognised
  // (>= 0).
  if (lgc::CTracker* found = FindTracker(trackerObject)) slot->tracker = found;
  const int mode = TrackerModeFromName(trackerCycle.c_str());
  if (mode >= 0) slot->trackerMode = mode;
  return true;
}

lgc::CTracker* CPatrol::FindTracker(const char* objectName) {
  if (!objectName || !objectName[0]) return nullptr;
  obj::CGameObject* object = obj::FindGameObjectByName(CStringHash(objectName));
  return object ? object->GetComponent<lgc::CTracker>() : nullptr;
}

const std::vector<SPlayListEntry>* CPatrol::ActiveEntries() {
  if (activeSlot == 0) return nullptr;
  const SPlayListSlot* slot = GetPlayList(activeSlot);
  if (!slot || !slot->playList) return nullptr;
  // A slot that is exiting plays its exit entries instead of its entries.
  return activeExit ? &slot->playList->exitEntries : &slot->playList->entries;
}

void CPatrol::ApplySlotFlags(const SPlayListSlot& slot) {
  Animation().SetStatic(slot.isStatic != 0);
  if (characterCollider) {
    characterCollider->TestFloor(slot.floorCollision != 0);
    characterCollider->TestWalls(slot.wallCollision != 0);
  }
}

void CPatrol::UpdatePlayList() {
  bool process = false;
  SPlayListSlot* slot = GetPlayList(current.subState);
  // The first frame with no active slot activates the sub-state's list, taking a snapshot of
  // whether it is exiting. A missing or empty list starts the exit the first time and applies the
  // pending request the next.
  if (activeSlot == 0) {
    stateTime = 0.0f;
    activeSlot = current.subState;
    activeExit = exitPending;
    const std::vector<SPlayListEntry>* entries = ActiveEntries();
    if (!slot || !entries || entries->empty()) {
      ClearActiveList();
      if (!exitPending)
        exitPending = 1;
      else
        ApplyPending();
      return;
    }
    ApplySlotFlags(*slot);
    entryIndex = 0;
    stepDuration = kLargest;
    process = true;
    if (Entering()) {
      // A start index past the list starts it from its first entry.
      entryIndex = slot->startIndex >= 0 &&
                           static_cast<size_t>(slot->startIndex) < entries->size()
                       ? slot->startIndex
                       : 0;
      Animation().BlendCycle(SH_idle_01, 1.0f, 0.25f, 0.25f);
      locked = slot->lock;
      startDelay = slot->startTimeDelay;
      // The start delay passes through state 8 only once: on returning, previous.state is 8 and
      // the list starts.
      if (startDelay > 0.0f && previous.state != 8) {
        ClearActiveList();
        current.state = 8;
        return;
      }
    }
  }
  slot = GetPlayList(activeSlot);
  const std::vector<SPlayListEntry>* entries = ActiveEntries();
  if (!slot || !entries || entries->empty()) return;
  if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= entries->size()) entryIndex = 0;

  // The walk ended in the frame before: the pair handled then, not the one before the
  // last change, which stays a walk for as long as the next step plays.
  const bool fromWalk = lastHandled.state == 9 || lastHandled.state == 10;
  // The current entry moves on when it is not locked and its time has run out, or when a walk has
  // just ended; the end event for the finished step is posted first.
  if (!process && !(*entries)[entryIndex].locked && (stepDuration < stateTime || fromWalk)) {
    PostAction(stepName.Get().c_str(), stepName.Get().c_str(), false, slot);
    ++entryIndex;
    if (static_cast<size_t>(entryIndex) >= entries->size()) {
      entryIndex = 0;
      bool advance = true;
      EndPlayList(&advance);
      if (!advance) return;
      // EndPlayList may have started another list or emptied this one.
      slot = GetPlayList(activeSlot);
      entries = ActiveEntries();
      if (!slot || !entries || entries->empty()) return;
    }
    process = true;
  }
  // Nothing is processed unless an entry has just begun, or a restore asks to replay the active
  // list.
  if (!process && !(keepStateTime && activeSlot != 0)) return;

  if (!keepStateTime) stateTime = 0.0f;
  Animation().SetPaused(false);
  Animation().ClearActions();
  Animation().ClearLockedActions();
  // A list of only sounds and subtitles goes round once a frame, not for ever.
  for (size_t guard = 0; guard <= entries->size(); ++guard) {
    // ProcessEntry returns true only for plain sounds and subtitles, so the loop runs through
    // those and stops at the first cycle, action or tracker entry.
    if (!ProcessEntry((*entries)[entryIndex], *slot)) return;
    ++entryIndex;
    if (static_cast<size_t>(entryIndex) >= entries->size()) {
      entryIndex = 0;
      bool advance = true;
      EndPlayList(&advance);
      if (!advance) return;
      slot = GetPlayList(activeSlot);
      entries = ActiveEntries();
      if (!slot || !entries || entries->empty()) return;
    }
  }
}

bool CPatrol::ProcessEntry(const SPlayListEntry& entry, const SPlayListSlot& slot) {
  obj::CGameObject* owner = GetOwner();
  if (entry.isTracker) {
    stepName = kTrackerStep;
    // A tracker entry uses its own tracker, or failing that the slot's. Without either it stops
    // without walking; otherwise the state moves to 10 to pick a waypoint.
    lgc::CTracker* walked = entry.tracker ? entry.tracker : slot.tracker;
    if (!walked) return false;
    if (entry.isAnimation) cycleName = entry.id;
    tracker = walked;
    stopAtWaypoint = entry.stopAtWaypoint;
    if (entry.tracker) {
      trackerMode = entry.trackerMode;
      trackerObjectName.Set(entry.trackerName.c_str());
    } else {
      trackerMode = slot.trackerMode;
      // slot.tracker is non-null here, since it was the tracker chosen above.
      const obj::CGameObject* trackerOwner = slot.tracker->GetOwner();
      trackerObjectName.Set(trackerOwner ? trackerOwner->GetNameText() : "");
    }
    current.state = 10;
    return false;
  }
  if (entry.isAnimation) {
    cycleName = entry.id;
    Animation().BlendCycle(cycleName, 1.0f, 0.25f, 0.25f);
    stepDuration = entry.time;
    stepName = cycleName;
    return false;
  }
  evn::CEventManager* events = evn::CEventManager::GetInstance();
  // Sounds are scheduled as timer events at soundTime; a 3D sound carries the owner's id.
  if (!entry.sound.empty()) {
    if (events)
      events->AddTimerEvent(SH_sound, entry.soundTime, sfx::CAudioManager::GetInstance(),
                            entry.sound.c_str(), 0);
    stepDuration = 0.0f;
    return true;
  }
  if (!entry.sound3d.empty()) {
    if (events && owner)
      events->AddTimerEvent(SH_sound_3d, entry.soundTime, sfx::CAudioManager::GetInstance(),
                            entry.sound3d.c_str(), static_cast<uintptr_t>(owner->GetId()));
    stepDuration = 0.0f;
    return false;
  }
  if (!entry.subtitle.text.empty()) {
    // The HUD, listening to the timers, shows it when this one fires.
    if (events)
      events->AddTimerEvent(SH_subtitle_timer, entry.subtitle.time, nullptr,
                            entry.subtitle.timerData.c_str(), 0);
    stepDuration = 0.0f;
    return true;
  }
  // An action entry with its own cycle blends that cycle in under it and starts with no delay. A
  // locked entry also starts at once, is settled and then paused, and the advance test never moves
  // past it.
  float delay = entry.delayIn;
  if (!entry.cycle.IsNoName()) {
    cycleName = entry.cycle;
    Animation().BlendCycle(cycleName, 1.0f, 0.25f, 0.25f);
    delay = 0.0f;
  }
  actionAnimation = entry.id;
  if (entry.locked) delay = 0.0f;
  Animation().ExecuteAction(actionAnimation, 1.0f, delay, entry.delayOut, false);
  if (entry.locked) {
    Animation().Settle();
    Animation().SetPaused(true);
  }
  stepDuration = Duration(actionAnimation);
  stepName = actionAnimation;
  PostAction(actionAnimation.Get().c_str(), actionAnimation.Get().c_str(), true, &slot);
  return false;
}

bool CPatrol::EndPlayList(bool* advance) {
  locked = 0;
  // An exit in progress ends by applying the pending request, and stops the caller from going on.
  if (exitPending) {
    ApplyPending();
    if (advance) *advance = false;
    return true;
  }
  if (advance) *advance = true;
  const int sub = current.subState;
  // The pass-time list simply starts again from the top.
  if (sub == 1) {
    entryIndex = 0;
    return true;
  }
  if (sub >= 2 && sub <= 4) {
    const SPlayListSlot& slot = playListSlots[sub - 1];
    // A finished sequence posts its end event and the begin event of its next sequence. If it does
    // not loop, it returns to the pass-time list and stops the caller.
    if (evn::CEventSequence* ended = evn::CEventSequence::New()) {
      ended->name.Copy(slot.seqName.Get().c_str());
      ended->begin = false;
      ended->gameObject.Copy(OwnerName());
      evn::PostOrRelease(ended);
    }
    if (!slot.nextSeq.IsNoName())
      if (evn::CEventSequence* next = evn::CEventSequence::New()) {
        next->name.Copy(slot.nextSeq.Get().c_str());
        next->begin = true;
        next->gameObject.Copy(OwnerName());
        evn::PostOrRelease(next);
      }
    if (!slot.loop) {
      ChangeState(7, 1, true);
      if (advance) *advance = false;
    } else {
      entryIndex = 0;
    }
    return true;
  }
  entryIndex = 0;
  return false;
}

void CPatrol::UpdateStartDelay() {
  if (Entering()) Animation().BlendCycle(SH_idle_01, 1.0f, 0.25f, 0.25f);
  // The check comes before the countdown, so the state returns to 7 on the first frame after the
  // delay has run out.
  if (startDelay <= 0.0f) current.state = 7;
  startDelay -= frameTime;
}

void CPatrol::UpdateNextWaypoint() {
  const size_t count = tracker ? tracker->GetWaypointCount() : 0;
  if (count == 0) {
    // Nothing to walk: back to the list, which moves on.
    current.state = 7;
    return;
  }
  const plat::Vec3 here = transform ? transform->position : plat::Vec3();
  // Arriving from anything but a walk, the enemy starts at the nearest waypoint and then steps on
  // from it.
  if (previous.state != 9) {
    float best = kLargest;
    for (size_t i = 0; i < count; ++i) {
      const float d = plat::LengthSq(tracker->waypoints[i] - here);
      if (d < best) {
        best = d;
        waypointIndex = static_cast<int32_t>(i);
      }
    }
  }
  const int last = static_cast<int>(count) - 1;
  if (waypointIndex < 0 || waypointIndex > last) waypointIndex = 0;
  switch (trackerMode) {
    case 0:
      // Mode 0 walks through once: at the last waypoint it clears the slot's loop flag and hands
      // back to the list.
      if (waypointIndex + 1 > last) {
        if (SPlayListSlot* slot = GetPlayList(activeSlot)) slot->loop = 0;
        current.state = 7;
        return;
      }
      ++waypointIndex;
      break;
    case 1:
      waypointIndex = (waypointIndex + 1) % static_cast<int>(count);
      break;
    // Ping-pong reverses at either end; for example, with 3 waypoints, at index 2 going forward it
    // reverses and goes to 1. A single waypoint stays put.
    default: {
      if (count == 1) break;
      int next = waypointIndex + (pingPongForward ? 1 : -1);
      if (next < 0 || next > last) {
        pingPongForward = pingPongForward ? 0 : 1;
        next = waypointIndex + (pingPongForward ? 1 : -1);
      }
      waypointIndex = next;
      break;
    }
  }
  targetPoint = tracker->waypoints[static_cast<size_t>(waypointIndex)];
  current.state = 9;
}

void CPatrol::UpdateWalk() {
  if (Entering()) Animation().BlendCycle(cycleName, 1.0f, 0.25f, 0.25f);
  if (!transform) return;
  const plat::Vec3 toTarget = targetPoint - transform->position;
  transform->TurnYawTowardsDirection(toTarget, std::min(1.0f, turnSpeedMove * frameTime));
  transform->UpdateMatrix();
  // The speed follows the cycle: walk cycles use walkSpeed, run cycles runSpeed, and any other
  // cycle 7.
  float speed = 7.0f;
  if (IsRunOrWalk(cycleName, SH_walk_01, SH_walk_02))
    speed = walkSpeed;
  else if (IsRunOrWalk(cycleName, SH_run_01, SH_run_02))
    speed = runSpeed;
  const plat::Vec3 forward(std::sin(transform->yaw), 0.0f, std::cos(transform->yaw));
  if (characterCollider) characterCollider->SetWalkDirection(forward * speed);
  // Arrival means less than 1 unit away on the ground plane. The walk then stops, a reach event is
  // posted, and the enemy returns to the list when the mode is not 0 and the entry stops at
  // waypoints; otherwise it picks the next waypoint.
  if (toTarget.x * toTarget.x + toTarget.z * toTarget.z >= 1.0f) return;
  if (characterCollider) characterCollider->SetWalkDirection(plat::Vec3());
  if (evn::CEventReachPos* reached = evn::CEventReachPos::New()) {
    reached->gameObject.Copy(OwnerName());
    reached->posId.Copy(trackerObjectName.Get().c_str());
    reached->waypoint = waypointIndex;
    reached->target = GetOwner();
    evn::PostOrRelease(reached);
  }
  current.state = (trackerMode != 0 && stopAtWaypoint) ? 7 : 10;
}

}  // namespace vd
