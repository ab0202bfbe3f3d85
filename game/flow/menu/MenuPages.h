#pragma once
// What the main menu and the pause menu share to run their pages: whole pages on
// and off, the menu's input actions with their clicks, the rings of a page's
// elements, the volume sliders and the digit read-outs, what the save and back of
// the game-options and graphics pages do to the options, and the pictures of the
// player's language. They work on the menu's screen only: opening and closing pages
// is the menu state's.
#include <cstddef>
#include <cstdint>

#include "engine/core/StringHash.h"
#include "engine/render/device/GraphicsManager.h"

namespace vd {

class CMenuScreen;

namespace menu {

// The input slots of the menu's actions.
constexpr int kUpSlots[] = {2, 20};
constexpr int kDownSlots[] = {4, 22};
constexpr int kRightSlots[] = {3, 21};
constexpr int kLeftSlots[] = {5, 23};
constexpr int kAcceptSlots[] = {24, 25, 10, 12, 18};
constexpr int kBackSlots[] = {26, 27};

// The texture offset of the digit strip's row for a digit 0..9.
float DigitOffset(int digit);
// The number a volume reads as (0..100), to the nearest step.
int VolumeReadOut(float volume);

// A page's elements top to bottom; up from the first is the last, down from the
// last the first.
struct SRing {
  const char* const* names;
  int count;
};
template <size_t N>
constexpr SRing Ring(const char* const (&names)[N]) {
  return {names, static_cast<int>(N)};
}
// The position of the element in the ring; -1 when it is not there.
int RingIndex(const SRing& ring, const CStringHash& name);
// The element `step` places on (-1 up, +1 down) from `name`; the first when `name`
// is not in the ring.
const char* RingStep(const SRing& ring, const CStringHash& name, int step);

void ShowPage(CMenuScreen& state, const CStringHash& page);
void HidePage(CMenuScreen& state, const CStringHash& page);

// Presses; up and down click.
bool Up(CMenuScreen& state);
bool Down(CMenuScreen& state);
bool Right(CMenuScreen& state);
bool Left(CMenuScreen& state);
bool Accept(CMenuScreen& state);
bool Back(CMenuScreen& state);
// Up (-1) or down (+1) pressed this frame, with its click; up wins; 0 for neither.
int Vertical(CMenuScreen& state);

// Once per menu update: the hold timer restarts when no direction is held, and a
// left or right press clicks.
void HorizontalSound(CMenuScreen& state);
// Once per menu update: "menu_black_front" fades out, then goes off.
void MenuFadeOut(CMenuScreen& state);

// One volume row of the sound page: `type` "music", "sfx" or "voice".
void VolumeRow(CMenuScreen& state, const char* type, float& volume);
void VolumeReadOuts(CMenuScreen& state);
void ResolutionReadOut(CMenuScreen& state);

// The game-options page's save ("menu_click_01", the pending values into the
// options) and back ("menu_back_01", the pending values and the pictures' language
// from the options again).
void SaveGameConfig(CMenuScreen& state);
void BackGameConfig(CMenuScreen& state);
// The graphics page's save ("menu_click_01", the pending values into the options and
// the screen size, and a device reset that takes them in) and back ("menu_back_01",
// the pending values from the options again).
void SaveGraphicsConfig(CMenuScreen& state);
void BackGraphicsConfig(CMenuScreen& state);
// The device's next presentation as the saved graphics values ask, with a sample
// count the device can make, and the reset that takes it in.
void RequestDeviceReset(gfx::CGraphicsManager& device, int width, int height, int antialiasing,
                        uint8_t vsync);

// Every element drawn in the pending language.
void ApplyLanguageTextures(CMenuScreen& state);
// The titles' picture ("menu/MenuTitles_01.dds") in the pending language.
void ApplyMenuTitles(CMenuScreen& state);
// The pending values from the options (and the application's screen size).
void ResetPendingGameConfig(CMenuScreen& state);
void ResetPendingGraphics(CMenuScreen& state);
// All pending values as an entry into the menu finds them: the options', the
// screen's and the sound types' volumes.
void LoadPending(CMenuScreen& state);

}  // namespace menu
}  // namespace vd
