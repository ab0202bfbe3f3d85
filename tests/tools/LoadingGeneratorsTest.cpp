// The loading screen and the scene behind it as gen_loading_screen and gen_loading_scene
// write them: every file they write is the one committed under Data/, the animated
// objects' templates are in the list the pre-load reads, and the screen's words are
// in each language of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tests/support/Files.h"
#include "tests/tools/GeneratorOutput.h"

namespace {

namespace fs = std::filesystem;

using vd::test::ReadFile;

TEST(LoadingGenerators, EveryFileTheyWriteIsCommitted) {
  const std::set<std::string> screen =
      vd::test::ExpectCommittedOutput(GEN_LOADING_SCREEN, "gen_loading_screen");
  EXPECT_EQ(screen.count("Data/xml/loading_screen.xml"), 1u);
  EXPECT_EQ(screen.count("Data/textures/spa/start_button.png"), 1u);
  const std::set<std::string> scene =
      vd::test::ExpectCommittedOutput(GEN_LOADING_SCENE, "gen_loading_scene");
  // The two groups the pre-load reads are among them.
  EXPECT_EQ(scene.count("Data/xml/loading_scene_instances.xml"), 1u);
  EXPECT_EQ(scene.count("Data/xml/loading_animatedobjects_instances.xml"), 1u);

  // The animated objects' entries, as the generator prints them, are in the list.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("'" GEN_LOADING_SCENE "' --template"), "r"),
                                             pclose);
  ASSERT_TRUE(pipe);
  std::string entries;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    entries.append(buffer, n);
  ASSERT_NE(entries.find("<animationTemplate"), std::string::npos);
  EXPECT_NE(ReadFile("Data/xml/loading_animation_templates.xml").find(entries), std::string::npos)
      << "paste gen_loading_scene --template into loading_animation_templates.xml";
}

// The words of the panels and prompts are the player's language: no picture with
// words is shared by the two folders (the turning ring has none).
TEST(LoadingGenerators, ThePicturesWithWordsDifferByLanguage) {
  for (const char* picture : {"loading_keyboard.png", "loading_pad.png", "combos_keyboard.png",
                              "combos_pad.png", "loading_button.png", "start_button.png"}) {
    SCOPED_TRACE(picture);
    const std::string eng = ReadFile(fs::path("Data/textures/eng") / picture);
    ASSERT_FALSE(eng.empty());
    EXPECT_NE(eng, ReadFile(fs::path("Data/textures/spa") / picture));
  }
}

}  // namespace
