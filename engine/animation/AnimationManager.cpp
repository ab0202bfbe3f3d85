/*
 * Loads skeletons, meshes and animations into templates described by an XML file, and builds
 * per-object instances (a CalModel driven by the engine's CMixer) from those templates. Each file
 * path is resolved for letter case and, when it is a cal3d XML file, checked before the library
 * reads it. A CAnimationTemplate owns one CalCoreModel and maps name hashes to the library's ids;
 * Create must succeed first, since meshes and animations are refused without a core skeleton.
 * CAnimationManager keeps the templates in a table and the instances by name hash, guarded by a
 * recursive mutex so that locked methods can call other locking lookups.
 */
#include "engine/animation/AnimationManager.h"

#include <cstdlib>
#include <vector>

#include <cal3d/coreanimation.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coretrack.h>
#include <cal3d/error.h>
#include <cal3d/loader.h>
#include <cal3d/mixer.h>
#include <cal3d/model.h>
#include <rapidxml/rapidxml.hpp>

#include "engine/animation/CalFileCheck.h"
#include "engine/animation/Mixer.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/core/XmlFile.h"
#include "platform/fs/FileSystem.h"

namespace vd {
namespace anm {

namespace {

// A missing attribute gives "" rather than null, so callers can test [0] and append the result to
// a path.
const char* Attribute(const rapidxml::xml_node<>* node, const char* name) {
  const rapidxml::xml_attribute<>* a = node->first_attribute(name);
  return a ? a->value() : "";
}

// The library opens files itself, by exact name: resolve the letter case first.
// False (logged) when there is no such file, so that the library never sees it.
bool ResolveDataFile(const std::string& path, std::string& resolved, const char* what) {
  // Only existence is checked here; the check of the contents is Acceptable's.
  resolved = plat::fs::Resolve(path);
  if (plat::fs::Exists(resolved)) return true;
  utl::LogPrintf("Animation: %s file not found: %s\n", what, path.c_str());
  return false;
}

// The library's XML readers crash on malformed files: check them first.
bool Acceptable(const std::string& resolved, const std::string& path, ECalFileKind kind, int boneCount,
                const char* what) {
  // Files that are not cal3d XML (the binary formats) pass without a check.
  if (!IsCalXmlFile(resolved)) return true;
  std::string error;
  if (CheckCalXmlFile(resolved, kind, boneCount, error)) return true;
  utl::LogPrintf("Animation: %s %s rejected: %s\n", what, path.c_str(), error.c_str());
  return false;
}

// 0 when there is no core model or no skeleton yet.
int BoneCount(CalCoreModel* core) {
  CalCoreSkeleton* skeleton = core ? core->getCoreSkeleton() : nullptr;
  return skeleton ? static_cast<int>(skeleton->getVectorCoreBone().size()) : 0;
}

void LogLibraryError(const char* what, const std::string& path) {
  utl::LogPrintf("Animation: cannot load %s %s: %s\n", what, path.c_str(),
                 CalError::getLastErrorDescription().c_str());
}

}  // namespace

// --- CAnimationTemplate --------------------------------------------------------

bool CAnimationTemplate::Create(const CStringHash& name, const std::string& skeletonPath) {
  // Unload first, so that calling Create again drops the previous model, meshes and animations.
  Unload();
  m_file = skeletonPath;
  m_name = name;
  m_name.MakeOwned();
  // The core model is made before the file checks, so a failed Create leaves a model without a
  // skeleton, and LoadMesh and LoadAnimation then return false.
  m_coreModel = new CalCoreModel(name.c_str());
  std::string resolved;
  if (!ResolveDataFile(skeletonPath, resolved, "skeleton")) return false;
  if (!Acceptable(resolved, skeletonPath, ECalFileKind::kSkeleton, 0, "skeleton")) return false;
  if (!m_coreModel->loadCoreSkeleton(resolved)) {
    LogLibraryError("skeleton", skeletonPath);
    return false;
  }
  return true;
}

void CAnimationTemplate::Unload() {
  if (m_coreModel) {
    for (const auto& entry : m_animations) {
      // The library's core animation does not free its tracks: do it here, while
      // this template is its only holder.
      if (CalCoreAnimation* core = m_coreModel->getCoreAnimation(entry.second)) {
        for (CalCoreTrack* track : core->getListCoreTrack()) {
          track->destroy();
          delete track;
        }
        // The list is emptied so that it holds no freed pointers when the animation is unloaded.
        core->getListCoreTrack().clear();
      }
      m_coreModel->unloadCoreAnimation(entry.second);
    }
    for (const auto& entry : m_meshes) m_coreModel->unloadCoreMesh(entry.second.id);
  }
  m_animations.clear();
  m_meshes.clear();
  delete m_coreModel;
  m_coreModel = nullptr;
  m_name = CStringHash();
}

bool CAnimationTemplate::LoadAnimation(const CStringHash& name, const std::string& path) {
  // A name already loaded returns true without reading the file: a repeated name keeps its first
  // data.
  if (m_animations.count(name.GetHash())) return true;
  if (!m_coreModel || !m_coreModel->getCoreSkeleton()) return false;
  std::string resolved;
  if (!ResolveDataFile(path, resolved, "animation")) return false;
  // The skeleton's bone count is passed to the check, so the animation is checked against the
  // skeleton it will drive.
  if (!Acceptable(resolved, path, ECalFileKind::kAnimation, BoneCount(m_coreModel), "animation")) return false;
  const int id = m_coreModel->loadCoreAnimation(resolved);
  // A negative id is the loader's failure; the library's last error is then logged.
  CalCoreAnimation* core = id >= 0 ? m_coreModel->getCoreAnimation(id) : nullptr;
  if (!core) {
    LogLibraryError("animation", path);
    return false;
  }
  core->setName(name.c_str());
  m_animations[name.GetHash()] = id;
  return true;
}

bool CAnimationTemplate::LoadMesh(const CStringHash& name, const std::string& path, int meshTypeId,
                                  bool computeTangentSpace) {
  if (m_meshes.count(name.GetHash())) return true;
  if (!m_coreModel || !m_coreModel->getCoreSkeleton()) return false;
  std::string resolved;
  if (!ResolveDataFile(path, resolved, "mesh")) return false;
  if (!Acceptable(resolved, path, ECalFileKind::kMesh, BoneCount(m_coreModel), "mesh")) return false;
  const int id = m_coreModel->loadCoreMesh(resolved);
  CalCoreMesh* core = id >= 0 ? m_coreModel->getCoreMesh(id) : nullptr;
  if (!core) {
    LogLibraryError("mesh", path);
    return false;
  }
  // The loader takes no tangent flag: switch tangents on for the first texture
  // map of every submesh that has one.
  if (computeTangentSpace) {
    for (int i = 0; i < core->getCoreSubmeshCount(); ++i) {
      CalCoreSubmesh* submesh = core->getCoreSubmesh(i);
      if (submesh && submesh->getVectorVectorTextureCoordinate().size() > 0) submesh->enableTangents(0, true);
    }
  }
  // Recorded only after a successful load, so a failed mesh leaves no entry and can be tried
  // again.
  SMesh& mesh = m_meshes[name.GetHash()];
  mesh.id = id;
  mesh.meshTypeId = meshTypeId;
  mesh.computeTangentSpace = computeTangentSpace;
  return true;
}

int CAnimationTemplate::GetAnimationId(const CStringHash& name) const {
  auto it = m_animations.find(name.GetHash());
  // -1 for a name this template has not loaded.
  return it == m_animations.end() ? -1 : it->second;
}

int CAnimationTemplate::GetMeshId(const CStringHash& name) const {
  auto it = m_meshes.find(name.GetHash());
  return it == m_meshes.end() ? -1 : it->second.id;
}

const CAnimationTemplate::SMesh* CAnimationTemplate::FindMesh(const CStringHash& name) const {
  auto it = m_meshes.find(name.GetHash());
  return it == m_meshes.end() ? nullptr : &it->second;
}

// --- CAnimationManager ---------------------------------------------------------

CAnimationManager::CAnimationManager() {
  SetInstance(this);
  templates.ownsValues = 1;
  templates.resetValues = 1;
}

CAnimationManager::~CAnimationManager() {
  // Instances go first: each CalModel was built on a template's core model.
  ClearInstances();
  templates.RemoveAll();
  ClearInstance(this);
}

// A loader-wide setting: it affects files loaded after the call, so it belongs before
// LoadTemplates.
void CAnimationManager::SetLoadingModeRotateX() { CalLoader::setLoadingMode(LOADER_ROTATE_X_AXIS); }

// <animationTemplates>
//   <animationTemplate id="player" file="humanoid.xsf">
//     <meshes><mesh file="humanoid.xmf" meshTypeId="0" computeTangentSpace="1"/></meshes>
//     <animations><animation id="idle" file="humanoid_idle.xaf"/></animations>
//   </animationTemplate>
// </animationTemplates>
// An id, mesh file or animation id that is already registered keeps its first data.
bool CAnimationManager::LoadTemplates(const char* xmlFile) {
  utl::CXmlFile file;
  switch (file.Load(xmlFile)) {
    case utl::CXmlFile::EResult::Missing:
      utl::LogPrintf("Animation: cannot read animation templates %s\n", xmlFile ? xmlFile : "");
      return false;
    case utl::CXmlFile::EResult::Malformed:
      utl::LogPrintf("Animation: %s is not valid XML: %s\n", xmlFile, file.Error().c_str());
      return false;
    case utl::CXmlFile::EResult::Ok:
      break;
  }
  rapidxml::xml_document<>& doc = file.Document();
  const rapidxml::xml_node<>* root = doc.first_node("animationTemplates");
  // A file without an <animationTemplates> root is not an error: true, with nothing loaded.
  if (!root) return true;

  for (const rapidxml::xml_node<>* node = root->first_node("animationTemplate"); node;
       node = node->next_sibling("animationTemplate")) {
    const CStringHash id(Attribute(node, "id"));
    const std::string skeletonPath = std::string(kAnimFolder) + Attribute(node, "file");
    // For a known id the skeleton file is ignored; only meshes and animations not yet loaded are
    // added.
    if (CAnimationTemplate* known = FindTemplate(id)) {
      // The main thread may be reading this template's tables.
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      LoadParts(*known, node);
      continue;
    }
    // A new template is filled before it is registered, so that nobody waits for
    // its files.
    CAnimationTemplate* animationTemplate = new CAnimationTemplate();
    // Loaded without the lock held; the lock is taken only for the Add.
    if (!animationTemplate->Create(id, skeletonPath)) {
      utl::LogPrintf("Animation: template %s not registered: its skeleton %s did not load\n", id.c_str(),
                     skeletonPath.c_str());
      delete animationTemplate;
      continue;
    }
    LoadParts(*animationTemplate, node);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    templates.Add(id, animationTemplate);
  }
  return true;
}

void CAnimationManager::LoadParts(CAnimationTemplate& animationTemplate, const rapidxml::xml_node<>* node) {
  if (const rapidxml::xml_node<>* meshes = node->first_node("meshes")) {
    for (const rapidxml::xml_node<>* mesh = meshes->first_node("mesh"); mesh; mesh = mesh->next_sibling("mesh")) {
      const char* file = Attribute(mesh, "file");
      // A type past 32 bits would wrap onto a vertex type (4294967310 onto 14).
      const char* typeText = Attribute(mesh, "meshTypeId");
      int32_t meshTypeId = 0;
      // An empty meshTypeId silently gives 0; text that does not parse is logged and also gives 0.
      if (typeText[0] && !utl::ParseInt32(typeText, meshTypeId)) {
        utl::LogPrintf("Animation: mesh %s: meshTypeId \"%s\" is not a 32-bit whole number; 0 is "
                       "used\n",
                       file, typeText);
        meshTypeId = 0;
      }
      // Failures are logged inside LoadMesh; the result is ignored and the next mesh is tried.
      // Only a value starting with '1' turns tangents on: "true" leaves them off.
      animationTemplate.LoadMesh(CStringHash(file), std::string(kAnimFolder) + file, meshTypeId,
                                 Attribute(mesh, "computeTangentSpace")[0] == '1');
    }
  }
  if (const rapidxml::xml_node<>* animations = node->first_node("animations")) {
    for (const rapidxml::xml_node<>* animation = animations->first_node("animation"); animation;
         animation = animation->next_sibling("animation")) {
      animationTemplate.LoadAnimation(CStringHash(Attribute(animation, "id")),
                                      std::string(kAnimFolder) + Attribute(animation, "file"));
    }
  }
}

CAnimationTemplate* CAnimationManager::LoadTemplate(const CStringHash& id, const std::string& skeletonPath) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The whole call holds the lock, file loading included; a known id is returned whatever
  // skeletonPath is given.
  if (CAnimationTemplate* known = templates.Find(id)) return known;
  CAnimationTemplate* animationTemplate = new CAnimationTemplate();
  if (!animationTemplate->Create(id, skeletonPath)) {
    utl::LogPrintf("Animation: template %s not registered: its skeleton %s did not load\n", id.c_str(),
                   skeletonPath.c_str());
    delete animationTemplate;
    return nullptr;
  }
  return templates.Add(id, animationTemplate);
}

SAnimationInstance* CAnimationManager::CreateInstance(const CStringHash& instance, const CStringHash& templateId,
                                                      bool* created) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // created tells a new instance from one that existed already, since both return a record.
  if (created) *created = false;
  auto known = m_instances.find(instance.GetHash());
  if (known != m_instances.end()) {
    utl::LogPrintf("Animation: instance %s exists already\n", instance.c_str());
    return &known->second;
  }
  CAnimationTemplate* animationTemplate = templates.Find(templateId);
  // A template whose Create failed never reaches the table through these loaders, but one without
  // a core model is refused here as well.
  if (!animationTemplate || !animationTemplate->GetCoreModel()) {
    utl::LogPrintf("Animation: no template %s for instance %s\n", templateId.c_str(), instance.c_str());
    return nullptr;
  }
  SAnimationInstance record;
  record.model = new CalModel(animationTemplate->GetCoreModel());
  record.mixer = new CMixer(record.model);
  // The model owns our mixer from now on; it does not free the default mixer that
  // it made itself when it is replaced.
  CalAbstractMixer* defaultMixer = record.model->getAbstractMixer();
  record.model->setAbstractMixer(record.mixer);
  delete defaultMixer;
  record.animationTemplate = animationTemplate;
  if (created) *created = true;
  return &m_instances.emplace(instance.GetHash(), record).first->second;
}

void CAnimationManager::DestroyInstance(const CStringHash& instance) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_instances.find(instance.GetHash());
  if (it == m_instances.end()) return;
  // Deleting the model also frees the mixer, which the model owns since CreateInstance.
  delete it->second.model;
  m_instances.erase(it);
}

bool CAnimationManager::AttachMesh(const CStringHash& instance, const CStringHash& mesh) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const SAnimationInstance* record = FindInstance(instance);
  if (!record) return false;
  const int id = record->animationTemplate->FindMeshId(mesh);
  if (id < 0) {
    utl::LogPrintf("Animation: template %s has no mesh %s\n", record->animationTemplate->GetName().c_str(),
                   mesh.c_str());
    return false;
  }
  return record->model->attachMesh(id);
}

// The lock covers only the lookup; the returned pointer is used after it is released.
const SAnimationInstance* CAnimationManager::FindInstance(const CStringHash& instance) const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_instances.find(instance.GetHash());
  return it == m_instances.end() ? nullptr : &it->second;
}

CAnimationTemplate* CAnimationManager::FindTemplate(const CStringHash& id) const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return templates.Find(id);
}

size_t CAnimationManager::GetInstanceCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_instances.size();
}

CalModel* CAnimationManager::GetModel(const CStringHash& instance) const {
  const SAnimationInstance* record = FindInstance(instance);
  return record ? record->model : nullptr;
}

CMixer* CAnimationManager::GetMixer(const CStringHash& instance) const {
  const SAnimationInstance* record = FindInstance(instance);
  return record ? record->mixer : nullptr;
}

int CAnimationManager::GetAnimationId(const CStringHash& instance, const CStringHash& animation) const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The mutex is recursive, so FindInstance can lock again while this lock is held.
  const SAnimationInstance* record = FindInstance(instance);
  return record ? record->animationTemplate->GetAnimationId(animation) : -1;
}

void CAnimationManager::ClearInstances() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Each model is deleted before the table is emptied; templates are left loaded.
  for (auto& entry : m_instances) delete entry.second.model;
  m_instances.clear();
}

}  // namespace anm
}  // namespace vd
