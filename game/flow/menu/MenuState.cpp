// The main menu: the state, the backdrop and the seven pages.
#include "game/flow/menu/MenuState.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/objects/GameObject.h"
#include "engine/objects/Renderer.h"
#include "game/flow/GameOptions.h"
#include "game/flow/Vandrel.h"
#include "platform/window/Window.h"

namespace vd {

namespace {

// The order of each list is the order the arrows cycle through. A difficulty's index also picks
// its row in kNewGameRing. The quality, antialiasing and shadow indices are the ones
// ApplyQualityPreset's table uses.
const char* const kDifficulties[] = {"difficulty_easy", "difficulty_normal", "difficulty_hard"};
const char* const kLanguages[] = {"language_eng", "language_spa"};
const char* const kQualities[] = {"graphicsquality_low", "graphicsquality_medium",
                                  "graphicsquality_high"};
const char* const kAntialiasings[] = {"antialiasing_off", "antialiasing_2x", "antialiasing_4x",
                                      "antialiasing_8x", "antialiasing_16x"};
const char* const kShadows[] = {"shadowsquality_off",  "shadowsquality_low",
                                "shadowsquality_medium", "shadowsquality_high",
                                "shadowsquality_veryhigh", "shadowsquality_ultrahigh"};

// The on/off rows of the graphics page with their pending flags.
struct SFlagRow {
  // The row element that takes the selection.
  const char* row;
  const char* off;
  const char* on;
  // The arrows that flash when left or right is pressed on the row.
  const char* left;
  const char* right;
  // A pointer to the row's pending flag, read and written as `p.*(flag)`.
  uint8_t SPendingOptions::*flag;
};
// ApplyQualityPreset reads this table by position, so this order (vsync, depth of field, ssao,
// glow, blood decals) must match its preset columns 2 to 6.
const SFlagRow kGraphicsFlags[] = {
    {"option_vsync", "vsync_off", "vsync_on", "vsync_left_arrow", "vsync_right_arrow",
     &SPendingOptions::vsync},
    {"option_dof", "dof_off", "dof_on", "dof_left_arrow", "dof_right_arrow",
     &SPendingOptions::depthOfField},
    {"option_ssao", "ssao_off", "ssao_on", "ssao_left_arrow", "ssao_right_arrow",
     &SPendingOptions::ssao},
    {"option_glow", "glow_off", "glow_on", "glow_left_arrow", "glow_right_arrow",
     &SPendingOptions::glow},
    {"option_blooddecals", "blooddecals_off", "blooddecals_on", "blooddecals_left_arrow",
     "blooddecals_right_arrow", &SPendingOptions::bloodDecals},
};

// The enumerated rows of the graphics page.
struct SNameRow {
  const char* row;
  const char* const* values;
  // The number of entries in `values`; it must equal that array's length, as 3, 5 and 6 do below.
  int count;
  const char* left;
  const char* right;
  // A pointer to the pending name this row steps.
  CStringHash SPendingOptions::*name;
};
const SNameRow kGraphicsNames[] = {
    {"option_graphicsquality", kQualities, 3, "graphicsquality_left_arrow",
     "graphicsquality_right_arrow", &SPendingOptions::graphicsQuality},
    {"option_antialiasing", kAntialiasings, 5, "antialiasing_left_arrow",
     "antialiasing_right_arrow", &SPendingOptions::antialiasing},
    {"option_shadows", kShadows, 6, "shadows_left_arrow", "shadows_right_arrow",
     &SPendingOptions::shadowsQuality},
};

// Each ring lists a page's selectable rows from top to bottom; up and down move through them in
// this order and wrap around.
const char* const kMainRing[] = {"menu_button_newgame", "menu_button_options", "menu_button_exit"};
const char* const kNewGameRing[] = {"newgame_easy", "newgame_normal", "newgame_hard",
                                    "menu_button_back"};
const char* const kOptionsRing[] = {"menu_button_gameoptions", "menu_button_graphics",
                                    "menu_button_sound", "menu_button_back"};
// The difficulty row first: a game under way leaves it out.
const char* const kGameConfigRing[] = {"option_difficulty", "option_language",
                                       "option_subtitles", "menu_button_save",
                                       "menu_button_back"};
// The elements hidden together when the game-options page leaves out its difficulty row.
const char* const kDifficultyRow[] = {"option_difficulty",      "difficulty_left_arrow",
                                      "difficulty_right_arrow", "difficulty_easy",
                                      "difficulty_normal",      "difficulty_hard"};
const char* const kGraphicsRing[] = {"option_resolution", "option_graphicsquality",
                                     "option_vsync",      "option_antialiasing",
                                     "option_dof",        "option_shadows",
                                     "option_ssao",       "option_glow",
                                     "option_blooddecals", "menu_button_save",
                                     "menu_button_back"};
const char* const kSoundRing[] = {"option_musicvolume", "option_effectsvolume",
                                  "option_voicesvolume", "menu_button_back"};
const char* const kExitRing[] = {"exit_yes", "exit_no"};

// Gives the position of `name` among the `count` values, found by treating them as a ring; -1 when
// it matches none of them.
int NameIndex(const char* const* values, int count, const CStringHash& name) {
  return menu::RingIndex({values, count}, name);
}

}  // namespace

// Flags the request on the application and posts a quit message; without an application nothing
// happens.
void CGameStateMenu::QuitGame() {
  if (!m_app) return;
  m_app->quitRequested = 1;
  plat::PostQuit(0);
}

// --- the state ---

void CGameStateMenu::Exit() {
  // The state hands over to loading with the main page and its first button set again, so the next
  // entry starts clean. Pending texture retries are dropped so that none lands on a menu that is
  // no longer updated.
  running = 0;
  next = kStateLoading;
  Drop();
  page = kPageMainMenu;
  selected = CStringHash("menu_button_newgame");
  m_textureRetries.clear();
}

void CGameStateMenu::SetResolutions(const std::vector<gfx::SResolution>& list, float width,
                                    float height) {
  // Sizes with a side of 0 or below are dropped, and the cursor starts at the first entry.
  resolutions.clear();
  for (const gfx::SResolution& r : list)
    if (r.width > 0.0f && r.height > 0.0f) resolutions.push_back(r);
  resolutionCursor = 0;
  if (resolutions.empty()) return;  // the row stays inert
  // An exact match of the running size puts the cursor on it.
  for (size_t i = 0; i < resolutions.size(); ++i)
    if (resolutions[i].width == width && resolutions[i].height == height) {
      resolutionCursor = i;
      return;
    }
  // The size the game runs at is always a choice, in the list's order.
  if (width <= 0.0f || height <= 0.0f) return;
  // The running size goes before the first entry that is not smaller by width, then by height,
  // which keeps an ascending list ascending. For example, 1366 x 768 into 800 x 600, 1280 x 720,
  // 1920 x 1080 stops at 1920 x 1080, is inserted at 2, and the cursor becomes 2.
  size_t at = 0;
  while (at < resolutions.size() &&
         (resolutions[at].width < width ||
          (resolutions[at].width == width && resolutions[at].height < height)))
    ++at;
  resolutions.insert(resolutions.begin() + static_cast<std::ptrdiff_t>(at), {width, height});
  resolutionCursor = at;
}

bool CGameStateMenu::OnEnter() {
  // Every entry starts on the main page with the first button selected and the input values
  // cleared. The loading result is passed back, but the setup below runs even when the file
  // failed.
  page = kPageMainMenu;
  selected = CStringHash("menu_button_newgame");
  frameTime = 0.0f;
  horizontalInput = 0.0f;
  holdTimer = 0.0f;
  const bool loaded = LoadMenuFile();
  if (!m_frontEnd) return loaded;
  CFrontEndData& fe = *m_frontEnd;
  // The middle fog layer's texture offset goes to its shader now, before the first update scrolls
  // it.
  SScreenElement& fogMiddle = fe.menuElements[CFrontEndData::kMenuBackgroundFogMiddle];
  if (fogMiddle.renderer)
    fogMiddle.renderer->SetShaderParameter(CStringHash("gUVOffset"), 3, &fogMiddle.uvOffset);

  // The pending values start as the options are.
  menu::LoadPending(*this);
  // The pictures are chosen by the pending language, so this must follow LoadPending.
  menu::ApplyLanguageTextures(*this);
  HighlightElement(CStringHash("menu_button_newgame"));
  menu::ShowPage(*this, CStringHash("main_menu"));

  if (m_app) {
    // The cursor goes to the pending size, or that size is inserted into the device's list.
    SetResolutions(m_app->graphicsManager.GetResolutions(), fe.pending.resolutionWidth,
                   fe.pending.resolutionHeight);
    // The four backdrop objects are queued on when the table has them.
    for (int i : {CFrontEndData::kMenuBackgroundZombies, CFrontEndData::kMenuBackgroundFogMiddle,
                  CFrontEndData::kMenuBackgroundFogFront, CFrontEndData::kMenuBackgroundJoe})
      if (fe.menuElements[i].object) m_app->objectManager.QueueEnable(fe.menuElements[i].object, true);
  }
  EnableElement(CStringHash("menu_blackening"), false);
  OpenMainMenuPage(CStringHash("menu_button_newgame"));
  // The black overlay starts fully opaque with an alpha fade rate of 0.4 on every entry, so
  // MenuFadeOut always has a whole fade to run.
  if (SMenuElement* black = Element("menu_black_front")) {
    QueueEnable(*black, true);
    black->colour = plat::Vec4(1.0f, 1.0f, 1.0f, 1.0f);
    black->fadeRate = plat::Vec4(1.0f, 1.0f, 1.0f, 0.4f);
    ShowColour(*black);
  }
  EnableElement(CStringHash("menu_blackening"), false);
  return loaded;
}

// The two fog layers scroll sideways in opposite directions: the middle one at -0.02 and the front
// one at 0.025 texture widths per second. Each layer's offset and colour go to its shader before
// the offset advances, so the shader gets the previous frame's offset.
void CGameStateMenu::UpdateBackdrop(float dt) {
  if (!m_frontEnd) return;
  CFrontEndData& fe = *m_frontEnd;
  struct SLayer {
    int index;
    float speed;
    plat::Vec4* colour;
  };
  const SLayer layers[] = {{CFrontEndData::kMenuBackgroundFogMiddle, -0.02f, &fe.fogColourMiddle},
                           {CFrontEndData::kMenuBackgroundFogFront, 0.025f, &fe.fogColourFront}};
  for (const SLayer& layer : layers) {
    SScreenElement& e = fe.menuElements[layer.index];
    if (e.renderer) {
      e.renderer->SetShaderParameter(CStringHash("gUVOffset"), 3, &e.uvOffset);
      e.renderer->SetShaderParameter(CStringHash("gColor"), 5, layer.colour);
    }
    // Kept inside one turn of the texture whatever the frame time.
    float u = std::fmod(e.uvOffset.x + layer.speed * dt, 1.0f);
    // fmod keeps the sign of a negative offset, and this turns it into the same place within 0..1.
    // For example, 0.01 moved by -0.02 gives -0.01 and then 0.99.
    if (u < 0.0f) u += 1.0f;
    e.uvOffset.x = u;
  }
}

bool CGameStateMenu::Update(float dt) {
  frameTime = dt;
  if (m_app) m_app->audioManager.RemoveStoppedChannels();
  // Retried textures come first, so a look queued in an earlier frame shows before the page
  // changes anything. Fades run before the page update, so a flash a page starts this frame is
  // first counted down on the next update.
  RetryTextures();
  menu::HorizontalSound(*this);
  UpdateElementFades(dt);
  menu::MenuFadeOut(*this);
  UpdateBackdrop(dt);
  // Only the open page reads input, and an unknown page value does nothing; the update always
  // reports true.
  switch (page) {
    case kPageMainMenu: UpdateMainMenuPage(); break;
    case kPageNewGame: UpdateNewGamePage(); break;
    case kPageOptions: UpdateOptionsPage(); break;
    case kPageGameConfig: UpdateGameConfigPage(); break;
    case kPageGraphicsConfig: UpdateGraphicsConfigPage(); break;
    case kPageSoundConfig: UpdateSoundConfigPage(); break;
    case kPageExit: UpdateExitPage(); break;
    default: break;
  }
  return true;
}

// --- what the pages share ---

menu::SRing CGameStateMenu::GameConfigRing() const {
  // Without the difficulty row the ring is the same array starting one entry later, so up from
  // "option_language" wraps to "menu_button_back".
  const menu::SRing all = menu::Ring(kGameConfigRing);
  return OffersDifficulty() ? all : menu::SRing{all.names + 1, all.count - 1};
}

// A vertical press moves the selection one row with wrap-around, dimming the old row's value and
// lighting the new one's. A true result tells the caller the frame's input is used, and callers
// then skip their accept and step checks.
bool CGameStateMenu::MoveInRing(const menu::SRing& ring) {
  const int step = menu::Vertical(*this);
  if (step == 0) return false;
  HighlightRowValue(selected, false);
  SelectElement(CStringHash(menu::RingStep(ring, selected, step)));
  HighlightRowValue(selected, true);
  return true;
}

// Lights or dims the elements that show a row's current pending value. That is the single value
// element for difficulty, language, the enumerated rows and the flags, all nine resolution
// elements, and three digit elements for a volume row, e.g. "musicvolume_unid", "musicvolume_dec"
// and "musicvolume_cent". Any other row, such as a button, changes nothing.
void CGameStateMenu::HighlightRowValue(const CStringHash& row, bool on) {
  if (!m_frontEnd) return;
  const SPendingOptions& p = m_frontEnd->pending;
  auto light = [&](const CStringHash& value) {
    if (on) HighlightElement(value);
    else UnhighlightElement(value);
  };
  if (row == CStringHash("option_difficulty")) return light(p.difficulty);
  if (row == CStringHash("option_language")) return light(p.language);
  if (row == CStringHash("option_subtitles"))
    return light(CStringHash(p.subtitles ? "subtitles_on" : "subtitles_off"));
  if (row == CStringHash("option_resolution")) return on ? HighlightResolution() : UnhighlightResolution();
  for (const SNameRow& r : kGraphicsNames)
    if (row == CStringHash(r.row)) return light(p.*(r.name));
  for (const SFlagRow& r : kGraphicsFlags)
    if (row == CStringHash(r.row)) return light(CStringHash(p.*(r.flag) ? r.on : r.off));
  const char* const volumes[] = {"musicvolume", "effectsvolume", "voicesvolume"};
  const char* const rows[] = {"option_musicvolume", "option_effectsvolume",
                              "option_voicesvolume"};
  for (int i = 0; i < 3; ++i)
    if (row == CStringHash(rows[i]))
      for (const char* digit : {"_unid", "_dec", "_cent"})
        light(CStringHash((std::string(volumes[i]) + digit).c_str()));
}

// Only the sign of the horizontal input matters, and the step wraps around. With 3 values, +1 from
// index 2 gives 0, and -1 from 0 gives (0 - 1 + 3) % 3 = 2; a pending value that is not in the
// list goes to the first. The old value element is queued off in its normal look, the new one is
// queued on, and the arrow for the direction flashes.
bool CGameStateMenu::StepValue(CStringHash& pending, const char* const* values, int count,
                               const char* left, const char* right, bool highlight) {
  const int step = horizontalInput > 0.0f ? 1 : horizontalInput < 0.0f ? -1 : 0;
  if (step == 0) return false;
  const int at = NameIndex(values, count, pending);
  const int to = at < 0 ? 0 : (at + step + count) % count;
  if (SMenuElement* old = Element(pending)) {
    QueueEnable(*old, false);
    ShowTexture(*old, old->normal);
  }
  pending = CStringHash(values[to]);
  if (SMenuElement* now = Element(pending)) {
    QueueEnable(*now, true);
    if (highlight) ShowTexture(*now, now->highlighted);
  }
  FlashElement(CStringHash(step > 0 ? right : left));
  return true;
}

// Either direction toggles the flag; the direction only picks which arrow flashes.
bool CGameStateMenu::StepFlag(uint8_t& pending, const char* off, const char* on, const char* left,
                              const char* right, bool highlight) {
  const int step = horizontalInput > 0.0f ? 1 : horizontalInput < 0.0f ? -1 : 0;
  if (step == 0) return false;
  if (SMenuElement* old = Element(pending ? on : off)) {
    QueueEnable(*old, false);
    ShowTexture(*old, old->normal);
  }
  pending = pending ? 0 : 1;
  if (SMenuElement* now = Element(pending ? on : off)) {
    QueueEnable(*now, true);
    if (highlight) ShowTexture(*now, now->highlighted);
  }
  FlashElement(CStringHash(step > 0 ? right : left));
  return true;
}

// --- 0: main menu ---

void CGameStateMenu::OpenMainMenuPage(const CStringHash& select) {
  // The darkening layer that CloseMainMenuPage turns on behind the other pages goes off again
  // here.
  EnableElement(CStringHash("menu_blackening"), false);
  menu::ShowPage(*this, CStringHash("main_menu"));
  SelectElement(select);
  page = kPageMainMenu;
}

void CGameStateMenu::CloseMainMenuPage() {
  menu::HidePage(*this, CStringHash("main_menu"));
  EnableElement(CStringHash("menu_blackening"), true);
}

void CGameStateMenu::UpdateMainMenuPage() {
  // A move uses up the frame. An accept on anything but the three buttons is ignored without a
  // sound.
  if (MoveInRing(menu::Ring(kMainRing)) || !menu::Accept(*this)) return;
  const CStringHash newGame("menu_button_newgame"), options("menu_button_options"),
      exit("menu_button_exit");
  if (selected != newGame && selected != options && selected != exit) return;
  PlaySound("menu_click_01");
  CloseMainMenuPage();
  if (selected == newGame)
    OpenNewGamePage();
  else if (selected == options)
    OpenOptionsPage(CStringHash("menu_button_gameoptions"));
  else
    OpenExitPage();
}

// --- 1: new game ---

void CGameStateMenu::OpenNewGamePage() {
  EnableElement(CStringHash("menu_title_newgame"), true);
  menu::ShowPage(*this, CStringHash("new_game"));
  EnableElement(CStringHash("menu_button_back"), true);
  // The selection starts on the new-game row at the pending difficulty's index. A pending value
  // that is not a difficulty leaves the name empty, and SelectElement then keeps the current
  // selection.
  CStringHash select;
  if (m_frontEnd) {
    const int at = NameIndex(kDifficulties, 3, m_frontEnd->pending.difficulty);
    if (at >= 0) select = CStringHash(kNewGameRing[at]);
  }
  SelectElement(select);
  HighlightElement(CStringHash("phrase_newgame"));
  page = kPageNewGame;
}

void CGameStateMenu::CloseNewGamePage() {
  EnableElement(CStringHash("menu_title_newgame"), false);
  menu::HidePage(*this, CStringHash("new_game"));
  EnableElement(CStringHash("menu_button_back"), false);
}

void CGameStateMenu::UpdateNewGamePage() {
  // The back key is read first, on every frame of this page.
  const bool back = menu::Back(*this);
  // With `restore` set, the pending difficulty goes back to the one stored in the options; the
  // back key does this and the back button does not.
  auto goBack = [&](bool restore) {
    PlaySound("menu_back_01");
    CloseNewGamePage();
    OpenMainMenuPage(CStringHash("menu_button_newgame"));
    if (restore && m_frontEnd && m_options)
      m_frontEnd->pending.difficulty = m_options->NameOf(CGameOptions::kDifficulty, m_options->difficulty);
  };
  if (MoveInRing(menu::Ring(kNewGameRing))) {
    // The difficulty follows the highlight; the back button leaves it.
    const int at = menu::RingIndex(menu::Ring(kNewGameRing), selected);
    // Only the first three rows are difficulties; index 3 is the back button.
    if (at >= 0 && at < 3 && m_frontEnd)
      m_frontEnd->pending.difficulty = CStringHash(kDifficulties[at]);
  } else if (menu::Accept(*this)) {
    if (selected == CStringHash("menu_button_back")) {
      goBack(false);
      return;
    }
    // Accepting any difficulty row starts the game with the pending difficulty, which already
    // follows the highlight.
    if (menu::RingIndex(menu::Ring(kNewGameRing), selected) >= 0) {
      StartNewGame();
      return;
    }
  }
  if (back && page == kPageNewGame) goBack(true);
}

void CGameStateMenu::StartNewGame() {
  if (m_app) m_app->audioManager.StopSong("main_menu_01");
  PlaySound("menu_newgame_01");
  // The difficulty reaches the options only when it names a known value (ValueOf gives 0 or more).
  // The start-up and menu object groups are disabled only when they are set.
  if (m_options && m_frontEnd) {
    const int difficulty = m_options->ValueOf(CGameOptions::kDifficulty, m_frontEnd->pending.difficulty);
    if (difficulty >= 0) m_options->difficulty = difficulty;
  }
  if (m_app && m_frontEnd) {
    for (int32_t group : {m_frontEnd->startUpGroup, m_frontEnd->menuGroup})
      if (group >= 0) m_app->services->DisableObjectGroup(group);
  }
  running = 0;
  next = kStateLoading;
}

// --- 2: options ---

void CGameStateMenu::OpenOptionsPage(const CStringHash& select) {
  EnableElement(CStringHash("menu_title_options"), true);
  menu::ShowPage(*this, CStringHash("options"));
  EnableElement(CStringHash("menu_button_back"), true);
  SelectElement(select);
  page = kPageOptions;
}

void CGameStateMenu::CloseOptionsPage() {
  EnableElement(CStringHash("menu_title_options"), false);
  menu::HidePage(*this, CStringHash("options"));
  EnableElement(CStringHash("menu_button_back"), false);
}

// The argument is not used: both ways back return to the main menu with the options button
// selected.
void CGameStateMenu::LeaveOptionsPage(bool) {
  OpenMainMenuPage(CStringHash("menu_button_options"));
}

void CGameStateMenu::UpdateOptionsPage() {
  const bool back = menu::Back(*this);
  bool backButton = false;
  // Accept is read only when no move happened. The back key and an accepted back button both leave
  // the page.
  if (!MoveInRing(menu::Ring(kOptionsRing)) && menu::Accept(*this)) {
    const CStringHash gameOptions("menu_button_gameoptions"), graphics("menu_button_graphics"),
        sound("menu_button_sound");
    if (selected == gameOptions || selected == graphics || selected == sound) {
      PlaySound("menu_click_01");
      CloseOptionsPage();
      if (selected == gameOptions)
        OpenGameConfigPage(CStringHash(GameConfigRing().names[0]));
      else if (selected == graphics)
        OpenGraphicsConfigPage();
      else
        OpenSoundConfigPage();
      return;
    }
    backButton = selected == CStringHash("menu_button_back");
  }
  if (!back && !backButton) return;
  PlaySound("menu_back_01");
  CloseOptionsPage();
  LeaveOptionsPage(backButton);
}

// --- 3: game options ---

void CGameStateMenu::OpenGameConfigPage(const CStringHash& select) {
  EnableElement(CStringHash("menu_title_gameconfig"), true);
  menu::ShowPage(*this, CStringHash("game_config"));
  if (m_frontEnd) {
    const SPendingOptions& p = m_frontEnd->pending;
    // Only the element matching each pending value is queued on; the others in its row are queued
    // off.
    for (const char* d : kDifficulties) EnableElement(CStringHash(d), CStringHash(d) == p.difficulty);
    for (const char* l : kLanguages) EnableElement(CStringHash(l), CStringHash(l) == p.language);
    EnableElement(CStringHash("subtitles_on"), p.subtitles != 0);
    EnableElement(CStringHash("subtitles_off"), p.subtitles == 0);
  }
  EnableElement(CStringHash("menu_button_save"), true);
  EnableElement(CStringHash("menu_button_back"), true);
  SelectElement(select);
  // The row's current value is lit only for the difficulty and language rows.
  if (select == CStringHash("option_difficulty") || select == CStringHash("option_language"))
    HighlightRowValue(select, true);
  // The difficulty row is hidden after the page is shown, so its elements end up off when the ring
  // leaves them out.
  if (!OffersDifficulty())
    for (const char* name : kDifficultyRow) EnableElement(CStringHash(name), false);
  page = kPageGameConfig;
}

void CGameStateMenu::CloseGameConfigPage() {
  EnableElement(CStringHash("menu_title_gameconfig"), false);
  menu::HidePage(*this, CStringHash("game_config"));
  // The value elements are switched one by one: they go with the page.
  for (const char* name : {"difficulty_easy", "difficulty_normal", "difficulty_hard",
                           "language_eng", "language_spa", "subtitles_on", "subtitles_off"})
    EnableElement(CStringHash(name), false);
  EnableElement(CStringHash("menu_button_save"), false);
  EnableElement(CStringHash("menu_button_back"), false);
}

bool CGameStateMenu::EndOptionPage(bool back, bool buttons, void (*save)(CMenuScreen&),
                                   void (*drop)(CMenuScreen&)) {
  // With `buttons` set, an accept on the save button runs `save` and ends the page without `drop`,
  // while an accept on the back button counts as back. Any back runs `drop`. A true result tells
  // the caller to close the page.
  if (buttons && menu::Accept(*this)) {
    if (selected == CStringHash("menu_button_save")) {
      save(*this);
      return true;
    }
    back |= selected == CStringHash("menu_button_back");
  }
  if (back) drop(*this);
  return back;
}

void CGameStateMenu::UpdateGameConfigPage() {
  const bool back = menu::Back(*this);
  const bool moved = MoveInRing(GameConfigRing());
  if (!moved && m_frontEnd) {
    SPendingOptions& p = m_frontEnd->pending;
    if (selected == CStringHash("option_difficulty")) {
      StepValue(p.difficulty, kDifficulties, 3, "difficulty_left_arrow", "difficulty_right_arrow",
                true);
    } else if (selected == CStringHash("option_language")) {
      if (StepValue(p.language, kLanguages, 2, "language_left_arrow", "language_right_arrow",
                    true)) {
        // After a language step the whole menu is re-textured. The row's value is then lit and the
        // arrow flashed again, so both end up in the new language's pictures.
        menu::ApplyLanguageTextures(*this);
        HighlightRowValue(selected, true);
        FlashElement(CStringHash(horizontalInput > 0.0f ? "language_right_arrow"
                                                        : "language_left_arrow"));
      }
    } else if (selected == CStringHash("option_subtitles")) {
      StepFlag(p.subtitles, "subtitles_off", "subtitles_on", "subtitles_left_arrow",
               "subtitles_right_arrow", true);
    }
  }
  // The buttons are ignored on a frame that moved the selection, or without a front end, so one
  // press never both moves and confirms.
  if (!EndOptionPage(back, !moved && m_frontEnd, menu::SaveGameConfig, menu::BackGameConfig))
    return;
  CloseGameConfigPage();
  OpenOptionsPage(CStringHash("menu_button_gameoptions"));
}

// --- 4: graphics ---

void CGameStateMenu::OpenGraphicsConfigPage() {
  EnableElement(CStringHash("menu_title_graphicsconfig"), true);
  menu::ShowPage(*this, CStringHash("graphics_config"));
  if (m_frontEnd) {
    const SPendingOptions& p = m_frontEnd->pending;
    // Each enumerated row shows only its pending value, in the normal look; each flag row shows
    // either its on or its off element.
    for (const SNameRow& row : kGraphicsNames)
      for (int i = 0; i < row.count; ++i) {
        const CStringHash value(row.values[i]);
        EnableElement(value, value == p.*(row.name));
        UnhighlightElement(value);
      }
    for (const SFlagRow& row : kGraphicsFlags) {
      const bool on = p.*(row.flag) != 0;
      EnableElement(CStringHash(row.on), on);
      EnableElement(CStringHash(row.off), !on);
      UnhighlightElement(CStringHash(on ? row.on : row.off));
    }
  }
  EnableElement(CStringHash("menu_button_save"), true);
  EnableElement(CStringHash("menu_button_back"), true);
  // The resolution read-out is lit because the page opens with that row selected.
  HighlightResolution();
  SelectElement(CStringHash("option_resolution"));
  page = kPageGraphicsConfig;
}

void CGameStateMenu::CloseGraphicsConfigPage() {
  EnableElement(CStringHash("menu_title_graphicsconfig"), false);
  menu::HidePage(*this, CStringHash("graphics_config"));
  for (const SNameRow& row : kGraphicsNames)
    for (int i = 0; i < row.count; ++i) EnableElement(CStringHash(row.values[i]), false);
  for (const SFlagRow& row : kGraphicsFlags) {
    EnableElement(CStringHash(row.on), false);
    EnableElement(CStringHash(row.off), false);
  }
  EnableElement(CStringHash("menu_button_save"), false);
  EnableElement(CStringHash("menu_button_back"), false);
}

void CGameStateMenu::ApplyQualityPreset() {
  if (!m_frontEnd) return;
  SPendingOptions& p = m_frontEnd->pending;
  // The pending quality picks a preset row; a quality that is none of the three names changes
  // nothing.
  const int quality = NameIndex(kQualities, 3, p.graphicsQuality);
  if (quality < 0) return;
  // antialiasing, shadows, vsync, dof, ssao, glow, blood decals; -1: unchanged.
  static const int kPresets[3][7] = {{0, 0, 0, 0, 0, 0, 0},
                                     {1, 2, 1, 0, 1, 0, -1},
                                     {2, 5, 1, 1, 1, 1, 1}};
  // For example, medium (index 1) sets "antialiasing_2x" and "shadowsquality_medium", turns vsync
  // and ssao on, turns depth of field and glow off, and leaves blood decals as they were.
  const int* preset = kPresets[quality];
  // The old value element is queued off in its normal look, and the new one is queued on and
  // flashed. The preset index must lie within the given list.
  auto setName = [&](CStringHash& pending, const char* const* values, int value) {
    if (SMenuElement* old = Element(pending)) {
      QueueEnable(*old, false);
      ShowTexture(*old, old->normal);
    }
    pending = CStringHash(values[value]);
    if (SMenuElement* now = Element(pending)) QueueEnable(*now, true);
    FlashElement(pending);
  };
  setName(p.antialiasing, kAntialiasings, preset[0]);
  setName(p.shadowsQuality, kShadows, preset[1]);
  for (int i = 0; i < 5; ++i) {
    if (preset[2 + i] < 0) continue;
    const SFlagRow& row = kGraphicsFlags[i];
    uint8_t& flag = p.*(row.flag);
    // Each flag the preset sets has its old element hidden and its new one shown and flashed, even
    // when the value does not change.
    EnableElement(CStringHash(flag ? row.on : row.off), false);
    flag = static_cast<uint8_t>(preset[2 + i]);
    EnableElement(CStringHash(flag ? row.on : row.off), true);
    FlashElement(CStringHash(flag ? row.on : row.off));
  }
}

void CGameStateMenu::UpdateGraphicsConfigPage() {
  // The read-out is refreshed every frame, before input is read.
  menu::ResolutionReadOut(*this);
  const bool back = menu::Back(*this);
  const bool moved = MoveInRing(menu::Ring(kGraphicsRing));
  if (!moved && m_frontEnd) {
    SPendingOptions& p = m_frontEnd->pending;
    if (selected == CStringHash("option_resolution") && horizontalInput != 0.0f &&
        !resolutions.empty()) {
      const size_t count = resolutions.size();
      // The cursor is first clamped in case the list has shrunk since it was set, then it wraps.
      // With 4 sizes, left from 0 gives (0 + 4 - 1) % 4 = 3.
      resolutionCursor = std::min(resolutionCursor, count - 1);
      resolutionCursor = horizontalInput > 0.0f ? (resolutionCursor + 1) % count
                                                : (resolutionCursor + count - 1) % count;
      p.resolutionWidth = resolutions[resolutionCursor].width;
      p.resolutionHeight = resolutions[resolutionCursor].height;
      FlashElement(
          CStringHash(horizontalInput > 0.0f ? "resolution_right_arrow" : "resolution_left_arrow"));
    }
    // Only a step on the quality row applies a preset, and only when the step happened; the
    // quality value is then lit again.
    for (const SNameRow& row : kGraphicsNames)
      if (selected == CStringHash(row.row) &&
          StepValue(p.*(row.name), row.values, row.count, row.left, row.right, true) &&
          row.name == &SPendingOptions::graphicsQuality) {
        ApplyQualityPreset();
        HighlightElement(p.graphicsQuality);
      }
    for (const SFlagRow& row : kGraphicsFlags)
      if (selected == CStringHash(row.row))
        StepFlag(p.*(row.flag), row.off, row.on, row.left, row.right, true);
  }
  if (!EndOptionPage(back, !moved && m_frontEnd, menu::SaveGraphicsConfig,
                     menu::BackGraphicsConfig))
    return;
  CloseGraphicsConfigPage();
  OpenOptionsPage(CStringHash("menu_button_graphics"));
}

// --- 5: sound ---

void CGameStateMenu::OpenSoundConfigPage() {
  EnableElement(CStringHash("menu_title_soundconfig"), true);
  menu::ShowPage(*this, CStringHash("sound_config"));
  // The music row starts selected with its digits lit; the other two rows' digits are dimmed.
  HighlightRowValue(CStringHash("option_musicvolume"), true);
  HighlightRowValue(CStringHash("option_effectsvolume"), false);
  HighlightRowValue(CStringHash("option_voicesvolume"), false);
  EnableElement(CStringHash("menu_button_back"), true);
  SelectElement(CStringHash("option_musicvolume"));
  page = kPageSoundConfig;
}

void CGameStateMenu::CloseSoundConfigPage() {
  EnableElement(CStringHash("menu_title_soundconfig"), false);
  menu::HidePage(*this, CStringHash("sound_config"));
  EnableElement(CStringHash("menu_button_back"), false);
}

void CGameStateMenu::UpdateSoundConfigPage() {
  // The digits are refreshed every frame, before input is read.
  menu::VolumeReadOuts(*this);
  bool leave = menu::Back(*this);
  if (!MoveInRing(menu::Ring(kSoundRing))) {
    if (m_frontEnd) {
      SPendingOptions& p = m_frontEnd->pending;
      if (selected == CStringHash("option_musicvolume")) menu::VolumeRow(*this, "music", p.musicVolume);
      else if (selected == CStringHash("option_effectsvolume")) menu::VolumeRow(*this, "sfx", p.effectsVolume);
      else if (selected == CStringHash("option_voicesvolume")) menu::VolumeRow(*this, "voice", p.voicesVolume);
    }
    // Accept is read only while the back button is selected; the back key leaves from any row.
    leave |= selected == CStringHash("menu_button_back") && menu::Accept(*this);
  }
  if (!leave) return;
  PlaySound("menu_back_01");
  CloseSoundConfigPage();
  OpenOptionsPage(CStringHash("menu_button_sound"));
}

// --- 6: exit ---

void CGameStateMenu::OpenExitPage() {
  EnableElement(CStringHash("menu_title_exit"), true);
  menu::ShowPage(*this, CStringHash("exit"));
  SelectElement(CStringHash("exit_no"));
  HighlightElement(CStringHash("phrase_exit"));
  page = kPageExit;
}

void CGameStateMenu::CloseExitPage() {
  EnableElement(CStringHash("menu_title_exit"), false);
  menu::HidePage(*this, CStringHash("exit"));
  EnableElement(CStringHash("phrase_exit"), false);
}

void CGameStateMenu::AnswerExitYes() { QuitGame(); }

// Returns to the main menu with the exit button selected.
void CGameStateMenu::AnswerExitNo() { OpenMainMenuPage(CStringHash("menu_button_exit")); }

void CGameStateMenu::UpdateExitPage() {
  // A move uses up the frame. Accepting "exit_yes" quits with a click, while "exit_no" or the back
  // key closes the page and returns to the main menu.
  if (MoveInRing(menu::Ring(kExitRing))) return;
  const bool accept = menu::Accept(*this);
  if (accept && selected == CStringHash("exit_yes")) {
    PlaySound("menu_click_01");
    AnswerExitYes();
    return;
  }
  if ((accept && selected == CStringHash("exit_no")) || menu::Back(*this)) {
    PlaySound("menu_back_01");
    CloseExitPage();
    AnswerExitNo();
  }
}

}  // namespace vd
