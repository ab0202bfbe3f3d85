/*
 * Keeps lights by id and hands their state to the renderer. Lights register into a pending table,
 * and CommitPendingLights moves them into the live table. The commit also takes each live light's
 * drawn snapshot and settles which light is the render manager's sun. GetLights and
 * GetShaderLights read only live lights and their snapshots, and ApplyShaderLights uploads the
 * gathered arrays to a shader. Both tables, the pending sun and the sun to clear are guarded by
 * the render lock, and EmptyTable keeps the tables from deleting the lights they hold.
 */
#include "engine/render/lights/LightManager.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/render/device/RenderTarget.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/manager/Shader.h"

namespace vd {
namespace lig {

namespace {
// ownsValues is zeroed before RemoveAll, so removing entries leaves the lights alive. Both flags
// are zeroed again afterwards, so later Remove calls also leave the lights alive.
void EmptyTable(utl::CStringHashMap<CAbstractLight>& table) {
  table.ownsValues = 0;
  table.RemoveAll();
  table.ownsValues = 0;
  table.resetValues = 0;
}

// out needs room for three floats. Callers step through their arrays by 3*i.
void PutVec3(float* out, const plat::Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
}  // namespace

void CAbstractLight::TakeDrawn() {
  drawn.enabled = IsEnabled() ? 1 : 0;
  // A light switched off may belong to an object the loading thread is still
  // building: it is not read until it is switched on, in the game's frame hand-off.
  if (!drawn.enabled) return;
  // The render side reads only this snapshot. Changes Update makes after a commit reach the
  // shaders at the next commit.
  drawn.position = GetPosition();
  drawn.colour = colour;
  drawn.attenuation = attenuation;
  drawn.direction = direction;
  drawn.view = view;
  drawn.projection = projection;
  std::copy(std::begin(cubeViews), std::end(cubeViews), std::begin(drawn.cubeViews));
}

CLightManager::~CLightManager() {
  Shutdown();
  ClearInstance(this);
}

bool CLightManager::Init() {
  sys::CScopedLock lock(sys::kLockRender);
  sunChanged = 0;
  EmptyTable(liveLights);
  EmptyTable(pendingLights);
  pendingSun = sunToClear = nullptr;
  // Set to all ones so that the first zone over the limit is logged.
  m_lastClampReport = ~0ull;
  return true;
}

void CLightManager::Shutdown() {
  sys::CScopedLock lock(sys::kLockRender);
  sunChanged = 0;
  EmptyTable(liveLights);
  EmptyTable(pendingLights);
  pendingSun = sunToClear = nullptr;
}

bool CLightManager::RegisterLight(const char* lightId, CAbstractLight* light) {
  if (!light) return false;
  // A null id registers as the empty id.
  const CStringHash id(lightId ? lightId : "");
  sys::CScopedLock lock(sys::kLockRender);
  // The table's Add would delete a duplicate; the light belongs to its object.
  if (pendingLights.Find(id) || liveLights.Find(id)) {
    utl::LogPrintf("Light %s is registered already; the later one is not lit\n", id.c_str());
    return false;
  }
  pendingLights.Add(id, light);
  if (light->type == kLightSun) {
    sunChanged = 1;
    // A later sun registered before the commit replaces the earlier pending one.
    pendingSun = light;
  }
  return true;
}

void CLightManager::UnregisterLight(const char* lightId) {
  const CStringHash id(lightId ? lightId : "");
  sys::CScopedLock lock(sys::kLockRender);
  CAbstractLight* light = liveLights.Find(id);
  if (!light) light = pendingLights.Find(id);
  // Only a sun touches the sun state. The id is removed from both tables whatever the light's
  // type.
  if (light && light->type == kLightSun) {
    sunChanged = 0;
    sunToClear = light;
    // The light may be deleted right after: it must not become the sun at the
    // commit, nor stay the sun the shadow pass reads until then.
    if (pendingSun == light) pendingSun = nullptr;
    gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
    if (render && render->sunLight == light) render->sunLight = nullptr;
  }
  liveLights.Remove(id);
  pendingLights.Remove(id);
}

void CLightManager::CommitPendingLights() {
  sys::CScopedLock lock(sys::kLockRender);
  for (const auto& entry : pendingLights) {
    CAbstractLight* light = entry.second;
    // Ids already live are skipped, so the first light for an id keeps it. The pending entries are
    // then dropped without deleting the lights.
    if (!light || liveLights.Find(light->lightId)) continue;
    liveLights.Add(light->lightId, light);
  }
  EmptyTable(pendingLights);
  // Every live light's snapshot is taken here, under the same lock the readers take.
  for (const auto& entry : liveLights)
    if (entry.second) entry.second->TakeDrawn();
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  if (render) {
    // Clearing before setting means that if one sun is removed and another is added in the same
    // frame, the new one ends up as the sun.
    if (sunToClear && render->sunLight == sunToClear) render->sunLight = nullptr;
    if (pendingSun) render->sunLight = pendingSun;
    // Taken once a frame (the main thread's commit), so that every entry of the
    // frame lights from one position.
    if (render->sunLight) render->sunLightPosition = render->sunLight->GetPosition();
  }
  pendingSun = sunToClear = nullptr;
}

void CLightManager::GetLights(uint32_t type, std::vector<CAbstractLight*>& out,
                              uint32_t zone) const {
  sys::CScopedLock lock(sys::kLockRender);
  // Uses the same folding as the lights' zone masks; for example, zone 35 tests bit 3.
  const uint32_t bit = 1u << (zone % 32u);
  for (const auto& entry : liveLights) {
    CAbstractLight* light = entry.second;
    // Lights are filtered by their snapshot's enabled flag, not their current state. out is
    // appended to, not cleared.
    if (light && light->type == type && light->drawn.enabled && (light->zoneMask & bit))
      out.push_back(light);
  }
}

void CLightManager::GetShaderLights(uint32_t zone, bool shadows, bool halfResolution,
                                    SShaderLights& out) {
  // Resets everything to zero, so slots past the counts and lights without shadows carry zero
  // shadow flags, sizes and far planes.
  out = SShaderLights();
  std::vector<CAbstractLight*> points, spots;
  GetLights(kLightPoint, points, zone);
  GetLights(kLightSpot, spots, zone);
  // Half resolution halves each map size; for example, 512 becomes 256.
  const float resolutionScale = halfResolution ? 0.5f : 1.0f;
  // Packs zone, point count and spot count into one key; for example, zone 2 with 5 points and 4
  // spots gives (2<<40)|(5<<20)|4. A clamp is logged only when its key differs from the last one
  // logged, so a zone that stays over the limit logs once until another over-limit combination is
  // logged.
  const uint64_t report = (uint64_t(zone) << 40) | (uint64_t(points.size()) << 20) | spots.size();
  if ((points.size() > kMaxShaderPointLights || spots.size() > kMaxShaderSpotLights) &&
      report != m_lastClampReport) {
    utl::LogPrintf("Zone %u has %zu point and %zu spot lights; the shaders take %u and %u\n",
                   unsigned(zone), points.size(), spots.size(), unsigned(kMaxShaderPointLights),
                   unsigned(kMaxShaderSpotLights));
    m_lastClampReport = report;
  }
  // Lights past the shader limit are dropped in table order.
  out.pointCount = uint32_t(std::min<size_t>(points.size(), kMaxShaderPointLights));
  for (uint32_t i = 0; i < out.pointCount; ++i) {
    const CAbstractLight& light = *points[i];
    out.points[i] = &light;
    PutVec3(out.pointPos + 3 * i, light.drawn.position);
    PutVec3(out.pointColour + 3 * i, light.drawn.colour);
    PutVec3(out.pointAttenuation + 3 * i, light.drawn.attenuation);
    if (shadows && light.CastsShadows()) {
      out.pointShadows[i] = 1.0f;
      out.pointZMapRes[i] = light.zmapResolution * resolutionScale;
      out.pointFarPlane[i] = light.farPlane;
    }
  }
  out.spotCount = uint32_t(std::min<size_t>(spots.size(), kMaxShaderSpotLights));
  for (uint32_t i = 0; i < out.spotCount; ++i) {
    const CAbstractLight& light = *spots[i];
    out.spots[i] = &light;
    PutVec3(out.spotPos + 3 * i, light.drawn.position);
    PutVec3(out.spotDir + 3 * i, light.drawn.direction);
    PutVec3(out.spotColour + 3 * i, light.drawn.colour);
    PutVec3(out.spotAttenuation + 3 * i, light.drawn.attenuation);
    out.spotExponent[i] = light.spotExponent;
    // Multiplies view by projection, both from the snapshot taken at the last commit.
    out.spotViewProj[i] = plat::Multiply(light.drawn.view, light.drawn.projection);
    if (shadows && light.CastsShadows()) {
      out.spotShadows[i] = 1.0f;
      out.spotZMapRes[i] = light.zmapResolution * resolutionScale;
    }
  }
}

void CLightManager::OnLostDevice() {
  sys::CScopedLock lock(sys::kLockRender);
  // Goes through both tables, because a light registered but not yet committed can already hold
  // targets.
  for (auto* table : {&liveLights, &pendingLights})
    for (const auto& entry : *table) {
      CAbstractLight* light = entry.second;
      if (!light) continue;
      if (light->shadowTarget) light->shadowTarget->OnLostDevice();
      if (light->cubeShadowTarget) light->cubeShadowTarget->OnLostDevice();
    }
}

void CLightManager::OnResetDevice() {
  sys::CScopedLock lock(sys::kLockRender);
  for (auto* table : {&liveLights, &pendingLights})
    for (const auto& entry : *table) {
      CAbstractLight* light = entry.second;
      if (!light) continue;
      if (light->shadowTarget) light->shadowTarget->OnResetDevice();
      if (light->cubeShadowTarget) light->cubeShadowTarget->OnResetDevice();
    }
}

void ApplyShaderLights(gfx::CShader& shader, const SShaderLights& lights) {
  if (!shader.IsValid()) return;
  auto floats = [&shader](int index, const float* values, uint32_t count) {
    shader.SetFloatArray(shader.GetHandle(index), values, count);
  };
  shader.SetFloat(shader.GetHandle(gfx::kHNumPointLights), float(lights.pointCount));
  // Each array is uploaded at its full size, so unused slots carry the zeros GetShaderLights left
  // in them.
  floats(gfx::kHPointLightsPosW, lights.pointPos, kMaxShaderPointLights * 3);
  floats(gfx::kHPointLightsColor, lights.pointColour, kMaxShaderPointLights * 3);
  floats(gfx::kHPointLightsAttEqParams, lights.pointAttenuation, kMaxShaderPointLights * 3);
  floats(gfx::kHPointLightsZMapRes, lights.pointZMapRes, kMaxShaderPointLights);
  floats(gfx::kHPointLightsFarPlane, lights.pointFarPlane, kMaxShaderPointLights);
  floats(gfx::kHPointLightsShadows, lights.pointShadows, kMaxShaderPointLights);
  for (uint32_t i = 0; i < lights.pointCount; ++i) {
    const CAbstractLight* light = lights.points[i];
    // A cube map is bound only for a shadowed point light that has a cube target. The handle for
    // light i is found at kHPointLightZMapCubeTexture0 + i.
    if (lights.pointShadows[i] != 0.0f && light && light->cubeShadowTarget)
      shader.SetTexture(shader.GetHandle(gfx::kHPointLightZMapCubeTexture0 + int(i)),
                        light->cubeShadowTarget->cubeTexture);
  }
  shader.SetFloat(shader.GetHandle(gfx::kHNumSpotLights), float(lights.spotCount));
  floats(gfx::kHSpotLightsPosW, lights.spotPos, kMaxShaderSpotLights * 3);
  floats(gfx::kHSpotLightsDirW, lights.spotDir, kMaxShaderSpotLights * 3);
  floats(gfx::kHSpotLightsColor, lights.spotColour, kMaxShaderSpotLights * 3);
  floats(gfx::kHSpotLightsAttEqParams, lights.spotAttenuation, kMaxShaderSpotLights * 3);
  floats(gfx::kHSpotLightsSpotExp, lights.spotExponent, kMaxShaderSpotLights);
  floats(gfx::kHSpotLightsZMapRes, lights.spotZMapRes, kMaxShaderSpotLights);
  floats(gfx::kHSpotLightsShadows, lights.spotShadows, kMaxShaderSpotLights);
  shader.SetMatrixArray(shader.GetHandle(gfx::kHSpotLightsViewProj), lights.spotViewProj,
                        kMaxShaderSpotLights);
  // Each spot light's map is read behind a static switch of its own: a software
  // rasteriser pays for every lookup an effect compiles, read or not. A map not drawn
  // yet is not read.
  static const char* const kSpotShadowSwitches[] = {"gSpotShadow0", "gSpotShadow1", "gSpotShadow2"};
  // Keeps the switch names in step with the spot light limit.
  static_assert(std::size(kSpotShadowSwitches) == kMaxShaderSpotLights);
  for (uint32_t i = 0; i < kMaxShaderSpotLights; ++i) {
    // Slots past spotCount get a null light, so their switches are set false on every call.
    const CAbstractLight* light = i < lights.spotCount ? lights.spots[i] : nullptr;
    const bool read = lights.spotShadows[i] != 0.0f && light && light->shadowTarget &&
                      light->shadowTarget->texture;
    if (read)
      shader.SetTexture(shader.GetHandle(gfx::kHSpotLightZMapTexture0 + int(i)),
                        light->shadowTarget->texture);
    shader.SetBool(kSpotShadowSwitches[i], read);
  }
}

size_t CLightManager::LiveCount() const {
  // The counts take the render lock, so they wait for any commit in progress.
  sys::CScopedLock lock(sys::kLockRender);
  return liveLights.Size();
}

size_t CLightManager::PendingCount() const {
  sys::CScopedLock lock(sys::kLockRender);
  return pendingLights.Size();
}

}  // namespace lig
}  // namespace vd
