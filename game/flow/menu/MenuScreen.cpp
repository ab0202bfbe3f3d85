// The menu's screen: its file, its elements' looks and fades, and the game's side of
// the pages.
#include "game/flow/menu/MenuScreen.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/XmlFile.h"
#include "engine/input/InputManager.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "game/flow/FileNumbers.h"
#include "game/flow/GameOptions.h"
#include "game/flow/Vandrel.h"
#include "game/flow/screen/ScreenParams.h"

namespace vd {

namespace {

// The nine elements of the resolution read-out: four digit elements for the width, "resolution_x"
// between the sizes and four for the height. HighlightResolution and UnhighlightResolution light
// or dim all nine together.
const char* const kResolutionDigits[] = {
    "resolution_width_unid", "resolution_width_dec",   "resolution_width_cent",
    "resolution_width_mil",  "resolution_x",           "resolution_height_unid",
    "resolution_height_dec", "resolution_height_cent", "resolution_height_mil"};

// Gives the attribute's text, or an empty string when the node or the attribute is missing. A
// lookup on an absent child such as "alpha" still gives text, which atof reads as 0 and a name
// check sees as empty.
const char* Attr(rapidxml::xml_node<>* node, const char* name) {
  rapidxml::xml_attribute<>* a = node ? node->first_attribute(name) : nullptr;
  return a ? a->value() : "";
}

}  // namespace

// --- hooks ---

bool CMenuScreen::SlotPressed(int slot) const { return Pressed(slot); }

// Without the application every slot reads as released (0), which is how tests without the game
// see holds.
float CMenuScreen::SlotValue(int slot) const {
  return m_app ? m_app->inputManager.GetAction(slot).value : 0.0f;
}

void CMenuScreen::PlaySound(const char* name) {
  if (m_app) m_app->audioManager.PlaySound(name, false);
}

// The change is only queued with the object manager and takes effect later; an element without an
// object is left as it is.
void CMenuScreen::QueueEnable(SMenuElement& element, bool enable) {
  if (m_app && element.object) m_app->objectManager.QueueEnable(element.object, enable);
}

// An empty texture keeps the current look. The name goes into `shown` before any drawing is tried,
// even without a renderer, so RetryTextures can tell a pending look from one that a later call
// replaced.
void CMenuScreen::ShowTexture(SMenuElement& element, const std::string& texture) {
  if (texture.empty()) return;
  element.shown = texture;
  if (!m_app || !element.renderer) return;
  bool known = false;
  if (screen::ShowTexture(*element.renderer, m_app->renderManager, CStringHash(texture.c_str()),
                          &known))
    return;
  // Queued but not made yet: the render side makes it within a few frames. Neither
  // loaded nor queued: the look stays.
  if (known) m_textureRetries.emplace_back(element.name.GetHash(), texture);
}

// The list is swapped out before the walk. A texture that is still not made is appended again by
// ShowTexture into the fresh list, so each call tries every pending look once and the loop never
// meets its own additions.
void CMenuScreen::RetryTextures() {
  if (m_textureRetries.empty() || !m_frontEnd) return;
  std::vector<std::pair<uint32_t, std::string>> retries;
  retries.swap(m_textureRetries);
  for (const auto& retry : retries) {
    auto it = m_frontEnd->menuTable.find(retry.first);
    // A later look replaced this one meanwhile.
    if (it == m_frontEnd->menuTable.end() || it->second.shown != retry.second) continue;
    ShowTexture(it->second, retry.second);
  }
}

void CMenuScreen::SetTypeVolume(const char* type, float volume) {
  if (m_app) m_app->audioManager.SetTypeVolume(CStringHash(type), volume);
}

// --- elements ---

SMenuElement* CMenuScreen::Element(const CStringHash& name) {
  if (!m_frontEnd || name.IsNoName()) return nullptr;
  auto it = m_frontEnd->menuTable.find(name.GetHash());
  return it == m_frontEnd->menuTable.end() ? nullptr : &it->second;
}

void CMenuScreen::HighlightElement(const CStringHash& name) {
  if (SMenuElement* element = Element(name)) ShowTexture(*element, element->highlighted);
}

void CMenuScreen::UnhighlightElement(const CStringHash& name) {
  if (SMenuElement* element = Element(name)) ShowTexture(*element, element->normal);
}

// The old selection is dimmed before the new one is lit. An empty name leaves the current
// selection in place and lights it again.
void CMenuScreen::SelectElement(const CStringHash& name) {
  UnhighlightElement(selected);
  if (!name.IsNoName() && name.c_str()[0]) {
    selected = name;
    selected.MakeOwned();  // callers may pass names built on the fly
  }
  HighlightElement(selected);
}

// `flashing` takes the name even when the table has no such element. The element is set opaque
// white with a fade rate of 1 per second on every channel and shows its highlighted look. For
// example, a fade time of 0.5 starts the countdown at 0.5, and the element is restored on the
// first update that takes it to 0 or below.
void CMenuScreen::FlashElement(const CStringHash& name) {
  flashing = name;
  flashing.MakeOwned();
  SMenuElement* element = Element(name);
  if (!element) return;
  element->colour = plat::Vec4(1.0f, 1.0f, 1.0f, 1.0f);
  element->fadeRate = plat::Vec4(1.0f, 1.0f, 1.0f, 1.0f);
  // Without a fade time the flash still ends: the next update restores the element
  // (a countdown of 0 would keep it lit for ever).
  element->countdown =
      element->fadeTime > 0.0f ? element->fadeTime : std::numeric_limits<float>::min();
  ShowTexture(*element, element->highlighted);
}

void CMenuScreen::HighlightResolution() {
  for (const char* digit : kResolutionDigits) HighlightElement(CStringHash(digit));
}

void CMenuScreen::UnhighlightResolution() {
  for (const char* digit : kResolutionDigits) UnhighlightElement(CStringHash(digit));
}

void CMenuScreen::EnableElement(const CStringHash& name, bool enable) {
  if (SMenuElement* element = Element(name)) QueueEnable(*element, enable);
}

void CMenuScreen::ShowColour(SMenuElement& element) {
  if (element.renderer) screen::SetColour(*element.renderer, element.colour);
}

// Elements whose object is off are skipped with their countdown frozen, and a countdown at 0 or
// below (as LoadMenuFile leaves it) is never touched.
void CMenuScreen::UpdateElementFades(float dt) {
  if (!m_frontEnd) return;
  for (auto& entry : m_frontEnd->menuTable) {
    SMenuElement& e = entry.second;
    if (e.object && !e.object->IsEnabled()) continue;
    if (!(e.countdown > 0.0f)) continue;
    e.countdown -= dt;
    // Inside the visible window the alpha drops and the colour channels rise by their fade rates,
    // each clamped to 0..1. With a flash's rate of 1 and frames of 0.1 s, alpha goes 1, 0.9, 0.8
    // and so on, and stops once it is 0.35 or below, after about seven frames. The element then
    // stays dim until its countdown runs out.
    if (e.countdown <= e.visibleTime && e.countdown > 0.0f && e.colour.w > 0.35f) {
      e.colour.w = std::clamp(e.colour.w - e.fadeRate.w * dt, 0.0f, 1.0f);
      e.colour.x = std::clamp(e.colour.x + e.fadeRate.x * dt, 0.0f, 1.0f);
      e.colour.y = std::clamp(e.colour.y + e.fadeRate.y * dt, 0.0f, 1.0f);
      e.colour.z = std::clamp(e.colour.z + e.fadeRate.z * dt, 0.0f, 1.0f);
      ShowColour(e);
      continue;
    }
    // A countdown that ends on exactly 0 is over as well: the element must not
    // stay lit with its countdown spent.
    if (e.countdown <= 0.0f || e.colour.w > 0.35f) {
      // The countdown is clamped to 0 so that later updates skip the element until it is flashed
      // again.
      e.countdown = std::max(e.countdown, 0.0f);
      ShowTexture(e, e.normal);
      e.colour = plat::Vec4(1.0f, 1.0f, 1.0f, 1.0f);
      ShowColour(e);
    }
  }
}

// --- the file ---

bool CMenuScreen::LoadMenuFile(const char* path) {
  utl::CXmlFile file;
  // A missing or malformed file is logged and reported as false before anything in the front end
  // changes.
  switch (file.Load(path)) {
    case utl::CXmlFile::EResult::Missing:
      utl::LogPrintf("Menu: %s is missing or empty\n", path);
      return false;
    case utl::CXmlFile::EResult::Malformed:
      utl::LogPrintf("Menu: %s is not valid XML: %s\n", path, file.Error().c_str());
      return false;
    case utl::CXmlFile::EResult::Ok:
      break;
  }
  rapidxml::xml_node<>* root = file.Document().first_node();
  if (!root) {
    utl::LogPrintf("Menu: %s has no root element\n", path);
    return false;
  }
  // Without a front end the file is only checked: it loaded and has a root, so the call succeeds
  // without reading any element.
  if (!m_frontEnd) return true;
  CFrontEndData& fe = *m_frontEnd;
  const int width = ReadFileInt(Attr(root, "width"), path, "width");
  const int height = ReadFileInt(Attr(root, "height"), path, "height");
  // A size is taken only when both sides are positive. Otherwise the previous size stays, and only
  // a previous size that is not positive falls back to 1024 x 768.
  if (width > 0 && height > 0) {
    fe.menuWidth = width;
    fe.menuHeight = height;
  } else {
    // Every picture is placed and scaled against this size: without one the whole
    // menu would be drawn at no size at all.
    if (fe.menuWidth <= 0 || fe.menuHeight <= 0) {
      fe.menuWidth = kLayoutWidth;
      fe.menuHeight = kLayoutHeight;
    }
    utl::LogPrintf(
        "Menu: %s: width and height must be positive (%d x %d); the menu keeps %d x %d\n", path,
        width, height, fe.menuWidth, fe.menuHeight);
  }
  fe.menuDepth = ReadFileInt(Attr(root, "depth"), path, "depth");
  // Both sides are positive by now, whichever branch ran, so the division is never by zero; 1024 x
  // 768 gives about 1.333.
  fe.menuAspectRatio = static_cast<float>(fe.menuWidth) / static_cast<float>(fe.menuHeight);
  if (m_app)
    screen::SetScreenBase(m_app->objectManager, CStringHash(kMenuTemplate), fe.menuWidth,
                          fe.menuHeight, fe.menuDepth, fe.menuAspectRatio);
  // The "alpha" values are shared by every element in the file. Without the child all four read 0,
  // so records store an alpha of 0 and FlashElement falls back to its smallest countdown.
  rapidxml::xml_node<>* alpha = root->first_node("alpha");
  const float value = static_cast<float>(std::atof(Attr(alpha, "value")));
  const float speed = static_cast<float>(std::atof(Attr(alpha, "speed")));
  const float fadeTime = static_cast<float>(std::atof(Attr(alpha, "fade_time")));
  const float visibleTime = static_cast<float>(std::atof(Attr(alpha, "visible_time")));
  // Elements start in Spanish only when options exist and their language equals the value named
  // "language_spa"; otherwise they start in English.
  const bool spanish =
      m_options && m_options->language ==
                       m_options->ValueOf(CGameOptions::kLanguage, CStringHash("language_spa"));

  for (rapidxml::xml_node<>* node = root->first_node("menu_element"); node;
       node = node->next_sibling("menu_element")) {
    const char* name = Attr(node, "name");
    // The three keys are the first "key" child and its next two siblings, whatever their names.
    // The first gives the highlighted picture, the second the normal picture and the third the
    // element's page.
    rapidxml::xml_node<>* keys[3] = {node->first_node("key"), nullptr, nullptr};
    if (keys[0]) keys[1] = keys[0]->next_sibling();
    if (keys[1]) keys[2] = keys[1]->next_sibling();
    if (!name[0] || !keys[2]) {
      utl::LogPrintf("Menu: %s: menu_element \"%s\" needs a name and three keys; skipped\n", path,
                     name);
      continue;
    }
    const CStringHash hash(name);
    // operator[] creates the record or reuses one with the same hash, so a name repeated in the
    // file overwrites the earlier entry's fields.
    SMenuElement& e = fe.menuTable[hash.GetHash()];
    // Assignment borrows: the record keeps its own copy of the file's text.
    e.name = hash;
    e.name.MakeOwned();
    e.object = m_app ? m_app->objectManager.GetGameObjectByName(hash) : nullptr;
    e.transform = e.object ? e.object->GetComponent<gfx::CTransform>() : nullptr;
    e.renderer = e.object ? e.object->GetComponent<gfx::CRenderer>() : nullptr;
    const std::string highlighted = Attr(keys[0], "value");
    const std::string normal = Attr(keys[1], "value");
    // Both languages' paths are kept on the record. For example, a key value "btn.dds" gives
    // "eng/btn.dds" and "spa/btn.dds", and the looks in use take the one the current language
    // picks.
    e.engHighlighted = "eng/" + highlighted;
    e.engNormal = "eng/" + normal;
    e.spaHighlighted = "spa/" + highlighted;
    e.spaNormal = "spa/" + normal;
    e.highlighted = spanish ? e.spaHighlighted : e.engHighlighted;
    e.normal = spanish ? e.spaNormal : e.engNormal;
    e.page = CStringHash(Attr(keys[2], "value"));
    e.page.MakeOwned();
    e.colour = plat::Vec4(1.0f, 1.0f, 1.0f, value);
    e.fadeRate = plat::Vec4(1.0f, 1.0f, 1.0f, speed);
    e.fadeTime = fadeTime;
    e.visibleTime = visibleTime;
    e.countdown = 0.0f;
    // The renderer starts opaque white whatever alpha the record stores. Each element is then
    // queued off, and the page that shows it turns it on.
    if (e.renderer) screen::SetColour(*e.renderer, plat::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    QueueEnable(e, false);
  }
  return true;
}

}  // namespace vd
