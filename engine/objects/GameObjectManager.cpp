/*
 * Loads game object templates and instances from XML, owns them and runs their per-frame update.
 * Templates go into m_templates and instances into m_instances, or into the pending maps under
 * m_lock while background loading; EndBackgroundLoading later moves them over and files the
 * instances. File sorts each instance into exactly one of three lists: objects with a renderer,
 * objects with a camera controller, and plain objects. Enable, component and destroy requests are
 * queued under the lock and applied by ApplyQueuedRequests at the start of a frame, which also
 * sizes and empties the render ring. UpdatePass then updates plain objects directly and receives
 * drawn objects from the render thread through that ring.
 */
#include "engine/objects/GameObjectManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <rapidxml/rapidxml.hpp>

#include "engine/core/EngineNames.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/core/XmlFile.h"
#include "engine/events/EventManager.h"
#include "engine/objects/Camera.h"
#include "engine/objects/Component.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"

namespace vd {
namespace obj {

namespace {

using Node = rapidxml::xml_node<>;

// A missing attribute reads as "", so callers can hash, compare or log the result without a null
// check.
const char* AttributeText(const Node* node, const char* name) {
  const rapidxml::xml_attribute<>* attribute = node->first_attribute(name);
  return attribute ? attribute->value() : "";
}

// An "enabled" text: not 0 as atoi reads it, a number past the int range included.
bool EnabledText(const char* text) { return utl::LeadingInt(text) != 0; }

// "enabled" absent or not 0.
bool ScriptEnabled(const Node* node) {
  // A Script element without "enabled" counts as enabled; enabled="0" turns it off.
  const rapidxml::xml_attribute<>* attribute = node->first_attribute("enabled");
  return !attribute || EnabledText(attribute->value());
}

// Enters the section for the lifetime of the scope and leaves it with LeaveFair. Every use of
// m_lock in this file goes through it, so an early return cannot leave the lock held.
class CScopedSection {
public:
  explicit CScopedSection(plat::CriticalSection& section) : m_section(section) { m_section.Enter(); }
  ~CScopedSection() { m_section.LeaveFair(); }
  CScopedSection(const CScopedSection&) = delete;
  CScopedSection& operator=(const CScopedSection&) = delete;

private:
  plat::CriticalSection& m_section;
};

// A whole XML file parsed in place; false (logged) when missing, empty or not XML.
struct SXmlFile {
  utl::CXmlFile file;
  // Declared after file because members are built in order, so file exists by the time this
  // reference is bound to its document.
  rapidxml::xml_document<>& document = file.Document();

  bool Read(const char* path, const char* what) { return file.LoadOrSay(path, what); }
};

// Matches by family over every slot, so any controller class of family CCameraController counts,
// whatever slot it is in.
bool HasCameraController(const CGameObject* object) {
  for (int slot = 0; slot < CGameObject::kMaxComponents; ++slot) {
    const IComponent* component = object->GetComponentAt(slot);
    if (component && component->GetFamilyType().GetHash() == SH_CCameraController.GetHash()) {
      return true;
    }
  }
  return false;
}

// A disabled or paused object is skipped by every update loop here.
bool Updatable(const CGameObject* object) { return object->IsEnabled() && !object->IsPaused(); }

}  // namespace

// A one-slot ring always reads as full: write 0 gives next (0+1)%1 = 0, which equals read 0, so
// nothing is stored until ApplyQueuedRequests sizes it from m_ringWanted.
CGameObjectManager::CGameObjectManager() : m_ring(1, nullptr) { SetInstance(this); }

// The objects are deleted first. The listeners are removed only when Init added them, and the
// factory makers are deleted after every object is gone.
CGameObjectManager::~CGameObjectManager() {
  Clear();
  evn::CEventManager* events = evn::CEventManager::GetInstance();
  if (m_subscribed && events) {
    events->RemoveListener(SH_OnSaveCheckPoint, this);
    events->RemoveListener(SH_OnLoadCheckPoint, this);
  }
  utl::DeleteFactoryMakers(componentFactories);
  ClearInstance(this);
}

// --- Life -------------------------------------------------------------------

bool CGameObjectManager::Init() {
  // m_subscribed keeps repeated Init calls from subscribing to the checkpoint events twice.
  Clear();
  evn::CEventManager* events = evn::CEventManager::GetInstance();
  if (!m_subscribed && events) {
    events->AddListener(this, SH_OnSaveCheckPoint);
    events->AddListener(this, SH_OnLoadCheckPoint);
    m_subscribed = true;
  }
  m_renderedEvent.Reset();
  return true;
}

// Objects queued for enable or destroy are deleted below, so the queues are emptied first to keep
// no pointer or id to them.
void CGameObjectManager::Clear() {
  m_plainList.clear();
  m_cameraList.clear();
  m_renderedList.clear();
  m_enableQueue.clear();
  m_componentQueue.clear();
  m_destroyQueue.clear();
  // Instances first: they share their template's name.
  for (auto* map : {&m_instances, &m_pendingInstances}) {
    for (auto& entry : *map) delete entry.second;
    map->clear();
  }
  for (auto* map : {&m_templates, &m_pendingTemplates}) {
    for (auto& entry : *map) {
      // Templates own their name, which ReleaseTemplate drops before the delete.
      entry.second->ReleaseTemplate();
      delete entry.second;
    }
    map->clear();
  }
  // No rendered objects remain, so the wanted ring length goes back to one slot. The ring itself
  // is resized at the next ApplyQueuedRequests.
  std::fill(m_ring.begin(), m_ring.end(), nullptr);
  m_ringWanted = 1;
  m_ringRead.store(0);
  m_ringWrite.store(0);
  m_passFinished.store(0);
  m_background.store(0);
  // ReadInstance and LoadInstances take these counters under the same lock.
  CScopedSection lock(m_lock);
  m_nextId = 0;
  m_groupCounter = 0;
}

// A null class name is looked up as "", which fails like any unknown class.
IComponent* CGameObjectManager::CreateComponent(const char* className) const {
  return obj::CreateComponent(componentFactories, className ? className : "");
}

// --- Loading ----------------------------------------------------------------

bool CGameObjectManager::LoadTemplates(const char* path) {
  SXmlFile file;
  if (!file.Read(path, "Templates")) return false;
  // Elements before the first GameObjectTemplate are not visited. Later siblings of any other name
  // are logged and skipped.
  Node* node = file.document.first_node("GameObjectTemplate");
  for (; node; node = node->next_sibling()) {
    if (std::strcmp(node->name(), "GameObjectTemplate") != 0) {
      utl::LogPrintf("Templates file %s: element %s ignored\n", path, node->name());
      continue;
    }
    ReadTemplate(node);
  }
  return true;
}

void CGameObjectManager::ReadTemplate(void* element) {
  Node* node = static_cast<Node*>(element);
  const char* name = AttributeText(node, "name");
  auto* object = new CGameObject();
  // Release puts the new object into its empty state (group -1, no components) before it is
  // filled.
  object->Release();
  object->SetTemplateName(name);
  const rapidxml::xml_attribute<>* enabled = node->first_attribute("enabled");
  // A template without an "enabled" attribute starts enabled; both the current and the start flag
  // get the value.
  object->SetInitialEnabled(!enabled || EnabledText(enabled->value()));

  for (Node* child = node->first_node("Component"); child;
       child = child->next_sibling("Component")) {
    const char* className = AttributeText(child, "name");
    IComponent* component = CreateComponent(className);
    if (!component) {
      utl::LogPrintf("Template %s: unknown component class %s skipped\n", name, className);
      continue;
    }
    // A refused component has already been deleted by AddComponent, so it must not be touched
    // again.
    if (!object->AddComponent(component)) continue;
    // Reset first, so Load starts from the component's defaults.
    component->Reset();
    component->Load(child);
  }
  for (Node* child = node->first_node("Script"); child; child = child->next_sibling("Script")) {
    if (ScriptEnabled(child)) object->AddTemplateScript(AttributeText(child, "file"), child);
  }

  // Templates are keyed by the hash of their name, so two names with the same hash count as
  // duplicates.
  const uint32_t hash = object->GetTemplateName()->GetHash();
  const bool background = IsBackgroundLoading();
  bool stored = false;
  {
    CScopedSection lock(m_lock);
    // A duplicate is looked for in both maps, so a template loaded in the background and one
    // loaded in the foreground cannot both be stored.
    if (m_templates.count(hash) == 0 && m_pendingTemplates.count(hash) == 0) {
      (background ? m_pendingTemplates : m_templates)[hash] = object;
      stored = true;
    }
  }
  if (!stored) {
    utl::LogPrintf("Template %s is already loaded: the second one is ignored\n", name);
    // The rejected object still owns its template name, which ReleaseTemplate drops before the
    // delete.
    object->ReleaseTemplate();
    delete object;
  }
}

// Every object of one file gets the same new group number, which the group calls below act on. A
// file that cannot be read returns 0 before any number is taken.
int CGameObjectManager::LoadInstances(const char* path, const char* scriptFolder, bool enable) {
  SXmlFile file;
  if (!file.Read(path, "Instances")) return 0;
  int group;
  {
    CScopedSection lock(m_lock);
    group = m_groupCounter++;
  }
  Node* node = file.document.first_node("GameObject");
  for (; node; node = node->next_sibling()) {
    if (std::strcmp(node->name(), "GameObject") != 0) {
      utl::LogPrintf("Instances file %s: element %s ignored\n", path, node->name());
      continue;
    }
    ReadInstance(node, scriptFolder ? scriptFolder : "", enable, group);
  }
  return group;
}

// The main map is read without the lock. The pending map is consulted, under the lock, only while
// a background load is running.
const CGameObject* CGameObjectManager::GetTemplate(const CStringHash& name) const {
  auto it = m_templates.find(name.GetHash());
  if (it != m_templates.end()) return it->second;
  if (!m_background.load()) return nullptr;
  CScopedSection lock(m_lock);
  auto pending = m_pendingTemplates.find(name.GetHash());
  return pending != m_pendingTemplates.end() ? pending->second : nullptr;
}

bool CGameObjectManager::ReadInstance(void* element, const char* scriptFolder, bool enable,
                                      int group) {
  Node* node = static_cast<Node*>(element);
  const char* name = AttributeText(node, "name");
  const char* templateName = AttributeText(node, "GameObjectTemplate");
  // The template must already be loaded, in either map, or the instance is skipped without
  // creating anything.
  const CGameObject* source = GetTemplate(CStringHash(templateName));
  if (!source) {
    utl::LogPrintf("Game object %s: template %s not found, skipped\n", name, templateName);
    return false;
  }

  auto* object = new CGameObject();
  object->Release();
  object->SetManager(this);
  // CopyTemplate copies the template's components and shares its name, so the template must
  // outlive the instance; Clear deletes instances first for that reason.
  object->CopyTemplate(*source, componentFactories);
  object->SetGroup(group);
  const rapidxml::xml_attribute<>* enabled = node->first_attribute("enabled");
  // The instance's own "enabled" attribute overrides the template's start flag. For example, a
  // template with enabled="0" and an instance with enabled="1" gives an instance that starts
  // enabled.
  object->SetEnabledAtStart(enabled ? EnabledText(enabled->value()) : source->IsEnabledAtStart());
  object->SetName(name);
  {
    // The id is taken once, here, so that components see it in Init.
    CScopedSection lock(m_lock);
    object->SetId(m_nextId++);
  }

  for (Node* child = node->first_node("Component"); child;
       child = child->next_sibling("Component")) {
    const char* className = AttributeText(child, "name");
    // A component of that class copied from the template is loaded again in place. Only a class
    // the template lacks is created and added.
    IComponent* component = object->GetComponent(CStringHash(className));
    if (!component) {
      component = CreateComponent(className);
      if (!component) {
        utl::LogPrintf("Game object %s: unknown component class %s skipped\n", name, className);
        continue;
      }
      if (!object->AddComponent(component)) continue;
    }
    component->BeginOverride();
    component->Load(child);
  }
  // After the instance's own components, which may add a renderer.
  object->CollectRenderers();

  for (Node* child = node->first_node("Script"); child; child = child->next_sibling("Script")) {
    if (ScriptEnabled(child)) object->AddScript(AttributeText(child, "file"), child);
  }
  // Adds a per-name script after the listed ones when such a file exists in the script folder; it
  // takes one of the three instance records.
  object->ResolveScriptPath(scriptFolder, name);
  // The template is passed so that its script runs in the instance's environment before the
  // instance's own scripts.
  object->SetupScripts(source);

  // Init runs only after the id, the scripts and every override are in place, and after
  // CollectRenderers.
  for (int slot = 0; slot < CGameObject::kMaxComponents; ++slot) {
    IComponent* component = object->GetComponentAt(slot);
    if (!component) continue;
    component->SetOwner(object);
    component->Init();
    // The checkpoint copy is a fresh component of the same class made through the makers; it is
    // null for a class that has none.
    component->SetCheckPointCopy(CreateComponent(component->GetType().GetText()));
  }

  // A pending instance is neither filed into an update list nor queued for enable here;
  // EndBackgroundLoading files it.
  if (IsBackgroundLoading()) {
    CScopedSection lock(m_lock);
    m_pendingInstances[object->GetId()] = object;
    return true;
  }
  // The object is enabled only when both its start flag and the caller's enable are set. The
  // switch takes effect at the next ApplyQueuedRequests, so OnInit runs on the main thread.
  QueueEnable(object, object->IsEnabledAtStart() && enable);
  m_instances[object->GetId()] = object;
  File(object);
  return true;
}

bool CGameObjectManager::HasRenderer(const CGameObject* object) const {
  return object->GetComponent(SH_CRenderer) != nullptr;
}

// The checks go in order, so an object with both a renderer and a camera controller goes to the
// rendered list. Each rendered object adds one ring slot.
void CGameObjectManager::File(CGameObject* object) {
  if (HasRenderer(object)) {
    ++m_ringWanted;
    m_renderedList.push_back(object);
  } else if (HasCameraController(object)) {
    m_cameraList.push_back(object);
  } else {
    m_plainList.push_back(object);
  }
}

void CGameObjectManager::EndBackgroundLoading() {
  // Cleared before the swap, so lookups stop taking the lock for the pending maps.
  m_background.store(0);
  std::map<uint32_t, CGameObject*> templates;
  std::map<int, CGameObject*> instances;
  {
    CScopedSection lock(m_lock);
    templates.swap(m_pendingTemplates);
    instances.swap(m_pendingInstances);
  }
  for (auto& entry : templates) {
    // A template whose name was stored meanwhile keeps the stored one; the newcomer is released
    // and deleted.
    if (!m_templates.emplace(entry.first, entry.second).second) {
      entry.second->ReleaseTemplate();
      delete entry.second;
    }
  }
  for (auto& entry : instances) {
    m_instances[entry.first] = entry.second;
    File(entry.second);
  }
  size_t rendered = 0;
  for (auto& entry : m_instances) {
    if (HasRenderer(entry.second)) ++rendered;
  }
  // Recounted from every instance, plus the one slot that a ring keeps empty. For example, two
  // rendered objects and three plain ones give a ring of 3.
  m_ringWanted = 1 + rendered;
}

// --- Lookups ----------------------------------------------------------------

CGameObject* CGameObjectManager::GetGameObjectById(int id) {
  // Looks in the main map first; the pending map is read, under the lock, only during a background
  // load.
  auto it = m_instances.find(id);
  if (it != m_instances.end()) return it->second;
  if (!m_background.load()) return nullptr;
  CScopedSection lock(m_lock);
  auto pending = m_pendingInstances.find(id);
  return pending != m_pendingInstances.end() ? pending->second : nullptr;
}

CGameObject* CGameObjectManager::GetGameObjectByName(const CStringHash& name) {
  // A linear scan by name hash. The main map returns its first match in id order, while the
  // pending loop keeps its last match.
  const uint32_t hash = name.GetHash();
  for (auto& entry : m_instances) {
    if (entry.second->GetName().GetHash() == hash) return entry.second;
  }
  if (!m_background.load()) return nullptr;
  CScopedSection lock(m_lock);
  CGameObject* found = nullptr;
  for (auto& entry : m_pendingInstances) {
    if (entry.second->GetName().GetHash() == hash) found = entry.second;
  }
  return found;
}

void CGameObjectManager::GetGameObjectsByTemplate(const CStringHash& templateName,
                                                  std::vector<CGameObject*>& out) {
  // Instances without a template name never match.
  auto matches = [&templateName](const CGameObject* object) {
    const CStringHash* name = object->GetTemplateName();
    return name && name->GetHash() == templateName.GetHash();
  };
  // Results are appended; out is not cleared first.
  for (auto& entry : m_instances) {
    if (matches(entry.second)) out.push_back(entry.second);
  }
  if (!m_background.load()) return;
  CScopedSection lock(m_lock);
  for (auto& entry : m_pendingInstances) {
    if (matches(entry.second)) out.push_back(entry.second);
  }
}

void CGameObjectManager::GetGameObjectsWithComponent(const CStringHash& type,
                                                     std::vector<CGameObject*>& out) {
  for (auto& entry : m_instances) {
    if (entry.second->GetComponent(type)) out.push_back(entry.second);
  }
  if (!m_background.load()) return;
  CScopedSection lock(m_lock);
  for (auto& entry : m_pendingInstances) {
    if (entry.second->GetComponent(type)) out.push_back(entry.second);
  }
}

// Ids come in ascending order from the main map, then from the pending map.
void CGameObjectManager::GetGroupObjectIds(int group, std::vector<int>& out) {
  for (auto& entry : m_instances) {
    if (entry.second->GetGroup() == group) out.push_back(entry.first);
  }
  if (!m_background.load()) return;
  CScopedSection lock(m_lock);
  for (auto& entry : m_pendingInstances) {
    if (entry.second->GetGroup() == group) out.push_back(entry.first);
  }
}

// --- Requests ---------------------------------------------------------------

// The queues take the lock: a component's Init on the loader thread may ask too.
void CGameObjectManager::QueueEnable(CGameObject* object, bool enable) {
  // Null is ignored, so enabling an unknown name does nothing.
  if (!object) return;
  CScopedSection lock(m_lock);
  m_enableQueue.push_back({object, static_cast<uint8_t>(enable ? 1 : 0)});
}

void CGameObjectManager::QueueComponentEnable(IComponent* component, bool enable) {
  if (!component) return;
  CScopedSection lock(m_lock);
  m_componentQueue.push_back({component, static_cast<uint8_t>(enable ? 1 : 0)});
}

// The id is not checked here; Destroy ignores ids it does not find.
void CGameObjectManager::QueueDestroy(int id) {
  CScopedSection lock(m_lock);
  m_destroyQueue.push_back(id);
}

void CGameObjectManager::EnableObject(const char* objectName) {
  QueueEnable(GetGameObjectByName(CStringHash(objectName ? objectName : "")), true);
}

void CGameObjectManager::DisableObject(const char* objectName) {
  QueueEnable(GetGameObjectByName(CStringHash(objectName ? objectName : "")), false);
}

void CGameObjectManager::EnableComponent(const char* objectName, const char* componentType) {
  CGameObject* object = GetGameObjectByName(CStringHash(objectName ? objectName : ""));
  if (object) QueueComponentEnable(object->GetComponent(CStringHash(componentType ? componentType : "")), true);
}

void CGameObjectManager::DisableComponent(const char* objectName, const char* componentType) {
  CGameObject* object = GetGameObjectByName(CStringHash(objectName ? objectName : ""));
  if (object) QueueComponentEnable(object->GetComponent(CStringHash(componentType ? componentType : "")), false);
}

// The ids are collected before any visit, and each object is looked up again by id, so one that is
// gone by then is skipped.
template <class F>
void CGameObjectManager::ForEachGroupObject(int group, F&& visit) {
  std::vector<int> ids;
  GetGroupObjectIds(group, ids);
  for (int id : ids) {
    if (CGameObject* object = GetGameObjectById(id)) visit(object);
  }
}

// Objects whose start flag is clear stay disabled.
void CGameObjectManager::EnableObjectGroup(int group) {
  ForEachGroupObject(group, [this](CGameObject* object) {
    if (object->IsEnabledAtStart()) QueueEnable(object, true);
  });
}

void CGameObjectManager::DisableObjectGroup(int group) {
  ForEachGroupObject(group, [this](CGameObject* object) { QueueEnable(object, false); });
}

// Runs at once rather than through the queues, and so do pause and resume below.
void CGameObjectManager::RestartObjectGroup(int group) {
  ForEachGroupObject(group, [](CGameObject* object) { object->Restart(); });
}

void CGameObjectManager::PauseObjectGroup(int group) {
  ForEachGroupObject(group, [](CGameObject* object) { object->SetPaused(true); });
}

void CGameObjectManager::ResumeObjectGroup(int group) {
  ForEachGroupObject(group, [](CGameObject* object) { object->SetPaused(false); });
}

void CGameObjectManager::DestroyObjectGroup(int group) {
  ForEachGroupObject(group, [this](CGameObject* object) { QueueDestroy(object->GetId()); });
}

// --- Frame ------------------------------------------------------------------

void CGameObjectManager::ApplyQueuedRequests() {
  // The render thread waits now: the ring can be sized, and whatever the last
  // frame left in it (a pass that was not run) is dropped.
  if (m_ring.size() != m_ringWanted) m_ring.assign(m_ringWanted, nullptr);
  // Read and write back at 0 leave the ring empty, and clearing the finished flag makes UpdatePass
  // wait for this frame's pass.
  m_ringRead.store(0);
  m_ringWrite.store(0);
  m_passFinished.store(0);
  m_renderedEvent.Reset();

  // Requests made while these run (by "OnInit", "OnEnd" or a component) belong to
  // the next frame.
  std::vector<SEnableRequest> enables;
  std::vector<SComponentRequest> components;
  std::vector<int> destroys;
  {
    CScopedSection lock(m_lock);
    // Swapped out under the lock and applied outside it, so the handlers that run can take the
    // lock again to queue.
    enables.swap(m_enableQueue);
    components.swap(m_componentQueue);
    destroys.swap(m_destroyQueue);
  }
  for (const SEnableRequest& request : enables) request.object->SetEnabled(request.enable != 0);
  for (const SComponentRequest& request : components) {
    request.component->SetEnabled(request.enable != 0, false);
  }

  // The render data is committed only when at least one object was destroyed.
  if (destroys.empty()) return;
  for (int id : destroys) Destroy(id);
  if (m_commitRenderData) m_commitRenderData();
}

// Component requests are matched by their component's owner.
void CGameObjectManager::DropRequestsFor(CGameObject* object) {
  CScopedSection lock(m_lock);
  m_enableQueue.erase(std::remove_if(m_enableQueue.begin(), m_enableQueue.end(),
                                     [object](const SEnableRequest& request) {
                                       return request.object == object;
                                     }),
                      m_enableQueue.end());
  m_componentQueue.erase(std::remove_if(m_componentQueue.begin(), m_componentQueue.end(),
                                        [object](const SComponentRequest& request) {
                                          return request.component->GetOwner() == object;
                                        }),
                         m_componentQueue.end());
}

// Only enable and component switches are dropped; queued destroys stay.
void CGameObjectManager::DropQueuedSwitches() {
  CScopedSection lock(m_lock);
  m_enableQueue.clear();
  m_componentQueue.clear();
}

// Runs from ApplyQueuedRequests after the ring was emptied, so no ring slot still leads to the
// object. Removing it from the lists first keeps it out of the frame's updates.
void CGameObjectManager::Destroy(int id) {
  auto it = m_instances.find(id);
  if (it == m_instances.end()) return;
  CGameObject* object = it->second;
  for (auto* list : {&m_plainList, &m_cameraList, &m_renderedList}) {
    list->erase(std::remove(list->begin(), list->end(), object), list->end());
  }
  // Disabling first lets the object's OnEnd run while it is still whole.
  object->SetEnabled(false);
  // Requests made for it meanwhile, "OnEnd" included, would outlive it; so would a
  // contact queued for another object that names it.
  DropRequestsFor(object);
  if (evn::CEventManager* events = evn::CEventManager::GetInstance())
    events->ForgetObject(object, object);
  object->Release();
  delete object;
  m_instances.erase(id);
}

// Size is read on each step, so an object appended during an update is reached in the same loop.
bool CGameObjectManager::UpdateCameraObjects(float dt) {
  for (size_t i = 0; i < m_cameraList.size(); ++i) {
    CGameObject* object = m_cameraList[i];
    if (Updatable(object)) object->Update(dt);
  }
  return true;
}

// The only consumer of the ring. Read is published after each take, so PushRendered can reuse the
// slot. For example, with length 4, read 3 and write 1, slots 3 and 0 are drained.
void CGameObjectManager::DrainRing(float dt) {
  const unsigned length = static_cast<unsigned>(m_ring.size());
  unsigned read = m_ringRead.load(std::memory_order_relaxed);
  while (read != m_ringWrite.load(std::memory_order_acquire)) {
    CGameObject* object = m_ring[read];
    read = (read + 1) % length;
    m_ringRead.store(read, std::memory_order_release);
    // Slots are nulled by assign and fill, so a null entry ends the drain.
    if (!object) break;
    if (Updatable(object)) object->Update(dt);
  }
}

// Components that are not IRendererComponent are ignored. One registered renderer is enough for
// the object to wait for a draw report.
bool CGameObjectManager::IsDrawnByRenderSide(const CGameObject* object) {
  for (IComponent* component : object->GetRenderers()) {
    const auto* renderer = dynamic_cast<const IRendererComponent*>(component);
    if (renderer && renderer->IsRegistered()) return true;
  }
  return false;
}

// Plain objects update first, then rendered objects that no draw report will reach. The other
// rendered objects are updated later from the ring as the render thread reports them.
bool CGameObjectManager::UpdatePass(float dt) {
  for (size_t i = 0; i < m_plainList.size(); ++i) {
    CGameObject* object = m_plainList[i];
    if (Updatable(object)) object->Update(dt);
  }
  // Asked each frame: a renderer registers late (an animated mesh once its model
  // exists) or drops its entries.
  for (size_t i = 0; i < m_renderedList.size(); ++i) {
    CGameObject* object = m_renderedList[i];
    if (Updatable(object) && !IsDrawnByRenderSide(object)) object->Update(dt);
  }
  // Without a render side no draw report will come, so those rendered objects are not updated this
  // pass.
  if (!IsRenderSideAttached()) return true;
  for (;;) {
    // Each wake drains whatever the render thread has pushed so far, and the loop waits again
    // until the pass is marked finished.
    m_renderedEvent.Wait();
    // Read before the drain: every report the render thread made before it marked
    // the pass finished is then in the ring, and none is left behind.
    const bool finished = m_passFinished.exchange(0, std::memory_order_acq_rel) != 0;
    DrainRing(dt);
    if (finished) return true;
  }
}

// --- Render side ------------------------------------------------------------

void CGameObjectManager::AttachRenderSide() { m_renderSideAttached.store(1); }

// Marking the pass finished wakes a waiting UpdatePass, so it returns instead of waiting for a
// render thread that is gone.
void CGameObjectManager::DetachRenderSide() {
  m_renderSideAttached.store(0);
  MarkRenderPassFinished();
}

// The render thread is the only producer. One slot always stays empty to tell full from empty:
// with length 3, write 2 and read 0, next is 0, so the object is not stored. The event is set
// either way.
void CGameObjectManager::PushRendered(CGameObject* object) {
  const unsigned length = static_cast<unsigned>(m_ring.size());
  const unsigned write = m_ringWrite.load(std::memory_order_relaxed);
  const unsigned next = (write + 1) % length;
  if (next != m_ringRead.load(std::memory_order_acquire)) {
    m_ring[write] = object;
    m_ringWrite.store(next, std::memory_order_release);
  }
  m_renderedEvent.Set();
}

void CGameObjectManager::MarkRenderPassFinished() {
  // The release store pairs with the acq_rel exchange in UpdatePass, so every push made before it
  // is seen by the drain that follows.
  m_passFinished.store(1, std::memory_order_release);
  m_renderedEvent.Set();
}

// --- Events -----------------------------------------------------------------

void CGameObjectManager::HandleEvent(evn::IEvent* event) {
  if (!event) return;
  const uint32_t type = event->GetType().GetHash();
  // Only objects in the main map save or load; pending ones do not.
  if (type == SH_OnSaveCheckPoint.GetHash()) {
    for (auto& entry : m_instances) entry.second->SaveCheckPoint();
  } else if (type == SH_OnLoadCheckPoint.GetHash()) {
    for (auto& entry : m_instances) entry.second->LoadCheckPoint();
  }
}

// --- Outside callers --------------------------------------------------------

namespace {
// Exposed to Lua as GetGameObjectManager.
CGameObjectManager* ManagerForLua() { return CGameObjectManager::GetInstance(); }
}  // namespace

// Adds makers for transforms and cameras to the map, so templates can name those classes.
void RegisterObjectComponentFactories(utl::FactoryMap<IComponent>& makers) {
  utl::RegisterFactoryMaker<gfx::CTransform, IComponent>(makers);
  utl::RegisterFactoryMaker<cam::CCamera, IComponent>(makers);
}

void UnregisterObjectComponentFactories(utl::FactoryMap<IComponent>& makers) {
  utl::UnregisterFactoryMaker(SH_CTransform, makers);
  utl::UnregisterFactoryMaker(SH_CCamera, makers);
}

// A null state is ignored.
void RegisterObjectManagerBindings(lua_State* state) {
  if (!state) return;
  luabind::module(state)[luabind::class_<CGameObjectManager>("GameObjectManager")
                             .def("EnableObject", &CGameObjectManager::EnableObject)
                             .def("DisableObject", &CGameObjectManager::DisableObject)
                             .def("EnableComponent", &CGameObjectManager::EnableComponent)
                             .def("DisableComponent", &CGameObjectManager::DisableComponent),
                         luabind::def("GetGameObjectManager", &ManagerForLua)];
}

CGameObject* FindGameObjectByName(const CStringHash& name) {
  CGameObjectManager* manager = CGameObjectManager::GetInstance();
  return manager ? manager->GetGameObjectByName(name) : nullptr;
}

// Game objects are the listeners found by name; a null name is looked up as "".
evn::IEventListener* FindListenerByName(const char* name) {
  return FindGameObjectByName(CStringHash(name ? name : ""));
}

// Only switches are dropped; queued destroys still run.
void DropSwitchesBeforeCheckPointLoad() {
  if (CGameObjectManager* manager = CGameObjectManager::GetInstance())
    manager->DropQueuedSwitches();
}

void RequestComponentEnable(IComponent* component, bool enable) {
  if (!component) return;
  if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
    manager->QueueComponentEnable(component, enable);
  } else {
    // With no manager the switch is applied at once, not at the start of a frame.
    component->SetEnabled(enable, false);
  }
}

}  // namespace obj
}  // namespace vd
