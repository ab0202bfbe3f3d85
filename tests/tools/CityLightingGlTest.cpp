// The city's light as the render passes show it, on the software GL: the player in the
// moonlight, or a fighter under a street lamp whose spot casts shadows, darkens the
// ground where his shadow falls while the shadows are on, and only there; with them off
// the ground there is as light as beside him. A lamp's shadow takes back that lamp's
// light, not the other lamps' that the lightmap holds too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/Transform.h"
#include "engine/render/Shader.h"
#include "engine/render/buffers/VertexTypes.h"
#include "engine/render/lights/Light.h"
#include "platform/math/Math.h"
#include "tests/support/GlWindow.h"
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

// The city's lightmapped surfaces through their effect: a lightmap holding the night's
// ambient (0.2) and 0.3 more from the lamps, a shadowing spot light whose map holds a
// caster in front of the surface everywhere, and the spot bringing the surface more or
// less of its light. The shadow takes back what that spot gives the surface, no more
// than the lamps' part of the lightmap: where it gives nothing (turned away), the other
// lamps' light stays whole.
TEST(CityLightingGl, ALampsFigureShadowTakesBackThatLampsLightOnly) {
  using namespace plat::gpu;
  constexpr int kSize = 32;
  std::unique_ptr<plat::Window> window;
  Gpu* gpu = nullptr;
  Device* device = nullptr;
  ASSERT_NO_FATAL_FAILURE(test::OpenGlDevice(kSize, kSize, window, gpu, device));
  gfx::CShader shader;
  shader.Init(CStringHash("static_mesh"), "Data/shaders/static_mesh.fxo");
  ASSERT_TRUE(shader.LoadEffect(device));
  ASSERT_TRUE(shader.SetTechnique("static_mesh_tech"));

  auto texture = [&](uint32_t format, const void* texel, size_t bytes) {
    Texture* t = nullptr;
    EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, format, kPoolManaged, &t), kOk);
    LockedRect locked{};
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), kOk);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * bytes, texel,
                    bytes);
    t->UnlockRect(0);
    return t;
  };
  const uint32_t white = 0xFFFFFFFFu, lamps = 0xFF808080u;  // 0.5: ambient and lamps
  const float nearest = 0.0f;
  Texture* diffuse = texture(kFmtA8R8G8B8, &white, 4);
  Texture* lightmap = texture(kFmtA8R8G8B8, &lamps, 4);
  Texture* casters = texture(kFmtR32F, &nearest, 4);

  // A surface facing the camera (-z) at z = 0.5, the clip space's own coordinates as
  // its world and as the spot's view; the spot 1 m in front of it.
  gfx::BITEXTURED_NORM_VERTEX tri[3];
  const float q[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
  for (int i = 0; i < 3; ++i) {
    tri[i].position = plat::Vec3(q[i][0], q[i][1], 0.5f);
    tri[i].normal = plat::Vec3(0, 0, -1);
    tri[i].uv0 = plat::Vec2(0.5f, 0.5f);
    tri[i].uv1 = plat::Vec2(0.5f, 0.5f);
  }
  const plat::Mat4 views[3];
  const float position[9] = {0, 0, -0.5f}, attenuation[9] = {1, 0, 0}, exponent[3] = {1};
  struct SCase {
    const char* what;
    bool shadows;
    float colour;   // the spot's light, all of which reaches the surface when it faces it
    float facing;   // +1 towards the surface, -1 away
    int expected;   // the picture's red, 0..255
  } const cases[] = {{"shadows off", false, 0.1f, 1, 128},
                     {"the spot gives the surface some of the lamps' light", true, 0.1f, 1, 102},
                     {"the spot gives more than the lamps' part", true, 1.0f, 1, 51},
                     {"the spot turned away gives nothing", true, 1.0f, -1, 128}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const float colour[9] = {c.colour, c.colour, c.colour},
                direction[9] = {0, 0, c.facing};
    shader.SetMatrix(shader.GetHandle(gfx::kHWorldViewProj), plat::Mat4::Identity());
    shader.SetMatrix(shader.GetHandle(gfx::kHWorld), plat::Mat4::Identity());
    shader.SetTexture(shader.GetHandle(gfx::kHTexDiffuse), diffuse);
    shader.SetTexture(shader.GetHandle(gfx::kHTexLightmap), lightmap);
    shader.SetBool(shader.GetHandle(gfx::kHLightmap), true);
    shader.SetVector(shader.GetHandle(gfx::kHSunLightColor), plat::Vec4(0, 0, 0, 0));
    shader.SetFloat(shader.GetHandle(gfx::kHNumSunSplits), 0.0f);
    shader.SetFloat(shader.GetHandle(gfx::kHNumSpotLights), 1.0f);
    shader.SetFloatArray(shader.GetHandle(gfx::kHSpotLightsPosW), position, 9);
    shader.SetFloatArray(shader.GetHandle(gfx::kHSpotLightsDirW), direction, 9);
    shader.SetFloatArray(shader.GetHandle(gfx::kHSpotLightsColor), colour, 9);
    shader.SetFloatArray(shader.GetHandle(gfx::kHSpotLightsAttEqParams), attenuation, 9);
    shader.SetFloatArray(shader.GetHandle(gfx::kHSpotLightsSpotExp), exponent, 3);
    shader.SetMatrixArray(shader.GetHandle(gfx::kHSpotLightsViewProj), views, 3);
    shader.SetTexture(shader.GetHandle(gfx::kHSpotLightZMapTexture0), casters);
    shader.SetBool("gShadowing", c.shadows);
    shader.SetBool("gSpotShadow0", c.shadows);
    EXPECT_EQ(device->BeginScene(), kOk);
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(shader.Begin(), 1u);
    shader.BeginPass(0);
    device->SetFVF(gfx::BITEXTURED_NORM_VERTEX::kFvf);
    EXPECT_EQ(device->DrawPrimitiveUP(kTriangleList, 1, tri, sizeof(tri[0])), kOk);
    shader.EndPass();
    shader.End();
    EXPECT_EQ(device->EndScene(), kOk);
    EXPECT_EQ(device->Present(), kOk);
    std::vector<uint8_t> px;  // B, G, R, A
    ASSERT_EQ(device->ReadPixels(nullptr, Rect{16, 16, 17, 17}, &px), kOk);
    ASSERT_EQ(px.size(), 4u);
    EXPECT_NEAR(px[2], c.expected, 3);
  }
  shader.Release();
  for (Texture* t : {diffuse, lightmap, casters}) t->Release();
  test::CloseGlDevice(window, gpu, device);
}

}  // namespace
}  // namespace vd
