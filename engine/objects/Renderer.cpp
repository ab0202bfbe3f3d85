/*
 * The renderer component turns an object's XML keys into render settings, asking the render
 * manager to load the meshes, textures and materials they name as it reads them. Init creates the
 * renderer's own shader-parameter holder and registers with the render manager through
 * AddToRenderManager, which fills an SRenderData snapshot and keeps the render items the manager
 * returns. An animated mesh registers only once AttachAnimatedModel has supplied its model. Update
 * resolves shader handles once the effect is valid and steps particle texture frames under the
 * render lock. SetEnabled moves the entries in and out of the drawn lists, and Reset removes them
 * and restores the defaults.
 */
#include "engine/objects/Renderer.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

#include <luabind/luabind.hpp>

#include "engine/core/EngineNames.h"
#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/objects/ComponentKeys.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/script/ScriptManager.h"
#include "platform/crt/Crt.h"

namespace vd {
namespace gfx {

namespace {

// Registry field marking a Lua state whose CRenderer class is already bound, so that
// RegisterRendererBindings runs luabind only once per state.
constexpr const char* kBindingsKey = "vd.gfx.renderer_registered";

// Keys.
constexpr uint32_t kMesh = ComputeHash("mesh");
constexpr uint32_t kAnimMesh = ComputeHash("anim_mesh");
constexpr uint32_t kGeometryZoneGroup = ComputeHash("geometry_zone_group_id");
constexpr uint32_t kRenderTypeKey = ComputeHash("render_type");
constexpr uint32_t kRenderLayerKey = ComputeHash("render_layer");
constexpr uint32_t kTextures = ComputeHash("textures");
constexpr uint32_t kShader = ComputeHash("shader");
constexpr uint32_t kTechnique = ComputeHash("technique");
constexpr uint32_t kMaterial = ComputeHash("material");
constexpr uint32_t kMaterials = ComputeHash("materials");
constexpr uint32_t kAabb = ComputeHash("AABB");
constexpr uint32_t kShadowCaster = ComputeHash("shadow_caster");
constexpr uint32_t kGlower = ComputeHash("glower");
constexpr uint32_t kSkipClipping = ComputeHash("skip_frustum_clipping");
constexpr uint32_t kGlowColor = ComputeHash("glow_color");
constexpr uint32_t kGlowMultiplier = ComputeHash("glow_multiplier");

// Pairs the hash of a key's text with the value it selects. Only kRenderTypes uses layer; Load
// reads just value from the kLayers entries, so their 0 is never read.
struct SNamedValue {
  uint32_t hash;
  int value;
  int layer;  // -1: the layer stays
};

// "render_type" values; any other text is a static mesh.
constexpr SNamedValue kRenderTypes[] = {
    {ComputeHash("dynamic"), kRenderTypeDynamic, -1},
    {ComputeHash("animation"), kRenderTypeAnimation, -1},
    {ComputeHash("particles"), kRenderTypeParticles, kLayerFrontScene},
    {ComputeHash("water"), kRenderTypeWater, kLayerBackScene},
    {ComputeHash("hud"), kRenderTypeHud, kLayerHud},
    {ComputeHash("menu"), kRenderTypeMenu, kLayerMenu},
    {ComputeHash("background"), kRenderTypeBackground, kLayerBackground},
};

// "render_layer" values; any other text leaves the layer.
constexpr SNamedValue kLayers[] = {
    {ComputeHash("floor"), kLayerFloor, 0},
    {ComputeHash("fog"), kLayerFog, 0},
    {ComputeHash("background_layer"), kLayerBackground, 0},
    {ComputeHash("back_scene_layer"), kLayerBackScene, 0},
    {ComputeHash("sky_layer"), kLayerSky, 0},
    {ComputeHash("front_scene_layer"), kLayerFrontScene, 0},
    {ComputeHash("hud_layer"), kLayerHud, 0},
    {ComputeHash("menu_layer"), kLayerMenu, 0},
};

// Gives an empty string rather than null when the node or the child element is missing, so callers
// can test the first character; this also covers a null node.
const char* ChildAttribute(const rapidxml::xml_node<>* node, const char* child, const char* attribute) {
  const rapidxml::xml_node<>* c = node ? node->first_node(child) : nullptr;
  return c ? obj::CKey(c).Attribute(attribute) : "";
}

// An inverted box that holds no point. A renderer keeps it after construction and after Reset
// until an "AABB" key sets real bounds.
void SetEmptyBox(float* boxMin, float* boxMax) {
  for (int i = 0; i < 3; ++i) {
    boxMin[i] = FLT_MAX;
    boxMax[i] = -FLT_MAX;
  }
}

}  // namespace

const CStringHash& CRenderer::GetClassName() { return SH_CRenderer; }

CRenderer::CRenderer() { SetEmptyBox(m_boxMin, m_boxMax); }

// Only a renderer that is not a checkpoint copy runs Reset, so destroying a copy leaves the render
// manager's entries and the shader alone.
CRenderer::~CRenderer() {
  if (!IsCheckPointCopy()) Reset();
}

// Copies the loaded settings and the animation state, but not the registration. Among the members
// it leaves untouched are m_renderData, m_items, m_itemCount, m_registered, m_inDrawnLists,
// m_hasEntries, m_shader, m_shaderReady and m_renderManager.
CRenderer& CRenderer::operator=(const CRenderer& other) {
  if (this == &other) return *this;
  obj::IComponent::operator=(other);
  std::memcpy(m_boxMin, other.m_boxMin, sizeof(m_boxMin));
  std::memcpy(m_boxMax, other.m_boxMax, sizeof(m_boxMax));
  m_renderType = other.m_renderType;
  m_layer = other.m_layer;
  m_meshName = other.m_meshName;
  m_geometryZoneGroup = other.m_geometryZoneGroup;
  m_shaderName = other.m_shaderName;
  m_techniqueName = other.m_techniqueName;
  m_lightmapName = other.m_lightmapName;
  m_subMaterialIds = other.m_subMaterialIds;
  m_hasAnimatedMesh = other.m_hasAnimatedMesh;
  m_material = other.m_material;
  m_emitterData = other.m_emitterData;
  m_model = other.m_model;
  m_framesPerSecond = other.m_framesPerSecond;
  m_randomStart = other.m_randomStart;
  m_framePeriod = other.m_framePeriod;
  m_textureCount = other.m_textureCount;
  m_frameIndex = other.m_frameIndex;
  for (int i = 0; i < kMaxTextures; ++i) m_textureNames[i] = other.m_textureNames[i];
  m_currentTexture = other.m_currentTexture;
  m_shadowCaster = other.m_shadowCaster;
  m_skipFrustumClipping = other.m_skipFrustumClipping;
  m_glower = other.m_glower;
  std::memcpy(m_glowColour, other.m_glowColour, sizeof(m_glowColour));
  m_glowMultiplier = other.m_glowMultiplier;
  m_frameClock = other.m_frameClock;
  return *this;
}

// Returns null both when Init has not stored a manager and when the stored one is no longer the
// current instance; every caller then skips its render-manager call.
CRenderManager* CRenderer::Manager() const {
  // The manager may have gone (application shutdown) while objects remain.
  return m_renderManager && m_renderManager == CRenderManager::GetInstance() ? m_renderManager : nullptr;
}

// Any index outside 0..m_textureCount-1 gets a static empty hash; for example, with two textures,
// index 2 returns kNone.
const CStringHash& CRenderer::GetTextureName(int index) const {
  static const CStringHash kNone;
  return index >= 0 && index < m_textureCount ? m_textureNames[index].Get() : kNone;
}

// --- Load ---------------------------------------------------------------------

void CRenderer::Load(rapidxml::xml_node<>* element) {
  // Keys are handled in document order, and some branches test m_renderType. A "mesh" or
  // "textures" key therefore sees only a "render_type" that came before it. Keys with other names
  // are ignored.
  obj::ForEachKey(element, [this](const obj::CKey& key) {
    const uint32_t name = key.NameHash();
    if (name == kMesh) {
      m_meshName.Set(key.Text());
      // Dynamic meshes are made at run time and a particle renderer draws its
      // emitter's batch: neither has a file to read.
      if (!m_meshName.IsNoName() && m_renderType != kRenderTypeDynamic &&
          m_renderType != kRenderTypeParticles) {
        // Only a static mesh file is loaded here; FillRenderData later finds the mesh by this
        // name.
        if (CRenderManager* manager = CRenderManager::GetInstance()) manager->LoadMesh(m_meshName.Get());
      }
    } else if (name == kAnimMesh) {
      m_meshName.Set(key.Text());
      // No file is loaded for an animated mesh: registration waits for the model (see Init and
      // AttachAnimatedModel).
      m_hasAnimatedMesh = 1;
    } else if (name == kGeometryZoneGroup) {
      m_geometryZoneGroup.Set(key.Text());
    } else if (name == kRenderTypeKey) {
      const uint32_t value = ComputeHash(key.Text());
      // Text with no match falls back to static. For example, "water" sets the water type and the
      // back-scene layer, while "dynamic" keeps the current layer.
      m_renderType = kRenderTypeStatic;
      for (const SNamedValue& type : kRenderTypes) {
        if (type.hash != value) continue;
        m_renderType = type.value;
        // A "render_layer" key that comes later overrides this layer; one that came earlier is
        // overwritten here.
        if (type.layer >= 0) m_layer = type.layer;
      }
    } else if (name == kRenderLayerKey) {
      const uint32_t value = ComputeHash(key.Text());
      for (const SNamedValue& layer : kLayers) {
        if (layer.hash == value) m_layer = layer.value;
      }
    } else if (name == kTextures) {
      ReadTextures(key);
    } else if (name == kShader) {
      m_shaderName.Set(key.Text());
    } else if (name == kTechnique) {
      m_techniqueName.Set(key.Text());
    } else if (name == kMaterial) {
      m_material = key.Int();
    } else if (name == kMaterials) {
      ReadMaterials(key);
    } else if (name == kAabb) {
      m_boxMin[0] = key.Float("MinX");
      m_boxMin[1] = key.Float("MinY");
      m_boxMin[2] = key.Float("MinZ");
      m_boxMax[0] = key.Float("MaxX");
      m_boxMax[1] = key.Float("MaxY");
      m_boxMax[2] = key.Float("MaxZ");
    } else if (name == kShadowCaster) {
      // Only an explicit 0 changes the flag, and the glower and clipping keys below can only turn
      // theirs on, so none of these keys can reverse a value set earlier.
      if (key.Int() == 0) m_shadowCaster = 0;
    } else if (name == kGlower) {
      if (key.Int() == 1) m_glower = 1;
    } else if (name == kSkipClipping) {
      if (key.Int() == 1) m_skipFrustumClipping = 1;
    } else if (name == kGlowColor) {
      m_glowColour[0] = key.Float("R");
      m_glowColour[1] = key.Float("G");
      m_glowColour[2] = key.Float("B");
    } else if (name == kGlowMultiplier) {
      m_glowMultiplier = key.Float();
    }
  });
}

void CRenderer::AddTextureName(const char* name) {
  // A renderer holds at most kMaxTextures names. Extra names are logged and dropped, and the count
  // stays unchanged.
  if (m_textureCount >= kMaxTextures) {
    utl::LogPrintf("Renderer of %s: texture %s dropped, a renderer holds at most %d textures\n",
                   GetOwner() ? GetOwner()->GetNameText() : "a template", name, kMaxTextures);
    return;
  }
  m_textureNames[m_textureCount].Set(name);
  // The first name also becomes the current texture: a particle renderer's first frame and the
  // texture it shows before it animates.
  if (m_textureCount == 0) m_currentTexture.Set(name);
  ++m_textureCount;
}

void CRenderer::ReadTextures(const obj::CKey& key) {
  CRenderManager* manager = CRenderManager::GetInstance();
  const rapidxml::xml_node<>* node = key.Node();
  // Particle textures come from an "fps" child, a "random_start" child and a list of "texture"
  // entries, each with an id and an optional file.
  if (m_renderType == kRenderTypeParticles) {
    if (const rapidxml::xml_node<>* fps = node->first_node("fps")) m_framesPerSecond = obj::CKey(fps).Int();
    if (const rapidxml::xml_node<>* random = node->first_node("random_start")) {
      if (obj::CKey(random).Int() != 0) m_randomStart = 1;
    }
    for (const rapidxml::xml_node<>* texture = node->first_node("texture"); texture;
         texture = texture->next_sibling("texture")) {
      const obj::CKey entry(texture);
      const char* id = entry.Attribute("id");
      const char* file = entry.Attribute("file");
      // The file is loaded under the id's hash, and only while a slot is free, so a name that will
      // be dropped loads nothing. An entry without a file still adds its id.
      if (file[0] && manager && m_textureCount < kMaxTextures)
        manager->LoadTexture(CStringHash(id), nullptr, file, 0);
      AddTextureName(id);
    }
    if (m_textureCount == 1) m_framesPerSecond = 0;
    // The rate is taken as unsigned: no rate (-1) gives a period next to 0, a
    // rate of 0 an infinite one.
    m_framePeriod = 1.0f / static_cast<float>(static_cast<unsigned>(m_framesPerSecond));
    // A random start picks from 0 to count-2. With four textures, Rand()%3 gives 0, 1 or 2.
    m_frameIndex = m_randomStart && m_textureCount > 1 ? plat::Rand() % (m_textureCount - 1) : 0;
    return;
  }
  // Screen sprites take the "image" attribute of each "texture" child and skip empty ones. Other
  // render types read nothing from a textures key.
  if (m_renderType == kRenderTypeBackground || m_renderType == kRenderTypeHud || m_renderType == kRenderTypeMenu) {
    const bool multiLanguage = key.Int("multi_lang") != 0;
    for (const rapidxml::xml_node<>* texture = node->first_node("texture"); texture;
         texture = texture->next_sibling("texture")) {
      const char* image = obj::CKey(texture).Attribute("image");
      if (!image[0]) continue;
      if (!multiLanguage) {
        if (manager && m_textureCount < kMaxTextures) manager->LoadTexture(CStringHash(image), nullptr, image, 0);
        AddTextureName(image);
        continue;
      }
      // With multi_lang, each image gives two names. For example, "title.dds" yields
      // "eng/title.dds" and then "spa/title.dds", each loaded under its own path's hash and taking
      // two of the kMaxTextures slots.
      for (const char* language : {"eng/", "spa/"}) {
        const std::string path = std::string(language) + image;
        if (manager && m_textureCount < kMaxTextures)
          manager->LoadTexture(CStringHash(path.c_str()), nullptr, path.c_str(), 0);
        AddTextureName(path.c_str());
      }
    }
  }
}

void CRenderer::ReadMaterials(const obj::CKey& key) {
  CRenderManager* manager = CRenderManager::GetInstance();
  const rapidxml::xml_node<>* first = key.Node()->first_node("material");
  for (const rapidxml::xml_node<>* node = first; node; node = node->next_sibling("material")) {
    const obj::CKey material(node);
    // Each "material" child adds its name attribute as a sub-material id, in document order, and
    // its description is handed to the manager under that same number.
    m_subMaterialIds.push_back(material.Int("name"));
    // The object descriptions' slots land in the material description in this
    // order: topdiffuse, bottomdiffuse, lightmap, specular, normal, ambient ->
    // diffuse, second, lightmap, specular, normal, sixth. A slot's image names
    // both the texture and its file.
    SMaterialDesc desc;
    const uint32_t type = ComputeHash(ChildAttribute(node, "topdiffuse", "type"));
    // The kind is read from the topdiffuse slot's type attribute: 1 for "3d", 2 for "cube", and 0
    // for anything else or when it is absent.
    desc.kind = type == ComputeHash("3d") ? 1 : type == ComputeHash("cube") ? 2 : 0;
    const std::pair<SMaterialSlot*, const char*> slots[] = {
        {&desc.diffuse, "topdiffuse"}, {&desc.second, "bottomdiffuse"}, {&desc.lightmap, "lightmap"},
        {&desc.specular, "specular"},  {&desc.normal, "normal"},        {&desc.sixth, "ambient"}};
    // Each slot's id and file are set to the same image text, which is empty when the slot element
    // is missing.
    for (const auto& slot : slots) slot.first->id = slot.first->file = ChildAttribute(node, slot.second, "image");
    if (manager) manager->LoadMaterial(material.Int("name"), desc);
  }
  // Only the first material's lightmap names the renderer's lightmap. ChildAttribute's null check
  // covers a key with no material children.
  const char* lightmap = ChildAttribute(first, "lightmap", "image");
  if (lightmap[0]) m_lightmapName.Set(lightmap);
}

// --- Life ---------------------------------------------------------------------

bool CRenderer::Init() {
  // This is the manager that Manager() later compares with the current instance.
  m_renderManager = CRenderManager::GetInstance();
  if (m_renderType == kRenderTypeParticles && GetOwner()) {
    std::vector<obj::IComponent*> emitters;
    GetOwner()->GetComponentsByFamily(SH_IParticleSubSystem, emitters);
    // The owner's first particle-subsystem component, or null when it has none.
    m_emitterData = emitters.empty() ? nullptr : emitters.front();
  }
  // Any shader left from an earlier Init is deleted before it is replaced.
  delete m_shader;
  m_shader = new CShader();
  if (m_renderType == kRenderTypeBackground || m_renderType == kRenderTypeHud ||
      m_renderType == kRenderTypeMenu) {
    // Screen sprites share one effect, whose values stay from one draw to the next:
    // a sprite that zooms, scrolls or fades must not move or tint the ones drawn
    // after it. Each carries the neutral values until its screen sets its own.
    const float none[2] = {0.0f, 0.0f};
    const float one = 1.0f;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_shader->SetParameter(nullptr, CStringHash("gUVOffset"), kShaderFloat2, none);
    m_shader->SetParameter(nullptr, CStringHash("gPosOffset"), kShaderFloat2, none);
    m_shader->SetParameter(nullptr, CStringHash("gScale"), kShaderFloat, &one);
    m_shader->SetParameter(nullptr, CStringHash("gColor"), kShaderFloat4, white);
  }
  // The animator registers an animated mesh once its model exists; when its Init
  // came first, the model is already here and waits for this one.
  if (!m_hasAnimatedMesh || m_model) AddToRenderManager();
  return true;
}

// Only handle and walk survive the reset of the snapshot; every other field is refilled from the
// renderer's current settings. Many fields point into this renderer's own storage, so they stay
// valid only while the renderer exists.
void CRenderer::FillRenderData() {
  SRenderData& data = m_renderData;
  const int handle = data.handle;
  const SRenderData::SWalk walk = data.walk;
  data = SRenderData();
  data.handle = handle;
  data.walk = walk;
  data.ownerId = GetOwner() ? GetOwner()->GetId() : -1;
  // An animated mesh is always reported as the animation type, whatever "render_type" said.
  data.renderType = m_hasAnimatedMesh ? kRenderTypeAnimation : m_renderType;
  data.layer = m_layer;
  data.shaderName = m_shaderName.Ptr();
  data.techniqueName = m_techniqueName.Ptr();
  data.boxMin = m_boxMin;
  data.boxMax = m_boxMax;
  data.glowColour = m_glowColour;
  data.glowMultiplier = &m_glowMultiplier;
  data.ownerTransform = GetOwner() ? GetOwner()->GetComponent<CTransform>() : nullptr;
  data.ownerPosition = data.ownerTransform ? &data.ownerTransform->position : nullptr;
  data.world = data.ownerTransform ? &data.ownerTransform->world : nullptr;
  data.lightmapName = m_lightmapName.Ptr();
  // A screen sprite is one picture: its texture list holds the pictures it may show
  // (both languages', a highlight), of which its screen picks one, not layers to draw.
  data.screenItemCount = 1;
  data.renderer = this;
  data.currentMaterial = m_material;
  data.baseMaterial = m_material;
  data.meshName = m_meshName.Ptr();
  data.shadowCaster = m_shadowCaster;
  data.glower = m_glower;
  data.skipClipping = m_skipFrustumClipping;
  // A particle entry gets its emitter and a pointer to the current texture, which Update changes
  // under the render lock. Other entries look up their mesh by name, which stays null when it is
  // not found.
  if (m_renderType == kRenderTypeParticles) {
    data.emitterData = m_emitterData;
    data.currentTexture = m_currentTexture.Ptr();
  } else if (CRenderManager* manager = Manager(); manager && !m_meshName.IsNoName()) {
    data.mesh = manager->FindMesh(m_meshName.Get());
  }
  // Every entry carries its zone group: static and water entries are the ones the
  // zone test hides, so without it they would vanish as soon as a zone is set.
  data.geometryZoneGroup = m_geometryZoneGroup.Ptr();
  if (m_hasAnimatedMesh) data.modelInstance = m_model;
}

bool CRenderer::AddToRenderManager() {
  // Registration happens at most once; a repeated call returns true without refilling the
  // snapshot.
  if (m_registered) return true;
  CRenderManager* manager = Manager();
  if (!manager) return false;
  FillRenderData();
  // Whatever the render thread reads of this renderer is in place before its entries
  // can reach the drawn lists.
  const CShader* shader = manager->FindShader(m_shaderName.Get());
  m_shaderReady = shader && shader->IsValid() ? 1 : 0;
  // Drawn lists hold enabled renderers only: a renderer of an object that is not
  // enabled yet joins them when it is.
  const bool enabled = IsEnabled();
  m_itemCount = manager->AddRenderer(m_renderData, m_items, enabled);
  // When the manager returns no items, the renderer stays unregistered, so a later Init or
  // AttachAnimatedModel tries again.
  m_registered = m_itemCount != 0 ? 1 : 0;
  m_inDrawnLists = m_registered && enabled ? 1 : 0;
  // A release store: a thread that reads the flag with acquire also sees the data and items filled
  // in above.
  m_hasEntries.store(m_registered, std::memory_order_release);
  return m_registered != 0;
}

bool CRenderer::AttachAnimatedModel(CalModel* model) {
  m_model = model;
  return AddToRenderManager();
}

bool CRenderer::Update(float dt) {
  // Retried on each update until the named effect exists and is valid.
  if (!m_shaderReady) {
    if (CRenderManager* manager = Manager()) {
      const CShader* shader = manager->FindShader(m_shaderName.Get());
      if (shader && shader->IsValid()) ResolveShader();
    }
  }
  // Only a particle renderer with two textures or more animates.
  if (m_renderType == kRenderTypeParticles && m_textureCount >= 2) {
    // For example, with three textures starting at index 0, each elapsed period moves the index to
    // 1, then 2, then -1, and the next step shows texture 0. At most one frame advances per
    // update, and subtracting the period keeps the remainder.
    m_frameClock += dt;
    if (m_frameClock >= m_framePeriod) {
      ++m_frameIndex;
      // Any index outside the list restarts at texture 0.
      if (m_frameIndex < 0 || m_frameIndex >= m_textureCount) m_frameIndex = 0;
      {
        // The render thread reads the current texture through the snapshot's pointer, so the
        // change is made under the render lock.
        sys::CScopedLock lock(sys::kLockRender);
        m_currentTexture = m_textureNames[m_frameIndex];
      }
      // The frame after the last one shows the first.
      if (m_frameIndex >= m_textureCount - 1) m_frameIndex = -1;
      m_frameClock -= m_framePeriod;
    }
  }
  return true;
}

void CRenderer::SetEnabled(bool enabled, bool fromCheckPoint) {
  // Nothing happens when the state is unchanged. An unregistered renderer only flips its flag,
  // which AddToRenderManager reads when it registers.
  if (enabled == IsEnabled()) return;
  obj::IComponent::SetEnabled(enabled, fromCheckPoint);
  if (!m_registered) return;
  CRenderManager* manager = Manager();
  if (!manager) return;
  if (enabled) {
    manager->EnableRenderer(m_renderData, m_items);
  } else {
    manager->DisableRenderer(m_renderData, m_items);
  }
  m_inDrawnLists = enabled ? 1 : 0;
}

// Removes the entries while the manager is still current, then restores the runtime defaults.
// Names, type, layer, textures and the flags read by Load are kept.
void CRenderer::Reset() {
  if (m_registered) {
    if (CRenderManager* manager = Manager()) manager->RemoveRenderer(m_renderData, m_items);
  }
  m_hasEntries.store(0, std::memory_order_release);
  m_items.clear();
  m_itemCount = 0;
  m_renderData = SRenderData();
  m_registered = m_inDrawnLists = 0;
  drawn = 0;
  m_shaderReady = 0;
  m_hasAnimatedMesh = 0;
  m_material = 0;
  m_emitterData = nullptr;
  m_model = nullptr;
  SetEmptyBox(m_boxMin, m_boxMax);
  delete m_shader;
  m_shader = nullptr;
  m_glowColour[0] = m_glowColour[1] = m_glowColour[2] = 1.0f;
  m_glowMultiplier = 1.0f;
  m_frameClock = 0.0f;
}

// Materials set on the items after the save go back to their base material under the render lock.
// A registered renderer then rebuilds its snapshot from the restored settings.
void CRenderer::OnAfterRestore() {
  sys::CScopedLock lock(sys::kLockRender);
  // Sub-materials chosen from scripts after the save are undone.
  for (SRenderItem* item : m_items) item->currentMaterial = item->baseMaterial;
  if (m_registered) FillRenderData();
}

// --- Render side ----------------------------------------------------------------

const CStringHash* CRenderer::GetScreenTexture(int item) const {
  // One entry per texture item; an item past the list draws the first texture.
  if (m_textureCount <= 0) return nullptr;
  // For example, with two textures, item 5 draws texture 0.
  const int index = item >= 0 && item < m_textureCount ? item : 0;
  return m_textureNames[index].Ptr();
}

void CRenderer::OnDrawn() {
  // Setting drawn comes first; the owner's NotifyRendered then hands the object to the manager's
  // render ring.
  drawn = 1;
  if (GetOwner()) GetOwner()->NotifyRendered();
}

// --- Own operations -------------------------------------------------------------

void CRenderer::SetTechnique(const CStringHash& technique) {
  // The render thread reads the technique name through the snapshot's pointer, hence the lock.
  sys::CScopedLock lock(sys::kLockRender);
  m_techniqueName.Set(technique);
}

void CRenderer::SetShaderParameter(const CStringHash& name, int kind, const void* value) {
  sys::CScopedLock lock(sys::kLockRender);
  CRenderManager* manager = Manager();
  // Before Init, after Reset, or without a current manager, the value is dropped.
  if (!manager || !m_shader) return;
  // Also before the effect is loaded: the value gets its handle when the effect
  // arrives (ResolveShader, or the draw's own refresh after a reload).
  m_shader->SetParameter(manager->FindShader(m_shaderName.Get()), name, kind, value);
}

void CRenderer::ResolveShader() {
  CRenderManager* manager = Manager();
  if (!manager) return;
  const CShader* shader = manager->FindShader(m_shaderName.Get());
  if (!shader) return;
  // The renderer counts as ready once the effect is found, even when it holds no shader of its
  // own.
  if (m_shader) m_shader->RefreshParameterHandles(*shader);
  m_shaderReady = 1;
}

void CRenderer::SetSubMaterial(int material, int subset) {
  // Rejects negative subsets and, when the mesh is known, subsets past its count. Only the first
  // item with that subset is changed.
  if (m_items.empty() || subset < 0) return;
  const int subsets = m_renderData.mesh ? static_cast<int>(m_renderData.mesh->GetSubsetCount()) : 0;
  if (subsets != 0 && subset >= subsets) return;
  sys::CScopedLock lock(sys::kLockRender);
  for (SRenderItem* item : m_items) {
    if (item->subset == subset) {
      item->currentMaterial = material;
      break;
    }
  }
}

void CRenderer::SetCastShadow(bool cast) {
  sys::CScopedLock lock(sys::kLockRender);
  // Updates both the flag and the snapshot under the render lock; the manager is told only when
  // the renderer is registered.
  m_shadowCaster = cast ? 1 : 0;
  m_renderData.shadowCaster = m_shadowCaster;
  if (m_registered) {
    if (CRenderManager* manager = Manager()) manager->SetCastShadow(m_renderData, m_items, cast);
  }
}

namespace {
// The scripts' numbers, which luabind would wrap into an int: subset 2^32 + 1 would be
// subset 1.
void SetSubMaterialForLua(CRenderer& renderer, double material, double subset) {
  renderer.SetSubMaterial(lgc::ScriptNumberToInt(material, "SetSubMaterial material"),
                          lgc::ScriptNumberToInt(subset, "SetSubMaterial subset"));
}
}  // namespace

void RegisterRendererFactory(utl::FactoryMap<obj::IComponent>& makers) {
  // Lets CreateComponent build a CRenderer from its class name.
  utl::RegisterFactoryMaker<CRenderer, obj::IComponent>(makers);
}

void RegisterRendererBindings(lua_State* state) {
  if (!state) return;
  // The registry flag is false until the first successful binding, after which repeated calls on
  // the same state return early.
  lua_getfield(state, LUA_REGISTRYINDEX, kBindingsKey);
  const bool registered = lua_toboolean(state, -1) != 0;
  lua_pop(state, 1);
  if (registered) return;
  luabind::module(state)[luabind::class_<CRenderer>("CRenderer")
                             .def("SetSubMaterial", &SetSubMaterialForLua)
                             .def("SetCastShadow", &CRenderer::SetCastShadow)];
  lua_pushboolean(state, 1);
  lua_setfield(state, LUA_REGISTRYINDEX, kBindingsKey);
}

}  // namespace gfx
}  // namespace vd
