// The HUD's blood splatters as the game loads them (Data/textures/hud, DXT5): each is
// a splash on the lens, not a flat disc. Its blood is shaded, darker where it gathers
// at the rim than in the thinner middle, and at the size the play-through's 320 × 240
// screen shows it its outline is still ragged, one splash rather than a scatter of dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/Image.h"

namespace {

struct SRgba {
  int width = 0, height = 0;
  std::vector<float> r, a;  // the red and alpha of each pixel, 0..1
};

// DXT5: per 4 × 4 block, eight bytes of interpolated alpha, then a DXT1 colour block.
SRgba DecodeDxt5(const plat::image::Image& image) {
  SRgba out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.r.assign(size_t(out.width) * out.height, 0.0f);
  out.a.assign(out.r.size(), 0.0f);
  const std::vector<uint8_t>& data = image.levels.at(0).data;
  size_t at = 0;
  for (int by = 0; by < out.height; by += 4)
    for (int bx = 0; bx < out.width; bx += 4, at += 16) {
      const uint8_t* b = &data.at(at + 15) - 15;
      float alpha[8] = {float(b[0]), float(b[1])};
      for (int i = 2; i < 8; ++i)
        alpha[i] = b[0] > b[1] ? ((8 - i) * alpha[0] + (i - 1) * alpha[1]) / 7.0f
                   : i < 6     ? ((6 - i) * alpha[0] + (i - 1) * alpha[1]) / 5.0f
                               : (i == 6 ? 0.0f : 255.0f);
      uint64_t bits = 0;
      for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
      const uint16_t c0 = uint16_t(b[8] | b[9] << 8), c1 = uint16_t(b[10] | b[11] << 8);
      const float r0 = (c0 >> 11) / 31.0f, r1 = (c1 >> 11) / 31.0f;
      const float red[4] = {r0, r1, (2 * r0 + r1) / 3, (r0 + 2 * r1) / 3};
      const uint32_t indices = uint32_t(b[12] | b[13] << 8 | b[14] << 16 | uint32_t(b[15]) << 24);
      for (int i = 0; i < 16; ++i) {
        const size_t p = size_t(by + i / 4) * out.width + (bx + i % 4);
        out.a[p] = alpha[(bits >> (3 * i)) & 7] / 255.0f;
        out.r[p] = red[(indices >> (2 * i)) & 3];
      }
    }
  return out;
}

// How far each pixel lies inside the blood: 0 outside, else the steps (8-connected)
// to the nearest pixel under half cover, capped.
std::vector<int> Depth(const SRgba& s, int cap) {
  const int w = s.width, h = s.height;
  std::vector<int> depth(s.a.size());
  for (size_t i = 0; i < depth.size(); ++i) depth[i] = s.a[i] >= 0.5f ? cap : 0;
  for (int pass = 0; pass < cap; ++pass)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int& d = depth[size_t(y) * w + x];
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            const int n = nx < 0 || ny < 0 || nx >= w || ny >= h ? 0 : depth[size_t(ny) * w + nx];
            d = std::min(d, n + 1);
          }
      }
  return depth;
}

// The cover shrunk to `size` × `size` by averaging, as the screen shows it small.
std::vector<float> Shrink(const SRgba& s, int size) {
  std::vector<float> out(size_t(size) * size, 0.0f);
  const float step = float(s.width) / size;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float sum = 0.0f;
      int count = 0;
      for (int sy = int(y * step); sy < int((y + 1) * step); ++sy)
        for (int sx = int(x * step); sx < int((x + 1) * step); ++sx, ++count)
          sum += s.a[size_t(sy) * s.width + sx];
      out[size_t(y) * size + x] = count ? sum / count : 0.0f;
    }
  return out;
}

TEST(BloodSplatters, EachIsAShadedSplashThatStaysRaggedOnASmallScreen) {
  // The smallest of the four on the 1024 × 768 layout is 360 wide: on 320 × 240, 112.
  constexpr int kSmall = 112;
  for (int i = 1; i <= 4; ++i)
    for (char variant : {'a', 'b', 'c'}) {
      const std::string path =
          "Data/textures/hud/bloodsplatter_0" + std::to_string(i) + variant + ".dds";
      SCOPED_TRACE(path);
      plat::image::Image image;
      std::string error;
      ASSERT_TRUE(plat::image::LoadFile(path, image, error)) << error;
      ASSERT_EQ(image.format, plat::image::kFormatDXT5);
      const SRgba splash = DecodeDxt5(image);

      // Darker at the rim (the first two pixels in) than deep inside.
      const std::vector<int> depth = Depth(splash, 10);
      double rim = 0.0, middle = 0.0;
      int rims = 0, middles = 0;
      for (size_t p = 0; p < depth.size(); ++p) {
        if (depth[p] >= 1 && depth[p] <= 2) rim += splash.r[p], ++rims;
        if (depth[p] >= 10) middle += splash.r[p], ++middles;
      }
      ASSERT_GT(rims, 0);
      ASSERT_GT(middles, 0) << "a body of blood, not only drops";
      EXPECT_GT(middle / middles - rim / rims, 0.08) << "the rim's red against the middle's";

      // Small on the screen: the largest piece holds most of the blood and its outline
      // is far longer than a disc's of the same area (4 pi area / perimeter^2, 1 for a
      // disc; a cluster of round blots with straight runs stays above 0.13).
      const std::vector<float> small = Shrink(splash, kSmall);
      std::vector<int> piece(small.size(), -1);
      std::vector<int> sizes;
      for (size_t start = 0; start < small.size(); ++start) {
        if (small[start] < 0.5f || piece[start] >= 0) continue;
        const int id = static_cast<int>(sizes.size());
        sizes.push_back(0);
        std::vector<size_t> stack{start};
        piece[start] = id;
        while (!stack.empty()) {
          const size_t p = stack.back();
          stack.pop_back();
          ++sizes[id];
          const int x = int(p % kSmall), y = int(p / kSmall);
          const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
          for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= kSmall || n[1] >= kSmall) continue;
            const size_t q = size_t(n[1]) * kSmall + n[0];
            if (small[q] >= 0.5f && piece[q] < 0) piece[q] = id, stack.push_back(q);
          }
        }
      }
      ASSERT_FALSE(sizes.empty());
      const int largest = int(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
      int total = 0, perimeter = 0;
      for (int s : sizes) total += s;
      for (size_t p = 0; p < piece.size(); ++p) {
        if (piece[p] != largest) continue;
        const int x = int(p % kSmall), y = int(p / kSmall);
        perimeter += (x == 0 || piece[p - 1] != largest) +
                     (x == kSmall - 1 || piece[p + 1] != largest) +
                     (y == 0 || piece[p - kSmall] != largest) +
                     (y == kSmall - 1 || piece[p + kSmall] != largest);
      }
      EXPECT_GT(sizes[largest], 0.75 * total) << "one splash, not a scatter";
      EXPECT_GT(sizes[largest], 0.06 * kSmall * kSmall) << "big enough to read";
      const double roundness = 4.0 * M_PI * sizes[largest] / double(perimeter * perimeter);
      EXPECT_LT(roundness, 0.13) << "a ragged splash";
    }
}

}  // namespace
