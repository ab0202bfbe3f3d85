/*
 * Menu page helpers. They turn input slots into menu moves with their click sounds, show and hide
 * pages by queueing enables on the front end's menu table, and draw numeric read-outs by shifting
 * each digit element's texture V offset. The option pages edit a pending copy in the front end.
 * LoadPending fills it from the options, the app's screen size and the audio volumes; Save*
 * commits it to CGameOptions, and Back* and Reset* reload it. Committing graphics options also
 * sets the device's present parameters and raises a reset request while the render lock is held.
 */
#include "game/flow/menu/MenuPages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/objects/GameObject.h"
#include "engine/objects/Renderer.h"
#include "game/flow/GameOptions.h"
#include "game/flow/Vandrel.h"
#include "game/flow/menu/MenuScreen.h"

namespace vd {
namespace menu {

namespace {

// Computed once at static initialisation and compared with the hash of the pending language name.
const uint32_t kLanguageSpa = ComputeHash("language_spa");

// Stops at the first pressed slot; a count of 0 gives false.
bool AnyPressed(const CMenuScreen& state, const int* slots, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (state.SlotPressed(slots[i])) return true;
  return false;
}
// Takes its count from the array type, so callers cannot pass a length that disagrees with the
// array.
template <size_t N>
bool AnyPressed(const CMenuScreen& state, const int (&slots)[N]) {
  return AnyPressed(state, slots, N);
}

// Checks the slot's value rather than a press, so it stays true for as long as a slot is held.
bool Held(const CMenuScreen& state, const int* slots, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (state.SlotValue(slots[i]) != 0.0f) return true;
  return false;
}

void SetDigit(CMenuScreen& state, const std::string& name, int digit) {
  SMenuElement* element = state.Element(name.c_str());
  // A missing element or renderer is ignored, so a page without a given digit still draws.
  if (!element || !element->renderer) return;
  const float offset[2] = {0.0f, DigitOffset(digit)};
  element->renderer->SetShaderParameter(CStringHash("gUVOffset"), 3, offset);
}

void PendingFromOptions(CMenuScreen& state, CGameOptions::EOption option, int value,
                        CStringHash& pending) {
  // The pending copy stores the option's name, not its index; SaveGameConfig and
  // SaveGraphicsConfig turn it back into an index with ValueOf.
  pending = state.Options()->NameOf(option, value);
}

}  // namespace

float DigitOffset(int digit) {
  static const float kRows[10] = {0.0f,  0.901f, 0.802f, 0.704f, 0.604f,
                                  0.507f, 0.407f, 0.309f, 0.212f, 0.112f};
  // Out-of-range digits get 0.0f, the same offset as digit 0.
  return digit >= 0 && digit <= 9 ? kRows[digit] : 0.0f;
}

int VolumeReadOut(float volume) {
  // Steps of 0.01 in float do not land on whole hundredths: truncating would read
  // one less after most of them.
  const float clamped = std::clamp(volume, 0.0f, 1.0f);
  // Clamped first, so -0.2 reads 0 and 1.3 reads 100; rounding turns a stored 0.29999998 into 30.
  return static_cast<int>(std::lround(clamped * 100.0f));
}

int RingIndex(const SRing& ring, const CStringHash& name) {
  // Linear search; -1 when the name is not in the ring.
  for (int i = 0; i < ring.count; ++i)
    if (name == CStringHash(ring.names[i])) return i;
  return -1;
}

const char* RingStep(const SRing& ring, const CStringHash& name, int step) {
  const int at = RingIndex(ring, name);
  // Adding count wraps a backward step: with three names, stepping -1 from index 0 gives (0 - 1 +
  // 3) % 3 = 2. A name not in the ring yields the first entry.
  return ring.names[at < 0 ? 0 : (at + step + ring.count) % ring.count];
}

void ShowPage(CMenuScreen& state, const CStringHash& page) {
  if (!state.FrontEnd()) return;
  // Enables are queued rather than applied at once, as in HidePage below.
  for (auto& entry : state.FrontEnd()->menuTable)
    if (entry.second.page == page) state.QueueEnable(entry.second, true);
}

void HidePage(CMenuScreen& state, const CStringHash& page) {
  if (!state.FrontEnd()) return;
  for (auto& entry : state.FrontEnd()->menuTable)
    if (entry.second.page == page) state.QueueEnable(entry.second, false);
}

// Only Up and Down click; Right, Left, Accept and Back play nothing here.
bool Up(CMenuScreen& state) {
  if (!AnyPressed(state, kUpSlots)) return false;
  state.PlaySound("menu_click_02");
  return true;
}

bool Down(CMenuScreen& state) {
  if (!AnyPressed(state, kDownSlots)) return false;
  state.PlaySound("menu_click_02");
  return true;
}

int Vertical(CMenuScreen& state) {
  // Up is tested first, so with both pressed the result is -1, Down is never tested, and only one
  // click plays.
  if (Up(state)) return -1;
  return Down(state) ? 1 : 0;
}

bool Right(CMenuScreen& state) { return AnyPressed(state, kRightSlots); }
bool Left(CMenuScreen& state) { return AnyPressed(state, kLeftSlots); }
bool Accept(CMenuScreen& state) { return AnyPressed(state, kAcceptSlots); }
bool Back(CMenuScreen& state) { return AnyPressed(state, kBackSlots); }

void HorizontalSound(CMenuScreen& state) {
  const int slots[] = {3, 5, 21, 23};
  // These are the slots VolumeRow reads as right (3, 21) and left (5, 23); releasing all of them
  // restarts the hold timer, so acceleration begins again with each new press.
  if (!Held(state, slots, 4)) state.holdTimer = 0.0f;
  // Right wins when both directions are pressed.
  state.horizontalInput = Right(state) ? 1.0f : Left(state) ? -1.0f : 0.0f;
  if (state.horizontalInput != 0.0f) state.PlaySound("menu_click_03");
}

void MenuFadeOut(CMenuScreen& state) {
  SMenuElement* fade = state.Element("menu_black_front");
  // Does nothing once the overlay is disabled, which happens at the bottom when its alpha reaches
  // 0.
  if (!fade || !fade->object || !fade->object->IsEnabled()) return;
  // fadeRate.w is alpha per second: at 2 the overlay clears in 0.5 s of frame time.
  fade->colour.w = std::clamp(fade->colour.w - fade->fadeRate.w * state.frameTime, 0.0f, 1.0f);
  state.ShowColour(*fade);
  if (fade->colour.w <= 0.0f) state.QueueEnable(*fade, false);
}

void VolumeRow(CMenuScreen& state, const char* type, float& volume) {
  const float before = volume;
  // Each press moves 0.01; after holding for over 0.5 s, each further frame adds 0.001.
  if (Right(state)) volume += 0.01f;
  if (Left(state)) volume -= 0.01f;
  // These are held states, not presses, so the arrows flash on every frame a direction is held.
  const bool right = state.SlotValue(3) != 0.0f || state.SlotValue(21) != 0.0f;
  const bool left = state.SlotValue(5) != 0.0f || state.SlotValue(23) != 0.0f;
  if (right || left) state.holdTimer += state.frameTime;
  if (state.holdTimer > 0.5f) {
    if (right) volume += 0.001f;
    if (left) volume -= 0.001f;
  }
  volume = std::clamp(volume, 0.0f, 1.0f);
  // Audio is set only on a change, so holding against a bound sends nothing more.
  if (volume != before) state.SetTypeVolume(type, volume);
  // Any type other than music or sfx maps to the voices row.
  const std::string prefix = std::string(type) == "music" ? "musicvolume"
                             : std::string(type) == "sfx" ? "effectsvolume"
                                                          : "voicesvolume";
  if (right) state.FlashElement(CStringHash((prefix + "_right_arrow").c_str()));
  if (left) state.FlashElement(CStringHash((prefix + "_left_arrow").c_str()));
}

void VolumeReadOuts(CMenuScreen& state) {
  if (!state.FrontEnd()) return;
  const SPendingOptions& pending = state.FrontEnd()->pending;
  const std::pair<const char*, float> rows[] = {{"musicvolume", pending.musicVolume},
                                                {"effectsvolume", pending.effectsVolume},
                                                {"voicesvolume", pending.voicesVolume}};
  for (const auto& row : rows) {
    // At 7 only the units digit shows; at 45 the tens digit shows too; from 100 all three show.
    const int n = VolumeReadOut(row.second);
    const std::string prefix = row.first;
    SetDigit(state, prefix + "_unid", n % 10);
    SetDigit(state, prefix + "_dec", (n % 100) / 10);
    SetDigit(state, prefix + "_cent", (n % 1000) / 100);
    // No leading zeros.
    state.EnableElement(CStringHash((prefix + "_cent").c_str()), n >= 100);
    state.EnableElement(CStringHash((prefix + "_dec").c_str()), n >= 10);
  }
}

void ResolutionReadOut(CMenuScreen& state) {
  if (!state.FrontEnd()) return;
  const SPendingOptions& pending = state.FrontEnd()->pending;
  const std::pair<const char*, float> sides[] = {{"resolution_width", pending.resolutionWidth},
                                                 {"resolution_height", pending.resolutionHeight}};
  for (const auto& side : sides) {
    // Negative values read 0. Leading zeros stay: 800 shows 0800, 1920 shows 1, 9, 2, 0, and
    // anything past 9999 loses its upper digits.
    const int n = static_cast<int>(std::max(side.second, 0.0f));
    const std::string prefix = side.first;
    SetDigit(state, prefix + "_unid", n % 10);
    SetDigit(state, prefix + "_dec", (n % 100) / 10);
    SetDigit(state, prefix + "_cent", (n % 1000) / 100);
    SetDigit(state, prefix + "_mil", (n % 10000) / 1000);
  }
}

void ResetPendingGameConfig(CMenuScreen& state) {
  // Nothing changes unless both the options and the front end exist.
  if (!state.Options() || !state.FrontEnd()) return;
  SPendingOptions& pending = state.FrontEnd()->pending;
  const CGameOptions& options = *state.Options();
  PendingFromOptions(state, CGameOptions::kDifficulty, options.difficulty, pending.difficulty);
  PendingFromOptions(state, CGameOptions::kLanguage, options.language, pending.language);
  pending.subtitles = options.subtitles;
}

void ResetPendingGraphics(CMenuScreen& state) {
  if (!state.Options() || !state.FrontEnd()) return;
  SPendingOptions& pending = state.FrontEnd()->pending;
  const CGameOptions& options = *state.Options();
  // The resolution comes from the app's current size, so an uncommitted resolution choice is
  // dropped.
  if (CVandrel* app = state.App()) {
    pending.resolutionWidth = static_cast<float>(app->screenWidth);
    pending.resolutionHeight = static_cast<float>(app->screenHeight);
  }
  PendingFromOptions(state, CGameOptions::kAntialiasing, options.antialiasing,
                     pending.antialiasing);
  PendingFromOptions(state, CGameOptions::kGraphicsQuality, options.graphicsQuality,
                     pending.graphicsQuality);
  PendingFromOptions(state, CGameOptions::kShadowsQuality, options.shadowsQuality,
                     pending.shadowsQuality);
  pending.vsync = options.vsync;
  pending.depthOfField = options.depthOfField;
  pending.ssao = options.ssao;
  pending.glow = options.glow;
  pending.bloodDecals = options.bloodDecals;
}

void LoadPending(CMenuScreen& state) {
  // Both resets come first; the volumes load only when an app exists.
  ResetPendingGameConfig(state);
  ResetPendingGraphics(state);
  CVandrel* app = state.App();
  if (!app || !state.FrontEnd()) return;
  SPendingOptions& pending = state.FrontEnd()->pending;
  pending.musicVolume = app->audioManager.GetTypeVolume(CStringHash("music"));
  pending.effectsVolume = app->audioManager.GetTypeVolume(CStringHash("sfx"));
  pending.voicesVolume = app->audioManager.GetTypeVolume(CStringHash("voice"));
}

void SaveGameConfig(CMenuScreen& state) {
  state.PlaySound("menu_click_01");
  // Subtitles are copied as they stand; only the two named options go through the name check.
  if (CGameOptions* options = state.Options(); options && state.FrontEnd()) {
    const SPendingOptions& pending = state.FrontEnd()->pending;
    // A name the tables do not know keeps the option as it was.
    const int difficulty = options->ValueOf(CGameOptions::kDifficulty, pending.difficulty);
    const int language = options->ValueOf(CGameOptions::kLanguage, pending.language);
    if (difficulty >= 0) options->difficulty = difficulty;
    if (language >= 0) options->language = language;
    options->subtitles = pending.subtitles;
  }
}

void BackGameConfig(CMenuScreen& state) {
  state.PlaySound("menu_back_01");
  ResetPendingGameConfig(state);
  // The textures follow pending.language, so they are reapplied once it has been restored.
  ApplyLanguageTextures(state);
}

void RequestDeviceReset(gfx::CGraphicsManager& device, int width, int height, int antialiasing,
                        uint8_t vsync) {
  // These only fill the present parameters and raise resetRequested; the reset itself is not done
  // here.
  device.presentParameters.backBufferWidth = static_cast<uint32_t>(width);
  device.presentParameters.backBufferHeight = static_cast<uint32_t>(height);
  // Through the device's own check: a sample count it cannot make would have every
  // reset refused, and nothing drawn.
  if (device.direct3D) device.SelectMultiSample(antialiasing);
  // Copied from the device after SelectMultiSample, so the values are the device's chosen ones and
  // not the raw request.
  device.presentParameters.multiSampleType = device.multiSampleType;
  device.presentParameters.multiSampleQuality = device.multiSampleQuality;
  device.presentParameters.presentationInterval =
      vsync ? plat::gpu::kPresentIntervalOne : plat::gpu::kPresentIntervalImmediate;
  device.vsync = vsync;
  device.resetRequested = 1;
}

void SaveGraphicsConfig(CMenuScreen& state) {
  state.PlaySound("menu_click_01");
  CGameOptions* options = state.Options();
  if (options && state.FrontEnd()) {
    const SPendingOptions& pending = state.FrontEnd()->pending;
    auto store = [&](CGameOptions::EOption option, const CStringHash& name, int& field) {
      const int value = options->ValueOf(option, name);
      if (value >= 0) field = value;
    };
    store(CGameOptions::kAntialiasing, pending.antialiasing, options->antialiasing);
    store(CGameOptions::kGraphicsQuality, pending.graphicsQuality, options->graphicsQuality);
    store(CGameOptions::kShadowsQuality, pending.shadowsQuality, options->shadowsQuality);
    options->vsync = pending.vsync;
    options->depthOfField = pending.depthOfField;
    options->ssao = pending.ssao;
    options->glow = pending.glow;
    options->bloodDecals = pending.bloodDecals;
    if (CVandrel* app = state.App()) {
      // A zero or negative pending size keeps the current screen size.
      if (pending.resolutionWidth > 0.0f && pending.resolutionHeight > 0.0f) {
        app->screenWidth = static_cast<int>(pending.resolutionWidth);
        app->screenHeight = static_cast<int>(pending.resolutionHeight);
      }
      // The lock lasts to the end of this block, covering every write RequestDeviceReset makes to
      // the device.
      sys::CScopedLock lock(sys::kLockRender);
      RequestDeviceReset(app->graphicsManager, app->screenWidth, app->screenHeight,
                         options->antialiasing, options->vsync);
    }
  }
}

void BackGraphicsConfig(CMenuScreen& state) {
  state.PlaySound("menu_back_01");
  ResetPendingGraphics(state);
}

void ApplyLanguageTextures(CMenuScreen& state) {
  if (!state.FrontEnd()) return;
  const bool spanish = state.FrontEnd()->pending.language.GetHash() == kLanguageSpa;
  for (auto& entry : state.FrontEnd()->menuTable) {
    SMenuElement& element = entry.second;
    // Each element takes both its textures for the pending language; the selected element shows
    // its highlighted one and every other element its normal one.
    element.highlighted = spanish ? element.spaHighlighted : element.engHighlighted;
    element.normal = spanish ? element.spaNormal : element.engNormal;
    const bool lit = element.name == state.selected;
    state.ShowTexture(element, lit ? element.highlighted : element.normal);
  }
  ApplyMenuTitles(state);
}

void ApplyMenuTitles(CMenuScreen& state) {
  if (!state.FrontEnd()) return;
  const bool spanish = state.FrontEnd()->pending.language.GetHash() == kLanguageSpa;
  // A Spanish pending language gives "spa/menu/MenuTitles_01.dds", any other gives the "eng/"
  // path.
  const std::string path = std::string(spanish ? "spa/" : "eng/") + "menu/MenuTitles_01.dds";
  if (SMenuElement* title = state.Element("menu_background_joe")) {
    // The title uses the same path for both states, so selecting it does not change its look.
    title->highlighted = title->normal = path;
    state.ShowTexture(*title, path);
  }
}

}  // namespace menu
}  // namespace vd
