/*
 * Draws the final full-screen film look: desaturation with a tint texture, and, when the manager's
 * extras are on, vignetting, film grain and three animated old-movie overlays (points, scratches
 * and lines). RenderFinalFX is the entry point. It advances world time and draws random[0] for the
 * frame, then runs the points, scratches and lines updates, which read and refill the shared
 * random array and keep their own timers between frames. Points and scratches share one on/off and
 * image-stepping schedule with different constants. The lines run their own flash and
 * drifting-line state, which a flag on the manager can restart.
 */
#include "engine/render/passes/FilmLook.h"

#include <cmath>
#include <cstring>

#include "engine/render/device/GraphicsManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/passes/PassCommon.h"
#include "engine/render/passes/RenderPasses.h"

namespace vd {
namespace gfx {

namespace gpu = plat::gpu;

namespace {
// The render manager's film-look values, in their order.
enum { kRedPower = 0, kGreenPower, kBluePower, kBrightness, kIntensity };
// Indexed by Fallback's which: 0 stands in for the tint and the vignette, 1 for the grain; each is
// copied into its texture as one 32-bit A8R8G8B8 texel.
constexpr uint32_t kFallbackColours[2] = {0xFFFFFFFFu, 0xFF808080u};  // white, mid grey
}  // namespace

// The fixed timing, random slot and effect parameter names of one overlay schedule; its periods
// and intervals are in the same units as dt.
struct CFilmLook::SConstants {
  float offPeriod;
  float onPeriod;
  float switchOn;
  float stepInterval;
  int randomSlot;
  const char* onParameter;
  const char* indexParameter;
  const char* offsetParameter;
  const char* textureParameter;
  const char* texture;
};

namespace {
const float kFlashFirst = 0.3f;
const float kFlashSecond = 0.4f;
}  // namespace

// Clamps into the manager's [desaturationMin, desaturationMax] before taking the render lock, so
// only the store happens under it. With a range of 0 to 1, 1.5 stores 1, and NaN stores 0 because
// the first test fails for NaN.
void SetDesaturationFactor(CRenderManager& manager, float factor) {
  if (!(factor >= manager.desaturationMin)) factor = manager.desaturationMin;  // NaN too
  if (factor > manager.desaturationMax) factor = manager.desaturationMax;
  sys::CScopedLock lock(sys::kLockRender);
  manager.desaturation = factor;
}

CFilmLook::CFilmLook(CRenderManager& manager, CRenderPasses& passes)
    : m_manager(manager), m_passes(passes) {}

// Releases only the textures Fallback created and leaves their slots empty.
CFilmLook::~CFilmLook() {
  for (gpu::Texture*& t : m_fallback)
    if (t) {
      t->Release();
      t = nullptr;
    }
}

// The next random number reduced mod 100 and scaled to hundredths: 1234 gives 0.34. Callers
// compare it with thresholds such as 0.1 or 0.25.
float CFilmLook::Draw() const { return static_cast<float>(nextRandom() % 100) * 0.01f; }

// Creates the 1x1 texture of colour which on first use and caches it. Without a device, or when
// creation fails, it returns null and caches nothing, so the next call tries again.
gpu::BaseTexture* CFilmLook::Fallback(int which) {
  if (m_fallback[which]) return m_fallback[which];
  gpu::Device* device = m_passes.GetDevice();
  gpu::Texture* texture = nullptr;
  if (!device || gpu::Failed(device->CreateTexture(1, 1, 1, 0, gpu::kFmtA8R8G8B8, gpu::kPoolManaged,
                                                   &texture)))
    return nullptr;
  gpu::LockedRect locked{};
  if (gpu::Succeeded(texture->LockRect(0, &locked, nullptr, 0))) {
    std::memcpy(locked.bits, &kFallbackColours[which], 4);
    texture->UnlockRect(0);
  }
  m_fallback[which] = texture;
  return texture;
}

// Advances one overlay. While on, onTimer and stepTimer run; while off, only offTimer does. Once
// either period is passed, both timers restart and random[0], already drawn for this frame,
// decides: above switchOn (or NaN) turns the overlay off, otherwise an off overlay switches on and
// steps at once, and an on one steps if its interval has passed. The effect gets the state on
// every call; the result is false only without an effect.
bool CFilmLook::UpdateSchedule(SOldMovieSchedule& s, const SConstants& c, float dt,
                               plat::fx::Effect* effect) {
  if (!effect) return false;
  // A step scrolls the UV offset by 7 and 12 per unit of dt, refills this overlay's random slot,
  // and picks one of four images from the quarter r falls in, pushed on by one unless the index is
  // 0. For example, r 0.6 gives k 2, so index 1 becomes 3 and index 0 becomes 2.
  auto step = [&] {
    s.stepTimer = 0.0f;
    s.offset[0] += 7.0f * dt;
    s.offset[1] += 12.0f * dt;
    const float r = Draw();
    random[c.randomSlot] = r;
    const int k = r < 0.25f ? 0 : r < 0.5f ? 1 : r < 0.75f ? 2 : 3;
    s.imageIndex = static_cast<float>((k + (s.imageIndex != 0.0f ? 1 : 0)) % 4);
  };
  if (s.on) {
    s.onTimer += dt;
    s.stepTimer += dt;
  } else {
    s.offTimer += dt;
  }
  if (s.offTimer > c.offPeriod || s.onTimer > c.onPeriod) {
    s.offTimer = 0.0f;
    s.onTimer = 0.0f;
    // With the points' switchOn of 0.2, a random[0] of 0.15 keeps or turns the overlay on, and 0.5
    // turns it off.
    if (!(random[0] <= c.switchOn)) {
      s.on = false;
    } else if (!s.on) {
      s.on = true;
      step();
    } else if (s.stepTimer > c.stepInterval) {
      step();
    }
  } else if (s.on && s.stepTimer > c.stepInterval) {
    step();
  }
  fxset::Bool(effect, c.onParameter, s.on);
  fxset::Float(effect, c.indexParameter, s.imageIndex);
  fxset::Float2(effect, c.offsetParameter, s.offset[0], s.offset[1]);
  fxset::Texture(effect, c.textureParameter, m_passes.FindTexture(c.texture));
  return true;
}

bool CFilmLook::UpdateOldMoviePoints(float dt, plat::fx::Effect* effect) {
  static const SConstants kPoints = {0.4f,
                                     0.3f,
                                     0.2f,
                                     0.2f,
                                     1,
                                     "gOldMoviePoints",
                                     "gOldMoviePointsImageIndex",
                                     "gOldMoviePointsUv",
                                     "gOldMoviePointsTexure",
                                     "old_movie_points.dds"};
  // Points stay on for up to 0.3 and off for up to 0.4 before random[0] is consulted, and step
  // every 0.2 while on. Their steps refill random[1], which the lines read to decide a restart.
  return UpdateSchedule(points, kPoints, dt, effect);
}

bool CFilmLook::UpdateOldMovieScratches(float dt, plat::fx::Effect* effect) {
  static const SConstants kScratches = {0.4f,
                                        0.55f,
                                        0.4f,
                                        0.35f,
                                        2,
                                        "gOldMovieScratches",
                                        "gOldMovieScratchesImageIndex",
                                        "gOldMovieScratchesUv",
                                        "gOldMovieScratchesTexure",
                                        "old_movie_scratches.dds"};
  // Scratches step every 0.35 and refill random[2], which sets the drift direction of the lines.
  return UpdateSchedule(scratches, kScratches, dt, effect);
}

// Runs the flashing lines and the single drifting line while the manager's linesOn holds; when it
// is off, both are hidden and their timers stand still. The manager's linesRestart is consumed
// here and restarts both at once.
bool CFilmLook::UpdateOldMovieLines(float dt, plat::fx::Effect* effect) {
  if (!effect) return false;
  const bool linesOn = m_manager.filmLookDrawn.linesOn;
  bool& restart = m_manager.filmLookDrawn.linesRestart;
  if (!linesOn) {
    fxset::Bool(effect, "gOldMovieLine", false);
    fxset::Bool(effect, "gOldMovieFlashLines", false);
    return false;
  }
  // Taken before any start below, so a flash begun by the random draw starts its timer on the next
  // call, while a restart times it in this call.
  bool advanceFlash = flash.active;
  if (restart) {
    restart = false;
    line.timer = 0.0f;
    line.offTimer = 0.0f;
    flash.active = true;
    flash.timer = 0.0f;
    flash.invert = false;
    flash.offTimer = 0.0f;
    line.active = true;
    line.startSide = false;
    advanceFlash = true;
  } else if (!flash.active) {
    flash.offTimer += dt;
    // After 8 units of dt without a flash, each call starts one when random[0] is below 0.1; each
    // such flash flips invert and the image order.
    if (flash.offTimer > 8.0f && random[0] < 0.1f) {
      flash.timer = 0.0f;
      flash.active = true;
      flash.invert = !flash.invert;
      const float plain[3] = {0.0f, 1.0f, 2.0f}, inverted[3] = {2.0f, 0.0f, 1.0f};
      std::memcpy(flash.images, flash.invert ? inverted : plain, sizeof flash.images);
    }
  }
  if (advanceFlash) {
    flash.timer += dt;
    // Image 0 shows before 0.3 and image 1 between 0.3 and 0.4; after that the flash ends and its
    // off timer restarts.
    if (flash.timer < kFlashFirst) {
      fxset::Float(effect, "gOldMovieFlashLinesIndex", flash.images[0]);
    } else if (flash.timer > kFlashFirst && flash.timer < kFlashSecond) {
      fxset::Float(effect, "gOldMovieFlashLinesIndex", flash.images[1]);
    } else {
      flash.active = false;
      flash.offTimer = 0.0f;
    }
    fxset::Bool(effect, "gOldMovieFlashLinesInvert", flash.invert);
    fxset::Texture(effect, "gOldMovieFlashLinesTexure", m_passes.FindTexture("old_movie_lines"));
  }
  fxset::Bool(effect, "gOldMovieFlashLines", flash.active);

  if (line.active) {
    line.timer += dt;
    // The line drifts 0.01 per unit of dt, towards larger u when random[2] is at least 0.5. It is
    // hidden once u leaves [-1.2, 0.2], or after 3 when random[0] is below 0.5.
    line.u += random[2] >= 0.5f ? 0.01f * dt : -0.01f * dt;
    if (line.u < -1.2f || line.u > 0.2f || (line.timer > 3.0f && random[0] < 0.5f)) {
      line.active = false;
      line.offTimer = 0.0f;
    } else {
      fxset::Float(effect, "gOldMovieLineU", line.u);
      fxset::Texture(effect, "gOldMovieLineTexure", m_passes.FindTexture("old_movie_line"));
    }
  }
  // Also reached right after the line ends, but its off timer then holds only this dt, so it
  // cannot restart in the same call unless dt exceeds 6. Restarts alternate between u 0 and -0.8.
  if (!line.active) {
    line.offTimer += dt;
    if (line.offTimer > 6.0f && random[1] < 0.2f) {
      line.timer = 0.0f;
      line.u = line.startSide ? 0.0f : -0.8f;
      line.startSide = !line.startSide;
      line.active = true;
    }
  }
  fxset::Bool(effect, "gOldMovieLine", line.active);
  return true;
}

// worldTime runs even while the extras are off. random[0] is drawn before the three overlay
// updates because their on/off, flash and line decisions all read it. gRand is set after them so
// the shader gets the slots they just refilled. Missing tint, vignette and grain images fall back
// to white, white and grey.
bool CFilmLook::RenderFinalFX(CRenderTarget& scene, float dt) {
  worldTime += dt;
  plat::fx::Effect* effect = m_passes.FindEffect("render2texture");
  if (!effect || gpu::Failed(effect->SetTechnique("render2textureFinalFX_tech"))) return false;
  const float* values = m_manager.filmLookDrawn.values;
  fxset::Texture(effect, "gTexure", scene.texture);
  gpu::BaseTexture* tint = m_passes.FindTexture("tinte.dds");
  fxset::Texture(effect, "gFilterTexure", tint ? tint : Fallback(0));
  fxset::Float(effect, "gDesaturationFactor", m_manager.filmLookDrawn.desaturation);
  fxset::Float(effect, "gDesaturationRedPower", values[kRedPower]);
  fxset::Float(effect, "gDesaturationGreenPower", values[kGreenPower]);
  fxset::Float(effect, "gDesaturationBluePower", values[kBluePower]);
  // With the extras off, no overlay update runs, so their timers pause until the extras come back.
  if (!m_manager.filmLookExtras.render) {
    fxset::Bool(effect, "gEnableIngamePostFX", false);
  } else {
    fxset::Bool(effect, "gEnableIngamePostFX", true);
    gpu::BaseTexture* vignette = m_passes.FindTexture("vigneting.dds");
    fxset::Texture(effect, "gVignetingTexure", vignette ? vignette : Fallback(0));
    random[0] = Draw();
    fxset::Float(effect, "gWorldTime", worldTime);
    gpu::BaseTexture* grain = m_passes.FindTexture("old_movie_granulate.dds");
    fxset::Texture(effect, "gOldMoiveTextureGranulate", grain ? grain : Fallback(1));
    UpdateOldMoviePoints(dt, effect);
    UpdateOldMovieScratches(dt, effect);
    UpdateOldMovieLines(dt, effect);
    fxset::Float(effect, "gOldMovieEffectIntesifier", values[kIntensity]);
    fxset::Floats(effect, "gRand", random, 3);
    fxset::Float(effect, "gBirghtness", values[kBrightness]);
  }
  return m_passes.DrawQuadPasses(effect, scene);
}

}  // namespace gfx
}  // namespace vd
