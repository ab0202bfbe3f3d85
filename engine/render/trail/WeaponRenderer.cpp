/*
 * Builds a ribbon trail behind a weapon from two animated bone positions. CTrailRing keeps vertex
 * pairs in a circular array. Each Update pulls per-substep bone samples from the owner's animator
 * and appends one pair per sample. It then recolours the whole ring so alpha and u rise from the
 * oldest pair to the newest, and copies it oldest-first into a dynamic vertex buffer whose subset
 * is sized to the valid vertex count. Load must set segment_count_max before Init, since Init only
 * looks up the mesh when that count is positive. Checkpoint save and load copy the fields into a
 * spare instance and back, keeping owner and checkpoint links.
 */
#include "engine/render/trail/WeaponRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/objects/GameObject.h"
#include "engine/render/buffers/VertexBufferDyn.h"
#include "engine/render/manager/RenderManager.h"

namespace vd {
namespace gfx {

namespace {

using TrailBuffer = CVertexBufferDyn<COLORED_TEXTURED_VERTEX>;

// A missing node or attribute yields an empty string, so callers can parse or assign the result
// without null checks.
const char* Attr(const rapidxml::xml_node<>* node, const char* name) {
  const rapidxml::xml_attribute<>* a = node ? node->first_attribute(name) : nullptr;
  return a ? a->value() : "";
}

}  // namespace

// --- Ring -----------------------------------------------------------------------

void CTrailRing::Resize(int32_t segmentMax) {
  // One pair per segment plus one extra pair: segmentMax 10 gives 22 vertices, or 11 pairs. Zero
  // or a negative value leaves an empty ring that AddSample ignores.
  m_capacity = segmentMax > 0 ? 2 * segmentMax + 2 : 0;
  m_vertices.assign(static_cast<size_t>(m_capacity), COLORED_TEXTURED_VERTEX());
  Clear();
}

void CTrailRing::AddSample(plat::Vec3 p1, plat::Vec3 p2, float width) {
  if (m_capacity <= 0) return;
  const plat::Vec3 mid = (p1 + p2) * 0.5f;
  // With a width, the endpoints are rebuilt on the same line through the midpoint, width apart. A
  // zero-length pair gets the y axis, so the division below never divides by zero.
  if (width != 0.0f) {
    plat::Vec3 d = p1 - p2;
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = plat::Vec3(0.0f, 1.0f, 0.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = d / length;
    p1 = mid + d * (width * 0.5f);
    p2 = mid - d * (width * 0.5f);
  }
  // This u is provisional; Fade rewrites it by age after each batch of samples.
  const float u = static_cast<float>(m_valid) / static_cast<float>(m_capacity);
  COLORED_TEXTURED_VERTEX& a = m_vertices[static_cast<size_t>(m_write)];
  COLORED_TEXTURED_VERTEX& b = m_vertices[static_cast<size_t>(m_write + 1)];
  a.position = p1;
  a.color = 0xFFFFFFFFu;
  a.uv0 = plat::Vec2(u, 0.0f);
  b.position = p2;
  b.color = 0xFFFFFFFFu;
  b.uv0 = plat::Vec2(u, 1.0f);
  // m_valid stops at capacity; after that, each new pair overwrites the oldest one at m_write.
  m_valid = std::min(m_valid + 2, m_capacity);
  m_last1 = p1;
  m_last2 = p2;
  m_lastMid = mid;
  m_write = (m_write + 2) % m_capacity;
}

void CTrailRing::Fade() {
  if (m_valid <= 0) return;
  // While the ring is filling, m_write equals m_valid and this gives 0. Once it is full, m_valid
  // equals capacity and this gives m_write. Either way, j starts at the oldest pair.
  int32_t j = m_write % m_valid;
  for (int32_t k = 0; k < m_valid; k += 2) {
    // Alpha grows from oldest to newest. With 22 valid vertices the oldest pair gets 0 and the
    // newest gets 20*255/22 = 231, so the tail fades out.
    const uint32_t alpha = static_cast<uint32_t>(k * 255 / m_valid);
    const float u = static_cast<float>(k) / static_cast<float>(m_valid);
    for (int32_t v : {j, j + 1}) {
      COLORED_TEXTURED_VERTEX& vertex = m_vertices[static_cast<size_t>(v)];
      vertex.color = (alpha << 24) | 0x00FFFFFFu;
      vertex.uv0.x = u;
    }
    j = (j + 2) % m_valid;
  }
}

void CTrailRing::CopyOldestFirst(COLORED_TEXTURED_VERTEX* out) const {
  if (m_valid <= 0 || !out) return;
  // Same oldest-pair start as Fade, so out[0] and out[1] are the oldest pair and the last two
  // entries are the newest.
  const int32_t start = m_write % m_valid;
  for (int32_t n = 0; n < m_valid; ++n)
    out[n] = m_vertices[static_cast<size_t>((start + n) % m_valid)];
}

// --- Renderer -------------------------------------------------------------------

const CStringHash& CWeaponRenderer::GetClassName() {
  static const CStringHash name("CWeaponRenderer");
  return name;
}

CWeaponRenderer::CWeaponRenderer() = default;

CWeaponRenderer::~CWeaponRenderer() {
  // The player's registers its threshold with the debugging tools.
  if (utl::CLogSinkHolder* sinks = utl::GetLogSinks())
    sinks->RemoveDebugVariable(&m_velocityThreshold);
  if (!IsCheckPointCopy()) Reset();
}

CWeaponRenderer& CWeaponRenderer::operator=(const CWeaponRenderer& other) {
  if (this == &other) return *this;
  CRenderer::operator=(other);
  m_animator = other.m_animator;
  m_mesh = other.m_mesh;
  m_ring = other.m_ring;
  m_velocityThreshold = other.m_velocityThreshold;
  m_segmentMax = other.m_segmentMax;
  m_bone1 = other.m_bone1;
  m_bone2 = other.m_bone2;
  m_width = other.m_width;
  m_loggedUndrawable = other.m_loggedUndrawable;
  return *this;
}

void CWeaponRenderer::CopyFrom(const obj::IComponent& source) {
  // Self-copies and components of another type are ignored.
  if (source.GetType() != GetType() || &source == this) return;
  // Owner and checkpoint links belong to this instance, not to the source, so they are saved
  // around the assignment and put back.
  obj::CGameObject* owner = m_owner;
  obj::IComponent* copy = m_checkPointCopy;
  const uint8_t isCopy = m_isCheckPointCopy;
  const uint8_t saved = m_checkPointSaved;
  *this = static_cast<const CWeaponRenderer&>(source);
  m_owner = owner;
  m_checkPointCopy = copy;
  m_isCheckPointCopy = isCopy;
  m_checkPointSaved = saved;
}

void CWeaponRenderer::SaveCheckPoint() {
  if (m_isCheckPointCopy) return;
  // The copy is made on the first save and reused afterwards. It is marked as a copy, so its
  // destructor skips Reset and it never saves a checkpoint of its own.
  if (!m_checkPointCopy) SetCheckPointCopy(new CWeaponRenderer());
  auto& copy = static_cast<CWeaponRenderer&>(*m_checkPointCopy);
  copy = *this;
  copy.m_isCheckPointCopy = 1;
  copy.m_checkPointCopy = nullptr;
  copy.m_checkPointSaved = 0;
  m_checkPointSaved = 1;
}

void CWeaponRenderer::LoadCheckPoint() {
  if (m_isCheckPointCopy || !m_checkPointCopy || !m_checkPointSaved) return;
  const auto& saved = static_cast<const CWeaponRenderer&>(*m_checkPointCopy);
  // The enabled state is applied through SetEnabled before the fields are copied, so the base
  // renderer's enable handling runs. The saved ring then replaces whatever that call cleared.
  SetEnabled(saved.m_enabled != 0, true);
  OnBeforeRestore();
  obj::IComponent* copy = m_checkPointCopy;
  obj::CGameObject* owner = m_owner;
  *this = saved;
  m_checkPointCopy = copy;
  m_isCheckPointCopy = 0;
  // Stays 1, so the same checkpoint can be loaded again.
  m_checkPointSaved = 1;
  m_owner = owner;
  OnAfterRestore();
}

void CWeaponRenderer::Load(rapidxml::xml_node<>* element) {
  CRenderer::Load(element);
  if (!element) return;
  for (rapidxml::xml_node<>* key = element->first_node("key"); key;
       key = key->next_sibling("key")) {
    const char* value = Attr(key, "value");
    switch (ComputeHash(Attr(key, "name"))) {
      case ComputeHash("segment_count_max"): {
        // Past the int range a count is held like any other too large one, not
        // wrapped to a small number.
        float read = 0.0f;
        if (!utl::ParseFloat(value, read)) {
          utl::LogPrintf("Weapon trail %s: segment_count_max \"%s\" is not a number; ignored\n",
                         GetMeshName().c_str(), value);
          break;
        }
        // A negative value is held to 0, which leaves the ring empty and makes CanDraw refuse the
        // trail.
        const int n = utl::ClampToInt(read);
        m_segmentMax = std::clamp(n, 0, kMaxSegments);
        if (n != m_segmentMax) {
          utl::LogPrintf("Weapon trail %s: segment_count_max %s held to %d\n", GetMeshName().c_str(),
                         value, m_segmentMax);
        }
        m_ring.Resize(m_segmentMax);
        if (GetRenderType() == kRenderTypeDynamic && m_segmentMax > 0) {
          if (CRenderManager* manager = CRenderManager::GetInstance())
            manager->CreateDynamicMesh(GetMeshName(), static_cast<uint32_t>(m_ring.Capacity()));
        }
        break;
      }
      case ComputeHash("velocity_threshold"):
        // atof gives 0 for text that is not a number, with no log, unlike segment_count_max.
        m_velocityThreshold = static_cast<float>(std::atof(value));
        break;
      case ComputeHash("bones"):
        m_bone1 = Attr(key, "bone1");
        m_bone2 = Attr(key, "bone2");
        break;
      case ComputeHash("width"):
        m_width = static_cast<float>(std::atof(value));
        break;
      default:
        break;
    }
  }
}

bool CWeaponRenderer::CanDraw() {
  if (m_segmentMax > 0 && m_mesh) return true;
  // The flag limits the message to one per component until Reset clears it.
  if (!m_loggedUndrawable) {
    m_loggedUndrawable = 1;
    utl::LogPrintf("Weapon trail %s of %s: %s; not drawn\n", GetMeshName().c_str(),
                   GetOwner() ? GetOwner()->GetNameText() : "?",
                   m_segmentMax <= 0 ? "no segment_count_max" : "its mesh is missing");
  }
  return false;
}

void CWeaponRenderer::RefreshSubset() {
  auto* buffer = dynamic_cast<CVertexBufferBase*>(m_mesh);
  if (!buffer) return;
  const int32_t valid = m_ring.ValidCount();
  SSubset subset;
  subset.id = 0;
  subset.firstTriangle = 0;
  // Each vertex past the first two adds a triangle: 22 valid vertices give 20 triangles, and fewer
  // than three give none.
  subset.triangleCount = std::clamp(valid - 2, 0, std::max(0, m_ring.Capacity() - 2));
  subset.vertexSpan = static_cast<uint32_t>(valid);
  subset.firstVertex = 0;
  buffer->SetSubsets({subset});
}

bool CWeaponRenderer::Init() {
  obj::CGameObject* owner = GetOwner();
  m_animator = owner ? owner->GetComponent<anm::CAnimator>() : nullptr;
  CRenderManager* manager = CRenderManager::GetInstance();
  m_mesh = manager && m_segmentMax > 0 ? manager->FindMesh(GetMeshName()) : nullptr;
  RefreshSubset();
  const bool result = CRenderer::Init();
  SetCastShadow(false);
  if (m_animator) {
    // Sub-stepping at kSampleStep gives several bone samples per frame, and each one becomes a
    // pair in AddSamples.
    m_animator->subStepping = 1;
    m_animator->subStepTime = kSampleStep;
    if (!m_bone1.empty()) m_animator->AddSampledBone(m_bone1.c_str());
    if (!m_bone2.empty()) m_animator->AddSampledBone(m_bone2.c_str());
  }
  if (owner && std::strcmp(owner->GetNameText(), "player") == 0) {
    if (utl::CLogSinkHolder* sinks = utl::GetLogSinks())
      sinks->AddDebugVariable("velocity_threshold", &m_velocityThreshold, 2, m_velocityThreshold);
  }
  // Called here only for its one-time log of why the trail won't draw; the result is not used.
  CanDraw();
  return result;
}

void CWeaponRenderer::Restart() {
  m_ring.Clear();
  RefreshSubset();
}

void CWeaponRenderer::SetEnabled(bool enabled, bool fromCheckPoint) {
  if (enabled == IsEnabled()) return;
  CRenderer::SetEnabled(enabled, fromCheckPoint);
  // Only a real change of state gets here, and it empties the trail so drawing starts afresh.
  Restart();
}

void CWeaponRenderer::AddSamples(const std::vector<plat::Vec3>& first,
                                 const std::vector<plat::Vec3>& second) {
  const size_t n = std::min(first.size(), second.size());
  // Extra samples in the longer list are dropped, so a bone with no samples means nothing is
  // added.
  for (size_t i = 0; i < n; ++i) m_ring.AddSample(first[i], second[i], m_width);
  m_ring.Fade();
  if (auto* buffer = dynamic_cast<TrailBuffer*>(m_mesh)) {
    if (COLORED_TEXTURED_VERTEX* out = buffer->Vertices()) {
      // The copy is skipped when the buffer holds fewer vertices than the ring, for example with a
      // mesh not created from this segment count.
      if (static_cast<int32_t>(buffer->GetVertexCount()) >= m_ring.ValidCount())
        m_ring.CopyOldestFirst(out);
    }
  }
  RefreshSubset();
}

bool CWeaponRenderer::Update(float dt) {
  CRenderer::Update(dt);
  // When the trail is not drawable, nothing is sampled and no mesh is queued.
  if (!CanDraw()) return true;
  static const std::vector<plat::Vec3> kNone;
  const std::vector<plat::Vec3>* first =
      m_animator ? m_animator->GetBoneSamples(m_bone1.c_str()) : nullptr;
  const std::vector<plat::Vec3>* second =
      m_animator ? m_animator->GetBoneSamples(m_bone2.c_str()) : nullptr;
  AddSamples(first ? *first : kNone, second ? *second : kNone);
  // Queued on every drawable update, so the buffer picks up the vertices just copied.
  if (CRenderManager* manager = CRenderManager::GetInstance()) manager->QueueRecreation(m_mesh);
  return true;
}

void CWeaponRenderer::Reset() {
  CRenderer::Reset();
  // 3.0 is the default threshold. Reset also runs from the destructor for any instance that is not
  // a checkpoint copy.
  m_velocityThreshold = 3.0f;
  m_segmentMax = 0;
  m_width = 0.0f;
  m_ring.Resize(0);
  m_mesh = nullptr;
  m_animator = nullptr;
  m_loggedUndrawable = 0;
}

void RegisterWeaponRendererFactory(utl::FactoryMap<obj::IComponent>& makers) {
  utl::RegisterFactoryMaker<CWeaponRenderer, obj::IComponent>(makers);
}

}  // namespace gfx
}  // namespace vd
