// The player's sounds and voices in the shipped banks, and the generated sound
// files equal to what gen_sounds writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/SilentAudio.h"

using namespace vd;

namespace {

// Pairs a sound name with the type its bank entry must have; the test compares it with
// SSoundEntry::type.
struct SPlayerSound {
  const char* name;
  int type;
};

// Every sound the player's controller, combo and effects play by name.
std::vector<SPlayerSound> PlayerSounds() {
  std::vector<SPlayerSound> list = {
      {"brannoc_run_footsteps", sfx::kTypeSfx},
      {"brannoc_walk_footsteps", sfx::kTypeSfx},
      {"brannoc_slowmotion_sfx", sfx::kTypeSfx},
      {"brannoc_X5_boom", sfx::kTypeSfx},
      {"brannoc_Y3_boom", sfx::kTypeSfx},
      {"weapon_swing_02", sfx::kTypeSfx},
      {"weapon_swing_03", sfx::kTypeSfx},
      {"weapon_swing_04", sfx::kTypeSfx},
      {"weapon_fatality_03", sfx::kTypeSfx},
      {"effect_death_hit", sfx::kTypeSfx},
      {"effect_death_explosion", sfx::kTypeSfx},
      {"grenade_hit_ome", sfx::kTypeSfx},
      {"grenade_explosion_01", sfx::kTypeSfx},
      {"grenade_explosion_02", sfx::kTypeSfx},
      {"grenade_explosion_03", sfx::kTypeSfx},
      {"mutant_eso_ha_tenido_que_doler", sfx::kTypeVoice},
  };
  // Each of these 21 names must be a voice entry.
  for (const char* voice : {"brannoc_X1",
                            "brannoc_X2",
                            "brannoc_X3",
                            "brannoc_X4",
                            "brannoc_X5",
                            "brannoc_Y2",
                            "brannoc_Y3",
                            "brannoc_auto_01",
                            "brannoc_auto_02",
                            "brannoc_evade_01",
                            "brannoc_evade_02",
                            "brannoc_evade_03",
                            "brannoc_evade_04",
                            "brannoc_hit_cover",
                            "brannoc_hit_explosion_01",
                            "brannoc_hit_explosion_02",
                            "brannoc_death",
                            "brannoc_death_explosion",
                            "brannoc_fatality_03",
                            "brannoc_tomad_esto",
                            "brannoc_gas"})
    list.push_back({voice, sfx::kTypeVoice});
  // The names the hit reaction formats: "brannoc_hit_0%d" below 10, "brannoc_hit_%d" from 10.
  static std::vector<std::string> hits;
  // The strings are static so the c_str() pointers pushed below outlive the call. Clearing first
  // keeps each call at 11 names, which also means pointers from an earlier call's list are valid
  // only until the next call.
  hits.clear();
  // For example, n = 7 gives "brannoc_hit_07", n = 10 gives "brannoc_hit_10" and n = 11 gives
  // "brannoc_hit_11".
  for (int n = 1; n <= 11; ++n)
    hits.push_back((n < 10 ? "brannoc_hit_0" : "brannoc_hit_") + std::to_string(n));
  for (const std::string& hit : hits) list.push_back({hit.c_str(), sfx::kTypeVoice});
  return list;
}

// The recorder catches every log line the audio manager writes. The inner block ends, destroying
// the manager, while the sinks are still installed.
TEST(PlayerSounds, EveryNameResolvesToALoadedSound) {
  utl::CLogSinkHolder sinks;
  std::string log;
  sinks.AddSink(new vd::test::CLogRecorder(&log));
  utl::SetLogSinks(&sinks);
  {
    sfx::CAudioManager manager;
    ASSERT_TRUE(vd::test::InitSilentAudio(manager));
    const std::vector<SPlayerSound> sounds = PlayerSounds();
    // 16 listed effects plus 21 voices plus 11 hit names.
    EXPECT_EQ(sounds.size(), 48u);
    for (const SPlayerSound& s : sounds) {
      SCOPED_TRACE(s.name);
      const sfx::SSoundEntry* entry = manager.FindSound(s.name);
      ASSERT_NE(entry, nullptr);
      EXPECT_NE(entry->handle, 0u) << "the file loads";
      EXPECT_EQ(entry->type, s.type);
      // A non-zero channel shows the sound really started. Its length is then read from that
      // channel and must lie between 0.15 and 2 seconds.
      const sfx::ChannelHandle channel = manager.PlaySound(s.name, false);
      ASSERT_NE(channel, 0u);
      const float seconds = manager.GetSoundDuration(channel);
      EXPECT_GT(seconds, 0.15f);
      EXPECT_LT(seconds, 2.0f);
      // Each channel is stopped before the next name is tried.
      manager.StopSound(channel);
    }
    // Any logged line containing "Audio: sound" fails the test and prints the whole log.
    EXPECT_EQ(log.find("Audio: sound"), std::string::npos) << log;
    manager.Shutdown();
  }
  utl::SetLogSinks(nullptr);
}

TEST(GeneratedSounds, CommittedFilesMatchTheGenerator) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs from writing into the same directory.
  const std::string dir = "/tmp/hm_sounds_" + std::to_string(getpid());
  // GEN_SOUNDS is the generator command given by the build; its output is discarded and only an
  // exit status of 0 is required.
  ASSERT_EQ(std::system((GEN_SOUNDS " " + dir + " > /dev/null").c_str()), 0);
  int files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    // The path relative to the generated directory names the committed file under Data/audio,
    // which is read relative to the working directory.
    const std::string relative = fs::relative(e.path(), dir).string();
    std::vector<char> fresh, committed;
    ASSERT_TRUE(plat::fs::ReadFile(e.path().string().c_str(), fresh));
    EXPECT_TRUE(plat::fs::ReadFile(("Data/audio/" + relative).c_str(), committed)) << relative;
    // Compares byte for byte; an unreadable committed file leaves the buffer empty, so it fails
    // here too.
    EXPECT_TRUE(fresh == committed) << relative << " differs: run gen_sounds";
    ++files;
  }
  // Requires more than 60 files, so an empty or near-empty generator run cannot pass.
  EXPECT_GT(files, 60);
  // Not reached when an ASSERT above ends the test early.
  fs::remove_all(dir);
}

}  // namespace
