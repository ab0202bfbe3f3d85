// The zones' enemies as gen_enemy_layout writes them: reproducible, committed, and every
// enemy stands inside its zone with the trackers it names defined before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "tests/support/Files.h"
#include "tools/city_layout.h"

namespace {

namespace fs = std::filesystem;

using vd::test::ReadFile;

// An XML file parsed in place; its text lives as long as the document.
struct SXmlFile {
  explicit SXmlFile(const std::string& path) {
    const std::string text = ReadFile(path);
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    document.parse<0>(buffer.data());
  }
  std::vector<char> buffer;
  rapidxml::xml_document<> document;
};

std::string AttributeOf(const rapidxml::xml_node<>* node, const char* name) {
  const rapidxml::xml_attribute<>* a = node->first_attribute(name);
  return a ? a->value() : "";
}

TEST(EnemyLayout, TheGeneratorIsReproducibleAndItsOutputIsCommitted) {
  const fs::path scratch = fs::temp_directory_path() / ("enemies_" + std::to_string(::getpid()));
  for (const char* run : {"a", "b"})
    ASSERT_EQ(std::system(("'" GEN_ENEMY_LAYOUT "' '" + (scratch / run).string() + "'").c_str()), 0);
  for (int zone = 0; zone < city::kZoneCount; ++zone) {
    const std::string file = std::string("Data/xml/") + city::kZoneNames[zone] + "/character_instances.xml";
    SCOPED_TRACE(file);
    const std::string first = ReadFile(scratch / "a" / file);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, ReadFile(scratch / "b" / file)) << "two runs differ";
    EXPECT_EQ(first, ReadFile(file)) << "run gen_enemy_layout and commit its Data";
  }
  fs::remove_all(scratch);
}

TEST(EnemyLayout, EveryObjectIsAZoneEnemyOrTrackerAndEnemiesKeepToTheirZone) {
  size_t enemies = 0;
  for (int zone = 0; zone < city::kZoneCount; ++zone) {
    SCOPED_TRACE(city::kZoneNames[zone]);
    std::string text =
        ReadFile(std::string("Data/xml/") + city::kZoneNames[zone] + "/character_instances.xml");
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<> document;
    document.parse<0>(buffer.data());
    std::set<std::string> trackers;
    for (auto* object = document.first_node("GameObject"); object;
         object = object->next_sibling("GameObject")) {
      const std::string name = object->first_attribute("name")->value();
      const std::string kind = object->first_attribute("GameObjectTemplate")->value();
      if (kind == "city_tracker") {
        trackers.insert(name);
        continue;
      }
      // Only the level's own fighters stand in the zones, and the boss at the casino.
      ASSERT_TRUE(kind == "zombie" || kind == "mutant" ||
                  (kind == "krauser" && zone == city::kCasino))
          << name << ": " << kind;
      ++enemies;
      SCOPED_TRACE(name);
      auto* transform = object->first_node("Component");
      auto* position = transform->first_node("key");
      const float x = std::strtof(position->first_attribute("X")->value(), nullptr);
      const float z = std::strtof(position->first_attribute("Z")->value(), nullptr);
      EXPECT_TRUE(city::kZoneRects[zone].Contains(x, z, 0.0f)) << x << ", " << z;
      EXPECT_TRUE(trackers.count(std::string("detour_points_") + city::kZoneNames[zone]));
      for (auto* component = object->first_node("Component"); component;
           component = component->next_sibling("Component"))
        for (auto* key = component->first_node("key"); key; key = key->next_sibling("key"))
          if (auto* tracker = key->first_attribute("tracker")) {
            EXPECT_TRUE(trackers.count(tracker->value())) << tracker->value();
          }
    }
  }
  EXPECT_GE(enemies, 20u);
}

// What the enemies' play-list keys name is in the AI data (each enemy kind's play lists and
// animation moments from ai.xml), and the data gives the enemies' reactions what they need:
// a roar when some of them first see the player, and the moment a mutant that leaves the
// canal lands on the quay, when the puff of its landing shows.
TEST(EnemyLayout, ThePlayListsTheEnemiesNameExistAndTheirTimedEffectsHaveTheirMoments) {
  SXmlFile ai("Data/xml/ai/ai.xml");
  // (kind, group, id) -> the list's element, for each play list of each kind's files.
  std::map<std::tuple<std::string, int, int>, const rapidxml::xml_node<>*> lists;
  std::vector<std::unique_ptr<SXmlFile>> files;
  auto* playlists = ai.document.first_node("playlists");
  ASSERT_NE(playlists, nullptr);
  for (auto* kind = playlists->first_node("playlist"); kind; kind = kind->next_sibling("playlist"))
    for (auto* file = kind->first_node("playlist_file"); file;
         file = file->next_sibling("playlist_file")) {
      files.push_back(std::make_unique<SXmlFile>(AttributeOf(file, "file")));
      for (auto* group = files.back()->document.first_node("play_list_group"); group;
           group = group->next_sibling("play_list_group"))
        for (auto* list = group->first_node("playlist"); list;
             list = list->next_sibling("playlist"))
          lists[{AttributeOf(kind, "type"), std::atoi(AttributeOf(group, "id").c_str()),
                 std::atoi(AttributeOf(list, "id").c_str())}] = list;
    }
  std::map<std::pair<std::string, std::string>, float> landings;  // (kind, animation) -> moment 0
  for (auto* kind = ai.document.first_node("animations")->first_node("animationlist"); kind;
       kind = kind->next_sibling("animationlist"))
    for (auto* animation = kind->first_node("animation"); animation;
         animation = animation->next_sibling("animation"))
      for (auto* stamp = animation->first_node("time_stamp"); stamp;
           stamp = stamp->next_sibling("time_stamp"))
        if (AttributeOf(stamp, "id") == "0")
          landings[{AttributeOf(kind, "type"), AttributeOf(animation, "id")}] =
              std::strtof(AttributeOf(stamp, "time").c_str(), nullptr);

  int spotters = 0, waterJumps = 0;
  for (int zone = 0; zone < city::kZoneCount; ++zone) {
    SXmlFile layout(std::string("Data/xml/") + city::kZoneNames[zone] + "/character_instances.xml");
    for (auto* object = layout.document.first_node("GameObject"); object;
         object = object->next_sibling("GameObject")) {
      const std::string kind = AttributeOf(object, "GameObjectTemplate");
      for (auto* component = object->first_node("Component"); component;
           component = component->next_sibling("Component"))
        for (auto* key = component->first_node("key"); key; key = key->next_sibling("key")) {
          const std::string slot = AttributeOf(key, "name");
          if (slot.rfind("playlist_", 0) != 0) continue;
          SCOPED_TRACE(AttributeOf(object, "name") + " " + slot);
          const auto found = lists.find({kind, std::atoi(AttributeOf(key, "group").c_str()),
                                         std::atoi(AttributeOf(key, "id").c_str())});
          ASSERT_NE(found, lists.end()) << "no such play list";
          ASSERT_NE(found->second->first_node(), nullptr) << "an empty play list";
          spotters += slot == "playlist_spot_target";
          for (auto* entry = found->second->first_node("action"); entry;
               entry = entry->next_sibling("action")) {
            const std::string id = AttributeOf(entry, "id");
            if (id.rfind("water_jump_", 0) != 0) continue;
            ++waterJumps;
            const auto landing = landings.find({kind, id});
            ASSERT_NE(landing, landings.end()) << id << " has no moment for its puff";
            EXPECT_GT(landing->second, 0.5f) << id << ": the puff shows before the landing";
          }
        }
    }
  }
  EXPECT_GE(spotters, 3);
  EXPECT_EQ(waterJumps, 3) << "the avenue's three mutants leave the canal";
}

// The root bone's first and last places in an animation file: how far its action moves
// the figure (authored z-up, facing -y, its left towards +x), and in what time.
bool RootTravel(const std::string& path, float& ahead, float& aside, float& duration) {
  SXmlFile animation(path);
  const rapidxml::xml_node<>* root = animation.document.first_node("ANIMATION");
  if (root) duration = std::strtof(AttributeOf(root, "DURATION").c_str(), nullptr);
  const rapidxml::xml_node<>* track = root ? root->first_node("TRACK") : nullptr;
  while (track && AttributeOf(track, "BONEID") != "0") track = track->next_sibling("TRACK");
  if (!track || !track->first_node("KEYFRAME")) return false;
  float first[3], last[3];
  auto place = [](const rapidxml::xml_node<>* key, float* p) {
    std::istringstream(key->first_node("TRANSLATION")->value()) >> p[0] >> p[1] >> p[2];
  };
  place(track->first_node("KEYFRAME"), first);
  place(track->last_node("KEYFRAME"), last);
  ahead = first[1] - last[1];
  aside = last[0] - first[0];
  return true;
}

// A key's value in a template's components ("" when it has none).
std::string TemplateKey(const char* path, const char* name, const char* key) {
  SXmlFile templates(path);
  for (auto* t = templates.document.first_node("GameObjectTemplate"); t;
       t = t->next_sibling("GameObjectTemplate"))
    if (AttributeOf(t, "name") == name)
      for (auto* c = t->first_node("Component"); c; c = c->next_sibling("Component"))
        for (auto* k = c->first_node("key"); k; k = k->next_sibling("key"))
          if (AttributeOf(k, "name") == key) return AttributeOf(k, "value");
  return "";
}

// The avenue's mutants wait in the canal at the quay's height, with nothing under them,
// and their leap out of the water (the root motion of their action) lands them on the
// quay, inside its railing, where the floor takes them. They leap as the avenue begins,
// and spotting the player cuts a leap short, leaving the mutant in the water behind the
// railing: they wait farther from the avenue's entrance than the player can run in a
// leap's time plus their spotting distance.
TEST(EnemyLayout, TheCanalsMutantsLeapOntoTheQuay) {
  const char* const characters = "Data/xml/level1_character_templates.xml";
  const float radius =
      0.5f * std::strtof(TemplateKey(characters, "mutant", "width").c_str(), nullptr);
  const float spotting =
      std::strtof(TemplateKey(characters, "mutant", "fov_dist").c_str(), nullptr);
  const float run = std::strtof(
      TemplateKey("Data/xml/loading_player_templates.xml", "player", "run_speed").c_str(), nullptr);
  ASSERT_GT(radius, 0.0f);
  ASSERT_GT(spotting, 0.0f);
  ASSERT_GT(run, 0.0f);
  // How near a point comes to the avenue's entrance, the gate's line across the street.
  auto fromEntrance = [](float x, float z) {
    const float nearest = std::min(std::max(z, city::kGateSouth), city::kGateNorth);
    return std::hypot(x - city::kZoneRects[city::kAvenue].x0, z - nearest);
  };

  const char* const layout = "Data/xml/avenue/character_instances.xml";
  vd::obj::CGameObjectManager objects;
  vd::obj::RegisterObjectComponentFactories(objects.componentFactories);
  ASSERT_TRUE(objects.Init());
  ASSERT_TRUE(objects.LoadTemplates(characters));
  objects.LoadInstances(layout, "", true);
  SXmlFile avenue(layout);
  int leaps = 0;
  for (auto* object = avenue.document.first_node("GameObject"); object;
       object = object->next_sibling("GameObject")) {
    std::string jump;
    for (auto* component = object->first_node("Component"); component;
         component = component->next_sibling("Component"))
      for (auto* key = component->first_node("key"); key; key = key->next_sibling("key"))
        if (AttributeOf(key, "name") == "playlist_init" &&
            AttributeOf(object, "GameObjectTemplate") == "mutant")
          jump = AttributeOf(key, "id");
    if (jump.empty() || jump == "5") continue;  // list 5 stands; 1 to 3 leave the water
    const std::string name = AttributeOf(object, "name");
    SCOPED_TRACE(name);
    ++leaps;
    // Where it stands and faces, as its transform takes them from the file.
    const vd::obj::CGameObject* mutant = objects.GetGameObjectByName(vd::CStringHash(name.c_str()));
    ASSERT_NE(mutant, nullptr);
    const vd::gfx::CTransform* transform = mutant->GetComponent<vd::gfx::CTransform>();
    const float at[3] = {transform->position.x, transform->position.y, transform->position.z};
    const float yaw = transform->yaw;
    float ahead = 0.0f, aside = 0.0f, duration = 0.0f;
    ASSERT_TRUE(
        RootTravel("Data/anims/mutant_water_jump_0" + jump + ".xaf", ahead, aside, duration));
    EXPECT_TRUE(at[0] > city::kCanalWest && at[0] < city::kCanalEast && at[2] > city::kCanalSouth &&
                at[2] < city::kCanalNorth)
        << "waits in the canal: " << at[0] << ", " << at[2];
    EXPECT_FLOAT_EQ(at[1], city::kCurbHeight) << "at the quay's height";
    // Facing along (sin yaw, cos yaw), its left a quarter turn anticlockwise from above.
    const float fx = std::sin(yaw), fz = std::cos(yaw);
    const float x = at[0] + fx * ahead + fz * aside, z = at[2] + fz * ahead - fx * aside;
    EXPECT_GT(z - radius, city::kStreetNorth) << "lands at " << x << ", " << z;
    EXPECT_LT(z + radius, city::kRailingSouth) << "lands at " << x << ", " << z;
    EXPECT_TRUE(x - radius > city::kCanalWest && x + radius < city::kCanalEast) << x;
    EXPECT_GT(std::min(fromEntrance(at[0], at[2]), fromEntrance(x, z)), spotting + run * duration)
        << "spots the player coming into the avenue before it is out of the water";
  }
  EXPECT_EQ(leaps, 3);
  objects.Clear();
}

}  // namespace
