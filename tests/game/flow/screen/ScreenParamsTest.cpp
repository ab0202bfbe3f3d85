// The screens' texture look-up on a render manager whose textures are made on a
// recording device: a made texture is shown, a queued one not made yet is told from
// one nobody asked for (the menu tries the first again), and neither changes the look.
#include <gtest/gtest.h>

#include "game/flow/screen/ScreenParams.h"
#include "tests/game/flow/hud/HudFixture.h"

namespace vd {
namespace {

class ScreenTexturesTest : public test::HudFixture {};

TEST_F(ScreenTexturesTest, AMadeTextureIsShownAndAQueuedOneIsToldFromAnUnknownOne) {
  ASSERT_TRUE(hud.Init());
  AddTexture("made.dds");
  auto* queued = new gfx::CTexture();
  queued->name = CStringHash("queued.dds");
  queued->name.MakeOwned();
  render.queuedTextures.Add(queued->name, queued);
  ASSERT_NE(Texture("made.dds"), nullptr);
  gfx::CRenderer& renderer = *hud.dashboard.renderer;

  const struct {
    const char* name;
    bool made, known;
  } cases[] = {
      {"made.dds", true, true}, {"queued.dds", false, true}, {"nothing.dds", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::gpu::BaseTexture* before = TextureOf(hud.dashboard);
    bool known = !c.known;
    EXPECT_EQ(screen::ShowTexture(renderer, render, CStringHash(c.name), &known), c.made);
    EXPECT_EQ(known, c.known);
    EXPECT_EQ(TextureOf(hud.dashboard), c.made ? Texture(c.name) : before);
    // The program's render manager answers the same.
    EXPECT_EQ(screen::FindTexture(c.name), c.made ? Texture(c.name) : nullptr);
  }
}

}  // namespace
}  // namespace vd
