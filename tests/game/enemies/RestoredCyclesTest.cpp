// The shipped zombie and boss, with their own figures, brought back by a checkpoint
// load: whatever state the save caught them in, they play a cycle from the frame
// after the load on, never the bare skeleton.
#include <gtest/gtest.h>

#include <string>

#include <cal3d/animation_cycle.h>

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

  // How many cycles the mixer blends in: with none the figure stands in its bind pose.
  int BlendedCycles() const {
    int blended = 0;
    for (CalAnimationCycle* cycle : figure->GetMixer()->getAnimationCycleList())
      blended += cycle->getWeight() > 0.0f ? 1 : 0;
    return blended;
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
      ASSERT_GT(BlendedCycles(), 0) << "saved in (" << saved.state << ", " << saved.subState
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

// What the save caught an enemy doing: how he was set going, and the states he is
// saved in once he reaches one of them.
struct SEnemyMoment {
  const char* name;
  const char* templateName;
  float distance;  // from the player
  void (*start)(EnemyCycles& test);
  int first, last;
  bool playLists = true;
};

void PrintTo(const SEnemyMoment& moment, std::ostream* out) {
  *out << moment.templateName << " " << moment.name;
}

class EnemyCycles : public RestoredCycles, public ::testing::WithParamInterface<SEnemyMoment> {
public:
  // The enemy goes for the player.
  void Fight() {
    if (zombie)
      zombie->RequestState(12, 0);
    else
      boss->SetTarget("player");
  }
  // In the fight, a blow of `damage` from an X1.
  void Strike(int damage) {
    Fight();
    ASSERT_TRUE(StepUntilState(13, 16, 3.0f));
    if (zombie) {
      zombie->lastHitType = kX1;
      zombie->lastHitDamage = damage;
      zombie->TakeHit(player);
    } else {
      evn::CEventPlayerAttack attack(true, damage, kX1);
      boss->HandleEvent(&attack);
      boss->TakeHit(player);
    }
  }
  void ExecuteCycle() { zombie->ExecuteCycle("walk_01"); }
  void ExecuteAction() { zombie->ExecuteAction("attack_combo_01", ""); }
};

TEST_P(EnemyCycles, SavedInTheStateTheEnemyPlaysACycleAfterTheLoad) {
  const SEnemyMoment& moment = GetParam();
  BuildWith(moment.templateName, moment.distance, moment.playLists);
  moment.start(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StepUntilState(moment.first, moment.last, 6.0f))
      << "in (" << Current().state << ", " << Current().subState << ")";
  Frame();  // the state's entry runs
  SaveAndLoad();
}

void Stand(EnemyCycles&) {}
void Fight(EnemyCycles& t) { t.Fight(); }
void Cycle(EnemyCycles& t) { t.ExecuteCycle(); }
void Action(EnemyCycles& t) { t.ExecuteAction(); }
void LightBlow(EnemyCycles& t) { t.Strike(1); }
void HeavyBlow(EnemyCycles& t) { t.Strike(300); }  // fells the boss

INSTANTIATE_TEST_SUITE_P(
    SavedStates, EnemyCycles,
    ::testing::Values(SEnemyMoment{"PassingTime", "zombie", 30.0f, Stand, 7, 7},
                      SEnemyMoment{"InAScriptedCycle", "zombie", 30.0f, Cycle, 5, 5, false},
                      SEnemyMoment{"InAScriptedAction", "zombie", 30.0f, Action, 6, 6, false},
                      SEnemyMoment{"GoingToTheTarget", "zombie", 12.0f, Fight, 12, 12},
                      SEnemyMoment{"Fighting", "zombie", 1.5f, Fight, 13, 16},
                      SEnemyMoment{"Attacking", "zombie", 1.2f, Fight, 17, 17},
                      SEnemyMoment{"HitReaction", "zombie", 1.5f, LightBlow, 32, 32},
                      SEnemyMoment{"Waiting", "krauser", 20.0f, Stand, 1, 7},
                      SEnemyMoment{"RunningAtThePlayer", "krauser", 20.0f, Fight, 12, 12},
                      SEnemyMoment{"InHisStance", "krauser", 2.0f, Fight, 16, 16},
                      SEnemyMoment{"Attacking", "krauser", 1.2f, Fight, 17, 17},
                      SEnemyMoment{"HitReaction", "krauser", 2.0f, LightBlow, 32, 32},
                      SEnemyMoment{"LyingTired", "krauser", 2.0f, HeavyBlow, 29, 29}),
    [](const ::testing::TestParamInfo<SEnemyMoment>& info) {
      return std::string(info.param.templateName) + "_" + info.param.name;
    });

}  // namespace
}  // namespace vd
