// The game's object files as the game meets them, without a window: every component
// the game registers, the managers they join (events, scripts with the engine's
// bindings, collision, particles, lights, decals, animation with the game's figures,
// audio, a render manager without a device) over the game's templates. Each input is
// read
//   - as instances over the game's own templates, then enabled, updated and destroyed;
//   - as templates, one instance of each made, enabled and updated.
#include <cstdlib>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include "engine/objects/GameObjectManager.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/GameHost.h"

namespace {

using namespace vd;

// The names of the input's top-level templates; nothing when it is not XML.
std::vector<std::string> TemplateNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  std::string text(reinterpret_cast<const char*>(data), size);
  rapidxml::xml_document<> doc;
  try {
    doc.parse<0>(&text[0]);
  } catch (const rapidxml::parse_error&) {
    return names;
  }
  for (auto* node = doc.first_node("GameObjectTemplate"); node;
       node = node->next_sibling("GameObjectTemplate")) {
    if (auto* name = node->first_attribute("name")) names.emplace_back(name->value(), name->value_size());
  }
  return names;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::SEngineHost* host = new fuzz::SEngineHost;
  const std::string path = fuzz::WriteInput(data, size, "level_objects.xml");
  std::string instances;
  int n = 0;
  for (const std::string& name : TemplateNames(data, size))
    instances += "<GameObject name='fuzz_" + std::to_string(n++) + "' GameObjectTemplate='" +
                 Escaped(name) + "'/>\n";
  const std::string ownPath = fuzz::WriteInput(
      reinterpret_cast<const uint8_t*>(instances.data()), instances.size(), "own_instances.xml");

  fuzz::SLevelManagers managers(*host);
  lgc::CScriptManager scripts;
  fuzz::AddEngineBindings(scripts);
  if (!scripts.Init()) std::abort();
  obj::CGameObjectManager level;
  fuzz::PrepareObjects(level);
  // Over the game's templates, then as templates of its own, each made once.
  const int group = level.LoadInstances(path.c_str(), "", true);
  fuzz::RunFrames(level, managers, 2);
  if (group != 0) level.DestroyObjectGroup(group);
  level.ApplyQueuedRequests();
  level.LoadTemplates(path.c_str());
  level.LoadInstances(ownPath.c_str(), "", true);
  fuzz::RunFrames(level, managers, 2);
  level.Clear();
  managers.events.Update(0.0f);
  scripts.Release();
  return 0;
}
