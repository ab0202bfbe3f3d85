#pragma once
// How a generator writes its files: each one whole, its folders made first. A file that
// cannot be written is named on stderr under the generator's name and fails the run,
// which still writes the others, so that one run shows every fault.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/ImageWriter.h"

namespace gen {

class Output {
public:
  explicit Output(const char* tool) : m_tool(tool) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  const char* Tool() const { return m_tool; }
  bool Ok() const { return m_ok; }

  void Bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code ignored;  // a folder that cannot be made fails the write below
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!plat::image::WriteFileBytes(path, bytes)) Fail("cannot write " + path);
  }
  void Text(const std::string& path, const std::string& text) {
    Bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // A picture of B,G,R,A bytes, top row first.
  void Png(const std::string& path, int width, int height, const std::vector<uint8_t>& bgra) {
    std::vector<uint8_t> png;
    std::string error;
    if (plat::image::EncodePng(width, height, bgra, png, error))
      Bytes(path, png);
    else
      Fail(path + ": " + error);
  }

  // Anything else the generator finds wrong: said on stderr, and the run fails.
  void Fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", m_tool, what.c_str());
    m_ok = false;
  }

  // The program's exit status; `done` goes to stdout when every file was written.
  int Finish(const std::string& done = std::string()) const {
    if (m_ok && !done.empty()) std::printf("%s: %s\n", m_tool, done.c_str());
    return m_ok ? 0 : 1;
  }

private:
  const char* m_tool;
  bool m_ok = true;
};

}  // namespace gen
