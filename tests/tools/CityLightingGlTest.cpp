// The city's light as the render passes show it, on the software GL: the player in the
// moonlight, or a fighter under a street lamp whose spot casts shadows, darkens the
// ground where his shadow falls while the shadows are on, and only there; with them off
// the ground there is as light as beside him.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/Transform.h"
#include "engine/render/lights/Light.h"
#include "platform/math/Math.h"
#include "tests/support/LevelFrame.h"

namespace vd {
namespace {

using plat::Vec3;

constexpr int kShotWidth = 512, kShotHeight = 384;
constexpr float kShotStep = 1.0f / 30.0f;

struct SShadowCase {
  const char* what;
  int zone;
  Vec3 feet;
  bool moon;    // the moon's shadow, else the nearest shadowing spot light's
  bool player;  // the player stands there, else a zombie
  // How far from his feet the shadow of his waist falls at least: far enough to be
  // seen beside him, not under him.
  float reach;
};

class CityLightingGlTest : public ::testing::TestWithParam<SShadowCase> {};

// The mean brightness (0..255) of a 7 x 7 box of the picture around a world point.
float Brightness(const test::CLevelFrame& level, const std::vector<uint8_t>& bgra, const Vec3& p) {
  const plat::Vec4 clip =
      plat::Transform(p, plat::Multiply(level.camera.view, level.camera.projection));
  const int cx = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * level.width);
  const int cy = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * level.height);
  float sum = 0.0f;
  int count = 0;
  for (int y = cy - 3; y <= cy + 3; ++y)
    for (int x = cx - 3; x <= cx + 3; ++x) {
      if (x < 0 || y < 0 || x >= level.width || y >= level.height) continue;
      const uint8_t* px = &bgra[(static_cast<size_t>(y) * level.width + x) * 4];
      sum += (px[0] + px[1] + px[2]) / 3.0f;
      ++count;
    }
  return count ? sum / count : -1.0f;
}

TEST_P(CityLightingGlTest, AFiguresShadowDarkensTheGroundBesideHimWithShadowsOnOnly) {
  const SShadowCase& c = GetParam();
  test::CLevelFrame level;
  ASSERT_TRUE(level.Init(kShotWidth, kShotHeight, "Data/xml/diagonal/character_instances.xml",
                         c.zone, c.player))
      << level.error;
  // One figure stands at the place; the others leave the picture.
  std::vector<obj::CGameObject*> figures = level.fighters;
  if (c.player) figures.insert(figures.begin(), level.player);
  for (size_t i = 0; i < figures.size(); ++i) {
    auto* transform = figures[i]->GetComponent<gfx::CTransform>();
    ASSERT_NE(transform, nullptr);
    transform->SetPosition(i == 0 ? c.feet : Vec3(-200.0f - 5.0f * i, -50.0f, 0.0f));
    transform->UpdateMatrix();
  }
  // Where the light comes from: the moon, or the zone's nearest spot that casts shadows.
  Vec3 light;
  if (c.moon) {
    light = level.render.sunLight->GetPosition();
  } else {
    std::vector<lig::CAbstractLight*> spots;
    level.lights.GetLights(lig::kLightSpot, spots, static_cast<uint32_t>(c.zone));
    float nearest = 1e9f;
    for (lig::CAbstractLight* spot : spots) {
      const float d = plat::Length(spot->GetPosition() - c.feet);
      if (spot->CastsShadows() && d < nearest) {
        nearest = d;
        light = spot->GetPosition();
      }
    }
    ASSERT_LT(nearest, 10.0f) << "no street lamp that casts shadows stands by " << c.what;
  }
  // The shadow of his waist on the ground, and the ground as far from him on the other
  // side; the camera looks across the line between them.
  const Vec3 waist = c.feet + Vec3(0, 1.0f, 0);
  Vec3 shadow = waist + (waist - light) * (1.0f / (light.y - waist.y));
  shadow.y = c.feet.y;
  EXPECT_GT(plat::Length(shadow - c.feet), c.reach) << c.what << ": the light stands too high";
  const Vec3 beside = c.feet - (shadow - c.feet);
  const Vec3 along = plat::Normalize(shadow - c.feet);
  const Vec3 across(-along.z, 0.0f, along.x);
  level.LookAt(c.feet + across * 5.0f + Vec3(0, 2.5f, 0), c.feet + Vec3(0, 0.3f, 0));

  std::vector<uint8_t> pictures[2];
  for (const bool shadows : {true, false}) {
    for (gfx::SPair<bool>* flag :
         {&level.render.glow, &level.render.decals, &level.render.depthMap, &level.render.ssao,
          &level.render.screenShadows, &level.render.depthOfField, &level.render.radialBlur})
      flag->Set(false);
    level.render.filmLook = false;
    for (gfx::SPair<bool>* flag :
         {&level.render.shadows, &level.render.sunShadows, &level.render.pcf})
      flag->Set(shadows);
    level.render.CommitRenderData();
    // The renderers take their effects once loaded; the maps and programs are made.
    for (int frame = 0; frame < 8; ++frame) {
      level.Before();
      level.Frame(kShotStep);
      level.After(kShotStep);
    }
    ASSERT_TRUE(level.ReadPixels(pictures[shadows ? 1 : 0]));
    if (const char* png = std::getenv("HM_SHADOW_PNG"))
      level.WritePng(std::string(png) + "_" + std::to_string(c.zone) +
                     (shadows ? "_on.png" : "_off.png"));
  }
  const float shadowOff = Brightness(level, pictures[0], shadow),
              shadowOn = Brightness(level, pictures[1], shadow),
              besideOff = Brightness(level, pictures[0], beside),
              besideOn = Brightness(level, pictures[1], beside);
  SCOPED_TRACE(std::string(c.what) + ": in his shadow " + std::to_string(shadowOff) + " off, " +
               std::to_string(shadowOn) + " on; beside him " + std::to_string(besideOff) +
               " off, " + std::to_string(besideOn) + " on");
  ASSERT_GT(shadowOff, 0.0f) << "the shadow's place is in the picture";
  ASSERT_GT(besideOff, 0.0f) << "the place beside him is in the picture";
  // With the shadows off his shadow's place is lit as the place beside him is.
  EXPECT_NEAR(shadowOff, besideOff, 0.2f * besideOff + 3.0f);
  EXPECT_LT(shadowOn, shadowOff * 0.8f) << "the shadow darkens the ground";
  EXPECT_NEAR(besideOn, besideOff, 0.05f * besideOff + 2.0f) << "and nothing else";
}

INSTANTIATE_TEST_SUITE_P(
    City, CityLightingGlTest,
    ::testing::Values(
        // The moonlit half of the first street, east of the start.
        SShadowCase{"the player in the moonlight", 0, Vec3(-63.0f, 0.0f, 3.5f), true, true,
                    0.9f},
        // The avenue's south pavement lies in the houses' shadow; its lamp lights it.
        SShadowCase{"a fighter under a street lamp", 1, Vec3(-8.0f, 0.0f, -3.0f), false, false,
                    0.5f}),
    [](const ::testing::TestParamInfo<SShadowCase>& info) {
      return info.param.moon ? std::string("Moon") : std::string("StreetLamp");
    });

}  // namespace
}  // namespace vd
