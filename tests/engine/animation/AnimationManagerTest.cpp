/*
 * Tests the animation manager with template XML files: loading them, finding templates and their
 * mesh and animation ids, building instances whose mixer is installed on their model, and
 * destroying them. Each test gets a fresh manager and a log capture from the fixture, and the
 * loading mode is set before any load. Failures are checked both by return values and by the text
 * the log sink holds. Temporary XML files carry the process id in their path. The last test runs
 * loads on a second thread while the main thread drives a mixer under the manager's lock.
 */
#include "engine/animation/AnimationManager.h"
#include "engine/animation/Mixer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <cal3d/coreanimation.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coremesh.h>
#include <cal3d/mixer.h>
#include <cal3d/model.h>

#include "tests/engine/animation/AnimTestUtil.h"

namespace vd {
namespace anm {
namespace {

// Relative to the working directory, so the tests must run where Data/ is found; several tests
// load this level file.
constexpr const char* kLevel1 = "Data/xml/level1_animation_templates.xml";

// Builds /tmp/hm_anim_<pid>_<name>: pid 4242 and "repeat.xml" give /tmp/hm_anim_4242_repeat.xml,
// so test processes running at once write separate files.
std::string TempPath(const char* name) {
  return std::string("/tmp/hm_anim_") + std::to_string(getpid()) + "_" + name;
}

class AnimationTemplates : public ::testing::Test {
protected:
  // Runs before each test body, so the rotate-X loading mode is in force for every LoadTemplates
  // call in the tests.
  void SetUp() override { CAnimationManager::SetLoadingModeRotateX(); }
  // Declared before the manager: members are built in declaration order and destroyed in reverse,
  // so the capture outlives the manager and sees what it logs while being destroyed.
  test::CLogCapture log;
  CAnimationManager manager;
};

TEST_F(AnimationTemplates, LevelFileLoadsTheHumanoidAndMakesInstances) {
  ASSERT_TRUE(manager.LoadTemplates(kLevel1));
  CAnimationTemplate* player = manager.FindTemplate("player");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetFile(), "Data/anims/humanoid.xsf");
  EXPECT_EQ(player->GetMeshCount(), 1u);
  EXPECT_EQ(player->GetAnimationCount(), 4u);
  // Ids in file order; the core animation carries the name.
  EXPECT_EQ(player->GetAnimationId("idle"), 0);
  // Animation lookup ignores case: "RUN" finds the entry the next line shows is named "run".
  EXPECT_EQ(player->GetAnimationId("RUN"), 1);
  EXPECT_EQ(player->GetCoreModel()->getCoreAnimation(1)->getName(), "run");

  SAnimationInstance* hero = manager.CreateInstance("hero", "player");
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->mixer, nullptr);
  // The instance's mixer must be the one installed on its model, compared as the base-class
  // pointer the model returns.
  EXPECT_EQ(hero->model->getAbstractMixer(), static_cast<CalAbstractMixer*>(hero->mixer));
  EXPECT_TRUE(manager.AttachMesh("hero", "humanoid.xmf"));
  EXPECT_FALSE(manager.AttachMesh("hero", "no_such_mesh.xmf"));
  // An unknown instance fails without being created, which the count of 1 below confirms.
  EXPECT_FALSE(manager.AttachMesh("nobody", "humanoid.xmf"));
  EXPECT_EQ(manager.GetModel("hero"), hero->model);
  // "dash" is third in the level file, so its id is 2.
  EXPECT_EQ(manager.GetAnimationId("hero", "dash"), 2);
  // Unknown names are unknown, never animation 0.
  EXPECT_EQ(manager.GetAnimationId("hero", "fly"), -1);
  EXPECT_EQ(manager.GetAnimationId("nobody", "idle"), -1);

  // A name never created has no model and leaves no record behind.
  EXPECT_EQ(manager.GetModel("nobody"), nullptr);
  EXPECT_EQ(manager.GetInstanceCount(), 1u);
  // An unknown template makes no instance.
  EXPECT_EQ(manager.CreateInstance("ghost", "no_template"), nullptr);
  // The log names both the missing template and the instance asked for.
  EXPECT_TRUE(log.sink->Contains("no_template", "ghost"));

  ASSERT_NE(manager.CreateInstance("second", "player"), nullptr);
  // Destroying an unknown name does nothing: the count stays at 2.
  manager.DestroyInstance("nobody");
  EXPECT_EQ(manager.GetInstanceCount(), 2u);
  manager.DestroyInstance("second");
  EXPECT_EQ(manager.GetModel("second"), nullptr);
  manager.ClearInstances();
  EXPECT_EQ(manager.GetInstanceCount(), 0u);
  EXPECT_EQ(manager.GetModel("hero"), nullptr);
}

TEST_F(AnimationTemplates, MissingSkeletonMeshOrAnimationIsLoggedAndLeftOut) {
  test::CTempFile file(TempPath("missing.xml"),
                       "<animationTemplates>"
                       "<animationTemplate id='broken' file='no_skeleton.xsf'>"
                       "<animations><animation id='idle' file='humanoid_idle.xaf'/></animations>"
                       "</animationTemplate>"
                       "<animationTemplate id='partial' file='HUMANOID.XSF'>"
                       "<meshes><mesh file='no_mesh.xmf'/><mesh file='humanoid.xmf'/></meshes>"
                       "<animations><animation id='gone' file='no_anim.xaf'/>"
                       "<animation id='idle' file='humanoid_idle.xaf'/></animations>"
                       "</animationTemplate>"
                       "</animationTemplates>");
  ASSERT_TRUE(manager.LoadTemplates(file.Path()));

  EXPECT_EQ(manager.FindTemplate("broken"), nullptr);
  // The skeleton path is resolved under Data/anims/, and the log names the template and that full
  // path.
  EXPECT_TRUE(log.sink->Contains("broken", "Data/anims/no_skeleton.xsf"));

  // The file's letter case does not matter; the missing files are named in the log.
  CAnimationTemplate* partial = manager.FindTemplate("partial");
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->GetMeshId("no_mesh.xmf"), -1);
  // Ids count only meshes that loaded: the missing first mesh takes none, so humanoid.xmf gets 0;
  // animations below work the same way.
  EXPECT_EQ(partial->GetMeshId("humanoid.xmf"), 0);
  EXPECT_EQ(partial->GetAnimationId("gone"), -1);
  EXPECT_EQ(partial->GetAnimationId("idle"), 0);
  EXPECT_TRUE(log.sink->Contains("Data/anims/no_mesh.xmf"));
  EXPECT_TRUE(log.sink->Contains("Data/anims/no_anim.xaf"));
}

// Template ids ignore case, so 'A' adds to 'a': its skeleton and its mesh attributes are ignored,
// its repeated "move" is dropped and only the new "swing" is appended; computeTangentSpace holds
// for '1' but not for 'true'.
TEST_F(AnimationTemplates, RepeatedEntriesKeepTheFirstDataAndTangentsNeedALeadingOne) {
  test::CTempFile file(TempPath("repeat.xml"),
                       "<animationTemplates>"
                       "<animationTemplate id='a' file='humanoid.xsf'>"
                       "<meshes><mesh file='humanoid.xmf' meshTypeId='7' computeTangentSpace='true'/></meshes>"
                       "<animations><animation id='move' file='humanoid_run.xaf'/></animations>"
                       "</animationTemplate>"
                       "<animationTemplate id='A' file='other.xsf'>"
                       "<meshes><mesh file='humanoid.xmf' meshTypeId='9' computeTangentSpace='1'/></meshes>"
                       "<animations><animation id='move' file='humanoid_dash.xaf'/>"
                       "<animation id='swing' file='humanoid_attack.xaf'/></animations>"
                       "</animationTemplate>"
                       "<animationTemplate id='b' file='humanoid.xsf'>"
                       "<meshes><mesh file='humanoid.xmf' meshTypeId='3' computeTangentSpace='1'/></meshes>"
                       "</animationTemplate>"
                       "</animationTemplates>");
  ASSERT_TRUE(manager.LoadTemplates(file.Path()));
  // A second load of the same file changes nothing.
  ASSERT_TRUE(manager.LoadTemplates(file.Path()));
  CAnimationTemplate* a = manager.FindTemplate("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetFile(), "Data/anims/humanoid.xsf");
  EXPECT_EQ(a->GetAnimationCount(), 2u);
  EXPECT_EQ(a->GetAnimationId("move"), 0);
  EXPECT_EQ(a->GetAnimationId("swing"), 1);
  // The core model holds two animations too, so the dropped "move" was never loaded into it.
  EXPECT_EQ(a->GetCoreModel()->getCoreAnimationCount(), 2);

  const CAnimationTemplate::SMesh* mesh = a->FindMesh("humanoid.xmf");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->meshTypeId, 7);
  EXPECT_FALSE(mesh->computeTangentSpace);
  // 'true' leaves tangents off in the core submesh as well as in the mesh record.
  EXPECT_FALSE(a->GetCoreModel()->getCoreMesh(0)->getCoreSubmesh(0)->isTangentsEnabled(0));

  const CAnimationTemplate::SMesh* tangents = manager.FindTemplate("b")->FindMesh("humanoid.xmf");
  ASSERT_NE(tangents, nullptr);
  EXPECT_EQ(tangents->meshTypeId, 3);
  EXPECT_TRUE(tangents->computeTangentSpace);
  // The leading '1' turns tangents on in the core submesh of template 'b'.
  EXPECT_TRUE(manager.FindTemplate("b")->GetCoreModel()->getCoreMesh(0)->getCoreSubmesh(0)->isTangentsEnabled(0));
}

// A mesh type past 32 bits is not read as its low bits (4294967310 as the tangent
// skin type 14).
TEST_F(AnimationTemplates, AMeshTypePast32BitsIsNoType) {
  test::CTempFile file(TempPath("wide_type.xml"),
                       "<animationTemplates><animationTemplate id='w' file='humanoid.xsf'>"
                       "<meshes><mesh file='humanoid.xmf' meshTypeId='4294967310'/></meshes>"
                       "</animationTemplate></animationTemplates>");
  ASSERT_TRUE(manager.LoadTemplates(file.Path()));
  const CAnimationTemplate::SMesh* mesh = manager.FindTemplate("w")->FindMesh("humanoid.xmf");
  ASSERT_NE(mesh, nullptr);
  // The value too wide for 32 bits is rejected, leaving type 0, and the log quotes the text as
  // written.
  EXPECT_EQ(mesh->meshTypeId, 0);
  EXPECT_TRUE(log.sink->Contains("meshTypeId \"4294967310\""));
}

TEST_F(AnimationTemplates, UnreadableOrMalformedFilesLoadNothing) {
  EXPECT_FALSE(manager.LoadTemplates("Data/xml/no_such_templates.xml"));
  test::CTempFile empty(TempPath("empty.xml"), "");
  EXPECT_FALSE(manager.LoadTemplates(empty.Path()));
  test::CTempFile broken(TempPath("broken.xml"), "<animationTemplates><animationTemplate id='x'");
  EXPECT_FALSE(manager.LoadTemplates(broken.Path()));
  // At least one of the failed loads is logged as invalid XML.
  EXPECT_TRUE(log.sink->Contains("not valid XML"));
  test::CTempFile other(TempPath("other.xml"), "<somethingElse/>");
  // A well-formed file with another root element succeeds but adds no templates.
  EXPECT_TRUE(manager.LoadTemplates(other.Path()));
  EXPECT_EQ(manager.templates.Size(), 0u);
}

TEST_F(AnimationTemplates, ClearingTheTableUnloadsEveryTemplate) {
  ASSERT_TRUE(manager.LoadTemplates(kLevel1));
  ASSERT_NE(manager.CreateInstance("hero", "player"), nullptr);
  // Start-up's order: instances first, so that no model outlives its core model.
  manager.ClearInstances();
  // Removing every template from the public table unloads them; the same file then loads again.
  manager.templates.RemoveAll();
  EXPECT_EQ(manager.FindTemplate("player"), nullptr);
  ASSERT_TRUE(manager.LoadTemplates(kLevel1));
  EXPECT_NE(manager.FindTemplate("player"), nullptr);
  // Shutdown's order: templates before instances. Models must still be freed
  // safely with their core data gone.
  ASSERT_NE(manager.CreateInstance("hero", "player"), nullptr);
  manager.AttachMesh("hero", "humanoid.xmf");
  // Ids from the level file: 0 is "idle" and 2 is "dash"; the model holds cycle and action state
  // over core data before the templates go.
  manager.GetMixer("hero")->blendCycle(0, 1.0f, 0.0f);
  manager.GetMixer("hero")->executeAction(2, 0.0f, 0.0f);
  manager.GetMixer("hero")->updateAnimation(0.1f);
  manager.templates.RemoveAll();
  manager.ClearInstances();
  EXPECT_EQ(manager.GetInstanceCount(), 0u);
}

// The loading thread adds templates, and animations to a template in use, while
// the main thread animates an instance of it.
TEST_F(AnimationTemplates, LoadingThreadAndMainThreadShareTheManager) {
  test::CTempFile extra(TempPath("extra.xml"),
                        "<animationTemplates>"
                        "<animationTemplate id='player' file='humanoid.xsf'>"
                        "<animations><animation id='swing' file='humanoid_attack.xaf'/></animations>"
                        "</animationTemplate>"
                        "<animationTemplate id='enemy' file='humanoid.xsf'>"
                        "<meshes><mesh file='humanoid.xmf'/></meshes>"
                        "<animations><animation id='idle' file='humanoid_idle.xaf'/></animations>"
                        "</animationTemplate>"
                        "</animationTemplates>");
  // This file provides the "loading_figure" template the instance below uses.
  ASSERT_TRUE(manager.LoadTemplates("Data/xml/loading_animation_templates.xml"));
  SAnimationInstance* figure = manager.CreateInstance("figure", "loading_figure");
  ASSERT_NE(figure, nullptr);
  test::CTempFile reuse(TempPath("reuse.xml"),
                        "<animationTemplates><animationTemplate id='loading_figure' file='humanoid.xsf'>"
                        "<animations><animation id='dash' file='humanoid_dash.xaf'/></animations>"
                        "</animationTemplate></animationTemplates>");
  std::atomic<bool> done{false};
  // Loads overlap the frames below: "extra" adds templates, "reuse" appends an animation to the
  // template in use, and the level file merges into "player", which "extra" has already created.
  std::thread loader([&] {
    manager.LoadTemplates(extra.Path());
    manager.LoadTemplates(reuse.Path());
    manager.LoadTemplates(kLevel1);
    done = true;
  });
  CMixer* mixer = figure->mixer;
  int frames = 0;
  // Runs until the loader is done and at least 10 frames have passed, so the mixer is exercised
  // even if the loader finishes first.
  while (!done || frames < 10) {
    // As the animator does it: mixer use under the manager's lock.
    std::lock_guard<std::recursive_mutex> lock(manager.GetLock());
    // Frames 0 to 9 blend "run", 10 to 19 "idle", and so on, so ids are looked up while the table
    // may be changing.
    mixer->blendCycle(manager.GetAnimationId("figure", frames % 20 < 10 ? "run" : "idle"), 1.0f, 0.1f);
    mixer->executeAction(manager.GetAnimationId("figure", "run"), 0.1f, 0.1f);
    mixer->updateAnimation(1.0f / 60.0f);
    mixer->updateSkeleton(true);
    ++frames;
  }
  loader.join();
  // "dash", appended by the reuse file, gets id 2 after the figure's existing animations.
  EXPECT_EQ(manager.GetAnimationId("figure", "dash"), 2);
  EXPECT_NE(manager.FindTemplate("enemy"), nullptr);
  EXPECT_NE(manager.FindTemplate("player"), nullptr);
  // A template added on the other thread makes instances on this one.
  EXPECT_NE(manager.CreateInstance("guard", "enemy"), nullptr);
}

}  // namespace
}  // namespace anm
}  // namespace vd
