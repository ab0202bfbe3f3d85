/*
 * Reads the credits file into the front end's table of timed cards and runs the credits state
 * around it. OnEnter pauses the game, reads the cards under the chosen language folder, enables
 * the background object and starts the song, whose duration becomes the state's length. Update
 * advances the clock and steps every card against it. Once the clock reaches the length, Update
 * pauses again, empties the table, destroys the credits group and returns to the main menu. The
 * table, the background pointer and the group number live in CFrontEndData, which other states
 * share.
 */
#include "game/flow/FinalCreditsState.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/XmlFile.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/render/manager/RenderManager.h"
#include "game/flow/FileNumbers.h"
#include "game/flow/TimedCards.h"
#include "game/flow/Vandrel.h"
#include "game/flow/screen/ScreenParams.h"

namespace vd {

namespace {

// The card's image once the render thread has made it; until then the card keeps the
// image its own renderer names.
void ShowImage(const STimedScreenElement& card, const gfx::CRenderManager& render) {
  // A card that named no image has an empty texture, so its renderer is left alone.
  if (!card.texture.empty())
    screen::ShowTexture(*card.renderer, render, CStringHash(card.texture.c_str()));
}

}  // namespace

bool ReadCreditsFile(const char* path, obj::CGameObjectManager& objects, CFrontEndData& frontEnd,
                     gfx::CRenderManager& render, const char* language) {
  // The table is emptied before the file is tried, so a failed read leaves no cards from an
  // earlier visit.
  frontEnd.creditsTable.clear();
  utl::CXmlFile file;
  if (!file.LoadOrSay(path, "Credits")) return false;
  rapidxml::xml_node<>* root = file.Document().first_node("res");
  if (!root) {
    utl::LogPrintf("Credits file %s has no res element\n", path);
    return false;
  }
  // Missing attributes read as 0; with width 1280 and height 720 the aspect is 1280 / 720 ≈ 1.78,
  // and a height of 0 gives an aspect of 0 instead of a division by zero.
  const int32_t width = ReadFileInt(CardText(root, "width"), path, "width");
  const int32_t height = ReadFileInt(CardText(root, "height"), path, "height");
  const int32_t depth = ReadFileInt(CardText(root, "depth"), path, "depth");
  const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;

  for (rapidxml::xml_node<>* node = root->first_node("credits"); node;
       node = node->next_sibling("credits")) {
    STimedScreenElement card;
    // A card that ReadTimedCard rejects is skipped, and the rest of the file is still read.
    if (!ReadTimedCard(node, path, "Credits", objects, 0.0f, card)) continue;
    // A base of 0 pixels would put the card nowhere: the effect's own base stays then.
    if (width > 0 && height > 0)
      screen::SetScreenBase(*card.renderer, width, height, depth, aspect);
    // The technique is changed only when the alignment value maps to one; otherwise the renderer
    // keeps its own.
    if (const char* technique =
            screen::AlignmentTechnique(CardText(node->first_node("alignment"), "value")))
      card.renderer->SetTechnique(CStringHash(technique));
    const char* image = CardText(node->first_node("texture"), "name");
    if (image[0]) {
      // With language "eng/" and name "credits_01.dds" the text is "eng/credits_01.dds", used both
      // as the texture's hash key and as the file to load.
      card.texture = std::string(language) + image;
      render.LoadTexture(CStringHash(card.texture.c_str()), nullptr, card.texture.c_str(), 0);
      ShowImage(card, render);
    }
    screen::SetColour(*card.renderer, card.colour);
    // Keyed by the hash of the element's name: a later element with the same name replaces the
    // earlier card.
    frontEnd.creditsTable[ComputeHash(CardText(node, "name"))] = card;
  }
  return true;
}

bool CGameStateFinalCredits::OnEnter() {
  // Both are reset before the null check, so without an app GetLength reads 0 and the first Update
  // ends the state.
  m_clock = 0.0f;
  m_length = 0.0f;
  if (!m_app) return true;
  CVandrel& app = *m_app;
  app.PauseGame();

  bool read = true;
  if (m_frontEnd) {
    // Option value 1 picks the Spanish folder; any other value, or no options at all, picks
    // English.
    const char* language = m_options && m_options->language == 1 ? "spa/" : "eng/";
    read = ReadCreditsFile(creditsFile, app.objectManager, *m_frontEnd, app.renderManager, language);
    // Looked up on every visit: the screen goes with the credits' group at the end.
    m_frontEnd->creditsScreen = app.objectManager.GetGameObjectByName(CStringHash(kBackground));
    if (m_frontEnd->creditsScreen) app.objectManager.QueueEnable(m_frontEnd->creditsScreen, true);
  }

  // The song plays once, and its duration sets when the state ends, whether or not the file was
  // read.
  app.audioManager.PlaySong(kSong, false);
  m_length = app.audioManager.GetSongDuration(kSong);
  return read;
}

void CGameStateFinalCredits::Exit() {
  // Dropping the pointers means a later Update still advances the clock but touches no app or
  // front end.
  running = 0;
  next = kStateFinalCredits;
  Drop();
}

bool CGameStateFinalCredits::Update(float dt) {
  m_clock += dt;
  // Cards are stepped only while the song lasts: with a length of 120 s, at clock 60 each card is
  // stepped with 60 and 120.
  if (m_clock < m_length && m_frontEnd && m_app) {
    for (auto& entry : m_frontEnd->creditsTable) {
      STimedScreenElement& card = entry.second;
      if (StepTimedCard(card, m_clock, m_length, dt, &m_app->objectManager) == ECardStep::kEnable)
        ShowImage(card, m_app->renderManager);
    }
  }
  if (m_clock < m_length) return true;

  running = 0;
  next = kStateMenu;
  if (!m_app) return true;
  CVandrel& app = *m_app;
  app.PauseGame();
  if (m_frontEnd) {
    // The cards and the screen go with their group: nothing may point at them after.
    m_frontEnd->creditsTable.clear();
    m_frontEnd->creditsScreen = nullptr;
    // A negative group means nothing was loaded; it is set to -1 afterwards so a second ending
    // destroys nothing.
    if (m_frontEnd->creditsGroup >= 0) app.services->DestroyObjectGroup(m_frontEnd->creditsGroup);
    m_frontEnd->creditsGroup = -1;
  }
  app.ExitToMainMenu();
  app.audioManager.PlaySong("main_menu_01", true);
  return true;
}

}  // namespace vd
