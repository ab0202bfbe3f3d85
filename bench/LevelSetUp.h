// What the benchmarks of a level's objects share to set their level up outside the
// game: the folder they run in (the source tree, for the game's data, or a scratch
// folder with meshes of their own), the event manager and collision world the objects
// live in, objects loaded from XML text, and a component that counts the events its
// object is handed.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <rapidxml/rapidxml.hpp>
#include <string>

#include "engine/collision/CollisionManager.h"
#include "engine/core/EngineNames.h"
#include "engine/events/EventManager.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"

namespace bench {

// The working folder while the benchmark runs, so that "Data/..." reaches the files it
// holds; the first folder again on Leave.
class CWorkingFolder {
public:
  CWorkingFolder() {
    if (!getcwd(m_home, sizeof(m_home))) m_home[0] = '\0';
  }
  CWorkingFolder(const CWorkingFolder&) = delete;
  CWorkingFolder& operator=(const CWorkingFolder&) = delete;

  bool Enter(const std::string& folder) { return chdir(folder.c_str()) == 0; }
  void Leave(benchmark::State& state) {
    if (m_home[0] && chdir(m_home) != 0) state.SkipWithError("cannot go back to the first folder");
  }

private:
  char m_home[4096];
};

// A folder of the benchmark's own under /tmp with a Data/collision folder in it,
// removed with everything in it at the end.
class CScratchFolder {
public:
  explicit CScratchFolder(const char* name) {
    std::snprintf(m_path, sizeof(m_path), "/tmp/hm_%s_XXXXXX", name);
    m_made = mkdtemp(m_path) != nullptr &&
             std::system(("mkdir -p '" + Path() + "/Data/collision'").c_str()) == 0;
  }
  ~CScratchFolder() {
    if (m_made) std::system(("rm -rf '" + Path() + "'").c_str());
  }
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;

  bool Made() const { return m_made; }
  std::string Path() const { return m_path; }

private:
  char m_path[256];
  bool m_made = false;
};

// The event manager and the collision world, stepped `frame` seconds at a time; the
// world is released when this goes (after the objects in it).
struct SCollisionWorld {
  explicit SCollisionWorld(float frame) {
    events.Init();
    collision.Init(frame);
    collision.SetEventManager(&events);
    collision.Resume();
  }
  ~SCollisionWorld() { collision.Release(); }
  SCollisionWorld(const SCollisionWorld&) = delete;
  SCollisionWorld& operator=(const SCollisionWorld&) = delete;

  vd::evn::CEventManager events;
  vd::phy::CCollisionManager collision;
};

// Writes `text` to `path`; false when it cannot.
inline bool WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// Loads the game's template files named, then `templates` and `instances` (XML text,
// through files under /tmp named after `name`, gone after), and applies the requests
// the instances made. False when a file could not be written or a template file read;
// the instances are loaded only when all the templates were.
inline bool LoadObjects(vd::obj::CGameObjectManager& objects, const char* name,
                        std::initializer_list<const char*> gameTemplates,
                        const std::string& templates, const std::string& instances) {
  const std::string base = std::string("/tmp/hm_") + name + "_" + std::to_string(getpid());
  bool loaded = WriteFile(base + "_templates.xml", templates) &&
                WriteFile(base + "_instances.xml", instances);
  for (const char* file : gameTemplates) loaded = loaded && objects.LoadTemplates(file);
  loaded = loaded && objects.LoadTemplates((base + "_templates.xml").c_str());
  if (loaded) objects.LoadInstances((base + "_instances.xml").c_str(), "", true);
  std::remove((base + "_templates.xml").c_str());
  std::remove((base + "_instances.xml").c_str());
  objects.ApplyQueuedRequests();
  return loaded;
}

// An instance of the template `tmpl` named `name`, standing at (x, y, z).
inline std::string InstanceAt(const std::string& name, const char* tmpl, float x, float y,
                              float z) {
  char position[160];
  std::snprintf(position, sizeof(position), "<key name='position' X='%g' Y='%g' Z='%g'/>", x, y, z);
  return "<GameObject name='" + name + "' GameObjectTemplate='" + tmpl +
         "'><Component name='CTransform'>" + position + "</Component></GameObject>";
}

// Counts the events its object is handed.
class CEventCounter : public vd::obj::CComponent<CEventCounter> {
public:
  static const vd::CStringHash& GetClassName() {
    static const vd::CStringHash name("CEventCounter");
    return name;
  }
  void HandleEvent(vd::evn::IEvent*) override { ++count; }
  void Load(rapidxml::xml_node<>*) override {}
  bool HasContent() override { return true; }
  bool Update(float) override { return true; }
  bool Init() override { return true; }
  void Reset() override {}
  size_t count = 0;
};

// A counter on `object` for the collision events (enter, stay, exit) sent to it.
inline CEventCounter* CountCollisionEvents(vd::evn::CEventManager& events,
                                           vd::obj::CGameObject& object) {
  auto* counter = new CEventCounter();
  object.AddComponent(counter);
  for (const vd::CStringHash* type :
       {&vd::SH_OnCollisionEnter, &vd::SH_OnCollisionStay, &vd::SH_OnCollisionExit})
    events.AddListener(&object, *type);
  return counter;
}

// Adds `component` to `object`, loaded from `xml` (one element), initialised and
// enabled; false, and left disabled, when it could not initialise.
inline bool AddComponent(vd::obj::CGameObject& object, vd::obj::IComponent* component,
                         std::string xml) {
  object.AddComponent(component);
  xml.push_back('\0');
  rapidxml::xml_document<> document;
  document.parse<0>(&xml[0]);
  component->Reset();
  component->Load(document.first_node());
  if (!component->Init()) return false;
  component->SetEnabled(true, false);
  return true;
}

}  // namespace bench
