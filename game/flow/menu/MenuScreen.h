#pragma once
// The menu's screen: the front end's table of menu elements, read from the menu file,
// the looks of its elements (normal, highlighted, flashed), and what the pages reach
// of the game (presses, sounds, objects on and off, textures, volumes). The page
// helpers work on it and the menu's pages are built on it; it calls neither.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/StringHash.h"
#include "game/flow/GameStateBase.h"
#include "game/flow/GameWorld.h"

namespace vd {

class CMenuScreen : public CGameStateBase {
public:
  static constexpr const char* kMenuFile = "Data/xml/menu_main.xml";
  // The template every menu picture is made from.
  static constexpr const char* kMenuTemplate = "menu";
  // The screen the menu's pictures are laid out on, for a file that gives no size.
  static constexpr int kLayoutWidth = 1024;
  static constexpr int kLayoutHeight = 768;

  // Reads the menu file into the front end's element table. False when the file is
  // missing, empty or not XML; entries that lack a name or one of their three keys
  // are logged and skipped, and a size that is not positive is logged and not taken.
  bool LoadMenuFile(const char* path = kMenuFile);

  // --- Elements of the front end's table by name ------------------------------
  SMenuElement* Element(const CStringHash& name);
  SMenuElement* Element(const char* name) { return Element(CStringHash(name)); }
  void HighlightElement(const CStringHash& name);
  void UnhighlightElement(const CStringHash& name);
  // The old selection back to normal, the new one highlighted; a name without text
  // keeps the selection.
  void SelectElement(const CStringHash& name);
  void FlashElement(const CStringHash& name);
  void HighlightResolution();
  void UnhighlightResolution();
  // Queues the element's object on or off for the next frame; nothing without one.
  void EnableElement(const CStringHash& name, bool enable);
  // The element's colour to its renderer, when it has one.
  void ShowColour(SMenuElement& element);
  // Once a frame: flashed elements fade towards dim and come back to their normal
  // look when their countdown has run out.
  void UpdateElementFades(float dt);

  // --- What the pages reach of the game; tests replace them --------------------
  // A press of the merged input slot this frame.
  virtual bool SlotPressed(int slot) const;
  // The held value of the slot (non-zero while held).
  virtual float SlotValue(int slot) const;
  virtual void PlaySound(const char* name);
  virtual void QueueEnable(SMenuElement& element, bool enable);
  // Draws the element with the texture of that name, when the render side has it.
  virtual void ShowTexture(SMenuElement& element, const std::string& texture);
  virtual void SetTypeVolume(const char* type, float volume);

  CGameOptions* Options() const { return m_options; }
  CFrontEndData* FrontEnd() const { return m_frontEnd; }
  CVandrel* App() const { return m_app; }
  // Tests run the pages without the game.
  void Bind(CGameOptions* options, CFrontEndData* frontEnd) {
    m_options = options;
    m_frontEnd = frontEnd;
  }

  CStringHash selected{"menu_button_newgame"};
  CStringHash flashing;
  float frameTime = 0.0f;
  float horizontalInput = 0.0f;
  // Seconds a horizontal direction has been held (the volume sliders speed up).
  float holdTimer = 0.0f;

protected:
  // Textures asked for before the render side had made them: tried again each frame.
  void RetryTextures();

  std::vector<std::pair<uint32_t, std::string>> m_textureRetries;
};

}  // namespace vd
