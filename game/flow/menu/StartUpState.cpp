/*
 * Runs the start-up sequence that comes before the menu: a logo fades in and out, then the
 * pad-recommendation picture does the same, then the title slides across under a film look while
 * the menu's song fades in. OnEnter resets the screens, binds each to its object and reads sizes,
 * fade timings, slide, shakes and zooms from the start-up file. Update steps phase 0 to 3 and
 * restarts the timer at each switch, so every fade is timed from its own start. In phase 3,
 * TitleFrame moves, shakes and zooms the title, then calls Finish, which hands over to the menu
 * state and sets phase 4, a phase Update ignores.
 */
#include "game/flow/menu/StartUpState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/core/XmlFile.h"
#include "engine/input/InputManager.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/render/manager/RenderManager.h"
#include "game/flow/FileNumbers.h"
#include "game/flow/Vandrel.h"
#include "game/flow/screen/ScreenParams.h"

namespace vd {

namespace {

// A missing node or attribute reads as an empty string, never null, so callers can index or parse
// the result without checks.
const char* Attr(rapidxml::xml_node<>* node, const char* name) {
  rapidxml::xml_attribute<>* a = node ? node->first_attribute(name) : nullptr;
  return a ? a->value() : "";
}
// Text that atof cannot read gives 0, so an absent attribute is 0.
float F(rapidxml::xml_node<>* node, const char* name) {
  return static_cast<float>(std::atof(Attr(node, name)));
}

// The film look's switches that the start-up turns on under the title.
void FilmLook(gfx::CRenderManager& render, bool on, float intensity) {
  render.filmLookExtras.Set(on);
  render.SetOldMovieLines(on);
  render.SetOldMovieIntensity(intensity);
}

}  // namespace

// OnEnter binds screens[i] to kScreenNames[i], so this order must match the screen index
// constants.
const char* const CGameStateStartUp::kScreenNames[kScreenCount] = {
    "background_black", "logo_team", "startup_pad_recommended", "startup_title"};

// Phase goes back to 0 so that a later entry plays the whole sequence again.
void CGameStateStartUp::Exit() {
  running = 0;
  next = kStateStartUp;
  Drop();
  phase = 0;
}

bool CGameStateStartUp::PadConnected() const {
  return m_app && m_app->inputManager.IsPadConnected();
}

// False for a missing or malformed file, or a res element without a positive width and height. The
// fade entries and the title are optional: a missing one leaves the values OnEnter reset.
bool CGameStateStartUp::ReadFile(const char* path) {
  utl::CXmlFile file;
  switch (file.Load(path)) {
    case utl::CXmlFile::EResult::Missing:
      utl::LogPrintf("Start-up: %s is missing or empty\n", path);
      return false;
    case utl::CXmlFile::EResult::Malformed:
      utl::LogPrintf("Start-up: %s is not valid XML: %s\n", path, file.Error().c_str());
      return false;
    case utl::CXmlFile::EResult::Ok:
      break;
  }
  rapidxml::xml_document<>& doc = file.Document();
  rapidxml::xml_node<>* res = doc.first_node("res");
  const int w = ReadFileInt(Attr(res, "width"), path, "width");
  const int h = ReadFileInt(Attr(res, "height"), path, "height");
  // The reads above run before this check because Attr tolerates a null res.
  if (!res || w <= 0 || h <= 0) {
    utl::LogPrintf("Start-up: %s needs a res element with a positive width and height\n", path);
    return false;
  }
  width = w;
  height = h;
  depth = ReadFileInt(Attr(res, "depth"), path, "depth");
  // For example, 1280 by 720 gives about 1.78.
  aspectRatio = static_cast<float>(w) / static_cast<float>(h);
  // The rest lies inside res or beside it.
  auto find = [&](const char* name) {
    rapidxml::xml_node<>* node = res->first_node(name);
    return node ? node : doc.first_node(name);
  };
  // File entry names mapped to the screens they time. The title has no alpha entry, so it is never
  // faded.
  const std::pair<const char*, int> fades[] = {{"logo", kLogo}, {"instructions01", kPadRecommended}};
  for (const auto& fade : fades) {
    rapidxml::xml_node<>* node = find(fade.first);
    if (!node) continue;
    rapidxml::xml_node<>* alpha = node->first_node("alpha");
    SScreen& s = screens[fade.second];
    const float value = F(alpha, "value"), speed = F(alpha, "speed");
    // Value and speed fill all four channels, so Fade brightens the colour and changes the alpha
    // together.
    s.colour = plat::Vec4(value, value, value, value);
    s.speed = plat::Vec4(speed, speed, speed, speed);
    s.fadeTime = F(alpha, "fade_time");
    s.visibleTime = F(alpha, "visible_time");
  }
  if (rapidxml::xml_node<>* title = find("title")) {
    if (rapidxml::xml_node<>* pos = title->first_node("pos_offset")) {
      // With x_min -1, x_max 1 and speed 0.5, the slide lasts 4 seconds. The shake and zoom times
      // are fractions of this duration.
      xMin = F(pos, "x_min");
      xMax = F(pos, "x_max");
      slideSpeed = F(pos, "speed");
      // A title that does not move has no slide to time its effects by.
      slideDuration = slideSpeed != 0.0f ? std::fabs(xMin - xMax) / slideSpeed : 0.0f;
    }
    for (rapidxml::xml_node<>* v = title->first_node("vibration"); v;
         v = v->next_sibling("vibration")) {
      SShake shake;
      shake.axis = Attr(v, "axis")[0] == 'x' ? 0 : 1;
      shake.in = F(v, "in");
      shake.out = F(v, "out");
      shake.power = F(v, "power");
      shake.speed = F(v, "speed");
      shakes.push_back(shake);
    }
    for (rapidxml::xml_node<>* z = title->first_node("zoom"); z; z = z->next_sibling("zoom")) {
      SZoom zoom;
      zoom.in = F(z, "in");
      zoom.timeIn = F(z, "time_in");
      zoom.timeOut = F(z, "time_out");
      zoom.sizeIn = F(z, "size_in");
      zoom.sizeOut = F(z, "size_out");
      zooms.push_back(zoom);
    }
  }
  // Written as a negation so that a speed that is no number is caught too. The file still counts
  // as read.
  if (!(slideSpeed > 0.0f))
    utl::LogPrintf("Start-up: %s: the title needs a positive slide speed; it ends at once\n",
                   path);
  return true;
}

bool CGameStateStartUp::OnEnter() {
  timer = 0.0f;
  frameTime = 0.0f;
  // Each entry reads the file again: the curves of an earlier one must not pile up.
  shakes.clear();
  zooms.clear();
  for (int i = 0; i < kScreenCount; ++i) {
    screens[i] = SScreen();
    if (m_app) BindElement(m_app->objectManager, kScreenNames[i], screens[i].element);
  }
  const bool read = ReadFile(kStartUpFile);
  // The title starts at x_max, and TitleFrame moves it toward x_min.
  titlePosition = plat::Vec2(xMax, 0.0f);
  for (int i : {kLogo, kPadRecommended, kTitle}) {
    gfx::CRenderer* r = screens[i].element.renderer;
    if (!r) continue;
    screen::SetScreenBase(*r, width, height, depth, aspectRatio);
    // Every screen starts unshaken, unzoomed and at its colour.
    const plat::Vec2 none(0.0f, 0.0f);
    const float one = 1.0f;
    r->SetShaderParameter(CStringHash("gPosOffset"), 3, i == kTitle ? &titlePosition : &none);
    r->SetShaderParameter(CStringHash("gScale"), 2, &one);
    r->SetShaderParameter(CStringHash("gColor"), 5, &screens[i].colour);
  }
  // The title is drawn in opaque white whatever its colour holds, since no fade drives it.
  if (gfx::CRenderer* title = screens[kTitle].element.renderer) {
    const plat::Vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    title->SetShaderParameter(CStringHash("gColor"), 5, &white);
  }
  return read;
}

// The pad screen has words: its renderer draws the first of its pictures (the
// English one) unless told otherwise.
void CGameStateStartUp::ShowPadPictureInLanguage() {
  gfx::CRenderer* renderer = screens[kPadRecommended].element.renderer;
  if (!m_app || !renderer) return;
  // A language value of 1 picks the "spa/" folder; any other value picks "eng/".
  const bool spanish = m_options && m_options->language == 1;
  const std::string name = std::string(spanish ? "spa/" : "eng/") + kPadPicture;
  screen::ShowTexture(*renderer, m_app->renderManager, CStringHash(name.c_str()));
}

void CGameStateStartUp::Show(int screen, bool on) {
  if (m_app && screens[screen].element.object)
    m_app->objectManager.QueueEnable(screens[screen].element.object, on);
}

// With fade time 1, visible time 2 and alpha speed 1: alpha rises while t is at most 1, holds
// until 3, falls from then on, and the fade reports done at t 4, which is 2F+V. The colour
// channels rise every frame in every stage, each clamped to 0..1.
bool CGameStateStartUp::Fade(SScreen& s) {
  const float t = timer, dt = frameTime, F = s.fadeTime, V = s.visibleTime;
  if (F >= t) s.colour.w += s.speed.w * dt;
  else if (t >= F + V) s.colour.w -= s.speed.w * dt;
  s.colour.w = std::clamp(s.colour.w, 0.0f, 1.0f);
  s.colour.x = std::clamp(s.colour.x + s.speed.x * dt, 0.0f, 1.0f);
  s.colour.y = std::clamp(s.colour.y + s.speed.y * dt, 0.0f, 1.0f);
  s.colour.z = std::clamp(s.colour.z + s.speed.z * dt, 0.0f, 1.0f);
  if (s.element.renderer) s.element.renderer->SetShaderParameter(CStringHash("gColor"), 5, &s.colour);
  return t >= 2.0f * F + V;
}

// All times within one 1/speed-second step give the same value, so the shake jumps speed times a
// second. The mask keeps m at most 4945007, so the result lies between about -0.47 and 1.
float CGameStateStartUp::ShakeNoise(float speed, float t) {
  // The step number wraps as 32-bit arithmetic would: the file's speed times the
  // time may lie far outside an integer's range (or be no number at all), where a
  // plain conversion is undefined.
  const double step = std::trunc(static_cast<double>(speed * t));
  uint32_t u = 0;
  if (std::isfinite(step))
    u = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(step, 4294967296.0)));
  u ^= u << 13;
  const uint32_t m = ((u * (u * u * 19417u + 189851u)) - 3421365u) & 4945007u;
  return 1.0f - static_cast<float>(m) / 3354521.0f;
}

// Outside every zoom window the scale is 1. Where windows overlap, the later zoom in the list
// wins. For example, with D 4, in 0.5, time_in 0, time_out 1 and sizes 1 to 2, the window is 2 to
// 3, and t 2.5 gives 1.5.
float CGameStateStartUp::TitleScale(float t) const {
  float scale = 1.0f;
  const float D = slideDuration;
  for (const SZoom& z : zooms) {
    const float a = D * z.in + z.timeIn, b = D * z.in + z.timeOut;
    if (t >= a && b > t) {
      const float f = (t - a) / (b - a);
      scale = (1.0f - f) * z.sizeIn + f * z.sizeOut;
    }
  }
  return scale;
}

void CGameStateStartUp::TitleFrame() {
  const float t = timer, D = slideDuration;
  // The base position alone moves. The shake offsets go into a copy and never build up across
  // frames.
  titlePosition.x -= slideSpeed * frameTime;
  plat::Vec2 p = titlePosition;
  for (const SShake& s : shakes)
    if (t >= s.in * D && s.out * D > t) {
      const float noise = s.power * ShakeNoise(s.speed, t);
      if (s.axis == 0) p.x += noise;
      else p.y += noise;
    }
  const float scale = TitleScale(t);
  if (gfx::CRenderer* r = screens[kTitle].element.renderer) {
    r->SetShaderParameter(CStringHash("gPosOffset"), 3, &p);
    r->SetShaderParameter(CStringHash("gScale"), 2, &scale);
  }
  // A title that cannot cross (no file read, a slide speed that is not positive, a
  // position that is not a number) would hold a black screen until a key nobody is
  // told about: the menu comes instead.
  const bool crossed = !(slideSpeed > 0.0f) || !(titlePosition.x >= xMin);
  // Accept or enter skips the rest of the title at once.
  if (crossed || SlotPressed(CInputManager::MenuAccept) ||
      SlotPressed(CInputManager::MenuEnter)) {
    Finish();
    return;
  }
  // Esc ends it only for a player with a pad, whose START shares the slot.
  if (PadConnected() && SlotPressed(CInputManager::Pause)) Finish();
}

// Disables the start-up group, turns the film look off and shows the black background under the
// coming menu. Phase 4 then leaves Update doing nothing more.
void CGameStateStartUp::Finish() {
  if (m_frontEnd && m_frontEnd->startUpGroup >= 0 && m_app)
    m_app->services->DisableObjectGroup(m_frontEnd->startUpGroup);
  if (m_app) FilmLook(m_app->renderManager, false, 1.0f);
  Show(kBackground, true);
  running = 0;
  next = kStateMenu;
  if (m_app) {
    m_app->audioManager.StopSong("menu_ome");
    m_app->audioManager.StopSong("menu_projector");
    // A sequence cut short before the title still leaves the menu's song playing.
    if (phase < 3) {
      m_app->audioManager.PlaySong("main_menu_01", true);
      m_app->audioManager.SetSongVolume("main_menu_01", 1.0f);
    }
  }
  phase = 4;
}

// The timer advances even when not running, before the check.
bool CGameStateStartUp::Update(float dt) {
  frameTime = dt;
  timer += dt;
  if (!running) return true;
  switch (phase) {
    // Phase 0 lasts a single frame: it starts the two start-up songs and shows the logo over the
    // black background.
    case 0:
      if (m_app) {
        m_app->audioManager.PlaySong("menu_ome", true);
        m_app->audioManager.PlaySong("menu_projector", true);
      }
      Show(kBackground, true);
      Show(kLogo, true);
      phase = 1;
      break;
    case 1:
      if (Fade(screens[kLogo])) {
        // The timer is restarted so the pad screen's fade is timed from its own start, not from
        // the logo's.
        timer = 0.0f;
        Show(kLogo, false);
        ShowPadPictureInLanguage();
        Show(kPadRecommended, true);
        phase = 2;
      }
      break;
    case 2:
      if (Fade(screens[kPadRecommended])) {
        timer = 0.0f;
        Show(kPadRecommended, false);
        Show(kBackground, false);
        Show(kTitle, true);
        if (m_app) {
          FilmLook(m_app->renderManager, true, 3.5f);
          sfx::CAudioManager& audio = m_app->audioManager;
          audio.PlaySong("main_menu_01", true);
          // The song starts silent, so the fade-in rises from zero while the two start-up songs
          // fade out over a longer span.
          audio.SetSongVolume("main_menu_01", 0.0f);
          audio.FadeInSong("main_menu_01", 5000, 1.0f);
          audio.FadeOutSong("menu_ome", 7000, 0.0f);
          audio.FadeOutSong("menu_projector", 7000, 0.0f);
        }
        phase = 3;
      }
      break;
    case 3:
      TitleFrame();
      break;
    default:
      break;
  }
  return true;
}

}  // namespace vd
