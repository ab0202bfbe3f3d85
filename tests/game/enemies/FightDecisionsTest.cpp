// The fighter's approach and fight states on small objects: a player with its fight
// slots at the origin and zombies placed round it, without figures (their
// animations go to a recorder) or a collision world. Decisions are pinned by their
// running sums, or by the draw the generator gives next.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/Berserker.h"
#include "game/player/FightSlotMgr.h"
#include "game/player/GameDifficulty.h"
#include "platform/crt/Crt.h"

namespace vd {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kDegree = 3.14159265f / 180.0f;

std::string WriteFightFile(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + "fight_" + name + ".xml";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

class CAnimationLog : public IActorAnimation {
public:
  void BlendCycle(const CStringHash& name, float, float, float) override {
    calls.push_back("cycle " + std::string(name.c_str()));
  }
  void ExecuteAction(const CStringHash& name, float, float, float, bool lock) override {
    calls.push_back("action " + std::string(name.c_str()) + (lock ? " locked" : ""));
  }
  void ClearActions() override {}
  void ClearLockedActions() override {}
  void StopCycle() override {}
  float GetDuration(const CStringHash& name) const override {
    const auto found = durations.find(name.c_str());
    return found == durations.end() ? 0.5f : found->second;
  }
  void SetStatic(bool) override {}
  void SetPaused(bool) override {}
  void Settle() override {}
  std::vector<std::string> calls;
  std::map<std::string, float> durations{{"attack_vomit", 1.0f}};
};

class CAttackLog : public evn::IEventListener {
public:
  void HandleEvent(evn::IEvent* event) override {
    if (event->GetType() == evn::CEventEnemyAttack::s_type) ++attacks;
  }
  int attacks = 0;
};

constexpr char kFightLists[] = R"(
<play_list_group id="1">
  <playlist id="1">
    <action id="provocation_01"/>
    <action id="provocation_02"/>
    <action id="euforia"/>
  </playlist>
</play_list_group>
<play_list_fight_default group="1" id="1"/>
)";

// Ranges that leave room between them: short blows up to 1.4, the lunge from 1.0
// to 2.2, the vomit alone from 2.5 to 3.5.
constexpr char kAttacks[] = R"(
<general><key name="vomit_attackers_max" value="1"/><key name="fatality_delay" value="6"/></general>
<attacks><attacklist type="zombie">
  <attack id="attack_short_01" weaponIn="0.3" weaponOut="0.6" damage="5" range_min="0" range_max="1.4" angle="60"/>
  <attack id="attack_large_01" weaponIn="0.4" weaponOut="0.7" damage="8" range_min="1.0" range_max="2.2" angle="45"/>
  <attack id="attack_vomit" weaponIn="0.25" weaponOut="0.75" damage="2" range_min="2.5" range_max="3.5" angle="30"/>
</attacklist></attacks>
)";

class Fight : public ::testing::Test {
protected:
  void SetUp() override {
    evn::InitEngineEventTypes();
    evn::InitGameEventTypes();
    ASSERT_TRUE(events.Init());
    events.AddListener(&attackLog, evn::CEventEnemyAttack::s_type);
    const std::string lists = WriteFightFile("lists", kFightLists);
    ASSERT_TRUE(manager.Init(WriteFightFile("ai", std::string(kAttacks) +
                                                 "<playlists><playlist type='zombie'>"
                                                 "<playlist_file file='" +
                                                 lists + "'/></playlist></playlists>")
                                 .c_str()));
    player.SetName("player");
    player.AddComponent(new gfx::CTransform());
    player.AddComponent(slots = new CFightSlotMgr());
    Tune(2, 1);
  }
  void TearDown() override {
    fighters.clear();
    events.Clear();
    manager.Clear();
  }

  void Tune(int count, int attackers) {
    std::string xml = "<Component><key name='count' value='" + std::to_string(count) +
                      "'/><key name='dist_min' value='1.2'/><key name='dist_wait_min' value='3'/>"
                      "<key name='dist_wait_max' value='8'/><key name='wait_slot_radius' "
                      "value='2.6'/><key name='queue_count' value='8'/><difficulty><normal>"
                      "<key name='attackers_max' value='" +
                      std::to_string(attackers) + "'/></normal></difficulty></Component>";
    rapidxml::xml_document<> doc;
    doc.parse<0>(&xml[0]);
    slots->Reset();
    slots->Load(doc.first_node());
    ASSERT_TRUE(slots->Init());
  }

  // A zombie `distance` from the player, `degrees` round it from +z (where the first
  // wait slot lies), facing it, with every running sum 0.
  CBerserker* Zombie(float distance, float degrees, const char* name = "zombie") {
    auto object = std::make_unique<obj::CGameObject>();
    object->SetName(name);
    auto* t = new gfx::CTransform();
    object->AddComponent(t);
    auto* b = new CBerserker();
    object->AddComponent(b);
    b->Reset();
    b->aiManager = &manager;
    b->SetAnimation(&animation);
    b->Init();
    b->SetTargetObject(&player);
    b->spotted = 1;
    b->waitCumOrbit = b->waitCumGetBack = b->waitCumApproach = b->waitCumTaunt = 0.0f;
    b->fightCumAttack = b->fightCumOrbit = b->fightCumGetBack = b->fightCumApproach =
        b->fightCumTaunt = 0.0f;
    fighters.push_back(std::move(object));
    Place(b, distance, degrees);
    return b;
  }
  static void Place(CBerserker* b, float distance, float degrees) {
    gfx::CTransform* t = b->transform;
    t->position = plat::Vec3(std::sin(degrees * kDegree), 0.0f, std::cos(degrees * kDegree)) *
                  distance;
    t->SetYaw(degrees * kDegree + 3.14159265f);
  }
  // One frame of the fighters, then of the player's slots.
  void Frame() {
    for (auto& f : fighters) f->GetComponent<CBerserker>()->Update(kDt);
    slots->Update(kDt);
  }
  // Into the pair, through its first frame.
  void Enter(CBerserker* b, int state, int subState) {
    b->current = SAIState{state, subState};
    b->lastHandled = SAIState{0, 0};
    b->Update(kDt);
  }
  // The next frame is past the decision period.
  void DecideNext(CBerserker* b) {
    b->decisionPeriod = 0.0f;
    b->stateTime = 1.0f;
  }
  void GiveFightSlot(CBerserker* b) {
    slots->RequestFightSlot(b->GetOwner());
    slots->Update(0.0f);
    ASSERT_TRUE(slots->GetFightSlotIndex(b->GetOwner(), b->fightSlot));
  }
  static std::string Pair(const SAIState& s) {
    return std::to_string(s.state) + "," + std::to_string(s.subState);
  }
  // A seed whose first draw lies in (low, high).
  static uint32_t SeedFor(float low, float high) {
    for (uint32_t seed = 1;; ++seed) {
      plat::SeedRand(seed);
      const float r = static_cast<float>(plat::Rand()) / 32767.0f;
      if (r > low && r < high) return seed;
    }
  }

  evn::CEventManager events;
  CAttackLog attackLog;
  CAIManager manager;
  CAnimationLog animation;
  obj::CGameObject player;
  CFightSlotMgr* slots = nullptr;
  std::vector<std::unique_ptr<obj::CGameObject>> fighters;
};

// Running to its fight slot, a fighter stops at its attacks' middle range, never
// closer than the slot manager's dist_min (1.2): a mutant's blows reach 0.5 to 1.2.
TEST_F(Fight, TheFightDistanceIsNeverInsideDistMin) {
  struct SCase {
    float rangeMin, rangeMax;
    float fightDistance;
  } const cases[] = {{0.5f, 1.2f, 1.2f}, {1.0f, 3.0f, 2.0f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.rangeMax);
    fighters.clear();
    slots->Restart();
    CBerserker* b = Zombie(1.1f, 90.0f);
    b->minAttackRange = c.rangeMin;
    b->maxAttackRange = c.rangeMax;
    b->SetTargetObject(nullptr);
    b->SetTargetObject(&player);
    EXPECT_FLOAT_EQ(b->fightDistance, c.fightDistance);
    GiveFightSlot(b);
    Enter(b, 14, 0);
    EXPECT_EQ(Pair(b->current), "16,0") << "stops at 1.1";
  }
}

// Waiting for a fight slot: where the fighter stands, what it holds and its sums.
TEST_F(Fight, WaitingDecisions) {
  struct SCase {
    const char* what;
    float distance, degrees;
    float orbit, getBack, approach, taunt;  // running sums
    bool fightSlot;
    bool noWaitSlot;
    const char* next;
  } const cases[] = {
      {"all sums 0, in line with its slot: stays", 2.8f, 10.0f, 0, 0, 0, 0, false, false, "13,0"},
      {"drifted a sixth of a turn one way", 2.8f, 60.0f, 0, 0, 0, 0, false, false, "20,0"},
      {"and the other way", 2.8f, -60.0f, 0, 0, 0, 0, false, false, "19,0"},
      {"orbit drawn", 2.8f, -10.0f, 1, 1, 1, 1, false, false, "19,0"},
      {"get back drawn", 2.8f, 0.0f, 0, 1, 1, 1, false, false, "22,0"},
      {"approach drawn", 2.8f, 0.0f, 0, 0, 1, 1, false, false, "23,0"},
      {"taunt drawn", 2.8f, 0.0f, 0, 0, 0, 1, false, false, "21,1"},
      {"no wait slot: the orbit share gets back", 2.8f, 90.0f, 1, 1, 1, 1, false, true, "22,0"},
      {"beyond dist_wait_max", 8.5f, 0.0f, 1, 1, 1, 1, false, false, "12,0"},
      {"inside dist_min", 1.0f, 0.0f, 1, 1, 1, 1, false, false, "18,0"},
      {"a fight slot found at the recheck", 2.8f, 0.0f, 1, 1, 1, 1, true, false, "14,0"},
  };
  std::vector<std::unique_ptr<obj::CGameObject>> crowd;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    fighters.clear();
    slots->Restart();
    if (c.noWaitSlot)
      for (int i = 0; i < CFightSlotMgr::kWaitSlotCount; ++i) {
        crowd.push_back(std::make_unique<obj::CGameObject>());
        slots->TakeWaitSlot(crowd.back().get());
      }
    CBerserker* b = Zombie(c.distance, c.degrees);
    b->waitCumOrbit = c.orbit;
    b->waitCumGetBack = c.getBack;
    b->waitCumApproach = c.approach;
    b->waitCumTaunt = c.taunt;
    if (c.fightSlot) GiveFightSlot(b);
    Enter(b, 13, 0);
    if (std::string(c.next) != "13,0" && Pair(b->current) == c.next) continue;  // left at once
    EXPECT_EQ(b->waitSlot, c.noWaitSlot ? -1 : 0);
    b->slotRecheckDelay = 10.0f;
    if (c.fightSlot) b->slotRecheckTimer = 11.0f;
    DecideNext(b);
    b->Update(kDt);
    EXPECT_EQ(Pair(b->current), c.next);
  }
}

// Fighting from a fight slot (slot 0 lies along +x): distances, the slot, the
// attack block and the sums.
TEST_F(Fight, FightDecisions) {
  struct SCase {
    const char* what;
    float distance, degrees;
    float attack, orbit, getBack, approach, taunt;  // running sums
    bool fightSlot, hold;
    const char* next;
  } const cases[] = {
      {"no fight slot", 1.8f, 90.0f, 1, 1, 1, 1, 1, false, false, "15,0"},
      {"beyond every attack's reach", 3.6f, 90.0f, 1, 1, 1, 1, 1, true, false, "14,0"},
      {"inside dist_min: attacks at once", 1.1f, 90.0f, 0, 0, 0, 0, 0, true, false, "17,0"},
      {"inside dist_min, held back: steps back", 1.1f, 90.0f, 1, 1, 1, 1, 1, true, true, "18,1"},
      {"all sums 0: stays", 1.8f, 90.0f, 0, 0, 0, 0, 0, true, false, "16,0"},
      {"attack drawn", 1.8f, 90.0f, 1, 1, 1, 1, 1, true, false, "17,0"},
      {"attack drawn but held back: dashes", 1.8f, 80.0f, 1, 1, 1, 1, 1, true, true, "19,1"},
      {"drifted from its slot", 1.8f, 150.0f, 0, 0, 0, 0, 0, true, false, "20,1"},
      {"get back drawn", 1.8f, 90.0f, 0, 0, 1, 1, 1, true, false, "22,1"},
      {"approach drawn", 1.8f, 90.0f, 0, 0, 0, 1, 1, true, false, "23,1"},
      {"taunt drawn", 1.8f, 90.0f, 0, 0, 0, 0, 1, true, false, "21,2"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    fighters.clear();
    slots->Restart();
    CBerserker* b = Zombie(c.distance, c.degrees);
    b->fightCumAttack = c.attack;
    b->fightCumOrbit = c.orbit;
    b->fightCumGetBack = c.getBack;
    b->fightCumApproach = c.approach;
    b->fightCumTaunt = c.taunt;
    if (c.fightSlot) GiveFightSlot(b);
    slots->hold = c.hold ? 1 : 0;
    b->current = SAIState{16, 0};
    b->lastHandled = SAIState{16, 0};
    DecideNext(b);
    b->Update(kDt);
    EXPECT_EQ(Pair(b->current), c.next);
    EXPECT_EQ(slots->GetAttackerCount(), std::string(c.next) == "17,0" ? 1u : 0u);
  }
}

// The shipped tuning: at one draw, a harder zombie attacks where an easier one
// side-steps.
TEST_F(Fight, HarderZombiesAttackMoreOften) {
  std::ifstream file("Data/xml/level1_character_templates.xml");
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  std::string xml = "<root>" + text.str() + "</root>";
  rapidxml::xml_document<> doc;
  doc.parse<0>(&xml[0]);
  rapidxml::xml_node<>* component = nullptr;
  for (auto* t = doc.first_node()->first_node("GameObjectTemplate"); t && !component;
       t = t->next_sibling("GameObjectTemplate"))
    if (std::string(t->first_attribute("name")->value()) == "zombie")
      for (auto* c = t->first_node("Component"); c; c = c->next_sibling("Component"))
        if (std::string(c->first_attribute("name")->value()) == "CBerserker") component = c;
  ASSERT_NE(component, nullptr);

  const char* const expected[3] = {"20,1", "17,0", "17,0"};
  int difficulty = 0;
  SetGameDifficultySource(&difficulty);
  for (difficulty = 0; difficulty <= 2; ++difficulty) {
    SCOPED_TRACE(difficulty);
    fighters.clear();
    slots->Restart();
    CBerserker* b = Zombie(1.8f, 90.0f);
    b->Reset();
    b->Load(component);
    b->Init();
    EXPECT_EQ(b->attacker, 1) << "the shipped zombie fights";
    b->SetTargetObject(&player);
    b->spotted = 1;
    GiveFightSlot(b);
    b->current = b->lastHandled = SAIState{16, 0};
    DecideNext(b);
    // A draw between the easy (0.3) and the normal (0.4) attack share.
    plat::SeedRand(SeedFor(0.31f, 0.39f));
    b->Update(kDt);
    EXPECT_EQ(Pair(b->current), expected[difficulty]);
  }
  ClearGameDifficultySource(&difficulty);
}

// An attack starts only with a blow that reaches; the vomit only while the AI
// manager has room for another vomiting zombie.
TEST_F(Fight, AttacksAreChosenByReach) {
  struct SCase {
    const char* what;
    float distance;
    bool vomitListFull;
    const char* next;
    const char* attack;
  } const cases[] = {
      {"close: a short blow", 0.8f, false, "17,0", "attack_short_01"},
      {"mid: the lunge", 1.8f, false, "17,0", "attack_large_01"},
      {"far: the vomit", 3.0f, false, "17,0", "attack_vomit"},
      {"far, the vomiters are enough: approaches", 3.0f, true, "23,1", ""},
      {"between every range: approaches", 2.35f, false, "23,1", ""},
  };
  CBerserker* other = Zombie(30.0f, 0.0f, "other");
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    manager.RemoveVomitAttacker(other);
    if (c.vomitListFull) manager.AddVomitAttacker(other);
    CBerserker* b = Zombie(c.distance, 90.0f);
    Enter(b, 17, 0);
    EXPECT_EQ(Pair(b->current), c.next);
    if (*c.attack) {
      EXPECT_STREQ(b->currentAttack.c_str(), c.attack);
    }
    fighters.pop_back();
  }
}

// The vomit posts one attack event a frame inside its window, never outside it,
// and it is one of the AI manager's vomiting zombies while it lasts.
TEST_F(Fight, TheVomitAttacksEveryFrameOfItsWindow) {
  CBerserker* b = Zombie(3.0f, 0.0f);
  Enter(b, 17, 0);
  ASSERT_STREQ(b->currentAttack.c_str(), "attack_vomit");
  ASSERT_EQ(manager.GetVomitAttackers().size(), 1u);
  EXPECT_FALSE(manager.CanAddVomitAttacker());
  int inWindow = 0;
  for (int i = 0; i < 200 && b->current == SAIState{17, 0}; ++i) {
    events.Update(kDt);
    b->Update(kDt);
    if (b->current == SAIState{17, 0} && b->stateTime > b->weaponOnTime &&
        b->stateTime < b->weaponOffTime)
      ++inWindow;
  }
  events.Update(kDt);
  EXPECT_EQ(Pair(b->current), "18,1");
  EXPECT_NEAR(b->weaponOnTime, 0.25f, 1e-5f);
  EXPECT_NEAR(b->weaponOffTime, 0.75f, 1e-5f);
  EXPECT_GT(inWindow, 25);
  EXPECT_EQ(attackLog.attacks, inWindow);
  EXPECT_EQ(b->vomitDecalPlaced, 1);
  manager.Update(kDt);
  EXPECT_TRUE(manager.GetVomitAttackers().empty()) << "gone once it left the attack";
}

// The spray is a system of another object, which may go first when the level's objects
// go: leaving the fight puts it out only while the particle manager still lists it.
TEST_F(Fight, LeavingTheFightPutsOutTheSprayOnlyWhileItIsListed) {
  CBerserker* b = Zombie(3.0f, 0.0f);
  ptc::CParticleSysManager particles;
  auto* spray = new CParticleSystemSimple();
  const CStringHash id("enemy_vomit_01");
  particles.RegisterSystem(id, spray);
  particles.Flush();
  spray->SetActive(true);
  b->vomitEffect = spray;
  b->LeaveFight();
  EXPECT_FALSE(spray->IsActive());
  EXPECT_EQ(b->vomitEffect, nullptr);

  b->vomitEffect = spray;
  particles.RemoveSystem(id, spray);
  delete spray;
  b->LeaveFight();  // the sanitizer fails a write through the stale pointer here
  EXPECT_EQ(b->vomitEffect, nullptr);
}

// Taunts go through the fight list in order and wrap; each returns by its substate.
TEST_F(Fight, TauntsCycleThroughTheFightListAndReturn) {
  CBerserker* b = Zombie(2.8f, 0.0f);
  b->fightPlayListIndex = 1;
  const SAIState back[3] = {{12, 0}, {13, 0}, {16, 0}};
  std::vector<std::string> played;
  for (int i = 0; i < 4; ++i) {
    animation.calls.clear();
    Enter(b, 21, i % 3);
    for (const std::string& call : animation.calls)
      if (call.rfind("action ", 0) == 0) played.push_back(call.substr(7));
    for (int f = 0; f < 60 && b->current.state == 21; ++f) b->Update(kDt);
    EXPECT_EQ(b->current, back[i % 3]);
  }
  EXPECT_EQ(played, (std::vector<std::string>{"provocation_02", "euforia", "provocation_01",
                                              "provocation_02"}));
}

// Three zombies close in on two fight slots; they come and go: one is destroyed
// while it holds a slot, an attack and a vomit place, one is disabled, one turns
// away. Each gives back what it held at once, and the next in line moves up.
TEST_F(Fight, FightersComingAndGoingGiveBackTheirPlaces) {
  Tune(2, 2);
  // Each in line with the wait slot it takes (0 at +z, 1 at -z, 2 at -x).
  CBerserker* a = Zombie(2.8f, 0.0f, "a");
  CBerserker* b = Zombie(2.7f, 180.0f, "b");
  CBerserker* c = Zombie(2.9f, -90.0f, "c");
  for (CBerserker* f : {a, b, c}) {
    f->SetEnabled(true, true);
    f->current = SAIState{12, 0};
  }
  ASSERT_EQ(manager.GetFighters().size(), 3u);
  for (int i = 0; i < 5; ++i) Frame();
  auto holds = [this](CBerserker* f) {
    int index = -1;
    return slots->GetFightSlotIndex(f->GetOwner(), index);
  };
  // The nearest two hold the slots and run in; the third waits at its wait slot.
  ASSERT_TRUE(holds(a) && holds(b));
  ASSERT_FALSE(holds(c));
  EXPECT_EQ(Pair(a->current), "14,0");
  EXPECT_EQ(Pair(c->current), "13,0");
  EXPECT_EQ(c->waitSlot, 2);

  // `b` swings and vomits when it is destroyed.
  ASSERT_TRUE(slots->AddAttacker(b));
  manager.AddVomitAttacker(b);
  obj::CGameObject* gone = b->GetOwner();
  for (auto it = fighters.begin(); it != fighters.end(); ++it)
    if (it->get() == gone) {
      fighters.erase(it);
      break;
    }
  EXPECT_EQ(slots->GetAttackerCount(), 0u);
  EXPECT_TRUE(manager.GetVomitAttackers().empty());
  EXPECT_EQ(manager.GetFighters().size(), 2u);
  EXPECT_EQ(slots->GetWaitSlots()[1].occupant, nullptr);
  for (const obj::CGameObject* held : slots->GetFightSlots()) EXPECT_NE(held, gone);
  // The frames after reach nothing of it (the address sanitizer watches) and the
  // waiting zombie takes the free slot.
  for (int i = 0; i < 5 && !holds(c); ++i) {
    Frame();
    manager.Update(kDt);
  }
  EXPECT_TRUE(holds(c));
  Frame();
  EXPECT_EQ(Pair(c->current), "14,0");

  // Disabled mid-attack: its slot, wait slot and attack go at once.
  a->current = a->lastHandled = SAIState{17, 0};
  ASSERT_TRUE(slots->AddAttacker(a));
  a->SetEnabled(false, false);
  EXPECT_FALSE(holds(a));
  EXPECT_EQ(slots->GetAttackerCount(), 0u);
  EXPECT_EQ(slots->GetWaitSlots()[0].occupant, nullptr);
  EXPECT_EQ(a->waitSlot, -1);

  // Turned away from the player: the same.
  c->SetTargetObject(nullptr);
  EXPECT_FALSE(holds(c));
  EXPECT_EQ(slots->GetWaitSlots()[2].occupant, nullptr);
  EXPECT_EQ(c->current, (SAIState{7, 1}));

  // Taken off the AI manager's list directly: the same.
  CBerserker* d = Zombie(2.8f, 0.0f, "d");
  d->SetEnabled(true, true);
  d->current = SAIState{12, 0};
  Frame();
  ASSERT_EQ(d->waitSlot, 0);
  ASSERT_TRUE(slots->AddAttacker(d));
  manager.RemoveEnemy(d->GetOwner());
  EXPECT_EQ(slots->GetWaitSlots()[0].occupant, nullptr);
  EXPECT_EQ(slots->GetAttackerCount(), 0u);
}

// A checkpoint restore empties the player's slots: waiting fighters take their
// wait slots again rather than stand at places nobody holds.
TEST_F(Fight, AfterTheSlotsAreEmptiedFightersTakeWaitSlotsAgain) {
  CBerserker* a = Zombie(2.8f, 0.0f, "a");
  CBerserker* b = Zombie(2.8f, 180.0f, "b");
  Enter(a, 13, 0);
  Enter(b, 13, 0);
  ASSERT_EQ(a->waitSlot, 0);
  ASSERT_EQ(b->waitSlot, 1);
  slots->Restart();
  Enter(b, 13, 0);
  Enter(a, 13, 0);
  EXPECT_EQ(b->waitSlot, 0);
  EXPECT_EQ(a->waitSlot, 1);
  EXPECT_EQ(slots->GetWaitSlots()[0].occupant, b->GetOwner());
  EXPECT_EQ(slots->GetWaitSlots()[1].occupant, a->GetOwner());
}

// Running to the fight and blocked by another fighter: back to waiting, and no
// slot test for three seconds.
TEST_F(Fight, ABlockedRunnerWaitsThreeSecondsBeforeTryingItsSlotAgain) {
  // In line with its wait slot, so that waiting it makes no move of its own.
  CBerserker* b = Zombie(2.8f, 0.0f);
  GiveFightSlot(b);
  Enter(b, 14, 0);
  ASSERT_EQ(Pair(b->current), "14,0") << "not yet at fighting distance";
  b->blockedByEnemy = 1;  // read by the next frame's handler
  b->Update(kDt);
  EXPECT_EQ(Pair(b->current), "13,0");
  EXPECT_FLOAT_EQ(b->slotRecheckDelay, 3.0f);
  int frames = 0;
  while (b->current.state == 13 && frames < 400) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(Pair(b->current), "14,0");
  EXPECT_NEAR(frames * kDt, 3.0f, 0.1f);
}

// The fight's own state put back whole, whatever the fight did since it was saved: the
// fatality window's clock, cool-down and candidate, the vomiting fighters, the clock.
TEST_F(Fight, ASavedFightStateIsPutBackWhole) {
  CBerserker* vomiter = Zombie(3.0f, 0.0f, "vomiter");
  manager.Update(2.0f);
  manager.AddVomitAttacker(vomiter);
  const CAIManager::SFightState saved = manager.SaveFightState();
  const float clock = manager.GetClock();

  manager.StartFatalityCoolDown();
  manager.fatalityCandidate = vomiter;
  manager.RemoveVomitAttacker(vomiter);
  manager.Update(0.5f);
  ASSERT_TRUE(manager.IsFatalityCoolingDown());

  manager.RestoreFightState(saved);
  EXPECT_FALSE(manager.IsFatalityCoolingDown());
  EXPECT_EQ(manager.fatalityCandidate, nullptr);
  EXPECT_EQ(manager.GetTimeSinceFatalityWindow(), 2.0f);
  EXPECT_EQ(manager.GetClock(), clock);
  EXPECT_EQ(manager.GetVomitAttackers(), std::vector<CBerserker*>{vomiter});
}

}  // namespace
}  // namespace vd
