// The shipped zombie and boss, with their own figures, brought back by a checkpoint
// load: whatever state the save caught them in, they play a cycle from the frame
// after the load on, never the bare skeleton.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <cal3d/animation_cycle.h>
#include <cal3d/coreanimation.h>
#include <cal3d/coremodel.h>
#include <cal3d/model.h>

#include "engine/events/GameEvents.h"
#include "game/enemies/AIManager.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/Krauser.h"
#include "game/enemies/KrauserEffects.h"
#include "tests/game/player/PlayerFixture.h"

namespace vd {
namespace {

const CStringHash kX1("X1");

class RestoredCycles : public test::PlayerFixture {
protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    utl::RegisterFactoryMaker<CBerserker, obj::IComponent>(objects.componentFactories);
    utl::RegisterFactoryMaker<CKrauser, obj::IComponent>(objects.componentFactories);
    utl::RegisterFactoryMaker<CKrauserEffects, obj::IComponent>(objects.componentFactories);
    ASSERT_TRUE(manager.Init("Data/xml/ai/ai.xml"));
    manager.Activate();
    ASSERT_TRUE(animations.LoadTemplates("Data/xml/level1_animation_templates.xml"));
    ASSERT_TRUE(objects.LoadTemplates("Data/xml/level1_character_templates.xml"));
  }
  void TearDown() override {
    objects.Clear();
    manager.Clear();
    PlayerFixture::TearDown();
  }

  // The player at the origin and one shipped enemy `distance` ahead of him, a zombie
  // with the level's play lists when asked. Its fighter component goes to `zombie` or
  // `boss`.
  void BuildWith(const char* templateName, float distance, bool playLists) {
    const bool isZombie = std::string(templateName) == "zombie";
    extraInstances =
        std::string("<GameObject name='enemy' GameObjectTemplate='") + templateName +
        "'><Component name='CTransform'><key name='position' X='0' Y='0' Z='" + Num(-distance) +
        "'/></Component><Component name='CAnimator'><key name='animation_instance_name' "
        "value='enemy'/></Component>" +
        (isZombie && playLists
             ? "<Component name='CBerserker'><key name='target' value='player'/>"
               "<key name='playlist_pass_time' group='1' id='1'/>"
               "<key name='playlist_init' group='2' id='2'/>"
               "<key name='playlist_spot_target' group='4' id='1'/></Component>"
             : "") +
        "</GameObject>";
    Build();
    Run("main_zone = 0; FINALSCENE = 4");
    enemy = objects.GetGameObjectByName(CStringHash("enemy"));
    ASSERT_NE(enemy, nullptr) << Joined();
    figure = enemy->GetComponent<anm::CAnimator>();
    ASSERT_NE(figure, nullptr);
    zombie = enemy->GetComponent<CBerserker>();
    boss = enemy->GetComponent<CKrauser>();
    ASSERT_TRUE(isZombie ? zombie != nullptr : boss != nullptr);
    Frames(5);
  }

  const SAIState& Current() const { return zombie ? zombie->current : boss->current; }

  // Steps until the enemy's state is within [first, last], at most `seconds`.
  bool StepUntilState(int first, int last, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
      if (Current().state >= first && Current().state <= last) return true;
      Frame();
    }
    return Current().state >= first && Current().state <= last;
  }

  // The cycles the mixer blends in: empty, the figure stands in its bind pose.
  std::string Cycles() const {
    std::string names;
    CalCoreModel* core = figure->GetModel()->getCoreModel();
    for (CalAnimationCycle* cycle : figure->GetMixer()->getAnimationCycleList()) {
      if (cycle->getWeight() <= 0.0f) continue;
      for (int id = 0; id < core->getCoreAnimationCount(); ++id)
        if (core->getCoreAnimation(id) == cycle->getCoreAnimation())
          names += (names.empty() ? "" : " ") + core->getCoreAnimation(id)->getName();
    }
    return names;
  }

  // Saves now, plays three seconds on, loads, and checks the figure in every frame of
  // the two seconds after the load's own.
  void SaveAndLoad() {
    const SAIState saved = Current();
    PostScriptEvent("OnSaveCheckPoint");
    Frame();
    Frames(static_cast<int>(3.0f / kDt));
    PostScriptEvent("OnLoadCheckPoint");
    Frame();
    for (int frame = 1; frame <= static_cast<int>(2.0f / kDt); ++frame) {
      Frame();
      ASSERT_FALSE(Cycles().empty()) << "saved in (" << saved.state << ", " << saved.subState
                                     << "); frame " << frame << " after the load, in ("
                                     << Current().state << ", " << Current().subState << ")";
    }
  }

  CAIManager manager;
  obj::CGameObject* enemy = nullptr;
  anm::CAnimator* figure = nullptr;
  CBerserker* zombie = nullptr;
  CKrauser* boss = nullptr;
};

class EnemyCycles;

// What the save caught an enemy doing, and how he got into it.
struct SEnemyMoment {
  const char* name;
  const char* templateName;
  float distance;  // from the player
  void (*enter)(EnemyCycles& test);
  bool playLists = true;
};

void PrintTo(const SEnemyMoment& moment, std::ostream* out) {
  *out << moment.templateName << " " << moment.name;
}

class EnemyCycles : public RestoredCycles, public ::testing::WithParamInterface<SEnemyMoment> {
public:
  using RestoredCycles::boss;
  using RestoredCycles::Frames;
  using RestoredCycles::player;
  using RestoredCycles::StepUntilState;
  using RestoredCycles::zombie;
};

TEST_P(EnemyCycles, SavedInTheStateTheEnemyPlaysACycleAfterTheLoad) {
  BuildWith(GetParam().templateName, GetParam().distance, GetParam().playLists);
  GetParam().enter(*this);
  if (HasFatalFailure()) return;
  SaveAndLoad();
}

// A fighter in the fight, then struck (a light blow: it lives on).
void StrikeZombie(EnemyCycles& t) {
  ASSERT_TRUE(t.StepUntilState(13, 16, 3.0f));
  t.zombie->lastHitType = kX1;
  t.zombie->lastHitDamage = 1;
  t.zombie->TakeHit(t.player);
  ASSERT_EQ(t.zombie->current.state, 32);
  t.Frames(5);
}

// The boss in his stance, struck by `damage` of an X1.
void StrikeBoss(EnemyCycles& t, int damage) {
  ASSERT_TRUE(t.StepUntilState(16, 16, 3.0f));
  evn::CEventPlayerAttack attack(true, damage, kX1);
  t.boss->HandleEvent(&attack);
  t.boss->TakeHit(t.player);
}

INSTANTIATE_TEST_SUITE_P(
    SavedStates, EnemyCycles,
    ::testing::Values(
        SEnemyMoment{"PassingTime", "zombie", 30.0f,
                     [](EnemyCycles& t) {
                       ASSERT_TRUE(t.StepUntilState(7, 7, 1.0f));
                       t.Frames(30);
                     }},
        SEnemyMoment{"InAScriptedCycle", "zombie", 30.0f,
                     [](EnemyCycles& t) {
                       t.zombie->ExecuteCycle("walk_01");
                       ASSERT_TRUE(t.StepUntilState(5, 5, 1.0f));
                       t.Frames(10);
                     },
                     false},
        SEnemyMoment{"InAScriptedAction", "zombie", 30.0f,
                     [](EnemyCycles& t) {
                       t.zombie->ExecuteAction("attack_combo_01", "");
                       ASSERT_TRUE(t.StepUntilState(6, 6, 1.0f));
                       t.Frames(10);
                     },
                     false},
        SEnemyMoment{"GoingToTheTarget", "zombie", 12.0f,
                     [](EnemyCycles& t) {
                       t.zombie->RequestState(12, 0);
                       ASSERT_TRUE(t.StepUntilState(12, 12, 1.0f));
                       t.Frames(10);
                     }},
        SEnemyMoment{"Fighting", "zombie", 1.5f,
                     [](EnemyCycles& t) {
                       t.zombie->RequestState(12, 0);
                       ASSERT_TRUE(t.StepUntilState(13, 16, 3.0f));
                     }},
        SEnemyMoment{"Attacking", "zombie", 1.2f,
                     [](EnemyCycles& t) {
                       t.zombie->RequestState(12, 0);
                       ASSERT_TRUE(t.StepUntilState(17, 17, 6.0f));
                       t.Frames(10);
                     }},
        SEnemyMoment{"HitReaction", "zombie", 1.5f,
                     [](EnemyCycles& t) {
                       t.zombie->RequestState(12, 0);
                       StrikeZombie(t);
                     }},
        SEnemyMoment{"Waiting", "krauser", 20.0f, [](EnemyCycles&) {}},
        SEnemyMoment{"RunningAtThePlayer", "krauser", 20.0f,
                     [](EnemyCycles& t) {
                       t.boss->SetTarget("player");
                       ASSERT_TRUE(t.StepUntilState(12, 12, 1.0f));
                       t.Frames(10);
                     }},
        SEnemyMoment{"InHisStance", "krauser", 2.0f,
                     [](EnemyCycles& t) {
                       t.boss->SetTarget("player");
                       ASSERT_TRUE(t.StepUntilState(16, 16, 3.0f));
                     }},
        SEnemyMoment{"Attacking", "krauser", 1.2f,
                     [](EnemyCycles& t) {
                       t.boss->SetTarget("player");
                       ASSERT_TRUE(t.StepUntilState(17, 17, 6.0f));
                       t.Frames(10);
                     }},
        SEnemyMoment{"HitReaction", "krauser", 2.0f,
                     [](EnemyCycles& t) {
                       t.boss->SetTarget("player");
                       StrikeBoss(t, 1);
                       ASSERT_EQ(t.boss->current.state, 32);
                       t.Frames(5);
                     }},
        SEnemyMoment{"LyingTired", "krauser", 2.0f,
                     [](EnemyCycles& t) {
                       t.boss->SetTarget("player");
                       StrikeBoss(t, 300);
                       ASSERT_EQ(t.boss->current.state, 28);
                       ASSERT_TRUE(t.StepUntilState(29, 29, 5.0f));
                       t.Frames(5);
                     }}),
    [](const ::testing::TestParamInfo<SEnemyMoment>& info) {
      return std::string(info.param.templateName) + "_" + info.param.name;
    });

}  // namespace
}  // namespace vd
