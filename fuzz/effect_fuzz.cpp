// Effect files as the render manager takes them: a shader record reads and builds the
// file on the recording device (no GL needed, every call checked as the GL device
// would), looks up its standard handles and refreshes a renderer's stored values
// against it. Then each technique is drawn as the render lists draw an entry: the
// standard values and a material's maps and switches set through the typed setters,
// the renderers' stored values applied (of the parameter's own type, and of another
// one, which must write nothing past the parameter), every pass begun, committed and
// drawn. A reload and a device reset follow. A misuse the device reports is a fault.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/manager/Shader.h"
#include "fuzz/FuzzInput.h"
#include "platform/fx/Effect.h"
#include "platform/fx/EffectInternal.h"
#include "platform/gpu/Device.h"
#include "platform/window/MessageBox.h"

namespace {

namespace gpu = plat::gpu;
namespace fx = plat::fx;
using vd::gfx::CShader;

// A file whose shader does not compile would show the compiler's text in a box.
class CNoMessageBoxes : public plat::IMessageSink {
public:
  int Show(const plat::MessageBoxRequest&) override { return plat::kIdOk; }
};

struct SHost {
  std::shared_ptr<gpu::Recorder> recorder = std::make_shared<gpu::Recorder>();
  gpu::Gpu* gpuObject = nullptr;
  gpu::Device* device = nullptr;
  gpu::Texture* texture2D = nullptr;
  gpu::CubeTexture* cube = nullptr;

  SHost() {
    fuzz::SilenceEngineLog();
    static bool quiet = (gpu::SetLogSink([](const std::string&) {}), true);
    (void)quiet;
    plat::SetMessageSink(new CNoMessageBoxes);
    recorder->keepCallText = false;  // the misuse is what counts, not the calls
    gpuObject = gpu::CreateRecordingGpu(recorder);
    gpu::PresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    if (!gpuObject ||
        gpuObject->CreateDevice(0, gpu::kDevTypeHal, nullptr, 0, &parameters, &device) != gpu::kOk ||
        device->CreateTexture(4, 4, 1, 0, gpu::kFmtA8R8G8B8, gpu::kPoolManaged, &texture2D) !=
            gpu::kOk ||
        device->CreateCubeTexture(4, 1, 0, gpu::kFmtA8R8G8B8, gpu::kPoolManaged, &cube) != gpu::kOk)
      std::abort();
  }
};

// The store's type that matches a parameter of the effect.
int StoreType(const fx::ParameterDesc& desc) {
  if (desc.count > 0 && desc.type != fx::ParamType::Texture) return vd::gfx::kShaderFloatArray;
  switch (desc.type) {
    case fx::ParamType::Bool: return vd::gfx::kShaderBool;
    case fx::ParamType::Int: return vd::gfx::kShaderInt;
    case fx::ParamType::Float: return vd::gfx::kShaderFloat;
    case fx::ParamType::Float2: return vd::gfx::kShaderFloat2;
    case fx::ParamType::Float3: return vd::gfx::kShaderFloat3;
    case fx::ParamType::Float4: return vd::gfx::kShaderFloat4;
    case fx::ParamType::Float4x4: return vd::gfx::kShaderMatrix;
    case fx::ParamType::Texture: return vd::gfx::kShaderTexture;
  }
  return vd::gfx::kShaderFloat;
}

// Stores a value for every parameter of `shader`'s effect in `own`: of the parameter's
// type, or (shifted) of another one; float arrays one element longer than the parameter.
void StoreValues(const CShader& shader, CShader& own, int shift, SHost& host) {
  static const float kValues[1024] = {1.0f, 0.5f, 0.25f, 2.0f};
  for (fx::Handle h = 1;; ++h) {
    const fx::ParameterDesc* desc = shader.effect->GetParameterDesc(h);
    if (!desc) break;
    const int type = (StoreType(*desc) + shift) % vd::gfx::kShaderValueTypeCount;
    const vd::CStringHash name(desc->name.c_str());
    if (type == vd::gfx::kShaderTexture) {
      own.SetParameter(&shader, name, type, host.texture2D);
    } else {
      const uint32_t count = desc->count + 1 < 256 ? desc->count + 1 : 256;
      own.SetParameter(&shader, name, type, kValues, count);
    }
  }
}

void SetStandardValues(CShader& s, SHost& host) {
  const plat::Mat4 identity = plat::Mat4::Identity();
  const plat::Vec3 eye(1.0f, 2.0f, 3.0f);
  s.SetScreenValues(12.5f, 640, 480);
  s.SetCameraValues(identity, identity, eye);
  s.SetObjectValues(identity, eye, &identity, &identity);
  s.SetLocalSunLightPos(plat::Vec4(0.0f, 10.0f, 0.0f, 1.0f));
  // The material's maps and switches, as an entry draw sets them.
  for (int map : {vd::gfx::kHTexDiffuse, vd::gfx::kHTexNormal, vd::gfx::kHTexSpecular,
                  vd::gfx::kHTexTopDiffuse, vd::gfx::kHTexLightmap})
    s.SetTexture(s.GetHandle(map), host.texture2D);
  for (int flag : {vd::gfx::kHNormalMap, vd::gfx::kHSpecularMap, vd::gfx::kHTopDiffuseMap,
                   vd::gfx::kHLightmap})
    s.SetBool(s.GetHandle(flag), true);
  s.SetTexture(s.GetHandle(vd::gfx::kHEnvMap), host.cube);
  for (int i = 0; i < 5; ++i)
    s.SetTexture(s.GetHandle(vd::gfx::kHPointLightZMapCubeTexture0 + i), host.cube);
  // The light arrays, longer than any effect declares them.
  static const float kFloats[64] = {1.0f, 1.0f, 1.0f, 1.0f};
  static const plat::Mat4 kMatrices[8] = {};
  s.SetInt(s.GetHandle(vd::gfx::kHNumPointLights), 8);
  s.SetFloatArray(s.GetHandle(vd::gfx::kHPointLightsPosW), kFloats, 64);
  s.SetMatrixArray(s.GetHandle(vd::gfx::kHSpotLightsViewProj), kMatrices, 8);
  s.SetMatrixArray(s.GetHandle(vd::gfx::kHSunLightViewProj), kMatrices, 8);
}

void DrawQuad(gpu::Device* device) {
  static const float kVertices[4][5] = {
      {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
  device->SetFVF(gpu::kFvfXyz | (1u << gpu::kFvfTexCountShift));
  device->DrawPrimitiveUP(gpu::kTriangleStrip, 2, kVertices, sizeof kVertices[0]);
}

void DrawTechniques(CShader& shader, const CShader& own, const CShader& other, SHost& host) {
  const uint32_t techniques = shader.effect->TechniqueCount();
  if (host.device->BeginScene() != gpu::kOk) std::abort();
  for (uint32_t t = 1; t <= techniques; ++t) {
    if (shader.effect->SetTechnique(fx::kTechniqueBit | t) != gpu::kOk) __builtin_trap();
    const uint32_t passes = shader.Begin(t % 2 ? 0 : fx::kDoNotSaveState);
    SetStandardValues(shader, host);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      shader.BeginPass(pass);
      DrawQuad(host.device);
      own.ApplyParameters(shader);
      other.ApplyParameters(shader);
      shader.CommitChanges();
      DrawQuad(host.device);
      shader.EndPass();
    }
    shader.End();
  }
  host.device->EndScene();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SHost* host = new SHost;
  host->recorder->Clear();
  CShader shader;
  shader.Init(vd::CStringHash("fuzz_input_effect"),
              fuzz::WriteInput(data, size, "input.fxo"));
  // A renderer's record that stored a value before the effect existed.
  CShader early;
  const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  early.SetParameter(&shader, vd::CStringHash("gColorFactor"), vd::gfx::kShaderFloat4, colour);
  if (shader.LoadEffect(host->device)) {
    CShader own, other;
    StoreValues(shader, own, 0, *host);
    StoreValues(shader, other, 1 + static_cast<int>(size % 7), *host);
    DrawTechniques(shader, own, other, *host);
    early.ApplyParameters(shader);
    // A reload (the shaders' hot reload) and a device reset, then one more draw.
    if (!shader.LoadEffect(host->device)) __builtin_trap();
    shader.OnLostDevice();
    shader.OnResetDevice();
    DrawTechniques(shader, own, other, *host);
  }
  shader.Release();
  const std::vector<std::string> errors = host->recorder->Errors();
  if (!errors.empty()) {
    for (const std::string& error : errors) std::fprintf(stderr, "GPU: %s\n", error.c_str());
    __builtin_trap();
  }
  return 0;
}
