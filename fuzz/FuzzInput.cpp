#include "fuzz/FuzzInput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"

namespace fuzz {

namespace {

// The folder of the current input's files: made by the input's first file and
// removed with them when the input ends (a process that dies in an input leaves it
// for its crash report, unless it gets as far as its exit).
bool g_folderMade = false;

const std::filesystem::path& FolderPath() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("hm_fuzz_" + std::to_string(getpid()));
  return path;
}

void RemoveFolder() {
  if (!g_folderMade) return;
  std::error_code ignored;
  std::filesystem::remove_all(FolderPath(), ignored);
  g_folderMade = false;
}

// HM_FUZZ_LOG=1 in the environment shows the log on standard error, for a look at
// what a harness's inputs reach.
class CNullSink : public vd::utl::ILogSink {
public:
  void WriteScript(const char* text) override { Show(text); }
  void WriteEngine(const char* text) override { Show(text); }

private:
  void Show(const char* text) {
    if (m_show) std::fputs(text, stderr);
  }
  const bool m_show = std::getenv("HM_FUZZ_LOG") != nullptr;
};

}  // namespace

std::string InputFolder() {
  if (!g_folderMade) {
    // The path first: statics made after the handler is registered are destroyed
    // before it runs.
    const std::filesystem::path& path = FolderPath();
    static const bool cleanedAtExit = std::atexit(RemoveFolder) == 0;
    (void)cleanedAtExit;
    std::filesystem::create_directories(path);
    g_folderMade = true;
  }
  return FolderPath().string();
}

std::string WriteInput(const uint8_t* data, size_t size, const std::string& name) {
  std::filesystem::path path = std::filesystem::path(InputFolder()) / name;
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path.string();
}

void SilenceEngineLog() {
  // Kept for the whole run: loaders may log from anywhere until exit.
  static vd::utl::CLogSinkHolder* sinks = [] {
    auto* holder = new vd::utl::CLogSinkHolder;
    holder->AddSink(new CNullSink);
    vd::utl::SetLogSinks(holder);
    return holder;
  }();
  (void)sinks;
}

void EndInput() { RemoveFolder(); }

CWorkingFolder::CWorkingFolder(const std::string& folder) {
  char here[4096];
  if (!getcwd(here, sizeof here) || chdir(folder.c_str()) != 0) std::abort();
  m_previous = here;
}

CWorkingFolder::~CWorkingFolder() {
  if (chdir(m_previous.c_str()) != 0) std::abort();
}

}  // namespace fuzz

// Every harness is linked with --wrap=LLVMFuzzerTestOneInput (see CMakeLists.txt): the
// driver's call, libFuzzer's or the standalone one's, comes here, and the input's
// files go as soon as it has run. In libFuzzer's fork mode the children never run
// their exit handlers, which is why the files cannot wait for the exit.
extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int result = __real_LLVMFuzzerTestOneInput(data, size);
  fuzz::EndInput();
  return result;
}
