/*
 * Converts the first submesh of a cal3d core mesh into a flat skin source, checks it against the
 * limits of a skinned vertex buffer, and uploads bone matrices to an effect. ReadSkinSource fills
 * the source with positions, normals, optional texture coordinates and tangents, bone influences
 * and triangle indices. CSkinPalette::CheckSource validates that source. On success it stores the
 * ascending list of bone ids the mesh uses and whether the mesh is a closed surface wound to
 * enclose positive volume. SetBones then stages one entry per palette bone, in palette order, and
 * uploads them as "gBones".
 */
#include "engine/render/buffers/SkinVertexBuffer.h"

#include <cal3d/bone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/skeleton.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "engine/core/Log.h"
#include "platform/fx/Effect.h"

namespace vd {
namespace gfx {

bool ReadSkinSource(CalCoreMesh* coreMesh, uint32_t skeletonBoneCount, const char* name,
                    SSkinSource& out) {
  // The source is reset first, so a failed read leaves an empty source rather than the previous
  // mesh's data.
  out = SSkinSource();
  out.skeletonBoneCount = skeletonBoneCount;
  // Only submesh 0 is read; any further submeshes are ignored.
  CalCoreSubmesh* submesh =
      coreMesh && coreMesh->getCoreSubmeshCount() > 0 ? coreMesh->getCoreSubmesh(0) : nullptr;
  if (!submesh) {
    utl::LogPrintf("Skinned mesh %s has no submesh\n", name ? name : "");
    return false;
  }
  const std::vector<CalCoreSubmesh::Vertex>& vertices = submesh->getVectorVertex();
  const auto& texCoords = submesh->getVectorVectorTextureCoordinate();
  const auto& tangents = submesh->getVectorVectorTangentSpace();
  // Texture coordinates and tangents count only when set 0 covers every vertex; otherwise those
  // vertex fields keep their defaults.
  out.hasTexCoords = !texCoords.empty() && texCoords[0].size() >= vertices.size();
  out.hasTangents =
      submesh->isTangentsEnabled(0) && !tangents.empty() && tangents[0].size() >= vertices.size();
  out.vertices.resize(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const CalCoreSubmesh::Vertex& in = vertices[i];
    SSkinSourceVertex& v = out.vertices[i];
    v.position = Vec3(in.position.x, in.position.y, in.position.z);
    v.normal = Vec3(in.normal.x, in.normal.y, in.normal.z);
    if (out.hasTexCoords) v.uv = Vec2(texCoords[0][i].u, texCoords[0][i].v);
    if (out.hasTangents) {
      const CalCoreSubmesh::TangentSpace& t = tangents[0][i];
      v.tangent = Vec4(t.tangent.x, t.tangent.y, t.tangent.z, t.crossFactor);
    }
    v.influences.reserve(in.vectorInfluence.size());
    for (const CalCoreSubmesh::Influence& influence : in.vectorInfluence)
      v.influences.push_back({influence.boneId, influence.weight});
  }
  const std::vector<CalCoreSubmesh::Face>& faces = submesh->getVectorFace();
  out.indices.reserve(faces.size() * 3);
  for (const CalCoreSubmesh::Face& face : faces)
    for (int k = 0; k < 3; ++k) out.indices.push_back(static_cast<uint32_t>(face.vertexId[k]));
  return true;
}

std::vector<int32_t> BuildSkinPalette(const SSkinSource& source) {
  // The set removes duplicates and sorts the ids, so the palette is ascending and CheckSource can
  // range-check it by its two ends.
  std::set<int32_t> used;
  for (const SSkinSourceVertex& vertex : source.vertices)
    for (const SSkinInfluence& influence : vertex.influences) used.insert(influence.boneId);
  return std::vector<int32_t>(used.begin(), used.end());
}

bool CSkinPalette::CheckSource(const SSkinSource& source, const char* name) {
  name = name ? name : "";
  // Seven indices, for example, give two triangles with one index left over, and the mesh is
  // refused.
  const size_t triangles = source.indices.size() / 3;
  if (triangles == 0 || source.indices.size() % 3 != 0) {
    utl::LogPrintf("Skinned mesh %s refused: no whole triangle\n", name);
    return false;
  }
  if (triangles > kMaxSkinTriangles) {
    utl::LogPrintf("Skinned mesh %s refused: %zu triangles, at most %u\n", name, triangles,
                   unsigned(kMaxSkinTriangles));
    return false;
  }
  if (!source.hasTexCoords) {
    utl::LogPrintf("Skinned mesh %s refused: no texture coordinates\n", name);
    return false;
  }
  // Indices are 16-bit: a vertex past 65535 could not be addressed.
  if (source.vertices.size() > 65536) {
    utl::LogPrintf("Skinned mesh %s refused: %zu vertices, 16-bit indices address 65536\n", name,
                   source.vertices.size());
    return false;
  }
  for (uint32_t index : source.indices) {
    if (index >= source.vertices.size()) {
      utl::LogPrintf("Skinned mesh %s refused: vertex index %u past %zu vertices\n", name, index,
                     source.vertices.size());
      return false;
    }
  }
  std::vector<int32_t> palette = BuildSkinPalette(source);
  // Because the palette is sorted, testing the smallest and largest ids covers every bone id in
  // it.
  if (!palette.empty() &&
      (palette.front() < 0 || uint32_t(palette.back()) >= source.skeletonBoneCount)) {
    const int32_t bad = palette.front() < 0 ? palette.front() : palette.back();
    utl::LogPrintf("Skinned mesh %s refused: bone %d outside the skeleton's %u bones\n", name, bad,
                   unsigned(source.skeletonBoneCount));
    return false;
  }
  if (palette.size() > kMaxPaletteBones) {
    utl::LogPrintf("Skinned mesh %s refused: %zu bones, the palette holds %u\n", name,
                   palette.size(), unsigned(kMaxPaletteBones));
    return false;
  }
  m_palette = std::move(palette);
  // This is reached only after every check passes, so a refused source leaves the stored palette
  // unchanged.
  m_closedOutward = IsClosedOutward(source);
  return true;
}

bool IsClosedOutward(const SSkinSource& source) {
  const size_t triangles = source.indices.size() / 3;
  if (triangles == 0) return false;
  // Seams repeat a position with other texture coordinates: one id per position.
  std::map<std::tuple<float, float, float>, uint32_t> ids;
  // Vertices that share an exact position get one id: two vertices at (0,0,0) with different
  // texture coordinates both map to id 0.
  std::vector<uint32_t> welded(source.vertices.size());
  for (size_t i = 0; i < source.vertices.size(); ++i) {
    const Vec3& p = source.vertices[i].position;
    welded[i] = ids.emplace(std::make_tuple(p.x, p.y, p.z), uint32_t(ids.size())).first->second;
  }
  // +1 for an edge walked one way, -1 the other: a closed surface sums to 0 on each.
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  double volume = 0.0;
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t* f = &source.indices[t * 3];
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = welded[f[k]], b = welded[f[(k + 1) % 3]];
      // An edge between two copies of the same position has no length and is not counted.
      if (a == b) continue;
      // For example, a triangle walking 3→5 adds +1 and its neighbour walking 5→3 adds -1, so the
      // shared edge sums to 0.
      edges[{std::min(a, b), std::max(a, b)}] += a < b ? 1 : -1;
    }
    const Vec3& p = source.vertices[f[0]].position;
    const Vec3& q = source.vertices[f[1]].position;
    const Vec3& r = source.vertices[f[2]].position;
    // The scalar triple product p·(q×r) is six times the signed volume of the tetrahedron spanned
    // with the origin. Summed over a closed surface, it is positive for only one winding
    // direction.
    volume += double(p.x) * (double(q.y) * r.z - double(q.z) * r.y) -
              double(p.y) * (double(q.x) * r.z - double(q.z) * r.x) +
              double(p.z) * (double(q.x) * r.y - double(q.y) * r.x);
  }
  for (const auto& edge : edges)
    if (edge.second != 0) return false;
  return volume > 0.0;
}

uint32_t CSkinPalette::StageBones(CalSkeleton* skeleton, float* staging) const {
  const size_t boneCount = skeleton ? skeleton->getVectorBone().size() : 0;
  uint32_t written = 0;
  // The kMaxPaletteBones bound keeps writes inside the staging array that SetBones allocates.
  for (size_t k = 0; k < m_palette.size() && k < kMaxPaletteBones; ++k) {
    float* out = staging + kFloatsPerBone * k;
    const int32_t id = m_palette[k];
    // An id outside the skeleton, or a null skeleton, gets an identity entry, so the shader still
    // receives one full entry per palette slot.
    CalBone* bone = id >= 0 && size_t(id) < boneCount ? skeleton->getBone(id) : nullptr;
    if (bone) {
      const CalMatrix& m = bone->getTransformMatrix();
      const CalVector& t = bone->getTranslationBoneSpace();
      // Each entry holds the nine matrix terms in this order, followed by the bone-space
      // translation.
      const float values[kFloatsPerBone] = {m.dxdx, m.dydx, m.dzdx, m.dxdy, m.dydy, m.dzdy,
                                            m.dxdz, m.dydz, m.dzdz, t.x,    t.y,    t.z};
      std::copy(values, values + kFloatsPerBone, out);
    } else {
      const float identity[kFloatsPerBone] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
      std::copy(identity, identity + kFloatsPerBone, out);
    }
    // The count is in floats, not bones: three bones give 3 × kFloatsPerBone.
    written += kFloatsPerBone;
  }
  return written;
}

void CSkinPalette::SetBones(plat::fx::Effect* effect, CalSkeleton* skeleton) const {
  if (!effect) return;
  const plat::fx::Handle handle = effect->GetParameterByName("gBones");
  // An effect without a "gBones" parameter receives nothing.
  if (!handle) return;
  float staging[kMaxPaletteBones * kFloatsPerBone];
  const uint32_t count = StageBones(skeleton, staging);
  // A palette with no bones stages zero floats, and nothing is uploaded.
  if (count) effect->SetFloatArray(handle, staging, count);
}

}  // namespace gfx
}  // namespace vd
