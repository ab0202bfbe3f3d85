/*
 * Tests the audio manager on the null back end against a clock that reads the fixture's `now`.
 * Time moves only when a test assigns `now`, so fades, loops and the ends of playback are checked
 * at exact instants without waiting. SetUp writes two sine-tone WAV files and a banks file into a
 * per-process temporary folder, then sets the back-end options and subscriber, calls Init and
 * loads the banks, in that order. Tests drive the manager through its own calls, timer events, the
 * event manager and Lua bindings. TearDown shuts the manager down and deletes the folder.
 */
#include "engine/audio/AudioManager.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <luabind/luabind.hpp>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/EngineNames.h"
#include "engine/core/Log.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "platform/math/Math.h"
#include "tests/support/LogRecorder.h"

using namespace vd;
using plat::audio::kPaused;
using plat::audio::kPlaying;
using plat::audio::kStopped;

namespace {

// Writes a mono 16-bit WAV at 22050 Hz: 1.0 s gives 22050 frames and 2.0 s gives 44100, which the
// duration checks read back. An ASSERT here returns only from this helper, not from SetUp.
void WriteTone(const std::string& path, double seconds) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> pcm(static_cast<size_t>(seconds * info.samplerate));
  // A step of 0.07 radians per sample is about 246 Hz at 22050 Hz, and amplitude 6000 stays well
  // inside the 16-bit range.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = short(6000 * std::sin(i * 0.07));
  sf_writef_short(f, pcm.data(), pcm.size());
  sf_close(f);
}

// A manager on the null back end and a test clock, over a banks file of its own:
// a one-second effect allowed two playbacks, a 3D effect, a voice, a two-second
// song, and one effect whose file is missing.
class AudioManagerTest : public ::testing::Test {
protected:
  // The log sinks go in first so that anything Init or LoadBanks logs reaches `log`.
  void SetUp() override {
    utl::SetLogSinks(&sinks);
    sinks.AddSink(new vd::test::CLogRecorder(&log));
    // The process id in the folder name keeps test processes running at once from sharing files.
    dir = std::string(::testing::TempDir()) + "hm_audio_mgr_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("mkdir -p '" + dir + "sfx' '" + dir + "music'").c_str()), 0);
    WriteTone(dir + "sfx/tone.wav", 1.0);
    WriteTone(dir + "music/song.wav", 2.0);
    banks = dir + "audios.xml";
    // Three <audios> roots share one file: the sfx root's path is the folder and its group adds
    // "sfx/", while the voice and music roots name their folders in full.
    std::ofstream(banks) << "<audios type=\"sfx\" path=\"" << dir << "\">"
                         << "<group name=\"test\" path=\"sfx/\">"
                         << "<key name=\"test_hit\" value=\"tone.wav\" max_samples=\"2\"/>"
                         << "<key name=\"test_far\" value=\"tone.wav\" max_samples=\"4\" 3DSound=\"1\"/>"
                         << "<key name=\"test_gone\" value=\"nothing_here.wav\" max_samples=\"1\"/>"
                         << "</group></audios>"
                         << "<audios type=\"voice\" path=\"" << dir << "sfx/\">"
                         << "<group name=\"test\"><key name=\"test_voice\" value=\"tone.wav\"/></group>"
                         << "</audios>"
                         << "<audios type=\"music\" path=\"" << dir << "music/\">"
                         << "<group name=\"test\"><key name=\"test_song\" value=\"song.wav\"/></group>"
                         << "</audios>";

    plat::audio::InitOptions options;
    options.backend = plat::audio::Backend::Null;
    // The back end takes its time from `now`, so these options must be set before Init.
    options.clock = [this] { return now; };
    manager.SetBackendOptions(options);
    // Records "+type" or "-type" for each subscribe and unsubscribe, and checks that the manager
    // registers itself as the listener.
    manager.SetSubscriber([this](evn::IEventListener* l, const CStringHash& type, bool on) {
      subscriptions.push_back(std::string(on ? "+" : "-") + type.c_str());
      EXPECT_EQ(l, &manager);
    });
    ASSERT_TRUE(manager.Init());
    ASSERT_TRUE(manager.LoadBanks(banks.c_str()));
  }

  // Shutdown runs while the sinks are still installed, so its messages still go to a live sink.
  void TearDown() override {
    manager.Shutdown();
    utl::SetLogSinks(nullptr);
    ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }

  // -1 stays if GetVolume does not write `v`.
  float Volume(sfx::ChannelHandle c) {
    float v = -1.0f;
    manager.Audio().GetVolume(c, &v);
    return v;
  }
  int State(sfx::ChannelHandle c) { return manager.Audio().IsActive(c); }
  // The name must be in the banks, because the entry is dereferenced unchecked. A song's channel
  // is its entry's handle, the same across plays.
  int SongState(const char* name) { return State(manager.FindSound(name)->handle); }

  utl::CLogSinkHolder sinks;
  std::string log;
  std::string dir, banks;
  double now = 0.0;
  std::vector<std::string> subscriptions;
  // Declared last, so it is destroyed before `log` and `sinks`.
  sfx::CAudioManager manager;
};

TEST_F(AudioManagerTest, LoadsTheBanksAndLogsAMissingFile) {
  // Found though asked in upper case. The volume key joins the group name and the type.
  const sfx::SSoundEntry* hit = manager.FindSound("TEST_HIT");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->type, sfx::kTypeSfx);
  EXPECT_STREQ(hit->volumeKey.GetText(), "testsfx");
  EXPECT_EQ(manager.FindSound("test_voice")->type, sfx::kTypeVoice);
  EXPECT_EQ(manager.FindSound("test_song")->type, sfx::kTypeMusic);
  // 44100 frames at 22050 Hz gives 2 s.
  EXPECT_NEAR(manager.GetSongDuration("test_song"), 2.0f, 1e-3f);

  // A key whose file fails keeps an entry with handle 0, and the log names both the key and the
  // file.
  const sfx::SSoundEntry* gone = manager.FindSound("test_gone");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->handle, 0u);
  EXPECT_NE(log.find("\"test_gone\""), std::string::npos) << log;
  EXPECT_NE(log.find("nothing_here.wav"), std::string::npos);
  EXPECT_EQ(manager.PlaySound("test_gone", false), 0u);
  EXPECT_EQ(manager.PlaySound("not_in_any_bank", false), 0u);
  EXPECT_EQ(manager.PlaySound(nullptr, false), 0u);
  EXPECT_TRUE(manager.Channels().empty());
  // An unknown song and a channel the manager never started must simply be ignored.
  manager.PlaySong("not_a_song", true);
  manager.FadeInSound(12345, 100, 1.0f);  // a channel the manager never started
}

// A missing file and truncated XML make LoadBanks fail. An unknown type, a key with no name and a
// repeated name are only logged, so the file still loads.
TEST_F(AudioManagerTest, BadBanksFilesAreLoggedAndSkipped) {
  log.clear();
  EXPECT_FALSE(manager.LoadBanks((dir + "no_such.xml").c_str()));
  std::ofstream(dir + "bad.xml") << "<audios type=\"sfx\"><group name=\"x\"><key name=";
  EXPECT_FALSE(manager.LoadBanks((dir + "bad.xml").c_str()));
  std::ofstream(dir + "odd.xml") << "<audios type=\"noise\"><group name=\"x\"/></audios>"
                                 << "<audios type=\"sfx\"><group name=\"x\"><key value=\"a.wav\"/>"
                                 << "<key name=\"test_hit\" value=\"other.wav\"/></group></audios>";
  EXPECT_TRUE(manager.LoadBanks((dir + "odd.xml").c_str()));
  EXPECT_NE(log.find("no_such.xml"), std::string::npos);
  EXPECT_NE(log.find("bad.xml"), std::string::npos);
  EXPECT_NE(log.find("\"noise\""), std::string::npos);
  EXPECT_NE(log.find("defined twice"), std::string::npos);
  // The first definition stays.
  EXPECT_NE(manager.PlaySound("test_hit", false), 0u);
}

// test_hit allows two playbacks, so the third play at 0.2 stops the oldest, `a`. Its channel stays
// listed until RemoveStoppedChannels.
TEST_F(AudioManagerTest, PlaybackLimitAndVoiceReplacement) {
  sfx::ChannelHandle a = manager.PlaySound("test_hit", false);
  now = 0.1;
  sfx::ChannelHandle b = manager.PlaySound("test_hit", false);
  now = 0.2;
  sfx::ChannelHandle c = manager.PlaySound("test_hit", false);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(State(a), kStopped);
  EXPECT_EQ(State(b), kPlaying);
  EXPECT_EQ(State(c), kPlaying);
  EXPECT_EQ(manager.Channels().size(), 3u);
  manager.RemoveStoppedChannels();
  EXPECT_EQ(manager.Channels().size(), 2u);
  EXPECT_EQ(manager.Channels().count(a), 0u);

  // A voice allows one playback: the same handle, started again from the top.
  sfx::ChannelHandle v1 = manager.PlaySound("test_voice", false);
  now = 0.9;
  // The 1 s voice restarted at 0.9 is still playing at 1.5, where the first start would have ended
  // at 1.0.
  sfx::ChannelHandle v2 = manager.PlaySound("test_voice", false);
  EXPECT_EQ(v1, v2);
  now = 1.5;
  EXPECT_EQ(State(v2), kPlaying);
  EXPECT_NEAR(manager.GetSoundDuration(v2), 1.0f, 1e-3f);
  // A channel no longer listed reports a negative duration.
  EXPECT_LT(manager.GetSoundDuration(a), 0.0f);
}

TEST_F(AudioManagerTest, LoopFlagOnSoundsAndSongs) {
  sfx::ChannelHandle looped = manager.PlaySound("test_hit", true);
  sfx::ChannelHandle once = manager.PlaySound("test_hit", false);
  manager.PlaySong("test_song", true);
  // At 3.5 the looped 1 s sound and the looped 2 s song still play, and the one-shot has ended.
  now = 3.5;
  EXPECT_EQ(State(looped), kPlaying);
  EXPECT_EQ(State(once), kStopped);
  EXPECT_EQ(SongState("test_song"), kPlaying);
  // A song that looped before plays once when asked without loop.
  manager.PlaySong("test_song", false);
  // Replayed without loop at 3.5, the 2 s song ends at 5.5, between these two checks.
  now = 5.4;
  EXPECT_EQ(SongState("test_song"), kPlaying);
  now = 5.6;
  EXPECT_EQ(SongState("test_song"), kStopped);
}

TEST_F(AudioManagerTest, VolumesSetBeforeAPlayReachThePlay) {
  // Type volumes set before a play apply to it. Music is left untouched at 1.
  manager.SetTypeVolume("sfx", 0.4f);
  manager.SetTypeVolume("voice", 0.7f);
  EXPECT_FLOAT_EQ(manager.GetTypeVolume("sfx"), 0.4f);
  sfx::ChannelHandle hit = manager.PlaySound("test_hit", true);
  sfx::ChannelHandle voice = manager.PlaySound("test_voice", true);
  EXPECT_FLOAT_EQ(Volume(hit), 0.4f);
  EXPECT_FLOAT_EQ(Volume(voice), 0.7f);
  manager.PlaySong("test_song", true);
  EXPECT_FLOAT_EQ(Volume(manager.FindSound("test_song")->handle), 1.0f);

  // A type volume reaches the playing channels of that type only.
  manager.SetTypeVolume("voice", 0.2f);
  EXPECT_FLOAT_EQ(Volume(hit), 0.4f);
  EXPECT_FLOAT_EQ(Volume(voice), 0.2f);
  manager.SetTypeVolume("noise", 0.5f);  // not a type: nothing changes

  // A global volume of 0 also sets every type volume to 0 and reaches playing channels and new
  // plays.
  manager.SetGlobalVolume(0.0f);
  EXPECT_FLOAT_EQ(manager.GetGlobalVolume(), 0.0f);
  for (const char* type : {"sfx", "music", "voice"})
    EXPECT_FLOAT_EQ(manager.GetTypeVolume(type), 0.0f) << type;
  EXPECT_FLOAT_EQ(Volume(hit), 0.0f);
  EXPECT_FLOAT_EQ(Volume(voice), 0.0f);
  EXPECT_FLOAT_EQ(Volume(manager.FindSound("test_song")->handle), 0.0f);
  EXPECT_FLOAT_EQ(Volume(manager.PlaySound("test_hit", false)), 0.0f);
}

TEST_F(AudioManagerTest, FadesInToTheSoundsVolumeAndOutToAStop) {
  manager.SetTypeVolume("sfx", 0.8f);
  sfx::ChannelHandle c = manager.PlaySound("test_hit", true);
  manager.SetSoundVolume(c, 0.0f);
  // The fade target is scaled by the type volume: 0.5 × 0.8 = 0.4. Halfway through the 500 ms, at
  // 0.25 s, the volume is 0.2, and after the end it holds at 0.4.
  manager.FadeInSound(c, 500, 0.5f);
  now = 0.25;
  EXPECT_NEAR(Volume(c), 0.2f, 1e-5f);
  now = 0.6;
  EXPECT_NEAR(Volume(c), 0.4f, 1e-5f);

  // A 200 ms fade to -1 that starts at 0.6 ends at 0.8 with a stop, so 0.7 still plays.
  manager.FadeOutSound(c, 200, -1.0f);
  now = 0.7;
  EXPECT_EQ(State(c), kPlaying);
  now = 0.8;
  EXPECT_EQ(State(c), kStopped);
  manager.RemoveStoppedChannels();
  EXPECT_TRUE(manager.Channels().empty());

  manager.PlaySong("test_song", true);
  manager.FadeOutSong("test_song", 100, -1.0f);
  now = 1.0;
  EXPECT_EQ(SongState("test_song"), kStopped);
  manager.PlaySong("test_song", true);
  manager.SetSongVolume("test_song", 0.0f);
  // A 1000 ms fade from 0 to 1 started at 1.0 reaches 0.5 at 1.5.
  manager.FadeInSong("test_song", 1000, 1.0f);
  now = 1.5;
  EXPECT_NEAR(Volume(manager.FindSound("test_song")->handle), 0.5f, 1e-5f);
}

// A song faded out to nothing stops, and the music volume does not revive it, even
// when it changes before the fade is over; one faded to a lower volume plays on and
// follows the music volume; a new play of the song takes it.
TEST_F(AudioManagerTest, ASongFadedOutToSilenceStaysGone) {
  // The song keeps one handle across every play, so this is read once.
  const sfx::ChannelHandle song = manager.FindSound("test_song")->handle;
  const struct {
    const char* name;
    float fadeTo;
    double volumeChangeAt;  // seconds into the 1 s fade
    bool heardAfter;
  } cases[] = {{"to 0, volume changed after the fade", 0.0f, 1.5, false},
               {"to 0, volume changed during the fade", 0.0f, 0.4, false},
               {"below 0", -1.0f, 0.4, false},
               {"to 0.25", 0.25f, 1.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager.SetTypeVolume("music", 1.0f);
    manager.PlaySong("test_song", true);
    // `now` carries over from the previous case, so each fade is timed from here.
    const double start = now;
    manager.FadeOutSong("test_song", 1000, c.fadeTo);
    now = start + c.volumeChangeAt;
    manager.SetTypeVolume("music", 0.6f);
    now = start + 3.0;
    EXPECT_EQ(State(song) == kPlaying && Volume(song) > 0.0f, c.heardAfter)
        << "state " << State(song) << " volume " << Volume(song);
    if (c.heardAfter) EXPECT_FLOAT_EQ(Volume(song), 0.6f);

    // Whatever the fade left, a new play takes the music volume again.
    manager.PlaySong("test_song", true);
    EXPECT_EQ(State(song), kPlaying);
    EXPECT_FLOAT_EQ(Volume(song), 0.6f);
    manager.SetTypeVolume("music", 0.3f);
    EXPECT_FLOAT_EQ(Volume(song), 0.3f) << "played again, it follows the music volume";
    // Moves the next case's start a second past this one's checks.
    now += 1.0;
  }
}

TEST_F(AudioManagerTest, PauseResumeAndStopEverything) {
  sfx::ChannelHandle hit = manager.PlaySound("test_hit", true);
  sfx::ChannelHandle voice = manager.PlaySound("test_voice", false);
  manager.PlaySong("test_song", true);
  now = 0.5;
  // Paused at 0.5, the 1 s voice has 0.5 s left, so after resuming at 10.0 it ends at 10.5.
  manager.PauseAllSounds();
  manager.PauseMusic();
  now = 10.0;
  EXPECT_EQ(State(hit), kPaused);
  EXPECT_EQ(State(voice), kPaused);
  EXPECT_EQ(SongState("test_song"), kPaused);
  // Sounds and music pause and resume apart: resuming sounds leaves the song paused.
  manager.ResumeAllSounds();
  EXPECT_EQ(State(hit), kPlaying);
  EXPECT_EQ(SongState("test_song"), kPaused);
  manager.ResumeMusic();
  EXPECT_EQ(SongState("test_song"), kPlaying);
  // The voice went on from where it was paused.
  now = 10.4;
  EXPECT_EQ(State(voice), kPlaying);
  now = 10.6;
  EXPECT_EQ(State(voice), kStopped);

  manager.PauseSound(hit);
  // Stopping all sounds also stops a paused channel, but leaves songs alone.
  manager.StopAllSounds();
  EXPECT_EQ(State(hit), kStopped);
  EXPECT_EQ(SongState("test_song"), kPlaying);
  manager.StopAllMusic();
  EXPECT_EQ(SongState("test_song"), kStopped);
  // A stopped handle, handle 0 and an already stopped song must do nothing.
  manager.StopSound(hit);  // stale handles do nothing
  manager.StopSound(0);
  manager.StopSong("test_song");
}

TEST_F(AudioManagerTest, TimersPlayByNameAndAtTheObjectsPositionWhenTheyFire) {
  plat::Vec3 objectPosition(0, 0, 10);
  std::vector<uint32_t> asked;
  // Records each object id asked for and finds only object 42.
  manager.SetObjectPositionResolver([&](uint32_t id, plat::Vec3* p) {
    asked.push_back(id);
    if (id != 42) return false;
    *p = objectPosition;
    return true;
  });
  // Builds a zero-delay timer carrying the sound name as text and the object id as tag, and hands
  // it straight to HandleEvent.
  auto fire = [&](const CStringHash& name, const char* text, uintptr_t tag,
                  evn::IEventListener* target) {
    evn::CEventTimer* t = evn::CEventTimer::New(name, 0.0f, target, nullptr, tag);
    t->data.Copy(text);
    manager.HandleEvent(t);
    t->Release();
  };

  fire(SH_sound, "test_hit", 0, &manager);
  ASSERT_EQ(manager.Channels().size(), 1u);
  EXPECT_EQ(manager.Channels().begin()->second, manager.FindSound("test_hit"));
  // A timer with no target, another event name or an empty name plays nothing.
  fire(SH_sound, "test_hit", 0, nullptr);  // not addressed to the manager
  fire(CStringHash("subtitle"), "test_hit", 0, &manager);
  fire(SH_sound, "", 0, &manager);
  EXPECT_EQ(manager.Channels().size(), 1u);

  // The object moved after the timer was posted: the sound plays where it is now,
  // beyond the 75-unit reach of a new sound, so it is muted.
  objectPosition = plat::Vec3(0, 0, 500);
  // The position is asked for once, only for the 3D timer, and only when it fires. At z 500 the
  // sound is past the 75-unit reach.
  fire(SH_sound_3d, "test_far", 42, &manager);
  ASSERT_EQ(asked, std::vector<uint32_t>{42});
  ASSERT_EQ(manager.Channels().size(), 2u);
  sfx::ChannelHandle far = 0;
  for (const auto& c : manager.Channels())
    if (c.second == manager.FindSound("test_far")) far = c.first;
  EXPECT_TRUE(manager.Audio().IsMutedByDistance(far));

  // The listener follows its transform.
  plat::Mat4 world;
  // Row 3 of the matrix holds the translation, so the listener stands at z 480, 20 units from the
  // sound.
  world.m[3][2] = 480.0f;
  manager.SetListenerTransform(&world);
  manager.UpdateListener();
  EXPECT_FALSE(manager.Audio().IsMutedByDistance(far));

  // An object that is gone plays nothing.
  fire(SH_sound_3d, "test_far", 7, &manager);
  EXPECT_EQ(manager.Channels().size(), 2u);
}

TEST_F(AudioManagerTest, ListensForTimersBetweenInitAndShutdown) {
  EXPECT_EQ(subscriptions, std::vector<std::string>{"+OnTimer"});
  // Over a second Init and two Shutdowns, subscribes and unsubscribes alternate and end
  // unsubscribed. After Shutdown the banks are gone too.
  ASSERT_TRUE(manager.Init());
  manager.Shutdown();
  manager.Shutdown();
  EXPECT_EQ(subscriptions, (std::vector<std::string>{"+OnTimer", "-OnTimer", "+OnTimer", "-OnTimer"}));
  EXPECT_EQ(manager.FindSound("test_hit"), nullptr);
  EXPECT_EQ(manager.PlaySound("test_hit", false), 0u);
}

TEST_F(AudioManagerTest, ScriptsReachTheManager) {
  lua_State* L = luaL_newstate();
  luabind::open(L);
  // GetAudioManager in the script reaches this fixture's manager, as the song check below shows.
  sfx::RegisterAudioBindings(L);
  const char* code =
      "local m = GetAudioManager()\n"
      "channel = m:PlaySound('test_hit', true)\n"
      "m:FadeOutSound(channel, 100, -1)\n"
      "m:PlaySong('test_song', false)\n"
      "length = m:GetSoundDuration(channel)\n";
  ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
  lua_getglobal(L, "length");
  EXPECT_NEAR(lua_tonumber(L, -1), 1.0, 1e-3);
  lua_pop(L, 1);
  EXPECT_EQ(SongState("test_song"), kPlaying);
  now = 0.2;
  // The 100 ms fade to -1 from time 0 has stopped the only sound channel by 0.2.
  EXPECT_EQ(State(manager.Channels().begin()->first), kStopped);
  lua_close(L);
}

}  // namespace

namespace {

// The game's own banks: every file they name is there and decodes.
TEST_F(AudioManagerTest, TheShippedBanksLoadCompletely) {
  // Init also loaded the game's banks file. No failure about that file appears in the log.
  EXPECT_EQ(log.find("Audio banks file Data/xml/audios.xml"), std::string::npos) << log;
  // Only the fixture's deliberately missing file is reported.
  EXPECT_EQ(log.find("Audio: sound"), log.find("Audio: sound \"test_gone\"")) << log;
  EXPECT_EQ(log.find("Audio: sound", log.find("test_gone")), std::string::npos) << log;
  for (const char* name : {"brannoc_run_footsteps", "brannoc_heartbeat", "grenade_explosion_03",
                           "zombie_stunned_loop_01", "zombie_die", "krauser_fatality",
                           "main_menu_01", "loading_loop", "menu_click_01", "menu_back_01"}) {
    const sfx::SSoundEntry* entry = manager.FindSound(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_NE(entry->handle, 0u) << name;
  }
  EXPECT_GT(manager.GetSongDuration("loading_loop"), 1.0f);
}

}  // namespace

namespace {

// Through the event manager: a "sound" timer added by game code plays when it fires.
TEST_F(AudioManagerTest, TimersArriveThroughTheEventManager) {
  // The factories are registered so that AddTimerEvent can build the timer. Listeners already
  // present are counted so that only the manager's own subscription is measured.
  evn::CEventManager events;
  ASSERT_TRUE(events.Init());
  evn::RegisterEngineEventFactories(events.factories);
  const size_t others = events.ListenerCount(SH_OnTimer);
  manager.SetEventManager(&events);
  EXPECT_EQ(events.ListenerCount(SH_OnTimer), others + 1);
  events.AddTimerEvent(SH_sound, 0.5f, &manager, "test_voice", 0);
  // The 0.5 s timer has not fired after 0.3 s, but fires within the second 0.3 s update.
  events.Update(0.3f);
  EXPECT_TRUE(manager.Channels().empty());
  events.Update(0.3f);
  ASSERT_EQ(manager.Channels().size(), 1u);
  EXPECT_EQ(manager.Channels().begin()->second, manager.FindSound("test_voice"));
  manager.Shutdown();
  EXPECT_EQ(events.ListenerCount(SH_OnTimer), others);
  // Detached before `events` goes out of scope, so TearDown's Shutdown does not reach it.
  manager.SetEventManager(nullptr);
}

}  // namespace

namespace {

// Scripts hand channels and fade times over as Lua numbers. A number past a handle's
// 32 bits addresses no channel (its wrapped bits would name the playing one), and a
// negative fade time is no fade rather than one of 49 days.
TEST_F(AudioManagerTest, ScriptNumbersOutOfRangeAddressNoChannelAndFadeAtOnce) {
  lua_State* L = luaL_newstate();
  luabind::open(L);
  sfx::RegisterAudioBindings(L);
  ASSERT_EQ(luaL_dostring(L, "m = GetAudioManager()\nm:PlaySong('test_song', true)\n"), 0)
      << lua_tostring(L, -1);
  // A channel untouched by a bad call keeps playing at volume 1. A bad fade time means no fade, so
  // the target volume applies at once.
  const struct {
    const char* call;
    float volume;  // of the channel after the call
  } cases[] = {
      {"m:StopSound(channel + 4294967296)", 1.0f},
      {"m:PauseSound(channel - 4294967296)", 1.0f},
      {"m:SetSoundVolume(0/0, 0.5)", 1.0f},
      {"m:SetSoundVolume(-channel, 0.5)", 1.0f},
      {"m:SetSound3DParams(1e300, 1, 2)", 1.0f},
      {"m:FadeOutSound(channel, 1e12, 0.5)", 1.0f},
      {"m:FadeOutSound(channel, -5, 0.25)", 0.25f},
      {"m:FadeInSound(channel, 0/0, 0.5)", 0.5f},
  };
  for (const auto& c : cases) {
    // test_hit allows two playbacks, so earlier cases' channels may be stopped here. Only the
    // fresh one is checked.
    ASSERT_EQ(luaL_dostring(L, "channel = m:PlaySound('test_hit', true)"), 0);
    lua_getglobal(L, "channel");
    const auto channel = static_cast<sfx::ChannelHandle>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    ASSERT_EQ(luaL_dostring(L, c.call), 0) << c.call << ": " << lua_tostring(L, -1);
    EXPECT_EQ(State(channel), kPlaying) << c.call;
    EXPECT_NEAR(Volume(channel), c.volume, 1e-4f) << c.call;
  }
  // A negative fade time on a song to -1 stops it at once. A handle past 32 bits gives a negative
  // duration and logs.
  ASSERT_EQ(luaL_dostring(L, "m:FadeOutSong('test_song', -1, -1)\n"
                             "length = m:GetSoundDuration(channel + 2^32)\n"),
            0)
      << lua_tostring(L, -1);
  EXPECT_EQ(SongState("test_song"), kStopped);
  lua_getglobal(L, "length");
  EXPECT_LT(lua_tonumber(L, -1), 0.0);
  EXPECT_NE(log.find("not a channel handle"), std::string::npos) << log;
  lua_close(L);
}

// A playback count past the int range is not read as whatever its low bits give.
TEST_F(AudioManagerTest, APlaybackCountThatIsNoWholeNumberAllowsOne) {
  // 4294967298 is 2^32 + 2, whose low 32 bits would read as 2. "two" is no number, and 100000 is
  // in range.
  std::ofstream(dir + "counts.xml")
      << "<audios type=\"sfx\" path=\"" << dir << "sfx/\"><group name=\"n\">"
      << "<key name=\"count_wrapped\" value=\"tone.wav\" max_samples=\"4294967298\"/>"
      << "<key name=\"count_text\" value=\"tone.wav\" max_samples=\"two\"/>"
      << "<key name=\"count_big\" value=\"tone.wav\" max_samples=\"100000\"/>"
      << "</group></audios>";
  log.clear();
  ASSERT_TRUE(manager.LoadBanks((dir + "counts.xml").c_str()));
  const struct {
    const char* name;
    bool two;  // a second playback gets a channel of its own
  } cases[] = {{"count_wrapped", false}, {"count_text", false}, {"count_big", true}};
  for (const auto& c : cases) {
    const sfx::ChannelHandle first = manager.PlaySound(c.name, false);
    ASSERT_NE(first, 0u) << c.name;
    // With one playback allowed, a second play gives back the same handle.
    EXPECT_EQ(manager.PlaySound(c.name, false) != first, c.two) << c.name;
  }
  // Each rejected count is logged with its text in quotes.
  EXPECT_NE(log.find("max_samples \"4294967298\""), std::string::npos) << log;
  EXPECT_NE(log.find("max_samples \"two\""), std::string::npos) << log;
}

}  // namespace
