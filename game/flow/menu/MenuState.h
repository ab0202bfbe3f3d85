#pragma once
// The main menu: a scrolling backdrop and seven pages of pictures whose highlight
// the arrow keys and the pad move. The option pages edit pending copies of the game
// options that only a page's save writes back. The pages drive the menu's screen
// and its page helpers, never the other way round. The pause menu derives from it
// and runs the option pages and the exit page as its own, where they lead elsewhere.
#include <cstdint>
#include <vector>

#include "engine/core/StringHash.h"
#include "engine/render/device/GraphicsManager.h"
#include "game/flow/menu/MenuPages.h"
#include "game/flow/menu/MenuScreen.h"

namespace vd {

class CGameStateMenu : public CMenuScreen {
public:
  enum EPage : int {
    kPageMainMenu = 0,
    kPageNewGame,
    kPageOptions,
    kPageGameConfig,
    kPageGraphicsConfig,
    kPageSoundConfig,
    kPageExit
  };

  void Exit() override;
  bool Update(float dt) override;

  // --- Pages -------------------------------------------------------------------
  void OpenMainMenuPage(const CStringHash& select);
  void CloseMainMenuPage();
  void UpdateMainMenuPage();
  void OpenNewGamePage();
  void CloseNewGamePage();
  void UpdateNewGamePage();
  void OpenOptionsPage(const CStringHash& select);
  void CloseOptionsPage();
  void UpdateOptionsPage();
  void OpenGameConfigPage(const CStringHash& select);
  void CloseGameConfigPage();
  void UpdateGameConfigPage();
  void OpenSoundConfigPage();
  void CloseSoundConfigPage();
  void UpdateSoundConfigPage();
  void OpenExitPage();
  void CloseExitPage();
  void UpdateExitPage();
  void OpenGraphicsConfigPage();
  void CloseGraphicsConfigPage();
  void UpdateGraphicsConfigPage();
  // The pending graphics values of the pending quality ("graphicsquality_low",
  // "_medium" or "_high"); any other name changes nothing.
  void ApplyQualityPreset();
  void StartNewGame();

  // The display sizes the graphics page steps through; the cursor always names an
  // entry while the list is not empty (the current size is added when missing).
  void SetResolutions(const std::vector<gfx::SResolution>& list, float width, float height);

  // The exit page's yes: the quit flag and the quit message. Tests replace it.
  virtual void QuitGame();

  std::vector<gfx::SResolution> resolutions;
  size_t resolutionCursor = 0;
  int page = kPageMainMenu;

protected:
  bool OnEnter() override;
  // The fog layers scroll and the pages run.
  void UpdateBackdrop(float dt);

  // --- Where the shared pages lead: the pause menu leads elsewhere --------------
  // Whether the game-options page offers the difficulty (not for a game under way).
  virtual bool OffersDifficulty() const { return true; }
  // Leaving the options page, by its back button or by the back action.
  virtual void LeaveOptionsPage(bool backButton);
  // The exit page's answers, after their click and (no) the page's closing.
  virtual void AnswerExitYes();
  virtual void AnswerExitNo();

  // The ring of the game-options page.
  menu::SRing GameConfigRing() const;
  // Up or down on the page's ring: the value shown for the row left goes back to
  // normal, the selection moves and the value of the row reached is highlighted.
  // False when neither was pressed.
  bool MoveInRing(const menu::SRing& ring);
  // A pending value name stepped by right (+1) or left (-1) through `values`, with
  // the old value element off and the new one on and highlighted; the arrow of the
  // pressed side flashed. False when nothing was pressed.
  bool StepValue(CStringHash& pending, const char* const* values, int count, const char* left,
                 const char* right, bool highlight);
  bool StepFlag(uint8_t& pending, const char* off, const char* on, const char* left,
                const char* right, bool highlight);
  // The value element shown for an option row (the digits for the resolution).
  void HighlightRowValue(const CStringHash& row, bool on);
  // The save and back buttons of the game-options and graphics pages, and the back
  // action: accept on save runs `save`, accept on back or the back action `drop`;
  // true when either ran, and the page is to be left. `buttons` false: the buttons
  // are not asked this frame.
  bool EndOptionPage(bool back, bool buttons, void (*save)(CMenuScreen&),
                     void (*drop)(CMenuScreen&));
};

}  // namespace vd
