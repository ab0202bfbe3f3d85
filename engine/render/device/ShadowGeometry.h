#pragma once
// Light-space geometry of the shadow maps: where the sun's parallel splits end,
// the crop that fits one split's light projection around its piece of the view
// frustum, and the six views of a point light.
#include "platform/math/Math.h"

namespace vd {
namespace gfx {

constexpr int kMaxSplits = 6;

// out[i] for t = i / splitTableSize blends the logarithmic and the uniform split
// by `alphaScheme`, which drops by 0.1 per entry while above 0.1; then out[0] is
// nearZ and out[splitTableSize - 1] farZ. A table size outside 1..6 leaves out
// zeroed.
void ComputeSplitDistances(float nearZ, float farZ, int splitTableSize, float alphaScheme,
                           float out[kMaxSplits]);

// The light's projection cropped to the box the eight corners take in its clip
// space (x, y clamped to [-1, 1], z to [0, 1]).
void ComputeCropMatrices(const plat::Vec3 corners[8], const plat::Mat4& lightView,
                         const plat::Mat4& lightProjection, plat::Mat4& view,
                         plat::Mat4& projection);

// +X, -X, +Y, -Y, +Z, -Z look-at views from `position`.
void ComputeCubeViewMatrices(const plat::Vec3& position, plat::Mat4 views[6]);

// Whether the box lies wholly outside the clip volume of `viewProjection`
// (-w <= x, y <= w, 0 <= z <= w): when its eight corners all fail the same bound,
// nothing of it can reach a pixel of a target drawn with that matrix.
bool BoxOutsideClipVolume(const plat::Vec3& boxMin, const plat::Vec3& boxMax,
                          const plat::Mat4& viewProjection);

// Whether a caster in the box can be left out of one sun split's map without any
// pixel changing: every surface at or above `lowestReceiverY` that could look up the
// split's map where the caster would be drawn (within two texels of its footprint of
// `splitResolution` texels across) and farther from the light than it lies inside the
// map of an earlier split (one of `earlier`, their view × projection), which a lookup
// takes first. False whenever that cannot be shown.
bool CasterSeenOnlyThroughEarlierSplits(const plat::Vec3& boxMin, const plat::Vec3& boxMax,
                                        const plat::Mat4& splitViewProjection,
                                        float splitResolution, const plat::Mat4* earlier,
                                        int earlierCount, float lowestReceiverY);

// Whether no point of the camera frustum (its view × projection and its six inward
// planes) can look its shadow up in a light's map: the lookups that read the map are
// those in front of the light within its x, y bounds and short of its far plane, its
// near plane not counted. False whenever the two are not shown apart by a plane of
// either.
bool LightViewMissesFrustum(const plat::Mat4& lightView, const plat::Mat4& lightProjection,
                            const plat::Mat4& cameraViewProjection,
                            const plat::Plane cameraFrustum[6]);

}  // namespace gfx
}  // namespace vd
