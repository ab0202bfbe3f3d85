// The fighter's voice through the game's audio manager and its shipped banks
// (silent back end): which sound each action speaks, and how the reactions' voices
// wait for or cut the one before.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioManager.h"
#include "engine/objects/Transform.h"
#include "game/enemies/AIData.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/EnemyNames.h"
#include "platform/audio/Audio.h"
#include "tests/support/SilentAudio.h"

namespace vd {
namespace {

class Voices : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(test::InitSilentAudio(audio, [this] { return now; }));
    transform.position = plat::Vec3(3.0f, 0.0f, -2.0f);
    transform.UpdateMatrix();
    fighter.transform = &transform;
  }
  void TearDown() override {
    fighter.transform = nullptr;
    audio.Shutdown();
  }

  // The sound the last voice plays; "" when none.
  std::string Playing() {
    const auto found = audio.Channels().find(fighter.voiceChannel);
    return found == audio.Channels().end() ? "" : found->second->name.c_str();
  }
  // Time passes until the voice has run its length.
  void Quiet() { fighter.voiceTimers[0] = fighter.voiceTimers[1] + 1.0f; }
  // The reaction starts as a hit starts it (again, when it is the one running), and
  // plays one frame.
  void React(int kind, SAIState reaction) {
    fighter.kind = kind;
    fighter.locked = 0;
    fighter.lastHandled = SAIState{};
    fighter.current = reaction;
    fighter.Update(0.016f);
  }

  double now = 0.0;
  sfx::CAudioManager audio;
  gfx::CTransform transform;
  CBerserker fighter;
};

TEST_F(Voices, EachActionSpeaksItsOwnSounds) {
  struct SCase {
    const char* what;
    int kind;
    void (*speak)(CBerserker&);
    std::set<std::string> names;  // every one of them, and no other, over many draws
  } const cases[] = {
      {"zombie hit", kEnemyZombie, [](CBerserker& b) { b.PlayZombieHitVoice(false); },
       {"zombie_hit_01", "zombie_hit_02", "zombie_hit_03"}},
      {"zombie falls", kEnemyZombie, [](CBerserker& b) { b.PlayZombieHitVoice(true); },
       {"zombie_fallstand_01"}},
      {"mutant hit", kEnemyMutant, [](CBerserker& b) { b.PlayMutantHitVoice(false); },
       {"mutant_hit_01", "mutant_hit_02", "mutant_hit_03", "mutant_hit_04", "mutant_hit_05",
        "mutant_hit_06", "mutant_hit_07", "mutant_hit_08", "mutant_hit_09", "mutant_hit_10",
        "mutant_hit_11"}},
      {"mutant falls", kEnemyMutant, [](CBerserker& b) { b.PlayMutantHitVoice(true); },
       {"mutant_hit_fallstandup_01", "mutant_hit_fallstandup_02"}},
      {"zombie wave", kEnemyZombie, [](CBerserker& b) { b.PlayZombieWaveVoice(); },
       {"zombie_wave_death_01"}},
      {"mutant wave", kEnemyMutant, [](CBerserker& b) { b.PlayMutantWaveVoice(); },
       {"mutant_hit_wave_01"}},
      {"zombie death", kEnemyZombie, [](CBerserker& b) { b.PlayZombieDeathVoice(false); },
       {"zombie_death_01", "zombie_death_02"}},
      {"zombie blown apart", kEnemyZombie,
       [](CBerserker& b) {
         b.actionAnimation.Set("death_explosion_02");
         b.PlayZombieDeathVoice(true);
       },
       {"zombie_death_explosion_02"}},
      {"mutant death", kEnemyMutant, [](CBerserker& b) { b.PlayMutantDeathVoice(); },
       {"mutant_death_01", "mutant_death_02"}},
      {"zombie short blows", kEnemyZombie,
       [](CBerserker& b) {
         static int turn = 0;
         b.PlayAttackVoice(++turn % 2 ? SH_attack_short_01 : SH_attack_short_02);
       },
       {"zombie_attack_short_01", "zombie_attack_short_02"}},
      {"zombie lunge", kEnemyZombie, [](CBerserker& b) { b.PlayAttackVoice(SH_attack_large_01); },
       {"zombie_attack_large_01", "zombie_attack_large_02"}},
      {"zombie double", kEnemyZombie, [](CBerserker& b) { b.PlayAttackVoice(SH_attack_double_01); },
       {"zombie_attack_double_01"}},
      {"zombie combo", kEnemyZombie, [](CBerserker& b) { b.PlayAttackVoice(SH_attack_combo_01); },
       {"zombie_attack_combo_01", "zombie_attack_combo_02"}},
      {"zombie vomit", kEnemyZombie, [](CBerserker& b) { b.PlayAttackVoice(SH_attack_vomit); },
       {"zombie_vomit_01"}},
      {"mutant short", kEnemyMutant, [](CBerserker& b) { b.PlayAttackVoice(SH_attack_short_01); },
       {"mutant_attack_short_01"}},
      {"mutant combo", kEnemyMutant, [](CBerserker& b) { b.PlayAttackVoice(SH_attack_combo_01); },
       {"mutant_attack_combo_01"}},
      {"mutant uppercut", kEnemyMutant, [](CBerserker& b) { b.PlayAttackVoice(SH_attack_up_01); },
       {"mutant_attack_01", "mutant_attack_02", "mutant_attack_03", "mutant_attack_04"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    fighter.kind = c.kind;
    std::set<std::string> heard;
    for (int i = 0; i < 120; ++i) {
      Quiet();
      c.speak(fighter);
      heard.insert(Playing());
      EXPECT_GT(fighter.voiceTimers[1], 0.1f) << "its length is kept";
      EXPECT_EQ(fighter.voiceTimers[0], 0.0f);
      audio.StopSound(fighter.voiceChannel);
    }
    EXPECT_EQ(heard, c.names);
  }
}

// The reactions speak through the voice: a hit waits for the voice before it, the
// wave and the death cut it.
TEST_F(Voices, AHitReactionWaitsForTheVoiceBeforeItTheWaveAndTheDeathCutIt) {
  const CStringHash x1("X1"), x5("X5");
  fighter.lastHitType = x1;
  React(kEnemyZombie, {32, 0});
  const sfx::ChannelHandle grunt = fighter.voiceChannel;
  ASSERT_NE(grunt, 0u);
  EXPECT_EQ(Playing().rfind("zombie_hit_0", 0), 0u) << Playing();
  const size_t sounds = audio.Channels().size();
  React(kEnemyZombie, {32, 0});
  EXPECT_EQ(fighter.voiceChannel, grunt) << "a second hit within the grunt stays silent";
  EXPECT_EQ(audio.Channels().size(), sounds) << "and plays nothing of its own";

  // Dying cuts the grunt at once.
  React(kEnemyZombie, {35, 0});
  EXPECT_NE(fighter.voiceChannel, grunt);
  EXPECT_EQ(audio.Audio().IsActive(grunt), plat::audio::kStopped);
  EXPECT_NE(Playing().rfind("zombie_death", 0), std::string::npos) << Playing();

  // A mutant thrown down by a wave cuts its grunt too; once the voice has run its
  // length, the next hit (a heavy one) is heard.
  Quiet();
  React(kEnemyMutant, {32, 0});
  const sfx::ChannelHandle mutantGrunt = fighter.voiceChannel;
  EXPECT_EQ(Playing().rfind("mutant_hit_", 0), 0u) << Playing();
  React(kEnemyMutant, {33, 0});
  EXPECT_EQ(Playing(), "mutant_hit_wave_01");
  EXPECT_EQ(audio.Audio().IsActive(mutantGrunt), plat::audio::kStopped);
  Quiet();
  fighter.lastHitType = x5;
  React(kEnemyMutant, {32, 0});
  EXPECT_EQ(Playing().rfind("mutant_hit_fallstandup_0", 0), 0u) << Playing();
}

}  // namespace
}  // namespace vd
