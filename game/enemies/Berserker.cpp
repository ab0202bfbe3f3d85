/*
 * The CBerserker enemy component reads its keys from object data: perception, fatality settings,
 * wait probabilities, a target name and three fighter play-list slots (6, 7, 8) on top of the
 * patrol's slots 1–4. It also reads per-difficulty fight probabilities. Init turns those
 * probabilities into cumulative thresholds, picks an attack set by kind, derives attack ranges
 * from the manager's attack records, and resolves the target and the zone tracker. Enabling
 * registers the owner with the AI manager, while disabling makes it leave the fight and
 * unregister. Each Update advances the timers, runs the current state and then calls Spot, which
 * starts the spot list or the fight once the target comes within spotDistance.
 */
#include "game/enemies/Berserker.h"

#include <iterator>

#include "engine/collision/CharacterCollider.h"
#include "engine/core/EngineNames.h"
#include "engine/core/Log.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/ComponentKeys.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Tracker.h"
#include "engine/objects/Transform.h"
#include "engine/render/particles/ParticleSystem.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/EnemyNames.h"
#include "game/player/FightSlotMgr.h"
#include "game/player/WeaponController.h"
#include "platform/crt/Crt.h"

namespace vd {

namespace {

// Compared by hash against key names in ReadKey and against play-list names in FighterSlotOf.
const CStringHash kClassName("CBerserker");
const CStringHash kTarget("target");
const CStringHash kPlaylistInit("playlist_init");
const CStringHash kPlaylistSpotTarget("playlist_spot_target");
const CStringHash kPlaylistFight("playlist_fight");
// Listed in slot order: index i names slot 6 + i, which is fighterPlayLists[i].
const char* const kFighterSlotNames[3] = {"playlist_init", "playlist_spot_target",
                                          "playlist_fight"};

// From the texts, not from the engine's name table: that table is another file's
// static and may not be built yet when this one is.
const CStringHash kFighterEvents[] = {
    CStringHash("OnCollisionEnter"), CStringHash("OnCollisionStay"), CStringHash("OnPlayerAttack"),
    CStringHash("OnFatality"),       CStringHash("OnExplosion"),     CStringHash("OnCinematic"),
    CStringHash("OnShockWave"),      CStringHash("OnTimer"),         CStringHash("OnAction")};

// Init copies one of these sets into attackNames according to kind; any other kind gets no
// attacks.
const CStringHash* const kZombieAttacks[] = {&SH_attack_short_01,  &SH_attack_short_02,
                                             &SH_attack_large_01,  &SH_attack_double_01,
                                             &SH_attack_combo_01,  &SH_attack_vomit};
const CStringHash* const kMutantAttacks[] = {&SH_attack_short_01, &SH_attack_combo_01,
                                             &SH_attack_up_01};

// The fighter slot (6, 7, 8) of a play-list name, 0 for another.
int FighterSlotOf(const char* name) {
  // For example, "playlist_fight" gives 8, which GetPlayList and StorePlayList1 map to
  // fighterPlayLists[2].
  const CStringHash hash(name);
  if (hash == kPlaylistInit) return 6;
  if (hash == kPlaylistSpotTarget) return 7;
  if (hash == kPlaylistFight) return 8;
  return 0;
}

}  // namespace

const CStringHash& CBerserker::GetClassName() { return kClassName; }

CBerserker::CBerserker() {
  for (int i = 0; i < 3; ++i) fighterPlayLists[i].name.Set(kFighterSlotNames[i]);
  // A new fighter starts in play-list state 7 on its init list (sub-state 6), with {7, 1} as the
  // pending state.
  initial = SAIState{7, 6};
  pending = SAIState{7, 1};
}

CBerserker::~CBerserker() {
  // A checkpoint copy skips Reset, so destroying it does not run LeaveFight or Register(false)
  // against the manager.
  if (!m_isCheckPointCopy) Reset();
}

void CBerserker::Reset() {
  CEnemyFighter::Reset();
  // The fight is left before the owner is unregistered; Register(false) then removes it from the
  // manager's lists.
  LeaveFight();
  Register(false);
  initial = SAIState{7, 6};
  pending = SAIState{7, 1};
  LinkTarget(nullptr);
  targetName.clear();
  spotted = detouring = fatalityOffered = 0;
  waitSlot = -1;
  weapon = nullptr;
  fightPlayListIndex = 0;
  hitTimer = 0.5f;
  repathTimer = slotRecheckTimer = slotRecheckDelay = bloodDecalTimer = 0.0f;
  vomitEffect = nullptr;
  // Every slot is emptied but set to loop by default.
  for (SPlayListSlot& slot : fighterPlayLists) {
    slot.Clear();
    slot.loop = 1;
  }
  hearDistance = 10.0f;
  minAttackRange = 1.0f;
  maxAttackRange = 2.0f;
  fightDistance = 1.5f;
  fov = spotDistance = 0.0f;
  waitProbTaunt = waitProbOrbit = waitProbGetBack = waitProbApproach = 0.0f;
  fightProbTaunt = fightProbOrbit = fightProbGetBack = fightProbApproach = fightProbAttack = 0.0f;
}

void CBerserker::ReadKey(const obj::CKey& key) {
  const CStringHash name(key.Name());
  if (name == SH_attacker) {
    // Any nonzero value makes the fighter an attacker.
    attacker = key.Float() != 0.0f ? 1 : 0;
  } else if (name == SH_fov) {
    fov = key.Float();
  } else if (name == SH_fov_dist) {
    spotDistance = key.Float();
  } else if (name == SH_hear_dist) {
    hearDistance = key.Float();
  } else if (name == SH_fatality_life_factor) {
    fatalityLifeFactor = key.Float();
  } else if (name == SH_fatality_probability) {
    fatalityProbability = key.Float();
  } else if (name == SH_fatality_duration) {
    fatalityDuration = key.Float();
  } else if (name == SH_fatality_icon_height) {
    fatalityIconHeight = key.Float();
  } else if (name == SH_fatality_force_period) {
    fatalityForcePeriod = key.Float();
  } else if (name == SH_wait_for_fight_prob_taunt) {
    waitProbTaunt = key.Float();
  } else if (name == SH_wait_for_fight_prob_orbit) {
    waitProbOrbit = key.Float();
  } else if (name == SH_wait_for_fight_prob_get_back) {
    waitProbGetBack = key.Float();
  } else if (name == SH_wait_for_fight_prob_approach) {
    waitProbApproach = key.Float();
  } else if (name == kTarget) {
    // Resolved by Init, once the attack ranges the fight distance depends on are known.
    targetName = key.Text();
  } else if (name == kPlaylistInit) {
    const int groupNumber = key.Int("group"), id = key.Int("id");
    // A record whose group or id is missing or 0 is ignored, and the slot keeps whatever it held.
    if (groupNumber == 0 || id == 0) return;
    // StorePlayList1 binds the list and its play settings; StorePlayList2 then binds the tracker
    // and its cycle mode, which only the init slot takes.
    StorePlayList1(kind, "playlist_init", groupNumber, id, key.Int("start_index"),
                   key.Float("start_time_delay"), key.Int("loop") != 0, key.Int("static") != 0,
                   key.Int("floor_collision") != 0, key.Int("wall_collision") != 0);
    StorePlayList2(kind, "playlist_init", groupNumber, id, key.Attribute("tracker"),
                   CStringHash(key.Attribute("tracker_cycle")), CStringHash(), CStringHash(), true);
  } else if (name == kPlaylistSpotTarget) {
    const int groupNumber = key.Int("group"), id = key.Int("id");
    if (groupNumber == 0 || id == 0) return;
    // The spot list never loops and starts without a delay.
    StorePlayList1(kind, "playlist_spot_target", groupNumber, id, key.Int("start_index"), 0.0f,
                   false, key.Int("static") != 0, key.Int("floor_collision") != 0,
                   key.Int("wall_collision") != 0);
  } else if (name == kPlaylistFight) {
    const int groupNumber = key.Int("group"), id = key.Int("id");
    // A fight record without a group or id falls back to the kind's default fight list.
    if (groupNumber == 0 || id == 0) {
      UseDefaultFightList();
      return;
    }
    // The fight list always loops, stays static and collides with both floor and walls.
    StorePlayList1(kind, "playlist_fight", groupNumber, id, key.Int("start_index"), 0.0f, true,
                   true, true, true);
  }
}

void CBerserker::ReadDifficultyKey(const obj::CKey& key) {
  const CStringHash name(key.Name());
  // Only these six values vary with difficulty, and ClearDifficultyTuning zeroes exactly these
  // six. Unknown names are ignored.
  if (name == SH_fight_prob_taunt)
    fightProbTaunt = key.Float();
  else if (name == SH_fight_prob_orbit)
    fightProbOrbit = key.Float();
  else if (name == SH_fight_prob_get_back)
    fightProbGetBack = key.Float();
  else if (name == SH_fight_prob_approach)
    fightProbApproach = key.Float();
  else if (name == SH_fight_prob_attack)
    fightProbAttack = key.Float();
  else if (name == SH_cover_prob)
    coverProb = key.Float();
}

void CBerserker::ClearDifficultyTuning() {
  fightProbTaunt = fightProbOrbit = fightProbGetBack = fightProbApproach = fightProbAttack = 0.0f;
  coverProb = 0.0f;
}

void CBerserker::CopyFrom(const obj::IComponent& source) {
  // After the component is copied from a template, the difficulty values are read again from that
  // template.
  CComponent::CopyFrom(source);
  ReadTemplateDifficulty();
}

void CBerserker::UseDefaultFightList() {
  const CAIManager* manager = Manager();
  const SPlayListSet* set = manager ? manager->GetPlayLists(kind) : nullptr;
  const SPlayList* list =
      set ? manager->FindPlayList(kind, set->fightDefaultGroup, set->fightDefaultId) : nullptr;
  // Without a default list, or with an empty one, the taunts play nothing.
  if (!list || list->entries.empty()) return;
  // A random start index in [0, size). The empty check above keeps the modulo from dividing by
  // zero.
  const int start = plat::Rand() % static_cast<int>(list->entries.size());
  fightPlayListIndex = static_cast<uint32_t>(start);
  StorePlayList1(kind, "playlist_fight", list->group, list->id, start, 0.0f, true, true, true,
                 true);
}

bool CBerserker::Init() {
  CEnemyFighter::Init();
  voiceTimers[0] = voiceTimers[1] = 0.0f;
  // The running sums are formed in double precision, as the decisions compare them.
  waitCumOrbit = static_cast<float>(static_cast<double>(waitProbOrbit));
  // Thresholds accumulate in a fixed order. For waiting the order is orbit, get back, approach,
  // taunt: probabilities 0.2, 0.3, 0.1 and 0.4 give 0.2, 0.5, 0.6 and 1.0. For fighting the order
  // is attack, orbit, get back, approach, taunt.
  waitCumGetBack = static_cast<float>(static_cast<double>(waitCumOrbit) + waitProbGetBack);
  waitCumApproach = static_cast<float>(static_cast<double>(waitCumGetBack) + waitProbApproach);
  waitCumTaunt = static_cast<float>(static_cast<double>(waitCumApproach) + waitProbTaunt);
  fightCumAttack = static_cast<float>(static_cast<double>(fightProbAttack));
  fightCumOrbit = static_cast<float>(static_cast<double>(fightCumAttack) + fightProbOrbit);
  fightCumGetBack = static_cast<float>(static_cast<double>(fightCumOrbit) + fightProbGetBack);
  fightCumApproach = static_cast<float>(static_cast<double>(fightCumGetBack) + fightProbApproach);
  fightCumTaunt = static_cast<float>(static_cast<double>(fightCumApproach) + fightProbTaunt);

  attackNames.clear();
  if (kind == kEnemyZombie)
    attackNames.assign(std::begin(kZombieAttacks), std::end(kZombieAttacks));
  else if (kind == kEnemyMutant)
    attackNames.assign(std::begin(kMutantAttacks), std::end(kMutantAttacks));
  // One candidate slot per attack name, all starting null.
  attackCandidates.assign(attackNames.size(), nullptr);

  const CAIManager* manager = Manager();
  // Starting from the extremes lets any attack record narrow the range.
  minAttackRange = CPatrol::kLargest;
  maxAttackRange = 0.0f;
  if (manager && kind >= 0 && kind < kEnemyKindCount) {
    for (const auto& attack : manager->GetData().attacks[kind]) {
      minAttackRange = std::min(minAttackRange, attack.second.rangeMin);
      maxAttackRange = std::max(maxAttackRange, attack.second.rangeMax);
    }
  }
  // A kind without attack records keeps the component's defaults.
  if (maxAttackRange <= 0.0f || minAttackRange > maxAttackRange) {
    minAttackRange = 1.0f;
    maxAttackRange = 2.0f;
  }
  // The slot names are set again before the fight slot is checked.
  for (int i = 0; i < 3; ++i) fighterPlayLists[i].name.Set(kFighterSlotNames[i]);
  // A fighter whose data named no fight list gets the kind's default here.
  if (!fighterPlayLists[2].playList) UseDefaultFightList();
  // zone indexes the manager's shared trackers. It gives null when it is out of range or there is
  // no manager, and SetEnabled tries again on a later enable.
  zoneTracker = manager ? manager->GetSharedTracker(zone) : nullptr;
  // The target is resolved here, not where the key was read, without asking for a state.
  if (!targetName.empty()) {
    obj::CGameObject* found = FindObject(targetName.c_str());
    if (found) {
      SetTargetObject(found);
    } else {
      utl::LogPrintf("Enemy %s: target '%s' is no object; it fights no one\n", OwnerName(),
                     targetName.c_str());
    }
  }
  return true;
}

const CStringHash* CBerserker::HeardEvents(size_t* count) const {
  *count = std::size(kFighterEvents);
  return kFighterEvents;
}

void CBerserker::Register(bool on) {
  obj::CGameObject* owner = GetOwner();
  CAIManager* manager = Manager();
  if (!owner || !manager) return;
  // m_registered keeps adds and removes paired, so a repeated call changes nothing. With no owner
  // or no manager nothing happens, and the flag is not touched.
  if (on && !m_registered) {
    manager->AddEnemy(owner);
    m_registered = 1;
  } else if (!on && m_registered) {
    manager->RemoveEnemy(owner);
    m_registered = 0;
  }
}

void CBerserker::SetEnabled(bool enabled, bool fromCheckPoint) {
  // Returns early whenever SwitchEnabled returns false.
  if (!SwitchEnabled(enabled, fromCheckPoint)) return;
  if (!enabled) LeaveFight();
  Register(enabled);
  // An enemy that leaves the level takes its fatality offer and icon with it.
  if (!enabled && fatalityOffered) EndFatalityOffer();
  // Zones loaded after the manager linked its trackers find theirs now.
  if (enabled && !zoneTracker)
    if (const CAIManager* manager = Manager()) zoneTracker = manager->GetSharedTracker(zone);
}


// --- Play lists -----------------------------------------------------------------------------

SPlayListSlot* CBerserker::GetPlayList(int index) {
  // Slots 1–4 belong to the patrol base and 6–8 to this class; 5 and every other index give null.
  if (index >= 1 && index <= 4) return CPatrol::GetPlayList(index);
  if (index >= 6 && index <= 8) return &fighterPlayLists[index - 6];
  return nullptr;
}

bool CBerserker::StorePlayList1(int kindValue, const char* name, int groupNumber, int id,
                                int startIndex, float startTimeDelay, bool loop, bool isStatic,
                                bool floorCollision, bool wallCollision) {
  // The base class handles its own names first; only when it declines is a fighter slot looked
  // for.
  if (CPatrol::StorePlayList1(kindValue, name, groupNumber, id, startIndex, startTimeDelay, loop,
                              isStatic, floorCollision, wallCollision))
    return true;
  const CAIManager* manager = Manager();
  const SPlayList* list = manager ? manager->FindPlayList(kindValue, groupNumber, id) : nullptr;
  const int slotNumber = FighterSlotOf(name);
  // An unknown list or a non-fighter name returns false and leaves the slots untouched.
  if (!list || slotNumber == 0) return false;
  SPlayListSlot& slot = fighterPlayLists[slotNumber - 6];
  slot.playList = list;
  slot.startIndex = startIndex;
  slot.startTimeDelay = startTimeDelay;
  slot.loop = loop ? 1 : 0;
  slot.isStatic = isStatic ? 1 : 0;
  slot.floorCollision = floorCollision ? 1 : 0;
  slot.wallCollision = wallCollision ? 1 : 0;
  return true;
}

bool CBerserker::StorePlayList2(int kindValue, const char* name, int groupNumber, int id,
                                const char* trackerObject, const CStringHash& trackerCycle,
                                const CStringHash& seqName, const CStringHash& nextSeq,
                                bool lock) {
  if (CPatrol::StorePlayList2(kindValue, name, groupNumber, id, trackerObject, trackerCycle,
                              seqName, nextSeq, lock))
    return true;
  const CAIManager* manager = Manager();
  const SPlayList* list = manager ? manager->FindPlayList(kindValue, groupNumber, id) : nullptr;
  const int slotNumber = FighterSlotOf(name);
  if (!list || slotNumber == 0) return false;
  SPlayListSlot& slot = fighterPlayLists[slotNumber - 6];
  slot.playList = list;
  slot.lock = lock ? 1 : 0;
  // Only the init slot (6) takes a tracker and a cycle mode. A tracker that is not found, or a
  // negative mode, keeps the previous value.
  if (slotNumber == 6) {
    if (lgc::CTracker* found = FindTracker(trackerObject)) slot.tracker = found;
    const int mode = TrackerModeFromName(trackerCycle.c_str());
    if (mode >= 0) slot.trackerMode = mode;
  }
  return true;
}

bool CBerserker::EndPlayList(bool* stay) {
  if (CPatrol::EndPlayList(stay)) return true;
  // When a fighter list ends, the init list restarts if it loops, or else hands over to {7, 1}.
  // The spot list hands over to fighting {12, 0} for an attacker, or else to {7, 1}. Any other
  // list restarts at entry 0.
  const int sub = current.subState;
  if (sub == 6) {
    if (fighterPlayLists[0].loop) {
      entryIndex = 0;
      if (stay) *stay = true;
    } else {
      RequestState(7, 1);
      if (stay) *stay = false;
    }
  } else if (sub == 7) {
    RequestState(attacker ? 12 : 7, attacker ? 0 : 1);
    if (stay) *stay = false;
  } else {
    entryIndex = 0;
    if (stay) *stay = true;
  }
  return true;
}

void CBerserker::RestoreAnimation(bool afterRestore) {
  // After a restore, an animator that does not reset on checkpoints keeps its current pose.
  if (afterRestore && animator && !animator->resetOnCheckPoint) return;
  clearAnimationsRequest = 1;
  // State 0 means there is no state yet, so the initial state is taken and the waypoints start
  // over.
  if (current.state == 0) {
    current = initial;
    waypointIndex = 0;
  }
  IActorAnimation& animation = Animation();
  switch (current.state) {
    case 4:
      animation.BlendCycle(SH_corpse, 1.0f, 0.0f, 0.0f);
      break;
    case 5:
      animation.BlendCycle(cycleName, 1.0f, 0.0f, 0.0f);
      break;
    case 6:
      animation.BlendCycle(cycleName, 1.0f, 0.0f, 0.0f);
      animation.BlendCycle(actionAnimation, 1.0f, 0.0f, 0.0f);
      break;
    case 7: {
      animation.BlendCycle(SH_idle_combat_01, 1.0f, 0.0f, 0.0f);
      const SPlayListSlot* slot = GetPlayList(current.subState);
      if (!slot || !slot->playList) break;
      const std::vector<SPlayListEntry>& entries =
          exitPending ? slot->playList->exitEntries : slot->playList->entries;
      if (entries.empty()) break;
      animation.SetStatic(slot->isStatic != 0);
      if (characterCollider) {
        characterCollider->TestFloor(slot->floorCollision != 0);
        characterCollider->TestWalls(slot->wallCollision != 0);
      }
      const SPlayListEntry& entry =
          entries[entryIndex >= 0 && static_cast<size_t>(entryIndex) < entries.size() ? entryIndex : 0];
      // A sound, a subtitle or a walk without an animation of its own has no pose:
      // the idle stands until the list plays on.
      if (entry.isAnimation)
        animation.BlendCycle(entry.id, 1.0f, 0.0f, 0.0f);
      else if (entry.IsAction())
        animation.ExecuteAction(entry.id, 1.0f, 0.0f, 0.0f, false);
      break;
    }
    default:
      animation.BlendCycle(SH_idle_combat_01, 1.0f, 0.0f, 0.0f);
      break;
  }
  // Settled once, after all the blends for the state have been set.
  animation.Settle();
}

// --- Target and requests -----------------------------------------------------------------------

void CBerserker::SetTarget(const char* objectName) { SetTargetObject(FindObject(objectName)); }

void CBerserker::SetTargetObject(obj::CGameObject* object) {
  // A new target, or none, ends the fighter's part in the fight; setting the same target keeps it.
  if (object != target) LeaveFight();
  if (!object) {
    LinkTarget(nullptr);
    spotted = 0;
    RequestState(7, 1);
    return;
  }
  if (object == target) return;
  spotted = 0;
  LinkTarget(object);
  // The midpoint of the attack range: ranges 1 and 2 give 1.5, which is raised to the target's
  // distMin when that is larger.
  fightDistance = (minAttackRange + maxAttackRange) * 0.5f;
  // Closer than dist_min the fighter would run into its target.
  if (targetSlots && fightDistance < targetSlots->distMin) fightDistance = targetSlots->distMin;
}

bool CBerserker::RequestState(int state, int subState) {
  const SAIState request{state, subState};
  // While locked, except in {7, 6}, or when the state requested is the current one, ChangeState is
  // called directly. Otherwise the spray is switched off and the lock is lifted for the change and
  // then put back.
  if ((locked && current != SAIState{7, 6}) || current == request)
    return ChangeState(state, subState, true);
  const uint8_t wasLocked = locked;
  // Like the corpse's smoke, the spray belongs to another object that may be gone.
  if (StillListed(vomitEffect)) vomitEffect->SetActive(false);
  vomitEffect = nullptr;
  locked = 0;
  const bool changed = ChangeState(state, subState, true);
  if (wasLocked) locked = 1;
  return changed;
}

void CBerserker::OnAfterRestore() {
  CEnemyFighter::OnAfterRestore();
  // After the base restore, the manager's candidacy is brought back in line with the restored
  // offer flag.
  if (CAIManager* manager = Manager()) manager->RestoreFatalityOffer(this, fatalityOffered != 0);
}

void CBerserker::EndFatalityOffer() {
  // Ending an offer starts the manager's cool-down, which blocks any fighter's next offer for
  // fatality_delay seconds.
  if (CAIManager* manager = Manager()) manager->StartFatalityCoolDown();
  fatalityOffered = 0;
  // The icon belongs to another object and is switched off only while that object still exists.
  if (FatalityIconAlive()) fatalityIcon->SetActive(false);
  fatalityIcon = nullptr;
}

// --- Driver ---------------------------------------------------------------------------------

bool CBerserker::Update(float dt) {
  // The timers advance every frame before the state runs, whatever state that is.
  repathTimer += dt;
  hitTimer += dt;
  waveHitTimer += dt;
  blastHitTimer += dt;
  fatalityOfferTimer += dt;
  fatalityTimer += dt;
  bloodEffectTimer += dt;
  bloodDecalTimer += dt;
  slotRecheckTimer += dt;
  voiceTimers[0] += dt;
  BeginFrame(dt);
  // Kept so that EndFrame can compare the state at entry with the state reached this frame.
  const SAIState atEntry = current;
  const int state = current.state;
  // States that RunActorState does not handle are routed here: 2, 3 and 32–36 to the reaction
  // handler, and 12–27 to the fight handler. Any other state does nothing.
  if (!RunActorState(state)) {
    if (state == 2 || state == 3 || (state >= 32 && state <= 36))
      UpdateReactionState(dt);
    else if (state >= 12 && state <= 27)
      UpdateFightState(dt);
  }
  EndFrame(atEntry);
  Spot();
  // The timer restarts after 2 s; the offsets from the manager's Spread keep fighters from
  // repathing in the same frame.
  if (repathTimer > 2.0f) repathTimer = 0.0f;
  keepStateTime = 0;
  return true;
}

void CBerserker::Spot() {
  // Speed rises by 5 per second up to runSpeed; a frameTime of 0.1 adds 0.5.
  moveSpeed = std::clamp(moveSpeed + 5.0f * frameTime, 0.0f, runSpeed);
  blockedByEnemy = 0;
  if (transform) position = transform->position;
  if (!target || !targetTransform) return;
  if (locked && current != SAIState{7, 6}) return;
  // Nothing is spotted before the fighter has a state and has handled one.
  if (current == SAIState{} || lastHandled == SAIState{}) return;
  // A fighter that has already spotted only spots again while it is in {7, 1}.
  if (spotted && current != SAIState{7, 1}) return;
  // Squared distances are compared. With spotDistance at its Reset value of 0 the test always
  // returns, so the target is never spotted.
  if (plat::LengthSq(targetTransform->position - position) >= spotDistance * spotDistance) return;
  const SPlayListSlot& spotList = fighterPlayLists[1];
  // With a spot list, {7, 7} plays and the fighter is flagged only if the request succeeds.
  // Without one, an attacker goes straight to {12, 0}, while a non-attacker returns to {7, 1}
  // unflagged and is checked again next frame.
  if (spotList.playList && !spotList.playList->entries.empty()) {
    if (RequestState(7, 7)) {
      spotted = 1;
      obj::CallScriptFunction(GetOwner(), "OnSpotTarget");
    }
  } else if (attacker) {
    spotted = 1;
    RequestState(12, 0);
    obj::CallScriptFunction(GetOwner(), "OnSpotTarget");
  } else {
    RequestState(7, 1);
  }
}

}  // namespace vd
