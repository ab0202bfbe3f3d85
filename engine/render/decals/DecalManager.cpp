/*
 * Implements the decal manager. Init reads the parameter file, sizes the slot pool and the pending
 * lists, and, given a device, builds the declaration, unit sphere, dynamic instance buffer and
 * noise volume. Main-thread calls change slots or queue slot indices under m_lock, then raise the
 * change flag. On the render thread, Commit applies removals before adds, and UpdateInstanceBuffer
 * packs the used slots into m_staging and copies them into the instance buffer. Render sets the
 * effect values, ages the decals (queuing expired ones) and draws the sphere instanced once per
 * live instance.
 */
#include "engine/render/decals/DecalManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <luabind/luabind.hpp>

#include "engine/core/Log.h"
#include "engine/core/StringHash.h"
#include "engine/core/Utils.h"
#include "engine/core/XmlFile.h"
#include "engine/render/frame/CameraView.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/manager/Shader.h"
#include "engine/render/noise/LatticeNoise.h"
#include "engine/script/ScriptManager.h"
#include "platform/crt/Crt.h"
#include "platform/fx/Effect.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Sphere.h"

namespace vd {
namespace gfx {

namespace {

// Enters the section on construction and leaves it on destruction, so every return path releases
// m_lock.
class CGuard {
public:
  explicit CGuard(plat::CriticalSection& section) : m_section(section) { m_section.Enter(); }
  ~CGuard() { m_section.LeaveFair(); }

private:
  plat::CriticalSection& m_section;
};

// Nulls the pointer after releasing it, so a second call on the same resource does nothing.
template <class T>
void ReleaseResource(T*& resource) {
  if (resource) resource->Release();
  resource = nullptr;
}

// The instance stream of the pass: stream 0 the sphere, stream 1 one SDecalInstance
// per slot.
const plat::gpu::VertexElement kDeclaration[] = {
    {0, 0, plat::gpu::kDeclFloat3, 0, plat::gpu::kUsagePosition, 0},
    {0, 12, plat::gpu::kDeclFloat3, 0, plat::gpu::kUsageNormal, 0},
    {1, 0, plat::gpu::kDeclShort2, 0, plat::gpu::kUsageTexCoord, 0},
    {1, 4, plat::gpu::kDeclFloat3, 0, plat::gpu::kUsagePosition, 1},
    {1, 16, plat::gpu::kDeclFloat1, 0, plat::gpu::kUsageTexCoord, 1},
    {1, 20, plat::gpu::kDeclFloat3, 0, plat::gpu::kUsageTexCoord, 2},
    {1, 32, plat::gpu::kDeclColor, 0, plat::gpu::kUsageColor, 1},
    plat::gpu::kDeclEnd,
};

}  // namespace

// Registering here makes the newest manager the one GetInstance returns to the Lua bindings.
CDecalManager::CDecalManager() { SetInstance(this); }

// Shutdown releases the device objects and empties the pool before this manager stops being the
// instance.
CDecalManager::~CDecalManager() {
  Shutdown();
  ClearInstance(this);
}

// With a render manager attached, the flag is its decalsChanged, which Commit clears; otherwise it
// is m_changed.
void CDecalManager::MarkChanged() {
  if (m_renderManager)
    m_renderManager->decalsChanged = true;
  else
    m_changed = true;
}

// The parameters must be read first: m_decalsMax and m_volumeSize size the slots, the staging
// vector, the instance buffer and the noise volume. A missing file leaves decalsMax at 0, which
// gives an empty pool and no instance buffer.
bool CDecalManager::Init(CRenderManager* renderManager, plat::gpu::Device* device,
                         const char* paramsFile) {
  m_renderManager = renderManager;
  m_device = device;
  LoadParams(paramsFile);
  {
    CGuard guard(m_lock);
    m_slots.assign(static_cast<size_t>(m_decalsMax), SDecal());
    m_pendingAdds.clear();
    m_pendingRemovals.clear();
    // ClearDecals may queue every slot on top of the adds: room for both, so that
    // neither list grows while decals are placed.
    m_pendingAdds.reserve(static_cast<size_t>(m_decalsMax));
    m_pendingRemovals.reserve(2 * static_cast<size_t>(m_decalsMax));
    m_staging.assign(static_cast<size_t>(m_decalsMax), SDecalInstance());
  }
  if (m_device) {
    if (!plat::gpu::Succeeded(m_device->CreateVertexDeclaration(kDeclaration, &m_declaration)))
      utl::LogPrintf("Decals: the instance declaration could not be made\n");
    // The CPU copy of the sphere only supplies the vertex and face counts for the draw call;
    // CreateSphere builds the GPU buffers with the same radius, slices and stacks. If generation
    // fails, both counts stay 0.
    plat::gpu::SphereMesh sphere;
    if (plat::gpu::GenerateSphere(1.0f, kSphereSlices, kSphereStacks, &sphere)) {
      m_sphereVertexCount = static_cast<uint32_t>(sphere.vertices.size());
      m_sphereFaceCount = static_cast<uint32_t>(sphere.indices.size() / 3);
    }
    if (!plat::gpu::Succeeded(plat::gpu::CreateSphere(m_device, 1.0f, kSphereSlices, kSphereStacks,
                                                       &m_sphereVertices, &m_sphereIndices)))
      utl::LogPrintf("Decals: the sphere could not be made\n");
    CreateInstanceBuffer();
  }
  // Runs even without a device: it fills the staging vector and reports liveDecals, and skips the
  // GPU copy while m_instances is null.
  UpdateInstanceBuffer();
  if (m_device) CreateNoiseVolume();
  return true;
}

// Reads each key under decals_params as an id and value pair matched by hash; unknown ids are
// ignored and a missing value reads as an empty text. A file without decals_params keeps every
// default and still returns true.
bool CDecalManager::LoadParams(const char* path) {
  utl::CXmlFile file;
  const utl::CXmlFile::EResult result = file.Load(path);
  if (result == utl::CXmlFile::EResult::Missing) return false;
  if (result == utl::CXmlFile::EResult::Malformed) {
    utl::LogPrintf("Decals: %s is not valid XML (%s); no decals\n", path, file.Error().c_str());
    return false;
  }
  const rapidxml::xml_node<>* root = file.Document().first_node("decals_params");
  if (!root) {
    utl::LogPrintf("Decals: %s has no decals_params; no decals\n", path);
    return true;
  }
  for (const rapidxml::xml_node<>* key = root->first_node("key"); key; key = key->next_sibling()) {
    const rapidxml::xml_attribute<>* idAttr = key->first_attribute("id");
    const rapidxml::xml_attribute<>* valueAttr = key->first_attribute("value");
    // A key without an id, or with an empty one, is skipped.
    if (!idAttr || !idAttr->value()[0]) continue;
    const char* value = valueAttr ? valueAttr->value() : "";
    // The float parameters use atof, so a text that is no number becomes 0 without a log line.
    const float number = static_cast<float>(std::atof(value));
    // A count: its fraction cut, and a number past the int range held like any other
    // too large one, not wrapped. False for a text that is no number.
    auto count = [&](const char* name, int& n) {
      float read = 0.0f;
      if (utl::ParseFloat(value, read)) {
        n = utl::ClampToInt(read);
        return true;
      }
      utl::LogPrintf("Decals: %s: %s \"%s\" is not a number; ignored\n", path, name, value);
      return false;
    };
    int n = 0;
    switch (ComputeHash(idAttr->value())) {
      case ComputeHash("decals_max"): {
        if (!count("decals_max", n)) break;
        // Examples: decals_max "5000" becomes 4096 and "-3" becomes 0, each logged; "12.7" becomes
        // 12 with no log, because the cut count equals the clamped one.
        m_decalsMax = std::clamp(n, 0, kMaxDecals);
        if (n != m_decalsMax)
          utl::LogPrintf("Decals: %s: decals_max %s held to %d\n", path, value, m_decalsMax);
        break;
      }
      case ComputeHash("volume_texture_size"): {
        if (!count("volume_texture_size", n)) break;
        // The edge is held to 1..256: "0" gives 1 and "300" gives 256, each logged.
        m_volumeSize = std::clamp(n, 1, kMaxVolumeSize);
        if (n != m_volumeSize)
          utl::LogPrintf("Decals: %s: volume_texture_size %s held to %d\n", path, value,
                         m_volumeSize);
        break;
      }
      // The octave count is stored as a float and passed to FractalNoise as read.
      case ComputeHash("noise3d_factor"): noiseFactor = number; break;
      case ComputeHash("noise3d_octaves"): noiseOctaves = number; break;
      case ComputeHash("noise3d_frequency"): noiseFrequency = number; break;
      case ComputeHash("noise3d_persistence"): noisePersistence = number; break;
      case ComputeHash("noise3d_lacunarity"): noiseLacunarity = number; break;
      case ComputeHash("factor"): factor = number; break;
      default: break;
    }
  }
  return true;
}

// The m_instances check makes repeated calls harmless, so OnResetDevice can rebuild only what
// OnLostDevice released. The size is decalsMax × 36 bytes; for example, 4096 decals need 147456
// bytes.
void CDecalManager::CreateInstanceBuffer() {
  if (!m_device || m_decalsMax <= 0 || m_instances) return;
  if (!plat::gpu::Succeeded(m_device->CreateVertexBuffer(
          static_cast<uint32_t>(m_decalsMax) * sizeof(SDecalInstance),
          plat::gpu::kUsageDynamic | plat::gpu::kUsageWriteOnly, 0, plat::gpu::kPoolDefault,
          &m_instances))) {
    m_instances = nullptr;
    utl::LogPrintf("Decals: the instance buffer of %d decals could not be made\n", m_decalsMax);
  }
}

// Fills an A8 cube of edge³ bytes in the managed pool, which OnLostDevice leaves alone. Each texel
// is sampled at its centre: with edge 128, x = 0 gives u = 0.5/128.
void CDecalManager::CreateNoiseVolume() {
  const uint32_t edge = static_cast<uint32_t>(m_volumeSize);
  if (!plat::gpu::Succeeded(m_device->CreateVolumeTexture(edge, edge, edge, 1, 0, plat::gpu::kFmtA8,
                                                          plat::gpu::kPoolManaged, &m_noise))) {
    m_noise = nullptr;
    utl::LogPrintf("Decals: the noise volume could not be made\n");
    return;
  }
  plat::gpu::LockedBox box{};
  if (!plat::gpu::Succeeded(m_noise->LockBox(0, &box, nullptr, 0))) return;
  SFractalNoiseState state;
  auto* bytes = static_cast<uint8_t*>(box.bits);
  for (uint32_t z = 0; z < edge; ++z) {
    for (uint32_t y = 0; y < edge; ++y) {
      // Row and slice starts come from the pitches the lock returned, since they may be wider than
      // edge bytes.
      uint8_t* row = bytes + z * static_cast<uint32_t>(box.slicePitch) +
                     y * static_cast<uint32_t>(box.rowPitch);
      for (uint32_t x = 0; x < edge; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(edge);
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(edge);
        const float w = (static_cast<float>(z) + 0.5f) / static_cast<float>(edge);
        const float a = noiseFactor * FractalNoise(state, u, v, w, noiseOctaves, noiseFrequency,
                                                   noisePersistence, noiseLacunarity);
        // The scaled noise is clamped to 0..1 and rounded: 0.5 gives 128, and anything above 1
        // gives 255.
        row[x] = static_cast<uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
      }
    }
  }
  m_noise->UnlockBox(0);
}

void CDecalManager::ReleaseDevice() {
  ReleaseResource(m_declaration);
  ReleaseResource(m_sphereVertices);
  ReleaseResource(m_sphereIndices);
  ReleaseResource(m_instances);
  ReleaseResource(m_noise);
}

// Device objects go first, outside the lock; resetting decalsMax and the volume size makes a later
// Init take both from the file again.
void CDecalManager::Shutdown() {
  ReleaseDevice();
  CGuard guard(m_lock);
  m_slots.clear();
  m_staging.clear();
  m_pendingAdds.clear();
  m_pendingRemovals.clear();
  m_decalsMax = 0;
  m_volumeSize = kDefaultVolumeSize;
  m_device = nullptr;
}

// Only the instance buffer is dropped; OnResetDevice recreates it and refills it from the slots.
void CDecalManager::OnLostDevice() { ReleaseResource(m_instances); }

void CDecalManager::OnResetDevice() {
  CreateInstanceBuffer();
  UpdateInstanceBuffer();
}

// --- Main thread ----------------------------------------------------------------

void CDecalManager::AddDecalAt(const plat::Vec3& position, const uint32_t& colour, float size,
                               int group, float life, float fadeIn, float fadeOut) {
  // Takes the first free slot by a linear scan. The slot is used but not committed, so Age skips
  // it until Commit. Masking the alpha to zero keeps it invisible until Age first sets one.
  CGuard guard(m_lock);
  auto it = std::find_if(m_slots.begin(), m_slots.end(), [](const SDecal& d) { return !d.used; });
  if (it == m_slots.end()) return;
  SDecal& d = *it;
  d.used = 1;
  d.committed = 0;
  d.position = position;
  d.colour = colour & 0x00FFFFFFu;
  d.size = size;
  d.group = group;
  d.totalLife = d.remainingLife = life;
  d.fadeIn = fadeIn;
  d.fadeOut = fadeOut;
  const float r1 = static_cast<float>(plat::Rand() / 32767.0);
  const float r2 = static_cast<float>(plat::Rand() / 32767.0);
  d.noiseOffset = plat::Vec3(1.5f * r1, 1.5f * r2, 0.0f);
  // Commit sets committed for this index, unless a removal in the same commit freed the slot.
  m_pendingAdds.push_back(static_cast<int32_t>(it - m_slots.begin()));
  MarkChanged();
}

void CDecalManager::AddDecal(float x, float y, float z, double colour, float size, double group,
                             float life, float fadeIn, float fadeOut) {
  // A colour is 32 bits of ARGB: one outside them is held to them (NaN to black),
  // where the conversion of a negative or larger number would be undefined.
  const uint32_t argb = utl::ClampToUint32(colour);
  if (!utl::FitsUint32(colour) && lgc::FirstScriptNumberReport("AddDecal colour"))
    utl::LogPrintf("AddDecal: the colour %g is not 32 bits of ARGB; read as 0x%08X\n", colour,
                   argb);
  // The group goes through the script number conversion, the same one RemoveDecals uses.
  AddDecalAt(plat::Vec3(x, y, z), argb, size, lgc::ScriptNumberToInt(group, "AddDecal group"), life,
             fadeIn, fadeOut);
}

// Frees nothing itself: it shortens the remaining life to at most fadeOut, so a matching decal
// fades out over its fade time. For example, 10 seconds left with fadeOut 2 becomes 2. Age then
// queues the slot once the life reaches 0.
void CDecalManager::RemoveDecals(int group) {
  for (SDecal& d : m_slots) {
    CGuard guard(m_lock);
    if (d.group != group) continue;
    d.remainingLife = std::min(d.remainingLife, d.fadeOut);
    MarkChanged();
  }
}

// Sets every life to 0, so the next Age gives each committed decal alpha 0 and queues it for
// removal.
void CDecalManager::ResetDecals() {
  for (SDecal& d : m_slots) {
    CGuard guard(m_lock);
    d.remainingLife = 0.0f;
    MarkChanged();
  }
}

// Slots keep drawing until the render thread's Commit frees them; LiveCount already leaves them
// out. Unused slots are queued too, which is harmless because Commit only clears their used flag.
void CDecalManager::ClearDecals() {
  {
    CGuard guard(m_lock);
    for (int32_t i = 0; i < m_decalsMax; ++i) m_pendingRemovals.push_back(i);
  }
  MarkChanged();
}

// Slots queued for removal, even several times, count as gone; out-of-range queued indices are
// ignored.
int32_t CDecalManager::LiveCount() const {
  CGuard guard(m_lock);
  std::vector<uint8_t> leaving(m_slots.size(), 0);
  for (int32_t i : m_pendingRemovals)
    if (i >= 0 && static_cast<size_t>(i) < leaving.size()) leaving[static_cast<size_t>(i)] = 1;
  int32_t live = 0;
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i].used && !leaving[i]) ++live;
  return live;
}

// --- Render thread --------------------------------------------------------------

void CDecalManager::Commit() {
  // Removals are applied before adds, then the buffer is rewritten, so it reflects exactly the
  // committed slot state.
  CGuard guard(m_lock);
  if (m_renderManager) m_renderManager->decalsChanged = false;
  m_changed = false;
  // Indices outside 0..decalsMax-1 are skipped rather than written.
  for (int32_t i : m_pendingRemovals) {
    if (i >= 0 && i < m_decalsMax) m_slots[static_cast<size_t>(i)].used = 0;
  }
  m_pendingRemovals.clear();
  for (int32_t i : m_pendingAdds) {
    // A slot freed by a removal of the same commit stays free.
    if (i >= 0 && i < m_decalsMax && m_slots[static_cast<size_t>(i)].used)
      m_slots[static_cast<size_t>(i)].committed = 1;
  }
  m_pendingAdds.clear();
  UpdateInstanceBuffer();
}

// Writes only used slots, packed from index 0, with the alpha Age last set. The caller must
// provide room for one instance per slot.
int CDecalManager::FillInstances(SDecalInstance* out) const {
  int live = 0;
  for (const SDecal& d : m_slots) {
    if (!d.used) continue;
    SDecalInstance& o = out[live++];
    o.used = 1;
    o.unused = 0;
    o.position[0] = d.position.x;
    o.position[1] = d.position.y;
    o.position[2] = d.position.z;
    o.size = d.size;
    o.noiseOffset[0] = d.noiseOffset.x;
    o.noiseOffset[1] = d.noiseOffset.y;
    o.noiseOffset[2] = d.noiseOffset.z;
    o.colour = d.colour;
  }
  return live;
}

void CDecalManager::UpdateInstanceBuffer() {
  CGuard guard(m_lock);
  // Matching the staging size to the slot count keeps FillInstances within m_staging.
  if (m_staging.size() != m_slots.size()) m_staging.resize(m_slots.size());
  // Free slots would each cost an instance of the sphere that the vertex stage only
  // throws away: the live ones are packed in slot order, which keeps the order in
  // which they stain the picture.
  m_liveInstances = FillInstances(m_staging.data());
  if (m_renderManager) m_renderManager->liveDecals = m_liveInstances;
  // With zero live instances nothing is copied; Render also draws nothing then, so stale buffer
  // contents are never read.
  if (!m_instances || m_liveInstances == 0) return;
  void* data = nullptr;
  // The discard lock replaces the whole buffer; only the first live × 36 bytes are written.
  if (!plat::gpu::Succeeded(m_instances->Lock(0, 0, &data, plat::gpu::kLockDiscard)) || !data)
    return;
  std::memcpy(data, m_staging.data(),
              static_cast<size_t>(m_liveInstances) * sizeof(SDecalInstance));
  m_instances->Unlock();
}

// Example with totalLife 10, fadeIn 2 and fadeOut 3: at 9 seconds left it is in the fade-in (8 ≤
// 9), giving 1 × 255 / 2 = 127; at 5 left, 255; at 1.5 left, 1.5 × 255 / 3 = 127; below 0, 0.
int32_t CDecalManager::Alpha(float totalLife, float remainingLife, float fadeIn, float fadeOut) {
  float alpha = 255.0f;
  if (totalLife - fadeIn <= remainingLife) {
    // Within the first fadeIn seconds; no fade-in means fully there at once.
    if (fadeIn > 0.0f) alpha = (totalLife - remainingLife) * 255.0f / fadeIn;
  } else if (fadeOut <= 0.0f) {
    // No fade-out: full to the end of the life, then gone at once.
    if (remainingLife <= 0.0f) alpha = 0.0f;
  } else if (fadeOut > remainingLife) {
    alpha = remainingLife * 255.0f / fadeOut;
  }
  // Lives and fades may be anything a script passes: an endless life makes infinity
  // minus infinity, a fade of a few denormals a share far beyond 255.
  if (!(alpha > 0.0f)) return 0;
  return alpha >= 255.0f ? 255 : static_cast<int32_t>(alpha);
}

// While paused, dt is 0 but the alpha is still recomputed. Each fading frame marks a change so the
// next Commit uploads the new alpha. An expired slot is queued only if it is not queued already.
void CDecalManager::Age(float dt) {
  if (m_paused.load()) dt = 0.0f;
  CGuard guard(m_lock);
  for (size_t i = 0; i < m_slots.size(); ++i) {
    SDecal& d = m_slots[i];
    if (!d.used || !d.committed) continue;
    d.remainingLife -= dt;
    const int32_t alpha = Alpha(d.totalLife, d.remainingLife, d.fadeIn, d.fadeOut);
    const uint32_t before = d.colour;
    d.colour = (d.colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
    // The instance buffer keeps the alpha of the last commit: the step to full at
    // the end of a fade-in (or at once, without one) must reach it as well.
    if (d.colour != before) MarkChanged();
    // A life at 0 or below always gives alpha 0 here, whether or not the schedule has a fade-out,
    // so every expired decal reaches this branch.
    if (alpha < 255) {
      MarkChanged();
      if (d.remainingLife <= 0.0f &&
          std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), static_cast<int32_t>(i)) ==
              m_pendingRemovals.end())
        m_pendingRemovals.push_back(static_cast<int32_t>(i));
    }
  }
}

void CDecalManager::Render(float dt, float width, float height) {
  if (!m_renderManager) return;
  CShader* shader = m_renderManager->shaders.Find(CStringHash("decal"));
  if (!shader || !shader->effect) return;
  shader->SetTechnique("Decal_tech");

  // Each value only where the effect declares it (the record skips the others). The
  // camera is the frame's view, taken once at its start.
  const SCameraView& view = m_renderManager->viewState;
  shader->SetCameraValues(view.view, view.projection, view.eye);
  shader->SetFloat("gCamera_far_max_length", GetCameraFarMaxLength(view));
  shader->SetTexture("gNZLinearMapNoCharsTexture", m_renderManager->renderTargets[3].texture);
  shader->SetTexture("gNZLinearMapTexture", m_renderManager->renderTargets[2].texture);
  shader->SetTexture("gDecalVolumeTexture", m_noise);
  shader->SetFloat("gWRes", width);
  shader->SetFloat("gHRes", height);
  shader->SetFloat("gFactor", factor);

  // Aging changes only the slots; the draw below uses the last committed instance buffer, so new
  // alphas appear after the next Commit.
  Age(dt);

  plat::gpu::Device* device = m_device;
  const int live = m_liveInstances;
  if (!device || !m_declaration || !m_sphereVertices || !m_sphereIndices || !m_instances ||
      live <= 0)
    return;
  device->SetVertexDeclaration(m_declaration);
  device->SetStreamSource(0, m_sphereVertices, 0, sizeof(plat::gpu::SphereVertex));
  // Stream 0 repeats the sphere live times, while stream 1 advances one SDecalInstance per
  // repetition.
  device->SetStreamSourceFreq(0, plat::gpu::kStreamIndexedData | static_cast<uint32_t>(live));
  device->SetIndices(m_sphereIndices);
  device->SetStreamSource(1, m_instances, 0, sizeof(SDecalInstance));
  device->SetStreamSourceFreq(1, plat::gpu::kStreamInstanceData | 1u);
  // If the caller already began the effect, the pass count comes from the current technique and
  // Begin and End are left to the caller; otherwise Begin supplies the count and End closes it.
  const bool begun = shader->begun;
  const uint32_t passes = begun ? shader->effect->PassCount(shader->effect->GetCurrentTechnique())
                                : shader->Begin();
  for (uint32_t p = 0; p < passes; ++p) {
    shader->BeginPass(p);
    device->DrawIndexedPrimitive(plat::gpu::kTriangleList, 0, 0, m_sphereVertexCount, 0,
                                 m_sphereFaceCount);
    shader->EndPass();
  }
  if (!begun) shader->End();
  // Restoring frequency 1 and unbinding stream 1 keeps later non-instanced draws from reading the
  // instance stream.
  device->SetStreamSourceFreq(0, 1);
  device->SetStreamSourceFreq(1, 1);
  device->SetStreamSource(1, nullptr, 0, 0);
}

// --- Lua --------------------------------------------------------------------------

namespace {

// A registry flag under this key marks a Lua state whose bindings are already made.
constexpr const char* kBindingsKey = "vd.DecalManagerBindings";

CDecalManager* ManagerForLua() { return CDecalManager::GetInstance(); }

// Converts the Lua number to an int group, as AddDecal does for its group.
void RemoveDecalsForLua(CDecalManager& manager, double group) {
  manager.RemoveDecals(lgc::ScriptNumberToInt(group, "RemoveDecals group"));
}

}  // namespace

// Checks the registry flag first and sets it only after binding, so repeated calls on one state
// bind once.
void RegisterDecalBindings(lua_State* state) {
  if (!state) return;
  lua_getfield(state, LUA_REGISTRYINDEX, kBindingsKey);
  const bool registered = lua_toboolean(state, -1) != 0;
  lua_pop(state, 1);
  if (registered) return;
  luabind::module(state)[luabind::class_<CDecalManager>("CDecalManager")
                             .def("AddDecal", &CDecalManager::AddDecal)
                             .def("RemoveDecals", &RemoveDecalsForLua)
                             .def("ResetDecals", &CDecalManager::ResetDecals),
                         luabind::def("GetDecalManager", &ManagerForLua)];
  lua_pushboolean(state, 1);
  lua_setfield(state, LUA_REGISTRYINDEX, kBindingsKey);
}

}  // namespace gfx
}  // namespace vd
