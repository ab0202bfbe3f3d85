/*
 * Sets up CRenderPasses and runs its pre-scene passes: linear, decal and glow depth maps, glow
 * colour, ambient occlusion, and the Gaussian and simple blurs that feed the post passes. The
 * manager is reached both directly and through the draws callbacks bound in the constructor, which
 * route scene-list drawing and the glow and shadow-caster queries back to it. Effects and textures
 * are looked up by name on every call, and a missing one is logged once until it reappears.
 * Targets are made lazily by EnsureTarget and kept at the size they were first made. SimpleBlur
 * can blur a target into itself through a ping-pong target that is released on device loss.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/core/Log.h"
#include "engine/render/device/GraphicsManager.h"
#include "engine/render/lights/LightManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/passes/FilmLook.h"
#include "engine/render/passes/PassCommon.h"
#include "engine/render/passes/RenderPasses.h"

namespace vd {
namespace gfx {

namespace gpu = plat::gpu;

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kTransparentBlack = 0x00000000u;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr float kDownSamplingBlurFactor = 2.0f;
const char* const kNoiseTexture = "SSAO_noise.dds";
}  // namespace

// Swaps views 0 and 1 and passes every other view through, so 2 stays 2.
int CubeFaceForView(int view) {
  if (view == 0) return 1;
  if (view == 1) return 0;
  return view;
}

// Integer halving: 1024 gives 512, and so does 1025.
int ShadowMapSize(int resolution, bool halfResolution) {
  return halfResolution ? resolution / 2 : resolution;
}

// A quarter of each screen side, truncated for the size but not for the texel size: 1282 wide
// gives a width of 320 and a texel size of 1/320.5. A side of zero or less gives a texel size of
// 0.
SDoFSizes DepthOfFieldSizes(int screenWidth, int screenHeight) {
  const float qw = static_cast<float>(screenWidth) * 0.25f;
  const float qh = static_cast<float>(screenHeight) * 0.25f;
  return SDoFSizes{static_cast<int>(qw), static_cast<int>(qh), qw > 0.0f ? 1.0f / qw : 0.0f,
                   qh > 0.0f ? 1.0f / qh : 0.0f};
}

// Exchanges the listed resources and settings of two targets, so SimpleBlur's ping-pong target can
// take the destination's place while both objects, and references to them, stay where they are.
void SwapTargets(CRenderTarget& a, CRenderTarget& b) {
  std::swap(a.graphicsManager, b.graphicsManager);
  std::swap(a.device, b.device);
  std::swap(a.texture, b.texture);
  std::swap(a.renderToSurface, b.renderToSurface);
  std::swap(a.surface, b.surface);
  std::swap(a.savedDepth, b.savedDepth);
  std::swap(a.quad, b.quad);
  std::swap(a.eyeQuad, b.eyeQuad);
  std::swap(a.hasEye, b.hasEye);
  std::swap(a.eye, b.eye);
  std::swap(a.sharedDepth, b.sharedDepth);
  std::swap(a.hasRenderToSurface, b.hasRenderToSurface);
  std::swap(a.autoMipmaps, b.autoMipmaps);
  std::swap(a.inScene, b.inScene);
  std::swap(a.width, b.width);
  std::swap(a.height, b.height);
  std::swap(a.mipLevels, b.mipLevels);
  std::swap(a.format, b.format);
  std::swap(a.depthFormat, b.depthFormat);
  std::swap(a.viewport, b.viewport);
  std::swap(a.wasValid, b.wasValid);
}

// The draws callbacks capture the manager by reference, so the manager must outlive these passes.
// drawTable reorders its arguments into the manager's order, glowersOnly first.
CRenderPasses::CRenderPasses(CRenderManager& manager, CGraphicsManager* graphics)
    : lights(lig::CLightManager::GetInstance()),
      m_manager(manager),
      m_graphics(graphics),
      m_filmLook(std::make_unique<CFilmLook>(manager, *this)) {
  draws.drawTable = [&manager](const STechniqueEntry* table, int count, bool glowersOnly) {
    return manager.DrawWithTechniqueTable(glowersOnly, table, count);
  };
  draws.anyGlower = [&manager] { return manager.HasGlowerToDraw(); };
  draws.lowestReceiver = [&manager] { return manager.LowestReceiverY(); };
  draws.countShadowCasters = [&manager](const plat::Mat4* view, const plat::Mat4* projection) {
    return manager.CountShadowCasters(view, projection);
  };
  draws.drawShadowCasters = [&manager](const CStringHash& effect, const char* technique,
                                       const plat::Mat4* view, const plat::Mat4* projection,
                                       const plat::Vec3* lightPosition) {
    manager.DrawShadowCasters(effect, technique, view, projection, lightPosition);
  };
}

CRenderPasses::~CRenderPasses() = default;

// Null without a graphics manager. The passes that call Device()->Clear reach it only after
// EnsureTarget has checked the device.
gpu::Device* CRenderPasses::Device() const { return m_graphics ? m_graphics->device : nullptr; }

// Both cameras are null until the manager has a view, and passes then skip their camera
// parameters.
const SCameraView* CRenderPasses::ViewCamera() const {
  return m_manager.hasView ? &m_manager.viewState : nullptr;
}

const SCameraView* CRenderPasses::CullingCamera() const {
  return m_manager.hasView ? &m_manager.cullState : nullptr;
}

// Logs what once: the message is kept in m_missing between bars, so repeats stay silent until
// ForgetMissing removes it, after which a later loss logs again.
void CRenderPasses::ReportMissing(const std::string& what) {
  const std::string key = "|" + what + "|";
  if (m_missing.find(key) != std::string::npos) return;
  m_missing += key;
  utl::LogPrintf("Render passes: %s\n", what.c_str());
}

void CRenderPasses::ForgetMissing(const std::string& what) {
  const std::string key = "|" + what + "|";
  const size_t at = m_missing.find(key);
  if (at != std::string::npos) m_missing.erase(at, key.size());
}

// A found effect forgets its message, so an effect that goes missing, comes back and goes missing
// again is logged twice.
plat::fx::Effect* CRenderPasses::FindEffect(const char* name) {
  const CShader* shader = m_manager.shaders.Find(CStringHash(name));
  const std::string what = std::string("no effect ") + name + ", its passes are off";
  if (!shader || !shader->effect) {
    ReportMissing(what);
    return nullptr;
  }
  ForgetMissing(what);
  return shader->effect;
}

gpu::BaseTexture* CRenderPasses::FindTexture(const char* name) const {
  const CTexture* texture = m_manager.textures.Find(CStringHash(name));
  return texture ? texture->GetDeviceTexture() : nullptr;
}

// Makes target at width x height unless it already has a texture and a surface. throughTarget also
// asks for a render-to-surface, so a live target without one is made again. Fails without a device
// or when a side is zero or less; otherwise the result is what IsCreated reports after Create.
bool CRenderPasses::EnsureTarget(CRenderTarget& target, int width, int height, uint32_t format,
                                 uint32_t depthFormat, bool throughTarget) {
  // A live target keeps its size and format until it is released.
  if (target.texture && target.surface && (target.renderToSurface || !throughTarget)) {
    if (!target.quad) target.CreateScreenQuad();
    return true;
  }
  if (!Device() || width <= 0 || height <= 0) return false;
  gpu::Viewport viewport;
  viewport.width = static_cast<uint32_t>(width);
  viewport.height = static_cast<uint32_t>(height);
  target.Create(m_graphics, viewport.width, viewport.height, format, false, depthFormat,
                throughTarget, true, viewport);
  return target.IsCreated();
}

int CRenderPasses::DrawSceneList(CRenderTarget& target, uint32_t clearColour,
                                 const STechniqueEntry* table, int count, bool glowersOnly) {
  target.BeginScene();
  // Clears colour and depth (depth to 1) so the list draws onto a blank map. The returned count is
  // 0 when no drawTable callback is bound.
  Device()->Clear(0, nullptr, gpu::kClearTarget | gpu::kClearZBuffer, clearColour, 1.0f, 0);
  const int drawn = draws.drawTable ? draws.drawTable(table, count, glowersOnly) : 0;
  target.EndScene();
  return drawn;
}

// Runs every pass of the technique already set over quadOwner's screen quad, skipping any pass
// that fails to begin. The result is true only if some pass drew, so a target without a quad gives
// false.
bool CRenderPasses::DrawQuadPasses(plat::fx::Effect* effect, CRenderTarget& quadOwner) {
  uint32_t passes = 0;
  if (gpu::Failed(effect->Begin(&passes, 0))) return false;
  bool drew = false;
  for (uint32_t p = 0; p < passes; ++p) {
    if (gpu::Failed(effect->BeginPass(p))) continue;
    if (quadOwner.quad) {
      quadOwner.quad->DrawAll(true);
      drew = true;
    }
    effect->EndPass();
  }
  effect->End();
  return drew;
}

// --- Scene-list passes ---------------------------------------------------------------

void CRenderPasses::RenderLinearDepth(CRenderTarget& target, int size) {
  // Static and skinned geometry both go through the z_map effect into a square R32F target cleared
  // with white.
  static const STechniqueEntry kTable[] = {
      {kRenderTypeStatic, "z_map", "ComputeZNLinearTech"},
      {kRenderTypeAnimation, "z_map", "ComputeZNLinearTech_Skinned"}};
  if (!EnsureTarget(target, size, size, gpu::kFmtR32F, m_graphics->depthFormat)) return;
  DrawSceneList(target, kWhite, kTable, static_cast<int>(std::size(kTable)), false);
}

void CRenderPasses::RenderDecalDepth(CRenderTarget& target, int size) {
  // Characters are left out: decals lie on the level's own surfaces.
  static const STechniqueEntry kTable[] = {{kRenderTypeStatic, "z_map", "ComputeZNLinearTech"}};
  if (!EnsureTarget(target, size, size, gpu::kFmtR32F, m_graphics->depthFormat)) return;
  DrawSceneList(target, kWhite, kTable, static_cast<int>(std::size(kTable)), false);
}

void CRenderPasses::RenderGlowDepth(CRenderTarget& target, int width, int height) {
  // Only objects marked as glowing are drawn (glowersOnly), into a target of the glow size.
  static const STechniqueEntry kTable[] = {
      {kRenderTypeStatic, "z_map", "ComputeZNLinearTechGlow"},
      {kRenderTypeAnimation, "z_map", "ComputeZNLinearTechGlow_Skinned"}};
  if (!EnsureTarget(target, width, height, gpu::kFmtR32F, m_graphics->depthFormat)) return;
  DrawSceneList(target, kWhite, kTable, static_cast<int>(std::size(kTable)), true);
}

// Returns the number of objects drawn, which RenderGlow uses to detect an empty glow; it is also 0
// when the target cannot be made.
int CRenderPasses::RenderGlowColour(CRenderTarget& target, int width, int height) {
  static const STechniqueEntry kTable[] = {{kRenderTypeStatic, "Glow", "glowTech"},
                                           {kRenderTypeAnimation, "Glow", "glowTech_Skinned"}};
  if (!EnsureTarget(target, width, height, gpu::kFmtA8R8G8B8, m_graphics->depthFormat)) return 0;
  return DrawSceneList(target, kTransparentBlack, kTable, static_cast<int>(std::size(kTable)),
                       true);
}

// anyGlower is consulted only when bound; when it is unbound, the colour pass runs and its count
// decides. The glow colour is then blurred into itself through SimpleBlur's ping-pong target.
void CRenderPasses::RenderGlow() {
  const int size = m_manager.glowSize;
  CRenderTarget& colour = m_manager.renderTargets[kTargetGlowColour];
  // A level without glowers would otherwise pay the glow colour's clear, the glow
  // depth, a full blur and a full-screen merge of transparent black every frame; only
  // the merge reads the glow targets, and the frame skips the merge too.
  const int glowers =
      draws.anyGlower && !draws.anyGlower() ? 0 : RenderGlowColour(colour, size, size);
  m_glowEmpty = glowers == 0;
  m_manager.glowersDrawn = !m_glowEmpty;
  if (m_glowEmpty) return;
  RenderGlowDepth(m_manager.renderTargets[kTargetGlowDepth], size, size);
  SimpleBlur(colour, size, size, colour, false, true);
}

// --- Ambient occlusion -------------------------------------------------------------

bool CRenderPasses::RenderSSAO(CRenderTarget& depth, CRenderTarget& output, int width, int height) {
  // Cleared first so BlurSSAO skips after any failure below.
  m_ssaoDrawn = false;
  plat::fx::Effect* effect = FindEffect("SSAO");
  gpu::BaseTexture* noise = FindTexture(kNoiseTexture);
  const std::string noNoise = std::string("no texture ") + kNoiseTexture + ", SSAO is off";
  if (noise) {
    ForgetMissing(noNoise);
  } else {
    ReportMissing(noNoise);
  }
  if (!noise || !effect ||
      !EnsureTarget(output, width, height, gpu::kFmtA8R8G8B8, m_graphics->depthFormat) ||
      gpu::Failed(effect->SetTechnique("SSAO_tech"))) {
    // The scene must not read an occlusion map that was not drawn: off until the
    // next commit brings the setting back.
    m_manager.ssao.render = false;
    return false;
  }
  output.BeginScene();
  Device()->Clear(0, nullptr, gpu::kClearTarget | gpu::kClearZBuffer, kWhite, 1.0f, 0);
  fxset::Texture(effect, "gNZLinearMapTexture", depth.texture);
  float noiseWidth = 0.0f, noiseHeight = 0.0f;
  // Only a 2D texture reports its size; any other resource type sends 0 by 0.
  if (noise->Type() == gpu::ResourceType::Texture) {
    const auto* t = static_cast<const gpu::Texture*>(noise);
    noiseWidth = static_cast<float>(t->Width());
    noiseHeight = static_cast<float>(t->Height());
  }
  fxset::Float2(effect, "gTexture_noise_size", noiseWidth, noiseHeight);
  fxset::Texture(effect, "gNoiseTexture", noise);
  if (const SCameraView* camera = ViewCamera()) {
    fxset::Float(effect, "gCamera_far_max_length", GetCameraFarMaxLength(*camera));
    fxset::Matrix(effect, "gProj", camera->projection);
  }
  DrawQuadPasses(effect, output);
  output.EndScene();
  m_ssaoDrawn = true;
  return true;
}

// A depth-aware two-pass blur: the horizontal pass runs at the SSAO size into the kTargetBlur
// intermediate, then the vertical pass writes into final at its own size. When this frame's SSAO
// was not drawn, it does nothing and final keeps its last content.
void CRenderPasses::BlurSSAO(CRenderTarget& ssao, CRenderTarget& depth, int width, int height,
                             CRenderTarget& final, int finalWidth, int finalHeight) {
  if (!m_ssaoDrawn) return;
  CRenderTarget& between = m_manager.renderTargets[kTargetBlur];
  GaussianBlur(&depth, ssao, width, height, between, width, height, true);
  GaussianBlur(&depth, between, width, height, final, finalWidth, finalHeight, false);
}

// Once the destination exists, it is cleared to opaque black and its scene closed even when the
// Blur effect is missing or source is the destination (one texture both read and written), so it
// never shows an old picture; only the draw is skipped.
void CRenderPasses::GaussianBlur(CRenderTarget* depth, CRenderTarget& source, int sourceWidth,
                                 int sourceHeight, CRenderTarget& destination, int destinationWidth,
                                 int destinationHeight, bool horizontal) {
  plat::fx::Effect* effect = FindEffect("Blur");
  if (!EnsureTarget(destination, destinationWidth, destinationHeight, gpu::kFmtA8R8G8B8,
                    m_graphics->depthFormat))
    return;
  destination.BeginScene();
  Device()->Clear(0, nullptr, gpu::kClearTarget | gpu::kClearZBuffer, kOpaqueBlack, 1.0f, 0);
  if (effect && &source != &destination &&
      gpu::Succeeded(effect->SetTechnique(horizontal ? "GaussianBlurFilterH_tech"
                                                     : "GaussianBlurFilterV_tech"))) {
    fxset::Texture(effect, "gTextureToBlurInput", source.texture);
    fxset::Float(effect, "gTextureToBlur_res_w", static_cast<float>(sourceWidth));
    fxset::Float(effect, "gTextureToBlur_res_h", static_cast<float>(sourceHeight));
    fxset::Float(effect, "gDownSamplingBlurFactor", kDownSamplingBlurFactor);
    fxset::Bool(effect, "gWeightDepthNormal", depth != nullptr);
    if (depth) fxset::Texture(effect, "gNZLinearMapTexture", depth->texture);
    if (const SCameraView* camera = ViewCamera())
      fxset::Float(effect, "gCamera_far_max_length", GetCameraFarMaxLength(*camera));
    DrawQuadPasses(effect, destination);
  }
  destination.EndScene();
}

// forShadows picks A8R8G8B8, otherwise the back-buffer format is used. Without throughTarget, it
// draws in a device scene on the current render target, and destination then copies the back
// buffer.
void CRenderPasses::SimpleBlur(CRenderTarget& source, int width, int height,
                               CRenderTarget& destination, bool forShadows, bool throughTarget) {
  plat::fx::Effect* effect = FindEffect("Blur");
  gpu::Device* device = Device();
  if (!device) return;
  const uint32_t format = forShadows ? gpu::kFmtA8R8G8B8 : m_graphics->backBufferFormat;
  const bool intoItself = &source == &destination;
  // Reading and writing one texture is undefined: draw into a second target that
  // then takes the destination's place.
  CRenderTarget& drawn = throughTarget && intoItself ? m_pingPong : destination;
  // The ping-pong target is kept across calls and remade only when the source it stands in for
  // changes size or format.
  if (&drawn == &m_pingPong &&
      (m_pingPong.width != source.width || m_pingPong.height != source.height ||
       m_pingPong.format != source.format))
    m_pingPong.Release();
  // Blurring into itself keeps the source's format, so the swap leaves the destination's format
  // unchanged.
  const uint32_t drawnFormat = intoItself && source.texture ? source.format : format;
  if (!EnsureTarget(drawn, width, height, drawnFormat, m_graphics->depthFormat, throughTarget))
    return;
  if (throughTarget) {
    drawn.BeginScene();
  } else if (gpu::Failed(device->BeginScene())) {
    return;
  }
  // Only colour is cleared here, unlike in the scene-list and Gaussian passes.
  device->Clear(0, nullptr, gpu::kClearTarget, kOpaqueBlack, 1.0f, 0);
  if (effect && gpu::Succeeded(effect->SetTechnique(forShadows ? "SimpleBlurForShadows_tech"
                                                               : "SimpleBlur_tech"))) {
    fxset::Texture(effect, "gTextureToBlurInput", source.texture);
    fxset::Float(effect, "gTextureToBlur_res_w", static_cast<float>(width));
    fxset::Float(effect, "gTextureToBlur_res_h", static_cast<float>(height));
    fxset::Float(effect, "gDownSamplingBlurFactor", kDownSamplingBlurFactor);
    DrawQuadPasses(effect, drawn);
  }
  if (throughTarget) {
    drawn.EndScene();
    // After the swap, the destination holds the blur and m_pingPong holds the old texture for
    // reuse on the next call. RenderGlow's call SimpleBlur(colour, size, size, colour, false,
    // true) takes this path.
    if (&drawn != &destination) SwapTargets(drawn, destination);
  } else {
    device->EndScene();
    destination.CaptureBackBuffer();
  }
}

// --- The render manager's calls ----------------------------------------------------

void CRenderPasses::RenderDecalDepth(CRenderTarget* target, int size) {
  // The pointer overloads below forward only when every target given is non-null; otherwise they
  // do nothing or return false.
  if (target) RenderDecalDepth(*target, size);
}
void CRenderPasses::RenderLinearDepth(CRenderTarget* target, int size) {
  if (target) RenderLinearDepth(*target, size);
}
// A null target still clears m_ssaoDrawn, so this frame's BlurSSAO is skipped.
void CRenderPasses::RenderSSAO(CRenderTarget* depth, CRenderTarget* output, int width, int height) {
  if (depth && output) {
    RenderSSAO(*depth, *output, width, height);
  } else {
    m_ssaoDrawn = false;
  }
}
void CRenderPasses::BlurSSAO(CRenderTarget* ssao, CRenderTarget* depth, int width, int height,
                             CRenderTarget* final, int finalWidth, int finalHeight) {
  if (ssao && depth && final)
    BlurSSAO(*ssao, *depth, width, height, *final, finalWidth, finalHeight);
}
void CRenderPasses::SimpleBlur(CRenderTarget* source, int width, int height,
                               CRenderTarget* destination, bool forShadows, bool throughTarget) {
  if (source && destination)
    SimpleBlur(*source, width, height, *destination, forShadows, throughTarget);
}
void CRenderPasses::RenderScreenShadows(CRenderTarget* target, int size) {
  if (target) RenderScreenShadows(*target, size);
}
void CRenderPasses::RenderCameraDepth(CRenderTarget* target) {
  if (target) RenderCameraDepth(*target);
}
bool CRenderPasses::ApplyScreenShadows(CRenderTarget* sceneCopy) {
  return sceneCopy && ApplyScreenShadows(*sceneCopy);
}
bool CRenderPasses::MergeGlow(CRenderTarget* sceneCopy, CRenderTarget* glowColour,
                              CRenderTarget* glowDepth, CRenderTarget* linearDepth) {
  return sceneCopy && glowColour && glowDepth && linearDepth &&
         MergeGlow(*sceneCopy, *glowColour, *glowDepth, *linearDepth);
}
bool CRenderPasses::RenderDepthOfField(CRenderTarget* sceneCopy, int width, int height) {
  return sceneCopy && RenderDepthOfField(*sceneCopy, width, height);
}
bool CRenderPasses::RenderRadialBlur(CRenderTarget* sceneCopy) {
  return sceneCopy && RenderRadialBlur(*sceneCopy);
}
bool CRenderPasses::RenderFinalFX(CRenderTarget* sceneCopy, float dt) {
  const bool drew = sceneCopy && m_filmLook->RenderFinalFX(*sceneCopy, dt);
  // The fold holds for the one film look after it.
  if (m_dofFolded) {
    m_dofFolded = false;
    // The switch is turned off even when no scene copy was drawn, so the next film look without a
    // fold blends in no old depth of field.
    if (plat::fx::Effect* effect = FindEffect("render2texture"))
      fxset::Bool(effect, "gFinalFXDoF", false);
  }
  return drew;
}
bool CRenderPasses::FoldDepthOfFieldIntoFinalFX(CRenderTarget* sceneCopy, int width, int height) {
  return sceneCopy && FoldDepthOfFieldIntoFinalFX(*sceneCopy, width, height);
}
void CRenderPasses::SetSunLightParameters(CShader* shader) {
  if (shader) SetSunLightParameters(shader->effect);
}

// Does nothing unless the drawDecals callback is bound, and the constructor does not bind it.
void CRenderPasses::RenderDecals(float dt, float width, float height) {
  if (draws.drawDecals) draws.drawDecals(dt, width, height);
}

// Releases the ping-pong target, which SimpleBlur remakes on demand; OnResetDevice restores only
// the shadow splits.
void CRenderPasses::OnLostDevice() {
  m_blankShadowMaps.clear();
  for (SShadowSplit& split : m_splits) split.target.OnLostDevice();
  m_pingPong.Release();
}

void CRenderPasses::OnResetDevice() {
  for (SShadowSplit& split : m_splits) split.target.OnResetDevice();
}

}  // namespace gfx
}  // namespace vd
