// The enemies' shared AI data (ai.xml) as the AI manager takes it in while a level
// loads: read with the play-list files it names, the trackers it and the play lists
// name linked among the level's own (the level's and the zones' trackers, loaded once),
// then every play list, attack and time stamp looked up by its numbers and names, a
// few frames run and the manager emptied.
#include <cstdlib>

#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Tracker.h"
#include "fuzz/FuzzInput.h"
#include "game/enemies/AIManager.h"

namespace {

// The level's trackers: the other components of the files are not made.
struct SLevelTrackers {
  vd::obj::CGameObjectManager objects;

  SLevelTrackers() {
    fuzz::SilenceEngineLog();
    vd::obj::RegisterObjectComponentFactories(objects.componentFactories);
    vd::lgc::RegisterTrackerFactory(objects.componentFactories);
    if (!objects.Init()) std::abort();
    objects.LoadTemplates("Data/xml/common_templates.xml");
    for (const char* file :
         {"Data/xml/level1_tracker_instances.xml", "Data/xml/level1_line_instances.xml",
          "Data/xml/diagonal/character_instances.xml", "Data/xml/avenue/character_instances.xml",
          "Data/xml/bar/character_instances.xml", "Data/xml/square/character_instances.xml",
          "Data/xml/casino/character_instances.xml"})
      objects.LoadInstances(file, nullptr, true);
    objects.ApplyQueuedRequests();
  }
};

// What a list found by its numbers must be.
void CheckList(const vd::CAIManager& ai, int kind, int group, int id) {
  const vd::SPlayList* list = ai.FindPlayList(kind, group, id);
  if (list && list->id != id) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SLevelTrackers* level = new SLevelTrackers;
  (void)level;
  vd::CAIManager ai;
  ai.Init(fuzz::WriteInput(data, size, "ai.xml").c_str());
  ai.ReserveEnemyList();
  ai.Activate();
  const vd::SAIData& shared = ai.GetData();
  for (int kind = 0; kind < vd::kEnemyKindCount; ++kind) {
    const vd::SPlayListSet* set = ai.GetPlayLists(kind);
    if (!set) __builtin_trap();
    for (const auto& group : set->groups)
      for (size_t id = 0; id <= group.second.size() + 1; ++id)
        CheckList(ai, kind, group.first, static_cast<int>(id));
    CheckList(ai, kind, set->fightDefaultGroup, set->fightDefaultId);
    for (const auto& attack : shared.attacks[kind])
      if (shared.FindAttack(kind, attack.first) != &attack.second) __builtin_trap();
    for (const auto& times : shared.animationTimes[kind])
      if (times.second.size() > vd::kMaxAnimationTimeStamps) __builtin_trap();
  }
  for (int index = -1; index <= static_cast<int>(shared.trackerObjects.size()); ++index)
    ai.GetSharedTracker(index);
  for (const char* state : {"go_to_target", "corpse", "playlist", "", "idle"})
    ai.StateFromName(state);
  for (int frame = 0; frame < 3; ++frame) ai.Update(1.0f / 30.0f);
  ai.Clear();
  return 0;
}
