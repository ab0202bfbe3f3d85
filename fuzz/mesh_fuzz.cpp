// Mesh files: header, vertices, indices and subsets, read by the buffer loader; a mesh
// it accepts is then uploaded and drawn as the renderers draw it (the whole buffer and
// each subset) on the recording GPU back end, which checks every draw against the
// buffers it reads. A draw the device has to refuse (indices past the vertices, a
// subset past the indices) is a mesh the loader should not have accepted.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/buffers/VertexBuffer.h"
#include "fuzz/FuzzInput.h"
#include "platform/gpu/Device.h"

namespace {

namespace gpu = plat::gpu;

struct SDevice {
  std::shared_ptr<gpu::Recorder> recorder = std::make_shared<gpu::Recorder>();
  gpu::Gpu* gpuObject = nullptr;
  gpu::Device* device = nullptr;

  SDevice() {
    fuzz::SilenceEngineLog();
    recorder->keepCallText = false;  // the misuse is what counts, not the calls
    gpuObject = gpu::CreateRecordingGpu(recorder);
    gpu::PresentParameters parameters;
    if (!gpuObject ||
        gpuObject->CreateDevice(0, gpu::kDevTypeHal, nullptr, 0, &parameters, &device) != gpu::kOk)
      std::abort();
    vd::gfx::SetRenderDevice(device);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SDevice* host = new SDevice;
  std::unique_ptr<vd::gfx::IVertexBuffer> mesh =
      vd::gfx::LoadMeshFile(fuzz::WriteInput(data, size, "input.mesh").c_str());
  if (!mesh) return 0;
  host->recorder->Clear();
  if (mesh->Create() && host->device->BeginScene() == gpu::kOk) {
    mesh->Bind();
    mesh->DrawAll(false);
    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) mesh->DrawSubsetAt(i, true);
    host->device->EndScene();
  }
  mesh.reset();
  const std::vector<std::string> errors = host->recorder->Errors();
  if (!errors.empty()) {
    for (const std::string& error : errors) std::fprintf(stderr, "GPU: %s\n", error.c_str());
    __builtin_trap();
  }
  return 0;
}
