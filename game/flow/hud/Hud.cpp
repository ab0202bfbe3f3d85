/*
 * Runs the game's heads-up display. A table pairs each element's object name with a kind, and
 * Element maps the same index to a member. Init first calls Reset, then binds each element to the
 * game object of that name, gives each renderer neutral shader values, reads the layout and
 * subtitle files, and only on success listens for the HUD-change, fatality, timer and checkpoint
 * events. HandleEvent sends each event type to its handler: a save copies the HUD into a snapshot
 * HUD made by Init, and a load copies it back and clears the short-lived elements. Reset undoes
 * everything Init set up, so Init may be called again.
 */
#include "game/flow/hud/Hud.h"

#include <cstdio>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/EngineNames.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/core/XmlFile.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/manager/Shader.h"
#include "engine/render/passes/FilmLook.h"
#include "game/flow/hud/HudParams.h"
#include "platform/crt/Crt.h"

namespace vd {

namespace {

// Pairs the object name that Init and the layout look up with the kind that decides which child
// node ReadLayout reads for that element.
struct SElementInfo {
  const char* name;
  EHUDElementKind kind;
};

// Indexed the same way as the table in Element, so the two lists must stay in the same order.
// Otherwise a name binds its object and layout to the wrong member, and ReadLayout's cast by kind
// goes to the wrong type.
const SElementInfo kElements[CHUD::kElementCount] = {
    {"hud_dashboard", kHUDPlain},
    {"hud_life_arrow", kHUDArrow},
    {"hud_gas_arrow", kHUDArrow},
    {"hud_crono_arrow", kHUDArrow},
    {"hud_light_gas", kHUDLight},
    {"hud_light_bomb_01", kHUDLight},
    {"hud_light_bomb_02", kHUDLight},
    {"hud_number_unid", kHUDCounter},
    {"hud_number_dec", kHUDCounter},
    {"hud_number_cent", kHUDCounter},
    {"hud_number_mil", kHUDCounter},
    {"hud_crono_halo", kHUDPlain},
    {"hud_subtitles", kHUDSubtitles},
    {"hud_button", kHUDPlain},
    {"bloodsplatter_01", kHUDSplatter},
    {"bloodsplatter_02", kHUDSplatter},
    {"bloodsplatter_03", kHUDSplatter},
    {"bloodsplatter_04", kHUDSplatter},
    {"black_screen", kHUDPlain},
    {"hud_cinematicmargin_top", kHUDMargin},
    {"hud_cinematicmargin_bottom", kHUDMargin},
    {"hud_combo_number_single", kHUDCounter},
    {"hud_combo_number_unid", kHUDCounter},
    {"hud_combo_number_dec", kHUDCounter},
    {"hud_combo_hit", kHUDCounter},
    {"hud_combo_word", kHUDCounter},
    {"hud_emblem_9999", kHUDEmblem},
    {"hud_emblem_bombs", kHUDEmblem},
    {"hud_helper", kHUDHelper},
    {"hud_boss_life_frame", kHUDPlain},
    {"hud_boss_life_bar", kHUDPlain},
    {"hud_boss_life_back", kHUDPlain},
    {"hud_boss_life_arrow", kHUDPlain},
};

// Only timers with this name are read as subtitle records; HandleEvent ignores every other timer.
const CStringHash kSubtitleTimer("subtitle");
const CStringHash kHudTemplate("hud");
const CStringHash kLeft("left");
const CStringHash kCenter("center");
const CStringHash kRight("right");
// Shader parameter names: ReadLayout pushes the base screen values, and Init and FitScreen push
// the offsets, scale and aspect.
const CStringHash kBaseWidth("gBaseWidth");
const CStringHash kBaseHeight("gBaseHeight");
const CStringHash kBaseDepth("gBaseDepth");
const CStringHash kBaseAspectRatio("gBaseAspectRatio");
const CStringHash kUVOffset("gUVOffset");
const CStringHash kPosOffset("gPosOffset");
const CStringHash kColor("gColor");
const CStringHash kScale("gScale");
const CStringHash kAlphaRef("gAlphaRef");
// Init adds and Reset removes listeners from this one list, so the two always cover the same event
// types.
const CStringHash* const kListened[] = {&SH_OnHUDChange, &SH_OnFatality, &SH_OnTimer,
                                        &SH_OnSaveCheckPoint, &SH_OnLoadCheckPoint};

// Converts the layout's degree angles to the radians kept in the arrows; 90 degrees becomes about
// 1.5707964.
constexpr float kDegrees = 3.1415927f / 180.0f;

// The temporary collects whatever KeepBindingsOf takes from the destination. The whole-struct
// assignment then overwrites everything, and the second call puts the collected part back. What
// survives the copy is decided by KeepBindingsOf alone.
template <class T>
void CopyKeepingBindings(T& destination, const T& source) {
  SHUDElement bindings;
  bindings.KeepBindingsOf(destination);
  destination = source;
  destination.KeepBindingsOf(bindings);
}

// Reads the attributes of one layout file, saying what is wrong with it.
class CLayoutReader {
public:
  // The file name pointer is held, not copied, and is used only in messages, so the string must
  // outlive the reader.
  explicit CLayoutReader(const char* file) : m_file(file) {}

  // A required attribute that is missing fails the read; a number that does not
  // read as one is said and leaves the value as it was.
  void Float(const rapidxml::xml_node<>* node, const char* attribute, float& out,
             bool optional = false) {
    // A missing attribute returns null and leaves `out` untouched whether or not it is optional;
    // `optional` only stops the missing attribute from failing the read. A bad number is reported
    // but does not clear Ok.
    const char* text = Text(node, attribute, optional);
    if (text && !utl::ParseFloat(text, out)) BadNumber(node, attribute, text);
  }
  // Parses into a local so that `out` is written only after a successful parse; text such as "12x"
  // is reported and the old value stays.
  void Int(const rapidxml::xml_node<>* node, const char* attribute, int& out) {
    const char* text = Text(node, attribute, false);
    int32_t value = 0;
    if (!text) return;
    if (utl::ParseInt32(text, value)) {
      out = value;
    } else {
      BadNumber(node, attribute, text);
    }
  }
  // A top-level element that must be there.
  const rapidxml::xml_node<>* Required(rapidxml::xml_document<>& document, const char* name) {
    // When the element is missing, Fail clears Ok and null comes back, so the caller skips that
    // block and reading goes on to report further problems.
    const rapidxml::xml_node<>* node = document.first_node(name);
    if (!node) Fail("the element <%s> is missing", name);
    return node;
  }
  // The context pointer is held, not copied; ReadLayout passes names from kElements and clears it
  // after each element.
  void SetContext(const char* element) { m_context = element; }
  bool Ok() const { return m_ok; }

  // Failure is sticky: nothing sets m_ok back to true, so one failure anywhere makes the whole
  // read fail.
  template <class... A>
  void Fail(const char* format, A... args) {
    m_ok = false;
    Say(format, args...);
  }

private:
  // A null node is tolerated and reported as "?". Only a missing, non-optional attribute counts as
  // a failure.
  const char* Text(const rapidxml::xml_node<>* node, const char* attribute, bool optional) {
    const rapidxml::xml_attribute<>* found = node ? node->first_attribute(attribute) : nullptr;
    if (found) return found->value();
    if (!optional) Fail("<%s> lacks its attribute \"%s\"", node ? node->name() : "?", attribute);
    return nullptr;
  }
  void BadNumber(const rapidxml::xml_node<>* node, const char* attribute, const char* text) {
    // The echoed text is capped at 40 characters so a long bad value cannot fill the message
    // buffer.
    Say("<%s %s=\"%.40s\"> is not a number; the value is left as it was", node->name(), attribute,
        text);
  }
  template <class... A>
  void Say(const char* format, A... args) {
    // snprintf truncates any message longer than the buffer instead of overrunning it.
    char what[300];
    std::snprintf(what, sizeof what, format, args...);
    if (m_context) {
      utl::LogPrintf("HUD layout %s, element \"%.60s\": %s\n", m_file, m_context, what);
    } else {
      utl::LogPrintf("HUD layout %s: %s\n", m_file, what);
    }
  }

  const char* m_file;
  const char* m_context = nullptr;
  bool m_ok = true;
};

// May return null; every caller in this file checks the pointer before use.
gfx::CRenderManager* Render() { return gfx::CRenderManager::GetInstance(); }

}  // namespace

// An index out of range gives "" instead of reading past the table.
const char* CHUD::ElementName(int element) {
  return element >= 0 && element < kElementCount ? kElements[element].name : "";
}

EHUDElementKind CHUD::ElementKind(int element) {
  return element >= 0 && element < kElementCount ? kElements[element].kind : kHUDPlain;
}

// The table is rebuilt on each call and must follow kElements' order. An index out of range falls
// back to element 0, the dashboard, so a bad index changes the dashboard rather than reading
// outside the object.
SHUDElement& CHUD::Element(int element) {
  SHUDElement* const table[kElementCount] = {
      &dashboard,   &lifeArrow,   &gasArrow,   &cronoArrow,   &lightGas,    &lightBomb1,
      &lightBomb2,  &numberUnid,  &numberDec,  &numberCent,   &numberMil,   &cronoHalo,
      &subtitles,   &button,      &blood[0],   &blood[1],     &blood[2],    &blood[3],
      &blackScreen, &marginTop,   &marginBottom, &comboSingle, &comboUnid,  &comboDec,
      &comboHit,    &comboWord,   &emblemScore, &emblemBombs, &helper,      &bossFrame,
      &bossBar,     &bossBack,    &bossArrow};
  return *table[element >= 0 && element < kElementCount ? element : 0];
}

const SHUDElement& CHUD::Element(int element) const {
  // The const version goes through the non-const lookup, which only reads the table and returns a
  // reference.
  return const_cast<CHUD*>(this)->Element(element);
}

CHUD::CHUD() = default;

// Reset removes the listeners, deletes the snapshot and stops the heartbeat, so nothing refers to
// a destroyed HUD.
CHUD::~CHUD() { Reset(); }

void CHUD::SetOnScreen(bool onScreen) {
  // Elements without a bound object are skipped, so before Init or after Reset this does nothing.
  for (int i = 0; i < kElementCount; ++i)
    if (obj::CGameObject* object = Element(i).object) object->RequestEnable(onScreen);
}

void CHUD::BindOptions(const uint8_t* subtitlesFlag, const int* language) {
  // Both pointers are kept and read on every use, so the storage behind them must outlive the HUD
  // or be bound again.
  m_subtitlesFlag = subtitlesFlag;
  m_language = language;
}

const char* CHUD::LanguageFolder() const {
  // Language 0 gives "eng/", 1 gives "spa/", and any other value gives an empty folder; with
  // nothing bound it reads as 0.
  const int language = m_language ? *m_language : 0;
  return language == 0 ? "eng/" : language == 1 ? "spa/" : "";
}

// With no flag bound, subtitles count as on; once bound, any nonzero byte means on.
bool CHUD::SubtitlesOn() const { return !m_subtitlesFlag || *m_subtitlesFlag != 0; }

// --- Life -------------------------------------------------------------------------

void CHUD::Reset() {
  // Only the clocks from kClockWobble to kClockHelper, in enum order, are zeroed here.
  for (int clock = kClockWobble; clock <= kClockHelper; ++clock) state.clocks[clock] = 0.0f;
  // Only the targets go to zero; the values on screen then move toward them, except the score,
  // which snaps.
  for (SHUDValue& value : state.values) value.target = 0.0f;
  // The digits still show the last game's score: the next game's counter starts on
  // its zeros instead of rolling there.
  state.values[kValueScore].snap = true;
  lightGas.intermittenceClock = 0.0f;
  lightGas.blinkClock = 0.0f;
  state.bonusBaseValue = 10;
  state.bonusCount = 0;
  state.hitCount = 0;
  state.lastHitCount = 0;
  state.bonusSlideDirection = 0.0f;
  state.dashboardHidden = false;
  state.subtitlesShown = false;
  state.buttonShown = false;
  state.bloodShown = false;
  state.blackScreenShown = false;
  state.marginsShown = false;
  state.comboShown = false;
  state.bonusShown = false;
  state.scoreEmblemState = 0;
  state.grenadeEmblemState = 0;
  state.helperState = 0;
  state.bossShown = false;
  state.bossTechniquePending = false;

  // Removal happens only after a successful registration, and the flag is cleared, so a second
  // Reset (for example Init, then the destructor) removes nothing twice.
  if (m_listening) {
    if (evn::CEventManager* events = evn::CEventManager::GetInstance())
      for (const CStringHash* type : kListened) events->RemoveListener(*type, this);
    m_listening = false;
  }
  // The snapshot is deleted here and made again by Init. Clearing m_hasSave means a checkpoint
  // load before the next save does nothing.
  delete m_snapshot;
  m_snapshot = nullptr;
  m_hasSave = false;
  m_laidOut = false;
  // Zeroing the fitted size makes the next FitScreen push the aspect ratio again even if the
  // screen did not change.
  m_fittedWidth = 0;
  m_fittedHeight = 0;
  // The level's objects go with it: nothing may reach them through the HUD
  // afterwards (a script calling a HUD method from the menu, say).
  for (int i = 0; i < kElementCount; ++i) {
    SHUDElement& element = Element(i);
    element.object = nullptr;
    element.renderer = nullptr;
    element.transform = nullptr;
  }

  // This default holds until the layout's life_min replaces it.
  state.checkpointLifeMin = 30;
  state.desaturationForced = false;
  // A heartbeat still beating must not follow the player into the menu.
  if (state.heartbeat != 0) {
    if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance()) audio->StopSound(state.heartbeat);
    state.heartbeat = 0;
  }
  state.desaturationState = kDesaturationIdle;
  state.desaturationRising = 1.0f;
  state.desaturationFalling = 1.0f;
  // Handed over too: the menu and the next game must not stay grey after a death at
  // low life.
  gfx::CRenderManager* render = Render();
  // 0.27 is used only when there is no render manager; otherwise the manager's own minimum is
  // applied and recorded.
  state.desaturation = render ? render->desaturationMin : 0.27f;
  if (render) gfx::SetDesaturationFactor(*render, state.desaturation);
}

bool CHUD::Init(const char* layoutFile, const char* subtitlesFile) {
  // Reset runs first because it deletes the snapshot; the new snapshot is made after it, so
  // calling Init again does not lose a fresh snapshot.
  Reset();
  m_snapshot = new CHUD();

  obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance();
  for (int i = 0; i < kElementCount; ++i) {
    SHUDElement& element = Element(i);
    // Objects are found by the hash of their name. A name with no object leaves all three pointers
    // null, and every later step checks them.
    element.object = objects ? objects->GetGameObjectByName(CStringHash(kElements[i].name)) : nullptr;
    element.renderer = element.object ? element.object->GetComponent<gfx::CRenderer>() : nullptr;
    element.transform = element.object ? element.object->GetComponent<gfx::CTransform>() : nullptr;
  }
  for (SHUDSplatter& splatter : blood) {
    // The splatters and the black screen start transparent, so nothing covers the screen before a
    // fatality or a load asks for it.
    splatter.Alpha() = 0.0f;
    hud::SetColour(splatter);
  }
  blackScreen.Alpha() = 0.0f;
  hud::SetColour(blackScreen);
  // The margin heights are taken from the bound objects before the layout is applied.
  state.marginTopStart = hud::GetHeight(marginTop);
  state.marginBottomStart = hud::GetHeight(marginBottom);

  // The effect keeps the last value any sprite set: each element carries its own
  // neutral offsets and scale, so that one element's digits or zoom never show on
  // another drawn after it.
  const float zero[2] = {0.0f, 0.0f};
  const float one = 1.0f;
  for (int i = 0; i < kElementCount; ++i) {
    if (gfx::CRenderer* renderer = Element(i).renderer) {
      renderer->SetShaderParameter(kUVOffset, gfx::kShaderFloat2, zero);
      renderer->SetShaderParameter(kPosOffset, gfx::kShaderFloat2, zero);
      renderer->SetShaderParameter(kScale, gfx::kShaderFloat, &one);
    }
  }

  // On failure m_laidOut stays false and no listener is added, so no event reaches this HUD. The
  // snapshot exists, but with no save it is never restored.
  if (!ReadLayout(layoutFile, subtitlesFile)) {
    // Without its layout the HUD stays off the screen; the black screen alone still
    // serves the states and scripts that hide the level behind it.
    for (int i = 0; i < kElementCount; ++i) {
      Element(i).Alpha() = 0.0f;
      hud::SetColour(Element(i));
    }
    return false;
  }
  m_laidOut = true;

  // Listening starts only when an event manager exists; m_listening records it so that Reset
  // removes only what was added.
  if (evn::CEventManager* events = evn::CEventManager::GetInstance()) {
    for (const CStringHash* type : kListened) events->AddListener(this, *type);
    m_listening = true;
  }

  // Besides the per-renderer values set above, these set shader-wide defaults: neutral offsets,
  // white and scale 1 on the digits' shader, and an alpha reference of 255 on the boss bar's
  // shader.
  if (gfx::CRenderManager* render = Render()) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float opaque = 255.0f;
    if (numberUnid.renderer) {
      if (gfx::CShader* shader = render->FindShader(numberUnid.renderer->GetShaderName())) {
        shader->SetParameter(nullptr, kUVOffset, gfx::kShaderFloat2, zero);
        shader->SetParameter(nullptr, kPosOffset, gfx::kShaderFloat2, zero);
        shader->SetParameter(nullptr, kColor, gfx::kShaderFloat4, white);
        shader->SetParameter(nullptr, kScale, gfx::kShaderFloat, &one);
      }
    }
    if (bossBar.renderer) {
      if (gfx::CShader* shader = render->FindShader(bossBar.renderer->GetShaderName()))
        shader->SetParameter(nullptr, kAlphaRef, gfx::kShaderFloat, &opaque);
    }
  }

  // Runs last, once the layout is applied, so the three full-screen elements get the current
  // aspect ratio.
  FitScreen();
  return true;
}

// Returns early when the screen size is unknown, unchanged since the last fit, or when none of the
// three elements has a renderer. In that last case the size is not recorded, so a later call tries
// again. For 1280 x 720 the aspect is about 1.7777778.
void CHUD::FitScreen() {
  const sys::CApplicationBase* app = sys::CApplicationBase::GetInstance();
  if (!app || app->screenWidth <= 0 || app->screenHeight <= 0) return;
  if (app->screenWidth == m_fittedWidth && app->screenHeight == m_fittedHeight) return;
  if (!blackScreen.renderer && !marginTop.renderer && !marginBottom.renderer) return;
  m_fittedWidth = app->screenWidth;
  m_fittedHeight = app->screenHeight;
  const float aspect = static_cast<float>(m_fittedWidth) / static_cast<float>(m_fittedHeight);
  for (SHUDElement* element : {static_cast<SHUDElement*>(&blackScreen),
                               static_cast<SHUDElement*>(&marginTop),
                               static_cast<SHUDElement*>(&marginBottom)})
    if (element->renderer)
      element->renderer->SetShaderParameter(kBaseAspectRatio, gfx::kShaderFloat, &aspect);
}

void CHUD::CopyState(CHUD& destination, const CHUD& source) {
  // A self-copy would run CopyKeepingBindings on one object, so it returns at once.
  if (&destination == &source) return;
  // The shared state goes over as a whole. Every element then goes one by one; an element added to
  // the HUD must be listed here too, or checkpoints will not restore it.
  destination.state = source.state;
  CopyKeepingBindings(destination.dashboard, source.dashboard);
  CopyKeepingBindings(destination.lifeArrow, source.lifeArrow);
  CopyKeepingBindings(destination.gasArrow, source.gasArrow);
  CopyKeepingBindings(destination.cronoArrow, source.cronoArrow);
  CopyKeepingBindings(destination.lightGas, source.lightGas);
  CopyKeepingBindings(destination.lightBomb1, source.lightBomb1);
  CopyKeepingBindings(destination.lightBomb2, source.lightBomb2);
  CopyKeepingBindings(destination.numberUnid, source.numberUnid);
  CopyKeepingBindings(destination.numberDec, source.numberDec);
  CopyKeepingBindings(destination.numberCent, source.numberCent);
  CopyKeepingBindings(destination.numberMil, source.numberMil);
  CopyKeepingBindings(destination.cronoHalo, source.cronoHalo);
  CopyKeepingBindings(destination.subtitles, source.subtitles);
  CopyKeepingBindings(destination.button, source.button);
  // Four matches the four splatters in the element table.
  for (int i = 0; i < 4; ++i) CopyKeepingBindings(destination.blood[i], source.blood[i]);
  CopyKeepingBindings(destination.blackScreen, source.blackScreen);
  CopyKeepingBindings(destination.marginTop, source.marginTop);
  CopyKeepingBindings(destination.marginBottom, source.marginBottom);
  CopyKeepingBindings(destination.comboSingle, source.comboSingle);
  CopyKeepingBindings(destination.comboUnid, source.comboUnid);
  CopyKeepingBindings(destination.comboDec, source.comboDec);
  CopyKeepingBindings(destination.comboHit, source.comboHit);
  CopyKeepingBindings(destination.comboWord, source.comboWord);
  CopyKeepingBindings(destination.emblemScore, source.emblemScore);
  CopyKeepingBindings(destination.emblemBombs, source.emblemBombs);
  CopyKeepingBindings(destination.helper, source.helper);
  CopyKeepingBindings(destination.bossFrame, source.bossFrame);
  CopyKeepingBindings(destination.bossBar, source.bossBar);
  CopyKeepingBindings(destination.bossBack, source.bossBack);
  CopyKeepingBindings(destination.bossArrow, source.bossArrow);
}

// --- Files ------------------------------------------------------------------------

bool CHUD::ReadLayout(const char* layoutFile, const char* subtitlesFile) {
  utl::CXmlFile file;
  const utl::CXmlFile::EResult result = file.Load(layoutFile);
  // A missing file and a parse error are logged differently; both return before any value is read.
  if (result == utl::CXmlFile::EResult::Missing) {
    utl::LogPrintf("HUD layout %s is missing or empty; the HUD stays off\n", layoutFile);
    return false;
  }
  if (result == utl::CXmlFile::EResult::Malformed) {
    utl::LogPrintf("HUD layout %s cannot be parsed (%s); the HUD stays off\n", layoutFile,
                   file.Error().c_str());
    return false;
  }
  rapidxml::xml_document<>& document = file.Document();
  CLayoutReader reader(layoutFile);

  // The values apply only when both width and height are positive, while depth may be anything.
  // For 1280 x 720 the aspect becomes about 1.7777778. A missing attribute already failed the
  // read, so the refusal message is shown only for values that were present but not positive.
  if (const rapidxml::xml_node<>* res = reader.Required(document, "res")) {
    int width = 0, height = 0, depth = 0;
    reader.Int(res, "width", width);
    reader.Int(res, "height", height);
    reader.Int(res, "depth", depth);
    if (width > 0 && height > 0) {
      state.baseWidth = width;
      state.baseHeight = height;
      state.baseDepth = depth;
      state.baseAspectRatio = static_cast<float>(width) / static_cast<float>(height);
    } else if (reader.Ok()) {
      utl::LogPrintf("HUD layout %s: <res> of %d x %d is refused; the screen keeps its defaults\n",
                     layoutFile, width, height);
    }
  }
  // Each required element is read on its own; a missing one does not stop the rest, so one pass
  // reports every problem.
  if (const rapidxml::xml_node<>* checkpoint = reader.Required(document, "checkpoint"))
    reader.Int(checkpoint, "life_min", state.checkpointLifeMin);
  if (const rapidxml::xml_node<>* desaturation = reader.Required(document, "desaturation")) {
    reader.Float(desaturation, "speed_inc", state.desaturationRising);
    reader.Float(desaturation, "speed_dec", state.desaturationFalling);
    reader.Int(desaturation, "life_threshold", state.lifeThreshold);
  }
  if (const rapidxml::xml_node<>* bonus = reader.Required(document, "bonus"))
    reader.Int(bonus, "base_value", state.bonusBaseValue);

  // The test is on the stored values, not the ones just read, so a refused <res> still pushes the
  // earlier defaults to every object made from the "hud" template.
  if (state.baseWidth > 0 && state.baseHeight > 0) {
    if (obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance()) {
      std::vector<obj::CGameObject*> screen;
      objects->GetGameObjectsByTemplate(kHudTemplate, screen);
      for (obj::CGameObject* object : screen) {
        gfx::CRenderer* renderer = object ? object->GetComponent<gfx::CRenderer>() : nullptr;
        if (!renderer) continue;
        renderer->SetShaderParameter(kBaseWidth, gfx::kShaderInt, &state.baseWidth);
        renderer->SetShaderParameter(kBaseHeight, gfx::kShaderInt, &state.baseHeight);
        renderer->SetShaderParameter(kBaseDepth, gfx::kShaderInt, &state.baseDepth);
        renderer->SetShaderParameter(kBaseAspectRatio, gfx::kShaderFloat, &state.baseAspectRatio);
      }
    }
  }

  // Nodes whose name is not in the table are skipped silently. Two nodes with the same name both
  // apply, in file order, so the later one wins where it sets a value.
  for (const rapidxml::xml_node<>* node = document.first_node("hud"); node;
       node = node->next_sibling("hud")) {
    const rapidxml::xml_attribute<>* nameAttribute = node->first_attribute("name");
    const CStringHash name(nameAttribute ? nameAttribute->value() : "");
    int index = -1;
    // Linear search: each table name is hashed and compared until the first match.
    for (int i = 0; i < kElementCount && index < 0; ++i)
      if (CStringHash(kElements[i].name) == name) index = i;
    if (index < 0) continue;
    reader.SetContext(kElements[index].name);
    SHUDElement& element = Element(index);
    const EHUDElementKind kind = kElements[index].kind;

    if (const rapidxml::xml_node<>* alignment = node->first_node("alignment")) {
      const rapidxml::xml_attribute<>* value = alignment->first_attribute("value");
      const CStringHash align(value ? value->value() : "");
      // Only "left", "center" and "right" change the technique; any other value leaves it as it
      // was.
      if (align == kLeft) hud::SetTechnique(element, "TechGUIAlignLeft");
      if (align == kCenter) hud::SetTechnique(element, "TechGUIAlignCenter");
      if (align == kRight) hud::SetTechnique(element, "TechGUIAlignRight");
    }
    if (const rapidxml::xml_node<>* pos = node->first_node("pos_offset")) {
      // Only the four edges are optional; a missing speed fails the read.
      reader.Float(pos, "minX", element.minX, true);
      reader.Float(pos, "maxX", element.maxX, true);
      reader.Float(pos, "minY", element.minY, true);
      reader.Float(pos, "maxY", element.maxY, true);
      reader.Float(pos, "speed", element.posSpeed);
    }
    if (const rapidxml::xml_node<>* scale = node->first_node("scale")) {
      reader.Float(scale, "max", element.scaleMax);
      reader.Float(scale, "min", element.scaleMin);
      reader.Float(scale, "speed", element.scaleSpeed);
    }
    // The colour is reset to white with zero alpha before <alpha> is read, so an element listed
    // without <alpha> ends up invisible.
    element.colour[0] = element.colour[1] = element.colour[2] = 1.0f;
    element.colour[3] = 0.0f;
    if (const rapidxml::xml_node<>* alpha = node->first_node("alpha")) {
      reader.Float(alpha, "value", element.colour[3]);
      reader.Float(alpha, "speed", element.alphaSpeed);
      reader.Float(alpha, "visible_time", element.displayTime);
      // The layout's time is remembered so ShowBloodSplatters can go back to it after a fatality
      // gives its own time.
      element.defaultDisplayTime = element.displayTime;
    }
    hud::SetColour(element);

    const rapidxml::xml_node<>* child = nullptr;
    // The casts trust the kind from kElements; it must match the member's real type in Element's
    // table.
    switch (kind) {
      case kHUDArrow:
        if ((child = node->first_node("arrow"))) {
          auto& arrow = static_cast<SHUDArrow&>(element);
          // The current radians are turned into degrees first, so a missing attribute converts
          // back to the same angle. A layout value of 90 is stored as about 1.5707964.
          float minimum = arrow.angleMin / kDegrees, maximum = arrow.angleMax / kDegrees;
          reader.Float(child, "angle_min", minimum);
          reader.Float(child, "angle_max", maximum);
          arrow.angleMin = minimum * kDegrees;
          arrow.angleMax = maximum * kDegrees;
          reader.Float(child, "spring", arrow.spring);
          reader.Float(child, "damp", arrow.damp);
        }
        break;
      case kHUDCounter:
        if ((child = node->first_node("counter"))) {
          auto& counter = static_cast<SHUDCounter&>(element);
          reader.Float(child, "speed", counter.speed);
          reader.Float(child, "u_offset", counter.uOffset);
          reader.Float(child, "v_offset", counter.vOffset);
          reader.Int(child, "endl", counter.endl);
        }
        break;
      case kHUDLight:
        if ((child = node->first_node("light"))) {
          auto& light = static_cast<SHUDLight&>(element);
          reader.Float(child, "time_enabled", light.timeEnabled);
          reader.Float(child, "time_disabled", light.timeDisabled);
          reader.Float(child, "intermitent_time", light.intermittentTime);
          reader.Float(child, "intensity", light.intensity);
        }
        break;
      case kHUDSubtitles:
        if ((child = node->first_node("subtitles")))
          reader.Float(child, "v_offset", static_cast<SHUDSubtitles&>(element).vOffset);
        break;
      case kHUDMargin:
        if ((child = node->first_node("cinematic_margins"))) {
          auto& margin = static_cast<SHUDMargin&>(element);
          reader.Float(child, "appearing_speed", margin.appearingSpeed);
          reader.Float(child, "time_to_appear", margin.timeToAppear);
        }
        break;
      case kHUDEmblem:
        if ((child = node->first_node("emblem"))) {
          auto& emblem = static_cast<SHUDEmblem&>(element);
          reader.Float(child, "spring", emblem.spring);
          reader.Float(child, "damp", emblem.damp);
        }
        break;
      case kHUDHelper:
        if ((child = node->first_node("helper"))) {
          auto& helperElement = static_cast<SHUDHelper&>(element);
          reader.Float(child, "spring", helperElement.spring);
          reader.Float(child, "damp", helperElement.damp);
          reader.Float(child, "v_offset", helperElement.vOffset);
        }
        break;
      default:
        break;
    }
    reader.SetContext(nullptr);
  }
  // Taken from the combo digit's layout alpha whether or not the read succeeded.
  state.comboAlpha = comboSingle.Alpha();
  // Any failure from the whole file lands here after everything was read; the values read so far
  // stay in place.
  if (!reader.Ok()) {
    utl::LogPrintf("HUD layout %s is incomplete; the HUD stays off\n", layoutFile);
    return false;
  }

  utl::CXmlFile list;
  // The subtitle list is read only when the layout succeeded; any failure here also keeps the HUD
  // off.
  const utl::CXmlFile::EResult listResult = list.Load(subtitlesFile);
  const rapidxml::xml_node<>* root =
      listResult == utl::CXmlFile::EResult::Ok ? list.Document().first_node("subtitles") : nullptr;
  if (!root) {
    utl::LogPrintf("Subtitle list %s %s; the HUD stays off\n", subtitlesFile,
                   listResult == utl::CXmlFile::EResult::Missing     ? "is missing or empty"
                   : listResult == utl::CXmlFile::EResult::Malformed ? "cannot be parsed"
                                                                      : "has no <subtitles>");
    return false;
  }
  gfx::CRenderManager* render = Render();
  const rapidxml::xml_node<>* first = root->first_node("file");
  for (const rapidxml::xml_node<>* node = first; node; node = node->next_sibling()) {
    const rapidxml::xml_attribute<>* name = node->first_attribute("name");
    if (!name || !name->value()[0]) {
      utl::LogPrintf("Subtitle list %s: <%s> names no texture; skipped\n", subtitlesFile, node->name());
      continue;
    }
    // Without a render manager, names are still checked but nothing is loaded, and the HUD still
    // counts as read.
    if (!render) continue;
    for (const char* language : {"eng/", "spa/"}) {
      const std::string path = std::string(language) + name->value();
      render->LoadTexture(CStringHash(path.c_str()), nullptr, path.c_str(), 0);
    }
  }
  return true;
}

// --- Events -----------------------------------------------------------------------

void CHUD::HandleEvent(evn::IEvent* event) {
  // The type is compared first and the class then checked by cast, so an event with a known type
  // but another class is dropped.
  if (!event) return;
  const CStringHash& type = event->GetType();
  // A script-only event may borrow a message name: only the real classes carry fields.
  if (type == SH_OnHUDChange) {
    if (auto* change = dynamic_cast<evn::CEventHUDChange*>(event)) OnHUDChange(*change);
  } else if (type == SH_OnFatality) {
    // The splatters show for the event's duration and wait duration times killFrame: a duration of
    // 2 with killFrame 0.5 waits 1.
    if (auto* fatality = dynamic_cast<evn::CEventFatality*>(event))
      ShowBloodSplatters(fatality->duration, fatality->duration * fatality->killFrame);
  } else if (type == SH_OnTimer) {
    auto* timer = dynamic_cast<evn::CEventTimer*>(event);
    if (!timer || timer->name != kSubtitleTimer) return;
    // The record travels as its text: "texture row time".
    const char* data = timer->data.Get();
    char texture[256] = {};
    char rowText[32] = {};
    int32_t row = 0;
    float time = 0.0f;
    // A script may write the record: the row is read by the checked parser, since
    // "%d" of a number beyond the int range is undefined.
    if (!data || std::sscanf(data, "%255s %31s %f", texture, rowText, &time) != 3 ||
        !utl::ParseInt32(rowText, row)) {
      utl::LogPrintf("Subtitle timer with the data \"%.80s\" is not \"texture row time\"; ignored\n",
                     data ? data : "");
      return;
    }
    ShowSubtitles(texture, row, time);
  } else if (type == SH_OnSaveCheckPoint) {
    // The snapshot exists only between Init and Reset; after a save, m_hasSave allows the next
    // load to restore it.
    if (!m_snapshot) return;
    CopyState(*m_snapshot, *this);
    m_hasSave = true;
  } else if (type == SH_OnLoadCheckPoint) {
    OnLoadCheckPoint();
  }
}

// Negative fields, and a score of zero or less, mean "unchanged", so one event may update any mix
// of values.
void CHUD::OnHUDChange(const evn::CEventHUDChange& change) {
  if (change.life >= 0) {
    SHUDValue& life = state.values[kValueLife];
    // The heartbeat starts only when life drops below the threshold without being forced. With
    // threshold 25, target 40 and new life 20, the greying starts rising. The old heartbeat is
    // stopped first so only one plays.
    if (change.life < state.lifeThreshold && life.target > static_cast<float>(change.life) &&
        !change.force) {
      state.desaturationState = kDesaturationRising;
      if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance()) {
        audio->StopSound(state.heartbeat);
        state.heartbeat = audio->PlaySound("brannoc_heartbeat", false);
        audio->FadeInSound(state.heartbeat, 0, 1.0f);
      }
    }
    life.target = static_cast<float>(change.life);
    // A forced change snaps the value and redraws the arrow now, with a zero time step, instead of
    // waiting for the next update.
    if (change.force) {
      life.snap = true;
      state.deltaTime = 0.0f;
      UpdateLifeArrow();
    }
  }
  if (change.gas >= 0.0f) {
    SHUDValue& gas = state.values[kValueGas];
    gas.target = change.gas;
    if (change.force) {
      gas.snap = true;
      state.deltaTime = 0.0f;
      UpdateGasArrow();
    }
  }
  if (change.grenades >= 0) {
    SHUDValue& grenades = state.values[kValueGrenades];
    // The first bomb light's clocks restart only when the count rises from zero. The second
    // light's restart on every change to more than one.
    if (change.grenades > 0 && grenades.target == 0.0f) {
      lightBomb1.intermittenceClock = 0.0f;
      lightBomb1.blinkClock = 0.0f;
    }
    if (change.grenades > 1) {
      lightBomb2.intermittenceClock = 0.0f;
      lightBomb2.blinkClock = 0.0f;
    }
    grenades.target = static_cast<float>(change.grenades);
    if (change.force) {
      grenades.snap = true;
      state.deltaTime = 0.0f;
      UpdateGrenadeLights();
    }
    if (change.grenadesEmblemShow) {
      state.grenadeEmblemState = 1;
      state.clocks[kClockGrenadeEmblem] = 0.0f;
    }
  }
  if (change.hide) state.dashboardHidden = true;
  if (change.unhide) {
    state.dashboardHidden = false;
    state.clocks[kClockDashboard] = 0.0f;
  }
  // Copied from every change event, whatever its other fields hold.
  state.hideSpeed = change.hideSpeed;
  if (change.cronoTime >= 0.0f) {
    state.clocks[kClockCrono] = 0.0f;
    state.values[kValueCrono].target = change.cronoTime;
  }
  if (change.score > 0) {
    // Each positive score adds at most 100, so 250 adds 100. Each one counts as a hit, and from
    // the second hit on the combo shows with its counters at full scale.
    const int score = change.score > 100 ? 100 : change.score;
    ++state.hitCount;
    state.clocks[kClockCombo] = 0.0f;
    if (state.hitCount > 1) {
      state.comboShown = true;
      state.popDirection = -1.0f;
      for (SHUDCounter* counter : {&comboSingle, &comboUnid, &comboDec, &comboHit})
        counter->scale = counter->scaleMax;
    }
    SHUDValue& total = state.values[kValueScore];
    total.target += static_cast<float>(score);
    if (change.force) {
      total.snap = true;
      state.deltaTime = 0.0f;
      UpdateScoreDigits();
    }
  }
  // The boss's starting life is only stored here; the boss life moves toward its target unless
  // forced.
  if (change.bossLifeInit >= 0) state.bossLifeInit = change.bossLifeInit;
  if (change.bossLife >= 0) {
    state.values[kValueBoss].target = static_cast<float>(change.bossLife);
    if (change.force) state.values[kValueBoss].snap = true;
  }
}

void CHUD::OnLoadCheckPoint() {
  // Without a save since Init the snapshot holds nothing of this game.
  if (!m_snapshot || !m_hasSave) return;
  CopyState(*this, *m_snapshot);
  // All clocks except the margins' and the helper's restart, so those two carry on as they were.
  for (int clock = 0; clock < kClockCount; ++clock)
    if (clock != kClockMargins && clock != kClockHelper) state.clocks[clock] = 0.0f;
  SHUDElement* const hidden[] = {&subtitles, &button,    &blood[0],  &blood[1],    &blood[2],
                                 &blood[3],  &comboSingle, &comboUnid, &comboDec, &comboHit,
                                 &comboWord, &bossFrame, &bossBar,   &bossBack,    &bossArrow};
  for (SHUDElement* element : hidden) {
    element->Alpha() = 0.0f;
    hud::SetColour(*element);
  }
  state.subtitlesShown = false;
  state.buttonShown = false;
  state.bloodShown = false;
  state.comboShown = false;
  state.scoreEmblemState = 0;
  state.grenadeEmblemState = 0;
  state.bossTechniquePending = false;
  // The black screen comes back fully opaque after a load.
  blackScreen.Alpha() = 1.0f;
  hud::SetColour(blackScreen);
  gfx::CRenderManager* render = Render();
  state.desaturation = render ? render->desaturationMin : 0.27f;
  if (render) gfx::SetDesaturationFactor(*render, state.desaturation);
  state.desaturationState = kDesaturationIdle;
  // Life goes back to 100 through a forced change event given to PostOrRelease, instead of being
  // written here directly.
  if (evn::CEventHUDChange* life = evn::CEventHUDChange::New()) {
    life->life = 100;
    life->force = true;
    evn::PostOrRelease(life);
  }
}

// Each splatter picks one of three variants at random, e.g. "hud/bloodsplatter_01b.dds". The
// textures are applied only if all four are found, so a missing file keeps all four old textures
// rather than a mix.
void CHUD::ShowBloodSplatters(float displayTime, float delay) {
  static const char kVariants[3] = {'a', 'b', 'c'};
  plat::gpu::BaseTexture* textures[4] = {};
  bool all = true;
  for (int i = 0; i < 4; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "hud/bloodsplatter_%02d%c.dds", i + 1, kVariants[plat::Rand() % 3]);
    textures[i] = hud::FindTexture(name);
    all = all && textures[i] != nullptr;
  }
  for (int i = 0; i < 4; ++i) {
    if (all) hud::SetTexture(blood[i], textures[i]);
    blood[i].displayTime = blood[i].defaultDisplayTime;
    // -1 means the layout's time and leaves each splatter's delay as it was.
    if (displayTime != -1.0f) {
      blood[i].displayTime = displayTime;
      blood[i].delay = delay;
    }
  }
  state.bloodShown = true;
  state.clocks[kClockBlood] = 0.0f;
}

// Without a render manager the factor is stored as given. With one, the stored value is read back
// from the manager after the call, not taken from the request.
void CHUD::SetDesaturation(float factor) {
  gfx::CRenderManager* render = Render();
  if (!render) {
    state.desaturation = factor;
    return;
  }
  gfx::SetDesaturationFactor(*render, factor);
  state.desaturation = render->desaturation;
}

}  // namespace vd
