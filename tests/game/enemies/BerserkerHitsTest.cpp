// What a zombie suffers: hits, reactions, the fatality window and the finishing
// move, death and corpse. Zombies from a small template (no figure: their
// animations go to a recorder) stand beside the shipped player in the test level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/GameEvents.h"
#include "engine/render/decals/DecalManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/manager/Shader.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/EnemyNames.h"
#include "game/player/FightSlotMgr.h"
#include "tests/game/player/PlayerFixture.h"

namespace vd {
namespace {

// Events keep these names by reference.
const CStringHash kX1("X1");
const CStringHash kX5("X5");
const CStringHash kPlayer("player");
// Named as the source of the explosion that drops a finishing move in progress.
const CStringHash kMutantGrenade("grenade_mutant");

// Records a fighter's animations instead of drawing them: it keeps the last blended cycle and
// every executed action in order, so tests can check which animation a reaction chose, and answers
// durations from the table below, 0 for any name it lacks; the remaining calls do nothing.
class CFigure : public IActorAnimation {
public:
  void BlendCycle(const CStringHash& name, float, float, float) override { cycle = name.c_str(); }
  void ExecuteAction(const CStringHash& name, float, float, float, bool) override {
    actions.push_back(name.c_str());
  }
  void ClearActions() override {}
  void ClearLockedActions() override {}
  void StopCycle() override {}
  float GetDuration(const CStringHash& name) const override {
    const auto found = durations.find(name.c_str());
    return found == durations.end() ? 0.0f : found->second;
  }
  void SetStatic(bool) override {}
  void SetPaused(bool) override {}
  void Settle() override {}

  std::string cycle;
  std::vector<std::string> actions;
  // Durations the fighter reads for its actions: 1 s for the getting-up and for fatality_03, 0.5 s
  // for the rest.
  std::map<std::string, float> durations{
      {"hit_01", 0.5f},        {"hit_02", 0.5f},     {"hit_fall_stand_01", 1.0f},
      {"death_01", 0.5f},      {"death_explosion_01", 0.5f}, {"death_explosion_02", 0.5f},
      {"wave_death", 0.5f},    {"wave_wake", 0.5f},  {"fatality_03", 1.0f}};
};

// Collects the score of every HUD change and a type:name string for every death, in the order the
// event manager delivers them.
class CPosted : public evn::IEventListener {
public:
  void HandleEvent(evn::IEvent* event) override {
    if (event->GetType() == evn::CEventHUDChange::s_type) {
      scores.push_back(static_cast<evn::CEventHUDChange*>(event)->score);
    } else if (event->GetType() == evn::CEventDeath::s_type) {
      auto* death = static_cast<evn::CEventDeath*>(event);
      deaths.push_back(std::string(death->type.Get()) + ":" + death->name.Get());
    }
  }
  std::vector<int> scores;
  std::vector<std::string> deaths;
};

class Hits : public test::PlayerFixture {
protected:
  // Registers the CBerserker factory before any template can name it, then starts the AI manager
  // from a data file that sets only the fatality delay.
  void SetUp() override {
    PlayerFixture::SetUp();
    utl::RegisterFactoryMaker<CBerserker, obj::IComponent>(objects.componentFactories);
    const std::string data = base + "_ai.xml";
    // A file with no attack section still loads, so the manager starts with a fatality delay of
    // 1.0 and empty attack lists.
    std::ofstream(data, std::ios::binary)
        << "<general><key name='fatality_delay' value='1.0'/></general>";
    ASSERT_TRUE(manager.Init(data.c_str()));
    manager.Activate();
    events.AddListener(&posted, evn::CEventHUDChange::s_type);
    events.AddListener(&posted, evn::CEventDeath::s_type);
  }
  void TearDown() override {
    objects.Clear();
    manager.Clear();
    PlayerFixture::TearDown();
  }

  // Builds one zombie instance at (x, 0, z) whose script holds its life and a score of 10; a
  // scored hit is expected to post 10 times its damage.
  static std::string Zombie(const char* name, float x, float z, int life) {
    return std::string("<GameObject name='") + name +
           "' GameObjectTemplate='zombie'><Component name='CTransform'><key name='position' X='" +
           Num(x) + "' Y='0' Z='" + Num(z) +
           "'/></Component><Script file='Data/scripts/tests/first.lua'><key name='life' value='" +
           std::to_string(life) + "'/><key name='score' value='10'/></Script></GameObject>";
  }

  // The player at the origin facing -z, and the zombies of `zombies`.
  void BuildWith(const std::string& zombies, float probability = 0.0f) {
    // Every zombie attacks the player; a blow that leaves it under the life factor of 0.5 may open
    // the fatality window, with the given probability, for 1.5 s.
    test::CTempFile templates(
        base + "_zombie.xml",
        "<GameObjectTemplate name='zombie'><Component name='CTransform'/>"
        "<Component name='CBerserker'><key name='attacker' value='1'/>"
        "<key name='target' value='player'/>"
        "<key name='fatality_life_factor' value='0.5'/>"
        "<key name='fatality_probability' value='" +
            Num(probability) +
            "'/><key name='fatality_duration' value='1.5'/>"
            "<key name='fatality_force_period' value='1000'/>"
            "<key name='fatality_icon_height' value='2.2'/></Component></GameObjectTemplate>");
    // The templates must be loaded before Build creates the instances that name them.
    ASSERT_TRUE(objects.LoadTemplates(templates.Path()));
    extraInstances = zombies;
    Build();
    // Not the boss's scene: the player aims at the enemies' list.
    Run("main_zone = 0; FINALSCENE = 4");
    slots = player->GetComponent<CFightSlotMgr>();
    ASSERT_NE(slots, nullptr);
  }

  // Each fighter gets its own recorder, found by name; std::map keeps element addresses stable, so
  // the pointer stays valid as later fighters add entries.
  CBerserker* Fighter(const char* name) {
    obj::CGameObject* object = objects.GetGameObjectByName(CStringHash(name));
    CBerserker* fighter = object ? object->GetComponent<CBerserker>() : nullptr;
    if (fighter) fighter->SetAnimation(&figures[name]);
    return fighter;
  }
  int Life(const char* name) {
    return obj::GetScriptInt(objects.GetGameObjectByName(CStringHash(name)), "life");
  }
  // Puts the fighter straight into a state with the state time at 0; lastHandled is set to the
  // same value, unlike the tests that set the two apart when the fighter should take the change on
  // its next update.
  static void Put(CBerserker* fighter, SAIState state) {
    fighter->current = fighter->lastHandled = state;
    fighter->stateTime = 0.0f;
  }
  // Each frame runs the fixture's frame and then the AI manager with the same fixed step.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      manager.Update(kDt);
    }
  }
  // Frames until `done` holds, at most `seconds` of game time; whether it did.
  template <class F>
  bool StepUntil(F done, float seconds) {
    // Runs at most seconds / kDt frames, testing before each step and once after the last, so a
    // condition already true returns at once without a step.
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  CAIManager manager;
  CPosted posted;
  // Recorders by fighter name, attached in Fighter().
  std::map<std::string, CFigure> figures;
  // The player's slot manager, taken in BuildWith.
  CFightSlotMgr* slots = nullptr;
};

// --- Taking a hit -------------------------------------------------------------------------

TEST_F(Hits, AHitCostsLifeAndPicksTheReactionByBlowGuardAndState) {
  BuildWith(Zombie("rotter", 0, 2, 100));
  CBerserker* rotter = Fighter("rotter");
  ASSERT_NE(rotter, nullptr);
  ASSERT_EQ(rotter->target, player);
  // Each case sets the fighter's state, life, blow type and damage, area flag, target, lock and
  // getting-up action, lands one hit, and checks the state, life, push distance and number of
  // scores posted.
  const struct SCase {
    const char* name;
    const char* type;
    int damage;
    SAIState state;
    int life;
    bool area, noTarget, locked, gettingUp;
    SAIState after;
    int lifeAfter;
    float push;
    int scores;
  } cases[] = {
      {"plain blow", "X1", 2, {13, 0}, 100, false, false, false, false, {32, 0}, 98, 1.5f, 1},
      {"last blow", "X1", 5, {13, 0}, 3, false, false, false, false, {35, 0}, -2, 2.5f, 1},
      {"grenade", "grenades", 3, {13, 0}, 100, true, false, false, false, {33, 0}, 97, 2.0f, 1},
      {"mutant's grenade scores nothing", "grenades_mutant", 3, {13, 0}, 100, true, false, false,
       false, {33, 0}, 97, 2.0f, 0},
      {"guard holds", "X1", 4, {25, 0}, 100, false, false, false, false, {25, 0}, 100, 2.5f, 0},
      {"guard broken", "Y3", 4, {25, 0}, 100, false, false, false, false, {32, 0}, 96, 2.5f, 1},
      {"guard rising", "Y3", 2, {24, 0}, 100, false, false, false, false, {25, 0}, 100, 1.5f, 0},
      {"no target", "X1", 2, {13, 0}, 100, false, true, false, false, {13, 0}, 100, 1.5f, 0},
      {"locked", "X1", 2, {13, 0}, 100, false, false, true, false, {13, 0}, 100, 1.5f, 0},
      {"corpse", "X1", 2, {36, 0}, 100, false, false, false, false, {36, 0}, 100, 1.5f, 0},
      {"thrown down", "X1", 2, {33, 0}, 100, false, false, false, false, {33, 0}, 100, 1.5f, 0},
      {"getting up", "X1", 2, {32, 0}, 100, false, false, false, true, {32, 0}, 100, 1.5f, 0},
      {"stunned", "X1", 2, {2, 0}, 100, false, false, false, false, {32, 1}, 100, 1.5f, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Put(rotter, c.state);
    obj::SetScriptInt(rotter->GetOwner(), "life", c.life);
    rotter->lastHitType.Set(c.type);
    rotter->lastHitDamage = c.damage;
    rotter->areaHit = c.area ? 1 : 0;
    rotter->target = c.noTarget ? nullptr : player;
    rotter->locked = c.locked ? 1 : 0;
    // A getting-up action marks the getting-up case; every other case clears it, and the 1 s step
    // keeps it running during the hit.
    rotter->actionAnimation = c.gettingUp ? SH_hit_fall_stand_01 : CStringHash();
    rotter->stepDuration = 1.0f;
    // Zeroed before each hit so the check below sees the direction this hit set: the fighter at z
    // = 2 is pushed along +z, away from the player at the origin.
    rotter->pushDirection = plat::Vec3();
    posted.scores.clear();

    rotter->TakeHit(player);
    // Delivers the queued HUD events to the listener without running a frame.
    events.Update(0.0f);

    EXPECT_EQ(rotter->current, c.after) << rotter->current.state << "," << rotter->current.subState;
    EXPECT_EQ(Life("rotter"), c.lifeAfter);
    EXPECT_FLOAT_EQ(rotter->pushDistance, c.push);
    // Pushed away from the player, whether or not it hurt.
    EXPECT_NEAR(rotter->pushDirection.z, 1.0f, 1e-5f);
    ASSERT_EQ(posted.scores.size(), static_cast<size_t>(c.scores));
    if (c.scores) {
      EXPECT_EQ(posted.scores[0], 10 * c.damage);
    }
  }
  rotter->target = player;
  rotter->locked = 0;
}

// An instance script may hold numbers no whole number holds: each is read at the end
// of the int range (NaN as 0), and the blow and its score stop there too.
TEST_F(Hits, ALifeOrScoreBeyondAWholeNumberIsReadAtTheRangesEndAndTheFightGoesOn) {
  // With a blow of 2: 1e10 and 2147483648 read as INT_MAX, which less 2 stays alive; NaN reads 0
  // and dies at -2; minus infinity reads INT_MIN and the blow stops there instead of wrapping. A
  // score of 1e10 or infinity posts INT_MAX, -1e10 posts INT_MIN and NaN posts 0.
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const struct SCase {
    const char* name;
    const char* script;
    int lifeAfter;
    SAIState after;
    int score;
  } cases[] = {
      {"titan", "life = 1e10 score = 1e10", kMax - 2, {32, 0}, kMax},
      {"colossus", "life = 2147483648 score = -1e10", kMax - 2, {32, 0}, kMin},
      {"husk", "life = 0/0 score = 0/0", -2, {35, 0}, 0},
      {"void", "life = -1/0 score = 1/0", kMin, {35, 0}, kMax},
  };
  // Each script gets its own temporary file, kept in the vector until the end of the test.
  std::vector<std::unique_ptr<test::CTempFile>> scripts;
  std::string zombies;
  for (const SCase& c : cases) {
    scripts.push_back(
        std::make_unique<test::CTempFile>(base + "_" + c.name + ".lua", c.script));
    zombies += std::string("<GameObject name='") + c.name +
               "' GameObjectTemplate='zombie'><Component name='CTransform'>"
               "<key name='position' X='0' Y='0' Z='2'/></Component><Script file='" +
               scripts.back()->Path() + "'/></GameObject>";
  }
  // All four zombies stand in one level, built once.
  BuildWith(zombies);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CBerserker* zombie = Fighter(c.name);
    ASSERT_NE(zombie, nullptr);
    Put(zombie, {13, 0});
    zombie->lastHitType.Set("X1");
    zombie->lastHitDamage = 2;
    posted.scores.clear();
    zombie->TakeHit(player);
    events.Update(0.0f);
    EXPECT_EQ(Life(c.name), c.lifeAfter);
    EXPECT_EQ(zombie->current, c.after) << zombie->current.state << "," << zombie->current.subState;
    ASSERT_EQ(posted.scores.size(), 1u);
    EXPECT_EQ(posted.scores[0], c.score);
  }
  // The log names the object and the value that did not fit.
  EXPECT_NE(Joined().find("Game object titan: script value life = 1e+10 does not fit"),
            std::string::npos)
      << Joined();
}

TEST_F(Hits, OneHitASwingAndEachKindOfBlowHurtsOnItsOwn) {
  BuildWith(Zombie("rotter", 0, 1.5f, 100));
  CBerserker* rotter = Fighter("rotter");
  Put(rotter, {13, 0});
  Step();
  // Posts a contact between the fighter and the player's weapon volume, as the physics would.
  auto contact = [&] {
    events.PostEvent(evn::CEventCollisionEnter::New(rotter->GetOwner(), player, "enemy",
                                                    "weapon_player", "body", "blade",
                                                    plat::Vec3(), plat::Vec3(), 0.0f));
  };
  // Contacts before any swing started, and the two volumes of one swing.
  rotter->hitTimer = 0.0f;
  contact();
  Step();
  EXPECT_EQ(Life("rotter"), 100) << "no swing, no hit";
  // A swing of damage 7 starts; the two contacts that follow in one frame cost 7 once, 100 to 93.
  events.PostEvent(evn::CEventPlayerAttack::New(true, 7, kX1));
  Step();
  contact();
  contact();
  Step();
  EXPECT_EQ(Life("rotter"), 93);
  contact();
  Step();
  EXPECT_EQ(Life("rotter"), 93) << "the same swing";
  // A grenade right after the blow still hurts.
  events.PostEvent(evn::CEventExplosion::New(kPlayer, rotter->transform->position,
                                             2.0f));
  Step();
  // The player's explosion costs 5 more, 93 to 88, though it lands the frame after the blow.
  EXPECT_EQ(Life("rotter"), 88);
  EXPECT_EQ(rotter->current, (SAIState{33, 0})) << "a burst throws it down";
}

TEST_F(Hits, AShockWaveHurtsLessWithDistanceAndLateForX5) {
  // "near" stands 2 from the wave's centre, "edge" 8 and "far" 10.5.
  BuildWith(Zombie("near", 0, 2, 100) + Zombie("edge", 8, 0, 100) + Zombie("far", 0, -10.5f, 100));
  CBerserker* near = Fighter("near");
  CBerserker* edge = Fighter("edge");
  for (CBerserker* f : {near, edge, Fighter("far")}) Put(f, {13, 0});
  events.PostEvent(evn::CEventPlayerAttack::New(true, 7, kX5));
  Step();
  events.PostEvent(evn::CEventShockWave::New(player, kPlayer, plat::Vec3(0, 0, 0),
                                             4.0f, 10.0f, 14));
  Step();
  EXPECT_EQ(near->lastHitDamage, 10) << "14 x (1 - 2/7)";
  EXPECT_EQ(near->areaHit, 1);
  // At 8 the enemy gets neither damage nor the area flag.
  EXPECT_EQ(edge->lastHitDamage, 0);
  EXPECT_EQ(edge->areaHit, 0);
  EXPECT_EQ(Life("near"), 100) << "the wave is still on its way";
  // Half a second and two frames more let the wave arrive; the damage set at once lands only then.
  Step(static_cast<int>(0.5f / kDt) + 2);
  EXPECT_EQ(Life("near"), 90);
  EXPECT_EQ(near->current, (SAIState{33, 0}));
  EXPECT_EQ(Life("edge"), 100);
  EXPECT_EQ(Life("far"), 100);
}

// An area hit that the enemy does not take as a wave is forgotten: the next plain
// blow is a plain hit, not a fall.
TEST_F(Hits, AnAreaHitNotTakenLeavesNoFallForTheNextBlow) {
  // After each way of not taking an area hit, the fighter is reset and a plain X1 blow of 2 must
  // give {32, 0}, the same reaction as with no area hit before.
  BuildWith(Zombie("rotter", 0, 2, 100));
  CBerserker* rotter = Fighter("rotter");
  auto blast = [&] {
    events.PostEvent(evn::CEventExplosion::New(kPlayer, rotter->transform->position, 2.0f));
    Step();
  };
  const struct SCase {
    const char* name;
    std::function<void()> areaHit;
  } cases[] = {
      {"a shock wave on a bystander",
       [&] {
         // With attacker at 0, the fighter is a bystander of the wave; a second of frames lets the
         // wave pass before it becomes an attacker again.
         rotter->attacker = 0;
         events.PostEvent(evn::CEventPlayerAttack::New(true, 7, kX5));
         Step();
         events.PostEvent(
             evn::CEventShockWave::New(player, kPlayer, plat::Vec3(0, 0, 0), 4.0f, 10.0f, 14));
         Step(static_cast<int>(1.0f / kDt));
         rotter->attacker = 1;
       }},
      {"a blast inside the blast timer",
       [&] {
         // The timer is reset to 1 before every case and set to 0 only in this one.
         rotter->blastHitTimer = 0.0f;
         blast();
       }},
      {"a blast while getting up",
       [&] {
         Put(rotter, {32, 0});
         rotter->actionAnimation = SH_hit_fall_stand_01;
         // A 10 s step keeps the getting-up action running through the blast.
         rotter->stepDuration = 10.0f;
         blast();
       }},
      {"a blast that opens the finishing window",
       [&] {
         // Probability 1 and life 40 make the blast open the window; the offer is then ended and
         // the probability zeroed, so the plain blow after it meets no window.
         rotter->fatalityProbability = 1.0f;
         obj::SetScriptInt(rotter->GetOwner(), "life", 40);
         blast();
         EXPECT_EQ(rotter->current, (SAIState{2, 0}));
         rotter->fatalityProbability = 0.0f;
         rotter->EndFatalityOffer();
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Put(rotter, {13, 0});
    rotter->areaHit = 0;
    rotter->blastHitTimer = 1.0f;
    obj::SetScriptInt(rotter->GetOwner(), "life", 100);
    c.areaHit();
    Put(rotter, {13, 0});
    // Cleared so the plain blow is not taken as one landing during a getting-up.
    rotter->actionAnimation = CStringHash();
    rotter->lastHitType.Set("X1");
    rotter->lastHitDamage = 2;
    rotter->TakeHit(player);
    EXPECT_EQ(rotter->current, (SAIState{32, 0}));
  }
}

TEST_F(Hits, GuardIsRaisedOnlyAgainstAnAttackerBehindByWrappedYaw) {
  BuildWith(Zombie("rotter", 0, 2, 100));
  CBerserker* rotter = Fighter("rotter");
  // With cover probability 1, the guard depends only on the yaws.
  rotter->coverProb = 1.0f;
  const struct {
    float own, player;
    bool cover;
  } cases[] = {{3.0f, -3.0f, false}, {3.0f, 0.0f, true}, {0.0f, 0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    Put(rotter, {16, 0});
    rotter->transform->SetYaw(c.own);
    // The fixture's transform takes the case's player yaw.
    transform->SetYaw(c.player);
    events.PostEvent(evn::CEventPlayerAttack::New(true, 7, kX1));
    // Only the attack event is delivered; no frame runs, so only its handling can raise the guard.
    events.Update(0.0f);
    EXPECT_EQ(rotter->current == (SAIState{26, 0}), c.cover);
  }
}

// --- The fatality window -----------------------------------------------------------------------

TEST_F(Hits, TheWindowOpensForOneEnemyAtATimeAndClosesUnused) {
  // With probability 1, each blow of 60 leaves 40 of 100, which can open the window.
  BuildWith(Zombie("rotter", 0, 2, 100) + Zombie("other", 3, 3, 100), 1.0f);
  CBerserker* rotter = Fighter("rotter");
  CBerserker* other = Fighter("other");
  Put(rotter, {13, 0});
  Put(other, {13, 0});
  rotter->lastHitType = kX1;
  other->lastHitType = kX1;
  rotter->lastHitDamage = other->lastHitDamage = 60;
  rotter->TakeHit(player);
  other->TakeHit(player);
  events.Update(0.0f);
  EXPECT_EQ(rotter->current, (SAIState{2, 0}));
  EXPECT_TRUE(rotter->IsReadyForFatality());
  // The first hit takes the candidacy, so the second fighter gets an ordinary reaction.
  EXPECT_EQ(manager.fatalityCandidate, rotter);
  EXPECT_EQ(other->current, (SAIState{32, 0})) << "the candidacy is taken";
  EXPECT_FALSE(other->IsReadyForFatality());
  EXPECT_EQ(posted.scores.size(), 1u) << "the hit that opens the window scores nothing";

  // Nobody takes it: it closes after its duration and the cool-down begins.
  ASSERT_TRUE(StepUntil([&] { return rotter->current != SAIState{2, 0}; }, 2.0f));
  EXPECT_EQ(rotter->current, (SAIState{13, 0}));
  EXPECT_FALSE(rotter->IsReadyForFatality());
  EXPECT_TRUE(manager.IsFatalityCoolingDown());
  // The candidate stays set through the cool-down and is cleared within 1.5 s of the window
  // closing.
  ASSERT_TRUE(StepUntil([&] { return manager.fatalityCandidate == nullptr; }, 1.5f));
}

TEST_F(Hits, TheFinishingMoveTakenKillsTheVictimOnceAndItsCorpseGoes) {
  // Placed at z = -1.5, in front of the player, who faces -z.
  BuildWith(Zombie("rotter", 0, -1.5f, 100), 1.0f);
  CBerserker* rotter = Fighter("rotter");
  obj::CGameObject* body = rotter->GetOwner();
  const uint32_t id = static_cast<uint32_t>(body->GetId());
  Put(rotter, {13, 0});
  // Holding a wait slot lets the end of the test check that the dead fighter gives it up.
  slots->TakeWaitSlot(body);
  rotter->lastHitType = CStringHash("X1");
  rotter->lastHitDamage = 60;
  rotter->TakeHit(player);
  Step();
  ASSERT_EQ(rotter->current, (SAIState{2, 0}));

  // The player controller starts the finishing move on this body.
  controller->target = body;
  controller->SetState(CPlayerController::kFatality);
  ASSERT_TRUE(StepUntil([&] { return rotter->current == SAIState{34, 0}; }, 2.0f))
      << rotter->current.state;
  // The move chosen is fatality_03, whose 1 s duration is in the recorder's table.
  EXPECT_EQ(rotter->fatalityName.Get(), CStringHash("fatality_03"));
  EXPECT_FALSE(rotter->IsReadyForFatality());
  ASSERT_TRUE(StepUntil([&] { return rotter->current == SAIState{36, 0}; }, 3.0f));
  ASSERT_TRUE(StepUntil([&] { return !body->IsEnabled(); }, 3.0f)) << "the corpse fades away";
  Step(3);
  // Exactly one death event, though death and corpse span many frames.
  EXPECT_EQ(posted.deaths, std::vector<std::string>{"enemy:rotter"});
  for (const CFightSlotMgr::SWaitSlot& slot : slots->GetWaitSlots())
    EXPECT_NE(slot.occupant, body);
  // The dead enemy's id no longer appears among the manager's enemies.
  for (size_t i = 0; i < manager.GetEnemyCount(); ++i) EXPECT_NE(manager.GetEnemyId(i), id);
  EXPECT_TRUE(StepUntil([&] { return slots->hold == 0; }, 4.0f)) << "the player lets go";
}

TEST_F(Hits, AnEscapedOrDroppedFinishingMoveLetsTheVictimGo) {
  BuildWith(Zombie("rotter", 0, -1.5f, 100), 1.0f);
  CBerserker* rotter = Fighter("rotter");
  // The same fighter goes through the window twice, once escaped and once dropped.
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escaped" : "dropped");
    Step(static_cast<int>(1.2f / kDt));  // past the last window's cool-down
    Put(rotter, {13, 0});
    obj::SetScriptInt(rotter->GetOwner(), "life", 100);
    rotter->lastHitType = CStringHash("X1");
    rotter->lastHitDamage = 60;
    rotter->TakeHit(player);
    Step();
    ASSERT_EQ(rotter->current, (SAIState{2, 0}));
    controller->target = rotter->GetOwner();
    controller->SetState(CPlayerController::kFatality);
    ASSERT_TRUE(StepUntil([&] { return rotter->current == SAIState{3, 0}; }, 1.0f));
    if (escape) {
      // Pressing space during the move is the escape; the keys are released the next frame.
      Keys({plat::input::kKeySpace});
      Step();
      Keys({});
    } else {
      // A mutant's grenade bursting half a metre in front of the player drops the move.
      events.PostEvent(evn::CEventExplosion::New(kMutantGrenade,
                                                 transform->position + plat::Vec3(0, 0, 0.5f),
                                                 0.6f));
      Step();
    }
    EXPECT_NE(controller->state, CPlayerController::kFatality);
    EXPECT_EQ(slots->hold, 0) << "the enemies may attack again";
    ASSERT_TRUE(StepUntil([&] { return rotter->current != SAIState{3, 0}; }, 2.0f))
        << "the victim stays frozen";
    EXPECT_EQ(rotter->current, (SAIState{13, 0}));
    EXPECT_FALSE(rotter->IsReadyForFatality());
    EXPECT_TRUE(posted.deaths.empty());
    // Puts the player back for the next pass.
    controller->Restart();
  }
}

// Destroyed while offering, before any frame has run.
TEST_F(Hits, AVictimDestroyedInTheWindowLeavesNoCandidate) {
  BuildWith(Zombie("rotter", 0, 2, 100), 1.0f);
  CBerserker* rotter = Fighter("rotter");
  Put(rotter, {13, 0});
  rotter->lastHitType = CStringHash("X1");
  rotter->lastHitDamage = 60;
  rotter->TakeHit(player);
  ASSERT_EQ(manager.fatalityCandidate, rotter);
  const uint32_t id = static_cast<uint32_t>(rotter->GetOwner()->GetId());
  // The destroy is only queued; the two frames let the object manager carry it out and the AI
  // manager notice.
  objects.QueueDestroy(static_cast<int>(id));
  Step(2);
  EXPECT_EQ(objects.GetGameObjectByName(CStringHash("rotter")), nullptr);
  EXPECT_EQ(manager.fatalityCandidate, nullptr);
  for (size_t i = 0; i < manager.GetEnemyCount(); ++i) EXPECT_NE(manager.GetEnemyId(i), id);
}

// The fatality icon among the fighters: the keyboard's, as no pad is connected.
class FatalityLoads : public Hits {
protected:
  // Adds the particle factories and a template whose particle system is the fatality icon.
  void SetUp() override {
    Hits::SetUp();
    RegisterParticleFactories(objects.componentFactories);
    test::CTempFile templates(
        base + "_icon.xml",
        "<GameObjectTemplate name='test_icon'><Component name='CTransform'/>"
        "<Component name='CParticleSystemSimple'>"
        "<key name='ps_type_id' value='fatality_icon'/><key name='subsystem' value='icon_e'/>"
        "</Component></GameObjectTemplate>");
    ASSERT_TRUE(objects.LoadTemplates(templates.Path()));
  }
  // Stunned by a blow that leaves it under the window's share of its life: it offers
  // unless another holds the candidacy.
  void Stun(CBerserker* fighter) {
    // Life 100 less a blow of 60 leaves 40.
    obj::SetScriptInt(fighter->GetOwner(), "life", 100);
    Put(fighter, {13, 0});
    fighter->lastHitType = kX1;
    fighter->lastHitDamage = 60;
    fighter->TakeHit(player);
    Step();
  }
  // A particle manager owned by the test, in which the icon instance is looked up.
  ptc::CParticleSysManager particles;
};

// The manager's candidate is not in the checkpoint, the fighters' offers are: after a
// load the two agree, so that one fighter offers at a time and the one icon shows while
// one does.
TEST_F(FatalityLoads, AfterALoadOneFighterOffersAtATimeAndTheIconShowsWhileOneDoes) {
  BuildWith(Zombie("rotter", 0, 2, 100) + Zombie("other", 3, 3, 100) +
                "<GameObject name='icon' GameObjectTemplate='test_icon'>"
                "<Component name='CParticleSystemSimple'><key name='particlesystem_id' "
                "value='ps_fatality_keyboard_inst'/></Component></GameObject>",
            1.0f);
  particles.Flush();
  CBerserker* rotter = Fighter("rotter");
  CBerserker* other = Fighter("other");
  ptc::IParticleSystem* icon = particles.FindSystem(CStringHash("ps_fatality_keyboard_inst"));
  ASSERT_NE(icon, nullptr);
  // Counts the fighters offering; each bool adds 0 or 1.
  auto offers = [&] { return rotter->IsReadyForFatality() + other->IsReadyForFatality(); };

  // Saved during an offer, which with its cool-down is over by the load, as the player
  // lies dead for longer than both.
  Stun(rotter);
  ASSERT_TRUE(rotter->IsReadyForFatality());
  ASSERT_TRUE(icon->IsActive());
  PostScriptEvent("OnSaveCheckPoint");
  Step();
  // The 1.5 s offer and its cool-down both end well within 4 s.
  ASSERT_TRUE(StepUntil([&] { return manager.fatalityCandidate == nullptr; }, 4.0f));
  ASSERT_FALSE(icon->IsActive());
  PostScriptEvent("OnLoadCheckPoint");
  // Two frames let the load event reach the fighters and the manager.
  Step(2);
  EXPECT_TRUE(rotter->IsReadyForFatality()) << "the offer comes back with the checkpoint";
  EXPECT_EQ(manager.fatalityCandidate, rotter);
  EXPECT_TRUE(icon->IsActive());
  // The other fighter is stunned while the restored offer holds the candidacy.
  Stun(other);
  EXPECT_EQ(offers(), 1) << "one offer at a time";
  // The restored offer runs out and takes the icon; after the cool-down the next
  // stunned fighter offers, under the icon.
  ASSERT_TRUE(StepUntil([&] { return !rotter->IsReadyForFatality(); }, 2.0f));
  // One frame more for the icon to go out after the offer ends.
  Step();
  EXPECT_FALSE(icon->IsActive());
  ASSERT_TRUE(StepUntil([&] { return manager.fatalityCandidate == nullptr; }, 1.5f));
  // With the candidacy free again, a fresh stun of the other fighter opens a window.
  Stun(other);
  EXPECT_TRUE(other->IsReadyForFatality());
  EXPECT_EQ(offers(), 1);
  EXPECT_TRUE(icon->IsActive());
  ASSERT_TRUE(StepUntil([&] { return manager.fatalityCandidate == nullptr; }, 4.0f));

  // Saved with no offer and loaded during one: the load takes the offer back, and the
  // candidacy and the icon with it.
  PostScriptEvent("OnSaveCheckPoint");
  Step();
  // This offer starts after the save, so the checkpoint holds none.
  Stun(rotter);
  ASSERT_TRUE(rotter->IsReadyForFatality());
  PostScriptEvent("OnLoadCheckPoint");
  Step(2);
  EXPECT_EQ(offers(), 0);
  EXPECT_FALSE(icon->IsActive());
  EXPECT_EQ(manager.fatalityCandidate, nullptr);
  Stun(other);
  EXPECT_TRUE(other->IsReadyForFatality());
  EXPECT_TRUE(icon->IsActive());
}

// --- Reactions, death and corpse -------------------------------------------------------------------

TEST_F(Hits, ReactionsRunTheirAnimationsAndReturnToTheFight) {
  // "rotter" takes a plain blow and "wave" a grenade area hit, both before a single frame runs.
  BuildWith(Zombie("rotter", 0, 2, 100) + Zombie("wave", 3, 3, 100));
  CBerserker* rotter = Fighter("rotter");
  CBerserker* wave = Fighter("wave");
  Put(rotter, {13, 0});
  Put(wave, {13, 0});
  rotter->lastHitType = CStringHash("X1");
  rotter->lastHitDamage = 2;
  rotter->TakeHit(player);
  wave->lastHitType = CStringHash("grenades");
  wave->lastHitDamage = 2;
  wave->areaHit = 1;
  wave->TakeHit(player);
  Step();
  ASSERT_EQ(figures["rotter"].actions.size(), 1u);
  const std::string& hit = figures["rotter"].actions[0];
  // Either of the two hit actions may be chosen.
  EXPECT_TRUE(hit == "hit_01" || hit == "hit_02") << hit;
  EXPECT_EQ(figures["wave"].actions, std::vector<std::string>{"wave_death"});
  EXPECT_EQ(wave->locked, 1) << "down in the wave";
  // The 0.5 s hit ends within a second and the fighter returns to {13, 0}.
  ASSERT_TRUE(StepUntil([&] { return rotter->current != SAIState{32, 0}; }, 1.0f));
  EXPECT_EQ(rotter->current, (SAIState{13, 0}));
  // The fall, up to 2 s on the ground, the wake-up.
  ASSERT_TRUE(StepUntil([&] { return wave->locked == 0; }, 3.0f));
  EXPECT_EQ(figures["wave"].actions.back(), "wave_wake");
  ASSERT_TRUE(StepUntil([&] { return wave->current != SAIState{33, 0}; }, 1.0f));
  EXPECT_EQ(wave->current, (SAIState{13, 0}));
  // The area flag is cleared once the fall is over.
  EXPECT_EQ(wave->areaHit, 0);
}

TEST_F(Hits, ADeathPlaysOnceThenTheCorpseFadesAndLeavesNothingBehind) {
  // A decal manager is started so that the blood pools can be counted.
  gfx::CDecalManager decals;
  ASSERT_TRUE(decals.Init(nullptr, nullptr));
  // Both have life 3, so a blow of 5 kills either.
  BuildWith(Zombie("rotter", 0, 2, 3) + Zombie("heavy", 3, 3, 3));
  CBerserker* rotter = Fighter("rotter");
  CBerserker* heavy = Fighter("heavy");
  obj::CGameObject* body = rotter->GetOwner();
  Put(rotter, {13, 0});
  Put(heavy, {13, 0});
  // Holding a wait slot and a fight slot lets the end of the test check that death frees both.
  slots->TakeWaitSlot(body);
  slots->RequestFightSlot(body);
  rotter->lastHitType = CStringHash("X1");
  rotter->lastHitDamage = 5;
  rotter->TakeHit(player);
  heavy->lastHitType = CStringHash("Y3");
  heavy->lastHitDamage = 5;
  heavy->TakeHit(player);
  Step();
  ASSERT_EQ(rotter->current, (SAIState{35, 0}));
  const std::string death = figures["rotter"].actions.at(0);
  EXPECT_TRUE(death == "death_01" || death == "death_explosion_01" ||
              death == "death_explosion_02")
      << death;
  // A killing Y3 blow plays the wave death instead.
  EXPECT_EQ(figures["heavy"].actions, std::vector<std::string>{"wave_death"});
  // Further blows on the dying and the dead change nothing.
  rotter->lastHitDamage = 50;
  rotter->TakeHit(player);
  ASSERT_TRUE(StepUntil([&] { return rotter->current == SAIState{36, 0}; }, 1.0f));
  rotter->TakeHit(player);
  ASSERT_TRUE(StepUntil([&] { return !body->IsEnabled(); }, 3.0f));
  Step(3);
  EXPECT_EQ(Life("rotter"), -2);
  ASSERT_EQ(std::count(posted.deaths.begin(), posted.deaths.end(), "enemy:rotter"), 1);
  for (const CFightSlotMgr::SWaitSlot& slot : slots->GetWaitSlots()) EXPECT_NE(slot.occupant, body);
  for (obj::CGameObject* occupant : slots->GetFightSlots()) EXPECT_NE(occupant, body);
  EXPECT_TRUE(std::find(slots->waiting.begin(), slots->waiting.end(), body) ==
              slots->waiting.end());
  // No blood effect stays attached after the fade.
  EXPECT_EQ(rotter->bloodEffect, nullptr);
  // One pool of blood under each body, not one a frame.
  int pools = 0;
  for (int i = 0; i < decals.DecalsMax(); ++i) pools += decals.Slot(i).used;
  EXPECT_EQ(pools, 2);
  // Destroyed, it leaves the manager's lists as well.
  objects.QueueDestroy(body->GetId());
  Step();
  const std::vector<CBerserker*>& fighters = manager.GetFighters();
  EXPECT_EQ(std::count(fighters.begin(), fighters.end(), rotter), 0);
}

// A corpse fades drawn after the opaque figures: its entries go to the particle list
// for the fade and come back to the mesh list when it is switched on again.
class ShownHits : public Hits {
protected:
  // A frame, the update that the render side's report of the drawn body would bring,
  // and the main thread's commit.
  void StepAndCommit(int frames = 1) {
    // Each frame runs the game step, then the object's own update while it is enabled, then a
    // forced commit of render data, so the list checked next reflects this frame.
    for (int i = 0; i < frames; ++i) {
      Step();
      if (body->IsEnabled()) body->Update(kDt);
      render.commitRequested = true;
      render.CommitRenderData();
    }
  }
  // The render list holding the object's renderer: 0 for the opaque meshes, 1 for the particles,
  // as these tests read it.
  int ListOf(obj::CGameObject* object) {
    return render.GetRenderList(object->GetComponent<gfx::CRenderer>()->GetRenderData().handle);
  }
  // One zombie, "body", drawn opaque by a renderer of its own; its corpse fades in 2 s.
  CBerserker* BuildBody() {
    // A template with a skinned renderer on a test quad and a corpse_time of 0.5.
    test::CTempFile templates(
        base + "_shown_zombie.xml",
        "<GameObjectTemplate name='shown_zombie'><Component name='CTransform'/>"
        "<Component name='CRenderer'><key name='render_type' value='animation'/>"
        "<key name='mesh' value='test_quad.mesh'/><key name='shader' value='skin'/>"
        "<key name='technique' value='skin_tech'/></Component>"
        "<Component name='CBerserker'><key name='corpse_time' value='0.5'/>"
        "</Component></GameObjectTemplate>");
    EXPECT_TRUE(objects.LoadTemplates(templates.Path()));
    BuildWith("<GameObject name='body' GameObjectTemplate='shown_zombie'/>");
    body = objects.GetGameObjectByName(CStringHash("body"));
    // Null when the instance was not built, which the callers check.
    return body ? Fighter("body") : nullptr;
  }
  gfx::CRenderManager render;
  obj::CGameObject* body = nullptr;
};

TEST_F(ShownHits, AFadingCorpseIsDrawnWithTheParticlesUntilItIsOnAgain) {
  CBerserker* fighter = BuildBody();
  ASSERT_NE(fighter, nullptr);
  StepAndCommit();
  // Alive, it is drawn with the opaque meshes.
  ASSERT_EQ(ListOf(body), 0);

  // Setting current to 36 with lastHandled left at 35 makes the next update take the change and
  // start the fade.
  fighter->current = SAIState{36, 0};
  fighter->lastHandled = SAIState{35, 0};
  StepAndCommit();
  EXPECT_EQ(ListOf(body), 1) << "fading";
  // Switched off and on again mid-fade, it returns to list 0.
  objects.QueueEnable(body, false);
  StepAndCommit();
  objects.QueueEnable(body, true);
  StepAndCommit();
  EXPECT_EQ(ListOf(body), 0) << "on again";

  fighter->current = SAIState{36, 0};
  fighter->lastHandled = SAIState{35, 0};
  StepAndCommit();
  EXPECT_EQ(ListOf(body), 1);
  // The 2 s fade and three frames more: the body is then disabled and back on list 0.
  StepAndCommit(static_cast<int>(2.0f / kDt) + 3);
  EXPECT_FALSE(body->IsEnabled());
  EXPECT_EQ(ListOf(body), 0) << "faded";
}

// The checkpoint brings an enemy back as saved, but his drawing (the render list, the
// colour factor) is the render manager's and the shader's: a corpse fading at the load
// must stand up drawn whole, and a corpse saved fading must fade again from whole.
TEST_F(ShownHits, ACheckPointLoadDrawsTheEnemyAsItsRestoredStateIs) {
  CBerserker* fighter = BuildBody();
  ASSERT_NE(fighter, nullptr);
  auto* renderer = body->GetComponent<gfx::CRenderer>();
  // Reads the alpha of the shader's gColorFactor; a missing parameter, or one of another size,
  // gives -1, so neither can pass as a whole 1.0.
  auto colour = [renderer] {
    const gfx::CShader* shader = renderer->GetShaderInstance();
    const gfx::CShader::SParameter* p =
        shader ? shader->FindParameter(CStringHash("gColorFactor")) : nullptr;
    float value[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    if (p && p->bytes.size() == sizeof(value)) std::memcpy(value, p->bytes.data(), sizeof(value));
    return value[3];
  };
  // True while the renderer uses the alpha variant of the skin technique.
  auto alphaTechnique = [renderer] {
    return renderer->GetTechniqueName() == CStringHash("skin_tech_alpha");
  };
  // Sets the states apart, as in the previous test, so the next update starts the fade.
  auto fell = [&] {
    fighter->current = SAIState{36, 0};
    fighter->lastHandled = SAIState{35, 0};
  };
  const int second = static_cast<int>(1.0f / kDt);
  StepAndCommit();

  struct SCase {
    const char* name;
    bool savedFading;    // the save comes 1 s into the fade; else before the fall
    float fadeAtLoad;    // seconds of fade when the load comes
  } const cases[] = {
      {"a load mid-fade", false, 1.0f},
      {"a load after the fade", false, 2.5f},
      {"a corpse saved fading", true, 2.5f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with the body enabled and in state {1, 0}.
    objects.QueueEnable(body, true);
    Put(fighter, SAIState{1, 0});
    StepAndCommit();
    ASSERT_TRUE(body->IsEnabled());
    if (!c.savedFading) {
      PostScriptEvent("OnSaveCheckPoint");
      StepAndCommit();
    }
    fell();
    StepAndCommit(second);
    if (c.savedFading) PostScriptEvent("OnSaveCheckPoint");
    // Frames from 1 s into the fade up to fadeAtLoad: none for 1.0, a second and a half for 2.5.
    StepAndCommit(static_cast<int>((c.fadeAtLoad - 1.0f) / kDt));
    // The 2 s fade has disabled the body only when the load comes at 2.5 s.
    ASSERT_EQ(body->IsEnabled(), c.fadeAtLoad < 2.0f);

    PostScriptEvent("OnLoadCheckPoint");
    StepAndCommit(2);
    ASSERT_TRUE(body->IsEnabled());
    // Saved before the fall, the load brings back {1, 0}, drawn opaque with full colour.
    if (!c.savedFading) {
      EXPECT_EQ(fighter->current, (SAIState{1, 0}));
      EXPECT_EQ(ListOf(body), 0);
      EXPECT_FALSE(alphaTechnique());
      EXPECT_FLOAT_EQ(colour(), 1.0f);
      continue;
    }
    // Saved during the fade, the load brings back the fading state, on list 1 with the alpha
    // technique.
    EXPECT_EQ(fighter->current, (SAIState{36, 0}));
    EXPECT_EQ(ListOf(body), 1);
    EXPECT_TRUE(alphaTechnique());
    EXPECT_GT(colour(), 0.9f) << "the fade starts again from whole";
    // The renewed fade ends within 2.2 s, and the body is disabled and back on list 0.
    StepAndCommit(static_cast<int>(2.2f / kDt));
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_EQ(ListOf(body), 0);
  }
}

}  // namespace
}  // namespace vd
