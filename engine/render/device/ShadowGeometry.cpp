#include "engine/render/device/ShadowGeometry.h"

#include <algorithm>
#include <cmath>

namespace vd {
namespace gfx {

void ComputeSplitDistances(float nearZ, float farZ, int splitTableSize, float alphaScheme,
                           float out[kMaxSplits]) {
  for (int i = 0; i < kMaxSplits; ++i) out[i] = 0.0f;
  if (splitTableSize < 1 || splitTableSize > kMaxSplits) return;
  float lambda = alphaScheme;
  const float n = static_cast<float>(splitTableSize);
  for (int i = 0; i < kMaxSplits; ++i) {
    const float t = static_cast<float>(i) / n;
    out[i] =
        lambda * nearZ * std::pow(farZ / nearZ, t) + (1.0f - lambda) * (nearZ + t * (farZ - nearZ));
    if (lambda > 0.1f) lambda -= 0.1f;
  }
  out[0] = nearZ;
  out[splitTableSize - 1] = farZ;
}

void ComputeCropMatrices(const plat::Vec3 corners[8], const plat::Mat4& lightView,
                         const plat::Mat4& lightProjection, plat::Mat4& view,
                         plat::Mat4& projection) {
  const plat::Mat4 vp = plat::Multiply(lightView, lightProjection);
  float minX = 1e30f, minY = 1e30f, minZ = 1e30f, maxX = -1e30f, maxY = -1e30f, maxZ = -1e30f;
  for (int i = 0; i < 8; ++i) {
    const plat::Vec4 p = plat::Transform(corners[i], vp);
    const float w = p.w != 0.0f ? p.w : 1e-20f;
    const float x = p.x / w, y = p.y / w, z = p.z / w;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  }
  maxX = std::clamp(maxX, -1.0f, 1.0f);
  maxY = std::clamp(maxY, -1.0f, 1.0f);
  minX = std::clamp(minX, -1.0f, 1.0f);
  minY = std::clamp(minY, -1.0f, 1.0f);
  maxZ = std::clamp(maxZ, 0.0f, 1.0f);
  minZ = std::clamp(minZ, 0.0f, 1.0f);
  minZ -= 0.00005f;
  // A split wholly outside the light's view collapses to nothing: no division by 0.
  const float dx = std::max(maxX - minX, 1e-6f), dy = std::max(maxY - minY, 1e-6f);
  const float dz = std::max(maxZ - minZ, 1e-6f);
  const float sx = 2.0f / dx, sy = 2.0f / dy, sz = 1.0f / dz;
  const float ox = -0.5f * (maxX + minX) * sx;
  const float oy = -0.5f * (maxY + minY) * sy;
  const float oz = -minZ * sz;
  const plat::Mat4 crop(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, ox, oy, oz, 1);
  view = lightView;
  projection = plat::Multiply(lightProjection, crop);
}

void ComputeCubeViewMatrices(const plat::Vec3& p, plat::Mat4 views[6]) {
  const plat::Vec3 targets[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                 {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  const plat::Vec3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 6; ++i) views[i] = plat::LookAtRH(p, p + targets[i], ups[i]);
}

namespace {

// The eight corners of a box, or of the clip cube taken back through an inverse.
void BoxCorners(const plat::Vec3& lo, const plat::Vec3& hi, plat::Vec3 out[8]) {
  for (int i = 0; i < 8; ++i)
    out[i] = plat::Vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
}

// The six bounds of the clip volume, each as a value that is negative outside it.
// The near bound (z >= 0) is left out when `withNear` is false.
bool AllOutsideOneClipBound(const plat::Vec4* points, int count, bool withNear) {
  const int bounds = withNear ? 6 : 5;
  for (int b = 0; b < bounds; ++b) {
    bool allOutside = true;
    for (int i = 0; i < count && allOutside; ++i) {
      const plat::Vec4& p = points[i];
      const float inside[6] = {p.w - p.x, p.w + p.x, p.w - p.y, p.w + p.y, p.w - p.z, p.z};
      allOutside = inside[b] < 0.0f;
    }
    if (allOutside) return true;
  }
  return false;
}

}  // namespace

bool BoxOutsideClipVolume(const plat::Vec3& boxMin, const plat::Vec3& boxMax,
                          const plat::Mat4& viewProjection) {
  plat::Vec3 corners[8];
  BoxCorners(boxMin, boxMax, corners);
  plat::Vec4 clip[8];
  for (int i = 0; i < 8; ++i) clip[i] = plat::Transform(corners[i], viewProjection);
  return AllOutsideOneClipBound(clip, 8, true);
}

bool CasterSeenOnlyThroughEarlierSplits(const plat::Vec3& boxMin, const plat::Vec3& boxMax,
                                        const plat::Mat4& splitViewProjection,
                                        float splitResolution, const plat::Mat4* earlier,
                                        int earlierCount, float lowestReceiverY) {
  if (earlierCount <= 0 || !earlier || !(splitResolution >= 1.0f) ||
      !(std::fabs(lowestReceiverY) < 1e30f))
    return false;
  // The caster's footprint in the split: its x, y bounds and its depth nearest to the
  // light, in normalised coordinates.
  plat::Vec3 corners[8];
  BoxCorners(boxMin, boxMax, corners);
  float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f, zNear = 1e30f;
  for (const plat::Vec3& corner : corners) {
    const plat::Vec4 c = plat::Transform(corner, splitViewProjection);
    if (!(c.w > 1e-6f)) return false;
    x0 = std::min(x0, c.x / c.w);
    x1 = std::max(x1, c.x / c.w);
    y0 = std::min(y0, c.y / c.w);
    y1 = std::max(y1, c.y / c.w);
    zNear = std::min(zNear, c.z / c.w);
  }
  // A lookup reads the 2 x 2 texels about its point: two texels of margin.
  const float margin = 4.0f / splitResolution;
  x0 -= margin;
  x1 += margin;
  y0 -= margin;
  y1 += margin;
  plat::Mat4 inverse;
  if (!plat::Inverse(splitViewProjection, inverse)) return false;
  auto unproject = [&inverse](float x, float y, float z, plat::Vec3& out) {
    const plat::Vec4 h = plat::Transform(plat::Vec3(x, y, z), inverse);
    if (!(std::fabs(h.w) > 1e-12f)) return false;
    out = plat::Vec3(h.x / h.w, h.y / h.w, h.z / h.w);
    return true;
  };
  // What could take that shadow: the points on the light's rays through the grown
  // footprint, from the caster's nearest depth on, down to the lowest receiver. The
  // rays must go down for that to end; the hull of the ends bounds it.
  plat::Vec3 hull[8];
  for (int k = 0; k < 4; ++k) {
    const float x = k & 1 ? x1 : x0, y = k & 2 ? y1 : y0;
    plat::Vec3 from, further;
    if (!unproject(x, y, zNear, from) || !unproject(x, y, 1.0f, further)) return false;
    const plat::Vec3 along = further - from;
    if (!(along.y < 0.0f)) return false;
    const float t = std::max((lowestReceiverY - from.y) / along.y, 0.0f);
    hull[2 * k] = from;
    hull[2 * k + 1] = from + along * t;
  }
  // Inside an earlier split's map (in front of its light, within its x, y bounds and
  // short of its far depth, with a little room for rounding), a lookup stops there.
  constexpr float kInset = 0.99f;
  for (int j = 0; j < earlierCount; ++j) {
    bool inside = true;
    for (int i = 0; i < 8 && inside; ++i) {
      const plat::Vec4 c = plat::Transform(hull[i], earlier[j]);
      inside = c.w > 1e-6f && std::fabs(c.x) <= kInset * c.w && std::fabs(c.y) <= kInset * c.w &&
               c.z <= kInset * c.w;
    }
    if (inside) return true;
  }
  return false;
}

bool LightViewMissesFrustum(const plat::Mat4& lightView, const plat::Mat4& lightProjection,
                            const plat::Mat4& cameraViewProjection,
                            const plat::Plane cameraFrustum[6]) {
  const plat::Mat4 light = plat::Multiply(lightView, lightProjection);
  // The camera frustum's corners in the light's clip space, against the light's
  // bounds: a lookup behind the light (w <= 0) finds nothing either, which the
  // x and y bounds cover, as -w <= x <= w holds for no point with w < 0.
  plat::Mat4 cameraInverse;
  if (plat::Inverse(cameraViewProjection, cameraInverse)) {
    plat::Vec3 ndc[8];
    BoxCorners(plat::Vec3(-1.0f, -1.0f, 0.0f), plat::Vec3(1.0f, 1.0f, 1.0f), ndc);
    plat::Vec4 clip[8];
    bool finite = true;
    for (int i = 0; i < 8 && finite; ++i) {
      const plat::Vec4 h = plat::Transform(ndc[i], cameraInverse);
      if (!(std::fabs(h.w) > 1e-12f)) {
        finite = false;
        break;
      }
      const plat::Vec3 world(h.x / h.w, h.y / h.w, h.z / h.w);
      clip[i] = plat::Transform(world, light);
    }
    if (finite && AllOutsideOneClipBound(clip, 8, false)) return true;
  }
  // The region the lookups read, against the camera's planes: for a perspective
  // light the pyramid from its eye to the four corners of its far plane.
  const bool perspective =
      std::fabs(lightProjection.m[2][3]) > 1e-6f && std::fabs(lightProjection.m[3][3]) < 1e-6f;
  plat::Mat4 lightInverse, viewInverse;
  if (!perspective || !plat::Inverse(light, lightInverse) || !plat::Inverse(lightView, viewInverse))
    return false;
  plat::Vec3 region[5];
  region[0] = plat::Vec3(viewInverse.m[3][0], viewInverse.m[3][1], viewInverse.m[3][2]);
  for (int i = 0; i < 4; ++i) {
    const plat::Vec4 h =
        plat::Transform(plat::Vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, 1.0f), lightInverse);
    if (!(std::fabs(h.w) > 1e-12f)) return false;
    region[i + 1] = plat::Vec3(h.x / h.w, h.y / h.w, h.z / h.w);
  }
  for (int p = 0; p < 6; ++p) {
    const plat::Plane& plane = cameraFrustum[p];
    bool allOutside = true;
    for (int i = 0; i < 5 && allOutside; ++i)
      allOutside =
          plane.a * region[i].x + plane.b * region[i].y + plane.c * region[i].z + plane.d < 0.0f;
    if (allOutside) return true;
  }
  return false;
}

}  // namespace gfx
}  // namespace vd
