// The engine's own reader of the game configuration (Data/xml/gameconfig.xml, read
// from the working folder at start-up: the screen, multisampling, vsync, sound and the
// pre-loading screen): the input is written there in a folder of its own. What it
// leaves must be what the window and the device are made with. Full-screen mode asks
// for the desktop's size, which SDL's dummy video driver answers.
#include <cstdlib>

#include "engine/app/Application.h"
#include "fuzz/FuzzInput.h"

namespace {

class CConfigApp : public vd::sys::CApplicationBase {
public:
  void PreInit() override {}
  void StartGame() override {}
  void RegisterScriptBindings() override {}
  void EndGame() override {}
};

bool Within(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CConfigApp* app = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto* made = new CConfigApp;
    // After the application, which makes its own log the engine's.
    fuzz::SilenceEngineLog();
    return made;
  }();
  fuzz::WriteInput(data, size, "Data/xml/gameconfig.xml");
  {
    const fuzz::CWorkingFolder inputFolder(fuzz::InputFolder());
    app->ReadGameConfig();
  }
  if (app->multiSampleType < 0 || !Within(app->screenWidth, 320, 16384) ||
      !Within(app->screenHeight, 200, 16384) || !Within(app->preloadingWidth, 1, 16384) ||
      !Within(app->preloadingHeight, 1, 16384) || app->fullScreen > 1 || app->soundOn > 1)
    __builtin_trap();
  return 0;
}
