// The level's scripts over the shipped enemies of the first two streets: the
// fighters pass their time, the zones come on as the player walks, checkpoints load,
// and the log keeps what the player and the level bring about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Tracker.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/Berserker.h"
#include "tests/support/LuaFixture.h"

namespace vd {
namespace {

constexpr float kStep = 1.0f / 30.0f;

// The actions the enemies report, as "<object> <action> begins|ends".
class CActions : public evn::IEventListener {
public:
  void HandleEvent(evn::IEvent* event) override {
    const auto* action = static_cast<evn::CEventAction*>(event);
    lines.push_back(std::string(action->gameObject.Get()) + " " + action->name.Get() +
                    (action->begin ? " begins" : " ends"));
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines) n += l == line ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

class LevelEnemies : public test::LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    evn::InitEngineEventTypes();
    evn::InitGameEventTypes();
    ASSERT_TRUE(events.Init());
    evn::RegisterGameEventFactories(events.factories);
    ASSERT_TRUE(collision.Init(kStep));
    host.AddBindingRegistrar(&evn::RegisterEventBindings);
    host.AddBindingRegistrar(&phy::RegisterCollisionBindings);
    ASSERT_TRUE(objects.Init());
    obj::RegisterObjectComponentFactories(objects.componentFactories);
    lgc::RegisterTrackerFactory(objects.componentFactories);
    utl::RegisterFactoryMaker<CBerserker, obj::IComponent>(objects.componentFactories);
    ASSERT_TRUE(manager.Init());
    manager.Activate();
    RegisterEnemyBindings(host.GetState(), &manager);
    ASSERT_TRUE(objects.LoadTemplates("Data/xml/common_templates.xml"));
    ASSERT_TRUE(objects.LoadTemplates("Data/xml/level1_character_templates.xml"));
    for (const char* zone : {"diagonal", "avenue"})
      objects.LoadInstances((std::string("Data/xml/") + zone + "/character_instances.xml").c_str(),
                            nullptr, false);
    events.AddListener(&actions, evn::CEventAction::s_type);
    ASSERT_TRUE(host.LoadScripts());  // the game's own list
    // The HUD takes every call; the groups the level switches on are noted.
    Run("local hud = setmetatable({}, { __index = function() return function() end end })\n"
        "function GetHUD() return hud end\n"
        "local manager = GetAIManager\n"
        "groups_on = {}\n"
        "function GetAIManager()\n"
        "  local ai = manager()\n"
        "  return { EnableEnemyGroup = function(_, group)\n"
        "    groups_on[#groups_on + 1] = group\n"
        "    ai:EnableEnemyGroup(group)\n"
        "  end }\n"
        "end");
    Run("OnInitLoading()");
    Run("OnInitGame()");
    Play(kStep);
    log.clear();
  }
  void TearDown() override {
    events.RemoveListener(evn::CEventAction::s_type, &actions);
    objects.Clear();
    manager.Clear();
    events.Clear();
    collision.Release();
    LuaFixture::TearDown();
  }

  // Game time in frames: the requests, the dispatch, the objects.
  void Play(float seconds) {
    for (float t = 0.0f; t < seconds; t += kStep) {
      objects.ApplyQueuedRequests();
      events.Update(kStep);
      manager.Update(kStep);
      objects.UpdatePass(kStep);
    }
  }
  void Walk(const char* zone) {
    Run((std::string("OnEnter_trigger_zone_") + zone + "({ collider_name_dst = 'player' })")
            .c_str());
    Play(0.5f);
  }
  obj::CGameObject* Find(const char* name) {
    return objects.GetGameObjectByName(CStringHash(name));
  }
  std::string GroupsOn() {
    log.clear();
    Run("local text = ''\n"
        "for i, group in ipairs(groups_on) do text = text .. (i > 1 and ' ' or '') .. group end\n"
        "Log(text)");
    return log.empty() ? "" : log.back();
  }

  evn::CEventManager events;
  phy::CCollisionManager collision;
  obj::CGameObjectManager objects;
  CAIManager manager;
  CActions actions;
};

// The zombie that lies in the diagonal street gets up once: not again while it passes
// its time, and not when the player comes back after it has died. A zone's fighters come
// on as it begins, and again when a checkpoint begins it again.
TEST_F(LevelEnemies, AFigureThatWakesWakesOnce) {
  const std::string wakes = "zombie_diagonal_03 back_to_life begins";
  Play(90.0f);
  EXPECT_EQ(actions.Count(wakes), 1);
  obj::CGameObject* waker = Find("zombie_diagonal_03");
  ASSERT_TRUE(waker && waker->IsEnabled());

  // Killed, it fades away.
  CBerserker* body = waker->GetComponent<CBerserker>();
  body->current = SAIState{36, 0};
  Play(3.0f);
  ASSERT_FALSE(waker->IsEnabled());

  Walk("avenue");
  Walk("diagonal");
  Play(10.0f);
  EXPECT_FALSE(waker->IsEnabled()) << "the dead stay dead";
  EXPECT_EQ(actions.Count(wakes), 1);

  // The avenue's checkpoint: its fighters come on again.
  Run("GetEventManager():TriggerEvent('OnLoadCheckPoint', {})");
  Play(0.5f);
  EXPECT_EQ(GroupsOn(), "script: 11 12 21 22 21 22");
}

// A stretch of play in which the streets' fighters pass their time, the player walks
// into the bar and kills one: the level's log says that he walked in and that the
// fighter died, once each.
TEST_F(LevelEnemies, TheLogKeepsWhatThePlayerAndTheLevelBringAbout) {
  Play(60.0f);
  Walk("avenue");
  Walk("bar");
  Play(30.0f);
  if (evn::CEventDeath* death = evn::CEventDeath::New()) {
    death->type.Copy("enemy");
    death->name.Copy("zombie_diagonal_01");
    events.PostEvent(death);
  }
  Play(1.0f);
  const std::vector<std::string> expected = {"script: Level: sequence bar_discussion begins\n",
                                             "script: Level: enemy zombie_diagonal_01 is dead\n"};
  EXPECT_EQ(log, expected) << Joined();
}

}  // namespace
}  // namespace vd
