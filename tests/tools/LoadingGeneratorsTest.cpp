// The loading screen and the scene behind it as gen_loading_screen and gen_loading_scene
// write them: every file they write is the one committed under Data/, the animated
// objects' templates are in the list the pre-load reads, and the screen's words are
// in each language of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;

using vd::test::ReadFile;

// Runs `tool` into a folder of its own and compares each file it wrote with the
// committed one; returns how many it wrote.
size_t ExpectCommitted(const char* tool, const char* name) {
  const fs::path scratch =
      fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
  EXPECT_EQ(std::system(("'" + std::string(tool) + "' '" + scratch.string() + "' > /dev/null").c_str()), 0);
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    if (!entry.is_regular_file()) continue;
    const fs::path committed = fs::relative(entry.path(), scratch);
    SCOPED_TRACE(committed.string());
    const std::string written = ReadFile(entry.path());
    EXPECT_FALSE(written.empty());
    // Compared whole, not printed: many of them are pictures and meshes.
    EXPECT_TRUE(written == ReadFile(committed)) << "run " << name << " and commit its Data";
    ++files;
  }
  fs::remove_all(scratch);
  return files;
}

TEST(LoadingGenerators, EveryFileTheyWriteIsCommitted) {
  EXPECT_GT(ExpectCommitted(GEN_LOADING_SCREEN, "gen_loading_screen"), 14u);
  EXPECT_GT(ExpectCommitted(GEN_LOADING_SCENE, "gen_loading_scene"), 10u);
  // The two groups the pre-load reads are among them.
  EXPECT_FALSE(ReadFile("Data/xml/loading_scene_instances.xml").empty());
  EXPECT_FALSE(ReadFile("Data/xml/loading_animatedobjects_instances.xml").empty());

  // The animated objects' entries, as the generator prints them, are in the list.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("'" GEN_LOADING_SCENE "' --template"), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string entries;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) entries.append(buffer, n);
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
