/*
 * Wraps one effect loaded from a file. It keeps a table of resolved handles for the standard
 * parameters, brackets technique and pass calls, and keeps a store of named parameter values that
 * can be pushed into this record's effect or another record's. LoadEffect creates the effect,
 * stamps it with a fresh generation number, fills the standard handles and resolves the store's
 * handles against the new effect. The store is keyed by name hash and guarded by kLockEffects. Its
 * handles are cached for one source record and generation, and ApplyParameters resolves them again
 * when either changes. Pass calls must run Begin, then BeginPass and EndPass for each pass, then
 * End; the begun flag makes them no-ops outside that bracket.
 */
#include "engine/render/manager/Shader.h"

#include <atomic>
#include <cstring>
#include <string>

#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "platform/window/MessageBox.h"

namespace vd {
namespace gfx {

namespace {

// LookUpStandardHandles resolves each name into the slot of handles with the same index, so a
// name's position here is the index that GetHandle and the standard-value setters read. Inserting
// or reordering an entry shifts every later slot.
const char* const kStandardNames[kStandardHandleCount] = {
    "gMsWorldTime",
    "gResWidth",
    "gResHeight",
    "gAspectRatio",
    "gWorld",
    "gWorldInv",
    "gView",
    "gProj",
    "gWorldView",
    "gViewProj",
    "gWorldViewProj",
    "gWorldCamPos",
    "gLocalCamPos",
    "gCameraFront",
    "gCameraRight",
    "gCameraUp",
    "gCamera_far_max_length",
    "gTexture",
    "gTexDiffuse",
    "gTexTopDiffuse",
    "gTopDiffuseMap",
    "gSpecularMap",
    "gTexSpecular",
    "gNormalMap",
    "gTexNormal",
    "gAmbientLightTexture",
    "gLightmap",
    "gTexLightmap",
    "gEnvMap",
    "gWorldSunLightPos",
    "gSunLightColor",
    "gNumSunSplits",
    "gSunLightSplitZMapRes",
    "gSunLightAttenuation",
    "gSunLightViewProj",
    "gSunLightZMapTexture0",
    "gSunLightZMapTexture1",
    "gSunLightZMapTexture2",
    "gSunLightZMapTexture3",
    "gSunLightZMapTexture4",
    "gSunLightZMapTexture5",
    "gNumPointLights",
    "gPointLightsPosW",
    "gPointLightsColor",
    "gPointLightsAttEqParams",
    "gPointLightsZMapRes",
    "gPointLightsFarPlane",
    "gPointLightsShadows",
    "gPointLightZMapCubeTexture0",
    "gPointLightZMapCubeTexture1",
    "gPointLightZMapCubeTexture2",
    "gPointLightZMapCubeTexture3",
    "gPointLightZMapCubeTexture4",
    "gNumSpotLights",
    "gSpotLightsPosW",
    "gSpotLightsDirW",
    "gSpotLightsSpotExp",
    "gSpotLightsColor",
    "gSpotLightsAttEqParams",
    "gSpotLightsViewProj",
    "gSpotLightsZMapRes",
    "gSpotLightsShadows",
    "gSpotLightZMapTexture0",
    "gSpotLightZMapTexture1",
    "gSpotLightZMapTexture2",
    "gSpotLightZMapTexture3",
    "gSpotLightZMapTexture4",
    "gWLightPos",
    "gParticlesDetached",
    "gSoftParticles",
    "gColorIntensityMultiplier",
    "gPSVisibilityFactor",
    "gVParticleData",
    "gDecalRadius",
    "gDecalAlpha",
    "gRadialBlurInTexture",
    "gRadialBlurStrength",
    "gRadialBlurCenter",
    "gLocalSunLightPos",
    "gGlowMultiplier",
    "gGlowColor",
    "gSSAO_Enabled",
    "gAmbientLightTextureResH",
    "gAmbientLightTextureResV",
    "gShadowing",
    "gShadowing_PCF_Enabled",
    "gHalfPixelSize_PCF",
    "gDoF",
    "gCinematicDoF",
    "gFocalDist",
    "gFarBlurPlaneDist",
    "gNearBlurPlaneDist",
    "gFarBlurLimit",
    "gTexScene",
    "gWaterNoiseTexure",
    "gWRes",
    "gHRes",
    "gNZLinearMapTexture",
    "gScreenResW",
    "gScreenResH",
};

// Every effect a record is given gets a number never used before, so that a record
// refreshed against another notices a reload (or a new record at the same address).
std::atomic<uint32_t> g_nextGeneration{1};

// Walks the effect's parameters from handle 1 upward until GetParameterDesc returns null, hashing
// each name. It returns the first handle whose hash matches, or 0 when none does, so the cost
// grows with the effect's parameter count.
plat::fx::Handle HandleByHash(const plat::fx::Effect& fx, uint32_t hash) {
  // The walk starts at 1 because 0 serves as "no parameter" throughout this file.
  for (plat::fx::Handle h = 1;; ++h) {
    const plat::fx::ParameterDesc* desc = fx.GetParameterDesc(h);
    if (!desc) return 0;
    if (CStringHash(desc->name.c_str()).GetHash() == hash) return h;
  }
}

}  // namespace

CShader::CShader() = default;

// Release ends a Begin still open before it drops the effect, and it empties the parameter store.
CShader::~CShader() { Release(); }

// Any index outside [0, kStandardHandleCount) gives nullptr rather than reading past the table.
const char* CShader::StandardHandleName(int index) {
  return index >= 0 && index < kStandardHandleCount ? kStandardNames[index] : nullptr;
}

// Gives the byte size kept for a fixed-size value. Textures, float arrays and unknown types give
// 0: a texture is kept as a pointer, and an array's size comes from its element count in
// SetParameter.
uint32_t CShader::ValueSize(int type) {
  switch (type) {
    case kShaderInt:
    case kShaderFloat:
      return 4;
    case kShaderBool:
      return 1;
    case kShaderFloat2:
      return 8;
    case kShaderFloat3:
      return 12;
    case kShaderFloat4:
      return 16;
    case kShaderMatrix:
      return 64;
    default:
      return 0;
  }
}

// Release runs first, so any old effect and stored values are gone. Nothing is loaded here;
// LoadEffect must follow before IsValid can be true.
void CShader::Init(const CStringHash& shaderName, const std::string& effectFile) {
  Release();
  name = shaderName;
  if (name.GetText()) {
    name.MakeOwned();
  } else {
    // A name with no text is reset to an empty hash instead of being kept.
    name = CStringHash();
  }
  fileName = effectFile;
}

// Every setter and pass call checks all three, so a record without a name or a file does nothing
// even when it holds an effect.
bool CShader::IsValid() const {
  return effect != nullptr && name.GetText() != nullptr && !fileName.empty();
}

// The old effect is replaced only after the new one is created. On failure the old effect stays,
// but its standard handles are zeroed.
bool CShader::LoadEffect(plat::gpu::Device* device) {
  if (fileName.empty()) return false;
  std::string errors;
  plat::fx::Effect* made = nullptr;
  const plat::gpu::HResult hr = plat::fx::Effect::CreateFromFile(device, fileName, &made, &errors);
  if (plat::gpu::Succeeded(hr) && made) {
    if (effect) effect->Release();
    effect = made;
    // Each successful load takes a new generation number. Records that cached handles against this
    // one see the change in ApplyParameters and resolve them again.
    effectGeneration = g_nextGeneration.fetch_add(1);
    technique = CStringHash();
    begun = false;
    LookUpStandardHandles();
    // The record's own store is resolved against its own new effect.
    RefreshParameterHandles(*this);
    return true;
  }
  // Of the three failure branches, only the compile-error branch opens a message box.
  if (hr == plat::gpu::kErrInvalidCall) {
    utl::LogPrintf("Shader reloading: Invalid call\n");
    utl::LogPrintf("Effect %s: %s\n", fileName.c_str(),
                   errors.empty() ? "no device to create it with" : errors.c_str());
  } else if (hr == plat::fx::kErrInvalidData) {
    // A missing or malformed file: logged only, since a dialog nobody answers would
    // hold the render thread.
    utl::LogPrintf("Shader reloading: Invalid data\n");
    utl::LogPrintf("Effect %s: %s\n", fileName.c_str(), errors.c_str());
  } else {
    utl::LogPrintf("Shader reloading: Error compiling %s:\n%s\n", fileName.c_str(), errors.c_str());
    plat::MessageBox(nullptr, errors.c_str(), fileName.c_str(), plat::kMbOk);
  }
  // A failure code can still come with an object, which is released here.
  if (made) made->Release();
  // With every standard handle at 0, the standard setters skip their work until a load succeeds.
  for (plat::fx::Handle& h : handles) h = 0;
  return false;
}

// Clearing the name makes IsValid false from here on, even before the effect is released.
void CShader::Release() {
  name = CStringHash();
  if (effect) {
    // End must precede Release when a Begin is still open.
    if (begun) effect->End();
    effect->Release();
    effect = nullptr;
  }
  technique = CStringHash();
  begun = false;
  for (plat::fx::Handle& h : handles) h = 0;
  sys::CScopedLock lock(sys::kLockEffects);
  m_store.clear();
  m_handleSource = nullptr;
  m_handleGeneration = 0;
}

void CShader::OnLostDevice() {
  if (effect) effect->OnLostDevice();
}

void CShader::OnResetDevice() {
  if (effect) effect->OnResetDevice();
}

// With no effect, every slot gets 0.
void CShader::LookUpStandardHandles() {
  sys::CScopedLock lock(sys::kLockEffects);
  for (int i = 0; i < kStandardHandleCount; ++i)
    handles[i] = effect ? effect->GetParameterByName(kStandardNames[i]) : 0;
}

// --- The store ---------------------------------------------------------------------

bool CShader::SetParameter(const CShader* source, const CStringHash& paramName, int type,
                           const void* value, uint32_t count) {
  // A null value is refused for every type, including a null texture.
  if (!value) return false;
  if (type < 0 || type >= kShaderValueTypeCount) {
    utl::LogPrintf("Shader %s: parameter %s has the unknown value type %d\n", name.c_str(),
                   paramName.c_str(), type);
    return false;
  }
  // Non-array types force the count to 0, so the check against the stored entry compares the type
  // alone.
  if (type != kShaderFloatArray) count = 0;
  // On first insertion, the handle is resolved against the source record's effect, or this
  // record's when source is null.
  const CShader& from = source ? *source : *this;
  sys::CScopedLock lock(sys::kLockEffects);
  auto it = m_store.find(paramName.GetHash());
  if (it == m_store.end()) {
    SParameter parameter;
    parameter.type = type;
    parameter.count = count;
    // When from is not valid, the handle stays 0 until a later refresh or apply finds it.
    if (from.IsValid()) parameter.handle = HandleByHash(*from.effect, paramName.GetHash());
    if (type == kShaderTexture) {
      // For textures, value is the texture pointer itself; it is stored as given, not copied as
      // bytes.
      parameter.texture = static_cast<plat::gpu::BaseTexture*>(const_cast<void*>(value));
    } else {
      // For example, a float array of 3 elements stores 12 bytes, and a Float3 stores 12 bytes
      // through ValueSize.
      const uint32_t size = type == kShaderFloatArray ? count * 4u : ValueSize(type);
      const uint8_t* bytes = static_cast<const uint8_t*>(value);
      parameter.bytes.assign(bytes, bytes + size);
    }
    m_store.emplace(paramName.GetHash(), std::move(parameter));
    return true;
  }
  SParameter& parameter = it->second;
  // A stored entry keeps its first type and count. A second set with a different type, or an array
  // set with a different count, is refused.
  if (parameter.type != type || parameter.count != count) {
    // The storage was sized for the first type: another one would be cut or overrun.
    utl::LogPrintf(
        "Shader %s: parameter %s is stored as type %d (%u elements); a set as type %d (%u "
        "elements) is refused\n",
        name.c_str(), paramName.c_str(), parameter.type, parameter.count, type, count);
    return false;
  }
  if (type == kShaderTexture) {
    parameter.texture = static_cast<plat::gpu::BaseTexture*>(const_cast<void*>(value));
  } else {
    // Type and count match the stored entry, so the stored byte size equals the size of the new
    // value.
    std::memcpy(parameter.bytes.data(), value, parameter.bytes.size());
  }
  return true;
}

void CShader::RefreshLocked(const CShader& source) const {
  // All handles are cleared first, so a name the new effect lacks does not keep a handle from an
  // earlier effect.
  for (auto& entry : m_store) entry.second.handle = 0;
  m_handleSource = &source;
  // Source and generation are recorded even when source is not valid, so the cache matches that
  // state until one of them changes.
  m_handleGeneration = source.effectGeneration;
  if (!source.IsValid()) return;
  // The store keys by hash (names compare without case), so the effect's names are
  // hashed and looked up, not the other way round.
  const plat::fx::Effect& fx = *source.effect;
  // Every parameter of the effect is visited until GetParameterDesc returns null.
  for (plat::fx::Handle h = 1;; ++h) {
    const plat::fx::ParameterDesc* desc = fx.GetParameterDesc(h);
    if (!desc) break;
    auto it = m_store.find(CStringHash(desc->name.c_str()).GetHash());
    if (it != m_store.end()) it->second.handle = h;
  }
}

void CShader::RefreshParameterHandles(const CShader& source) {
  sys::CScopedLock lock(sys::kLockEffects);
  // An invalid source leaves the cached handles untouched here, whereas RefreshLocked would clear
  // them.
  if (!source.IsValid()) return;
  RefreshLocked(source);
}

// Writes every stored value into target's effect. For example, a store resolved against record A
// and applied to record B is resolved again on the first apply, then reused until B reloads.
void CShader::ApplyParameters(const CShader& target) const {
  if (!target.IsValid()) return;
  sys::CScopedLock lock(sys::kLockEffects);
  if (m_handleSource != &target || m_handleGeneration != target.effectGeneration)
    RefreshLocked(target);
  plat::fx::Effect& fx = *target.effect;
  for (const auto& entry : m_store) {
    const SParameter& p = entry.second;
    // Names the target effect lacks keep handle 0 and are skipped.
    if (p.handle == 0) continue;
    switch (p.type) {
      case kShaderInt: {
        int32_t v;
        std::memcpy(&v, p.bytes.data(), 4);
        fx.SetInt(p.handle, v);
        break;
      }
      case kShaderBool:
        fx.SetBool(p.handle, p.bytes[0] != 0);
        break;
      case kShaderFloat: {
        float v;
        std::memcpy(&v, p.bytes.data(), 4);
        fx.SetFloat(p.handle, v);
        break;
      }
      case kShaderFloat2:
      case kShaderFloat3:
      case kShaderFloat4:
        fx.SetValue(p.handle, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
        break;
      case kShaderMatrix: {
        plat::Mat4 m;
        std::memcpy(m.Data(), p.bytes.data(), 64);
        fx.SetMatrix(p.handle, m);
        break;
      }
      case kShaderTexture:
        fx.SetTexture(p.handle, p.texture);
        break;
      case kShaderFloatArray:
        // An array of zero elements is never sent.
        if (p.count > 0)
          fx.SetFloatArray(p.handle, reinterpret_cast<const float*>(p.bytes.data()), p.count);
        break;
      default:
        break;
    }
  }
}

// Returns null when no value was ever set under that name's hash.
const CShader::SParameter* CShader::FindParameter(const CStringHash& paramName) const {
  sys::CScopedLock lock(sys::kLockEffects);
  auto it = m_store.find(paramName.GetHash());
  return it == m_store.end() ? nullptr : &it->second;
}

size_t CShader::ParameterCount() const {
  sys::CScopedLock lock(sys::kLockEffects);
  return m_store.size();
}

// --- Techniques and passes ------------------------------------------------------------

bool CShader::SetTechnique(const char* techniqueName) {
  // The technique name is recorded only after the effect has accepted it.
  if (!IsValid() || !techniqueName) return false;
  const plat::fx::Handle h = effect->GetTechniqueByName(techniqueName);
  if (h == 0 || plat::gpu::Failed(effect->SetTechnique(h))) return false;
  technique = CStringHash(techniqueName);
  return true;
}

// Returns the pass count. It returns 0 when the record is invalid, when Begin is already open, or
// when the effect refuses, so Begin is never nested.
uint32_t CShader::Begin(uint32_t flags) {
  if (!IsValid() || begun) return 0;
  uint32_t passes = 0;
  if (plat::gpu::Failed(effect->Begin(&passes, flags))) return 0;
  begun = true;
  return passes;
}

// Pass calls made outside Begin and End do nothing.
void CShader::BeginPass(uint32_t pass) {
  if (IsValid() && begun) effect->BeginPass(pass);
}

void CShader::CommitChanges() {
  if (IsValid() && begun) effect->CommitChanges();
}

void CShader::EndPass() {
  if (IsValid() && begun) effect->EndPass();
}

void CShader::End() {
  if (!IsValid() || !begun) return;
  effect->End();
  // Clearing begun allows the next Begin and tells Release there is nothing to end.
  begun = false;
}

// --- Typed setters -------------------------------------------------------------------

plat::fx::Handle CShader::GetHandle(int index) const {
  // Returns 0 when the record is invalid or the index is out of range, so the setters fed by it do
  // nothing.
  return IsValid() && index >= 0 && index < kStandardHandleCount ? handles[index] : 0;
}

// Looks the name up in the effect on every call, unlike the standard handles, which are cached.
plat::fx::Handle CShader::GetParameterHandle(const char* paramName) const {
  return IsValid() && paramName ? effect->GetParameterByName(paramName) : 0;
}

// Each typed setter ignores a zero handle and an invalid record, so the by-name forms are no-ops
// for names the effect lacks.
void CShader::SetBool(plat::fx::Handle h, bool value) {
  if (IsValid() && h) effect->SetBool(h, value);
}
void CShader::SetBool(const char* paramName, bool value) {
  SetBool(GetParameterHandle(paramName), value);
}
void CShader::SetInt(plat::fx::Handle h, int32_t value) {
  if (IsValid() && h) effect->SetInt(h, value);
}
void CShader::SetInt(const char* paramName, int32_t value) {
  SetInt(GetParameterHandle(paramName), value);
}
void CShader::SetFloat(plat::fx::Handle h, float value) {
  if (IsValid() && h) effect->SetFloat(h, value);
}
void CShader::SetFloat(const char* paramName, float value) {
  SetFloat(GetParameterHandle(paramName), value);
}
void CShader::SetVector(plat::fx::Handle h, const plat::Vec4& value) {
  if (IsValid() && h) effect->SetVector(h, value);
}
void CShader::SetVector(const char* paramName, const plat::Vec4& value) {
  SetVector(GetParameterHandle(paramName), value);
}
void CShader::SetMatrix(plat::fx::Handle h, const plat::Mat4& value) {
  if (IsValid() && h) effect->SetMatrix(h, value);
}
void CShader::SetMatrix(const char* paramName, const plat::Mat4& value) {
  SetMatrix(GetParameterHandle(paramName), value);
}
void CShader::SetFloatArray(plat::fx::Handle h, const float* values, uint32_t count) {
  if (IsValid() && h && values) effect->SetFloatArray(h, values, count);
}
void CShader::SetFloatArray(const char* paramName, const float* values, uint32_t count) {
  SetFloatArray(GetParameterHandle(paramName), values, count);
}
void CShader::SetMatrixArray(plat::fx::Handle h, const plat::Mat4* values, uint32_t count) {
  if (IsValid() && h && values) effect->SetMatrixArray(h, values, count);
}
void CShader::SetMatrixArray(const char* paramName, const plat::Mat4* values, uint32_t count) {
  SetMatrixArray(GetParameterHandle(paramName), values, count);
}
void CShader::SetTexture(plat::fx::Handle h, plat::gpu::BaseTexture* texture) {
  if (IsValid() && h) effect->SetTexture(h, texture);
}
void CShader::SetTexture(const char* paramName, plat::gpu::BaseTexture* texture) {
  SetTexture(GetParameterHandle(paramName), texture);
}
void CShader::SetLocalSunLightPos(const plat::Vec4& position) {
  SetVector(GetHandle(kHLocalSunLightPos), position);
}

// --- Standard values ------------------------------------------------------------------

void CShader::SetScreenValues(float clock, int width, int height) {
  if (!IsValid()) return;
  SetFloat(handles[kHMsWorldTime], clock);
  SetInt(handles[kHResWidth], width);
  SetInt(handles[kHResHeight], height);
  // A height of 0 gives an aspect ratio of 1. For example, 1920 by 1080 gives about 1.778.
  SetFloat(handles[kHAspectRatio], height > 0 ? float(width) / float(height) : 1.0f);
}

void CShader::SetCameraValues(const plat::Mat4& view, const plat::Mat4& projection,
                              const plat::Vec3& eye) {
  // Combines view and projection into one matrix and forwards it to the overload that takes the
  // product.
  SetCameraValues(plat::Multiply(view, projection), eye);
}

void CShader::SetCameraValues(const plat::Mat4& viewProjection, const plat::Vec3& eye) {
  if (!IsValid()) return;
  SetMatrix(handles[kHViewProj], viewProjection);
  SetVector(handles[kHWorldCamPos], plat::Vec4(eye.x, eye.y, eye.z, 1.0f));
}

plat::Mat4 CShader::SetObjectValues(const plat::Mat4& world, const plat::Vec3& eye,
                                    const plat::Mat4* view, const plat::Mat4* projection) {
  // The inverse of world is returned whether or not the world-view values are set.
  const plat::Mat4 worldInv = SetWorldValues(world, eye);
  if (view && projection) SetWorldViewValues(world, *view, *projection);
  return worldInv;
}

plat::Mat4 CShader::SetWorldValues(const plat::Mat4& world, const plat::Vec3& eye) {
  plat::Mat4 worldInv;
  // A world matrix that cannot be inverted yields the identity as its inverse.
  if (!plat::Inverse(world, worldInv)) worldInv = plat::Mat4::Identity();
  // The inverse is computed before the validity check, so callers get it even without an effect.
  if (!IsValid()) return worldInv;
  SetMatrix(handles[kHWorld], world);
  SetMatrix(handles[kHWorldInv], worldInv);
  // The eye position is moved into object space by the inverse world matrix.
  SetVector(handles[kHLocalCamPos],
            plat::Transform(plat::Vec4(eye.x, eye.y, eye.z, 1.0f), worldInv));
  return worldInv;
}

void CShader::SetWorldViewValues(const plat::Mat4& world, const plat::Mat4& view,
                                 const plat::Mat4& projection) {
  if (!IsValid()) return;
  // World times view is computed once and used for both matrices.
  const plat::Mat4 worldView = plat::Multiply(world, view);
  SetMatrix(handles[kHWorldView], worldView);
  SetMatrix(handles[kHWorldViewProj], plat::Multiply(worldView, projection));
}

}  // namespace gfx
}  // namespace vd
