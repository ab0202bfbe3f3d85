// Whole numbers of component keys.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "engine/core/Log.h"
#include "engine/objects/ComponentKeys.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace obj {
namespace {

// Read as atoi reads them, except that a number past the int range is held to it:
// atoi wrapped 4294967297 to 1 and cut 99999999999999999999 to -1.
TEST(ComponentKeyInts, ReadAsAtoiWithNumbersPastTheRangeHeld) {
  utl::CLogSinkHolder sinks;
  auto* log = new test::CLogRecorder();
  sinks.AddSink(log);
  utl::SetLogSinks(&sinks);
  const struct {
    const char* text;
    int value;
  } cases[] = {{"12", 12},
               {"  -7", -7},
               {"12abc", 12},
               {"2.9", 2},
               {"", 0},
               {"none", 0},
               {"2147483647", INT_MAX},
               {"4294967297", INT_MAX},
               {"-4294967297", INT_MIN},
               {"99999999999999999999", INT_MAX}};
  for (const auto& c : cases) {
    std::string text = std::string("<key name='count' value='") + c.text + "'/>";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<> document;
    document.parse<0>(buffer.data());
    EXPECT_EQ(CKey(document.first_node()).Int(), c.value) << c.text;
  }
  EXPECT_EQ(log->Count("Key count: value \"4294967297\" is past the int range"), 1u);
  EXPECT_EQ(log->Count("past the int range"), 3u);
  utl::SetLogSinks(nullptr);
}

}  // namespace
}  // namespace obj
}  // namespace vd
