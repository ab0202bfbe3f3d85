/*
 * Checks how the AI data file is read into SAIData, either through CAIManager::Load, whose GetData
 * exposes the result, or directly through LoadAIData. Each test writes XML text to a temporary
 * file and loads it. It then inspects the general keys, the tracker list, the per-kind attack
 * records looked up by name hash, the playlist files and the animation time stamps. Damaged files
 * must be logged and leave every value they could not read at its default, Clear must reset what
 * Load filled, and the shipped data must hold a usable record for each attack its zombies and
 * mutants use.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/StringHash.h"
#include "game/enemies/AIData.h"
#include "game/enemies/AIManager.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace {

// Writes the text in binary mode so the bytes reach the parser unchanged; the name goes into the
// file name, so each case gets its own file under the test temp directory.
std::string WriteAiDataFile(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + "ai_data_" + name + ".xml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Hashes a name the same way the lookups below are keyed, so FindAttack and FindAnimationTimes
// find what the file declared under that id.
uint32_t Hash(const char* name) { return CStringHash(name).GetHash(); }

// Exercises the tolerant paths too: a key written in capitals that must still set fatalityDelay, a
// key the loader does not know, a tracker without its attribute, two records for one mutant
// attack, and time stamps listed out of id order.
const char kGoodFile[] = R"(
<general>
  <key name="vomit_attackers_max" value="2"/>
  <key name="FATALITY_DELAY" value="4.5"/>
  <key name="not_a_key" value="7"/>
</general>
<helpers_trackers>
  <tracker tracker="detour_zone_1"/>
  <tracker/>
  <tracker tracker="detour_zone_3"/>
</helpers_trackers>
<attacks>
  <attacklist type="zombie">
    <attack id="attack_short_01" weaponIn="0.2" weaponOut="0.5" damage="10" range_min="0" range_max="1.5"/>
    <attack id="attack_vomit" weaponIn="0.3" weaponOut="0.8" damage="4" range_max="3" hit_time="0.4"
            speed="2" angle="30" weapon_size="BIG" shake_power="0.1" shake_time="0.25" special="no"/>
  </attacklist>
  <attacklist type="Mutant">
    <attack id="attack_short_01" weaponIn="0.1" weaponOut="0.4" damage="25" range_max="2" angle="45"/>
    <attack id="attack_short_01" weaponIn="0.15" weaponOut="0.45" damage="30" range_max="2.5"/>
  </attacklist>
</attacks>
<playlists>
  <playlist type="krauser"><playlist_file file="Data/xml/ai/krauser_playlist.xml"/></playlist>
</playlists>
<animations>
  <animationlist type="zombie">
    <animation id="death_01">
      <time_stamp id="2" time="1.25"/>
      <time_stamp id="0" time="0.5"/>
    </animation>
  </animationlist>
</animations>
)";

TEST(AIData, ReadsEverySection) {
  test::CLogCapture log;
  CAIManager manager;
  ASSERT_TRUE(manager.Load(WriteAiDataFile("good", kGoodFile).c_str())) << log.Text();
  const SAIData& data = manager.GetData();
  EXPECT_EQ(data.vomitAttackersMax, 2);
  EXPECT_FLOAT_EQ(data.fatalityDelay, 4.5f);
  EXPECT_EQ(data.trackerObjects, (std::vector<std::string>{"detour_zone_1", "", "detour_zone_3"}))
      << "an unnamed tracker keeps its zone's place";

  const SAttackRecord* shortAttack = data.FindAttack(kEnemyZombie, Hash("attack_short_01"));
  ASSERT_NE(shortAttack, nullptr);
  EXPECT_FLOAT_EQ(shortAttack->weaponIn, 0.2f);
  EXPECT_FLOAT_EQ(shortAttack->weaponOut, 0.5f);
  EXPECT_EQ(shortAttack->damage, 10);
  EXPECT_FLOAT_EQ(shortAttack->rangeMax, 1.5f);
  // Neither special nor weapon_size appears on this record, so both flags stay 0.
  EXPECT_EQ(shortAttack->special, 0);
  EXPECT_EQ(shortAttack->bigWeapon, 0);
  const SAttackRecord* vomit = data.FindAttack(kEnemyZombie, Hash("attack_vomit"));
  ASSERT_NE(vomit, nullptr);
  EXPECT_FLOAT_EQ(vomit->hitTime, 0.4f);
  EXPECT_FLOAT_EQ(vomit->speed, 2.0f);
  EXPECT_FLOAT_EQ(vomit->angle, 30.0f);
  EXPECT_FLOAT_EQ(vomit->shakePower, 0.1f);
  EXPECT_FLOAT_EQ(vomit->shakeTime, 0.25f);
  EXPECT_EQ(vomit->special, 1) << "present at all, whatever its value";
  // weapon_size BIG sets the flag; the short attack above, without the attribute, kept 0.
  EXPECT_EQ(vomit->bigWeapon, 1);

  const SAttackRecord* mutant = data.FindAttack(kEnemyMutant, Hash("attack_short_01"));
  ASSERT_NE(mutant, nullptr);
  EXPECT_EQ(mutant->damage, 30) << "the later record wins";
  // The first record's angle of 45 is not carried over: the second record has no angle, so it
  // reads 0.
  EXPECT_FLOAT_EQ(mutant->angle, 0.0f) << "and replaces the earlier one whole";
  // Krauser has a playlist but no attack list in the file, so no record is found for it.
  EXPECT_EQ(data.FindAttack(kEnemyKrauser, Hash("attack_short_01")), nullptr);
  EXPECT_EQ(data.FindAttack(3, Hash("attack_short_01")), nullptr);

  EXPECT_EQ(data.playListFiles[kEnemyKrauser],
            (std::vector<std::string>{"Data/xml/ai/krauser_playlist.xml"}));
  const std::vector<float>* times = data.FindAnimationTimes(kEnemyZombie, Hash("death_01"));
  ASSERT_NE(times, nullptr);
  // Stamps are placed by id, not by file order: id 0 gets 0.5 and id 2 gets 1.25, so the vector is
  // 3 long and the unlisted id 1 holds 0.0.
  EXPECT_EQ(*times, (std::vector<float>{0.5f, 0.0f, 1.25f}));

  manager.Clear();
  EXPECT_EQ(manager.GetData().FindAttack(kEnemyZombie, Hash("attack_short_01")), nullptr);
  EXPECT_EQ(manager.GetData().vomitAttackersMax, 0);
}

// Each damaged file is read as far as it goes: what is sound is kept, the rest is
// logged and left at its default.
TEST(AIData, DamagedFilesAreLoggedAndSkipped) {
  // Each case gives the file text, whether the load should report success, and a fragment the log
  // must contain; a null text means the path points at no file.
  const struct {
    const char* name;
    const char* text;  // null: no file
    bool loads;
    const char* logged;
  } cases[] = {
      {"missing", nullptr, false, "missing or empty"},
      {"empty", "", false, "missing or empty"},
      {"malformed", "<general><key name='fatality_delay' value='1'></general>", false, "malformed"},
      {"no_sections", "<other/>", true, "has no <attacks>"},
      {"bad_count", "<general><key name='vomit_attackers_max' value='lots'/></general>", true,
       "vomit_attackers_max 'lots'"},
      {"negative_count", "<general><key name='vomit_attackers_max' value='-3'/></general>", true,
       "vomit_attackers_max '-3'"},
      {"huge_count", "<general><key name='vomit_attackers_max' value='99999999'/></general>", true,
       "vomit_attackers_max '99999999'"},
      {"bad_delay", "<general><key name='fatality_delay' value='1e99'/></general>", true,
       "fatality_delay '1e99'"},
      {"unknown_kind",
       "<attacks><attacklist type='ghoul'><attack id='a' weaponIn='0' weaponOut='1' damage='1' "
       "range_max='1'/></attacklist></attacks>",
       true, "unknown type 'ghoul'"},
      {"no_damage",
       "<attacks><attacklist type='zombie'><attack id='attack_short_01' weaponIn='0' weaponOut='1' "
       "range_max='1'/></attacklist></attacks>",
       true, "damage '' is missing"},
      {"bad_weapon_in",
       "<attacks><attacklist type='zombie'><attack id='attack_short_01' weaponIn='soon' "
       "weaponOut='1' damage='1' range_max='1'/></attacklist></attacks>",
       true, "weaponIn 'soon' is not a number"},
      {"stamp_past_end",
       "<animations><animationlist type='mutant'><animation id='death_01'>"
       "<time_stamp id='2000000000' time='1'/><time_stamp id='-1' time='1'/>"
       "<time_stamp id='1' time='x'/></animation></animationlist></animations>",
       true, "time_stamp id '2000000000'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CLogCapture log;
    const std::string path = c.text ? WriteAiDataFile(c.name, c.text) : testing::TempDir() + "no_ai.xml";
    SAIData data;
    // Set before loading, so the check below shows that the loader resets the data even when it
    // then fails.
    data.vomitAttackersMax = 9;  // stale values from an earlier read go
    EXPECT_EQ(LoadAIData(path.c_str(), data), c.loads);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    // In every case the general values, the attack lists and the animation times stay at their
    // defaults: out-of-range counts and delays are rejected, attacks of an unknown kind or with a
    // bad or missing field are dropped, and bad time stamps leave no times.
    EXPECT_EQ(data.vomitAttackersMax, 0);
    EXPECT_FLOAT_EQ(data.fatalityDelay, 0.0f);
    for (int kind = 0; kind < kEnemyKindCount; ++kind) {
      EXPECT_TRUE(data.attacks[kind].empty());
      for (const auto& entry : data.animationTimes[kind]) EXPECT_TRUE(entry.second.empty());
    }
  }
}

// Every attack a zombie or a mutant can choose needs a record it can hit with.
TEST(AIData, ShippedFileHoldsEveryAttackOfItsKinds) {
  test::CLogCapture log;
  SAIData data;
  ASSERT_TRUE(LoadAIData("Data/xml/ai/ai.xml", data)) << log.Text();
  // Any log line, even a warning, fails this check, so the shipped file must read cleanly.
  EXPECT_TRUE(log.Lines().empty()) << log.Text();
  EXPECT_GT(data.vomitAttackersMax, 0);
  EXPECT_GT(data.fatalityDelay, 0.0f);
  const struct {
    int kind;
    std::vector<const char*> attacks;
  } kinds[] = {
      {kEnemyZombie, {"attack_short_01", "attack_short_02", "attack_large_01", "attack_double_01",
                      "attack_combo_01", "attack_vomit"}},
      {kEnemyMutant, {"attack_short_01", "attack_combo_01", "attack_up_01"}},
  };
  for (const auto& k : kinds) {
    // Equal counts mean the list holds no attack beyond the ones named here.
    EXPECT_EQ(data.attacks[k.kind].size(), k.attacks.size());
    for (const char* name : k.attacks) {
      SCOPED_TRACE(name);
      const SAttackRecord* attack = data.FindAttack(k.kind, Hash(name));
      ASSERT_NE(attack, nullptr);
      // The weapon window must lie inside 0 to 1 with its start before its end; ranges must be
      // ordered and angles positive.
      EXPECT_LE(0.0f, attack->weaponIn);
      EXPECT_LT(attack->weaponIn, attack->weaponOut);
      EXPECT_LE(attack->weaponOut, 1.0f);
      EXPECT_GT(attack->damage, 0);
      EXPECT_LE(0.0f, attack->rangeMin);
      EXPECT_LT(attack->rangeMin, attack->rangeMax);
      EXPECT_GT(attack->angle, 0.0f);
    }
  }
}

// Matching ignores case but not length: "zombies" and the empty string are unknown and give -1.
TEST(AIData, KindNamesMatchRegardlessOfCase) {
  EXPECT_EQ(EnemyKindFromName("zombie"), kEnemyZombie);
  EXPECT_EQ(EnemyKindFromName("MUTANT"), kEnemyMutant);
  EXPECT_EQ(EnemyKindFromName("Krauser"), kEnemyKrauser);
  EXPECT_EQ(EnemyKindFromName("zombies"), -1);
  EXPECT_EQ(EnemyKindFromName(""), -1);
}

}  // namespace
}  // namespace vd
