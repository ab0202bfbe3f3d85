// Writes the loading screen: its seven images in both language folders, the screen
// quads they are drawn on, the screen's layout (Data/xml/loading_screen.xml), its
// objects, and its shader and texture lists. The scene behind it is
// tools/gen_loading_scene's.
//
// The images are a newcomer's reference, in English and in Spanish: the keyboard's
// or the pad's controls, the combos with their names and keys, what is loading, the
// ring that turns meanwhile, and the prompt that names the key that begins play.
// Words are rendered from DejaVu with stb_truetype. The same bytes on every run.
//
// Usage: gen_loading_screen [root folder]   (default "."; files go under <root>/Data/)
#define STB_TRUETYPE_IMPLEMENTATION
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/image/ImageWriter.h"
#include "tools/gen_font.h"
#include "tools/gen_mesh_file.h"
#include "tools/gen_picture.h"

namespace {

const char* const kTool = "gen_loading_screen";
gen::Output g_out(kTool);

// --- pictures -----------------------------------------------------------------------

struct Colour {
  float r, g, b, a;
};
const Colour kPlate{0.03f, 0.03f, 0.04f, 0.78f};
const Colour kRim{0.7f, 0.42f, 0.2f, 0.7f};
const Colour kTitle{0.8f, 0.12f, 0.07f, 1.0f};
const Colour kBone{0.88f, 0.86f, 0.8f, 1.0f};
const Colour kEmber{1.0f, 0.78f, 0.32f, 1.0f};
const Colour kDim{0.62f, 0.6f, 0.56f, 1.0f};
const Colour kInk{0.07f, 0.07f, 0.08f, 1.0f};
const Colour kShade{0.0f, 0.0f, 0.0f, 0.8f};

// Signed distance to a box with rounded corners (negative inside).
float RoundBox(float px, float py, float x0, float y0, float x1, float y1, float radius) {
  const float qx = std::fabs(px - (x0 + x1) * 0.5f) - (x1 - x0) * 0.5f + radius;
  const float qy = std::fabs(py - (y0 + y1) * 0.5f) - (y1 - y0) * 0.5f + radius;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Straight R,G,B,A floats, composited "over", shapes with a one-pixel soft edge.
struct Picture : gen::Picture {
  using gen::Picture::Picture;

  void Put(int x, int y, const Colour& c, float cover) {
    Over(x, y, c.r, c.g, c.b, c.a * std::clamp(cover, 0.0f, 1.0f));
  }
  // Every pixel of the bounds by its distance to the shape.
  template <class Distance>
  void Shape(float x0, float y0, float x1, float y1, const Colour& c, Distance distance) {
    const int xa = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    const int xb = std::min(width, static_cast<int>(std::ceil(x1)) + 1);
    const int ya = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int yb = std::min(height, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = ya; y < yb; ++y)
      for (int x = xa; x < xb; ++x) Put(x, y, c, 0.5f - distance(x + 0.5f, y + 0.5f));
  }
  void Box(float x0, float y0, float x1, float y1, float radius, const Colour& c) {
    Shape(x0, y0, x1, y1, c,
          [=](float px, float py) { return RoundBox(px, py, x0, y0, x1, y1, radius); });
  }
  // The outline of a rounded box, `line` wide, inside its edge.
  void Frame(float x0, float y0, float x1, float y1, float radius, float line, const Colour& c) {
    Shape(x0, y0, x1, y1, c, [=](float px, float py) {
      return std::fabs(RoundBox(px, py, x0, y0, x1, y1, radius) + line * 0.5f) - line * 0.5f;
    });
  }
  void Disc(float cx, float cy, float radius, const Colour& c) {
    Shape(cx - radius, cy - radius, cx + radius, cy + radius, c,
          [=](float px, float py) { return std::hypot(px - cx, py - cy) - radius; });
  }
  void Circle(float cx, float cy, float radius, float line, const Colour& c) {
    Shape(cx - radius, cy - radius, cx + radius, cy + radius, c, [=](float px, float py) {
      return std::fabs(std::hypot(px - cx, py - cy) - radius + line * 0.5f) - line * 0.5f;
    });
  }
  // A ring between two radii over the angles [from, to) (radians, 0 = right, turning
  // down the picture); its tail fades, so that the turning shows.
  void Sweep(float cx, float cy, float inner, float outer, float from, float to, const Colour& c) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        float angle = std::atan2(dy, dx);
        if (angle < 0) angle += 6.2831853f;
        if (angle < from || angle >= to) continue;
        const float d = std::hypot(dx, dy);
        const float cover = std::clamp(std::min(d - inner, outer - d) + 0.5f, 0.0f, 1.0f);
        Put(x, y, c, cover * (0.15f + 0.85f * (angle - from) / (to - from)));
      }
  }
};

struct Faces {
  static constexpr gen::Face::PenStep kStep = gen::Face::PenStep::kAdvancePlusKerning;
  gen::Face sans{g_out, "DejaVuSans.ttf", kStep};
  gen::Face bold{g_out, "DejaVuSans-Bold.ttf", kStep};
  gen::Face condensed{g_out, "DejaVuSansCondensed-Bold.ttf", kStep};
  gen::Face serif{g_out, "DejaVuSerif-Bold.ttf", kStep};
  bool Ok() const { return sans.Ok() && bold.Ok() && condensed.Ok() && serif.Ok(); }
};

// A line of words, its capitals centred on `centreY`, shrunk to `maxWidth` when
// longer; a soft shadow keeps it readable over the street. Returns its right end.
float Words(Picture& p, const gen::Face& face, const std::string& text, float pixels, float left,
            float centreY, const Colour& c, float maxWidth = 1e9f, bool shadow = true) {
  float advance = face.Advance(text, pixels);
  if (advance > maxWidth) {
    pixels *= maxWidth / advance;
    advance = maxWidth;
  }
  std::vector<float> mask(static_cast<size_t>(p.width) * p.height, 0.0f);
  face.Render(mask, p.width, p.height, text, pixels, left, centreY + face.Cap(pixels) * 0.5f);
  auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= p.width || y >= p.height ? 0.0f : mask[size_t(y) * p.width + x];
  };
  if (shadow)
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.Put(x, y, kShade,
              std::max({at(x - 1, y - 1), 0.6f * at(x - 2, y - 1), 0.6f * at(x - 1, y - 2)}));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.Put(x, y, c, at(x, y));
  return left + advance;
}

float Centred(Picture& p, const gen::Face& face, const std::string& text, float pixels,
              float centreX, float centreY, const Colour& c, float maxWidth = 1e9f) {
  const float width = std::min(face.Advance(text, pixels), maxWidth);
  return Words(p, face, text, pixels, centreX - width * 0.5f, centreY, c, maxWidth);
}

// --- the keys and buttons -------------------------------------------------------------

// A keyboard key: a pale cap over its darker side, its name on top.
float KeyCap(Picture& p, const Faces& f, const std::string& label, float x, float cy) {
  const float h = 26.0f;
  const float pixels = label.size() > 1 ? 12.0f : 15.0f;
  const float w = std::max(h, std::round(f.bold.Advance(label, pixels)) + 14.0f);
  p.Box(x, cy - h * 0.5f, x + w, cy + h * 0.5f, 5, Colour{0.45f, 0.44f, 0.41f, 1});
  p.Box(x + 1.5f, cy - h * 0.5f + 1, x + w - 1.5f, cy + h * 0.5f - 4, 4,
        Colour{0.87f, 0.86f, 0.81f, 1});
  const float text = f.bold.Advance(label, pixels);
  Words(p, f.bold, label, pixels, x + (w - text) * 0.5f, cy - 2, kInk, 1e9f, false);
  return w;
}

// W over A, S and D, as they sit on the keyboard.
float MoveKeys(Picture& p, const Faces& f, float x, float cy) {
  const float step = 28.0f;
  KeyCap(p, f, "W", x + step, cy - 14);
  for (int i = 0; i < 3; ++i)
    KeyCap(p, f, i == 0 ? "A" : i == 1 ? "S" : "D", x + i * step, cy + 14);
  return 3 * step - 2;
}

// A pad's face button in its usual colour.
float FaceButton(Picture& p, const Faces& f, const std::string& label, float x, float cy) {
  const float r = 13.0f;
  const Colour colour = label == "A"   ? Colour{0.25f, 0.7f, 0.28f, 1}
                        : label == "B" ? Colour{0.82f, 0.18f, 0.14f, 1}
                        : label == "X" ? Colour{0.22f, 0.48f, 0.88f, 1}
                                       : Colour{0.9f, 0.72f, 0.16f, 1};
  p.Disc(x + r, cy, r, Colour{0.12f, 0.12f, 0.14f, 1});
  p.Disc(x + r, cy, r - 2, colour);
  const float text = f.bold.Advance(label, 15);
  Words(p, f.bold, label, 15, x + r - text * 0.5f, cy, Colour{1, 1, 1, 1}, 1e9f, true);
  return 2 * r;
}

// A shoulder, a trigger, START or BACK: a dark pill with its name.
float Pill(Picture& p, const Faces& f, const std::string& label, float x, float cy) {
  const float text = f.condensed.Advance(label, 13);
  const float w = std::round(text) + 16.0f, h = 22.0f;
  p.Box(x, cy - h * 0.5f, x + w, cy + h * 0.5f, 8, Colour{0.2f, 0.21f, 0.24f, 1});
  p.Frame(x, cy - h * 0.5f, x + w, cy + h * 0.5f, 8, 1.5f, Colour{0.55f, 0.56f, 0.6f, 1});
  Words(p, f.condensed, label, 13, x + (w - text) * 0.5f, cy, kBone, 1e9f, false);
  return w;
}

// A thumbstick seen from above, with the side it is on.
float Stick(Picture& p, const Faces& f, const std::string& label, float x, float cy) {
  const float r = 13.0f;
  p.Disc(x + r, cy, r, Colour{0.2f, 0.21f, 0.24f, 1});
  p.Circle(x + r, cy, r - 3, 2.0f, Colour{0.55f, 0.56f, 0.6f, 1});
  const float text = f.bold.Advance(label, 12);
  Words(p, f.bold, label, 12, x + r - text * 0.5f, cy, kBone, 1e9f, false);
  return 2 * r;
}

float DirectionPad(Picture& p, float x, float cy) {
  const Colour c{0.2f, 0.21f, 0.24f, 1}, rim{0.55f, 0.56f, 0.6f, 1};
  p.Box(x + 9, cy - 13, x + 17, cy + 13, 2, rim);
  p.Box(x, cy - 4, x + 26, cy + 4, 2, rim);
  p.Box(x + 10, cy - 12, x + 16, cy + 12, 1.5f, c);
  p.Box(x + 1, cy - 3, x + 25, cy + 3, 1.5f, c);
  return 26;
}

// The names a Spanish keyboard prints on its keys.
std::string KeyName(const std::string& key, bool spanish) {
  if (!spanish) return key;
  if (key == "Space") return "Espacio";
  if (key == "Shift") return "Mayús";
  if (key == "Enter") return "Intro";
  return key;
}

// What the player presses, in a short notation: [K] a key, (A) a face button, <RB> a
// shoulder, trigger or START, {L} a stick, # the direction pad, @ the four movement
// keys, ~ the word "hold" in the language; "+" and "/" and any other word are drawn
// as they are. Returns the width drawn.
float Inputs(Picture& p, const Faces& f, const std::string& spec, bool spanish, float x, float cy) {
  const float start = x;
  size_t i = 0;
  auto until = [&](char close) {
    const size_t end = spec.find(close, i + 1);
    const std::string inner = spec.substr(i + 1, end - i - 1);
    i = end + 1;
    return inner;
  };
  while (i < spec.size()) {
    const char c = spec[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == '[') {
      x += KeyCap(p, f, KeyName(until(']'), spanish), x, cy);
    } else if (c == '(') {
      x += FaceButton(p, f, until(')'), x, cy);
    } else if (c == '<') {
      x += Pill(p, f, until('>'), x, cy);
    } else if (c == '{') {
      x += Stick(p, f, until('}'), x, cy);
    } else if (c == '#') {
      x += DirectionPad(p, x, cy);
      ++i;
    } else if (c == '@') {
      x += MoveKeys(p, f, x, cy);
      ++i;
    } else {
      size_t end = spec.find_first_of(" [(<{", i);
      if (end == std::string::npos) end = spec.size();
      std::string word = spec.substr(i, end - i);
      i = end;
      if (word == "~") word = spanish ? "mantén" : "hold";
      x = Words(p, f.sans, word, word.size() == 1 ? 16.0f : 13.0f, x + 1, cy, kDim) + 1;
    }
    x += 4;
  }
  return x - start - 4;
}

// --- the panels -----------------------------------------------------------------------

struct Language {
  const char* folder;  // "eng/" or "spa/"
  bool spanish;
  const char* Pick(const char* eng, const char* spa) const { return spanish ? spa : eng; }
};

constexpr int kPanelWidth = 392, kPanelHeight = 512;

// A dark plate with an ember rim, the panel's title and the device it is for;
// returns where rows begin.
float Plate(Picture& p, const Faces& f, const std::string& title, const Language& lang, bool pad) {
  const std::string device =
      pad ? lang.Pick("game pad", "mando") : lang.Pick("keyboard", "teclado");
  p.Box(2, 2, p.width - 2, p.height - 2, 14, kPlate);
  p.Frame(2, 2, p.width - 2, p.height - 2, 14, 1.5f, kRim);
  Words(p, f.serif, title, 26, 22, 32, kTitle);
  const float right = p.width - 22.0f;
  Words(p, f.sans, device, 14, right - f.sans.Advance(device, 14), 34, kDim);
  p.Box(20, 54, p.width - 20, 55.5f, 0, Colour{kRim.r, kRim.g, kRim.b, 0.45f});
  return 66;
}

struct Control {
  const char* keyboard;
  const char* pad;
  const char* eng;
  const char* spa;
  const char* hintEng;  // a second, smaller line; null for none
  const char* hintSpa;
};
// What every input does in play (engine/input's keyboard and pad maps).
const Control kControls[] = {
    {"@", "{L} / #", "Run", "Correr", "relative to the camera", "según la cámara"},
    {"[Ctrl] + [W A S D]", "{R}", "Evade", "Esquivar", "a quick dash", "un salto rápido"},
    {"[J]", "(X)", "Attack", "Ataque", nullptr, nullptr},
    {"[I]", "(Y)", "Strong attack", "Ataque fuerte", "hold for a charged blow",
     "mantén para un golpe cargado"},
    {"[Shift] + [J] / [I]", "<RB> + (X) / (Y)", "Auto attacks", "Ataques automáticos", nullptr,
     nullptr},
    {"[K]", "(A)", "Use", "Usar", "where the prompt shows", "donde aparece el aviso"},
    {"[U]", "<LT>", "Gas special", "Ataque de gas", "spends the gas gauge", "gasta el gas"},
    {"[O]", "<RT>", "Grenade", "Granada", nullptr, nullptr},
    {"[Space]", "<LB>", "Cover", "Cubrirse", nullptr, nullptr},
    {"[L]", "(B)", "Finishing move", "Remate", "when its icon shows", "cuando sale su icono"},
    {"[Esc]", "<START>", "Pause", "Pausa", nullptr, nullptr},
};

Picture ControlsPanel(const Faces& f, const Language& lang, bool pad) {
  Picture p(kPanelWidth, kPanelHeight);
  float y = Plate(p, f, lang.Pick("Controls", "Controles"), lang, pad);
  const float actions = 190.0f;
  for (const Control& c : kControls) {
    const std::string spec = pad ? c.pad : c.keyboard;
    const float rowHeight = spec == "@" ? 58.0f : 37.0f;
    const float cy = y + rowHeight * 0.5f;
    Inputs(p, f, spec, lang.spanish, 20, cy);
    const char* hint = lang.Pick(c.hintEng, c.hintSpa);
    const float width = kPanelWidth - actions - 16;
    if (hint) {
      Words(p, f.bold, lang.Pick(c.eng, c.spa), 17, actions, cy - 8, kBone, width);
      Words(p, f.sans, hint, 12.5f, actions, cy + 10, kDim, width);
    } else {
      Words(p, f.bold, lang.Pick(c.eng, c.spa), 17, actions, cy, kBone, width);
    }
    y += rowHeight;
  }
  return p;
}

struct Combo {
  const char* eng;
  const char* spa;
  const char* keyboard;
  const char* pad;
};
// The chains of the combo table (Data/xml/combos.xml): X1 to X5, Y1 to Y3, the X
// chain turning into Y, the held attack and the two auto attacks.
const Combo kCombos[] = {
    {"Steel Storm", "Tormenta de acero", "[J] [J] [J] [J] [J]", "(X) (X) (X) (X) (X)"},
    {"Earthbreaker", "Rompetierra", "[I] [I] [I]", "(Y) (Y) (Y)"},
    {"Quick Break", "Quiebre rápido", "[J] [J] [I]", "(X) (X) (Y)"},
    {"Cross Cut", "Corte cruzado", "[J] [J] [J] [I]", "(X) (X) (X) (Y)"},
    {"Storm's End", "Fin de la tormenta", "[J] [J] [J] [J] [I]", "(X) (X) (X) (X) (Y)"},
    {"Charged Blow", "Golpe cargado", "~ [I] , [I] [I]", "~ (Y) , (Y) (Y)"},
    {"Sweep", "Barrido", "[Shift] + [J]", "<RB> + (X)"},
    {"Whirlwind", "Torbellino", "[Shift] + [I]", "<RB> + (Y)"},
};

Picture CombosPanel(const Faces& f, const Language& lang, bool pad) {
  Picture p(kPanelWidth, kPanelHeight);
  float y = Plate(p, f, "Combos", lang, pad);
  const float keys = 196.0f;
  for (const Combo& c : kCombos) {
    const float cy = y + 21;
    Words(p, f.bold, lang.Pick(c.eng, c.spa), 16, 22, cy, kEmber, keys - 30);
    Inputs(p, f, pad ? c.pad : c.keyboard, lang.spanish, keys, cy);
    y += 42;
  }
  // How a chain goes on: the next press while the blow lands.
  y += 16;
  p.Box(20, y, p.width - 20, y + 1.5f, 0, Colour{kRim.r, kRim.g, kRim.b, 0.45f});
  y += 22;
  Words(p, f.sans,
        lang.Pick("Press again as each blow lands to go on.",
                  "Pulsa de nuevo cuando cada golpe impacta."),
        14, 22, y, kBone, p.width - 44);
  Words(p, f.sans,
        lang.Pick("Steel Storm and Earthbreaker end in a blast.",
                  "Tormenta de acero y Rompetierra acaban en una onda."),
        14, 22, y + 22, kDim, p.width - 44);
  return p;
}

// While the level loads: what is happening, under a line that the turning ring beside
// it brings to life.
Picture LoadingLabel(const Faces& f, const Language& lang) {
  Picture p(400, 48);
  p.Box(20, 6, 380, 42, 18, Colour{0.03f, 0.03f, 0.04f, 0.7f});
  Centred(p, f.bold, lang.Pick("Loading the city…", "Cargando la ciudad…"), 19, 200, 24, kBone,
          340);
  return p;
}

Picture Signal() {
  Picture p(64, 64);
  p.Circle(32, 32, 27, 8, Colour{0.03f, 0.03f, 0.04f, 0.6f});
  p.Sweep(32, 32, 20, 27, 0.0f, 4.9f, Colour{1.0f, 0.72f, 0.3f, 1});
  return p;
}

// The prompt once the level is in: the key that begins play, and the pad's.
Picture StartPrompt(const Faces& f, const Language& lang) {
  Picture p(520, 64);
  p.Box(4, 4, 516, 60, 26, Colour{0.03f, 0.03f, 0.04f, 0.82f});
  p.Frame(4, 4, 516, 60, 26, 2.0f, Colour{kEmber.r, kEmber.g, kEmber.b, 0.8f});
  // Laid out once to measure, then drawn centred.
  const char* before = lang.Pick("Press", "Pulsa");
  const char* middle = lang.Pick("or", "o");
  const char* after = lang.Pick("to play", "para jugar");
  Picture scratch(p.width, p.height);
  float x = 0;
  x = Words(scratch, f.bold, before, 22, x, 32, kBone) + 10;
  x += KeyCap(scratch, f, KeyName("Enter", lang.spanish), x, 32) + 8;
  x = Words(scratch, f.bold, middle, 22, x, 32, kBone) + 8;
  x += Pill(scratch, f, "START", x, 32) + 10;
  x = Words(scratch, f.bold, after, 22, x, 32, kBone);
  float left = (p.width - x) * 0.5f;
  left = Words(p, f.bold, before, 22, left, 32, kBone) + 10;
  left += KeyCap(p, f, KeyName("Enter", lang.spanish), left, 32) + 8;
  left = Words(p, f.bold, middle, 22, left, 32, kBone) + 8;
  left += Pill(p, f, "START", left, 32) + 10;
  Words(p, f.bold, after, 22, left, 32, kEmber);
  return p;
}

// --- the screen ---------------------------------------------------------------------

// A quad of one unit facing the viewer, from (0, 0) to (1, 1) or, for what turns about
// its middle, from (-0.5, -0.5) to (0.5, 0.5); the shader places and scales it on
// the screen.
void WriteQuad(const std::string& path, float from) {
  const float to = from + 1.0f;
  // y runs down the screen as v runs down the image.
  const float corners[4][2] = {{from, to}, {to, to}, {from, from}, {to, from}};
  const float uvs[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  g_out.Bytes(path, gen::SpriteQuadMesh(corners, uvs));
}

struct Element {
  const char* name;
  const char* image;
  const char* alignment;
  const char* mesh;
  float x, y, width, height;  // pixels of the 1024 × 768 screen base
};
// The reference fills the sides, so that the player stands clear between them; the
// ring turns about its middle.
const Element kElements[] = {
    {"loading_keyboard", "loading_keyboard.png", "left", "gui_quad.mesh", 16, 24, kPanelWidth,
     kPanelHeight},
    {"loading_pad", "loading_pad.png", "left", "gui_quad.mesh", 16, 24, kPanelWidth, kPanelHeight},
    {"combos_keyboard", "combos_keyboard.png", "right", "gui_quad.mesh", 1008 - kPanelWidth, 24,
     kPanelWidth, kPanelHeight},
    {"combos_pad", "combos_pad.png", "right", "gui_quad.mesh", 1008 - kPanelWidth, 24, kPanelWidth,
     kPanelHeight},
    {"loading_button", "loading_button.png", "center", "gui_quad.mesh", 312, 688, 400, 48},
    {"loading_signal", "loading_signal.png", "center", "gui_turning_quad.mesh", 744, 712, 44, 44},
    {"start_button", "start_button.png", "center", "gui_quad.mesh", 252, 680, 520, 64},
};

const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Written by tools/gen_loading_screen. -->\n";

std::string Num(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

void WriteXml(const std::string& xml) {
  std::string layout = std::string(kHeader) + "<res width=\"1024\" height=\"768\" depth=\"32\">\n";
  for (const Element& e : kElements)
    layout += std::string("  <loading_screen name=\"") + e.name + "\">\n    <alignment value=\"" +
              e.alignment + "\"/>\n    <texture name=\"" + e.image + "\"/>\n  </loading_screen>\n";
  g_out.Text(xml + "/loading_screen.xml", layout + "</res>\n");

  // Every element is enabled at start: the loading state hides the ones that wait.
  // Each draws its English picture until the loading state gives it the player's
  // language.
  std::string objects = kHeader;
  for (const Element& e : kElements) {
    objects += std::string("<GameObject name=\"") + e.name +
               "\" GameObjectTemplate=\"loading_screen_element\">\n";
    objects += "  <Component name=\"CTransform\">\n    <key name=\"position\" X=\"" + Num(e.x) +
               "\" Y=\"" + Num(e.y) + "\" Z=\"0\"/>\n    <key name=\"scale\" X=\"" + Num(e.width) +
               "\" Y=\"" + Num(e.height) + "\" Z=\"1\"/>\n  </Component>\n";
    objects += std::string("  <Component name=\"CRenderer\">\n    <key name=\"mesh\" value=\"") +
               e.mesh + "\"/>\n    <key name=\"textures\"><texture image=\"eng/" + e.image +
               "\"/></key>\n  </Component>\n</GameObject>\n";
  }
  g_out.Text(xml + "/loading_screen_instances.xml", objects);

  // The loading scene is first made with the screen: the player's skinned effect
  // and the corner's static one (tools/gen_loading_scene) come with the screen's.
  g_out.Text(xml + "/loading_shaders.xml", std::string(kHeader) +
                                               "<shaders>\n  <shader fileName=\"gui\"/>\n"
                                               "  <shader fileName=\"skin\"/>\n"
                                               "  <shader fileName=\"static_mesh\"/>\n"
                                               "</shaders>\n");
  // The front end's screens (start-up, menu, loading) are quads drawn with the
  // interface effect.
  g_out.Text(xml + "/menu_shaders.xml", std::string(kHeader) +
                                            "<shaders>\n  <shader fileName=\"gui\"/>\n"
                                            "</shaders>\n");
  std::string textures = std::string(kHeader) + "<textures>\n";
  for (const char* language : {"eng/", "spa/"})
    for (const Element& e : kElements)
      textures += std::string("  <texture id=\"") + language + e.image + "\" file=\"" + language +
                  e.image + "\" type=\"2d\"/>\n";
  g_out.Text(xml + "/loading_textures.xml", textures + "</textures>\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = std::string(argc > 1 ? argv[1] : ".") + "/Data";
  const Faces faces;
  if (!faces.Ok()) return 1;
  for (const Language& lang : {Language{"eng/", false}, Language{"spa/", true}}) {
    const Picture pictures[] = {ControlsPanel(faces, lang, false), ControlsPanel(faces, lang, true),
                                CombosPanel(faces, lang, false),   CombosPanel(faces, lang, true),
                                LoadingLabel(faces, lang),         Signal(),
                                StartPrompt(faces, lang)};
    for (size_t i = 0; i < sizeof(kElements) / sizeof(kElements[0]); ++i)
      gen::WritePng(g_out, root + "/textures/" + lang.folder + kElements[i].image, pictures[i]);
  }
  WriteQuad(root + "/meshes/gui_quad.mesh", 0.0f);
  WriteQuad(root + "/meshes/gui_turning_quad.mesh", -0.5f);
  WriteXml(root + "/xml");
  return g_out.Finish("the loading screen written under " + root);
}
