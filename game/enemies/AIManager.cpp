/*
 * Keeps the enemy bookkeeping for one level: the shared AI data and the play lists it names, the
 * trackers those refer to, the ids of enemies with their fighter components, the vomit attackers
 * and the fatality cool-down. Two file-scope pointers record which manager is loading (set by
 * Init) and which is active (set by Activate, which also makes it the player's enemy list). Clear
 * drops both pointers and the enemy list when they point here. The expected order is Init, then
 * ReserveEnemyList once the zones have loaded, then Activate, Update each frame, and Clear, which
 * the destructor also runs. Group methods scan the object manager's CBerserker objects rather than
 * the manager's own lists.
 */
#include "game/enemies/AIManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Tracker.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/Krauser.h"

namespace vd {

namespace {

// Set only by Activate and reset to null by Clear, so it is null outside a level.
CAIManager* g_active = nullptr;
// The manager a level is loading into, until it is activated or cleared.
CAIManager* g_loading = nullptr;

}  // namespace

// Clear also removes this manager from both file-scope pointers and from the enemy list, so none
// of them keeps pointing at a destroyed manager.
CAIManager::~CAIManager() {
  Clear();
}

CAIManager* CAIManager::GetActive() { return g_active; }

// The active manager takes precedence; the loading one is returned only while none is active.
CAIManager* CAIManager::GetCurrent() { return g_active ? g_active : g_loading; }

bool CAIManager::Init(const char* dataPath) {
  // Starting from empty means a second Init does not keep the previous level's enemies or state
  // names. Clear resets m_initialised, so the flag can only be set after it.
  Clear();
  m_initialised = true;
  // Load's result is ignored: Init returns true whether or not the file could be read.
  Load(dataPath);
  // The state numbers scripts ask for by name, keyed by hash for StateFromName.
  m_stateNames[CStringHash("go_to_target").GetHash()] = 12;
  m_stateNames[CStringHash("corpse").GetHash()] = 36;
  m_stateNames[CStringHash("playlist").GetHash()] = 7;
  // Room for the most attackers the data allows, so AddVomitAttacker does not have to grow the
  // vector.
  m_attackers.reserve(static_cast<size_t>(m_data.vomitAttackersMax));
  // The trackers the level has loaded so far; the zones' own are linked after them.
  LinkTrackers(false);
  // Enemies that bind during the load reach this manager through GetCurrent while no manager is
  // active.
  g_loading = this;
  return true;
}

void CAIManager::Activate() {
  // The manager moves from loading to active, and SetEnemyList makes the player's aim read this
  // manager's enemy ids.
  g_active = this;
  if (g_loading == this) g_loading = nullptr;
  SetEnemyList(this);
}

void CAIManager::LinkTrackers(bool report) {
  // Rebuilt on each call so that index i always matches trackerObjects[i]. An empty or unfound
  // name stores null and keeps the later indices in place: names {"a", "", "c"} with "c" not
  // loaded give {tracker of a, null, null}.
  m_sharedTrackers.clear();
  for (const std::string& name : m_data.trackerObjects) {
    obj::CGameObject* object = name.empty() ? nullptr : obj::FindGameObjectByName(CStringHash(name.c_str()));
    lgc::CTracker* tracker = object ? object->GetComponent<lgc::CTracker>() : nullptr;
    // Only the reporting pass logs; the pass run by Init comes before the zones' objects have
    // loaded, so misses there are expected.
    if (!tracker && report && !name.empty())
      utl::LogPrintf("AI: shared tracker '%s' is not a loaded object with a tracker\n", name.c_str());
    m_sharedTrackers.push_back(tracker);
  }
  // Each entry of both the normal and the exit lists of every play list of every kind is resolved
  // again. An entry without a tracker name keeps whatever it held, and one whose object is missing
  // gets null.
  for (SPlayListSet& set : m_playLists)
    for (auto& group : set.groups)
      for (SPlayList& list : group.second)
        for (auto* entries : {&list.entries, &list.exitEntries})
          for (SPlayListEntry& entry : *entries) {
            if (entry.trackerName.empty()) continue;
            obj::CGameObject* object = obj::FindGameObjectByName(CStringHash(entry.trackerName.c_str()));
            entry.tracker = object ? object->GetComponent<lgc::CTracker>() : nullptr;
          }
}

bool CAIManager::ReserveEnemyList() {
  LinkTrackers(true);
  size_t count = 0;
  // The number of CBerserker objects in the whole object manager sizes both lists. With no object
  // manager the count stays 0 and nothing is reserved.
  if (obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance()) {
    std::vector<obj::CGameObject*> found;
    objects->GetGameObjectsWithComponent(CBerserker::GetClassName(), found);
    count = found.size();
  }
  m_enemies.reserve(count);
  m_fighters.reserve(count);
  return true;
}

bool CAIManager::Load(const char* path) {
  // Play lists are emptied before reading, so a second Load replaces the lists rather than
  // appending to them.
  for (SPlayListSet& set : m_playLists) set.Clear();
  const bool read = LoadAIData(path, m_data);
  // Play-list files are read even when the AI file failed, taking their names from whatever m_data
  // holds at that point.
  for (int kind = 0; kind < kEnemyKindCount; ++kind)
    for (const std::string& file : m_data.playListFiles[kind])
      LoadPlayListFile(file.c_str(), m_playLists[kind]);
  return read;
}

int CAIManager::StateFromName(const char* name) const {
  // A null name is treated as an empty one; any name that is not in the table gives state 0.
  const auto found = m_stateNames.find(CStringHash(name ? name : "").GetHash());
  return found == m_stateNames.end() ? 0 : found->second;
}

const SPlayListSet* CAIManager::GetPlayLists(int kind) const {
  // A kind outside [0, kEnemyKindCount) gives null, which FindPlayList passes on.
  return kind >= 0 && kind < kEnemyKindCount ? &m_playLists[kind] : nullptr;
}

const SPlayList* CAIManager::FindPlayList(int kind, int group, int id) const {
  const SPlayListSet* set = GetPlayLists(kind);
  return set ? set->Find(group, id) : nullptr;
}

lgc::CTracker* CAIManager::GetSharedTracker(int index) const {
  // The index is a fighter's zone number; a negative index or one past the end gives null rather
  // than reading outside the vector.
  return index >= 0 && static_cast<size_t>(index) < m_sharedTrackers.size()
             ? m_sharedTrackers[static_cast<size_t>(index)]
             : nullptr;
}

void CAIManager::Update(float dt) {
  // Before Init and after Clear the clocks do not advance.
  if (!m_initialised) return;
  m_clock += dt;
  m_timeSinceFatalityWindow += dt;
  // Only the first attacker that is null or has left state {17, 0} is dropped each frame, so two
  // attackers that stop in the same frame leave over two frames.
  const auto ended = std::find_if(m_attackers.begin(), m_attackers.end(), [](CBerserker* fighter) {
    return !fighter || fighter->current != SAIState{17, 0};
  });
  if (ended != m_attackers.end()) m_attackers.erase(ended);
  // The cool-down counts fatalityDelay down; at zero or below it releases the candidate and ends.
  if (m_fatalityActive) {
    m_fatalityTimer -= dt;
    if (m_fatalityTimer <= 0.0f) {
      fatalityCandidate = nullptr;
      m_fatalityActive = 0;
    }
  }
}

void CAIManager::Clear() {
  // Resets every field, because both the destructor and Init rely on it to leave the manager as a
  // fresh one.
  m_initialised = false;
  m_clock = 0.0f;
  m_enemies.clear();
  m_fighters.clear();
  m_attackers.clear();
  m_data.Clear();
  for (SPlayListSet& set : m_playLists) set.Clear();
  m_stateNames.clear();
  m_sharedTrackers.clear();
  m_fatalityActive = 0;
  m_fatalityTimer = 0.0f;
  m_timeSinceFatalityWindow = 0.0f;
  fatalityCandidate = nullptr;
  if (g_active == this) g_active = nullptr;
  if (g_loading == this) g_loading = nullptr;
  // The enemy list is unset only when it is this manager, so clearing an inactive manager leaves
  // another manager's list alone.
  if (GetEnemyList() == this) SetEnemyList(nullptr);
}

void CAIManager::Spread() {
  // Staggers the fighters' repath timers by list position: fighter i gains 2·i/n seconds, so with
  // n = 4 the offsets are 0, 0.5, 1.0 and 1.5. With n = 0 the loop does not run, so there is no
  // division by zero.
  const size_t n = m_fighters.size();
  for (size_t i = 0; i < n; ++i)
    m_fighters[i]->repathTimer += 2.0f * static_cast<float>(i) / static_cast<float>(n);
}

void CAIManager::AddEnemy(obj::CGameObject* object) {
  if (!object) return;
  // The id joins even for an object without a CBerserker. A fighter already in the list returns
  // before Spread, so a duplicate add does not stagger the timers again.
  AddEnemy(static_cast<uint32_t>(object->GetId()));
  CBerserker* fighter = object->GetComponent<CBerserker>();
  if (!fighter || std::find(m_fighters.begin(), m_fighters.end(), fighter) != m_fighters.end())
    return;
  m_fighters.push_back(fighter);
  Spread();
}

void CAIManager::RemoveEnemy(obj::CGameObject* object) {
  if (!object) return;
  RemoveEnemy(static_cast<uint32_t>(object->GetId()));
  CBerserker* fighter = object->GetComponent<CBerserker>();
  // What it held in the fight goes with it: slots, attack, vomit, fatality offer.
  if (fighter) fighter->LeaveFight();
  const auto found = std::find(m_fighters.begin(), m_fighters.end(), fighter);
  // A null fighter, or one that is not in the list, returns here without a Spread; LeaveFight has
  // still run for a fighter that exists.
  if (!fighter || found == m_fighters.end()) return;
  m_fighters.erase(found);
  // A fighter that leaves takes no part in the manager's bookkeeping any more.
  m_attackers.erase(std::remove(m_attackers.begin(), m_attackers.end(), fighter), m_attackers.end());
  if (fatalityCandidate == fighter) fatalityCandidate = nullptr;
  Spread();
}

void CAIManager::AddEnemy(uint32_t objectId) {
  // Ids stay unique and keep their joining order, which GetEnemyId indexes into.
  if (std::find(m_enemies.begin(), m_enemies.end(), objectId) != m_enemies.end()) return;
  m_enemies.push_back(objectId);
}

void CAIManager::RemoveEnemy(uint32_t objectId) {
  const auto found = std::find(m_enemies.begin(), m_enemies.end(), objectId);
  if (found != m_enemies.end()) m_enemies.erase(found);
}

uint32_t CAIManager::GetEnemyId(size_t index) const {
  // 0xFFFFFFFF is what callers receive for an index past the end.
  return index < m_enemies.size() ? m_enemies[index] : 0xFFFFFFFFu;
}

// --- Groups ---------------------------------------------------------------------------------

void CAIManager::ForEachFighterObject(int group, bool countCorpses,
                                      void (*visit)(obj::CGameObject*, CBerserker*, void*),
                                      void* data) const {
  // Scans the object manager rather than m_fighters, so fighters that are disabled or unregistered
  // are visited too. Fighters of another group, or not active at this difficulty, are skipped;
  // corpses are skipped unless countCorpses is set.
  obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance();
  if (!objects) return;
  std::vector<obj::CGameObject*> found;
  objects->GetGameObjectsWithComponent(CBerserker::GetClassName(), found);
  for (obj::CGameObject* object : found) {
    CBerserker* fighter = object->GetComponent<CBerserker>();
    if (!fighter || fighter->group != group || !fighter->IsActiveAtDifficulty()) continue;
    if (!countCorpses && fighter->startsAsCorpse) continue;
    visit(object, fighter, data);
  }
}

void CAIManager::EnableEnemyGroup(int group) {
  // The lambdas capture nothing, so they convert to the plain function pointer that visit takes.
  // RequestEnable is called only when the state would change.
  ForEachFighterObject(group, true, [](obj::CGameObject* object, CBerserker*, void*) {
    if (!object->IsEnabled()) object->RequestEnable(true);
  }, nullptr);
  // The group's boss is switched together with its fighters.
  EnableBossGroup(group, true);
}

void CAIManager::DisableEnemyGroup(int group) {
  ForEachFighterObject(group, true, [](obj::CGameObject* object, CBerserker*, void*) {
    if (object->IsEnabled()) object->RequestEnable(false);
  }, nullptr);
  EnableBossGroup(group, false);
}

// --- The boss's group ---------------------------------------------------------------------

void CAIManager::EnableBossGroup(int group, bool on) {
  obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance();
  if (!objects) return;
  std::vector<obj::CGameObject*> found;
  objects->GetGameObjectsWithComponent(CKrauser::GetClassName(), found);
  for (obj::CGameObject* object : found) {
    const CKrauser* boss = object->GetComponent<CKrauser>();
    // An object without the component, with another group, or already in the requested state is
    // left alone.
    if (!boss || boss->group != group || object->IsEnabled() == on) continue;
    object->RequestEnable(on);
  }
}

int CAIManager::GetEnemyGroupCount(int group) const {
  int count = 0;
  // The counter travels through the void* data argument and is incremented once per fighter
  // visited.
  ForEachFighterObject(group, false, [](obj::CGameObject*, CBerserker*, void* n) {
    ++*static_cast<int*>(n);
  }, &count);
  return count;
}

void CAIManager::SetTargetToEnemyGroup(int group, const char* objectName) {
  // A null or empty name clears the target of every matching fighter, which sends each of them to
  // state {7, 1} through SetTargetObject.
  obj::CGameObject* target =
      objectName && objectName[0] ? obj::FindGameObjectByName(CStringHash(objectName)) : nullptr;
  ForEachFighterObject(group, false, [](obj::CGameObject*, CBerserker* fighter, void* t) {
    fighter->SetTargetObject(static_cast<obj::CGameObject*>(t));
  }, target);
}

// --- Fatality and vomit ---------------------------------------------------------------------

void CAIManager::StartFatalityCoolDown() {
  // Update counts the timer down from fatalityDelay seconds, and the window clock restarts from
  // zero.
  m_fatalityActive = 1;
  m_fatalityTimer = m_data.fatalityDelay;
  m_timeSinceFatalityWindow = 0.0f;
}

void CAIManager::RestoreFatalityOffer(CBerserker* fighter, bool offering) {
  if (!fighter) return;
  // A restored offer takes the candidacy and cancels any cool-down. A candidate that is no longer
  // offering is released only when no cool-down is running, because otherwise Update releases it
  // when the cool-down ends.
  if (offering) {
    fatalityCandidate = fighter;
    m_fatalityActive = 0;
    m_fatalityTimer = 0.0f;
  } else if (fatalityCandidate == fighter && !m_fatalityActive) {
    fatalityCandidate = nullptr;
  }
}

bool CAIManager::CanAddVomitAttacker() const {
  // A negative maximum is clamped to 0, which leaves no room at all.
  return m_attackers.size() < static_cast<size_t>(std::max(0, m_data.vomitAttackersMax));
}

void CAIManager::AddVomitAttacker(CBerserker* fighter) {
  // Listed once, however soon it sprays again.
  if (!fighter || std::find(m_attackers.begin(), m_attackers.end(), fighter) != m_attackers.end())
    return;
  // When the list is full the fighter is not added, and it is not queued for later.
  if (CanAddVomitAttacker()) m_attackers.push_back(fighter);
}

void CAIManager::RemoveVomitAttacker(const CBerserker* fighter) {
  m_attackers.erase(std::remove(m_attackers.begin(), m_attackers.end(), fighter), m_attackers.end());
}

// Copies the attacker pointers, not the fighters they point to.
CAIManager::SFightState CAIManager::SaveFightState() const {
  SFightState state;
  state.clock = m_clock;
  state.timeSinceFatalityWindow = m_timeSinceFatalityWindow;
  state.fatalityActive = m_fatalityActive;
  state.fatalityTimer = m_fatalityTimer;
  state.fatalityCandidate = fatalityCandidate;
  state.attackers = m_attackers;
  return state;
}

// The enemies, fighters, data and play lists are left as they are.
void CAIManager::RestoreFightState(const SFightState& state) {
  m_clock = state.clock;
  m_timeSinceFatalityWindow = state.timeSinceFatalityWindow;
  m_fatalityActive = state.fatalityActive;
  m_fatalityTimer = state.fatalityTimer;
  fatalityCandidate = state.fatalityCandidate;
  m_attackers = state.attackers;
}

}  // namespace vd
