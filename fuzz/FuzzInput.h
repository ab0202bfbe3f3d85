#pragma once
// What every harness shares: the entry point libFuzzer calls (the standalone driver
// calls the same one), and the input written where a loader that reads paths finds it.
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Writes the input to <the input's folder>/<name> (folders in the name are made) and
// returns the path. The folder is this process's and goes, with everything in it,
// when the input has run: nothing written there outlives the input.
std::string WriteInput(const uint8_t* data, size_t size, const std::string& name);
// The input's folder, made if it is not there yet.
std::string InputFolder();
// Removes the input's folder; called after each input by the entry point's wrapper.
void EndInput();

// The working folder is `folder` for this object's life (readers of fixed relative
// paths such as Data/xml/... then read the input's files).
class CWorkingFolder {
public:
  explicit CWorkingFolder(const std::string& folder);
  ~CWorkingFolder();
  CWorkingFolder(const CWorkingFolder&) = delete;
  CWorkingFolder& operator=(const CWorkingFolder&) = delete;

private:
  std::string m_previous;
};

// Engine log lines go nowhere (a loader's complaint about a bad file is expected),
// unless HM_FUZZ_LOG is set: then to standard error.
void SilenceEngineLog();

}  // namespace fuzz
