// The final credits' cards as gen_intro writes them, in both languages: every word
// stays inside its card, a margin clear of ink on the left and right, so that no title
// is cut at the card's edges however long its translation.
#include <gtest/gtest.h>

#include <string>

#include "platform/image/Image.h"

namespace {

TEST(CreditCards, NoWordReachesTheEdgesOfItsCard) {
  for (const char* language : {"eng", "spa"})
    for (const char* card : {"title", "engine", "enemies", "front_end", "thanks"}) {
      const std::string path =
          std::string("Data/textures/") + language + "/credits/credits_" + card + ".png";
      SCOPED_TRACE(path);
      plat::image::Image image;
      std::string error;
      ASSERT_TRUE(plat::image::LoadFile(path, image, error)) << error;
      ASSERT_EQ(image.format, plat::image::kFormatA8R8G8B8);
      const auto& pixels = image.levels.at(0).data;  // B, G, R, A
      const uint32_t margin = 8;
      int inked = 0;
      for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
          if ((x < margin || x >= image.width - margin) &&
              pixels.at((size_t(y) * image.width + x) * 4 + 3) > 16)
            ++inked;
      EXPECT_EQ(inked, 0) << "pixels of ink within " << margin << " of the left or right edge";
    }
}

}  // namespace
