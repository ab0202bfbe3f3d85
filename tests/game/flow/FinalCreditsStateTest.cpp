// The final credits: the shipped cards timed to their song, the way back to the
// menu, and what odd records and bad credits files do.
#include "game/flow/FinalCreditsState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/events/EventManager.h"
#include "tests/game/flow/ScreenFixture.h"

namespace vd {
namespace {

// Holds one credits state for each test. The two tests that look at cards call LoadCards before
// entering, so that the card objects the credits file names exist in the object manager.
class FinalCreditsTest : public test::ScreenFixture {
protected:
  void LoadCards() {
    // The group index is kept in frontEndData. The first test expects the return to the menu to
    // reset it to -1, so a negative result here means the load failed.
    app.frontEndData.creditsGroup =
        LoadInstanceGroup(app.objectManager, "Data/xml/final_credits_instances.xml", nullptr, false);
    ASSERT_GE(app.frontEndData.creditsGroup, 0);
  }
  CGameStateFinalCredits credits;
};

// Runs the shipped credits to their end at 0.05 s a frame. For each card it records the clock when
// the card first reaches full alpha and the last time it is seen. It then checks the way back to
// the menu and that the cards and table are released.
TEST_F(FinalCreditsTest, TheShippedCardsFollowTheSongAndTheGameReturnsToTheMenu) {
  LoadCards();
  Enter(credits);
  // The credits last exactly as long as their song, so the length is compared with the audio
  // manager's duration, not a fixed number.
  const float length = credits.GetLength();
  EXPECT_EQ(length, app.audioManager.GetSongDuration("final_credits"));
  EXPECT_GT(length, 20.0f);
  EXPECT_TRUE(Playing("final_credits"));
  EXPECT_TRUE(app.eventManager.AreTimersPaused()) << "the level stands still";
  ASSERT_EQ(app.frontEndData.creditsTable.size(), 5u);
  for (const auto& entry : app.frontEndData.creditsTable)
    EXPECT_EQ(entry.second.texture.rfind("eng/credits/", 0), 0u) << entry.second.texture;
  // A frame of zero length lays out the background before any time passes.
  Frame(credits, 0.0f);
  EXPECT_TRUE(Enabled("final_credits_background"));
  EXPECT_EQ(Param("final_credits_background", "gColor", 3), 1.0f) << "opaque whatever drew before";

  const char* const cards[] = {"credits_title", "credits_engine", "credits_enemies",
                               "credits_front_end", "credits_thanks"};
  // -1 marks a card not yet fully shown or not yet seen.
  float firstFull[5] = {-1, -1, -1, -1, -1}, lastShown[5] = {-1, -1, -1, -1, -1};
  int mostAtOnce = 0;
  // The 4000-frame cap ends the loop even if the state never stops; at 0.05 s a frame that allows
  // 200 s of song.
  for (int frame = 0; credits.running && frame < 4000; ++frame) {
    Frame(credits, 0.05f);
    // The frame that ends the credits also removes the cards, so nothing is sampled once running
    // drops.
    if (!credits.running) break;
    int shown = 0;
    for (int i = 0; i < 5; ++i) {
      const float alpha = Param(cards[i], "gColor", 3);
      // A card counts as shown only while it is enabled and its alpha is above zero; the negated
      // test also skips a NaN alpha.
      if (!Enabled(cards[i]) || !(alpha > 0.0f)) continue;
      ++shown;
      if (alpha == 1.0f && firstFull[i] < 0) firstFull[i] = credits.GetClock();
      lastShown[i] = credits.GetClock();
    }
    mostAtOnce = std::max(mostAtOnce, shown);
  }
  EXPECT_EQ(credits.running, 0);
  EXPECT_EQ(credits.next, kStateMenu);
  // The last step may overshoot the song's length by at most one 0.05 s frame.
  EXPECT_NEAR(credits.GetClock(), length, 0.051f);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(cards[i]);
    EXPECT_GE(firstFull[i], 0.0f) << "fully shown once";
    if (i > 0) {
      // Cards may overlap by up to 2 s: card i must reach full alpha later than 2 s before card
      // i-1 was last seen.
      EXPECT_GT(firstFull[i], lastShown[i - 1] - 2.0f) << "after the one before";
    }
  }
  // A count of 2 allows the crossfade between neighbours, but never a third card at the same time.
  EXPECT_LE(mostAtOnce, 2) << "one card replaces the next";

  // Back at the menu through ExitToMainMenu: the level's timers run again, the cards
  // are gone, the menu's song plays instead of the credits'.
  EXPECT_FALSE(app.eventManager.AreTimersPaused());
  EXPECT_TRUE(Playing("main_menu_01"));
  EXPECT_FALSE(Playing("final_credits"));
  EXPECT_EQ(app.frontEndData.creditsGroup, -1);
  EXPECT_TRUE(app.frontEndData.creditsTable.empty());
  EXPECT_EQ(app.frontEndData.creditsScreen, nullptr);
  // Removal of the cards is queued, so the queue must be applied before Find can return null.
  app.objectManager.ApplyQueuedRequests();
  for (const char* card : cards) EXPECT_EQ(Find(card), nullptr) << card;
  EXPECT_EQ(Find("final_credits_background"), nullptr);
  // After Exit, next holds the state's own id, kStateFinalCredits, instead of kStateMenu.
  credits.Exit();
  EXPECT_EQ(credits.next, kStateFinalCredits);
}

// A card whose window is empty never shows; a disabled card is enabled in the first
// frame of its window and brightens from the next; Spanish cards come from "spa/".
TEST_F(FinalCreditsTest, CardWindowsAndLanguage) {
  LoadCards();
  // A 1024-wide screen with three entries. The title's window opens and closes at 0.5, so it is
  // empty. The engine card's window runs from 0.1 to 0.9 of the length, starting at alpha 0.25
  // with speed 0.5, aligned left. The entry "nobody" names no object and has no texture.
  test::CScreenFile file("credits_test_windows.xml",
                         "<res width=\"1024\" height=\"768\" depth=\"8\">"
                         "<credits name=\"credits_title\"><texture name=\"credits/credits_title.png\"/>"
                         "<timing in=\"0.5\" out=\"0.5\"/><alpha value=\"0\" speed=\"1\"/></credits>"
                         "<credits name=\"credits_engine\"><texture name=\"credits/credits_engine.png\"/>"
                         "<timing in=\"0.1\" out=\"0.9\"/><alpha value=\"0.25\" speed=\"0.5\"/>"
                         "<alignment value=\"left\"/></credits>"
                         "<credits name=\"nobody\"><timing in=\"0\" out=\"1\"/></credits>"
                         "</res>");
  credits.creditsFile = file.Path();
  // Language 1 gives texture paths the "spa/" prefix, where the shipped run shows "eng/".
  app.gameOptions.language = 1;
  EXPECT_TRUE(credits.Enter(&app, &app.gameOptions, &app.gameWorld, &app.frontEndData));
  EXPECT_NE(log.find("\"nobody\" names no object"), std::string::npos) << log;
  // The entry without an object is logged and left out, leaving two cards in the table.
  ASSERT_EQ(app.frontEndData.creditsTable.size(), 2u);
  EXPECT_EQ(app.frontEndData.creditsTable[ComputeHash("credits_engine")].texture,
            "spa/credits/credits_engine.png");
  // Left alignment selects the TechGUIAlignLeft technique for the card's renderer.
  EXPECT_EQ(Find("credits_engine")->GetComponent<gfx::CRenderer>()->GetTechniqueName(),
            CStringHash("TechGUIAlignLeft"));
  const gfx::CShader::SParameter* base = Find("credits_engine")
                                               ->GetComponent<gfx::CRenderer>()
                                               ->GetShaderInstance()
                                               ->FindParameter(CStringHash("gBaseWidth"));
  ASSERT_NE(base, nullptr);
  int32_t width = 0;
  // The parameter holds raw bytes; the first four are copied out as the int32 base width.
  std::memcpy(&width, base->bytes.data(), 4);
  EXPECT_EQ(width, 1024) << "the cards' screen base";

  const float length = credits.GetLength();
  // One step to 0.1 × length + 0.01 puts the clock just inside the engine card's window.
  Frame(credits, length * 0.1f + 0.01f);  // the engine card's window opens
  EXPECT_FALSE(Enabled("credits_engine"));
  EXPECT_EQ(Param("credits_engine", "gColor", 3), 0.25f) << "enabled first, not brightened";
  Frame(credits, 0.5f);
  EXPECT_TRUE(Enabled("credits_engine"));
  // Over a 0.5 s frame at speed 0.5, the alpha rises from 0.25 by 0.5 × 0.5, to 0.5.
  EXPECT_FLOAT_EQ(Param("credits_engine", "gColor", 3), 0.5f);
  // A hundred steps of length/100 carry the clock past the end of the song, so the loop ends with
  // the state.
  for (int i = 0; i < 100 && credits.running; ++i) {
    Frame(credits, length / 100.0f);
    EXPECT_FALSE(Enabled("credits_title")) << "in == out: never shown";
  }
  EXPECT_EQ(credits.running, 0);
}

TEST_F(FinalCreditsTest, BadCreditsFilesAreLoggedAndTheCreditsStillEndWithTheSong) {
  // Each case names a credits file and the text expected in the log; a null text means the file is
  // never written.
  struct {
    const char* name;
    const char* text;
    const char* logged;
  } const cases[] = {{"credits_test_missing.xml", nullptr, "is missing or empty"},
                     {"credits_test_damaged.xml", "<res width=\"1024\"><credits name=", "not valid XML"},
                     {"credits_test_rootless.xml", "<credits name=\"credits_title\"/>", "no res element"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    std::unique_ptr<test::CScreenFile> file;
    // The unique_ptr keeps the written file alive for the rest of this case.
    if (c.text) file = std::make_unique<test::CScreenFile>(c.name, c.text);
    CGameStateFinalCredits state;
    state.creditsFile = c.name;
    // Enter reports the bad file with false, yet the song starts and the credits still end with
    // it.
    EXPECT_FALSE(state.Enter(&app, &app.gameOptions, &app.gameWorld, &app.frontEndData));
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_TRUE(Playing("final_credits"));
    // 2000 frames of 0.1 s cap the wait at 200 s.
    for (int i = 0; i < 2000 && state.running; ++i) Frame(state, 0.1f);
    EXPECT_EQ(state.running, 0);
    EXPECT_EQ(state.next, kStateMenu);
  }
  // Without its song there is nothing to wait for: back to the menu at once.
  app.audioManager.Shutdown();
  CGameStateFinalCredits silent;
  Enter(silent);
  // A single short frame is enough to leave.
  Frame(silent, 0.016f);
  EXPECT_EQ(silent.running, 0);
  EXPECT_EQ(silent.next, kStateMenu);
}

}  // namespace
}  // namespace vd
