// The game finds what its data names by the name's hash alone (objects, templates, classes,
// keys, animations, sounds, textures): two different names with one hash are one entry to
// the engine's tables, which keep the first. No two names of the game's data may share a
// hash.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "engine/core/EngineNames.h"
#include "engine/core/StringHash.h"
#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;

// A text the game may hash: a name, a key, a file; not a number, a colour or a sentence.
bool LooksLikeAName(const std::string& text) {
  static const std::regex kName("[A-Za-z_][A-Za-z0-9_./-]*");
  return std::regex_match(text, kName);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every name-like attribute value of an XML file (comments are not parsed).
void XmlNames(const fs::path& path, std::map<std::string, std::string>& names) {
  std::string text = vd::test::ReadFile(path);
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  rapidxml::xml_document<> document;
  try {
    document.parse<0>(buffer.data());
  } catch (const rapidxml::parse_error& error) {
    ADD_FAILURE() << path << ": " << error.what();
    return;
  }
  std::vector<rapidxml::xml_node<>*> open{&document};
  while (!open.empty()) {
    rapidxml::xml_node<>* node = open.back();
    open.pop_back();
    for (auto* a = node->first_attribute(); a; a = a->next_attribute())
      if (LooksLikeAName(a->value())) names.emplace(a->value(), path.string());
    for (auto* child = node->first_node(); child; child = child->next_sibling())
      if (child->type() == rapidxml::node_element) open.push_back(child);
  }
}

// Every name-like string literal of a Lua script.
void LuaNames(const fs::path& path, std::map<std::string, std::string>& names) {
  static const std::regex kLiteral("\"([^\"\\n]*)\"|'([^'\\n]*)'");
  const std::string text = vd::test::ReadFile(path);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kLiteral);
       it != std::sregex_iterator(); ++it) {
    const std::string literal = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    if (LooksLikeAName(literal)) names.emplace(literal, path.string());
  }
}

TEST(DataNames, NoTwoNamesOfTheGamesDataShareAHash) {
  std::map<std::string, std::string> names;  // name -> a file that has it
  for (const auto& entry : fs::recursive_directory_iterator("Data")) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = Lower(entry.path().extension().string());
    if (extension == ".xml") XmlNames(entry.path(), names);
    if (extension == ".lua") LuaNames(entry.path(), names);
  }
  ASSERT_GT(names.size(), 1000u) << "the data was not found";
  for (vd::CStringHash* name : vd::g_engineNames) names.emplace(name->GetText(), "the engine");

  // The hash ignores case: names that differ in case only are the same name.
  std::map<uint32_t, std::map<std::string, std::string>> byHash;
  for (const auto& [name, where] : names)
    byHash[vd::ComputeHash(name.c_str(), name.size())].emplace(Lower(name), where);
  for (const auto& [hash, sharing] : byHash) {
    if (sharing.size() < 2) continue;
    std::string list;
    for (const auto& [name, where] : sharing) list += " \"" + name + "\" (" + where + ")";
    ADD_FAILURE() << "these names share the hash " << std::hex << hash << ":" << list;
  }
}

}  // namespace
