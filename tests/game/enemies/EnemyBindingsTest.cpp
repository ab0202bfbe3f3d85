// The enemies' Lua classes as the level scripts use them.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <luabind/luabind.hpp>
#include <string>

#include "engine/events/EventManager.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/Krauser.h"
#include "tests/support/LuaFixture.h"

namespace vd {
namespace {

class EnemyBindings : public test::LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    const std::string lists = testing::TempDir() + "bindings_lists.xml";
    std::ofstream(lists, std::ios::binary)
        << "<play_list_group id='1'><playlist id='1'><cycle id='idle_01'/></playlist>"
           "<playlist id='2'><action id='hit_01'/></playlist></play_list_group>";
    const std::string data = testing::TempDir() + "bindings_ai.xml";
    std::ofstream(data, std::ios::binary)
        << "<playlists><playlist type='zombie'><playlist_file file='" + lists +
               "'/></playlist></playlists>";
    ASSERT_TRUE(manager.Init(data.c_str()));
    RegisterEnemyBindings(host.GetState(), &manager);
    // The manager is assigned between Reset and Init, the same order the second test uses for its
    // fresh CKrauser.
    enemy.Reset();
    enemy.aiManager = &manager;
    enemy.Init();
    luabind::globals(host.GetState())["enemy"] = &enemy;
  }
  void TearDown() override {
    // The manager is cleared here, before the fixture's own teardown runs.
    manager.Clear();
    LuaFixture::TearDown();
  }
  CAIManager manager;
  CBerserker enemy;
};

TEST_F(EnemyBindings, ScriptsStorePlayListsAndDriveTheEnemy) {
  // The first call stores list 1 of group 1 with a start delay of 0.5. 'ghost' has no entry in the
  // AI data file, so that call returns false. Group 1 holds no list 9, so the last call fails too.
  Run("stored = enemy:SetPlayList1('zombie', 'playlist_pass_time', 1, 1, 0, 0.5, false, true, "
      "false, true)\n"
      "assert(stored == true)\n"
      "assert(enemy:SetPlayList1('ghost', 'playlist_pass_time', 1, 1, 0, 0, false, true, true, "
      "true) == false)\n"
      "assert(enemy:SetPlayList2('zombie', 'playlist_sequence1', 1, 2, 'nobody', 'loop', 'wake', "
      "'', true) == true)\n"
      "assert(enemy:SetPlayList2('zombie', 'playlist_sequence1', 1, 9, '', '', '', '', false) == "
      "false)");
  const SPlayListSlot* passTime = enemy.GetPlayList(1);
  EXPECT_EQ(passTime->playList, manager.FindPlayList(kEnemyZombie, 1, 1));
  EXPECT_FLOAT_EQ(passTime->startTimeDelay, 0.5f);
  EXPECT_EQ(passTime->isStatic, 1);
  EXPECT_EQ(passTime->floorCollision, 0);
  // Slot 2 takes its sequence name from the seventh argument, 'wake'. Its tracker stays null
  // because no object is named 'nobody'.
  const SPlayListSlot* sequence = enemy.GetPlayList(2);
  EXPECT_EQ(sequence->seqName.Get(), CStringHash("wake"));
  EXPECT_EQ(sequence->trackerMode, 1);
  EXPECT_EQ(sequence->lock, 1);
  EXPECT_EQ(sequence->tracker, nullptr) << "no object of that name";

  // The 'playlist' state is pair 7 with its number as the substate, here {7, 1}.
  Run("enemy:SetState('playlist', 1, true)");
  EXPECT_EQ(enemy.current, (SAIState{7, 1}));
  // While the state is locked, SetState leaves the current pair alone.
  Run("enemy:LockState(); enemy:SetState('corpse', 0, true)");
  EXPECT_EQ(enemy.current, (SAIState{7, 1})) << "locked";
  // ExecuteAction moves the enemy to pair {6, 0} and keeps the second argument as its action id.
  // TurnToYaw takes degrees, so 90 becomes pi/2, about 1.5707964.
  Run("enemy:UnLockState(); enemy:ExecuteAction('hit_01', 'poke'); enemy:TurnToYaw(90, 2)");
  EXPECT_EQ(enemy.current, (SAIState{6, 0}));
  EXPECT_EQ(enemy.actionId, "poke");
  EXPECT_NEAR(enemy.targetYaw, 1.5707964f, 1e-6f);
  // Reset drops the state back to {0, 0}.
  Run("enemy:EnableCollisions(false); enemy:Reset()");
  EXPECT_EQ(enemy.collisionsEnabled, 0);
  EXPECT_EQ(enemy.current, (SAIState{0, 0}));
  // No enemy in this fixture belongs to group 3.
  Run("assert(GetAIManager():GetEnemyGroupCount(3) == 0)");
}

// Lua numbers are doubles: a group, list number, start index or substate beyond the
// int range stops at its end, where the old conversion wrapped 2^32 + 1 onto 1.
TEST_F(EnemyBindings, NumbersBeyondTheIntRangeStopAtItsEnds) {
  // A second enemy of another class shows the lower clamp. The upper one is shown on `enemy`.
  CKrauser boss;
  boss.Reset();
  boss.aiManager = &manager;
  boss.Init();
  luabind::globals(host.GetState())["boss"] = &boss;
  Run("assert(enemy:SetPlayList1('zombie', 'playlist_pass_time', 2^32 + 1, 1, 0, 0, false, "
      "false, true, true) == false)\n"
      "assert(enemy:SetPlayList1('zombie', 'playlist_pass_time', 1, 2^32 + 1, 0, 0, false, "
      "false, true, true) == false)\n"
      "assert(enemy:SetPlayList2('zombie', 'playlist_sequence1', -(2^32) + 1, 2, '', '', '', "
      "'', false) == false)\n"
      "assert(enemy:SetPlayList2('zombie', 'playlist_sequence1', 1, 2^32 + 2, '', '', '', "
      "'', false) == false)");
  // Every out-of-range group or list number failed, so neither slot gained a list.
  EXPECT_EQ(enemy.GetPlayList(1)->playList, nullptr);
  EXPECT_EQ(enemy.GetPlayList(2)->playList, nullptr);

  // Here the overflowing value is the start index. The list still resolves, and 2^32 + 2 is stored
  // as INT_MAX.
  Run("assert(enemy:SetPlayList1('zombie', 'playlist_pass_time', 1, 1, 2^32 + 2, 0, false, "
      "false, true, true))");
  EXPECT_EQ(enemy.GetPlayList(1)->startIndex, std::numeric_limits<int>::max());

  // The substate clamps as well: 2^32 + 1 becomes INT_MAX, not 1.
  Run("enemy:SetState('playlist', 2^32 + 1, true)");
  EXPECT_EQ(enemy.current, (SAIState{7, std::numeric_limits<int>::max()}));
  Run("boss:SetState('playlist', -(2^32) + 1, true)");
  EXPECT_EQ(boss.current, (SAIState{7, std::numeric_limits<int>::min()}));
}

// A group number beyond the int range names no group; the old conversion made
// 2^32 + 1 group 1.
TEST_F(EnemyBindings, GroupNumbersBeyondTheIntRangeNameNoGroup) {
  // Real event and object managers are built, with factories for the two components the template
  // names, so the instance 'one' is created as a berserker in group 1.
  evn::CEventManager events;
  ASSERT_TRUE(events.Init());
  obj::CGameObjectManager objects;
  ASSERT_TRUE(objects.Init());
  utl::RegisterFactoryMaker<CBerserker, obj::IComponent>(objects.componentFactories);
  utl::RegisterFactoryMaker<gfx::CTransform, obj::IComponent>(objects.componentFactories);
  const std::string templates = testing::TempDir() + "bindings_templates.xml";
  std::ofstream(templates, std::ios::binary)
      << "<GameObjectTemplate name='zombie'><Component name='CTransform'/>"
         "<Component name='CBerserker'/></GameObjectTemplate>";
  const std::string instances = testing::TempDir() + "bindings_instances.xml";
  std::ofstream(instances, std::ios::binary)
      << "<GameObject name='one' GameObjectTemplate='zombie'><Component name='CBerserker'>"
         "<key name='group' value='1'/></Component></GameObject>";
  ASSERT_TRUE(objects.LoadTemplates(templates.c_str()));
  objects.LoadInstances(instances.c_str(), nullptr, false);
  // The enemy list is reserved and the manager activated before any script asks for groups.
  ASSERT_TRUE(manager.ReserveEnemyList());
  manager.Activate();
  obj::CGameObject* one = objects.GetGameObjectByName(CStringHash("one"));
  ASSERT_NE(one, nullptr);
  // The instance is counted once in group 1. 2^32 + 1 clamps to INT_MAX and matches no group, so
  // enabling it must leave 'one' disabled.
  Run("assert(GetAIManager():GetEnemyGroupCount(1) == 1)\n"
      "assert(GetAIManager():GetEnemyGroupCount(2^32 + 1) == 0)\n"
      "GetAIManager():EnableEnemyGroup(2^32 + 1)");
  // Enable and disable requests are queued; the state of 'one' only changes once they are applied.
  objects.ApplyQueuedRequests();
  EXPECT_FALSE(one->IsEnabled());
  Run("GetAIManager():EnableEnemyGroup(1)");
  objects.ApplyQueuedRequests();
  EXPECT_TRUE(one->IsEnabled());
  // -(2^32) + 1 clamps to INT_MIN, which also names no group, so 'one' stays enabled.
  Run("GetAIManager():DisableEnemyGroup(-(2^32) + 1)");
  objects.ApplyQueuedRequests();
  EXPECT_TRUE(one->IsEnabled());
  // The objects are cleared before their factory makers are deleted.
  objects.Clear();
  utl::DeleteFactoryMakers(objects.componentFactories);
}

}  // namespace
}  // namespace vd
