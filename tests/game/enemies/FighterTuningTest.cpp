// How the fighter and the boss read their fight tuning: their own keys, then the
// difficulty block at the game's difficulty, which a fighter reads only along with
// keys of its own.
#include <gtest/gtest.h>

#include <limits>
#include <rapidxml/rapidxml.hpp>
#include <string>

#include "game/enemies/Berserker.h"
#include "game/enemies/Krauser.h"
#include "game/player/GameDifficulty.h"

namespace vd {
namespace {

TEST(FighterTuning, TheDifficultyBlockComesWithTheKeysAtTheGamesDifficulty) {
  const std::string block =
      "<difficulty><easy><key name='fight_prob_attack' value='0.1'/></easy>"
      "<hard><key name='fight_prob_attack' value='0.9'/><key name='cover_prob' value='0.5'/>"
      "</hard></difficulty>";
  struct SCase {
    const char* name;
    bool boss;
    std::string keys;
    float attack, cover;
  };
  const SCase cases[] = {
      {"a fighter with a key", false, "<key name='fov' value='1'/>", 0.9f, 0.5f},
      {"a fighter without", false, "", 0.0f, 0.0f},
      {"the boss without", true, "", 0.9f, 0.5f},
  };
  int difficulty = 2;
  SetGameDifficultySource(&difficulty);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = "<Component>" + c.keys + block + "</Component>";
    rapidxml::xml_document<> doc;
    doc.parse<0>(&xml[0]);
    const auto read = [&](auto& enemy) {
      enemy.Reset();
      enemy.Load(doc.first_node());
      EXPECT_FLOAT_EQ(enemy.fightProbAttack, c.attack);
      EXPECT_FLOAT_EQ(enemy.coverProb, c.cover);
    };
    if (c.boss) {
      CKrauser boss;
      read(boss);
    } else {
      CBerserker fighter;
      read(fighter);
    }
  }
  ClearGameDifficultySource(&difficulty);
}

// Zones count from 1 in the files; the first zone's lowest number must not overflow
// on its way to the index.
TEST(FighterTuning, TheZoneKeyCountsFromOneAndStopsAtTheIntRange) {
  struct SZoneCase {
    const char* value;
    int zone;
  };
  const SZoneCase cases[] = {{"1", 0}, {"7", 6}, {"-2147483648", std::numeric_limits<int>::min()}};
  for (const SZoneCase& c : cases) {
    SCOPED_TRACE(c.value);
    std::string xml =
        std::string("<Component><key name='zone' value='") + c.value + "'/></Component>";
    rapidxml::xml_document<> doc;
    doc.parse<0>(&xml[0]);
    CBerserker fighter;
    fighter.Reset();
    fighter.Load(doc.first_node());
    EXPECT_EQ(fighter.zone, c.zone);
  }
}

}  // namespace
}  // namespace vd
