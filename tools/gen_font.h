#pragma once
// Words in the generators' pictures: a DejaVu face read through stb_truetype, laid out
// along a baseline and handed back as a coverage mask of the picture's size. The tool
// that includes this defines STB_TRUETYPE_IMPLEMENTATION once before it.
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gen_output.h"

namespace gen {

inline const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

// The code points of a UTF-8 text; a broken sequence reads as '?'.
inline std::vector<int> CodePoints(const std::string& text) {
  std::vector<int> out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra >= text.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    int cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

class Face {
public:
  // How the pen moves on from a glyph: by its advance and then by the kerning to the
  // next, or by the two summed first. They differ only in the pen's last bit, and so in
  // a few edge pixels; each picture keeps the one it was drawn with.
  enum class PenStep { kAdvanceThenKerning, kAdvancePlusKerning };

  // `file` is a name in the DejaVu folder; a face that cannot be read fails the run and
  // draws nothing.
  Face(Output& out, const char* file, PenStep step = PenStep::kAdvanceThenKerning) : m_step(step) {
    const std::string path = std::string(kDejaVuFolder) + file;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      unsigned char chunk[1 << 16];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        m_bytes.insert(m_bytes.end(), chunk, chunk + n);
      std::fclose(f);
    }
    m_ok = !m_bytes.empty() && stbtt_InitFont(&m_info, m_bytes.data(),
                                              stbtt_GetFontOffsetForIndex(m_bytes.data(), 0)) != 0;
    if (!m_ok) out.Fail("cannot read the font " + path);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  bool Ok() const { return m_ok; }

  // The advance of the whole line at `pixels` (the face's full height), kerning included.
  float Advance(const std::string& text, float pixels) const {
    return Walk(text, pixels, 0.0f, [](int, float, float) {});
  }

  // How far capitals rise above the baseline.
  float Cap(float pixels) const {
    if (!m_ok) return pixels * 0.73f;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(&m_info, 'H', &x0, &y0, &x1, &y1);
    return static_cast<float>(y1) * stbtt_ScaleForPixelHeight(&m_info, pixels);
  }

  // The line starting at `left` with its baseline at `baseline`, a glyph at a time:
  // draw(coverage, w, h, x, y) gets each glyph's w × h coverage bytes (rows top first)
  // and the pixel of their top left corner. Glyphs that cover nothing are skipped.
  template <class Draw>
  void Glyphs(const std::string& text, float pixels, float left, float baseline, Draw draw) const {
    std::vector<unsigned char> glyph;
    Walk(text, pixels, left, [&](int cp, float scale, float pen) {
      const float fraction = pen - std::floor(pen);
      int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
      stbtt_GetCodepointBitmapBoxSubpixel(&m_info, cp, scale, scale, fraction, 0.0f, &gx0, &gy0,
                                          &gx1, &gy1);
      const int w = gx1 - gx0, h = gy1 - gy0;
      if (w <= 0 || h <= 0) return;
      glyph.assign(static_cast<size_t>(w) * h, 0);
      stbtt_MakeCodepointBitmapSubpixel(&m_info, glyph.data(), w, h, w, scale, scale, fraction,
                                        0.0f, cp);
      draw(glyph.data(), w, h, static_cast<int>(std::floor(pen)) + gx0,
           static_cast<int>(std::lround(baseline)) + gy0);
    });
  }

  // Adds the glyphs' coverage (0..1, clamped) into `mask` of width × height.
  void Render(std::vector<float>& mask, int width, int height, const std::string& text,
              float pixels, float left, float baseline) const {
    Glyphs(text, pixels, left, baseline,
           [&](const unsigned char* glyph, int w, int h, int ox, int oy) {
             for (int row = 0; row < h; ++row) {
               const int y = oy + row;
               if (y < 0 || y >= height) continue;
               for (int col = 0; col < w; ++col) {
                 const int x = ox + col;
                 if (x < 0 || x >= width) continue;
                 float& m = mask[static_cast<size_t>(y) * width + x];
                 m = std::min(1.0f, m + glyph[static_cast<size_t>(row) * w + col] / 255.0f);
               }
             }
           });
  }

private:
  // Calls step(code point, scale, pen) for each glyph with the pen where it starts, from
  // `pen` on; returns where the line ends.
  template <class Step>
  float Walk(const std::string& text, float pixels, float pen, Step step) const {
    if (!m_ok) return pen;
    const float scale = stbtt_ScaleForPixelHeight(&m_info, pixels);
    const std::vector<int> cps = CodePoints(text);
    for (size_t i = 0; i < cps.size(); ++i) {
      step(cps[i], scale, pen);
      int advance = 0, bearing = 0;
      stbtt_GetCodepointHMetrics(&m_info, cps[i], &advance, &bearing);
      const float kerning = i + 1 < cps.size()
                                ? scale * stbtt_GetCodepointKernAdvance(&m_info, cps[i], cps[i + 1])
                                : 0.0f;
      if (m_step == PenStep::kAdvancePlusKerning)
        pen += advance * scale + kerning;
      else
        pen = pen + advance * scale + kerning;
    }
    return pen;
  }

  PenStep m_step;
  std::vector<unsigned char> m_bytes;
  stbtt_fontinfo m_info{};
  bool m_ok = false;
};

}  // namespace gen
