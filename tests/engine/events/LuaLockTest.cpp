// While the level's loader lives, the main thread's uses of the Lua state take the Lua
// lock: each use below, run on the test's thread (the event manager's own) while
// another thread holds the lock, waits for it and ends once the lock is let go. A use
// that touched the state without the lock would end while the lock is still held.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/EngineNames.h"
#include "engine/core/Locks.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "tests/support/LuaFixture.h"

namespace vd {
namespace evn {
namespace {

// A listener that, once armed, has the event's table built and then has the other
// thread take the Lua lock before it returns: what the caller does after the delivery
// meets a held lock.
struct SLockMidway : IEventListener {
  void HandleEvent(IEvent* event) override {
    if (!armed) return;
    armed = false;
    event->GetLuaObject();
    asked = true;
    while (!held) std::this_thread::yield();
  }
  std::atomic<bool> armed{false};
  std::atomic<bool> asked{false};
  std::atomic<bool> held{false};
};

// The uses of the table below reach the fixture's members.
class LuaLockUses : public test::LuaFixture {
public:
  using LuaFixture::host;
  void SetUp() override {
    LuaFixture::SetUp();
    sys::SetAppLocks(&locks);
    host.AddBindingRegistrar(&RegisterEventBindings);
    RegisterEngineEventFactories(manager.factories);
    InitEngineEventTypes();
    ASSERT_TRUE(manager.Init());
    Run("count = 7\n function Handler(e) handled = (handled or 0) + 1 end");
  }
  void TearDown() override {
    locks.Delete(sys::kLockLua);
    manager.Clear();
    sys::SetAppLocks(nullptr);
    LuaFixture::TearDown();
  }

  // An event whose table a Lua handler was given, built while the lock is free.
  CEventTimer* WithTable(IEventListener* to = nullptr) {
    CEventTimer* event = CEventTimer::New(CStringHash("lock_test"), 0.0f, to, "", 0);
    event->GetLuaObject();
    return event;
  }
  luabind::object Global(const char* name) { return luabind::globals(host.GetState())[name]; }

  sys::CLockSet locks;
  CEventManager manager;
  IEventListener door;
  SLockMidway midway;
  luabind::object given;
  CEventTimer* made = nullptr;
};

struct SLuaUse {
  const char* name;
  // Run with the lock in place and free.
  std::function<void(LuaLockUses&)> prepare;
  // Run on the test's thread while another holds the lock.
  std::function<void(LuaLockUses&)> use;
  // The lock is taken from the armed listener (the use takes it itself first).
  bool takenMidway;
  // Once the use has ended.
  std::function<void(LuaLockUses&)> check;
};

bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

TEST_F(LuaLockUses, EachUseWaitsForTheLuaLockHeldByAnotherThread) {
  const std::string script = ::testing::TempDir() + "hm_lua_lock_use.lua";
  {
    FILE* file = std::fopen(script.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("from_file = 3\n", file);
    std::fclose(file);
  }
  const uint32_t pooled = CEventTimer::GetPool().UsedCount();
  auto released = [pooled](LuaLockUses&) { EXPECT_EQ(CEventTimer::GetPool().UsedCount(), pooled); };
  const SLuaUse uses[] = {
      {"an event released", [](LuaLockUses& t) { t.made = t.WithTable(); },
       [](LuaLockUses& t) { t.made->Release(); }, false, released},
      {"the manager's update releasing what it delivered",
       [](LuaLockUses& t) { t.manager.PostEvent(t.WithTable(&t.door)); },
       [](LuaLockUses& t) { t.manager.Update(0.0f); }, false, released},
      {"the manager's update releasing a fired timer",
       [](LuaLockUses& t) {
         t.manager.AddListener(&t.midway, CEventTimer::s_type);
         t.manager.AddTimerEvent(CStringHash("lock_timer"), 0.0f, &t.midway, "", 0);
         t.midway.armed = true;
       },
       [](LuaLockUses& t) { t.manager.Update(0.1f); }, true,
       [](LuaLockUses& t) {
         t.manager.RemoveListener(CEventTimer::s_type, &t.midway);
         EXPECT_EQ(t.manager.TimerCount(), 0u);
         EXPECT_EQ(CEventTimer::GetPool().UsedCount(), 0u);
       }},
      {"the manager's clear",
       [](LuaLockUses& t) { t.manager.PostEvent(t.WithTable(&t.door)); },
       [](LuaLockUses& t) { t.manager.Clear(); }, false, released},
      {"the manager forgetting an object",
       [](LuaLockUses& t) { t.manager.PostEvent(t.WithTable(&t.door)); },
       [](LuaLockUses& t) { t.manager.ForgetObject(&t.door, &t.door); }, false, released},
      {"an event triggered at once",
       [](LuaLockUses& t) {
         t.given = t.Global("count");
         t.manager.AddListener(&t.midway, CStringHash("OnImmediate"));
         t.midway.armed = true;
       },
       [](LuaLockUses& t) { t.manager.TriggerEventImmediate("OnImmediate", t.given); }, true,
       [](LuaLockUses& t) {
         t.manager.RemoveListener(CStringHash("OnImmediate"), &t.midway);
         EXPECT_EQ(CEventScriptOnly::GetPool().UsedCount(), 0u);
       }},
      {"the host running a text", nullptr,
       [](LuaLockUses& t) { t.host.RunString("from_text = 2", "lock test"); }, false,
       [](LuaLockUses& t) { EXPECT_EQ(luabind::object_cast<int>(t.Global("from_text")), 2); }},
      {"the host running a file", nullptr,
       [&script](LuaLockUses& t) { t.host.RunFile(script.c_str()); }, false,
       [](LuaLockUses& t) { EXPECT_EQ(luabind::object_cast<int>(t.Global("from_file")), 3); }},
      {"the host loading the script list", nullptr,
       [](LuaLockUses& t) { t.host.LoadScripts(); }, false, nullptr},
      {"the host reading a global number", nullptr,
       [](LuaLockUses& t) { EXPECT_EQ(t.host.GetGlobalInt("count"), 7); }, false, nullptr},
      {"the host asking for a global function", nullptr,
       [](LuaLockUses& t) { EXPECT_TRUE(t.host.HasGlobalFunction("Handler")); }, false, nullptr},
      {"the host calling a global function", nullptr,
       [](LuaLockUses& t) { t.host.CallGlobalFunction("Handler", luabind::object()); }, false,
       [](LuaLockUses& t) { EXPECT_EQ(luabind::object_cast<int>(t.Global("handled")), 1); }},
      {"the host saving the globals", nullptr, [](LuaLockUses& t) { t.host.SaveGlobals(); },
       false, nullptr},
      {"the host restoring the globals", nullptr,
       [](LuaLockUses& t) { t.host.RestoreGlobals(); }, false, nullptr},
  };
  for (const SLuaUse& c : uses) {
    SCOPED_TRACE(c.name);
    locks.Create(sys::kLockLua);
    midway.asked = false;
    midway.held = false;
    if (c.prepare) c.prepare(*this);
    std::atomic<bool> done{false};
    std::atomic<bool> holding{false};
    bool asked = true;
    bool locked = false;
    bool waitedOrEnded = false;
    bool endedWhileHeld = false;
    std::thread holder([&] {
      if (c.takenMidway) asked = WaitFor([&] { return midway.asked || done; });
      locked = locks.Lock(sys::kLockLua);
      holding = true;
      midway.held = true;
      waitedOrEnded = WaitFor([&] { return done || locks.HasWaiters(sys::kLockLua); });
      endedWhileHeld = done;
      locks.Unlock(sys::kLockLua);
    });
    if (!c.takenMidway) {
      while (!holding) std::this_thread::yield();
    }
    c.use(*this);
    done = true;
    holder.join();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(waitedOrEnded);
    EXPECT_FALSE(endedWhileHeld) << "ended while another thread held the Lua lock";
    EXPECT_EQ(lua_gettop(host.GetState()), 0);
    if (c.check) c.check(*this);
    given = luabind::object();
    locks.Delete(sys::kLockLua);
  }
  std::remove(script.c_str());
}

// Run only under the Lua lock checker (tests/support/lualock), by the test of the
// checker itself: two calls into Lua while the lock exists and this thread does not
// hold it, which it must report.
TEST_F(LuaLockUses, DISABLED_TwoUnlockedCallsForTheChecker) {
  locks.Create(sys::kLockLua);
  lua_pushnil(host.GetState());
  lua_pop(host.GetState(), 1);
  locks.Delete(sys::kLockLua);
}

}  // namespace
}  // namespace evn
}  // namespace vd
