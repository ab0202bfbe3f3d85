// The boss among the player's objects, with the attack records of a small AI file
// and a figure whose animations only record what is asked of them: his decisions,
// attack choice and life thresholds, how blows land standing, covering and lying,
// the fatality that ends him, and the shipped boss as the level loads him.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/events/EngineEvents.h"
#include "engine/events/GameEvents.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/EnemyNames.h"
#include "game/enemies/Krauser.h"
#include "game/enemies/KrauserEffects.h"
#include "game/player/FightSlotMgr.h"
#include "tests/game/player/PlayerFixture.h"

namespace vd {
namespace {

using plat::kPi;

// An IActorAnimation that moves nothing and only records what the boss asks for: the latest
// blended cycle, every executed action in order, and durations answered from a map.
class CBossFigure : public IActorAnimation {
public:
  // Only the most recent cycle name is kept; the blend weights and times are ignored.
  void BlendCycle(const CStringHash& name, float, float, float) override { cycle = name.c_str(); }
  // Each executed action is appended, so a test can check both how many actions were asked for in
  // a step and which one came last.
  void ExecuteAction(const CStringHash& name, float, float, float, bool) override {
    actions.push_back(name.c_str());
  }
  void ClearActions() override {}
  void ClearLockedActions() override {}
  void StopCycle() override {}
  // A name missing from the map reports 1 second, so any animation the boss times itself by ends
  // after 1 s unless a test sets its duration.
  float GetDuration(const CStringHash& name) const override {
    const auto found = durations.find(name.c_str());
    return found == durations.end() ? 1.0f : found->second;
  }
  void SetStatic(bool) override {}
  void SetPaused(bool) override {}
  void Settle() override {}

  // Gives an empty string when nothing was executed, so comparing it against an attack id fails
  // instead of reading past an empty vector.
  std::string Last() const { return actions.empty() ? "" : actions.back(); }
  std::string cycle;
  std::vector<std::string> actions;
  // The cover test subtracts the boss's state time from this 2 s "cover_in_01" to get the rest of
  // the cover-in; the fatality test waits out the 1 s "fall".
  std::map<std::string, float> durations{{"fall", 1.0f}, {"cover_in_01", 2.0f}};
};

// Reaches: punch and hand up to 1.8 / 1.6, kick 0.5 to 2.2, the ground kick (big,
// special) to 4, the ground beam 3 to 12 at speed 0.
constexpr char kAI[] = R"(<attacks><attacklist type="krauser">
  <attack id="krauser_attack_combo_01" weaponIn="0.2" weaponOut="0.6" damage="20" range_min="0" range_max="1.0"/>
  <attack id="krauser_attack_kick" damage="15" range_min="0.5" range_max="2.2" weapon_size="big"
          weaponIn="0.2" weaponOut="0.6" hit_time="0.5" shake_power="0.3" shake_time="0.2"/>
  <attack id="krauser_attack_punch" weaponIn="0.2" weaponOut="0.6" damage="12" range_min="0" range_max="1.8"/>
  <attack id="krauser_attack_hand" weaponIn="0.2" weaponOut="0.6" damage="10" range_min="0" range_max="1.6"/>
  <attack id="krauser_attack_up_01" weaponIn="0.2" weaponOut="0.6" damage="22" range_min="0" range_max="0.2"/>
  <attack id="krauser_attack_up_down" weaponIn="0.2" weaponOut="0.6" damage="28" range_min="0" range_max="0.2"/>
  <attack id="krauser_attack_ground_kick" weaponIn="0.2" weaponOut="0.6" damage="25" range_min="0" range_max="4.0" special="1"
          weapon_size="big" speed="0"/>
  <attack id="krauser_attack_ground_beam" weaponIn="0.2" weaponOut="0.6" damage="30" range_min="3" range_max="12" special="1"/>
</attacklist></attacks>)";

// A listener that tallies received events by name and keeps the details the tests check: each
// death as a "type name" string, the latest boss life on the HUD, and every HUD score in order.
class CCounter : public evn::IEventListener {
public:
  void HandleEvent(evn::IEvent* event) override {
    // An event with a null name is counted under the same key as one with an empty name.
    const std::string name = event->GetName() ? event->GetName() : "";
    ++counts[name];
    // The type hash is compared against each class's s_type before the static_cast, so an event is
    // only cast to the class it really is.
    if (event->GetType() == evn::CEventDeath::s_type) {
      auto* death = static_cast<evn::CEventDeath*>(event);
      // For the boss's death this gives "enemy krauser", which the fatality test expects exactly
      // once.
      deaths.push_back(std::string(death->type.Get()) + " " + death->name.Get());
    } else if (event->GetType() == evn::CEventHUDChange::s_type) {
      hudLife = static_cast<evn::CEventHUDChange*>(event)->bossLife;
      hudScores.push_back(static_cast<evn::CEventHUDChange*>(event)->score);
    }
  }
  std::map<std::string, int> counts;
  std::vector<std::string> deaths;
  // Starts at -1, so a test can tell "no HUD change arrived" apart from a bar at 0.
  int hudLife = -1;
  std::vector<int> hudScores;
};

// Builds the player's world with the boss in it: registers the boss's components, writes and loads
// the AI file, loads a boss template and instance, swaps in the recording figure and subscribes
// the counter.
class Boss : public test::PlayerFixture {
protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    // The factories must be registered before LoadTemplates, since the template names CKrauser and
    // CKrauserEffects components.
    utl::RegisterFactoryMaker<CKrauser, obj::IComponent>(objects.componentFactories);
    utl::RegisterFactoryMaker<CKrauserEffects, obj::IComponent>(objects.componentFactories);
    aiFile = base + "_boss_ai.xml";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before manager.Init reads it.
    std::ofstream(aiFile, std::ios::binary) << kAI;
    ASSERT_TRUE(manager.Init(aiFile.c_str()));
    // Decision period min and max are both 0.5, so a decision falls at a fixed time; cover_prob 1
    // makes covering certain; the script gives life 1000 and score 2.
    test::CTempFile templates(
        base + "_boss_templates.xml",
        "<GameObjectTemplate name='test_krauser'><Component name='CTransform'/>"
        "<Component name='CWeaponController'><key name='collider_class' value='weapon_krauser'/>"
        "</Component><Component name='CKrauserEffects'/><Component name='CKrauser'>"
        "<key name='turn_speed_fight' value='5'/><key name='special_attack_period' value='10'/>"
        "<difficulty><normal><key name='fight_decision_period_min' value='0.5'/>"
        "<key name='fight_decision_period_max' value='0.5'/>"
        "<key name='cover_prob' value='1'/></normal></difficulty></Component>"
        "<Script file='Data/scripts/boss_enemy.lua'><key name='life' value='1000'/>"
        "<key name='score' value='2'/></Script></GameObjectTemplate>");
    ASSERT_TRUE(objects.LoadTemplates(templates.Path()));
    // The boss instance, placed at z = 1, is set before Build runs.
    extraInstances = "<GameObject name='krauser' GameObjectTemplate='test_krauser'><Component "
                     "name='CTransform'><key name='position' X='0' Y='0' Z='1'/></Component>"
                     "</GameObject>";
    Build(plat::Vec3(0, 0, 0), true);
    bossObject = objects.GetGameObjectByName(CStringHash("krauser"));
    ASSERT_NE(bossObject, nullptr) << Joined();
    boss = bossObject->GetComponent<CKrauser>();
    ASSERT_NE(boss, nullptr);
    // From here on, every animation the boss requests lands in figure.
    boss->SetAnimation(&figure);
    bossTransform = bossObject->GetComponent<gfx::CTransform>();
    // Only these five event types reach the counter; any other event is never tallied.
    for (const CStringHash* type :
         {&evn::CEventDeath::s_type, &evn::CEventShockWave::s_type, &evn::CEventShake::s_type,
          &evn::CEventHUDChange::s_type, &evn::CEventEnemyAttack::s_type})
      events.AddListener(&counter, *type);
    ASSERT_NE(player->GetComponent<CFightSlotMgr>(), nullptr);
    // With distMin at 1.0, a boss 0.8 away is inside it, which is what turns a drawn approach into
    // a taunt in the stance test.
    player->GetComponent<CFightSlotMgr>()->distMin = 1.0f;
  }
  // Events are cleared first, then the AI records, then the written AI file is removed before the
  // base fixture tears down.
  void TearDown() override {
    events.Clear();
    manager.Clear();
    std::remove(aiFile.c_str());
    PlayerFixture::TearDown();
  }

  // Reads the life from the boss's script environment, which changes with each blow, unlike
  // boss->life, which holds the full life.
  int Life() const { return obj::GetScriptInt(bossObject, "life"); }
  void SetLife(int value) { obj::SetScriptInt(bossObject, "life", value); }
  // A value of the boss's environment that a script could set: any Lua number.
  void SetScriptNumber(const char* key, double value) {
    lua_State* state = host.GetState();
    // Pushes the boss's environment table; lua_setfield at -2 stores the number in it and pops the
    // number, and the final pop removes the table, leaving the stack as it was.
    bossObject->PushEnvironment(state);
    lua_pushnumber(state, value);
    lua_setfield(state, -2, key);
    lua_pop(state, 1);
  }
  // The boss `distance` ahead of the player (along +z), facing him.
  void PlaceBoss(float distance) {
    // With the player at the origin, the z coordinate is the distance itself; yaw pi turns the
    // boss back toward the origin.
    bossTransform->position = plat::Vec3(0, 0, distance);
    bossTransform->SetYaw(kPi);
    // The matrix is rebuilt so anything reading it sees the new placement at once.
    bossTransform->UpdateMatrix();
  }
  // The pair, entered: the next update runs its entry.
  void Enter(int state, int subState = 0) {
    boss->current = SAIState{state, subState};
    // A pair of -1, -1 differs from every pair set here, so the next Update treats current as new
    // and runs its entry.
    boss->lastHandled = SAIState{-1, -1};
  }
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) boss->Update(kDt);
  }
  void Attack(const char* type, int damage) {
    // The blow is handed straight to HandleEvent, not queued; in most tests TakeHit(player)
    // afterwards is what applies it.
    evn::CEventPlayerAttack attack(true, damage, CStringHash(type));
    boss->HandleEvent(&attack);
  }
  // Delivers queued events, such as shakes, HUD changes and deaths, to the counter.
  void Dispatch() { events.Update(kDt); }

  std::string aiFile;
  CAIManager manager;
  CBossFigure figure;
  CCounter counter;
  obj::CGameObject* bossObject = nullptr;
  CKrauser* boss = nullptr;
  gfx::CTransform* bossTransform = nullptr;
};

TEST_F(Boss, TuningAndThresholdsComeFromTheTemplateAndTheAIFile) {
  EXPECT_FLOAT_EQ(boss->decisionPeriodMin, 0.5f);
  EXPECT_FLOAT_EQ(boss->coverProb, 1.0f);
  EXPECT_EQ(boss->life, 1000);
  // The widest reach among the ordinary attacks; the specials' are not counted.
  EXPECT_FLOAT_EQ(boss->attackRangeMax, 2.2f);
  EXPECT_FALSE(Logged("lacks fight_decision_period")) << Joined();
  // 75 %, 37.5 %, then 0 of the full life.
  const int expected[] = {750, 375, 0, 0};
  for (int phase = 0; phase < 4; ++phase) {
    boss->phase = phase;
    EXPECT_EQ(boss->TiredThreshold(), expected[phase]) << phase;
  }
}

// A template with no difficulty block must still give a working boss on fixed defaults, with a
// logged line naming the boss.
TEST_F(Boss, ATemplateWithoutTheDecisionTuningFightsOnDefaultsAndSaysSo) {
  test::CTempFile templates(base + "_bare.xml",
                            "<GameObjectTemplate name='bare_boss'><Component name='CTransform'/>"
                            "<Component name='CKrauser'/></GameObjectTemplate>");
  ASSERT_TRUE(objects.LoadTemplates(templates.Path()));
  test::CTempFile instances(base + "_bare_i.xml",
                            "<GameObject name='bare' GameObjectTemplate='bare_boss'/>");
  objects.LoadInstances(instances.Path(), "", true);
  const CKrauser* bare = objects.GetGameObjectByName(CStringHash("bare"))->GetComponent<CKrauser>();
  ASSERT_NE(bare, nullptr);
  // The expected defaults are a period of 0.5 to 1.5 and no cover at all.
  EXPECT_FLOAT_EQ(bare->decisionPeriodMin, 0.5f);
  EXPECT_FLOAT_EQ(bare->decisionPeriodMax, 1.5f);
  EXPECT_FLOAT_EQ(bare->coverProb, 0.0f);
  EXPECT_TRUE(Logged("Boss bare: the tuning lacks")) << Joined();
}

// Each case gives one share 1 and the others 0. The thresholds are set as running sums, so an
// approach case yields attack 0, approach 1, taunt 1.
TEST_F(Boss, TheStanceDecidesByItsThresholdsAndTheDistance) {
  struct Case {
    float attack, approach, taunt, distance;
    SAIState expected;
  } cases[] = {
      {1, 0, 0, 1.5f, {17, 0}},  // attack
      {0, 1, 0, 1.5f, {23, 0}},  // approach
      {0, 1, 0, 0.8f, {21, 1}},  // closer than dist_min the approach drawn is a taunt
      {0, 0, 0, 0.8f, {16, 0}},
      {0, 0, 1, 1.5f, {21, 1}},  // taunt
      {0, 0, 0, 1.5f, {16, 0}},  // stay
      {1, 1, 1, 3.0f, {12, 0}},  // out of reach: run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attack << c.approach << c.taunt << " at " << c.distance);
    boss->attackThreshold = c.attack;
    boss->approachThreshold = c.attack + c.approach;
    boss->tauntThreshold = c.attack + c.approach + c.taunt;
    // SetTarget is not called in this test, so the target, its transform and its fight slots are
    // wired by hand.
    boss->target = player;
    boss->targetTransform = transform;
    boss->targetSlots = player->GetComponent<CFightSlotMgr>();
    PlaceBoss(c.distance);
    Enter(16);
    // Waits the fixed 0.5 s decision period plus two frames, so the decision due at 0.5 s has been
    // taken.
    Tick(static_cast<int>(0.5f / kDt) + 2);
    // The last case's 3.0 is beyond the widest ordinary reach of 2.2, so even a certain attack
    // becomes a run.
    EXPECT_EQ(boss->current, c.expected);
  }
}

// At 1.9 only the kick (0.5 to 2.2) reaches, since the punch stops at 1.8 and the hand at 1.6. At
// 1.2 the kick, punch and hand reach, and the combo's 1.0 does not.
TEST_F(Boss, AnAttackIsChosenByReachAndTheSpecialWaitsForItsOwn) {
  boss->SetTarget("player");
  struct Case {
    float distance;
    bool specialDue;
    const char* special;
    std::vector<std::string> allowed;  // empty: no attack, he approaches
  } cases[] = {
      {1.9f, false, "krauser_attack_ground_kick", {"krauser_attack_kick"}},
      {1.2f, false, "krauser_attack_ground_kick",
       {"krauser_attack_kick", "krauser_attack_punch", "krauser_attack_hand"}},
      {1.2f, true, "krauser_attack_ground_kick", {"krauser_attack_ground_kick"}},
      // Due but out of reach: the ordinary attack in reach goes first...
      {2.0f, true, "krauser_attack_ground_beam", {"krauser_attack_kick"}},
      // ... and with none in reach the special is thrown anyway.
      {6.0f, true, "krauser_attack_ground_beam", {"krauser_attack_ground_beam"}},
      {6.0f, false, "krauser_attack_ground_beam", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << (c.specialDue ? " due " : " ") << c.special);
    boss->specialAttack = c.special == std::string("krauser_attack_ground_beam")
                              ? &SH_krauser_attack_ground_beam
                              : &SH_krauser_attack_ground_kick;
    // Twelve rounds per case, because with several attacks in reach any one may be picked; every
    // pick must lie in the allowed set.
    for (int round = 0; round < 12; ++round) {
      // A timer of 10 equals the template's special_attack_period of 10, making the special due; 0
      // makes it not due.
      boss->specialTimer = c.specialDue ? 10.0f : 0.0f;
      PlaceBoss(c.distance);
      figure.actions.clear();
      Enter(17);
      Tick();
      if (c.allowed.empty()) {
        EXPECT_EQ(boss->current, (SAIState{23, 0}));
        EXPECT_TRUE(figure.actions.empty());
        // When no attack is expected, one round is enough: the boss goes to 23 and asks for no
        // animation.
        break;
      }
      ASSERT_EQ(figure.actions.size(), 1u);
      EXPECT_TRUE(std::find(c.allowed.begin(), c.allowed.end(), figure.Last()) != c.allowed.end())
          << figure.Last();
      // The special timer is back at 0 exactly when the special was the attack thrown, and never
      // after an ordinary one.
      EXPECT_EQ(boss->specialTimer == 0.0f, c.specialDue && figure.Last() == c.special);
    }
  }
}

TEST_F(Boss, AnAttackSwitchesItsVolumesStrikesOnceAndShakes) {
  boss->SetTarget("player");
  // At 2.0 the punch (1.8), hand (1.6) and combo (1.0) are out of reach and the kick (0.5 to 2.2)
  // is in.
  PlaceBoss(2.0f);  // only the kick reaches: big, in at 0.2, out at 0.6, strike at 0.5
  figure.durations["krauser_attack_kick"] = 1.0f;
  Enter(17);
  Tick();
  ASSERT_EQ(figure.Last(), "krauser_attack_kick");
  // Entering the attack writes the kick record's damage, 15, into the script's "damage".
  EXPECT_EQ(obj::GetScriptInt(bossObject, "damage"), 15);
  CWeaponController* bossWeapon = boss->weapon;
  std::vector<int> bigOn;
  int shakes = 0;
  // Runs until the attack state ends, capped at 65 frames.
  for (int frame = 1; frame < 66 && boss->current == SAIState{17, 0}; ++frame) {
    Tick();
    // Frames where the big volume is on are noted, since the kick's record has weapon_size "big".
    if (bossWeapon && bossWeapon->IsActive(CWeaponController::kSetBig)) bigOn.push_back(frame);
    // Dispatching every frame tallies each shake as it is raised, so a second strike within the
    // same blow would show as 2.
    Dispatch();
    shakes = counter.counts["OnShake"];
  }
  EXPECT_EQ(shakes, 1) << "one strike per blow";
  EXPECT_EQ(counter.counts["OnEnemyAttack"], 1);
  EXPECT_EQ(boss->current, (SAIState{16, 0}));
  // The volume timing is only checked when the boss found a weapon controller.
  if (bossWeapon) {
    ASSERT_FALSE(bigOn.empty());
    // The first and last active frames must sit within two frames of weaponIn 0.2 and weaponOut
    // 0.6.
    EXPECT_NEAR(bigOn.front() * kDt, 0.2f, 2 * kDt);
    EXPECT_NEAR(bigOn.back() * kDt, 0.6f, 2 * kDt);
  }
}

// Traced: 1000 - 200 = 800 is still above 750, giving a reaction. A further 50 reaches 750 and he
// falls. Lying, the 50 is doubled: 750 - 100 = 650. At 375, the second threshold, he falls again,
// and 375 - 500 stops at 0.
TEST_F(Boss, LifeFallsByPhasesAndLyingHeTakesTwiceTheDamage) {
  boss->SetTarget("player");
  PlaceBoss(1.5f);
  struct Step {
    const char* type;
    int damage;
    SAIState before, after;
    int life;
  } steps[] = {
      {"X1", 200, {16, 0}, {32, 0}, 800},
      {"X1", 50, {16, 0}, {28, 0}, 750},   // at 75 %: the first fall
      {"X1", 50, {28, 0}, {28, 0}, 750},   // falling he takes nothing
      {"X1", 50, {29, 0}, {30, 0}, 650},   // lying: twice
      {"X1", 50, {30, 0}, {30, 0}, 600},   // hit again in the reaction: once
      {"X2", 200, {16, 0}, {32, 0}, 400},
      {"X2", 25, {32, 0}, {28, 0}, 375},   // 37.5 %: the second fall
      {"Y1", 300, {31, 0}, {31, 0}, 375},  // getting up: nothing
      {"Y1", 500, {16, 0}, {28, 0}, 0},    // never below 0: the third fall
      {"Y1", 50, {16, 0}, {28, 0}, 0},     // at 0 every standing blow fells him
  };
  int phase = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.type << " " << s.damage << " in " << s.before.state);
    // Each step starts from its own "before" pair with the lock cleared, so no earlier step's
    // state carries over.
    boss->locked = 0;
    boss->current = s.before;
    Attack(s.type, s.damage);
    // Attack only hands the blow over; TakeHit(player) applies its damage and picks the reaction.
    boss->TakeHit(player);
    EXPECT_EQ(boss->current, s.after);
    EXPECT_EQ(Life(), s.life);
    // The expected phase rises each time a step enters the fall (28) from another pair, and stays
    // put when he was already falling.
    if (s.after == SAIState{28, 0} && s.before != s.after) ++phase;
    EXPECT_EQ(boss->phase, phase);
  }
  // The HUD change is queued, so the bar's value is only seen after Dispatch.
  Dispatch();
  EXPECT_EQ(counter.hudLife, 0) << "the HUD's bar follows the life";
}

TEST_F(Boss, ScriptNumbersBeyondAWholeNumberStopAtTheRangesEnd) {
  constexpr int kMax = std::numeric_limits<int>::max();
  boss->SetTarget("player");
  PlaceBoss(1.5f);
  // Traced: 1e10 is read as int's maximum, and less 200 it is far above 750. NaN is read as 0, so
  // the blow fells him, and the HUD score of 400 matches score 2 times the 200 damage. -1e10
  // drives the score to int's minimum.
  const struct {
    double life, score;
    SAIState after;
    int lifeAfter, hudScore;
  } cases[] = {
      {1e10, 1e10, {32, 0}, kMax - 200, kMax},       // lives on, far from any fall
      {std::nan(""), 2.0, {28, 0}, 0, 400},          // no life: the blow fells him
      {-1e10, -1e10, {28, 0}, 0, std::numeric_limits<int>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.life);
    boss->locked = 0;
    boss->phase = 0;
    boss->current = SAIState{16, 0};
    SetScriptNumber("life", c.life);
    SetScriptNumber("score", c.score);
    counter.hudScores.clear();
    Attack("X1", 200);
    boss->TakeHit(player);
    EXPECT_EQ(boss->current, c.after);
    EXPECT_EQ(Life(), c.lifeAfter);
    Dispatch();
    ASSERT_FALSE(counter.hudScores.empty());
    EXPECT_EQ(counter.hudScores.back(), c.hudScore);
  }
  // An attack's damage is its record's plus "damage_inc", at most the range's end.
  SetScriptNumber("damage_inc", 1e10);
  PlaceBoss(2.0f);
  figure.durations["krauser_attack_kick"] = 1.0f;
  Enter(17);
  Tick();
  ASSERT_EQ(figure.Last(), "krauser_attack_kick");
  EXPECT_EQ(obj::GetScriptInt(bossObject, "damage"), kMax);
}

// Cover_prob is 1 and the two face each other, so the first light blow is covered; later blows of
// the same type stay held, and only the heavier "X5" gets through.
TEST_F(Boss, CoverTurnsABlowAsideUntilAHeavyOneComes) {
  boss->SetTarget("player");
  PlaceBoss(1.5f);
  // The player faces +z, the boss faces him: yaws pi apart, and cover_prob is 1.
  transform->SetYaw(0.0f);
  Enter(16);
  Tick();
  Attack("X1", 50);
  // HandleEvent alone moves him into 26, with no TakeHit needed.
  EXPECT_EQ(boss->current, (SAIState{26, 0}));
  Tick(40);
  // After 40 frames he is in 24 and holds the cover there.
  ASSERT_EQ(boss->current, (SAIState{24, 0}));
  Tick(10);
  // The figure's cover-in lasts 2 s; what is left of it is 2 minus the time already spent in the
  // state.
  const float left = figure.GetDuration(CStringHash("cover_in_01")) - boss->stateTime;
  boss->TakeHit(player);
  EXPECT_EQ(boss->current, (SAIState{25, 0}));
  // Hit while covering, he goes to 25 for only what remains of the cover-in, not a full new
  // animation.
  EXPECT_NEAR(boss->stepDuration, left, 1e-4f) << "the rest of the cover-in";
  EXPECT_EQ(Life(), 1000);
  Tick();
  boss->TakeHit(player);  // still "X1": held
  EXPECT_EQ(Life(), 1000);
  Attack("X5", 60);
  boss->TakeHit(player);
  // 1000 - 60 = 940: the heavy blow lands in full and breaks the cover into a reaction.
  EXPECT_EQ(Life(), 940);
  EXPECT_EQ(boss->current, (SAIState{32, 0}));
}

// Yaws are compared after wrapping. 3 and -3 are 6 apart raw but about 0.28 wrapped, so the two
// face the same way and there is no cover. 1.6 and -0.1 are 1.7 apart and he does cover.
TEST_F(Boss, CoverComparesWrappedYaws) {
  boss->SetTarget("player");
  PlaceBoss(1.5f);
  struct Case {
    float bossYaw, playerYaw;
    bool covers;
  } cases[] = {{kPi, 0.0f, true}, {3.0f, -3.0f, false}, {-3.0f, 3.0f, false}, {1.6f, -0.1f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bossYaw << " / " << c.playerYaw);
    // Only HandleEvent is called, so the state after it shows whether he covered.
    boss->current = SAIState{16, 0};
    bossTransform->SetYaw(c.bossYaw);
    transform->SetYaw(c.playerYaw);
    Attack("X1", 10);
    EXPECT_EQ(boss->current == (SAIState{26, 0}), c.covers);
  }
}

TEST_F(Boss, WavesHurtThroughTheirTimerAndBlastsAtOnce) {
  boss->SetTarget("player");
  PlaceBoss(4.0f);
  boss->current = SAIState{16, 0};
  // A zero-damage "X5" blow is handed over before the waves.
  Attack("X5", 0);
  // The hit timer is set before each wave. The waves' damage shows only after Dispatch, while an
  // explosion's lands inside HandleEvent.
  boss->hitTimer = 1.0f;
  // A wave that does not travel (speed 0) arrives at once.
  evn::CEventShockWave still(player, CStringHash("player"), plat::Vec3(0, 0, 0), 0.0f, 6.0f, 40);
  boss->HandleEvent(&still);
  Dispatch();
  Dispatch();
  EXPECT_EQ(Life(), 960);
  // One from someone else, or out of range, does nothing.
  boss->hitTimer = 1.0f;
  // A wave sent by the boss himself, and the one from z = -4 (8 from him, beyond 6), must leave
  // the life at 960.
  evn::CEventShockWave other(bossObject, CStringHash("krauser"), plat::Vec3(0, 0, 0), 0, 6, 40);
  boss->HandleEvent(&other);
  evn::CEventShockWave far(player, CStringHash("player"), plat::Vec3(0, 0, -4), 10, 6, 40);
  boss->HandleEvent(&far);
  // The blast at 9.5 is 5.5 from the boss, beyond its 5.0, so it misses; the one at 6 is 2 away
  // and takes 5 at once, giving 955.
  evn::CEventExplosion blast(CStringHash("mutant"), plat::Vec3(0, 0, 9.5f), 5.0f);
  blast.damage = 5;
  boss->HandleEvent(&blast);
  Dispatch();
  Dispatch();
  EXPECT_EQ(Life(), 960);
  evn::CEventExplosion near(CStringHash("mutant"), plat::Vec3(0, 0, 6), 5.0f);
  near.damage = 5;
  boss->HandleEvent(&near);
  EXPECT_EQ(Life(), 955);
  EXPECT_EQ(boss->lastHitType, SH_grenades);
}

TEST_F(Boss, AtNoLifeOnlyTheFatalityEndsHimAndTheScriptsHearItOnce) {
  boss->SetTarget("player");
  PlaceBoss(1.5f);
  // At phase 2 the threshold is 0, so the 50 blow takes the 30 left down to 0 and he falls.
  SetLife(30);
  boss->phase = 2;
  boss->current = SAIState{16, 0};
  Attack("X1", 50);
  boss->TakeHit(player);
  ASSERT_EQ(boss->current, (SAIState{28, 0}));
  // The finishing move is offered only after the fall has been entered by an Update.
  EXPECT_FALSE(boss->IsReadyForFatality());
  Tick();
  EXPECT_TRUE(boss->IsReadyForFatality()) << "the fall at no life offers the finishing move";
  // The fall lasts the figure's 1 s; two spare frames carry him into 29.
  Tick(static_cast<int>(1.0f / kDt) + 2);
  ASSERT_EQ(boss->current, (SAIState{29, 0}));
  // A fatality for someone else is not his.
  evn::CEventFatality other(CStringHash("fatality_04"), CStringHash("rotter"), plat::Vec3(), 2, 0.5f);
  // The event names "rotter", so his state is left unchanged.
  boss->HandleEvent(&other);
  EXPECT_EQ(boss->current, (SAIState{29, 0}));
  EXPECT_TRUE(boss->RequestState(3, 0));
  Tick();
  // A fatality naming "krauser" is accepted once state 3 has been entered, moving him to 34.
  evn::CEventFatality mine(CStringHash("fatality_04"), CStringHash("krauser"), plat::Vec3(), 2, 0.5f);
  boss->HandleEvent(&mine);
  EXPECT_EQ(boss->current, (SAIState{34, 0}));
  // One second plus five frames takes him through to 36, where he stops being active.
  Tick(static_cast<int>(1.0f / kDt) + 5);
  EXPECT_EQ(boss->current, (SAIState{36, 0}));
  EXPECT_FALSE(boss->IsActive());
  Tick(30);
  Dispatch();
  // Thirty more frames and a dispatch still yield exactly one death, showing the scripts hear it
  // once.
  ASSERT_EQ(counter.deaths.size(), 1u);
  EXPECT_EQ(counter.deaths[0], "enemy krauser");
}

// His figure and its animations are the enemy figures' test's.
TEST_F(Boss, TheShippedBossLoadsWithHisTuningAndHisSiblings) {
  // The shipped animation, character and AI data are loaded in place of the test's own files.
  ASSERT_TRUE(animations.LoadTemplates("Data/xml/level1_animation_templates.xml"));
  ASSERT_TRUE(objects.LoadTemplates("Data/xml/level1_character_templates.xml"));
  ASSERT_TRUE(manager.Init("Data/xml/ai/ai.xml"));
  test::CTempFile instances(base + "_shipped.xml",
                            "<GameObject name='shipped' GameObjectTemplate='krauser'>"
                            "<Component name='CAnimator'><key name='animation_instance_name' "
                            "value='shipped'/></Component></GameObject>");
  objects.LoadInstances(instances.Path(), "", true);
  obj::CGameObject* shipped = objects.GetGameObjectByName(CStringHash("shipped"));
  ASSERT_NE(shipped, nullptr) << Joined();
  const CKrauser* k = shipped->GetComponent<CKrauser>();
  ASSERT_NE(k, nullptr);
  EXPECT_FALSE(Logged("the tuning lacks")) << Joined();
  EXPECT_EQ(k->life, 1000);
  EXPECT_GT(k->attackRangeMax, 2.0f);
  EXPECT_NE(k->effects, nullptr);
  EXPECT_NE(k->weapon, nullptr);
  EXPECT_NE(k->weaponRenderer, nullptr);
  // The shipped normal difficulty gives 0.25, unlike the 1 of the test template.
  EXPECT_FLOAT_EQ(k->coverProb, 0.25f) << "the normal difficulty's";
}

}  // namespace
}  // namespace vd
