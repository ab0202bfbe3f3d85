// The actor base's state driver and play lists, run on a fighter without a figure:
// its animations go to a recorder, its events to a live event manager.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/AudioManager.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Tracker.h"
#include "engine/objects/Transform.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/Berserker.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace {

// Writes the text to "patrol_<name>.xml" in the test temp directory and returns its path; a second
// call with the same name overwrites the file. The stream is a temporary, so it is flushed and
// closed at the end of this statement, before the caller reads the file. Binary mode keeps the
// text byte for byte.
std::string WritePatrolFile(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + "patrol_" + name + ".xml";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Implements IActorAnimation by turning each cycle, action, stop and settle into a text line in
// calls. Clears are only counted, and the static and paused switches are only kept, so a test can
// compare exactly what the actor asked of its figure, in order.
class CRecordingAnimation : public IActorAnimation {
public:
  // Only the name and the delay are recorded; the other two arguments are dropped. A delay of 0.25
  // gives "cycle idle_01 25".
  void BlendCycle(const CStringHash& name, float, float delay, float) override {
    calls.push_back("cycle " + std::string(name.c_str()) + Delay(delay));
  }
  // Records both blend delays and whether the action is locked. "action hit_01 0 25" means 0 s in
  // and 0.25 s out.
  void ExecuteAction(const CStringHash& name, float, float in, float out, bool lock) override {
    calls.push_back("action " + std::string(name.c_str()) + Delay(in) + Delay(out) +
                    (lock ? " locked" : ""));
  }
  // Counted rather than recorded, so the ChangeState cases can check how many clears happened
  // without filling calls.
  void ClearActions() override { ++clears; }
  void ClearLockedActions() override { ++lockedClears; }
  void StopCycle() override { calls.push_back("stop"); }
  // Any name missing from durations lasts 0 s. The actor reads these lengths to decide when an
  // action ends.
  float GetDuration(const CStringHash& name) const override {
    const auto found = durations.find(name.c_str());
    return found == durations.end() ? 0.0f : found->second;
  }
  void SetStatic(bool on) override { isStatic = on; }
  void SetPaused(bool on) override { paused = on; }
  void Settle() override { calls.push_back("settle"); }

  // Truncates instead of rounding: 0.25 becomes 25, and 1.05 becomes 105.
  static std::string Delay(float d) { return " " + std::to_string(static_cast<int>(d * 100)); }
  // Hands over everything recorded so far and leaves calls empty, so each check sees only the
  // calls made since the previous Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::vector<std::string> calls;
  // hit_01 lasts 0.75 s and death_01 lasts 1.0 s. At 0.1 s frames, this decides after how many
  // frames the tests see an action end.
  std::map<std::string, float> durations{{"hit_01", 0.75f}, {"death_01", 1.0f}};
  int clears = 0;
  int lockedClears = 0;
  bool isStatic = false;
  bool paused = false;
};

// Receives only the four event types that the fixture registers it for. Each event becomes one
// line, which the tests compare as whole vectors.
class CEventRecorder : public evn::IEventListener {
public:
  void HandleEvent(evn::IEvent* event) override {
    if (event->GetType() == evn::CEventAction::s_type) {
      auto* action = static_cast<evn::CEventAction*>(event);
      // When the event has no play list type, the line ends in a space, as in "begin hit_01 ", and
      // the expectations match that.
      lines.push_back(std::string(action->begin ? "begin " : "end ") + Text(action->name.Get()) +
                      " " + Text(action->playlistType.Get()));
    } else if (event->GetType() == evn::CEventSequence::s_type) {
      auto* sequence = static_cast<evn::CEventSequence*>(event);
      lines.push_back(std::string(sequence->begin ? "sequence " : "sequence end ") +
                      Text(sequence->name.Get()));
    } else if (event->GetType() == evn::CEventReachPos::s_type) {
      lines.push_back("reach " +
                      std::to_string(static_cast<evn::CEventReachPos*>(event)->waypoint));
    } else if (event->GetType() == evn::CEventTimer::s_type) {
      // Only the timers sent to every listener (the subtitles, for the HUD) come here.
      auto* timer = static_cast<evn::CEventTimer*>(event);
      // The timer's name text and its data are written as they come. The play-list test expects
      // "timer subtitle SUB_WAKE 0 3".
      lines.push_back("timer " + Text(timer->name.GetText()) + " " + Text(timer->data.Get()));
    }
  }
  // Building a std::string from a null pointer is undefined, so null texts become empty.
  static std::string Text(const char* text) { return text ? text : ""; }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
  std::vector<std::string> lines;
};

// Group 1 holds six lists that the tests pick by id. List 1 has one entry of each kind, in order:
// sound, subtitle, cycle, action, tracker, then the exit action, so entry index 2 is its cycle and
// 3 its action. List 2 is empty, list 3 holds one locked action, and list 4 is a 0.45 s cycle that
// also serves as the fight default. List 5 walks with a stop at the way point and then idles. List
// 6 has a 3D sound, a nameless looping walk and an action over a cycle.
constexpr char kPatrolLists[] = R"(
<play_list_group id="1">
  <playlist id="1">
    <sound id="zombie_growl" time="0.5"/>
    <subtitle id="SUB_WAKE"/>
    <cycle id="idle_01" time="1.05"/>
    <action id="hit_01"/>
    <tracker id="walk_01"/>
    <exit_action id="death_01" delay_in="0"/>
  </playlist>
  <playlist id="2"/>
  <playlist id="3">
    <action id="hit_01" locked="1"/>
  </playlist>
  <playlist id="4">
    <cycle id="idle_01" time="0.45"/>
  </playlist>
  <playlist id="5">
    <tracker id="walk_01" tracker_cycle="ping_pong" stop_at_waypoint="1"/>
    <cycle id="idle_01" time="1.05"/>
  </playlist>
  <playlist id="6">
    <sound_3d id="splash"/>
    <tracker tracker_cycle="loop"/>
    <action id="hit_01" cycle="idle_01"/>
  </playlist>
</play_list_group>
<play_list_fight_default group="1" id="4"/>
)";

// Builds one CBerserker with no game object around it and wires it to the recorder, the transform,
// the tracker and a manager loaded from the lists above. The members are destroyed in reverse
// order, so the actor goes first, while everything it points to still exists.
class Patrol : public ::testing::Test {
protected:
  void SetUp() override {
    evn::InitEngineEventTypes();
    evn::InitGameEventTypes();
    ASSERT_TRUE(events.Init());
    // Only these four types reach the recorder; other events posted here have no listener.
    for (const CStringHash* type : {&evn::CEventAction::s_type, &evn::CEventSequence::s_type,
                                    &evn::CEventReachPos::s_type, &evn::CEventTimer::s_type})
      events.AddListener(&recorder, *type);
    // The lists file is written first, because the AI file below names its path for the zombie
    // type.
    const std::string lists = WritePatrolFile("lists", kPatrolLists);
    ASSERT_TRUE(manager.Init(
        WritePatrolFile("ai", "<playlists><playlist type='zombie'><playlist_file file='" + lists +
                            "'/></playlist></playlists>")
            .c_str()));
    // The actor is reset, given the manager and the recorder before Init, and given the transform
    // only after it. Each test starts from this state.
    actor.Reset();
    actor.aiManager = &manager;
    actor.SetAnimation(&animation);
    actor.Init();
    actor.transform = &transform;
    // Three way points along z, 5 apart. The tests place the transform 0.5 short of a point, at z
    // = 4.5 or 9.5, and expect that to count as reaching it.
    tracker.waypoints = {plat::Vec3(0, 0, 0), plat::Vec3(0, 0, 5), plat::Vec3(0, 0, 10)};
  }
  void TearDown() override {
    events.Clear();
    manager.Clear();
  }

  // The actor updates before the dispatch, so events it posts during a frame reach the recorder in
  // that same frame. The default length is 0.1 s.
  void Frame(float dt = 0.1f) {
    actor.Update(dt);
    events.Update(dt);
  }
  SAIState Pair(int state, int sub) const { return SAIState{state, sub}; }

  test::CLogCapture log;
  sfx::CAudioManager audio;  // where the sound timers go
  evn::CEventManager events;
  CEventRecorder recorder;
  CAIManager manager;
  CRecordingAnimation animation;
  gfx::CTransform transform;
  lgc::CTracker tracker;
  CBerserker actor;
};

// Each case sets the starting pair, the lock and whether a list is running (activeSlot 1). It then
// gives the request and the force flag, and expects a result, the pair afterwards and the queued
// pending pair.
TEST_F(Patrol, ChangeStateFollowsTheLockTheCorpseAndTheRunningList) {
  struct SCase {
    const char* name;
    SAIState from;
    uint8_t locked;
    bool listRuns;
    SAIState request;
    bool force;
    bool result;
    SAIState after;
    SAIState pending;
  };
  // Behind a running list, a request is accepted (true), but the current pair stays (7, 1). The
  // request goes to pending instead, and exitPending is set so the list's exit entries run first.
  const SCase cases[] = {
      {"a new pair", {1, 0}, 0, false, {5, 0}, false, true, {5, 0}, {1, 0}},
      {"the same pair", {5, 0}, 0, false, {5, 0}, true, false, {5, 0}, {1, 0}},
      {"locked", {1, 0}, 1, false, {5, 0}, true, false, {1, 0}, {1, 0}},
      {"a corpse", {4, 0}, 0, false, {1, 0}, true, false, {4, 0}, {1, 0}},
      {"behind a running list", {7, 1}, 0, true, {5, 0}, false, true, {7, 1}, {5, 0}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with pending at (1, 0) and stateTime at 3.0. A request that was not queued
    // leaves pending as it is, and a real change is visible as stateTime dropping to 0.
    actor.current = c.from;
    actor.locked = c.locked;
    actor.pending = Pair(1, 0);
    actor.exitPending = 0;
    actor.activeSlot = c.listRuns ? 1 : 0;
    actor.stateTime = 3.0f;
    animation.clears = animation.lockedClears = 0;
    EXPECT_EQ(actor.ChangeState(c.request.state, c.request.subState, c.force), c.result);
    EXPECT_EQ(actor.current, c.after);
    EXPECT_EQ(actor.pending, c.pending);
    // A change happens only when the request is accepted and no list is running. It then clears
    // the actions once, and clears the locked actions only when forced: "a new pair" is not
    // forced, so it gives 1 and 0.
    const bool changed = c.result && !c.listRuns;
    EXPECT_EQ(actor.stateTime, changed ? 0.0f : 3.0f);
    EXPECT_EQ(animation.clears, changed ? 1 : 0);
    EXPECT_EQ(animation.lockedClears, changed && c.force ? 1 : 0);
    EXPECT_EQ(actor.exitPending, c.listRuns ? 1 : 0);
    // In every case the call leaves activeSlot at 0.
    EXPECT_EQ(actor.activeSlot, 0);
  }
}

TEST_F(Patrol, RequestsHonourTheLockExceptInTheInitList) {
  // The lock is set while in (7, 6). The test expects a request for (7, 1) to pass anyway and keep
  // the lock, and a request for (1, 0) to be refused.
  actor.current = Pair(7, 6);
  actor.locked = 1;
  EXPECT_TRUE(actor.RequestState(7, 1));
  EXPECT_EQ(actor.current, Pair(7, 1));
  EXPECT_EQ(actor.locked, 1) << "the lock stays";
  EXPECT_FALSE(actor.RequestState(1, 0));
  EXPECT_EQ(actor.current, Pair(7, 1));
  actor.locked = 0;

  // A state name the manager does not know is state 0, whatever the script meant.
  actor.SetStateByName("dance", 0, true);
  EXPECT_EQ(actor.current, Pair(0, 0));
  EXPECT_EQ(manager.StateFromName("dance"), 0);
  Frame();
  EXPECT_EQ(actor.current, actor.initial);

  // An action locks; a second one restarts the action state through (1, 0).
  actor.ExecuteAction("hit_01", "first");
  EXPECT_EQ(actor.current, Pair(6, 0));
  EXPECT_EQ(actor.locked, 1);
  actor.SetStateByName("playlist", 1, true);
  EXPECT_EQ(actor.current, Pair(6, 0)) << "locked by the action";
  Frame();
  // A second action restarts the action state: beforeChange shows that it passed through (1, 0).
  // The next frame blends the idle cycle and then death_01, each at 0.25 s.
  actor.ExecuteAction("death_01", "second");
  EXPECT_EQ(actor.beforeChange, Pair(1, 0));
  animation.Take();
  Frame();
  EXPECT_EQ(animation.Take(),
            (std::vector<std::string>{"cycle idle_01 25", "action death_01 25 25"}));
  // At 0.1 s frames, death_01's 1.0 s runs out within these frames, and the actor is back at (1,
  // 0), unlocked. The first action's end is never reported, because the second one replaced it.
  for (int i = 0; i < 11; ++i) Frame();
  EXPECT_EQ(actor.current, Pair(1, 0)) << "the action ends after its length";
  EXPECT_EQ(actor.locked, 0);
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"begin hit_01 ", "begin death_01 ",
                                                       "end death_01 "}));
}

TEST_F(Patrol, PlayListRunsSoundsCyclesActionsAndTrackersInOrder) {
  // Puts list 1 of group 1 into slot 1 as the pass-time list, starting at entry 0.
  ASSERT_TRUE(actor.StorePlayList1(kEnemyZombie, "playlist_pass_time", 1, 1, 0, 0.0f, false,
                                   true, true, true));
  SPlayListSlot* slot = actor.GetPlayList(1);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->loop, 1) << "the pass-time list always loops";
  // The tracker is attached by hand with mode 0, which ends the walk at the last way point.
  slot->tracker = &tracker;
  slot->trackerMode = 0;
  // (7, 1) runs slot 1. The first frame runs the sound, the subtitle and the cycle in one go, so
  // it stops at entry 2.
  ASSERT_TRUE(actor.ChangeState(7, 1, false));
  Frame();
  // The sound and the subtitle are timed, and the cycle plays, all at once; the
  // subtitle, without a delay, reaches the HUD's listener at once as "texture row time".
  EXPECT_EQ(events.TimerCount(), 1u);
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"timer subtitle SUB_WAKE 0 3"}));
  EXPECT_EQ(animation.Take(), (std::vector<std::string>{"cycle idle_01 25", "cycle idle_01 25"}));
  EXPECT_TRUE(animation.isStatic);
  EXPECT_EQ(actor.entryIndex, 2);
  // The cycle's 1.05 s holds entry 2 through these ten frames; the frame after them moves on to
  // the action at entry 3.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(actor.entryIndex, 2) << "the cycle plays its second";
  Frame();
  EXPECT_EQ(actor.entryIndex, 3);
  EXPECT_EQ(animation.Take(), (std::vector<std::string>{"action hit_01 25 25"}));
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"end idle_01 playlist_pass_time",
                                                       "begin hit_01 playlist_pass_time"}));
  // hit_01's 0.75 s ends within these frames, and the tracker entry puts the actor in (10, 1). One
  // frame later it walks in (9, 1) towards way point 1, at z = 5.
  for (int i = 0; i < 8; ++i) Frame();
  // The tracker: the nearest waypoint is 0, so the walk goes to 1, then 2, where a
  // one-way tracker ends.
  EXPECT_EQ(actor.current, Pair(10, 1));
  Frame();
  EXPECT_EQ(actor.current, Pair(9, 1));
  EXPECT_EQ(actor.targetPoint.z, 5.0f);
  // Moving the transform near points 1 and 2 in turn makes the walk report both and end at point
  // 2.
  transform.position = plat::Vec3(0, 0, 4.5f);
  Frame();
  transform.position = plat::Vec3(0, 0, 9.5f);
  for (int i = 0; i < 4; ++i) Frame();
  // Because slot 1 loops, ending the tracker restarts the list: the subtitle goes out again and
  // the list stops at its cycle, as on the first frame.
  EXPECT_EQ(recorder.Take(),
            (std::vector<std::string>{"end hit_01 playlist_pass_time", "reach 1", "reach 2",
                                      "end tracker playlist_pass_time",
                                      "timer subtitle SUB_WAKE 0 3"}));
  // Back in the list, which starts over from its sound (and its subtitle).
  EXPECT_EQ(actor.current, Pair(7, 1));
  EXPECT_EQ(actor.entryIndex, 2);
  EXPECT_EQ(events.TimerCount(), 1u) << "the first sound has played; the second waits";
}

// A walk that stops at its way point ends its step at once; the step after it plays
// its own time.
TEST_F(Patrol, TheStepAfterAStopAtAWayPointPlaysItsTime) {
  // List 5 starts with a walk that stops at its way point. trackerMode 2 is set on the slot by
  // hand.
  ASSERT_TRUE(actor.StorePlayList1(kEnemyZombie, "playlist_pass_time", 1, 5, 0, 0.0f, false, false,
                                   true, true));
  actor.GetPlayList(1)->tracker = &tracker;
  actor.GetPlayList(1)->trackerMode = 2;
  ASSERT_TRUE(actor.ChangeState(7, 1, false));
  Frame();
  Frame();
  ASSERT_EQ(actor.current, Pair(9, 1));
  transform.position = plat::Vec3(0, 0, 4.5f);
  // Reaching way point 1 at z = 4.5 ends the walk step at once and returns the actor to (7, 1).
  Frame();
  EXPECT_EQ(actor.current, Pair(7, 1)) << "stopped at the way point";
  Frame();
  // Drops the lines recorded up to the start of the idle, so that only the idle's end can appear
  // below.
  recorder.Take();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{}) << "the idle holds its 1.05 s";
  Frame();
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"end idle_01 playlist_pass_time"}));
}

TEST_F(Patrol, RequestsWaitBehindTheExitEntriesAndEmptyListsFallThrough) {
  // A start index of 2 makes the list begin at its cycle, skipping the sound and the subtitle.
  ASSERT_TRUE(actor.StorePlayList1(kEnemyZombie, "playlist_pass_time", 1, 1, 2, 0.0f, false,
                                   false, true, true));
  actor.ChangeState(7, 1, false);
  Frame();
  EXPECT_EQ(actor.entryIndex, 2) << "from its start index";
  // The forced request returns true while the list runs, but it only queues (5, 0); the current
  // pair stays (7, 1).
  EXPECT_TRUE(actor.ChangeState(5, 0, true));
  EXPECT_EQ(actor.current, Pair(7, 1));
  animation.Take();
  Frame();
  // The next frame plays the list's exit action. delay_in="0" gives a blend-in of 0, and the
  // blend-out keeps 0.25.
  EXPECT_EQ(animation.Take(), (std::vector<std::string>{"action death_01 0 25"}));
  // death_01 lasts 1.0 s, so within these eleven frames the exit entry ends, the queued (5, 0)
  // applies and pending returns to (1, 0).
  for (int i = 0; i < 11; ++i) Frame();
  EXPECT_EQ(actor.current, Pair(5, 0)) << "applied once the exit entries have run";
  EXPECT_EQ(actor.pending, Pair(1, 0));

  // A list without entries: the first run marks the exit, the next applies (1, 0).
  ASSERT_TRUE(actor.StorePlayList1(kEnemyZombie, "playlist_sequence1", 1, 2, 0, 0.0f, false,
                                   false, true, true));
  actor.ChangeState(7, 2, false);
  Frame();
  EXPECT_EQ(actor.exitPending, 1);
  Frame();
  EXPECT_EQ(actor.current, Pair(1, 0));
}

TEST_F(Patrol, SequencesStartByEventLockAndEndWithTheirEvents) {
  // Ties the sequence list to the event name "wake" and to the sequence "after", which it reports
  // when it ends.
  ASSERT_TRUE(actor.SetPlayList2("zombie", "playlist_sequence2", 1, 4, "", "", "wake", "after",
                                 true));
  ASSERT_TRUE(actor.SetPlayList1("zombie", "playlist_sequence2", 1, 4, 0, 0.0f, false, false,
                                 true, true));
  // Each of these is refused: an unknown kind name, another list name, and an id that group 1 does
  // not have.
  EXPECT_FALSE(actor.SetPlayList1("ghost", "playlist_sequence2", 1, 4, 0, 0, 0, 0, 1, 1));
  EXPECT_FALSE(actor.SetPlayList1("zombie", "playlist_other", 1, 4, 0, 0, 0, 0, 1, 1));
  EXPECT_FALSE(actor.SetPlayList1("zombie", "playlist_sequence2", 1, 9, 0, 0, 0, 0, 1, 1));
  actor.current = actor.lastHandled = Pair(1, 0);
  // A "wake" sequence event that is beginning moves the actor into (7, 3) and locks it.
  evn::CEventSequence* start = evn::CEventSequence::New("wake", true, "zombie_01");
  actor.HandleEvent(start);
  start->Release();
  EXPECT_EQ(actor.current, Pair(7, 3));
  EXPECT_EQ(actor.locked, 1);
  // List 4's 0.45 s cycle does not loop. Within seven frames it ends, reports the end of "wake"
  // and the start of "after", and drops the lock.
  for (int i = 0; i < 7; ++i) Frame();
  // Not looping: its end and the next sequence are told, and it asks for (7, 1).
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"end idle_01 playlist_sequence2",
                                                       "sequence end wake", "sequence after"}));
  EXPECT_EQ(actor.locked, 0);
}

TEST_F(Patrol, LockedActionsHoldTheirFirstFrameAndTheFighterSlotsAreItsOwn) {
  // The init list goes into slot 6. Slots 5 and 9 stay empty, and slot 8 takes the fight default
  // named in the lists file: group 1, id 4.
  ASSERT_TRUE(actor.StorePlayList1(kEnemyZombie, "playlist_init", 1, 3, 0, 0.0f, true, false,
                                   true, true));
  EXPECT_EQ(actor.GetPlayList(6)->playList, manager.FindPlayList(kEnemyZombie, 1, 3));
  EXPECT_EQ(actor.GetPlayList(5), nullptr);
  EXPECT_EQ(actor.GetPlayList(9), nullptr);
  EXPECT_NE(actor.GetPlayList(8)->playList, nullptr) << "the kind's default fight list";
  // (7, 6) runs list 3. Its locked action is blended in, settled and then paused, so the figure
  // holds the action's first frame.
  actor.ChangeState(7, 6, false);
  Frame();
  EXPECT_EQ(animation.Take(),
            (std::vector<std::string>{"cycle idle_01 25", "action hit_01 0 25", "settle"}));
  EXPECT_TRUE(animation.paused);
  // Thirty frames is 3 s, far past hit_01's 0.75 s, yet the list stays at entry 0 in (7, 6).
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(actor.current, Pair(7, 6)) << "never ends by time";
  EXPECT_EQ(actor.entryIndex, 0);
}

// Switched on or restored, an enemy in a play list takes the pose of the entry it is
// at. Sounds, subtitles and walks without an animation of their own have none: the
// idle pose stands until the list plays on.
TEST_F(Patrol, RestoringAPlayListShowsOnlyTheAnimationsOfItsEntries) {
  struct SCase {
    int id;
    int entry;
    std::vector<std::string> calls;
  };
  // The combat idle, with no delay, comes first in every restore, whatever the entry is.
  const std::string idle = "cycle idle_combat_01 0";
  const SCase cases[] = {
      {1, 0, {idle, "settle"}},                               // sound
      {1, 1, {idle, "settle"}},                               // subtitle
      {1, 2, {idle, "cycle idle_01 0", "settle"}},            // cycle
      {1, 3, {idle, "action hit_01 0 0", "settle"}},          // action
      {1, 4, {idle, "cycle walk_01 0", "settle"}},            // walk with its animation
      {6, 0, {idle, "settle"}},                               // 3D sound
      {6, 1, {idle, "settle"}},                               // walk without one
      {6, 2, {idle, "action hit_01 0 0", "settle"}},          // action over a cycle
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE("list " + std::to_string(c.id) + " entry " + std::to_string(c.entry));
    // Each case stores its list as the init list, puts the actor at the given entry in (7, 6), and
    // restores without the first argument. Only entries with an animation of their own add a call
    // between the idle and the settle.
    ASSERT_TRUE(actor.StorePlayList1(kEnemyZombie, "playlist_init", 1, c.id, 0, 0.0f, true, true,
                                     true, true));
    actor.current = Pair(7, 6);
    actor.entryIndex = c.entry;
    animation.Take();
    actor.RestoreAnimation(false);
    EXPECT_EQ(animation.Take(), c.calls);
  }
  // As the level switches such an enemy on, nothing asks its figure for a nameless
  // animation.
  actor.current = Pair(1, 0);
  actor.entryIndex = 0;
  actor.SetEnabled(true, false);
  EXPECT_EQ(actor.current, Pair(7, 6));
  EXPECT_EQ(animation.Take(), (std::vector<std::string>{idle, "settle"}));
}

TEST_F(Patrol, CorpsesFadeAtTheirRate) {
  // At a rate of 0.5, the alpha is still above 0 after 1.9 s of frames and at or below 0 after 2.1
  // s.
  actor.corpseFadeRate = 0.5f;
  actor.current = Pair(36, 0);
  // A zero-length frame lets the actor take state 36 before any fading time is counted.
  Frame(0.0f);
  for (int i = 0; i < 19; ++i) Frame(0.1f);
  EXPECT_GT(actor.corpseAlpha, 0.0f);
  Frame(0.2f);
  EXPECT_LE(actor.corpseAlpha, 0.0f);
}

// The smoke of a corpse is a system of another object, which may go first when the
// level's objects go: the enemy's reset puts it out only while it is still listed.
TEST_F(Patrol, ResetPutsOutTheSmokeOnlyWhileItIsListed) {
  // The smoke is registered with a local manager and switched on before the actor holds it.
  ptc::CParticleSysManager particles;
  auto* smoke = new CParticleSystemSimple();
  const CStringHash id("enemy_smoke_01");
  particles.RegisterSystem(id, smoke);
  particles.Flush();
  smoke->SetActive(true);
  actor.deathEffect = smoke;
  // While the system is still registered, Reset switches it off.
  actor.Reset();
  EXPECT_FALSE(smoke->IsActive());

  actor.deathEffect = smoke;
  // After the system is removed and deleted, deathEffect still points at the freed object. The
  // test expects the next Reset to leave it null.
  particles.RemoveSystem(id, smoke);
  delete smoke;
  actor.Reset();  // the sanitizer fails a write through the stale pointer here
  EXPECT_EQ(actor.deathEffect, nullptr);
}

// Enemy groups over objects built by the object manager.
TEST(AIManagerGroups, EnableDisableCountAndTargetTheGroupAtThisDifficulty) {
  test::CLogCapture log;
  evn::CEventManager events;
  ASSERT_TRUE(events.Init());
  obj::CGameObjectManager objects;
  ASSERT_TRUE(objects.Init());
  utl::RegisterFactoryMaker<CBerserker, obj::IComponent>(objects.componentFactories);
  utl::RegisterFactoryMaker<gfx::CTransform, obj::IComponent>(objects.componentFactories);
  CAIManager manager;
  // Init is given a path in the temp directory that none of these tests writes, and it must still
  // succeed.
  ASSERT_TRUE(manager.Init((testing::TempDir() + "no_ai.xml").c_str()));
  // "zombie" carries a fighter; "thing" has only a transform and serves as the named target
  // "player".
  ASSERT_TRUE(objects.LoadTemplates(
      WritePatrolFile("templates", "<GameObjectTemplate name='zombie'><Component name='CTransform'/>"
                             "<Component name='CBerserker'/></GameObjectTemplate>"
                             "<GameObjectTemplate name='thing'><Component name='CTransform'/>"
                             "</GameObjectTemplate>")
          .c_str()));
  // Group 3 holds a plain fighter (a), a corpse (b) and a hard-only fighter (c); d is the only one
  // in group 4.
  const std::string instances = WritePatrolFile(
      "instances",
      "<GameObject name='a' GameObjectTemplate='zombie'><Component name='CBerserker'>"
      "<key name='group' value='3'/></Component></GameObject>"
      "<GameObject name='b' GameObjectTemplate='zombie'><Component name='CBerserker'>"
      "<key name='group' value='3'/><key name='corpse' value='1'/></Component></GameObject>"
      "<GameObject name='c' GameObjectTemplate='zombie'><Component name='CBerserker'>"
      "<key name='group' value='3'/><key name='min_difficulty' value='hard'/></Component>"
      "</GameObject>"
      "<GameObject name='d' GameObjectTemplate='zombie'><Component name='CBerserker'>"
      "<key name='group' value='4'/></Component></GameObject>"
      "<GameObject name='player' GameObjectTemplate='thing'/>");
  objects.LoadInstances(instances.c_str(), nullptr, false);
  // The enemy list is reserved after the instances load and before the manager is activated.
  EXPECT_TRUE(manager.ReserveEnemyList());
  manager.Activate();
  auto* a = objects.GetGameObjectByName(CStringHash("a"));
  auto* b = objects.GetGameObjectByName(CStringHash("b"));
  auto* c = objects.GetGameObjectByName(CStringHash("c"));
  auto* d = objects.GetGameObjectByName(CStringHash("d"));
  ASSERT_TRUE(a && b && c && d);
  // At this difficulty the group count leaves out both the corpse and the hard-only fighter, so
  // group 3 counts 1.
  EXPECT_EQ(manager.GetEnemyGroupCount(3), 1) << "neither the corpse nor the hard-only one";
  EXPECT_EQ(manager.GetEnemyGroupCount(4), 1);

  // Enabling is only queued: the objects change once ApplyQueuedRequests runs. c stays off at this
  // difficulty, and d belongs to another group.
  manager.EnableEnemyGroup(3);
  objects.ApplyQueuedRequests();
  EXPECT_TRUE(a->IsEnabled());
  EXPECT_TRUE(b->IsEnabled()) << "corpses lie in their group";
  EXPECT_FALSE(c->IsEnabled());
  EXPECT_FALSE(d->IsEnabled());
  EXPECT_EQ(manager.GetFighters().size(), 2u);
  EXPECT_EQ(manager.GetEnemyCount(), 2u);
  EXPECT_EQ(manager.GetEnemyGroupCount(3), 1) << "counted enabled or not";
  // Spread values: the second joiner gained 1.0, the first 0.
  EXPECT_FLOAT_EQ(a->GetComponent<CBerserker>()->repathTimer, 0.0f);
  EXPECT_FLOAT_EQ(b->GetComponent<CBerserker>()->repathTimer, 1.0f);

  // The target is found by object name and given only to fighters that are not corpses.
  manager.SetTargetToEnemyGroup(3, "player");
  EXPECT_EQ(a->GetComponent<CBerserker>()->target, objects.GetGameObjectByName(CStringHash("player")));
  EXPECT_EQ(b->GetComponent<CBerserker>()->target, nullptr) << "corpses take no target";

  // Disabling the group also empties the fighter list and the enemy count.
  manager.DisableEnemyGroup(3);
  objects.ApplyQueuedRequests();
  EXPECT_FALSE(a->IsEnabled());
  EXPECT_FALSE(b->IsEnabled());
  EXPECT_EQ(manager.GetFighters().size(), 0u);
  EXPECT_EQ(manager.GetEnemyCount(), 0u);
  // The manager is cleared before the objects it refers to.
  manager.Clear();
  objects.Clear();
}

// The shipped AI data, play lists and zones' enemies, loaded as the level loads them.
TEST(ShippedEnemies, EveryZoneEnemyFindsItsPlayListsTrackersAndGroup) {
  test::CLogCapture log;
  evn::CEventManager events;
  ASSERT_TRUE(events.Init());
  obj::CGameObjectManager objects;
  ASSERT_TRUE(objects.Init());
  obj::RegisterObjectComponentFactories(objects.componentFactories);
  lgc::RegisterTrackerFactory(objects.componentFactories);
  utl::RegisterFactoryMaker<CBerserker, obj::IComponent>(objects.componentFactories);
  CAIManager manager;
  ASSERT_TRUE(manager.Init());
  // Loading the shipped AI data must log nothing under the "AI:" or "Play lists:" prefixes.
  EXPECT_FALSE(log.Contains("AI:")) << log.Text();
  EXPECT_FALSE(log.Contains("Play lists:")) << log.Text();
  // For each kind, the fight-default group and id named in its set must lead to a list with
  // entries.
  for (int kind : {kEnemyZombie, kEnemyMutant}) {
    const SPlayListSet* set = manager.GetPlayLists(kind);
    const SPlayList* fight = manager.FindPlayList(kind, set->fightDefaultGroup, set->fightDefaultId);
    ASSERT_NE(fight, nullptr);
    EXPECT_FALSE(fight->entries.empty());
  }
  ASSERT_TRUE(objects.LoadTemplates("Data/xml/common_templates.xml"));
  ASSERT_TRUE(objects.LoadTemplates("Data/xml/level1_character_templates.xml"));
  std::vector<obj::CGameObject*> enemies;
  for (const char* zone : {"diagonal", "avenue", "bar", "square", "casino"})
    objects.LoadInstances((std::string("Data/xml/") + zone + "/character_instances.xml").c_str(),
                          nullptr, false);
  // Reserved after every zone's instances are loaded, as in the group test above.
  ASSERT_TRUE(manager.ReserveEnemyList());
  objects.GetGameObjectsWithComponent(CBerserker::GetClassName(), enemies);
  EXPECT_GE(enemies.size(), 20u);
  std::map<int, int> groups;
  for (obj::CGameObject* object : enemies) {
    SCOPED_TRACE(object->GetNameText());
    const CBerserker* fighter = object->GetComponent<CBerserker>();
    // Each shipped fighter needs a pass-time list in slot 0 and lists in its fighter slots 0 and
    // 2.
    EXPECT_NE(fighter->playListSlots[0].playList, nullptr);
    EXPECT_NE(fighter->fighterPlayLists[0].playList, nullptr);
    EXPECT_NE(fighter->fighterPlayLists[2].playList, nullptr);
    EXPECT_EQ(fighter->targetName, "player");
    EXPECT_NE(manager.GetSharedTracker(fighter->zone), nullptr) << "zone " << fighter->zone;
    // The tens digit of a group is its zone plus one: zone 1 has groups 20 to 29, such as 21 and
    // 22.
    EXPECT_EQ(fighter->group / 10, fighter->zone + 1);
    const SPlayList* passTime = fighter->playListSlots[0].playList;
    // Only a pass-time list that opens with a tracker entry needs a tracker on its slot.
    if (passTime && !passTime->entries.empty() && passTime->entries[0].isTracker) {
      EXPECT_NE(fighter->playListSlots[0].tracker, nullptr) << "a patrol walks its tracker";
    }
    ++groups[fighter->group];
  }
  EXPECT_GE(groups.size(), 8u);
  // Groups 21 and 22 are the ones the level's script enables for zone 1; both must have fighters.
  EXPECT_TRUE(manager.GetEnemyGroupCount(21) > 0 && manager.GetEnemyGroupCount(22) > 0);
  manager.Clear();
  objects.Clear();
}

}  // namespace
}  // namespace vd
