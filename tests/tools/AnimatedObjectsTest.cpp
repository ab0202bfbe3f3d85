// The level's gates and animated objects as the game loads them: the committed files
// are what gen_animated_objects writes, every object is made with its mesh, and the
// lever's stand point lies where its use is offered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/collision/Colliders.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/Trigger.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/script/ScriptManager.h"
#include "tests/support/Files.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace {

namespace fs = std::filesystem;

using vd::test::ReadFile;

// Fixture shared by both tests: the log capture that load errors are checked against, and a
// scratch directory named after the process id, so parallel runs do not share it; TearDown removes
// it even when an assertion stopped the test early.
class AnimatedObjectsTest : public ::testing::Test {
protected:
  void TearDown() override { fs::remove_all(scratch); }
  test::CLogCapture capture;
  const fs::path scratch = fs::temp_directory_path() / ("gates_" + std::to_string(::getpid()));
};

TEST_F(AnimatedObjectsTest, TheGeneratorIsReproducibleAndItsOutputIsCommitted) {
  // Two runs of the generator into scratch/a and scratch/b; the paths are single-quoted for the
  // shell and its output is discarded, so only the exit status counts.
  for (const char* run : {"a", "b"})
    ASSERT_EQ(
        std::system(
            ("'" GEN_ANIMATED_OBJECTS "' '" + (scratch / run).string() + "' > /dev/null").c_str()),
        0);
  // Each file of run a, keyed by its path relative to scratch/a.
  std::map<std::string, std::string> first;
  for (const auto& entry : fs::recursive_directory_iterator(scratch / "a"))
    if (entry.is_regular_file())
      first[fs::relative(entry.path(), scratch / "a").string()] = ReadFile(entry.path());
  // An empty or half-written output cannot pass: at least six files must exist.
  ASSERT_GE(first.size(), 6u);
  for (const auto& [name, content] : first) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFile(scratch / "b" / name) == content) << "two runs differ";
    // The same relative name read from the working directory is the committed file, so the test
    // must run from the directory holding Data.
    EXPECT_TRUE(ReadFile(name) == content) << "run gen_animated_objects and commit its Data";
  }
}

// Factories are registered before objects.Init, and textures and materials are loaded before the
// templates and instances that use them.
TEST_F(AnimatedObjectsTest, TheLeverIsMadeAndItsStandPointIsInsideItsUseBox) {
  gfx::CRenderManager renderer;
  phy::CCollisionManager collision;
  ASSERT_TRUE(collision.Init(1.0f / 60.0f));
  lgc::CScriptManager scripts;
  ASSERT_TRUE(scripts.Init());
  obj::CGameObjectManager objects;
  obj::RegisterObjectComponentFactories(objects.componentFactories);
  phy::RegisterCollisionComponentFactories(objects.componentFactories);
  gfx::RegisterRendererFactory(objects.componentFactories);
  ASSERT_TRUE(objects.Init());
  ASSERT_TRUE(renderer.LoadTextures("Data/xml/level1_textures.xml"));
  ASSERT_TRUE(renderer.LoadMaterials("Data/xml/level1_materials.xml"));
  ASSERT_TRUE(objects.LoadTemplates("Data/xml/level1_animatedobjects_templates.xml"));
  objects.LoadInstances("Data/xml/level1_animatedobjects_instances.xml", "AnimatedObjects", true);
  // The instances load with their requests queued; applying them here makes the objects and the
  // trigger live before they are looked up.
  objects.ApplyQueuedRequests();

  for (const char* name : {"lever_backstreet", "lever_backstreet_handle"}) {
    SCOPED_TRACE(name);
    obj::CGameObject* object = objects.GetGameObjectByName(CStringHash(name));
    ASSERT_NE(object, nullptr);
    gfx::CRenderer* r = object->GetComponent<gfx::CRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->GetRenderData().mesh, nullptr);
  }
  obj::CGameObject* lever = objects.GetGameObjectByName(CStringHash("lever_backstreet"));
  obj::CGameObject* box = objects.GetGameObjectByName(CStringHash("trigger_use_lever_backstreet"));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->GetComponent<lgc::CTrigger>(), nullptr);

  // What the player's use reads from the lever's script.
  auto number = [lever](const char* key) {
    const char* text = obj::GetScriptString(lever, key);
    return text ? std::atof(text) : std::nan("");
  };
  // Fails early, with the log, when the lever's script strings were not read at all.
  ASSERT_NE(obj::GetScriptString(lever, "player_animation"), nullptr) << capture.Text();
  const plat::Vec3 at = lever->GetComponent<gfx::CTransform>()->position;
  // The stand point is the lever's position plus the script's offset. For example, a lever at x =
  // 40 with an offset of -1.5 stands the player at 38.5, which is 0.5 from a box centred at x =
  // 39.
  const plat::Vec3 stand(at.x + static_cast<float>(number("player_relative_position_x")),
                         at.y + static_cast<float>(number("player_relative_position_y")),
                         at.z + static_cast<float>(number("player_relative_position_z")));
  const plat::Vec3 centre = box->GetComponent<gfx::CTransform>()->position;
  // The box is 4 m wide and long, 3 m high.
  EXPECT_LE(std::fabs(stand.x - centre.x), 2.0f);
  EXPECT_LE(std::fabs(stand.z - centre.z), 2.0f);
  EXPECT_LE(std::fabs(stand.y - centre.y), 1.5f);
  EXPECT_FALSE(capture.Contains("could not be read")) << capture.Text();
  // Teardown runs in reverse of setup: the objects are cleared before the collision manager is
  // released.
  objects.Clear();
  collision.Release();
}

}  // namespace
}  // namespace vd
