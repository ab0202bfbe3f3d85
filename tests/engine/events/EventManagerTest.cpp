/*
 * Exercises CEventManager through a Lua fixture. Events posted with PostEvent are queued and
 * delivered on the next Update to the Lua global named after the event, to catch-all
 * (SH_event_all) listeners and to listeners of the type. Targeted events, timers, checkpoints and
 * Lua-triggered events each take their own route. CTestEvent is a pooled broadcast event with a
 * label, and SRecorder appends "<who>:<what>" to the fixture's trace through g_trace; Lua handlers
 * call Trace, which logs, so ScriptLines recovers what scripts did. Most tests end by checking a
 * pool's UsedCount to show every delivered or dropped event was released.
 */
#include "engine/events/EventManager.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/EngineNames.h"
#include "tests/support/LuaFixture.h"

namespace vd {
namespace evn {
namespace {

// Points at the running fixture's trace from SetUp to TearDown; recorders must only receive events
// in between.
std::vector<std::string>* g_trace = nullptr;

// A broadcast event that counts how often it builds a Lua table.
class CTestEvent final : public CPooledEvent<CTestEvent, 4> {
public:
  // label keeps the pointer it is given, not a copy, so its text must outlive the event; the tests
  // pass literals. A non-null target makes the event targeted.
  explicit CTestEvent(const char* tag = "", IEventListener* to = nullptr) : label(tag), target(to) {}
  ~CTestEvent() override = default;
  // The type text "OnTest" is also the name of the Lua global the tests define as the handler.
  static inline CStringHash s_type{"OnTest"};
  // Counts ToLua calls; it is static, so NoLuaHandlerBuildsNoTable resets it before checking it.
  static inline int tablesBuilt = 0;
  const CStringHash& GetType() const override { return s_type; }
  const int* GetScriptMode() const override { return &kScriptModeScriptsAndListeners; }
  IEventListener* GetTarget() const override { return target; }
  bool FromLua(const luabind::object&) override { return true; }
  const char* GetName() const override { return s_type.GetText(); }
  // Builds a table holding only "label", which Lua handlers read as e.label, and hands it over
  // with SetLuaObject.
  void ToLua() override {
    ++tablesBuilt;
    luabind::object table = luabind::newtable(GetLuaState());
    table["label"] = label;
    SetLuaObject(table);
  }
  const char* label;
  IEventListener* target;
};

// Records every event it receives as "<who>:<label or name>".
struct SRecorder : IEventListener {
  explicit SRecorder(std::string who) : name(std::move(who)) {}
  // Records the label for test events, the timer name for timers and the event name otherwise ("?"
  // when null). It then runs the optional onEvent hook, which tests use to act during delivery.
  void HandleEvent(IEvent* event) override {
    std::string what = event->GetName() ? event->GetName() : "?";
    if (event->GetType() == CTestEvent::s_type) what = static_cast<CTestEvent*>(event)->label;
    if (event->GetType() == SH_OnTimer) what = static_cast<CEventTimer*>(event)->name.c_str();
    g_trace->push_back(name + ":" + what);
    if (onEvent) onEvent(event);
  }
  std::string name;
  std::function<void(IEvent*)> onEvent;
};

class Manager : public test::LuaFixture {
protected:
  // The binding registrar and the event factories go in before Init. Trace is a Lua helper whose
  // Log calls reach the fixture's log as "script: " lines.
  void SetUp() override {
    LuaFixture::SetUp();
    g_trace = &trace;
    host.AddBindingRegistrar(&RegisterEventBindings);
    RegisterEngineEventFactories(manager.factories);
    ASSERT_TRUE(manager.Init());
    Run("function Trace(s) Log(s) end");
  }
  void TearDown() override {
    // Clear drops whatever is still pending before g_trace goes null.
    manager.Clear();
    g_trace = nullptr;
    LuaFixture::TearDown();
  }
  // Script-side calls recorded in the log as "script: <text>".
  std::vector<std::string> ScriptLines() const {
    std::vector<std::string> lines;
    for (const std::string& l : log)
      if (l.rfind("script: ", 0) == 0) lines.push_back(l.substr(8));
    return lines;
  }

  CEventManager manager;
  std::vector<std::string> trace;
};

using Lines = std::vector<std::string>;

TEST_F(Manager, PostedEventsArriveNextUpdateLuaFirstThenCatchAllThenType) {
  SRecorder all("all"), typed("typed"), twice("twice");
  manager.AddListener(&typed, CTestEvent::s_type);
  manager.AddListener(&all, SH_event_all);
  manager.AddListener(&twice, CTestEvent::s_type);
  manager.AddListener(&twice, CTestEvent::s_type);
  Run("function OnTest(e) Trace('lua:' .. e.label) end");
  // When typed runs, the number of script lines shows whether the Lua handler already ran;
  // "lua-seen:1" means it has.
  typed.onEvent = [&](IEvent*) { trace.push_back("lua-seen:" + std::to_string(ScriptLines().size())); };

  manager.PostEvent(CTestEvent::New("a"));
  // Posting alone delivers nothing; delivery waits for Update.
  EXPECT_TRUE(trace.empty());
  manager.Update(0.016f);
  EXPECT_EQ(ScriptLines(), Lines({"lua:a"}));
  // "all" comes before typed though it subscribed later. twice, subscribed two times, receives the
  // event once per subscription.
  EXPECT_EQ(trace, Lines({"all:a", "typed:a", "lua-seen:1", "twice:a", "twice:a"}));
  // The delivered event went back to its pool.
  EXPECT_EQ(CTestEvent::GetPool().UsedCount(), 0u);
}

TEST_F(Manager, EventsPostedByHandlersWaitForTheNextUpdate) {
  SRecorder typed("typed");
  manager.AddListener(&typed, CTestEvent::s_type);
  typed.onEvent = [&](IEvent* e) {
    // The event posted from inside the handler waits for the following Update, not the current
    // one.
    if (std::string(static_cast<CTestEvent*>(e)->label) == "first") manager.PostEvent(CTestEvent::New("second"));
  };
  manager.PostEvent(CTestEvent::New("first"));
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"typed:first"}));
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"typed:first", "typed:second"}));
}

TEST_F(Manager, NoLuaHandlerBuildsNoTable) {
  SRecorder typed("typed");
  manager.AddListener(&typed, CTestEvent::s_type);
  // Reset here because the counter is static and shared with other tests.
  CTestEvent::tablesBuilt = 0;
  manager.PostEvent(CTestEvent::New("x"));
  manager.Update(0.0f);
  EXPECT_EQ(CTestEvent::tablesBuilt, 0);
  // A global that is not a function also counts as no handler, so no table is built.
  Run("OnTest = 5");
  manager.PostEvent(CTestEvent::New("y"));
  manager.Update(0.0f);
  EXPECT_EQ(CTestEvent::tablesBuilt, 0);
  EXPECT_EQ(trace, Lines({"typed:x", "typed:y"}));
}

TEST_F(Manager, TargetedEventsReachOnlyASubscribedTarget) {
  SRecorder all("all"), target("target"), other("other");
  manager.AddListener(&all, SH_event_all);
  manager.AddListener(&other, CTestEvent::s_type);
  Run("function OnTest(e) Trace('lua') end");
  // The target has not subscribed to OnTest, so nobody receives the event: not the catch-all
  // listener, not the other listener and not Lua.
  manager.PostEvent(CTestEvent::New("unsubscribed", &target));
  manager.Update(0.0f);
  EXPECT_TRUE(trace.empty());
  manager.AddListener(&target, CTestEvent::s_type);
  manager.PostEvent(CTestEvent::New("subscribed", &target));
  manager.Update(0.0f);
  // Once subscribed, only the target receives it; the catch-all listener, the other type listener
  // and Lua are all skipped.
  EXPECT_EQ(trace, Lines({"target:subscribed"}));
  EXPECT_TRUE(ScriptLines().empty());
  EXPECT_EQ(CTestEvent::GetPool().UsedCount(), 0u);
}

// Delivery to a target counts its subscriptions, and a target that leaves (or
// another listener that leaves) during the delivery is honoured.
TEST_F(Manager, SetSubscribedListensToEachTypeOnceAndLeavesOnce) {
  // SetSubscribed works on the singleton, so the fixture's manager must be that instance.
  ASSERT_EQ(CEventManager::GetInstance(), &manager);
  SRecorder component("component");
  const CStringHash types[] = {CTestEvent::s_type, SH_OnTimer};
  // SetSubscribed keeps its state in this flag: 1 after subscribing, 0 after leaving.
  uint8_t subscribed = 0;
  // The fixture's own listeners (timers) are there before.
  const size_t timers = manager.ListenerCount(SH_OnTimer);
  for (int round = 0; round < 2; ++round) {
    // A second subscribing call with the flag at 1 adds nothing, which leaves one listener per
    // type.
    SetSubscribed(&component, types, 2, true, subscribed);
    EXPECT_EQ(subscribed, 1u);
    EXPECT_EQ(manager.ListenerCount(CTestEvent::s_type), 1u) << "round " << round;
    EXPECT_EQ(manager.ListenerCount(SH_OnTimer), timers + 1) << "round " << round;
  }
  for (int round = 0; round < 2; ++round) {
    // Likewise, leaving twice removes each subscription only once.
    SetSubscribed(&component, types, 2, false, subscribed);
    EXPECT_EQ(subscribed, 0u);
    EXPECT_EQ(manager.ListenerCount(CTestEvent::s_type), 0u) << "round " << round;
    EXPECT_EQ(manager.ListenerCount(SH_OnTimer), timers) << "round " << round;
  }
  // Another listener's subscription is left alone by the flag of this one.
  SRecorder other("other");
  manager.AddListener(&other, CTestEvent::s_type);
  // With the flag at 0 the call removes nothing, so other's subscription stays.
  SetSubscribed(&component, types, 2, false, subscribed);
  EXPECT_EQ(manager.ListenerCount(CTestEvent::s_type), 1u);
  manager.RemoveListener(CTestEvent::s_type, &other);
}

TEST_F(Manager, TargetReceivesOncePerSubscriptionWhileSubscribed) {
  SRecorder target("target"), other("other");
  manager.AddListener(&other, CTestEvent::s_type);
  manager.AddListener(&target, CTestEvent::s_type);
  manager.AddListener(&other, CTestEvent::s_type);
  manager.AddListener(&target, CTestEvent::s_type);
  // DispatchEvent delivers at once and leaves the event to the caller, who releases it. target,
  // subscribed twice, gets two calls and other gets none.
  CTestEvent* twice = CTestEvent::New("twice", &target);
  manager.DispatchEvent(twice);
  twice->Release();
  EXPECT_EQ(trace, Lines({"target:twice", "target:twice"}));

  trace.clear();
  // Removing both subscriptions during the first call cancels the second call for "leaves" and
  // every call for "gone".
  target.onEvent = [&](IEvent*) {
    manager.RemoveListener(CTestEvent::s_type, &target);
    manager.RemoveListener(CTestEvent::s_type, &target);
  };
  manager.PostEvent(CTestEvent::New("leaves", &target));
  manager.PostEvent(CTestEvent::New("gone", &target));
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"target:leaves"}));

  // Leaving one of two subscriptions keeps the other call.
  trace.clear();
  manager.AddListener(&target, CTestEvent::s_type);
  manager.AddListener(&target, CTestEvent::s_type);
  // Removing one of two subscriptions mid-delivery still lets both calls for "half" happen. The
  // hook clears itself so it removes only once, which leaves other's two subscriptions and one of
  // target's.
  target.onEvent = [&](IEvent*) {
    manager.RemoveListener(CTestEvent::s_type, &target);
    target.onEvent = nullptr;
  };
  manager.PostEvent(CTestEvent::New("half", &target));
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"target:half", "target:half"}));
  EXPECT_EQ(manager.ListenerCount(CTestEvent::s_type), 3u);
  EXPECT_EQ(CTestEvent::GetPool().UsedCount(), 0u);
}

// A is delivered, and the load event then drops B and old_timer, which were pending. "after" and
// new_timer, added while a listener handles the load, survive: new_timer (time 0) fires in the
// same Update and "after" in the next.
TEST_F(Manager, LoadCheckPointDropsEverythingPending) {
  SRecorder all("all");
  manager.AddListener(&all, SH_event_all);
  manager.AddTimerEvent(CStringHash("old_timer"), 0.0f, nullptr, "", 0);
  Run("function OnLoadCheckPoint(e) Trace('load') end");
  manager.PostEvent(CTestEvent::New("A"));
  Run("GetEventManager():TriggerEvent('OnLoadCheckPoint', {})");
  manager.PostEvent(CTestEvent::New("B"));
  // The handler's own posts and timers survive the drop.
  all.onEvent = [&](IEvent* e) {
    if (e->GetType() == SH_OnLoadCheckPoint) {
      manager.PostEvent(CTestEvent::New("after"));
      manager.AddTimerEvent(CStringHash("new_timer"), 0.0f, nullptr, "", 0);
    }
  };
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"all:A", "all:OnLoadCheckPoint", "all:new_timer"}));
  // The Lua handler ran only once, though the event went through both TriggerEvent and Update.
  EXPECT_EQ(ScriptLines(), Lines({"load"}));  // once, not twice
  manager.Update(0.0f);
  EXPECT_EQ(trace.back(), "all:after");
  EXPECT_EQ(CTestEvent::GetPool().UsedCount(), 0u);
}

// Save runs its handler and then snapshots the globals; load runs its handler and then restores
// the snapshot. So saves = 1 was captured, and loads, raised to 1 by its handler, goes back to the
// saved 0, just as life goes back from 3 to 10.
TEST_F(Manager, CheckpointEventsRunTheirLuaHandlersOnceAndKeepGlobals) {
  Run("saves, loads = 0, 0\n"
      "function OnSaveCheckPoint(e) saves = saves + 1 end\n"
      "function OnLoadCheckPoint(e) loads = loads + 1 end\n"
      "life = 10");
  Run("GetEventManager():TriggerEvent('OnSaveCheckPoint', {})");
  manager.Update(0.0f);
  Run("life = 3; GetEventManager():TriggerEvent('OnLoadCheckPoint', {})");
  manager.Update(0.0f);
  Run("assert(life == 10, 'globals restored')");
  // The counters were restored too; the handler ran once after the restore point.
  EXPECT_EQ(host.GetGlobalInt("saves"), 1);
  EXPECT_EQ(host.GetGlobalInt("loads"), 0);
  Run("loads = 0; GetEventManager():TriggerEventImmediate('OnLoadCheckPoint', {})");
  // Immediate load: the handler sets loads from 0 to 1, then the restore puts back 0.
  EXPECT_EQ(host.GetGlobalInt("loads"), 0);  // restored again, after one handler call
  Run("saves = 0; GetEventManager():TriggerEventImmediate('OnSaveCheckPoint', {})");
  // Immediate save: the handler makes saves 1 before the snapshot, and nothing restores it.
  EXPECT_EQ(host.GetGlobalInt("saves"), 1);
}

// Three timers: early at 0.2 s, and late and also_late at 0.5 s.
TEST_F(Manager, TimersFireInOrderAndWaitWhilePaused) {
  SRecorder listener("t");
  manager.AddListener(&listener, SH_OnTimer);
  manager.AddTimerEvent(CStringHash("late"), 0.5f, nullptr, "", 0);
  manager.AddTimerEvent(CStringHash("early"), 0.2f, nullptr, "", 0);
  manager.AddTimerEvent(CStringHash("also_late"), 0.5f, nullptr, "", 0);
  // After 0.3 s only early has fired.
  manager.Update(0.3f);
  EXPECT_EQ(trace, Lines({"t:early"}));
  manager.SetTimersPaused(true);
  Run("GetEventManager():TriggerEventTimer('paused', 0, '')");
  // While paused, time does not advance the timers, and the timer added from Lua is only queued,
  // which makes 3.
  manager.Update(1.0f);
  EXPECT_EQ(trace.size(), 1u);
  EXPECT_EQ(manager.TimerCount(), 3u);
  manager.SetTimersPaused(false);
  // Adding 0.2 s brings the total to 0.5 s for the two late timers, which fire in the order they
  // were added; paused, at 0, follows them.
  manager.Update(0.2f);
  EXPECT_EQ(trace, Lines({"t:early", "t:late", "t:also_late", "t:paused"}));
  EXPECT_EQ(manager.TimerCount(), 0u);
  EXPECT_EQ(CEventTimer::GetPool().UsedCount(), 0u);
}

TEST_F(Manager, ScriptTimersReachLuaOnceWithOwnedTextsAndDestinations) {
  SRecorder door("door"), all("all");
  // The hook is a captureless lambda, so it reaches door through a static pointer. It maps the
  // name "door" to that recorder and any other name to null.
  static SRecorder* s_door = &door;
  SetEventWorldHooks(SEventWorldHooks{
      [](const char* name) -> IEventListener* { return std::string(name) == "door" ? s_door : nullptr; },
      nullptr});
  manager.AddListener(&all, SH_event_all);
  manager.AddListener(&door, SH_OnTimer);
  // The names and data are built by concatenation and garbage-collected right away, so delivery
  // must work from the manager's own copies.
  Run("function OnTimer(t) Trace('lua:' .. t.name .. '/' .. t.data) end\n"
      "local em = GetEventManager()\n"
      "em:TriggerEventTimerEx('open' .. 'ing', 0, '', 'pay' .. 'load')\n"
      "em:TriggerEventTimer('knock', 0, 'door')\n"
      "em:TriggerEventTimer('lost', 0, 'nobody')\n"
      "collectgarbage(); collectgarbage()");
  manager.Update(0.1f);
  // The hooks are reset before door leaves scope.
  SetEventWorldHooks(SEventWorldHooks{});
  // Broadcasts reach the catch-all listeners, "OnTimer" listeners and Lua; the
  // one addressed to the door reaches the door only.
  EXPECT_EQ(trace, Lines({"all:opening", "door:opening", "door:knock", "all:lost", "door:lost"}));
  EXPECT_EQ(ScriptLines(), Lines({"lua:opening/payload", "lua:lost/"}));

  // A timer queued as an event through TriggerEvent: one Lua call, not two.
  log.clear();
  // TriggerEvent with the class name CEventTimer and a table queues a timer, which Lua sees once.
  Run("GetEventManager():TriggerEvent('CEventTimer', { name = 'queued', time = 9, data = 'q' })");
  manager.Update(0.0f);
  EXPECT_EQ(ScriptLines(), Lines({"lua:queued/q"}));
}

TEST_F(Manager, TimerTagCarriesAPointer) {
  struct SPayload : IEventListener {
    void HandleEvent(IEvent* e) override { seen = static_cast<CEventTimer*>(e)->tag; }
    uintptr_t seen = 0;
  } receiver;
  manager.AddListener(&receiver, SH_OnTimer);
  static const char* subtitle = "subtitle record";
  // The tag carries any uintptr_t to the receiver unchanged, here a pointer's address.
  manager.AddTimerEvent(CStringHash("sound"), 0.0f, &receiver, "", reinterpret_cast<uintptr_t>(&subtitle));
  manager.Update(0.0f);
  EXPECT_EQ(receiver.seen, reinterpret_cast<uintptr_t>(&subtitle));
}

TEST_F(Manager, TriggerEventMakesKnownClassesOrScriptOnlyEvents) {
  SRecorder all("all");
  IEvent* seen = nullptr;
  all.onEvent = [&](IEvent* e) {
    seen = e;
    // For movement events, the fields read from the script's table appear on the C++ object.
    if (e->GetType() == SH_OnMovement) {
      auto* m = static_cast<CEventMovement*>(e);
      trace.push_back(std::string("move:") + m->name.Get() + (m->begin ? ":begin" : ":end"));
    } else {
      // Other events' Lua objects are stored in Lua so the script can compare them with its own
      // table.
      luabind::globals(host.GetState())["seen_table"] = e->GetLuaObject();
    }
  };
  manager.AddListener(&all, SH_event_all);
  // CEventMovement is a known class built from the table. OnDoor has no class, so it becomes a
  // script-only event carrying the script's table.
  Run("function OnDoor(t) Trace('door ' .. t.id) end\n"
      "door_table = { id = 7 }\n"
      "GetEventManager():TriggerEvent('CEventMovement', { name = 'lift', begin = true })\n"
      "GetEventManager():TriggerEvent('OnDoor', door_table)");
  // Both wait in the queue until Update.
  EXPECT_EQ(manager.PendingCount(), 2u);
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"all:OnMovement", "move:lift:begin", "all:OnDoor"}));
  EXPECT_EQ(ScriptLines(), Lines({"door 7"}));
  // The script-only event's Lua object is the very table the script passed in.
  Run("assert(seen_table == door_table, 'the very table of the script')");
  (void)seen;
}

TEST_F(Manager, BadTablesRaiseLuaErrorsAndQueueNothing) {
  const uint32_t used = CEventTimer::GetPool().UsedCount();
  // A missing field raises a Lua error, so RunString fails; afterwards the pool count matches the
  // earlier one.
  EXPECT_FALSE(host.RunString("GetEventManager():TriggerEvent('CEventTimer', { name = 'x' })", "bad"));
  EXPECT_FALSE(host.RunString("GetEventManager():TriggerEventImmediate('CEventTimer', { time = 1 })", "bad"));
  EXPECT_EQ(manager.PendingCount(), 0u);
  EXPECT_EQ(CEventTimer::GetPool().UsedCount(), used);
  EXPECT_TRUE(Logged("Script error in bad")) << Joined();
  EXPECT_TRUE(Logged("key 'time' is missing or not a number"));
  EXPECT_TRUE(Logged("key 'name' is missing or not a string"));
  // The state is still usable.
  Run("x = 1");
}

TEST_F(Manager, TriggerEventImmediateDeliversNowWithoutLua) {
  SRecorder all("all"), typed("typed");
  manager.AddListener(&all, SH_event_all);
  manager.AddListener(&typed, SH_OnMovement);
  Run("function OnMovement(e) Trace('lua') end\n"
      "GetEventManager():TriggerEventImmediate('CEventMovement', { name = 'now' })");
  // Immediate delivery reaches the catch-all listener and then the type listener at once. Lua's
  // OnMovement is not called and nothing is queued.
  EXPECT_EQ(trace, Lines({"all:OnMovement", "typed:OnMovement"}));
  EXPECT_TRUE(ScriptLines().empty());
  EXPECT_EQ(manager.PendingCount(), 0u);
  EXPECT_EQ(CEventMovement::GetPool().UsedCount(), 0u);
}

// An error in the Lua handler is logged, and the listeners still receive both events.
TEST_F(Manager, FailingLuaHandlerIsLoggedAndDispatchGoesOn) {
  SRecorder typed("typed");
  manager.AddListener(&typed, CTestEvent::s_type);
  Run("function OnTest(e) error('handler broke') end");
  manager.PostEvent(CTestEvent::New("a"));
  manager.PostEvent(CTestEvent::New("b"));
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"typed:a", "typed:b"}));
  EXPECT_TRUE(Logged("Script error in handler OnTest:")) << Joined();
  EXPECT_TRUE(Logged("handler broke"));
}

// Globals whose "__index" raises for unknown names ("strict" scripts): an event with
// no handler is dispatched without one, and one with a handler still reaches it.
TEST_F(Manager, StrictGlobalsLeaveDispatchWorking) {
  SRecorder typed("typed");
  manager.AddListener(&typed, CTestEvent::s_type);
  manager.AddListener(&typed, SH_OnTimer);
  // Any read of an undefined global now raises, so looking up a missing handler must not stop
  // dispatch.
  Run("setmetatable(_G, { __index = function(_, name) error('undeclared ' .. name, 2) end })");
  manager.PostEvent(CTestEvent::New("unhandled"));
  Run("GetEventManager():TriggerEventTimer('nobody_listens', 0, '')");
  manager.Update(0.0f);
  Run("function OnTest(e) Trace('lua:' .. e.label) end");
  manager.PostEvent(CTestEvent::New("handled"));
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"typed:unhandled", "typed:nobody_listens", "typed:handled"}));
  EXPECT_EQ(ScriptLines(), Lines({"lua:handled"}));
}

TEST_F(Manager, HandlersMaySubscribeAndUnsubscribeDuringDelivery) {
  SRecorder first("first"), second("second"), late("late");
  manager.AddListener(&first, CTestEvent::s_type);
  manager.AddListener(&second, CTestEvent::s_type);
  // Within one delivery, second is removed before its turn and misses "one"; late, added during
  // it, also misses "one" but receives "two".
  first.onEvent = [&](IEvent*) {
    manager.RemoveListener(CTestEvent::s_type, &second);
    manager.RemoveListener(CTestEvent::s_type, &first);
    manager.AddListener(&late, CTestEvent::s_type);
  };
  manager.PostEvent(CTestEvent::New("one"));
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"first:one"}));
  manager.PostEvent(CTestEvent::New("two"));
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"first:one", "late:two"}));
  manager.RemoveListener(CTestEvent::s_type, &late);
  EXPECT_EQ(manager.ListenerCount(CTestEvent::s_type), 0u);
}

TEST_F(Manager, ClearInsideAHandlerReleasesEverythingSafely) {
  SRecorder typed("typed"), timers("timers");
  manager.AddListener(&typed, CTestEvent::s_type);
  manager.AddListener(&timers, SH_OnTimer);
  // Clearing from a handler drops the rest of the queue, so "b" and t1 are released without being
  // delivered.
  typed.onEvent = [&](IEvent*) { manager.Clear(); };
  timers.onEvent = [&](IEvent*) { manager.Clear(); };
  manager.PostEvent(CTestEvent::New("a"));
  manager.PostEvent(CTestEvent::New("b"));
  manager.AddTimerEvent(CStringHash("t1"), 0.0f, nullptr, "", 0);
  manager.Update(0.0f);
  EXPECT_EQ(trace, Lines({"typed:a"}));
  EXPECT_EQ(CTestEvent::GetPool().UsedCount(), 0u);
  EXPECT_EQ(manager.TimerCount(), 0u);

  typed.onEvent = nullptr;
  // The t2 handler clears again, which drops t3 after t2 was delivered.
  manager.AddTimerEvent(CStringHash("t2"), 0.0f, nullptr, "", 0);
  manager.AddTimerEvent(CStringHash("t3"), 0.0f, nullptr, "", 0);
  manager.Update(0.0f);
  EXPECT_EQ(trace.back(), "timers:t2");
  EXPECT_EQ(manager.TimerCount(), 0u);
  EXPECT_EQ(CEventTimer::GetPool().UsedCount(), 0u);
}

TEST_F(Manager, CreateEventUsesTheMakers) {
  // CreateEvent looks up the maker by class-name hash, and the event it makes reports the
  // OnMovement type; an unknown class name gives null.
  IEvent* event = manager.CreateEvent(SH_CEventMovement);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetType(), SH_OnMovement);
  event->Release();
  EXPECT_EQ(manager.CreateEvent(CStringHash("CEventUnknown")), nullptr);
}

}  // namespace
}  // namespace evn
}  // namespace vd
