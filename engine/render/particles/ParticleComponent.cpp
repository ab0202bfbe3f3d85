/*
 * Shared helpers for the particle components: reading XML attributes and finding a component's
 * owner. A missing node, attribute or owner gives "", 0, "?" or null instead of failing.
 */
#include "engine/render/particles/ParticleComponent.h"

#include <cstdlib>

#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"

namespace vd {
namespace ptc {

const char* Attr(const rapidxml::xml_node<>* node, const char* name) {
  if (!node) return "";
  const rapidxml::xml_attribute<>* a = node->first_attribute(name);
  return a ? a->value() : "";
}

float AttrFloat(const rapidxml::xml_node<>* node, const char* name) {
  return static_cast<float>(std::atof(Attr(node, name)));
}

// Once the component is registered, the id stays fixed, because Unregister removes the component
// from the manager by that id. An empty value clears the id.
void ReadId(gfx::COwnedHash& id, bool registered, const char* value) {
  if (registered) return;
  if (value[0])
    id.Set(value);
  else
    id.Clear();
}

const char* OwnerName(const obj::IComponent* component) {
  const obj::CGameObject* owner = component->GetOwner();
  return owner ? owner->GetNameText() : "?";
}

gfx::CTransform* OwnerTransform(const obj::IComponent* component) {
  obj::CGameObject* owner = component->GetOwner();
  return owner ? owner->GetComponent<gfx::CTransform>() : nullptr;
}

}  // namespace ptc
}  // namespace vd
