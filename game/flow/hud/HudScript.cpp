// What scripts and the game states ask of the HUD. Each method only sets state;
// the next updates animate it.
#include <luabind/luabind.hpp>

#include <string>

#include "engine/audio/AudioManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/passes/FilmLook.h"
#include "engine/script/ScriptManager.h"
#include "game/flow/hud/Hud.h"
#include "game/flow/hud/HudParams.h"

namespace vd {

void CHUD::ShowSubtitles(const char* texture, int row, float time) {
  // With subtitles off the call returns before anything, the row offset included.
  if (!SubtitlesOn()) return;
  const char* folder = LanguageFolder();
  // An empty folder (a language other than English or Spanish) or an empty or null name skips the
  // texture, but the row offset below is still set.
  if (folder[0] && texture && texture[0]) {
    // The path is the folder plus the name, e.g. "eng/" + "intro.dds" gives "eng/intro.dds"; when
    // it is not found nothing about the subtitles changes.
    if (plat::gpu::BaseTexture* found = hud::FindTexture((std::string(folder) + texture).c_str())) {
      hud::SetTexture(subtitles, found);
      subtitles.displayTime = subtitles.defaultDisplayTime;
      // -1 keeps the default display time; any other value, 0 included, replaces it for this
      // showing only.
      if (time != -1.0f) subtitles.displayTime = time;
      state.subtitlesShown = true;
      // Restarting the clock gives a repeated call the full display time again.
      state.clocks[kClockSubtitles] = 0.0f;
    }
  }
  // Row times the cell height, e.g. row 2 with vOffset 0.25 shifts V by 0.5.
  hud::SetUVOffset(subtitles, 0.0f, static_cast<float>(row) * subtitles.vOffset);
}

void CHUD::HideSubtitles() { state.subtitlesShown = false; }

void CHUD::ShowButton(const char* texture, float time) {
  // The name is stored before the lookup, so it changes even when the texture is not found and the
  // button stays as it was.
  buttonTextureName = texture ? texture : "";
  plat::gpu::BaseTexture* found = hud::FindTexture(texture);
  if (!found) return;
  hud::SetTexture(button, found);
  button.displayTime = button.defaultDisplayTime;
  if (time != -1.0f) button.displayTime = time;
  state.buttonShown = true;
  state.clocks[kClockButton] = 0.0f;
}

void CHUD::HideButton() { state.buttonShown = false; }

void CHUD::ShowBlackScreen(float fadeSpeed) {
  state.blackScreenShown = true;
  blackScreen.alphaSpeed = fadeSpeed;
  // Speed 0 makes the screen opaque at once instead of leaving the fade to the updates.
  if (fadeSpeed == 0.0f) {
    blackScreen.Alpha() = 1.0f;
    hud::SetColour(blackScreen);
  }
}

void CHUD::HideBlackScreen(float fadeSpeed) {
  state.blackScreenShown = false;
  // The screen is not touched here; the updates fade it out at this speed.
  blackScreen.alphaSpeed = fadeSpeed;
}

void CHUD::ShowCinematicMargins() {
  state.marginsShown = true;
  state.clocks[kClockMargins] = 0.0f;
  // The bands also hide the dashboard, and hiding the bands does not clear dashboardHidden.
  state.dashboardHidden = true;
}

void CHUD::HideCinematicMargins() {
  state.marginsShown = false;
  state.clocks[kClockMargins] = 0.0f;
}

void CHUD::ShowHelper(int cell, float time) {
  state.helperState = 1;
  state.clocks[kClockHelper] = 0.0f;
  // Unlike the subtitles, a given time overwrites the helper's display time for later calls too.
  if (time != -1.0f) helper.displayTime = time;
  hud::SetUVOffset(helper, 0.0f, static_cast<float>(cell) * helper.vOffset);
  const char* folder = LanguageFolder();
  // For another language the helper keeps its previous texture.
  if (folder[0]) {
    if (plat::gpu::BaseTexture* found = hud::FindTexture((std::string(folder) + "hud/Helpers.dds").c_str()))
      hud::SetTexture(helper, found);
  }
  // The sound plays whether or not a texture was found.
  if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance()) audio->PlaySound("helper_out", false);
}

void CHUD::HideHelper() { state.helperState = 0; }

void CHUD::ShowBossStats() {
  state.bossShown = true;
  state.bossTechniquePending = true;
  hud::SetTechnique(bossBar, "TechGUIAlignCenterNoAlpha");
}

void CHUD::HideBossStats() {
  state.bossShown = false;
  hud::SetTechnique(bossBar, "TechGUIAlignCenter");
}

void CHUD::ResetDesaturation() {
  // The render manager's factor is set straight to its minimum; the HUD's own desaturation state
  // is left as it is.
  if (gfx::CRenderManager* render = gfx::CRenderManager::GetInstance())
    gfx::SetDesaturationFactor(*render, render->desaturationMin);
}

void CHUD::ForceDesaturation() {
  state.desaturationForced = true;
  // Forced desaturation starts rising on the next updates.
  state.desaturationState = kDesaturationRising;
}

namespace {
// A row or cell from Lua is a double: luabind's own int conversion would wrap one
// beyond the range onto an ordinary row.
void ScriptShowSubtitles(CHUD& hud, const char* texture, double row, float time) {
  hud.ShowSubtitles(texture, lgc::ScriptNumberToInt(row, "ShowSubtitles row"), time);
}
void ScriptShowHelper(CHUD& hud, double cell, float time) {
  hud.ShowHelper(lgc::ScriptNumberToInt(cell, "ShowHelper cell"), time);
}
}  // namespace

void RegisterHUDBindings(lua_State* state, CHUD* (*getHUD)()) {
  // Without a Lua state nothing is registered.
  if (!state) return;
  luabind::module(state)[luabind::class_<CHUD>("HUD")
                             .def("ShowSubtitles", &ScriptShowSubtitles)
                             .def("HideSubtitles", &CHUD::HideSubtitles)
                             .def("ShowButton", &CHUD::ShowButton)
                             .def("HideButton", &CHUD::HideButton)
                             .def("ShowBlackScreen", &CHUD::ShowBlackScreen)
                             .def("HideBlackScreen", &CHUD::HideBlackScreen)
                             .def("ShowCinematicMargins", &CHUD::ShowCinematicMargins)
                             .def("HideCinematicMargins", &CHUD::HideCinematicMargins)
                             .def("ShowHelper", &ScriptShowHelper)
                             .def("HideHelper", &CHUD::HideHelper)
                             .def("ShowBossStats", &CHUD::ShowBossStats)
                             .def("HideBossStats", &CHUD::HideBossStats)
                             .def("ResetDesaturation", &CHUD::ResetDesaturation)
                             .def("ForceDesaturation", &CHUD::ForceDesaturation)];
  // "GetHUD" exists only when a getter is given.
  if (getHUD) luabind::module(state)[luabind::def("GetHUD", getHUD)];
}

}  // namespace vd
