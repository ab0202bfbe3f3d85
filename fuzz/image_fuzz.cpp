// Images (DDS, PNG) from memory, as the texture loader hands them to the decoder, and
// then what the game does with a picture it could read: the render manager makes the
// device texture of the kind its list would name (2D, cube or volume, with every mip
// level and face), and the pre-loading screen takes it as its background and draws it.
// Both run on the recording GPU back end, which checks each level's size against the
// texture's and each draw against what it reads: a picture the decoder accepts and the
// device has to refuse, or a misuse the device reports, is a fault.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/PreLoading.h"
#include "engine/app/Timer.h"
#include "engine/render/buffers/VertexBuffer.h"
#include "engine/render/device/GraphicsManager.h"
#include "engine/render/device/ResourceTables.h"
#include "engine/render/manager/RenderManager.h"
#include "fuzz/FuzzInput.h"
#include "platform/gpu/Device.h"
#include "platform/image/Image.h"

namespace {

namespace gpu = plat::gpu;

// The pre-loading screen changes once a second: each tick of this clock is two.
int64_t g_now = 0;
int64_t TwoSecondsATick() { return g_now += 2000000000; }

struct SHost {
  std::shared_ptr<gpu::Recorder> recorder = std::make_shared<gpu::Recorder>();
  vd::gfx::CGraphicsManager graphics;
  vd::gfx::CRenderManager manager;
  vd::sys::CTimer timer;

  SHost() {
    fuzz::SilenceEngineLog();
    recorder->keepCallText = false;  // the misuse is what counts, not the calls
    std::shared_ptr<gpu::Recorder> shared = recorder;
    graphics.gpuFactory = [shared](plat::Window*, std::string*) {
      return gpu::CreateRecordingGpu(shared);
    };
    if (!graphics.Init(512, 316, 0) || !graphics.device) std::abort();
    vd::gfx::SetRenderDevice(graphics.device);
    if (!manager.Init(nullptr)) std::abort();
    timer.clock = &TwoSecondsATick;
    timer.Start();
  }
};

void TrapOnMisuse(const gpu::Recorder& recorder) {
  const std::vector<std::string> errors = recorder.Errors();
  if (errors.empty()) return;
  for (const std::string& error : errors) std::fprintf(stderr, "GPU: %s\n", error.c_str());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SHost* host = new SHost;
  plat::image::Image image;
  std::string error;
  if (!plat::image::Decode(data, size, image, error)) return 0;
  host->recorder->Clear();

  // The texture list's record of the picture's own kind, read from its file and made
  // by the render thread's queue.
  const std::string path = fuzz::WriteInput(data, size, "input.dds");
  const uint32_t kind = image.kind == plat::image::Kind::Cube     ? vd::gfx::kTextureCube
                        : image.kind == plat::image::Kind::Volume ? vd::gfx::kTextureVolume
                                                                  : vd::gfx::kTexture2D;
  auto* texture = new vd::gfx::CTexture();
  texture->Load(vd::CStringHash("fuzz_input_texture"), path.c_str(), kind);
  if (!texture->fileData) std::abort();
  host->manager.QueueTexture(texture);
  host->manager.CreateQueuedResources();
  // The decoder accepted it: the device must have made it.
  if (!texture->GetDeviceTexture()) __builtin_trap();
  delete texture;
  TrapOnMisuse(*host->recorder);

  // The pre-loading screen's background (the picture gameconfig.xml names), drawn
  // with the game's own mark.
  vd::sys::CPreLoading screen;
  if (screen.Init(&host->graphics, &host->timer, 512, 316, path,
                  "Data/textures/preloading/indicator.dds"))
    for (int frame = 0; frame < 3; ++frame) screen.Render();
  screen.Release();
  TrapOnMisuse(*host->recorder);
  return 0;
}
