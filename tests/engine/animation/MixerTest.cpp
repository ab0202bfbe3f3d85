/*
 * Drives a CMixer built from the level-one animation templates and checks how root motion is taken
 * out of actions, weighted across them, faded on removal, and saved and restored. The fixture sets
 * the X-rotation loading mode, loads the templates and creates a "hero" instance, keeping its
 * mixer and model. Each test starts actions or cycles, then advances time with Step. The dash
 * covers 2.4 m in 0.8 s, which is 3 m/s, so a 0.1 s step should move the root 0.3 m.
 */
#include "engine/animation/Mixer.h"

#include <gtest/gtest.h>

#include <memory>

#include <cal3d/bone.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include "engine/animation/AnimationManager.h"
#include "tests/engine/animation/AnimTestUtil.h"

namespace vd {
namespace anm {
namespace {

// The generated humanoid: "dash" moves the root 2.4 m towards +z in 0.8 s at an
// even speed, "run" is a cycle in place.
constexpr int kIdle = 0;
constexpr int kRun = 1;
constexpr int kDash = 2;
constexpr float kMixDashSpeed = 3.0f;
constexpr float kMixTol = 1e-3f;

class Mixer : public ::testing::Test {
protected:
  void SetUp() override {
    CAnimationManager::SetLoadingModeRotateX();
    ASSERT_TRUE(manager.LoadTemplates("Data/xml/level1_animation_templates.xml"));
    SAnimationInstance* instance = manager.CreateInstance("hero", "player");
    ASSERT_NE(instance, nullptr);
    mixer = instance->mixer;
    model = instance->model;
  }

  // The order matters. updateAnimation advances times and weights. updateSkeleton builds the pose
  // and, when extract is true, moves the root's horizontal motion into the mixer's pending delta.
  // takeRootTranslationDelta hands that delta back and clears it.
  CalVector Step(float dt, bool extract = true) {
    mixer->updateAnimation(dt);
    mixer->updateSkeleton(extract);
    return mixer->takeRootTranslationDelta();
  }
  // Returns nullptr once the action list is empty, so a test can see the moment an action is
  // dropped after its fade.
  CAnimationAction* Front() {
    return mixer->getAnimationActionList().empty() ? nullptr : mixer->getAnimationActionList().front();
  }
  const CalVector& RootPose() { return model->getSkeleton()->getBone(0)->getTranslation(); }

  test::CLogCapture log;
  CAnimationManager manager;
  CMixer* mixer = nullptr;
  CalModel* model = nullptr;
};

TEST_F(Mixer, ActionRootMotionIsTakenOutOfThePoseOnce) {
  ASSERT_TRUE(mixer->executeAction(kDash, 0.0f, 0.0f, 1.0f, false));
  float moved = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const CalVector d = Step(0.1f);
    // Each 0.1 s step moves 0.1 × 3 = 0.3 m along z. Height is not extracted, so y is exactly
    // zero.
    EXPECT_NEAR(d.z, 0.1f * kMixDashSpeed, kMixTol) << "step " << i;
    EXPECT_NEAR(d.x, 0.0f, kMixTol);
    EXPECT_EQ(d.y, 0.0f);
    moved += d.z;
    // The pose keeps only the root's height.
    EXPECT_EQ(RootPose().x, 0.0f);
    EXPECT_EQ(RootPose().z, 0.0f);
    EXPECT_GT(RootPose().y, 0.9f);
    // Step already took the delta, so taking it again yields nothing: motion is handed out once.
    const CalVector again = mixer->takeRootTranslationDelta();
    EXPECT_EQ(again.x, 0.0f);
    EXPECT_EQ(again.z, 0.0f);
  }
  // Four steps of 0.3 m make 1.2 m, half of the dash's 2.4 m.
  EXPECT_NEAR(moved, 1.2f, kMixTol);
}

TEST_F(Mixer, DeltasOfSeveralActionsAreWeightedAndSummed) {
  ASSERT_TRUE(mixer->executeAction(kDash, 0.0f, 0.0f, 0.25f, false));
  ASSERT_TRUE(mixer->executeAction(kDash, 0.0f, 0.0f, 0.5f, false));
  // Two dashes weighted 0.25 and 0.5 sum to 0.75, so one step gives 0.75 × 0.3 = 0.225 m.
  EXPECT_NEAR(Step(0.1f).z, 0.75f * 0.1f * kMixDashSpeed, kMixTol);
  // Untaken motion of two updates adds up, each weighted once.
  mixer->updateAnimation(0.1f);
  mixer->updateSkeleton(true);
  mixer->updateAnimation(0.1f);
  mixer->updateSkeleton(true);
  // Two updates with no take in between accumulate: 0.75 × 0.2 × 3 = 0.45 m. The take after that
  // is zero because this one cleared it.
  EXPECT_NEAR(mixer->takeRootTranslationDelta().z, 0.75f * 0.2f * kMixDashSpeed, kMixTol);
  EXPECT_EQ(mixer->takeRootTranslationDelta().z, 0.0f);
}

TEST_F(Mixer, WithoutExtractionTheRootMovesInThePose) {
  ASSERT_TRUE(mixer->executeAction(kDash, 0.0f, 0.0f, 1.0f, false));
  // With extract false the delta stays zero. After 0.4 s the root bone itself sits 0.4 × 3 = 1.2 m
  // along z.
  const CalVector d = Step(0.4f, false);
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.z, 0.0f);
  EXPECT_NEAR(RootPose().z, 0.4f * kMixDashSpeed, kMixTol);
}

TEST_F(Mixer, CyclesKeepTheirRootTranslation) {
  ASSERT_TRUE(mixer->blendCycle(kRun, 1.0f, 0.0f));
  for (int i = 0; i < 5; ++i) {
    const CalVector d = Step(0.1f);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, 0.0f);
  }
  EXPECT_TRUE(mixer->clearCycle(kRun, 0.0f));
  EXPECT_FALSE(mixer->blendCycle(99, 1.0f, 0.0f));
}

// Fade-out of an action 0.1 s before its end.
TEST_F(Mixer, RemovalFadesUntilTheEndOrBeyondIt) {
  struct Case {
    bool beyondEnd;
    float expectedFade;
  };
  // The dash lasts 0.8 s, so after 0.7 s only 0.1 s remains. A 0.3 s fade that must end by then
  // shrinks to 0.1 s, while one allowed beyond the end keeps 0.3 s. The end time becomes 0.7 plus
  // that fade.
  for (const Case& c : {Case{false, 0.1f}, Case{true, 0.3f}}) {
    SCOPED_TRACE(c.beyondEnd ? "beyond end" : "until end");
    ASSERT_TRUE(mixer->executeAction(kDash, 0.0f, 0.0f, 1.0f, false));
    Step(0.7f);
    ASSERT_TRUE(mixer->removeAction(kDash, 0.3f, c.beyondEnd));
    CAnimationAction* action = Front();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->getState(), CalAnimation::STATE_OUT);
    EXPECT_NEAR(action->getDelayOut(), c.expectedFade, kMixTol);
    EXPECT_NEAR(action->getEndTime(), 0.7f + c.expectedFade, kMixTol);
    Step(0.05f);
    // Weight falls linearly over the fade. After 0.05 s it is 0.5 of a 0.1 s fade and about 0.833
    // of a 0.3 s fade.
    EXPECT_NEAR(action->getWeight(), (c.expectedFade - 0.05f) / c.expectedFade, kMixTol);
    // Stopping 0.01 s short of the fade's end keeps the action. The next 0.02 s passes the end,
    // and the action is removed.
    Step(c.expectedFade - 0.05f - 0.01f);
    EXPECT_EQ(Front(), action) << "still fading";
    Step(0.02f);
    EXPECT_EQ(Front(), nullptr);
  }
}

TEST_F(Mixer, ALockedActionFadesFromItsHeldWeight) {
  // The action is locked at weight 0.8. After 1.5 s, well past its 0.8 s length, it holds its last
  // frame, reports STATE_STOPPED at time 0.8 and keeps its weight.
  ASSERT_TRUE(mixer->executeAction(kDash, 0.0f, 0.0f, 0.8f, true));
  Step(1.0f);
  Step(0.5f);
  CAnimationAction* action = Front();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->getState(), CalAnimation::STATE_STOPPED);
  EXPECT_FLOAT_EQ(action->getTime(), 0.8f);
  EXPECT_FLOAT_EQ(action->getWeight(), 0.8f);
  ASSERT_TRUE(mixer->removeAction(kDash, 0.2f, true));
  Step(0.1f);
  // The 0.2 s fade starts from the held 0.8, not from 1, so halfway through it is 0.4.
  EXPECT_NEAR(action->getWeight(), 0.4f, kMixTol);
  Step(0.1f);
  EXPECT_EQ(Front(), nullptr);
}

TEST_F(Mixer, RootMotionFadesWithARemovedAction) {
  ASSERT_TRUE(mixer->executeAction(kDash, 0.0f, 0.0f, 1.0f, false));
  Step(0.2f);
  ASSERT_TRUE(mixer->removeAction(kDash, 0.4f, true));
  // Removed at 0.2 s with a 0.4 s fade, the weight at the end of each 0.1 s step is 0.75, 0.5,
  // 0.25, then 0. Each step's delta is that weight times 0.3 m.
  const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
  for (float weight : expected) EXPECT_NEAR(Step(0.1f).z, weight * 0.1f * kMixDashSpeed, kMixTol) << weight;
  EXPECT_EQ(Front(), nullptr);
}

TEST_F(Mixer, RemovingWhatDoesNotRunChangesNothing) {
  EXPECT_FALSE(mixer->removeAction(kDash, 0.2f, false));
  // Unknown id 42 is refused by both removeAction and executeAction. Removing the dash while only
  // the idle runs leaves the idle untouched.
  EXPECT_FALSE(mixer->removeAction(42, 0.0f, false));
  EXPECT_FALSE(mixer->executeAction(42, 0.0f, 0.0f));
  ASSERT_TRUE(mixer->executeAction(kIdle, 0.1f, 0.1f));
  EXPECT_FALSE(mixer->removeAction(kDash, 0.2f, false));
  EXPECT_EQ(mixer->getAnimationActionList().size(), 1u);
  // No fade: gone at once.
  EXPECT_TRUE(mixer->removeAction(kIdle, 0.0f, false));
  EXPECT_TRUE(mixer->getAnimationActionList().empty());
}

// A saved state put back plays on as it would have from where it was saved, whatever
// was started, stopped or played meanwhile.
TEST_F(Mixer, ARestoredStatePlaysOnAsFromWhereItWasSaved) {
  ASSERT_TRUE(mixer->blendCycle(kRun, 1.0f, 0.2f));
  ASSERT_TRUE(mixer->executeAction(kDash, 0.1f, 0.1f, 0.5f, false));
  Step(0.1f);
  Step(0.15f);
  // The state is saved 0.25 s in, with the run cycle and the dash action both playing. The next
  // step's delta, time and bone-1 rotation are recorded as the reference for the replay.
  const std::unique_ptr<CMixerState> saved = mixer->saveState();
  const CalQuaternion savedPose = model->getSkeleton()->getBone(1)->getRotationAbsolute();
  const CalVector delta = Step(0.1f);
  const float time = mixer->getAnimationTime();
  const CalQuaternion pose = model->getSkeleton()->getBone(1)->getRotationAbsolute();

  // Meanwhile: the action ends, the run stops, the idle starts, time passes.
  ASSERT_TRUE(mixer->clearCycle(kRun, 0.0f));
  ASSERT_TRUE(mixer->blendCycle(kIdle, 1.0f, 0.0f));
  for (int i = 0; i < 12; ++i) Step(0.1f);
  // By now 1.55 s have passed, so the 0.8 s dash has ended and left the list.
  ASSERT_TRUE(mixer->getAnimationActionList().empty());

  mixer->restoreState(*saved);
  EXPECT_EQ(mixer->getAnimationActionList().size(), 1u);
  EXPECT_EQ(mixer->getAnimationCycleList().size(), 1u);
  const CalQuaternion restoredPose = model->getSkeleton()->getBone(1)->getRotationAbsolute();
  // Restoring rebuilds the pose at once: bone 1 matches the saved rotation before any step.
  EXPECT_EQ(restoredPose.w, savedPose.w);
  EXPECT_EQ(restoredPose.x, savedPose.x);
  const CalVector again = Step(0.1f);
  // Exact equality: the replayed step must reproduce time, root delta and pose bit for bit.
  EXPECT_EQ(mixer->getAnimationTime(), time);
  EXPECT_EQ(again.z, delta.z);
  const CalQuaternion replayed = model->getSkeleton()->getBone(1)->getRotationAbsolute();
  EXPECT_EQ(replayed.w, pose.w);
  EXPECT_EQ(replayed.x, pose.x);
  EXPECT_EQ(replayed.y, pose.y);
  EXPECT_EQ(replayed.z, pose.z);
  // The cycles are found by their ids again: the run is cleared, the idle is new.
  ASSERT_TRUE(mixer->clearCycle(kRun, 0.0f));
  ASSERT_TRUE(mixer->blendCycle(kIdle, 1.0f, 0.0f));
  Step(0.1f);
  EXPECT_EQ(mixer->getAnimationCycleList().size(), 1u);
}

}  // namespace
}  // namespace anm
}  // namespace vd
