// The script host's list of scripts (Data/xml/scripts.xml, read from the working
// folder): the input is written there in a folder of its own.
#include <cstdlib>

#include "engine/script/ScriptManager.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceEngineLog();
  fuzz::WriteInput(data, size, "Data/xml/scripts.xml");
  const fuzz::CWorkingFolder inputFolder(fuzz::InputFolder());
  vd::lgc::CScriptManager host;
  if (!host.Init()) std::abort();
  host.LoadScripts();
  host.Release();
  return 0;
}
