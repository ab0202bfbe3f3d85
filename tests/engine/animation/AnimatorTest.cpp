/*
 * Tests CAnimator against the 'player' template from the level's templates file. Each test builds
 * a game object through the fixture's Make, which parses an XML component from the given keys,
 * optionally adds a transform and a fake collider, then adds and initialises the animator the
 * object owns. The tests drive ExecuteAction, BlendCycle, ClearCycle and Update, then check the
 * mixer's lists, where the transform or collider ends up, bone queries and logged messages. SetUp
 * installs a mesh-attached hook that records into a global list, and TearDown removes it so the
 * hook never outlives the fixture.
 */
#include "engine/animation/Animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <cal3d/animation_cycle.h>
#include <cal3d/bone.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>
#include <rapidxml/rapidxml.hpp>

#include "engine/animation/AnimationManager.h"
#include "engine/animation/Mixer.h"
#include "engine/core/EngineNames.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"
#include "tests/engine/animation/AnimTestUtil.h"

namespace vd {
namespace anm {
namespace {

// Tolerance for positions and bone coordinates that build up over several frames of float
// arithmetic.
constexpr float kTol = 2e-3f;
// Tests turn elapsed dash time into expected travel with this speed, e.g. 4 updates of 0.1 s give
// 0.4 s × 3 = 1.2 m.
constexpr float kDashSpeed = 3.0f;  // the generated "dash" moves the root 2.4 m in 0.8 s

// Stands in for the character collider: it takes the root motion and records it.
class CFakeCollider : public obj::CComponent<CFakeCollider>, public IRootMotionTarget {
public:
  // Reports the character collider's class name; the root-motion test expects the animator to take
  // this fake as its target because of it.
  static const CStringHash& GetClassName() { return SH_CCharacterCollider; }
  // The component interface gets no-ops here: nothing to load, content is always present, and Init
  // and Update always succeed.
  void Load(rapidxml::xml_node<>*) override {}
  bool HasContent() override { return true; }
  bool Update(float) override { return true; }
  bool Init() override { return true; }
  void Reset() override {}
  // Both the sum and the count are kept, so a test can check the total travel and that one frame
  // gave exactly one call.
  void AddDisplacement(const plat::Vec3& d) override {
    position += d;
    ++calls;
  }
  plat::Vec3 position;
  int calls = 0;
};

// One entry per hook call, in call order; SetUp empties it so each test sees only its own
// attachments.
std::vector<std::string> g_attached;
// Appends the name followed by " mesh" when a mesh pointer came with it, or " null" when it did
// not, e.g. "humanoid.xmf mesh".
void RecordAttach(CAnimator&, CalCoreMesh* mesh, const CStringHash& name) {
  g_attached.push_back(std::string(name.c_str()) + (mesh ? " mesh" : " null"));
}

class Animator : public ::testing::Test {
protected:
  void SetUp() override {
    CAnimationManager::SetLoadingModeRotateX();
    // The templates are read before any test calls Make; a failed load ends the test here instead
    // of failing later inside Init.
    ASSERT_TRUE(manager.LoadTemplates("Data/xml/level1_animation_templates.xml"));
    g_attached.clear();
    SetMeshAttachedHook(RecordAttach);
  }
  // Removing the hook keeps later tests, or code outside this fixture, from writing into
  // g_attached.
  void TearDown() override { SetMeshAttachedHook(nullptr); }

  // An object with an animator loaded from keys and, optionally, movers.
  CAnimator* Make(const std::string& keys, bool transform = true, bool collider = false) {
    // Assigning a new object releases the previous one along with its components, so a loop that
    // calls Make repeatedly gets a fresh animator on each pass and the earlier raw pointers go
    // stale.
    object = std::make_unique<obj::CGameObject>();
    if (transform) {
      this->transform = new gfx::CTransform();
      // The world matrix is computed once before the animator sees the transform, so it holds a
      // defined identity from the start.
      this->transform->UpdateMatrix();
      // Added before the animator so the animator's Init can find it; the first test expects
      // GetTransform to return this pointer.
      object->AddComponent(this->transform);
    }
    if (collider) {
      this->collider = new CFakeCollider();
      object->AddComponent(this->collider);
    }
    // The keys become children of a CAnimator component node, matching the form Load reads.
    std::string xml = "<Component class='CAnimator'>" + keys + "</Component>";
    std::vector<char> buffer(xml.begin(), xml.end());
    // rapidxml parses in place and needs a writable, NUL-terminated buffer. The buffer and
    // document both end with Make, so Load must copy anything it keeps.
    buffer.push_back('\0');
    rapidxml::xml_document<> doc;
    doc.parse<0>(buffer.data());
    CAnimator* animator = new CAnimator();
    animator->Load(doc.first_node());
    object->AddComponent(animator);
    // Init is expected to succeed even when the keys name no mesh; the no-model test relies on
    // this.
    EXPECT_TRUE(animator->Init());
    return animator;
  }
  // The keys come before `extra`, so a key that `extra` repeats is read later than these.
  static std::string Hero(const char* extra = "") {
    return std::string(
               "<key name='animation' value='player'/><key name='animation_instance_name' value='hero'/>"
               "<key name='mesh' value='humanoid.xmf'/>") +
           extra;
  }

  test::CLogCapture log;
  // Members are destroyed in reverse order, so the object and its animator go before the manager,
  // and the log capture goes last.
  CAnimationManager manager;
  std::unique_ptr<obj::CGameObject> object;
  // Both pointers refer to components owned by `object` and stay valid only until the next Make.
  gfx::CTransform* transform = nullptr;
  CFakeCollider* collider = nullptr;
};

TEST_F(Animator, InitMakesTheInstanceAndResetDestroysIt) {
  CAnimator* animator = Make(Hero());
  EXPECT_EQ(animator->GetTemplateId(), CStringHash("player"));
  EXPECT_EQ(animator->GetInstanceName(), CStringHash("hero"));
  // No 'static' key is given, so this is the default.
  EXPECT_TRUE(animator->isStatic) << "an animator is static unless its keys say otherwise";
  ASSERT_NE(animator->GetModel(), nullptr);
  EXPECT_EQ(animator->GetModel()->getVectorMesh().size(), 1u);
  // Exactly one hook call, with the mesh loaded.
  EXPECT_EQ(g_attached, std::vector<std::string>{"humanoid.xmf mesh"});
  EXPECT_EQ(animator->GetTransform(), transform);
  EXPECT_EQ(animator->GetRootMotionTarget(), nullptr);
  // An animator that did not make the model (a template's, or one whose instance
  // name was taken) leaves it alone.
  CAnimator second;
  // The copy takes the instance name 'hero', which the first animator already made, so its Init
  // logs the clash and still returns true.
  second.CopyFrom(*animator);
  EXPECT_TRUE(second.Init());
  EXPECT_TRUE(log.sink->Contains("hero", "exists already"));
  second.Reset();
  CAnimator copy;
  copy.CopyFrom(*animator);
  // This copy was never initialised; its Reset must not destroy the model the first animator made.
  copy.Reset();
  EXPECT_NE(manager.GetModel("hero"), nullptr);
  animator->Reset();
  // Only the animator that created the instance removes it from the manager on Reset.
  EXPECT_EQ(manager.GetModel("hero"), nullptr);
}

TEST_F(Animator, WithoutAModelEverythingIsANoOp) {
  // There is no mesh key, so no model is made; 'static' is off, so any root motion would move the
  // transform.
  CAnimator* animator = Make("<key name='animation' value='player'/><key name='static' value='0'/>");
  EXPECT_EQ(animator->GetModel(), nullptr);
  // With no model, BlendCycle reports failure as -1 and every other call returns a neutral value:
  // empty lists, zero vectors, a zero duration and a successful Update.
  EXPECT_EQ(animator->BlendCycle("idle", 1.0f, 0.0f, 0.0f), -1);
  animator->ExecuteAction("dash", 1.0f, 0.0f, 0.0f, false);
  EXPECT_TRUE(animator->GetActions().empty());
  animator->ClearActions();
  EXPECT_TRUE(animator->Update(0.1f));
  EXPECT_EQ(transform->position, plat::Vec3());
  EXPECT_EQ(animator->GetBoneTranslation("Bip01 Head"), plat::Vec3());
  EXPECT_EQ(animator->GetAnimationDuration("idle"), 0.0f);
}

TEST_F(Animator, UnknownAnimationNamesAreLoggedNoOps) {
  CAnimator* animator = Make(Hero());
  animator->ExecuteAction("fly", 1.0f, 0.0f, 0.0f, false);
  EXPECT_TRUE(animator->GetMixer()->getAnimationActionList().empty());
  EXPECT_TRUE(animator->GetActions().empty());
  EXPECT_EQ(animator->BlendCycle("swim", 1.0f, 0.0f, 0.0f), -1);
  EXPECT_TRUE(animator->GetMixer()->getAnimationCycleList().empty());
  EXPECT_EQ(animator->GetCurrentCycleId(), -1);
  EXPECT_TRUE(log.sink->Contains("fly"));
  EXPECT_TRUE(log.sink->Contains("swim"));
  // Both the empty name and the null pointer are accepted without adding an action to the mixer.
  animator->ExecuteAnimationAction("", 1.0f, 0.0f, 0.0f, false);
  animator->ExecuteAnimationAction(nullptr, 1.0f, 0.0f, 0.0f, false);
  EXPECT_TRUE(animator->GetMixer()->getAnimationActionList().empty());
}

TEST_F(Animator, RootMotionMovesTheObjectAlongItsAxes) {
  // The later 'static' key wins, so the animator ends up non-static.
  CAnimator* animator = Make(Hero("<key name='static' value='1'/><key name='static' value='0'/>"));
  ASSERT_FALSE(animator->isStatic);
  // Turned and scaled by 2: the animation's +z is the object's third world row.
  transform->scale = plat::Vec3(2, 2, 2);
  transform->SetYaw(1.2f);
  // The third row of the world matrix is the object's z axis with the scale included, so its
  // squared length is 2² = 4.
  const plat::Vec3 zAxis(transform->world(2, 0), transform->world(2, 1), transform->world(2, 2));
  ASSERT_NEAR(zAxis.x * zAxis.x + zAxis.y * zAxis.y + zAxis.z * zAxis.z, 4.0f, kTol);
  animator->ExecuteAction("dash", 1.0f, 0.0f, 0.0f, false);
  // 4 × 0.1 s of the dash is 1.2 m along the animation's +z. Since zAxis has length 2, the
  // expected world travel is 2.4 m, so root motion is scaled and turned by the transform.
  for (int i = 0; i < 4; ++i) animator->Update(0.1f);
  const plat::Vec3 expected = zAxis * (0.4f * kDashSpeed);
  EXPECT_NEAR(transform->position.x, expected.x, kTol);
  // Yaw turns about y only, so the dash gains no height.
  EXPECT_NEAR(transform->position.y, 0.0f, kTol);
  EXPECT_NEAR(transform->position.z, expected.z, kTol);
  // The matrix follows the position.
  EXPECT_NEAR(transform->world(3, 0), transform->position.x, 1e-5f);
  EXPECT_NEAR(transform->world(3, 2), transform->position.z, 1e-5f);
}

TEST_F(Animator, TheCharacterColliderTakesTheRootMotionWhenThereIsOne) {
  CAnimator* animator = Make(Hero("<key name='static' value='0'/>"), true, true);
  EXPECT_EQ(animator->GetRootMotionTarget(), static_cast<IRootMotionTarget*>(collider));
  animator->ExecuteAnimationAction("dash", 1.0f, 0.0f, 0.0f, false);
  animator->Update(0.2f);
  // 0.2 s × 3 m/s = 0.6 m, in the collider's z because the transform was left at identity.
  EXPECT_NEAR(collider->position.z, 0.2f * kDashSpeed, kTol);
  EXPECT_EQ(collider->calls, 1) << "one displacement per frame";
  EXPECT_EQ(transform->position, plat::Vec3()) << "the collider moves the object";
}

TEST_F(Animator, AStaticAnimatorNeverMovesItsObject) {
  CAnimator* animator = Make(Hero());
  animator->ExecuteAction("dash", 1.0f, 0.0f, 0.0f, false);
  animator->ExecuteAction("dash", 0.5f, 0.1f, 0.1f, true);
  // 10 × 0.05 s = 0.5 s of two overlapping dashes, none of which moves the static object.
  for (int i = 0; i < 10; ++i) animator->Update(0.05f);
  EXPECT_EQ(transform->position, plat::Vec3());
  // The root translation stays in the pose instead.
  EXPECT_GT(animator->GetBoneTranslation("Bip01").z, 0.5f);
  animator->SetStatic(false);
  // After SetStatic(false), the very next frame hands the root motion to the transform.
  animator->Update(0.05f);
  EXPECT_GT(transform->position.z, 0.0f);
}

TEST_F(Animator, SubStepsAndBoneSamples) {
  struct Case {
    bool subStepping;
    float dt, stepTime;
    int steps;  // sub-steps, each with one sample
  };
  // 1/30 s cut into 1/240 s steps gives 8. 0.5 s at 1/60 s would be 30 steps but expects 10, so
  // the count is capped. 0.001 s, shorter than one step, still gives 1. Without sub-stepping there
  // are none.
  const Case cases[] = {
      {true, 1.0f / 30.0f, 1.0f / 240.0f, 8},
      {true, 0.5f, 1.0f / 60.0f, 10},
      {true, 0.001f, 1.0f / 240.0f, 1},
      {false, 0.1f, 1.0f / 240.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dt " << c.dt << " step " << c.stepTime);
    CAnimator* animator = Make(Hero());
    animator->subStepping = c.subStepping;
    animator->subStepTime = c.stepTime;
    animator->AddSampledBone("Bone06");
    animator->AddSampledBone("Bip01 L Hand");
    // An unknown bone is still registered and sampled; its samples are all zero vectors.
    animator->AddSampledBone("no such bone");
    animator->ExecuteAction("attack", 1.0f, 0.0f, 0.0f, true);
    ASSERT_TRUE(animator->Update(c.dt));
    // The update count is one per sub-step plus one for the remainder of the frame, e.g. 8 + 1 =
    // 9.
    EXPECT_EQ(animator->GetLastUpdateCount(), c.steps + 1) << "sub-steps plus the rest";
    // However it is cut, the frame advances the animation by dt.
    EXPECT_NEAR(animator->GetMixer()->getAnimationActionList().front()->getTime(), c.dt, 1e-5f);
    // A lowercase query finds "Bone06", so sample lookup ignores case.
    const std::vector<plat::Vec3>* tip = animator->GetBoneSamples("bone06");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(static_cast<int>(tip->size()), c.steps);
    EXPECT_EQ(static_cast<int>(animator->GetBoneSamples("Bip01 L Hand")->size()), c.steps);
    for (const plat::Vec3& p : *animator->GetBoneSamples("no such bone")) EXPECT_EQ(p, plat::Vec3());
    // A bone never added has no sample list, as opposed to an empty one.
    EXPECT_EQ(animator->GetBoneSamples("Bone05"), nullptr);
    if (c.steps == 8) {
      // The sword moves between samples; the last sample is the pose after the
      // last sub-step.
      EXPECT_NE((*tip)[0], (*tip)[7]);
    }
    // The next update replaces the samples.
    if (c.subStepping) {
      animator->Update(c.dt);
      // The pointer taken before this Update still reads the same count, so the samples are
      // replaced in the same vector rather than appended.
      EXPECT_EQ(static_cast<int>(tip->size()), c.steps);
    }
  }
}

// A frame time that is no number takes one sub-step (its step count was an undefined
// conversion); "static" past the int range is on (atoi could wrap it to 0).
TEST_F(Animator, AFrameTimeThatIsNoNumberTakesOneSubStep) {
  // 4294967296 is 2³², one past the 32-bit unsigned range.
  CAnimator* animator = Make(Hero("<key name='static' value='4294967296'/>"));
  EXPECT_TRUE(animator->isStatic);
  animator->subStepping = true;
  animator->subStepTime = 1.0f / 240.0f;
  // Update still succeeds on a NaN frame time.
  ASSERT_TRUE(animator->Update(std::nanf("")));
  EXPECT_EQ(animator->GetLastUpdateCount(), 2);
}

TEST_F(Animator, CyclesBlendOnlyOnChange) {
  CAnimator* animator = Make(Hero());
  CMixer* mixer = animator->GetMixer();
  // BlendCycle returns the cycle's id: 0 for idle here and 1 for run below.
  EXPECT_EQ(animator->BlendCycle("idle", 1.0f, 0.0f, 0.0f), 0);
  animator->Update(0.1f);
  animator->Update(0.1f);
  const float weight = mixer->getAnimationCycleList().front()->getWeight();
  EXPECT_NEAR(weight, 1.0f, 1e-5f);
  // The same cycle again: not even its weight changes.
  EXPECT_EQ(animator->BlendCycle("idle", 0.2f, 0.0f, 0.0f), 0);
  animator->Update(0.1f);
  EXPECT_NEAR(mixer->getAnimationCycleList().front()->getWeight(), weight, 1e-5f);
  // Clearing a cycle that is not the current one does nothing.
  EXPECT_EQ(animator->ClearCycle("run", 0.0f), 1);
  EXPECT_EQ(animator->GetCurrentCycleId(), 0);
  // A new cycle fades the old one out.
  EXPECT_EQ(animator->BlendCycle("run", 1.0f, 0.05f, 0.25f), 1);
  EXPECT_EQ(animator->GetCurrentCycleName(), CStringHash("run"));
  EXPECT_EQ(mixer->getAnimationCycleList().size(), 2u);
  // 10 × 0.05 s = 0.5 s is enough for the old idle cycle to fade out and leave the mixer.
  for (int i = 0; i < 10; ++i) animator->Update(0.05f);
  EXPECT_EQ(mixer->getAnimationCycleList().size(), 1u);
  EXPECT_EQ(animator->ClearCycle("run", 0.0f), 1);
  EXPECT_EQ(animator->GetCurrentCycleId(), -1);
  EXPECT_TRUE(animator->GetCurrentCycleName().IsNoName());
  // The duration is read from the template, so it is available even with no cycle playing.
  EXPECT_NEAR(animator->GetAnimationDuration("run"), 0.8f, 1e-5f);
}

TEST_F(Animator, ActionListsFollowTheMixer) {
  CAnimator* animator = Make(Hero());
  CMixer* mixer = animator->GetMixer();
  animator->ExecuteAction("attack", 1.0f, 0.1f, 0.1f, false);
  // The same action started twice gives two list entries and two mixer actions.
  animator->ExecuteAction("attack", 1.0f, 0.1f, 0.1f, false);
  // The final true makes this a locked action, which goes in its own list, so 2 + 1 mixer actions
  // = 3.
  animator->ExecuteAction("dash", 1.0f, 0.1f, 0.1f, true);
  EXPECT_EQ(animator->GetActions().size(), 2u);
  EXPECT_EQ(animator->GetLockedActions().size(), 1u);
  EXPECT_EQ(mixer->getAnimationActionList().size(), 3u);
  // Both starts of one name are removed: two removals.
  animator->ClearActions();
  EXPECT_TRUE(animator->GetActions().empty());
  EXPECT_EQ(mixer->getAnimationActionList().size(), 1u);
  // The locked action is not dropped at once: it stays in the mixer in its fade-out state.
  animator->RemoveLockedAction("dash", 0.2f, true);
  EXPECT_TRUE(animator->GetLockedActions().empty());
  EXPECT_EQ(mixer->getAnimationActionList().front()->getState(), CalAnimation::STATE_OUT);
  // A list entry whose name cannot be resolved still leaves.
  animator->ExecuteAction("attack", 1.0f, 0.0f, 0.0f, false);
  // With the instance destroyed, the name can no longer be looked up, yet ClearActions must still
  // empty the list.
  manager.DestroyInstance("hero");
  animator->ClearActions();
  EXPECT_TRUE(animator->GetActions().empty());
}

TEST_F(Animator, BoneTransformsOfThePose) {
  CAnimator* animator = Make(Hero());
  // A zero-length update poses the rest pose without advancing any animation.
  animator->Update(0.0f);
  const plat::Vec3 head = animator->GetBoneTranslation("Bip01 Head");
  EXPECT_NEAR(head.x, 0.0f, kTol);
  EXPECT_NEAR(head.y, 1.6f, kTol);
  EXPECT_NEAR(head.z, 0.0f, kTol);
  plat::Vec3 hand;
  animator->GetBoneTranslation(hand, "Bip01 L Hand");
  EXPECT_NEAR(hand.y, 0.95f, kTol);
  EXPECT_EQ(animator->GetBoneTranslation("Bip01 Tail"), plat::Vec3());
  // An unknown bone gives the identity quaternion (x, y, z, w) = (0, 0, 0, 1).
  EXPECT_EQ(animator->GetBoneRotation("Bip01 Tail"), plat::Vec4(0, 0, 0, 1));
  const CalQuaternion& library =
      animator->GetModel()->getSkeleton()->getBone(0)->getRotationAbsolute();
  const plat::Vec4 ours = animator->GetBoneRotation("Bip01");
  // x, y and z are passed through unchanged, but w is negated relative to cal3d's absolute
  // rotation.
  EXPECT_EQ(ours, plat::Vec4(library.x, library.y, library.z, -library.w));
}

TEST_F(Animator, CheckpointRestoreStartsFromRestWhenAsked) {
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset on checkpoint" : "keep");
    // Make replaces the object on each pass, so the two modes do not share state.
    CAnimator* animator = Make(Hero());
    animator->ResetOnCheckPoint(reset);
    animator->BlendCycle("idle", 1.0f, 0.0f, 0.0f);
    animator->ExecuteAction("attack", 1.0f, 0.0f, 0.0f, false);
    animator->SaveCheckPoint();
    animator->ExecuteAction("dash", 1.0f, 0.0f, 0.0f, true);
    // With reset on, loading the checkpoint empties the cycle, both action lists and the mixer.
    // With it off, the state saved before the dash comes back and the locked dash is gone.
    animator->LoadCheckPoint();
    if (reset) {
      EXPECT_EQ(animator->GetCurrentCycleId(), -1);
      EXPECT_TRUE(animator->GetActions().empty());
      EXPECT_TRUE(animator->GetLockedActions().empty());
      EXPECT_TRUE(animator->GetMixer()->getAnimationActionList().empty());
    } else {
      EXPECT_EQ(animator->GetCurrentCycleName(), CStringHash("idle"));
      ASSERT_EQ(animator->GetActions().size(), 1u);
      EXPECT_STREQ(animator->GetActions()[0].Get().c_str(), "attack");
      EXPECT_TRUE(animator->GetLockedActions().empty());
    }
  }
}

TEST_F(Animator, CopiesKeepTheirNamesAfterTheXmlIsGone) {
  // Never initialised, so no instance is made and nothing needs a Reset.
  CAnimator source;
  {
    std::string xml = "<Component>" + Hero() + "</Component>";
    std::vector<char> buffer(xml.begin(), xml.end());
    buffer.push_back('\0');
    rapidxml::xml_document<> doc;
    doc.parse<0>(buffer.data());
    source.Load(doc.first_node());
    // The buffer is overwritten before it goes out of scope, so any name still pointing into it
    // would read 'x's instead of the keys.
    std::fill(buffer.begin(), buffer.end(), 'x');
  }
  CAnimator copy;
  copy.CopyFrom(source);
  EXPECT_STREQ(copy.GetTemplateId().c_str(), "player");
  EXPECT_STREQ(copy.GetInstanceName().c_str(), "hero");
  EXPECT_STREQ(copy.GetMeshName().c_str(), "humanoid.xmf");
}

}  // namespace
}  // namespace anm
}  // namespace vd
