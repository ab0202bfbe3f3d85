#pragma once
// A generator run into a folder of its own, each file it writes compared with the one
// committed under the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/Files.h"

namespace vd {
namespace test {

// Runs `tool` with the scratch folder as its root and expects every file it writes to
// be committed as it is; returns the paths it wrote, relative to that root.
inline std::set<std::string> ExpectCommittedOutput(const char* tool, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path scratch = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  EXPECT_EQ(
      std::system(("'" + std::string(tool) + "' '" + scratch.string() + "' > /dev/null").c_str()),
      0);
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    if (!entry.is_regular_file()) continue;
    const fs::path committed = fs::relative(entry.path(), scratch);
    SCOPED_TRACE(committed.string());
    const std::string written = ReadFile(entry.path());
    EXPECT_FALSE(written.empty());
    // Compared whole, not printed: most of them are pictures and meshes.
    EXPECT_TRUE(written == ReadFile(committed)) << "run " << name << " and commit its Data";
    files.insert(committed.generic_string());
  }
  fs::remove_all(scratch);
  return files;
}

}  // namespace test
}  // namespace vd
