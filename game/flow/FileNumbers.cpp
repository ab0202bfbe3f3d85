#include "game/flow/FileNumbers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include "engine/core/Log.h"

namespace vd {

namespace {

// True the first time a file's attribute is named: the screens read their files again
// each time they are entered, and one line per mistake is enough.
bool FirstTrailingText(const char* path, const char* name) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::string key = path ? path : "";
  key += '\n';
  key += name ? name : "";
  std::lock_guard<std::mutex> lock(mutex);
  return said.insert(key).second;
}

}  // namespace

int32_t ReadFileInt(const char* text, const char* path, const char* name) {
  if (!text || !text[0]) return 0;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (errno == ERANGE || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    utl::LogPrintf("%s: %s \"%s\" is not a whole number within range; read as 0\n", path, name,
                   text);
    return 0;
  }
  // No digits at all: strtol leaves `end` at the start, and the whole text is the rest.
  const char* rest = end ? end : text;
  const char* after = rest;
  while (*after && std::isspace(static_cast<unsigned char>(*after))) ++after;
  if (*after && FirstTrailingText(path, name)) {
    utl::LogPrintf("%s: %s \"%s\": the text after the number is ignored; read as %ld\n", path,
                   name, text, number);
  }
  return static_cast<int32_t>(number);
}

}  // namespace vd
