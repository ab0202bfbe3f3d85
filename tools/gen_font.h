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
  // `file` is a name in the DejaVu folder; a face that cannot be read says so on
  // stderr under `tool`, and draws nothing.
  Face(const char* tool, const char* file) {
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
    if (!m_ok) std::fprintf(stderr, "%s: cannot read the font %s\n", tool, path.c_str());
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  bool Ok() const { return m_ok; }

  // The advance of the whole line at `pixels` (the face's full height), kerning included.
  float Advance(const std::string& text, float pixels) const {
    float x = 0.0f;
    Walk(text, pixels, [&x](int, float, float advance) { x += advance; });
    return x;
  }

  // How far capitals rise above the baseline.
  float Cap(float pixels) const {
    if (!m_ok) return pixels * 0.73f;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(&m_info, 'H', &x0, &y0, &x1, &y1);
    return static_cast<float>(y1) * stbtt_ScaleForPixelHeight(&m_info, pixels);
  }

  // Adds the glyphs' coverage (0..1, clamped) into `mask` of width × height, the line
  // starting at `left` with its baseline at `baseline`.
  void Render(std::vector<float>& mask, int width, int height, const std::string& text,
              float pixels, float left, float baseline) const {
    if (!m_ok) return;
    const float scale = stbtt_ScaleForPixelHeight(&m_info, pixels);
    float pen = left;
    std::vector<unsigned char> glyph;
    Walk(text, pixels, [&](int cp, float, float advance) {
      const float fraction = pen - std::floor(pen);
      int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
      stbtt_GetCodepointBitmapBoxSubpixel(&m_info, cp, scale, scale, fraction, 0.0f, &gx0, &gy0,
                                          &gx1, &gy1);
      const int w = gx1 - gx0, h = gy1 - gy0;
      if (w > 0 && h > 0) {
        glyph.assign(static_cast<size_t>(w) * h, 0);
        stbtt_MakeCodepointBitmapSubpixel(&m_info, glyph.data(), w, h, w, scale, scale, fraction,
                                          0.0f, cp);
        const int ox = static_cast<int>(std::floor(pen)) + gx0;
        const int oy = static_cast<int>(std::lround(baseline)) + gy0;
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
      }
      pen += advance;
    });
  }

private:
  // Calls step(code point, scale, advance to the next pen position) for each glyph.
  template <class Step>
  void Walk(const std::string& text, float pixels, Step step) const {
    if (!m_ok) return;
    const float scale = stbtt_ScaleForPixelHeight(&m_info, pixels);
    const std::vector<int> cps = CodePoints(text);
    for (size_t i = 0; i < cps.size(); ++i) {
      int advance = 0, bearing = 0;
      stbtt_GetCodepointHMetrics(&m_info, cps[i], &advance, &bearing);
      float move = advance * scale;
      if (i + 1 < cps.size())
        move += scale * stbtt_GetCodepointKernAdvance(&m_info, cps[i], cps[i + 1]);
      step(cps[i], scale, move);
    }
  }

  std::vector<unsigned char> m_bytes;
  stbtt_fontinfo m_info{};
  bool m_ok = false;
};

}  // namespace gen
