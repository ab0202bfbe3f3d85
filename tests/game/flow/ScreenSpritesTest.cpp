// The pictures of every screen of the front end and of the HUD, as their files make
// them: each is drawn once, whatever languages its texture list holds, and in a
// colour of its own until its screen gives it another, so that none takes the
// tint of the sprite drawn before it in the sprites' shared effect.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/Renderer.h"
#include "engine/render/manager/RenderData.h"
#include "engine/render/manager/Shader.h"
#include "game/flow/GameStateBase.h"
#include "tests/game/flow/ScreenFixture.h"

namespace vd {
namespace {

class ScreenSpritesTest : public test::ScreenFixture {};

TEST_F(ScreenSpritesTest, EachIsOnePictureInAFullColourOfItsOwn) {
  const char* const files[] = {
      "Data/xml/startup_instances.xml",        "Data/xml/menu_main_instances.xml",
      "Data/xml/loading_screen_instances.xml", "Data/xml/intro_instances.xml",
      "Data/xml/final_credits_instances.xml",  "Data/xml/hud_instances.xml"};
  int languages = 0;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const int32_t group = LoadInstanceGroup(app.objectManager, file, nullptr, false);
    ASSERT_GE(group, 0);
    std::vector<int> ids;
    app.objectManager.GetGroupObjectIds(group, ids);
    ASSERT_FALSE(ids.empty());
    for (int id : ids) {
      obj::CGameObject* object = app.objectManager.GetGameObjectById(id);
      gfx::CRenderer* renderer = object ? object->GetComponent<gfx::CRenderer>() : nullptr;
      if (!renderer) continue;
      SCOPED_TRACE(object->GetNameText());
      const int type = renderer->GetRenderType();
      ASSERT_TRUE(type == gfx::kRenderTypeMenu || type == gfx::kRenderTypeHud ||
                  type == gfx::kRenderTypeBackground);
      if (renderer->GetTextureCount() > 1) ++languages;
      EXPECT_EQ(renderer->GetItemCount(), 1) << "drawn once";
      const gfx::CShader::SParameter* colour =
          renderer->GetShaderInstance()->FindParameter(CStringHash("gColor"));
      float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      if (colour && colour->bytes.size() == sizeof value)
        std::memcpy(value, colour->bytes.data(), sizeof value);
      EXPECT_TRUE(value[0] == 1.0f && value[1] == 1.0f && value[2] == 1.0f && value[3] == 1.0f)
          << "a full colour of its own";
    }
  }
  EXPECT_GT(languages, 5) << "the credits, the menu and the start-up list both languages";
}

}  // namespace
}  // namespace vd
