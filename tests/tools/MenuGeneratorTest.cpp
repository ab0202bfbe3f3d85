// The start-up screens and the main menu as gen_menu writes them: every file it writes
// is the one committed under Data/.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/tools/GeneratorOutput.h"

namespace {

TEST(MenuGenerator, EveryFileItWritesIsCommitted) {
  const std::set<std::string> files = vd::test::ExpectCommittedOutput(GEN_MENU, "menu");
  // The two files the states read are among them.
  EXPECT_EQ(files.count("Data/xml/menu_main.xml"), 1u);
  EXPECT_EQ(files.count("Data/xml/startup.xml"), 1u);
  EXPECT_GT(files.size(), 2u);
}

}  // namespace
