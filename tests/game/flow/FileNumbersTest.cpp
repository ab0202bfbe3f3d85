// Whole numbers of the front end's files: the leading number as the C library's atoi
// reads it, with the numbers that do not fit and the ignored text logged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/flow/FileNumbers.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace {

TEST(FileNumbers, TheLeadingNumberIsReadAndTheRestLoggedOncePerFileAndName) {
  const struct {
    const char* text;
    int32_t value;
    bool logged;
  } cases[] = {
      {"1024", 1024, false},       {" \t+768", 768, false},  {"-4", -4, false},
      {"16 ", 16, false},          {"", 0, false},           {nullptr, 0, false},
      {"1024px", 1024, true},      {"4x", 4, true},          {"32.5", 32, true},
      {"  -7 pixels", -7, true},   {"abc", 0, true},         {"-", 0, true},
      {"2147483647", 2147483647, false},                     {"-2147483648", INT32_MIN, false},
      // Past 32 bits (2^32 + 1024 would wrap to 1024): logged, and 0.
      {"4294968320", 0, true},     {"2147483648", 0, true},  {"-99999999999999999999", 0, true},
  };
  int file = 0;
  for (const auto& c : cases) {
    const std::string text = c.text ? c.text : "(null)";
    const std::string path = "numbers_" + std::to_string(file++) + ".xml";
    test::CLogCapture log;
    EXPECT_EQ(ReadFileInt(c.text, path.c_str(), "width"), c.value) << text;
    EXPECT_EQ(log.Contains(path + ": width \"" + text + "\""), c.logged) << log.Text();
  }

  // The screens read their files again each time they are entered: one line is enough
  // for the same file and name, another name or file has its own.
  test::CLogCapture log;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFileInt("640px", "screen.xml", "width"), 640);
  EXPECT_EQ(ReadFileInt("480px", "screen.xml", "height"), 480);
  EXPECT_EQ(ReadFileInt("640px", "other.xml", "width"), 640);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 3u) << log.Text();
  EXPECT_NE(lines[0].find("screen.xml: width \"640px\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("screen.xml: height \"480px\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("other.xml: width \"640px\""), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace vd
