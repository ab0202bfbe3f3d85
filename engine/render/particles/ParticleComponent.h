#pragma once
// What the particle emitter and the particle system share as components: the key
// list of their description, the id key that names them to the particle manager,
// and their owner's name (for log lines) and transform.
#include <cstdint>

#include <rapidxml/rapidxml.hpp>

#include "engine/core/StringHash.h"
#include "engine/objects/Component.h"
#include "engine/objects/Renderer.h"

namespace vd {
namespace gfx {
class CTransform;
}
namespace ptc {

// The attribute's text; "" for a missing node or attribute.
const char* Attr(const rapidxml::xml_node<>* node, const char* name);
// The attribute as a number (0 when missing or not one).
float AttrFloat(const rapidxml::xml_node<>* node, const char* name);

// Hands every "key" child of the element to read(hash of its "name", key).
template <class Read>
void ForEachKey(rapidxml::xml_node<>* element, Read read) {
  if (!element) return;
  for (rapidxml::xml_node<>* key = element->first_node("key"); key; key = key->next_sibling("key"))
    read(CStringHash(Attr(key, "name")).GetHash(), key);
}

// The id key's value: taken, or cleared by an empty one, while the component is not
// registered under its id yet.
void ReadId(gfx::COwnedHash& id, bool registered, const char* value);

// "?" without an owner.
const char* OwnerName(const obj::IComponent* component);
// Null without an owner or a transform.
gfx::CTransform* OwnerTransform(const obj::IComponent* component);

}  // namespace ptc
}  // namespace vd
