// The engine's key-name constants.
#include <gtest/gtest.h>

#include "engine/render/keys/KeyNames.h"

namespace vd {
namespace {

TEST(KeyNamesTest, ConstantsBorrowTheirLiteralAndMatchAnyLetterCase) {
  struct Case {
    const CStringHash& constant;
    const char* written;
  };
  const Case cases[] = {
      {gfx::SH_render_type, "RENDER_TYPE"},
      {gfx::SH_render_layer, "Render_Layer"},
      {gfx::SH_geometry_zone_group_id, "Geometry_Zone_Group_Id"},
      {gfx::SH_noise3d_lacunarity, "NOISE3D_LACUNARITY"},
      {gfx::SH_dof_focal_plane_dist, "dof_focal_plane_dist"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CStringHash(c.written), c.constant) << c.written;
    EXPECT_FALSE(c.constant.OwnsText());
    EXPECT_STRCASEEQ(c.constant.GetText(), c.written);
  }
  // One constant for several roles: a collision class and a render layer, an
  // animator key and a render kind.
  EXPECT_EQ(CStringHash("floor"), gfx::SH_floor);
  EXPECT_EQ(CStringHash("animation"), gfx::SH_animation);
  EXPECT_NE(gfx::SH_hud, gfx::SH_hud_layer);
  EXPECT_EQ(gfx::SH_gas_loop_02.GetHash(), ComputeHash("gas_loop_02"));
}

}  // namespace
}  // namespace vd
