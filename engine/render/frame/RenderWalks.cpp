// Drawing render entries: effect and technique switches, the per-object values
// with their material, lightmap and mesh caches, the visibility tests, and the
// walks of the six render lists.
#include <cal3d/model.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/Locks.h"
#include "engine/render/buffers/SkinVertexBuffer.h"
#include "engine/render/buffers/VertexBuffer.h"
#include "engine/render/device/ShadowGeometry.h"
#include "engine/render/frame/ParticleBatch.h"
#include "engine/render/manager/RenderManager.h"
#include "platform/fx/Effect.h"

namespace vd {
namespace gfx {

namespace {

// Draws the render manager's six per-frame lists (mesh, particle, water, background, HUD and
// menu), plus depth, glow and shadow-caster passes over the mesh list. Each walk filters entries
// by their active flag, renderer state, zone and frustum. It selects the entry's effect and
// technique through SelectEntryEffect and SwitchEffect, sets frame values when the effect
// switches, and draws through DrawRenderEntry, DrawEntryPasses and DrawEntryMesh. The current
// effect record, its pass count, open-pass flag and technique hash, and the last material,
// lightmap and mesh are state shared by all these calls. SwitchEffect clears the caches, and
// EndWalk closes every walk so the next one starts with no current effect. Technique names,
// textures and particle records that belong to renderer data are read under the render lock.
const CStringHash kSkyDome("sky_dome_d.dds");
const CStringHash kWaterNoise("water_noise");
// The depth and shadow-map effect: every pass of it is opaque and keeps the nearest
// surface.
const CStringHash kDepthEffect("z_map");
// The largest finite float: boxes start inverted at plus and minus this value, and LowestReceiverY
// returns its negative to mean there is no bound.
constexpr float kFltMax = 3.4028235e38f;

// A texture is set only when there is one: an entry without it draws with the one
// set before.
void SetTextureIfAny(CShader& shader, int index, plat::gpu::BaseTexture* texture) {
  if (texture) shader.SetTexture(shader.GetHandle(index), texture);
}

// The walks set values on the current effect record, whose handles are looked up
// when its effect is made.
bool HasEffect(const CShader* shader) { return shader && shader->effect; }

const plat::Mat4& WorldOf(const SRenderItem& item) { return item.world; }

// Reads the translation from the fourth row, matching the row-vector order the code multiplies in
// (world * view * projection).
plat::Vec3 Translation(const plat::Mat4& m) { return plat::Vec3(m(3, 0), m(3, 1), m(3, 2)); }

// An entry with data and no renderer counts as visible; one without data never does.
bool RendererVisible(const SRenderItem& item) {
  return item.data && (!item.data->renderer || item.data->renderer->IsVisible());
}

// As RendererVisible, but asks whether the renderer is ready to draw; screen lists, glow and
// shadow passes use this test.
bool RendererReady(const SRenderItem& item) {
  return item.data && (!item.data->renderer || item.data->renderer->IsReadyToDraw());
}

}  // namespace

// --- Effects -------------------------------------------------------------------------

bool CRenderManager::BeginEffect(CShader* shader) {
  // Refuses a record that is already begun, so Begin is never nested; m_passCount is whatever
  // Begin reports for the selected technique.
  if (!shader || shader->begun) return false;
  m_passCount = shader->Begin(0);
  m_begun = shader->begun;
  return m_begun;
}

// Clears the open-pass and begun flags even when nothing was begun, so it can be called at any
// point; it returns true only when it ended an effect.
bool CRenderManager::EndEffect() {
  m_passOpen = false;
  const bool ended = m_current && m_current->begun;
  if (ended) m_current->End();
  m_begun = false;
  return ended;
}

// Returns true when the effect or its technique changed and the caches were cleared. Example: with
// effect A and technique T current, a request for A/T returns false; A/U ends, selects U, begins
// and returns true; B ends A, looks up B and returns true only if B is valid.
bool CRenderManager::SwitchEffect(uint32_t effect, const CStringHash& technique) {
  // The caches name values already set on the effect; after a switch those values belong to the
  // old begin, so the next entry must set all of them again.
  auto resetCaches = [this] {
    m_lastMaterial = -1;
    m_lastLightmap = kNoNameHash;
    m_lastMesh = kNoNameHash;
  };
  auto selectTechnique = [this, &technique] {
    // An entry that names no technique, or one its effect lacks, draws with the
    // technique the effect has.
    if (const char* text = technique.GetText()) m_current->SetTechnique(text);
    m_currentTechnique = technique.GetHash();
  };
  if (m_current && m_currentEffect == effect) {
    if (m_currentTechnique == technique.GetHash()) return false;
    // The technique is changed only between End and Begin, so the effect is closed and reopened
    // around the change.
    EndEffect();
    selectTechnique();
    BeginEffect(m_current);
    resetCaches();
    return true;
  }
  EndEffect();
  m_current = shaders.Find(effect);
  // The hash is kept even when the lookup fails; with m_current null, the next request still takes
  // the lookup path instead of the early return.
  m_currentEffect = effect;
  if (!m_current || !m_current->IsValid()) {
    m_current = nullptr;
    return false;
  }
  selectTechnique();
  BeginEffect(m_current);
  resetCaches();
  return true;
}

// Forgets the effect and technique, so the first entry of the next walk always goes through a full
// SwitchEffect and sets its frame values again.
void CRenderManager::EndWalk() {
  EndEffect();
  m_current = nullptr;
  m_currentEffect = kNoNameHash;
  m_currentTechnique = kNoNameHash;
}

// --- Parameters ------------------------------------------------------------------------

void CRenderManager::SetFrameParameters(const SRenderItem& item, float clock, const plat::Vec3& eye,
                                        CRenderTarget* ambientOcclusion) {
  // Sky entries get only the sky-dome environment map; other layers get camera, light, shadow and
  // ambient-occlusion values when a view is set. Depth-of-field values are set for every layer.
  if (!HasEffect(m_current)) return;
  CShader& s = *m_current;
  s.SetScreenValues(clock, ScreenWidth(), ScreenHeight());
  if (item.layer == kLayerSky) {
    if (s.GetHandle(kHEnvMap)) {
      if (const CTexture* sky = textures.Find(kSkyDome))
        SetTextureIfAny(s, kHEnvMap, sky->GetDeviceTexture());
    }
  } else if (hasView) {
    s.SetCameraValues(viewState.viewProjection, eye);
    SetShadowParameters();
    SetSSAOParameters(ambientOcclusion);
  }
  SetDoFParameters();
}

void CRenderManager::SetSSAOParameters(CRenderTarget* ambientOcclusion) {
  if (!HasEffect(m_current)) return;
  CShader& s = *m_current;
  // Ambient occlusion is on only with a target that has a texture and the ssao switch on;
  // otherwise the switch is cleared so the effect does not sample an earlier target.
  if (ambientOcclusion && ambientOcclusion->texture && ssao.render) {
    s.SetBool(s.GetHandle(kHSSAOEnabled), true);
    s.SetTexture(s.GetHandle(kHAmbientLightTexture), ambientOcclusion->texture);
    s.SetFloat(s.GetHandle(kHAmbientResH), static_cast<float>(ambientOcclusion->texture->Width()));
    s.SetFloat(s.GetHandle(kHAmbientResV), static_cast<float>(ambientOcclusion->texture->Height()));
  } else {
    s.SetBool(s.GetHandle(kHSSAOEnabled), false);
  }
}

void CRenderManager::SetShadowParameters() {
  if (!HasEffect(m_current)) return;
  CShader& s = *m_current;
  // Screen-space shadows replace the per-object shadow lookups.
  s.SetFloat(s.GetHandle(kHShadowing), shadows.render && !screenShadows.render ? 1.0f : 0.0f);
  s.SetFloat(s.GetHandle(kHShadowingPCF), pcf.render ? 1.0f : 0.0f);
  s.SetFloat(s.GetHandle(kHHalfPixelSizePCF), screenShadows.render ? 0.0f : 1.0f);
  SetSunLightParameters(m_current);
  SetSpotLightParameters(m_current);
  SetPointLightParameters(m_current);
}

void CRenderManager::SetDoFParameters() {
  if (!HasEffect(m_current)) return;
  CShader& s = *m_current;
  // With depth of field off only the switch is written; the focal and blur values keep what was
  // last set on this effect.
  if (!depthOfField.render) {
    s.SetBool(s.GetHandle(kHDoF), false);
    return;
  }
  s.SetBool(s.GetHandle(kHDoF), true);
  s.SetBool(s.GetHandle(kHCinematicDoF), cinematicDoF.render);
  if (hasView) s.SetFloat(s.GetHandle(kHCameraFarMaxLength), GetCameraFarMaxLength(viewState));
  s.SetFloat(s.GetHandle(kHFocalDist), dofFocalPlane);
  s.SetFloat(s.GetHandle(kHFarBlurPlaneDist), dofFarMaxBlurPlane);
  s.SetFloat(s.GetHandle(kHNearBlurPlaneDist), dofNearMaxBlurPlane);
  s.SetFloat(s.GetHandle(kHFarBlurLimit), dofMaxBlur);
  if (hasView) s.SetMatrix(s.GetHandle(kHView), viewState.view);
}

// --- Visibility -------------------------------------------------------------------------

bool CRenderManager::IsEntryVisible(const SRenderItem& item) const {
  // The sky and the screen-like layers skip the frustum test.
  switch (item.layer) {
    case kLayerSky:
    case kLayerBackground:
    case kLayerHud:
    case kLayerMenu:
      return true;
    default:
      break;
  }
  // The box starts inverted. Entries without a box, and render types not listed below, reach
  // BoxInFrustum with this inverted box.
  float boxMin[3] = {kFltMax, kFltMax, kFltMax};
  float boxMax[3] = {-kFltMax, -kFltMax, -kFltMax};
  const SRenderData* data = item.data;
  const bool hasBox = data && data->boxMin && data->boxMax;
  switch (item.renderType) {
    case kRenderTypeDynamic:
    case kRenderTypeAnimation:
    case kRenderTypeParticles:
      // Moving entries keep their box about their origin, and only the world translation is added,
      // with no rotation or scale. Example: box (-1,0,-1)-(1,2,1) at (10,0,5) is tested as
      // (9,0,4)-(11,2,6).
      if (hasBox) {
        const plat::Vec3 t = Translation(WorldOf(item));
        const float move[3] = {t.x, t.y, t.z};
        for (int i = 0; i < 3; ++i) {
          boxMin[i] = data->boxMin[i] + move[i];
          boxMax[i] = data->boxMax[i] + move[i];
        }
      }
      break;
    case kRenderTypeStatic:
    case kRenderTypeWater:
      // Static and water boxes are already in world space and are copied unchanged.
      if (hasBox) {
        std::memcpy(boxMin, data->boxMin, sizeof(boxMin));
        std::memcpy(boxMax, data->boxMax, sizeof(boxMax));
      }
      break;
    default:
      break;
  }
  return BoxInFrustum(boxMin, boxMax);
}

bool CRenderManager::IsEntryInVisibleZone(const SRenderItem& item) const {
  // Only static and water entries belong to zones; every other render type passes.
  if (item.renderType != kRenderTypeStatic && item.renderType != kRenderTypeWater) return true;
  const int32_t zone = gameZone.render;
  // A zone index outside the groups' range, negative included, turns the test off.
  if (zone < 0 || static_cast<size_t>(zone) >= zoneGroups.size()) return true;
  // An entry without a zone group searches for kNoNameHash, so it passes only if the zone's list
  // holds that value.
  const uint32_t group = item.data && item.data->geometryZoneGroup
                             ? item.data->geometryZoneGroup->GetHash()
                             : kNoNameHash;
  const std::list<uint32_t>& visible = zoneGroups[static_cast<size_t>(zone)];
  return std::find(visible.begin(), visible.end(), group) != visible.end();
}

// --- Entry drawing ---------------------------------------------------------------------

void CRenderManager::DrawEntryMesh(const SRenderItem& item, bool bind) {
  // A missing or invalid mesh draws nothing; bind is passed through to every draw call of the
  // buffer.
  IVertexBuffer* mesh = meshes.Find(item.mesh);
  if (!mesh || !mesh->IsValid()) return;
  switch (item.renderType) {
    case kRenderTypeStatic:
    case kRenderTypeDynamic:
      // A negative subset stands for the whole mesh.
      if (item.subset < 0) {
        mesh->DrawAll(bind);
      } else {
        // Entries carry the subset's position in the mesh's table, not its id.
        mesh->DrawSubsetAt(static_cast<uint32_t>(item.subset), bind);
      }
      break;
    case kRenderTypeBackground:
    case kRenderTypeHud:
    case kRenderTypeMenu:
      mesh->DrawSubset(static_cast<uint32_t>(-1), bind);
      break;
    case kRenderTypeAnimation: {
      // Bones are sent only for a skin-palette mesh with a model instance, and are committed at
      // once because the pass may already be open from an earlier entry.
      auto* skin = dynamic_cast<CSkinPalette*>(mesh);
      CalModel* model = item.data ? item.data->modelInstance : nullptr;
      if (skin && model && m_current && m_current->effect) {
        skin->SetBones(m_current->effect, model->getSkeleton());
        m_current->CommitChanges();
      }
      // A depth-only pass keeps the nearest surface, which on a closed mesh is always a
      // front face: its back faces are culled (half the triangles a software rasteriser
      // sets up, and the figures are most of a depth pass's triangles).
      plat::gpu::Device* device = RenderDevice();
      uint32_t cull = 0;
      const bool cullBack =
          m_depthOnlyWalk && skin && skin->ClosedOutward() && device &&
          plat::gpu::Succeeded(device->GetRenderState(plat::gpu::kRsCullMode, &cull));
      if (cullBack) {
        // A mirroring world matrix (a negative determinant) turns the faces' winding on
        // the screen.
        device->SetRenderState(plat::gpu::kRsCullMode, plat::Determinant(WorldOf(item)) < 0.0f
                                                           ? plat::gpu::kCullCCW
                                                           : plat::gpu::kCullCW);
      }
      mesh->DrawAll(bind);
      // The cull mode read earlier is restored, so later entries draw with the device's previous
      // state.
      if (cullBack) device->SetRenderState(plat::gpu::kRsCullMode, cull);
      break;
    }
    case kRenderTypeWater:
      mesh->DrawAll(bind);
      break;
    default:
      break;
  }
}

// meshChanged makes the mesh bind its buffers; callers pass true when the mesh differs from the
// last one drawn.
void CRenderManager::DrawEntryPasses(const SRenderItem& item, bool meshChanged) {
  if (!m_current || !m_current->effect) return;
  plat::fx::Effect* fx = m_current->effect;
  // A one-pass effect keeps its pass open across the entries drawn with it: each
  // further entry sends only the values it changed (the whole set at every pass
  // begin costs more than the draw).
  if (m_passCount == 1 && m_current->begun) {
    if (m_passOpen) {
      fx->CommitChanges();
    } else {
      // If BeginPass fails, the pass stays closed and the next entry tries again.
      m_passOpen = fx->BeginPass(0) == plat::gpu::kOk;
    }
    DrawEntryMesh(item, meshChanged);
    return;
  }
  // A pass left open by one-pass entries is closed before a multi-pass effect begins its own
  // passes.
  if (m_passOpen) {
    fx->EndPass();
    m_passOpen = false;
  }
  for (uint32_t pass = 0; pass < m_passCount; ++pass) {
    if (m_current->begun) fx->BeginPass(pass);
    // From the second pass on, the mesh binds every time, whatever the cache says.
    DrawEntryMesh(item, meshChanged || pass > 0);
    if (m_current->begun) fx->EndPass();
  }
}

void CRenderManager::ApplyOwnParameters(const SRenderItem& item) {
  // The renderer's own values are read under the render lock and applied over the current effect,
  // after the material and lightmap values, so they take precedence.
  if (!item.data || !item.data->renderer || !m_current) return;
  sys::CScopedLock lock(sys::kLockRender);
  if (CShader* own = item.data->renderer->GetOwnParameters()) own->ApplyParameters(*m_current);
}

// Sets the world values, the textures for the render type, the renderer's own values and the
// world-view values, then draws. switched clears the material, lightmap and mesh caches, so the
// first entry after a switch sets all of them.
void CRenderManager::DrawRenderEntry(const SRenderItem& item, const plat::Vec3& eye,
                                     bool switched) {
  if (!HasEffect(m_current)) return;
  CShader& s = *m_current;
  const plat::Mat4& world = WorldOf(item);
  if (switched) {
    m_lastMaterial = -1;
    m_lastLightmap = kNoNameHash;
    m_lastMesh = kNoNameHash;
  }
  // SetWorldValues returns the inverse world matrix, which brings the sun's position into the
  // entry's local space.
  const plat::Mat4 worldInv = s.SetWorldValues(world, eye);
  if (sunShadows.render && sunLight)
    s.SetLocalSunLightPos(plat::Transform(sunLightPosition, worldInv));
  switch (item.renderType) {
    case kRenderTypeBackground:
    case kRenderTypeHud:
    case kRenderTypeMenu: {
      // Screen entries take their diffuse texture from the renderer by screen item; when none is
      // found, the previous texture stays bound.
      const CStringHash* name = item.data && item.data->renderer
                                    ? item.data->renderer->GetScreenTexture(item.screenItem)
                                    : nullptr;
      if (name) {
        if (const CTexture* texture = textures.Find(*name))
          SetTextureIfAny(s, kHTexDiffuse, texture->GetDeviceTexture());
      }
      break;
    }
    case kRenderTypeWater:
      break;
    default: {
      // Material textures are set only when the material index differs from the previous entry's.
      // Example: materials 4, 4 and 7 set textures for the first and third entries only.
      if (item.currentMaterial != m_lastMaterial) {
        m_lastMaterial = item.currentMaterial;
        const SMaterial* material = materials.Find(MaterialKey(item.currentMaterial));
        // An empty name or an unknown texture gives null; the slot then keeps its texture, but its
        // switch is cleared below.
        auto texture = [this](const CStringHash& name) -> plat::gpu::BaseTexture* {
          if (name.IsNoName()) return nullptr;
          const CTexture* record = textures.Find(name);
          return record ? record->GetDeviceTexture() : nullptr;
        };
        if (material) {
          SetTextureIfAny(s, kHTexDiffuse, texture(material->names[0]));
          // Slot 0 is the diffuse map, 3 the normal, 2 the specular and 1 the top diffuse; each
          // map's switch is on only when its texture was found.
          struct {
            int slot, textureParam, flagParam;
          } const maps[] = {{3, kHTexNormal, kHNormalMap},
                            {2, kHTexSpecular, kHSpecularMap},
                            {1, kHTexTopDiffuse, kHTopDiffuseMap}};
          for (const auto& map : maps) {
            plat::gpu::BaseTexture* t = texture(material->names[map.slot]);
            SetTextureIfAny(s, map.textureParam, t);
            s.SetBool(s.GetHandle(map.flagParam), t != nullptr);
          }
        } else {
          for (int flag : {kHNormalMap, kHSpecularMap, kHTopDiffuseMap})
            s.SetBool(s.GetHandle(flag), false);
        }
      }
      // An entry without a lightmap is lit by the lights: the effect would otherwise
      // keep the switch of the last entry drawn with one, even from another frame
      // (the loading screen's street after a level, drawn black through a lightmap
      // it does not have).
      if (item.lightmap == kNoNameHash || item.lightmap != m_lastLightmap) {
        m_lastLightmap = item.lightmap;
        const CTexture* lightmap =
            item.lightmap != kNoNameHash ? textures.Find(item.lightmap) : nullptr;
        if (lightmap) SetTextureIfAny(s, kHTexLightmap, lightmap->GetDeviceTexture());
        s.SetBool(s.GetHandle(kHLightmap), lightmap != nullptr);
      }
      break;
    }
  }
  ApplyOwnParameters(item);
  if (hasView) s.SetWorldViewValues(world, viewState.view, viewState.projection);
  // The mesh cache is compared before it is updated, so consecutive entries on the same mesh skip
  // the rebind.
  DrawEntryPasses(item, item.mesh != m_lastMesh);
  m_lastMesh = item.mesh;
}

// Draws the sky at the eye with only a translation, with no world values or material, and always
// rebinds its mesh.
void CRenderManager::DrawRenderEntryAt(const SRenderItem& item, const plat::Vec3& position) {
  if (!HasEffect(m_current)) return;
  m_current->SetMatrix(m_current->GetHandle(kHWorldViewProj),
                       plat::Translation(position) * viewState.viewProjection);
  DrawEntryPasses(item, true);
  m_lastMesh = item.mesh;
}

// --- Billboards --------------------------------------------------------------------------

void CRenderManager::BillboardAxes(const plat::Vec3& eye, const plat::Vec3& position,
                                   const plat::Vec3& cameraFront, const plat::Vec3& cameraRight,
                                   int alignment, plat::Vec3& right, plat::Vec3& up) {
  // Alignment 2 takes both axes from the camera: right as given, and up as front × right.
  if (alignment == 2) {
    right = cameraRight;
    up = plat::Cross(cameraFront, right);
    return;
  }
  // d points from the particle system to the eye; a zero length falls back to +z.
  const plat::Vec3 d = SafeNormalize(eye - position, plat::Vec3(0.0f, 0.0f, 1.0f));
  // Looking straight down or up the world's up axis leaves d × up without a
  // direction: the camera's right stands in, then the world's x axis.
  right = SafeNormalize(plat::Cross(d, plat::Vec3(0.0f, 1.0f, 0.0f)),
                        SafeNormalize(cameraRight, plat::Vec3(1.0f, 0.0f, 0.0f)));
  // Alignment 1 fixes up to (0,-1,0); any other value uses d × right, so the quad faces the eye.
  up = alignment == 1 ? plat::Vec3(0.0f, -1.0f, 0.0f) : plat::Cross(d, right);
}

void CRenderManager::SetBillboardAxes(const plat::Vec3& eye, const plat::Vec3& cameraFront,
                                      int alignment, const plat::Mat4& systemWorld,
                                      const plat::Vec3& cameraRight) {
  if (!HasEffect(m_current)) return;
  CShader& s = *m_current;
  plat::Vec3 right, up;
  // The axes come from the system's world translation, once per system and not once per particle.
  BillboardAxes(eye, Translation(systemWorld), cameraFront, cameraRight, alignment, right, up);
  s.SetFloatArray(s.GetHandle(kHCameraRight), &right.x, 3);
  s.SetFloatArray(s.GetHandle(kHCameraUp), &up.x, 3);
}

// Draws one particle subsystem in batches of kParticleBatch records, for each system and each
// pass. The texture is set between an End and a Begin of the effect, and all drawing runs under
// the render lock.
void CRenderManager::DrawParticleEntry(const SRenderItem& item, const plat::Vec3& eye) {
  IParticleSubsystem* subsystem =
      findParticleSubsystem ? findParticleSubsystem(item.mesh) : nullptr;
  if (!subsystem || !HasEffect(m_current)) return;
  CShader& shader = *m_current;
  plat::fx::Effect* fx = shader.effect;
  EndEffect();
  uint32_t textureName = kNoNameHash;
  {
    sys::CScopedLock lock(sys::kLockRender);
    if (item.data && item.data->currentTexture) textureName = item.data->currentTexture->GetHash();
  }
  if (const CTexture* texture = textures.Find(textureName))
    SetTextureIfAny(shader, kHTexture, texture->GetDeviceTexture());
  BeginEffect(m_current);
  // The main thread updates and restarts emitters while the frame is drawn: their
  // particles and systems are read (and detached particles' places kept) under the
  // render lock, which the emitter's update and restart take too.
  sys::CScopedLock lock(sys::kLockRender);
  IVertexBuffer* buffer = subsystem->ParticleBuffer();
  const float* records = subsystem->Records();
  // Without records no batch is drawn, but the effect is still ended and begun around the texture.
  const uint32_t count = records ? subsystem->RecordCount() : 0;
  const bool detached = subsystem->IsDetached();
  float batch[kParticleBatch * kParticleRecordFloats];
  for (uint32_t pass = 0; pass < m_passCount; ++pass) {
    bool passBegun = false;
    bool bind = true;
    for (uint32_t first = 0; first < count; first += kParticleBatch) {
      // The last batch holds the remainder. Example: with a batch of 4, count 10 draws 4, 4 and 2.
      const uint32_t size = std::min(kParticleBatch, count - first);
      shader.SetBool(shader.GetHandle(kHParticlesDetached), detached);
      shader.SetBool(shader.GetHandle(kHSoftParticles), depthMap.render && subsystem->IsSoft());
      shader.SetFloat(shader.GetHandle(kHColorIntensityMultiplier), subsystem->ColourIntensity());
      // Systems that PrepareSystem rejects for the cull state and particle zone are skipped.
      for (size_t s = 0; s < subsystem->SystemCount(); ++s) {
        SParticleSystemView system;
        if (!subsystem->PrepareSystem(s, cullState, particleZone, system)) continue;
        // Each system copies the batch from the shared records, because PlaceBatch writes that
        // system's placement into the copy.
        std::memcpy(batch, records + first * kParticleRecordFloats,
                    size * kParticleRecordFloats * sizeof(float));
        subsystem->PlaceBatch(s, first, size, batch);
        shader.SetFloatArray(shader.GetHandle(kHVParticleData), batch,
                             size * kParticleRecordFloats);
        const float a = system.alpha;
        const plat::Vec4 visibility =
            subsystem->ScalesVisibility() ? plat::Vec4(a, a, a, a) : plat::Vec4(1, 1, 1, a);
        shader.SetVector(shader.GetHandle(kHPSVisibilityFactor), visibility);
        if (!IsEntryVisible(item)) continue;
        // A pass begins only when a batch will be drawn, so a pass in which every system is
        // rejected is neither begun nor ended.
        if (!passBegun) {
          fx->BeginPass(pass);
          passBegun = true;
        }
        SetBillboardAxes(eye, viewState.front, system.alignment, system.world, viewState.right);
        // Detached particles get the view-projection alone; attached ones get the system's world
        // matrices.
        if (detached) {
          shader.SetMatrix(shader.GetHandle(kHViewProj), viewState.viewProjection);
        } else {
          const plat::Mat4 worldView = system.world * viewState.view;
          shader.SetMatrix(shader.GetHandle(kHWorld), system.world);
          shader.SetMatrix(shader.GetHandle(kHWorldViewProj), worldView * viewState.projection);
          if (depthMap.render) shader.SetMatrix(shader.GetHandle(kHWorldView), worldView);
        }
        fx->CommitChanges();
        if (buffer && buffer->IsValid()) {
          // The buffer draws twice the batch size, and binds only on the first draw of each pass.
          buffer->Draw(2 * size, bind);
          bind = false;
        }
      }
    }
    if (passBegun) fx->EndPass();
  }
}

// --- List walks ----------------------------------------------------------------------------

uint32_t CRenderManager::ReadTechnique(const SRenderItem& item, std::string& text) const {
  // Returns the entry's technique hash, or kNoNameHash when it names none; text is filled only
  // when a switch may follow.
  sys::CScopedLock lock(sys::kLockRender);
  const CStringHash* technique = item.data ? item.data->techniqueName : nullptr;
  if (!technique) return kNoNameHash;
  // The text is only needed to select a technique other than the current one; the
  // main thread may replace it the moment the lock is left.
  if (technique->GetHash() != m_currentTechnique || item.effect != m_currentEffect)
    text = technique->c_str();
  return technique->GetHash();
}

bool CRenderManager::SelectEntryEffect(const SRenderItem& item) {
  std::string text;
  const uint32_t hash = ReadTechnique(item, text);
  CStringHash technique;
  // The name is rebuilt from the copied text, so nothing points into renderer data after the lock
  // is left.
  if (hash != kNoNameHash && !text.empty()) technique = text.c_str();
  // A technique of the same hash is current: pass the hash alone.
  if (text.empty()) return SwitchEffectHash(item.effect, hash);
  return SwitchEffect(item.effect, technique);
}

bool CRenderManager::SwitchEffectHash(uint32_t effect, uint32_t technique) {
  // Does no work when the effect and technique already match; otherwise it switches with an empty
  // technique, so the effect keeps the one it has.
  if (m_current && m_currentEffect == effect && m_currentTechnique == technique) return false;
  return SwitchEffect(effect, CStringHash());
}

// Draws active, visible, in-zone mesh entries: sky entries at the eye, the others through
// DrawRenderEntry. Entries that are not drawn are still counted.
void CRenderManager::DrawMeshList(CRenderTarget* ambientOcclusion, float dt) {
  meshClock += dt;
  const plat::Vec3 eye = viewState.eye;
  // first clears the caches for the first non-sky entry drawn, even when the effect did not
  // switch.
  bool first = true;
  int parameterLayer = -1;
  for (const SRenderItem& item : m_drawn[kListMesh]) {
    if (item.active && RendererVisible(item) && IsEntryInVisibleZone(item) &&
        IsEntryVisible(item)) {
      const bool switched = SelectEntryEffect(item);
      if (m_current) {
        // The frame values change only with the effect and with the sky layer.
        const int kind = item.layer == kLayerSky ? 1 : 0;
        // Frame values are set again on each effect switch and on each change between sky and
        // non-sky entries, since the two set different values.
        if (switched || kind != parameterLayer) {
          SetFrameParameters(item, meshClock, eye, ambientOcclusion);
          parameterLayer = kind;
        }
        if (switched) parameterLayer = kind;
        if (item.layer == kLayerSky) {
          DrawRenderEntryAt(item, eye);
        } else {
          DrawRenderEntry(item, eye, switched || first);
          first = false;
        }
      }
    }
    // Every entry is counted, drawn or not.
    CountWalked(item);
  }
  EndWalk();
}

void CRenderManager::DrawParticleList(CRenderTarget* ambientOcclusion, float dt) {
  particleClock += dt;
  // The particle walk uses the cull state's eye, not the view's.
  const plat::Vec3 eye = cullState.eye;
  for (const SRenderItem& item : m_drawn[kListParticle]) {
    if (item.active && RendererVisible(item) && IsEntryInVisibleZone(item)) {
      if (item.renderType == kRenderTypeParticles) {
        // The draw ends and begins the effect around its texture, so each system
        // sets its frame values again.
        SelectEntryEffect(item);
        if (m_current) {
          SetFrameParameters(item, particleClock, eye, nullptr);
          CShader& s = *m_current;
          if (depthMap.render && hasView) s.SetMatrix(s.GetHandle(kHView), viewState.view);
          if (hasView)
            s.SetFloat(s.GetHandle(kHCameraFarMaxLength), GetCameraFarMaxLength(viewState));
          // When renderTargets[2] has a texture, it is bound to kHNZLinearMap together with the
          // screen size.
          if (renderTargets[2].texture) {
            s.SetTexture(s.GetHandle(kHNZLinearMap), renderTargets[2].texture);
            s.SetFloat(s.GetHandle(kHScreenResW), static_cast<float>(ScreenWidth()));
            s.SetFloat(s.GetHandle(kHScreenResH), static_cast<float>(ScreenHeight()));
          }
          DrawParticleEntry(item, eye);
        }
      } else if ((item.data && item.data->skipClipping) || IsEntryVisible(item)) {
        const bool switched = SelectEntryEffect(item);
        if (m_current) {
          if (switched) SetFrameParameters(item, particleClock, eye, ambientOcclusion);
          DrawRenderEntry(item, eye, switched);
        }
      }
    }
    CountWalked(item);
  }
  EndWalk();
}

// The walk and AnyWaterToDraw share this test, so AnyWaterToDraw is true exactly when
// DrawWaterList would try to draw an entry.
bool CRenderManager::WaterEntryToDraw(const SRenderItem& item) const {
  return item.renderType == kRenderTypeWater && item.active && RendererVisible(item) &&
         IsEntryInVisibleZone(item) && IsEntryVisible(item);
}

bool CRenderManager::AnyWaterToDraw() const {
  for (const SRenderItem& item : m_drawn[kListWater])
    if (WaterEntryToDraw(item)) return true;
  return false;
}

void CRenderManager::DrawWaterList(CRenderTarget* sceneCopy, float width, float height, float dt) {
  waterClock += dt;
  for (const SRenderItem& item : m_drawn[kListWater]) {
    // Water entries set their time, textures and resolution for every entry, not only on a switch,
    // and never call SetFrameParameters.
    if (WaterEntryToDraw(item)) {
      const bool switched = SelectEntryEffect(item);
      if (m_current) {
        CShader& s = *m_current;
        s.SetFloat(s.GetHandle(kHMsWorldTime), waterClock);
        if (sceneCopy) SetTextureIfAny(s, kHTexScene, sceneCopy->texture);
        if (const CTexture* sky = textures.Find(kSkyDome))
          SetTextureIfAny(s, kHEnvMap, sky->GetDeviceTexture());
        if (const CTexture* noise = textures.Find(kWaterNoise))
          SetTextureIfAny(s, kHWaterNoise, noise->GetDeviceTexture());
        s.SetFloat(s.GetHandle(kHWRes), width);
        s.SetFloat(s.GetHandle(kHHRes), height);
        SetDoFParameters();
        DrawRenderEntry(item, viewState.eye, switched);
      }
    }
    CountWalked(item);
  }
  EndWalk();
}

// Screen lists have no frustum, zone or visibility test: every active entry whose renderer is
// ready is drawn, with the eye at the origin. Each list advances its own clock.
void CRenderManager::WalkScreenList(int kind, float& clock, float dt) {
  clock += dt;
  const plat::Vec3 eye(0.0f, 0.0f, 0.0f);
  for (const SRenderItem& item : m_drawn[kind]) {
    if (item.active && RendererReady(item)) {
      const bool switched = SelectEntryEffect(item);
      if (m_current) {
        if (switched) SetFrameParameters(item, clock, eye, nullptr);
        DrawRenderEntry(item, eye, switched);
      }
    }
    CountWalked(item);
  }
  EndWalk();
}

void CRenderManager::DrawBackgroundList(float dt) {
  WalkScreenList(kListBackground, backgroundClock, dt);
}
void CRenderManager::DrawHUDList(float dt) { WalkScreenList(kListHud, hudClock, dt); }
void CRenderManager::DrawMenuList(float dt) { WalkScreenList(kListMenu, menuClock, dt); }

// --- Pass draws ---------------------------------------------------------------------------

int CRenderManager::DrawWithTechniqueTable(bool glowersOnly, const STechniqueEntry* table,
                                           int count) {
  // Draws mesh-list entries with an effect chosen by render type from the table, and returns how
  // many were drawn. The effect changes only when the render type differs from the previous
  // entry's, so each run of one type shares one begin.
  int drawn = 0;
  int previousType = -1;
  int32_t lastMaterial = -1;
  uint32_t lastMesh = kNoNameHash;
  EndWalk();
  for (const SRenderItem& item : m_drawn[kListMesh]) {
    if (item.layer == kLayerSky || !item.active || !RendererReady(item) ||
        !IsEntryInVisibleZone(item))
      continue;
    if (glowersOnly && !(item.data && item.data->glower)) continue;
    if (item.renderType != previousType) {
      previousType = item.renderType;
      const STechniqueEntry* entry = nullptr;
      // The last table entry for the type wins, because the search does not stop at the first
      // match.
      for (int i = 0; i < count && table; ++i)
        if (table[i].renderType == item.renderType) entry = &table[i];
      if (entry) {
        EndWalk();
        m_current = shaders.Find(entry->effect);
        // The depth-only flag lets DrawEntryMesh cull the back faces of closed skins for this
        // walk.
        m_depthOnlyWalk = entry->effect == kDepthEffect;
        if (m_current && m_current->effect) {
          m_currentEffect = entry->effect.GetHash();
          if (entry->technique) m_current->SetTechnique(entry->technique);
          BeginEffect(m_current);
          if (hasView)
            m_current->SetFloat(m_current->GetHandle(kHCameraFarMaxLength),
                                GetCameraFarMaxLength(viewState));
          if (shadows.render && screenShadows.render) SetShadowParameters();
          lastMaterial = -1;
          lastMesh = kNoNameHash;
        } else {
          m_current = nullptr;
        }
      } else {
        // A type the table lacks keeps no effect: its entries are not drawn.
        EndWalk();
      }
    }
    if (!HasEffect(m_current)) continue;
    CShader& s = *m_current;
    // For glowers, the material's diffuse (slot 0) and specular (slot 2) maps are set when the
    // material changes, and the glow values whenever the entry has them.
    if (glowersOnly) {
      if (item.currentMaterial != lastMaterial) {
        lastMaterial = item.currentMaterial;
        if (const SMaterial* material = materials.Find(MaterialKey(item.currentMaterial))) {
          for (auto slot :
               {std::make_pair(0, int(kHTexDiffuse)), std::make_pair(2, int(kHTexSpecular))}) {
            if (const CTexture* t = textures.Find(material->names[slot.first]))
              SetTextureIfAny(s, slot.second, t->GetDeviceTexture());
          }
        }
      }
      if (item.data && item.data->glowMultiplier)
        s.SetFloat(s.GetHandle(kHGlowMultiplier), *item.data->glowMultiplier);
      if (item.data && item.data->glowColour)
        s.SetFloatArray(s.GetHandle(kHGlowColor), item.data->glowColour, 3);
    }
    // Visibility is tested after the glow values are set, so a hidden glower still updates the
    // material cache.
    if (!IsEntryVisible(item)) continue;
    const plat::Mat4& world = WorldOf(item);
    s.SetMatrix(s.GetHandle(kHWorld), world);
    s.SetWorldViewValues(world, viewState.view, viewState.projection);
    DrawEntryPasses(item, item.mesh != lastMesh);
    lastMesh = item.mesh;
    ++drawn;
  }
  EndWalk();
  // The depth flag is cleared so that later walks draw all faces.
  m_depthOnlyWalk = false;
  return drawn;
}

// True when the glow pass would draw at least one entry.
bool CRenderManager::HasGlowerToDraw() const {
  for (const SRenderItem& item : m_drawn[kListMesh])
    if (item.layer != kLayerSky && item.active && item.data && item.data->glower &&
        RendererReady(item) && IsEntryInVisibleZone(item) && IsEntryVisible(item))
      return true;
  return false;
}

// Draws shadow casters with one effect; a null view or projection falls back to the camera's.
// Returns the count drawn, or 0 when the effect is missing.
int CRenderManager::DrawShadowCasters(const CStringHash& effect, const char* technique,
                                      const plat::Mat4* view, const plat::Mat4* projection,
                                      const plat::Vec3* lightPosition) {
  EndWalk();
  m_current = shaders.Find(effect);
  if (!m_current || !m_current->effect) {
    m_current = nullptr;
    return 0;
  }
  m_currentEffect = effect.GetHash();
  if (technique) m_current->SetTechnique(technique);
  BeginEffect(m_current);
  CShader& s = *m_current;
  const plat::Mat4& v = view ? *view : viewState.view;
  const plat::Mat4& proj = projection ? *projection : viewState.projection;
  const plat::Mat4 viewProjection = v * proj;
  if (hasView) s.SetFloat(s.GetHandle(kHCameraFarMaxLength), GetCameraFarMaxLength(viewState));
  if (lightPosition) s.SetFloatArray(s.GetHandle(kHWLightPos), &lightPosition->x, 3);
  m_depthOnlyWalk = effect == kDepthEffect;
  uint32_t lastMesh = kNoNameHash;
  int drawn = 0;
  for (const SRenderItem& item : m_drawn[kListMesh]) {
    if (!ShadowCasterToDraw(item, viewProjection)) continue;
    const plat::Mat4& world = WorldOf(item);
    s.SetMatrix(s.GetHandle(kHWorld), world);
    s.SetWorldViewValues(world, v, proj);
    DrawEntryPasses(item, item.mesh != lastMesh);
    lastMesh = item.mesh;
    ++drawn;
  }
  EndWalk();
  m_depthOnlyWalk = false;
  return drawn;
}

bool CRenderManager::ShadowCasterToDraw(const SRenderItem& item,
                                        const plat::Mat4& viewProjection) const {
  // An entry is drawn only if it is active, ready, in zone, a shadow caster and in the camera
  // frustum, and its grown box reaches the given clip volume.
  if (!(item.renderType & kRenderTypeAnimation) || !item.active || !RendererReady(item) ||
      !IsEntryInVisibleZone(item) || !item.shadowCaster || !IsEntryVisible(item) ||
      CasterOutsideMap(item, viewProjection))
    return false;
  plat::Vec3 lo, hi;
  // Without a keep callback or a usable box the caster is kept; otherwise the callback decides on
  // the grown box.
  return !shadowCasterKeep || !CasterBox(item, lo, hi) || shadowCasterKeep(lo, hi);
}

// Uses the same test as DrawShadowCasters, so for the same view and projection the two give the
// same count.
int CRenderManager::CountShadowCasters(const plat::Mat4* view, const plat::Mat4* projection) const {
  const plat::Mat4 viewProjection =
      (view ? *view : viewState.view) * (projection ? *projection : viewState.projection);
  int count = 0;
  for (const SRenderItem& item : m_drawn[kListMesh])
    count += ShadowCasterToDraw(item, viewProjection) ? 1 : 0;
  return count;
}

// Gives the entry's box moved by its world translation and grown on every side by half its largest
// extent; returns false with no box or a degenerate one. Example: (-1,0,-1)-(1,2,1) at (10,0,5)
// gives (9,0,4)-(11,2,6), grown by 1 to (8,-1,3)-(12,3,7).
bool CRenderManager::CasterBox(const SRenderItem& item, plat::Vec3& lo, plat::Vec3& hi) {
  const SRenderData* data = item.data;
  if (!data || !data->boxMin || !data->boxMax) return false;
  // Moving entries carry their box about their origin, as the camera's test takes it.
  const plat::Vec3 at = Translation(WorldOf(item));
  lo = plat::Vec3(data->boxMin[0] + at.x, data->boxMin[1] + at.y, data->boxMin[2] + at.z);
  hi = plat::Vec3(data->boxMax[0] + at.x, data->boxMax[1] + at.y, data->boxMax[2] + at.z);
  // The 0 keeps the growth from going negative for an inverted box before the check below rejects
  // that box.
  const float grow = 0.5f * std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 0.0f});
  // A box that is not a box (NaN or inverted) is no bound.
  if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) || !(grow < kFltMax)) return false;
  lo = lo - plat::Vec3(grow, grow, grow);
  hi = hi + plat::Vec3(grow, grow, grow);
  return true;
}

bool CRenderManager::CasterOutsideMap(const SRenderItem& item, const plat::Mat4& viewProjection) {
  plat::Vec3 lo, hi;
  // An entry without a usable box is never outside.
  return CasterBox(item, lo, hi) && BoxOutsideClipVolume(lo, hi, viewProjection);
}

// Gives the lowest box bottom among entries that can receive shadows, or -kFltMax when any of them
// has no usable bound. Example: bottoms of 3 and -2 give -2.
float CRenderManager::LowestReceiverY() const {
  float lowest = kFltMax;
  auto take = [&](const SRenderItem& item) {
    const SRenderData* data = item.data;
    if (!data || !data->boxMin || !data->boxMax) return false;
    float y = data->boxMin[1];
    if (item.renderType != kRenderTypeStatic && item.renderType != kRenderTypeWater) {
      // Moving entries: moved by their transform, and a pose may reach below the box.
      plat::Vec3 lo, hi;
      if (!CasterBox(item, lo, hi)) return false;
      y = lo.y;
    }
    // A bottom at or below -kFltMax, or a NaN, makes the whole answer unbounded.
    if (!(y > -kFltMax)) return false;
    lowest = std::min(lowest, y);
    return true;
  };
  // Hidden entries count too: the screen-space shadow mask draws those that are ready.
  for (const SRenderItem& item : m_drawn[kListMesh]) {
    if (item.layer == kLayerSky || !item.active || !IsEntryInVisibleZone(item) ||
        !IsEntryVisible(item))
      continue;
    // A single entry without a bound returns -kFltMax at once.
    if (!take(item)) return -kFltMax;
  }
  // Particle-list entries count unless they are particle systems; skipClipping entries skip the
  // frustum test, as in DrawParticleList.
  for (const SRenderItem& item : m_drawn[kListParticle]) {
    if (item.renderType == kRenderTypeParticles || !item.active || !IsEntryInVisibleZone(item))
      continue;
    if (!(item.data && item.data->skipClipping) && !IsEntryVisible(item)) continue;
    if (!take(item)) return -kFltMax;
  }
  return lowest;
}

}  // namespace gfx
}  // namespace vd
