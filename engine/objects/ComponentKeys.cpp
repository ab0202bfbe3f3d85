/*
 * Reads the key elements of Component and Script elements as text, numbers and vectors, and keeps
 * copies of an element's difficulty blocks for reading after the XML buffer is gone.
 * CKeptDifficulty::Keep copies every difficulty block into one element it owns. It then collects
 * the names given by any of the three difficulties and copies the ordinary keys with those names
 * into a second element. Every copied name and value points into strings held by the same object.
 * ReadParams fills a hash-to-float map, and ReadDifficultyParams writes one difficulty's keys over
 * it.
 */
#include "engine/objects/ComponentKeys.h"

#include <cstdlib>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/StringHash.h"
#include "engine/core/Utils.h"

namespace vd {
namespace obj {

// The cases follow EDifficulty; the null for any other value makes ForEachDifficultyKey visit
// nothing.
const char* DifficultyName(int difficulty) {
  switch (difficulty) {
    case kDifficultyEasy: return "easy";
    case kDifficultyNormal: return "normal";
    case kDifficultyHard: return "hard";
    default: return nullptr;
  }
}

const char* CKey::Attribute(const char* attribute) const {
  // With no node, every attribute reads as "".
  const rapidxml::xml_attribute<>* found = m_node ? m_node->first_attribute(attribute) : nullptr;
  return found ? found->value() : "";
}

uint32_t CKey::NameHash() const { return ComputeHash(Name()); }

// atof of "" is 0, so a missing attribute reads as 0.0f.
float CKey::Float(const char* attribute) const {
  return static_cast<float>(std::atof(Attribute(attribute)));
}

int CKey::Int(const char* attribute) const {
  // Read as atoi reads it (the leading number, the rest ignored), but a number past
  // the int range is held to it, where atoi would wrap 4294967297 to 1.
  const char* text = Attribute(attribute);
  bool held = false;
  // held is set when the leading number had to be clamped to the int range.
  const int value = utl::LeadingInt(text, &held);
  if (held)
    utl::LogPrintf("Key %s: %s \"%s\" is past the int range; read as %d\n", Name(), attribute, text,
                   value);
  return value;
}

// Each missing axis reads as 0.
plat::Vec3 CKey::Vector3() const { return plat::Vec3(Float("X"), Float("Y"), Float("Z")); }

plat::Vec4 CKey::Vector4() const {
  return plat::Vec4(Float("X"), Float("Y"), Float("Z"), Float("W"));
}

// The deque never moves its strings, so the returned pointer lives as long as this object;
// rapidxml nodes keep only pointers and sizes.
const char* CKeptDifficulty::Text(const char* text, size_t size) {
  m_texts.emplace_back(text, size);
  return m_texts.back().c_str();
}

void CKeptDifficulty::Copy(const rapidxml::xml_node<>* node, rapidxml::xml_node<>* parent) {
  // Built in m_nodes so its address stays fixed while later nodes are appended; only element
  // children are copied, so text and comments are dropped.
  rapidxml::xml_node<>& copy = m_nodes.emplace_back(rapidxml::node_element);
  copy.name(Text(node->name(), node->name_size()), node->name_size());
  for (const rapidxml::xml_attribute<>* a = node->first_attribute(); a; a = a->next_attribute()) {
    rapidxml::xml_attribute<>& attribute = m_attributes.emplace_back();
    attribute.name(Text(a->name(), a->name_size()), a->name_size());
    attribute.value(Text(a->value(), a->value_size()), a->value_size());
    copy.append_attribute(&attribute);
  }
  for (const rapidxml::xml_node<>* child = node->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_element) Copy(child, &copy);
  // Appended after its own children, and each block in turn, so document order is kept.
  parent->append_node(&copy);
}

std::shared_ptr<const CKeptDifficulty> CKeptDifficulty::Keep(const rapidxml::xml_node<>* element) {
  // Null, with nothing allocated, when there is no difficulty element.
  if (!element || !element->first_node("difficulty")) return nullptr;
  auto kept = std::make_shared<CKeptDifficulty>();
  for (const rapidxml::xml_node<>* block = element->first_node("difficulty"); block;
       block = block->next_sibling("difficulty"))
    kept->Copy(block, &kept->m_element);
  // Example: easy gives speed and hard gives damage, so given holds both hashes; an ordinary speed
  // key is then copied to m_overridden and an ordinary jump key is not.
  std::set<uint32_t> given;
  for (int difficulty = kDifficultyEasy; difficulty <= kDifficultyHard; ++difficulty)
    kept->ForEachKey(difficulty, [&](const CKey& key) { given.insert(key.NameHash()); });
  obj::ForEachKey(element, [&](const CKey& key) {
    if (given.count(key.NameHash())) kept->Copy(key.Node(), &kept->m_overridden);
  });
  return kept;
}

// A later key of the same name overwrites the earlier entry.
void ReadParams(std::map<uint32_t, float>& params, const rapidxml::xml_node<>* element) {
  ForEachKey(element, [&](const CKey& key) { params[key.NameHash()] = key.Float(); });
}

void ReadDifficultyParams(std::map<uint32_t, float>& params,
                          const rapidxml::xml_node<>* element, int difficulty) {
  // Only the entries this difficulty names are overwritten; the rest keep their values.
  ForEachDifficultyKey(element, difficulty,
                       [&](const CKey& key) { params[key.NameHash()] = key.Float(); });
}

}  // namespace obj
}  // namespace vd
