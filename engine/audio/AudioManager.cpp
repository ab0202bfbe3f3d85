/*
 * Reads sound definitions from an XML banks file into a table keyed by name. Each entry holds a
 * backend handle, a type (sfx, music or voice) and a volume key made from its group. Sounds of the
 * sfx and voice types play on backend channels that are recorded in m_channels together with their
 * entry. Songs play directly on their stream handle. Volumes are kept per type and per group, and
 * type changes are pushed to live channels and songs. Init must come first: it clears the previous
 * state, starts the backend, fills the type map that LoadBanks needs, and only then subscribes to
 * timer events, which HandleEvent turns into delayed sounds.
 */
#include "engine/audio/AudioManager.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <luabind/luabind.hpp>
#include <rapidxml/rapidxml.hpp>

#include "engine/core/EngineNames.h"
#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/core/XmlFile.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/script/ScriptManager.h"
#include "platform/math/Math.h"

namespace vd {
namespace sfx {

namespace {

namespace al = plat::audio;

// Every sound starts with these distances until its caller sets its own.
constexpr float kDefaultMinDistance = 5.0f;
// PlaySound applies these to every new channel, right after it starts playing.
constexpr float kDefaultMaxDistance = 75.0f;

// These words are hashed into m_typeIndices by Init and used by SetGlobalVolume. Each one is also
// appended to a group name to form that group's volume key.
const CStringHash kTypeWordSfx("sfx");
const CStringHash kTypeWordMusic("music");
const CStringHash kTypeWordVoice("voice");

// Sends backend messages to the engine log unchanged.
void LayerLog(const char* text) { utl::LogPrintf("%s", text); }

// A missing attribute gives nullptr, which callers treat as absent or empty.
const char* Attribute(rapidxml::xml_node<>* node, const char* name) {
  rapidxml::xml_attribute<>* a = node->first_attribute(name);
  return a ? a->value() : nullptr;
}

// Turns a backend error code into the text used in the load log. Any code not listed gets the
// generic wording.
const char* ErrorText(int code) {
  switch (code) {
    case al::kErrorFileOpen: return "file not found";
    case al::kErrorFormat: return "not a sound file";
    case al::kErrorDecode: return "cannot be decoded";
    case al::kErrorMemory: return "out of memory";
    default: return "cannot be loaded";
  }
}

}  // namespace

// Registers the instance that GetAudioManagerForLua hands to scripts.
CAudioManager::CAudioManager() { SetInstance(this); }

CAudioManager::~CAudioManager() {
  Shutdown();
  ClearInstance(this);
}

// If subscribed, the listener is first removed through the old subscriber that added it, then
// added again through the new one.
void CAudioManager::SetSubscriber(Subscriber subscriber) {
  const bool was = m_subscribed;
  if (was) Subscribe(false);
  m_subscriber = std::move(subscriber);
  if (was) Subscribe(true);
}

// A null manager drops the subscriber. The subscribed flag stays set, so a later subscriber
// registers the listener at once.
void CAudioManager::SetEventManager(evn::CEventManager* manager) {
  if (!manager) {
    SetSubscriber(nullptr);
    return;
  }
  SetSubscriber([manager](evn::IEventListener* listener, const CStringHash& type, bool on) {
    if (on) {
      manager->AddListener(listener, type);
    } else {
      manager->RemoveListener(type, listener);
    }
  });
}

void CAudioManager::SetObjectPositionResolver(ObjectPositionResolver resolver) {
  m_resolvePosition = std::move(resolver);
}

void CAudioManager::SetBackendOptions(const al::InitOptions& options) { m_options = options; }

// Does nothing when already in the requested state. Without a subscriber only the flag changes.
void CAudioManager::Subscribe(bool on) {
  if (on == m_subscribed) return;
  // The manager listens to timer events only; they arrive at HandleEvent.
  if (m_subscriber) m_subscriber(this, SH_OnTimer, on);
  m_subscribed = on;
}

bool CAudioManager::Init() {
  // Unsubscribes and empties the entries and channels before freeing the backend, so a repeated
  // Init starts from nothing.
  Subscribe(false);
  m_sounds.RemoveAll();
  m_channels.clear();
  m_songsFadingOut.clear();
  m_audio.Free();

  al::SetLogFunction(&LayerLog);
  // The result reflects only the backend. Banks are loaded even if it failed, and their result is
  // ignored.
  const bool ok = m_audio.Init(m_options);

  globalVolume = 1.0f;
  for (float& v : m_typeVolumes) v = 1.0f;
  m_volumes.clear();
  m_typeIndices.clear();
  // This must be filled before LoadBanks, which looks up each audios node's type here.
  m_typeIndices[kTypeWordSfx.GetHash()] = kTypeSfx;
  m_typeIndices[kTypeWordMusic.GetHash()] = kTypeMusic;
  m_typeIndices[kTypeWordVoice.GetHash()] = kTypeVoice;

  LoadBanks(kBanksFile);
  Subscribe(true);
  return ok;
}

void CAudioManager::Shutdown() {
  Subscribe(false);
  m_sounds.RemoveAll();
  m_channels.clear();
  m_songsFadingOut.clear();
  m_audio.Free();
}

// Returns false only for a missing or unparsable file; bad nodes and keys are logged and skipped.
bool CAudioManager::LoadBanks(const char* fileName) {
  utl::CXmlFile file;
  switch (file.Load(fileName)) {
    case utl::CXmlFile::EResult::Missing:
      utl::LogPrintf("Audio banks file %s is missing or empty\n", fileName);
      return false;
    case utl::CXmlFile::EResult::Malformed:
      utl::LogPrintf("Audio banks file %s cannot be parsed: %s\n", fileName, file.Error().c_str());
      return false;
    case utl::CXmlFile::EResult::Ok:
      break;
  }
  rapidxml::xml_document<>& doc = file.Document();

  for (rapidxml::xml_node<>* audios = doc.first_node("audios"); audios;
       audios = audios->next_sibling("audios")) {
    const char* typeWord = Attribute(audios, "type");
    auto typeIt = m_typeIndices.find(CStringHash(typeWord).GetHash());
    // A missing or unknown type skips the whole audios node and all its groups.
    if (!typeWord || typeIt == m_typeIndices.end()) {
      utl::LogPrintf("Audio banks: unknown type \"%s\" in %s\n", typeWord ? typeWord : "", fileName);
      continue;
    }
    const int type = typeIt->second;
    const char* audiosPath = Attribute(audios, "path");
    for (rapidxml::xml_node<>* group = audios->first_node("group"); group;
         group = group->next_sibling("group")) {
      const char* groupName = Attribute(group, "name");
      const char* groupPath = Attribute(group, "path");
      // Group "ui" of type "sfx" gives the key "uisfx"; a group with no name gives just "sfx".
      const std::string volumeKeyText = std::string(groupName ? groupName : "") + typeWord;
      CStringHash volumeKey(volumeKeyText.c_str());
      volumeKey.MakeOwned();
      // Each group starts at full volume. A repeated group name resets its volume to 1.
      m_volumes[volumeKey.GetHash()] = 1.0f;

      for (rapidxml::xml_node<>* key = group->first_node("key"); key;
           key = key->next_sibling("key")) {
        const char* name = Attribute(key, "name");
        const char* value = Attribute(key, "value");
        if (!name || !name[0] || !value || !value[0]) {
          utl::LogPrintf("Audio banks: a key of group \"%s\" lacks its name or value\n",
                         groupName ? groupName : "");
          continue;
        }
        // Names are unique across all types and groups. A later definition is dropped, even if it
        // is of another type.
        if (m_sounds.Find(CStringHash(name))) {
          utl::LogPrintf("Audio banks: sound \"%s\" is defined twice; the first is kept\n", name);
          continue;
        }
        // The parts are joined without separators, so "sfx/" + "ui/" + "click.wav" gives
        // "sfx/ui/click.wav"; the attributes must carry their own slashes.
        const std::string path = std::string(audiosPath ? audiosPath : "") +
                                 (groupPath ? groupPath : "") + value;
        const char* is3DText = Attribute(key, "3DSound");
        // A 3DSound attribute whose leading integer is nonzero makes the sample 3D. An absent
        // attribute or "0" keeps it 2D.
        const bool is3D = is3DText && utl::LeadingInt(is3DText) != 0;
        const uint32_t flags =
            al::kFlagOverPos | (is3D ? al::kFlagMuteMax | al::kFlag3D : 0u);

        auto* entry = new SSoundEntry;
        entry->name = CStringHash(name);
        entry->name.MakeOwned();
        entry->type = type;
        entry->volumeKey = volumeKey;
        entry->volumeKey.MakeOwned();
        // Music is opened as a stream; sfx and voice are loaded as samples.
        if (type == kTypeMusic) {
          entry->handle = m_audio.CreateStream(path, 0);
        } else {
          // Voice always gets one sample. An sfx max_samples is clamped to 1..65535, so "0" gives
          // 1 and "100000" gives 65535; unparsable text is logged and gives 1.
          int maxSamples = 1;
          if (type == kTypeSfx) {
            const char* m = Attribute(key, "max_samples");
            if (m && !utl::ParseInt32(m, maxSamples)) {
              utl::LogPrintf("Audio banks: sound \"%s\": max_samples \"%s\" is not a whole "
                             "number; 1 is used\n",
                             name, m);
              maxSamples = 1;
            }
            if (maxSamples < 1) maxSamples = 1;
            if (maxSamples > 65535) maxSamples = 65535;
          }
          entry->handle = m_audio.LoadSample(path, maxSamples, flags);
        }
        // A failed load is logged, but the entry is still added with its null handle. Its name
        // stays taken, so a later duplicate is still rejected.
        if (!entry->handle) {
          const int error = m_audio.LastError();
          utl::LogPrintf("Audio: sound \"%s\" (%s): %s\n", name, path.c_str(), ErrorText(error));
        }
        m_sounds.Add(entry->name, entry);
      }
    }
  }
  return true;
}

const SSoundEntry* CAudioManager::FindSound(const char* name) const {
  if (!name) return nullptr;
  return m_sounds.Find(CStringHash(name));
}

// Only music entries count as songs; a sound of another type with that name gives nullptr.
SSoundEntry* CAudioManager::FindSong(const char* name) const {
  if (!name) return nullptr;
  SSoundEntry* entry = m_sounds.Find(CStringHash(name));
  return entry && entry->type == kTypeMusic ? entry : nullptr;
}

// A volume key with no recorded volume plays at 1.
float CAudioManager::GetEntryVolume(const SSoundEntry& entry) const {
  auto it = m_volumes.find(entry.volumeKey.GetHash());
  return it == m_volumes.end() ? 1.0f : it->second;
}

// The listener is taken from the world matrix: position from row 3, front from the negated row 2,
// top from row 1, with zero velocity. Without a matrix nothing is sent.
void CAudioManager::UpdateListener() {
  if (!m_listenerWorld) return;
  const auto& m = m_listenerWorld->m;
  const plat::Vec3 position(m[3][0], m[3][1], m[3][2]);
  const plat::Vec3 velocity(0.0f, 0.0f, 0.0f);
  const plat::Vec3 front(-m[2][0], -m[2][1], -m[2][2]);
  const plat::Vec3 top(m[1][0], m[1][1], m[1][2]);
  m_audio.SetListener(&position, &velocity, &front, &top);
  m_audio.Apply3D();
}

// Channels whose backend state is stopped or stalled are dropped from the map; playing and paused
// ones stay.
void CAudioManager::RemoveStoppedChannels() {
  for (auto it = m_channels.begin(); it != m_channels.end();) {
    const int state = m_audio.IsActive(it->first);
    if (state == al::kStopped || state == al::kStalled) {
      it = m_channels.erase(it);
    } else {
      ++it;
    }
  }
}

// Music names are refused here, since songs go through PlaySong. An unknown name returns channel
// 0.
ChannelHandle CAudioManager::PlaySound(const char* name, bool loop) {
  const SSoundEntry* found = FindSound(name);
  if (!found || found->type == kTypeMusic) return 0;
  SSoundEntry* entry = const_cast<SSoundEntry*>(found);
  const ChannelHandle channel = m_audio.GetSampleChannel(entry->handle);
  // A sound whose file did not load plays nothing.
  if (!channel) return 0;
  // The mask limits the change to the loop flag, setting or clearing it.
  m_audio.ChannelFlags(channel, loop ? al::kFlagLoop : 0u, al::kFlagLoop);
  m_audio.SetVolume(channel, GetEntryVolume(*entry));
  m_audio.Play(channel, true);
  m_audio.Set3DAttributes(channel, kDefaultMinDistance, kDefaultMaxDistance);
  // The entry is recorded so that FadeInSound and SetTypeVolume can find the channel's volume and
  // type.
  m_channels[channel] = entry;
  return channel;
}

ChannelHandle CAudioManager::PlaySound3D(const char* name, float x, float y, float z,
                                         bool loop) {
  const ChannelHandle channel = PlaySound(name, loop);
  SetSound3DPosition(channel, plat::Vec3(x, y, z), plat::Vec3(0.0f, 0.0f, 0.0f));
  return channel;
}

ChannelHandle CAudioManager::PlaySoundAt(const char* name, const plat::Vec3& position,
                                         const plat::Vec3& direction) {
  const ChannelHandle channel = PlaySound(name, false);
  SetSound3DPosition(channel, position, direction);
  return channel;
}

void CAudioManager::SetSound3DPosition(ChannelHandle channel, const plat::Vec3& position,
                                       const plat::Vec3& direction) {
  // An all-zero direction is passed as null rather than as a zero vector.
  const bool noDirection = direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f;
  m_audio.Set3DPosition(channel, &position, noDirection ? nullptr : &direction, nullptr);
  m_audio.Apply3D();
}

void CAudioManager::SetSound3DParams(ChannelHandle channel, float minDistance, float maxDistance) {
  m_audio.Set3DAttributes(channel, minDistance, maxDistance);
}

void CAudioManager::SetSoundVolume(ChannelHandle channel, float volume) {
  m_audio.SetVolume(channel, volume);
}

void CAudioManager::PauseSound(ChannelHandle channel) { m_audio.Pause(channel); }

// Skips channels that are already stopped.
void CAudioManager::StopSound(ChannelHandle channel) {
  if (m_audio.IsActive(channel) != al::kStopped) m_audio.Stop(channel);
}

// The volume is an absolute target, unrelated to the entry's group volume.
void CAudioManager::FadeOutSound(ChannelHandle channel, uint32_t milliseconds, float volume) {
  m_audio.SlideVolume(channel, volume, milliseconds);
}

void CAudioManager::FadeInSound(ChannelHandle channel, uint32_t milliseconds, float factor) {
  // Only channels that this manager started know their sound's volume.
  auto it = m_channels.find(channel);
  if (it == m_channels.end()) return;
  // The target is the group volume times the factor: 0.8 and 0.5 give 0.4.
  m_audio.SlideVolume(channel, GetEntryVolume(*it->second) * factor, milliseconds);
}

float CAudioManager::GetSoundDuration(ChannelHandle channel) {
  return static_cast<float>(m_audio.GetLength(channel));
}

// This and the two loops below reach only channels started by PlaySound.
void CAudioManager::PauseAllSounds() {
  for (const auto& c : m_channels)
    if (m_audio.IsActive(c.first) == al::kPlaying) m_audio.Pause(c.first);
}

void CAudioManager::ResumeAllSounds() {
  for (const auto& c : m_channels)
    if (m_audio.IsActive(c.first) == al::kPaused) m_audio.Play(c.first, false);
}

void CAudioManager::StopAllSounds() {
  for (const auto& c : m_channels)
    if (m_audio.IsActive(c.first) != al::kStopped) m_audio.Stop(c.first);
}

void CAudioManager::PlaySong(const char* name, bool loop) {
  SSoundEntry* entry = FindSong(name);
  if (!entry) return;
  // Clearing the fade-out mark lets later type volume changes reach the replayed song.
  m_songsFadingOut.erase(entry->handle);
  m_audio.ChannelFlags(entry->handle, loop ? al::kFlagLoop : 0u, al::kFlagLoop);
  m_audio.SetVolume(entry->handle, GetEntryVolume(*entry));
  m_audio.Play(entry->handle, true);
}

void CAudioManager::SetSongVolume(const char* name, float volume) {
  SSoundEntry* entry = FindSong(name);
  if (!entry) return;
  // An explicit volume cancels a fade to silence, so SetTypeVolume updates this song again.
  m_songsFadingOut.erase(entry->handle);
  m_audio.SetVolume(entry->handle, volume);
}

void CAudioManager::StopSong(const char* name) {
  SSoundEntry* entry = FindSong(name);
  if (entry && m_audio.IsActive(entry->handle) != al::kStopped) m_audio.Stop(entry->handle);
}

void CAudioManager::FadeOutSong(const char* name, uint32_t milliseconds, float volume) {
  SSoundEntry* entry = FindSong(name);
  if (!entry) return;
  // A volume above zero is an ordinary fade to that level, and it cancels any earlier fade-out
  // mark.
  if (!(volume <= 0.0f)) {
    m_songsFadingOut.erase(entry->handle);
    m_audio.SlideVolume(entry->handle, volume, milliseconds);
    return;
  }
  // A song faded out to nothing is done with: its stream stops when the fade ends,
  // rather than looping on unheard until a volume change brings it back.
  m_songsFadingOut.insert(entry->handle);
  m_audio.SlideVolume(entry->handle, -1.0f, milliseconds);
}

void CAudioManager::FadeInSong(const char* name, uint32_t milliseconds, float factor) {
  SSoundEntry* entry = FindSong(name);
  if (!entry) return;
  m_songsFadingOut.erase(entry->handle);
  // As with sounds, the target is the group volume times the factor.
  m_audio.SlideVolume(entry->handle, GetEntryVolume(*entry) * factor, milliseconds);
}

float CAudioManager::GetSongDuration(const char* name) {
  SSoundEntry* entry = FindSong(name);
  // An unknown name, or one that is not music, gives 0.
  return entry ? static_cast<float>(m_audio.GetLength(entry->handle)) : 0.0f;
}

void CAudioManager::PauseMusic() {
  // Songs are not in m_channels, so the music loops below walk every entry and filter by type.
  for (const auto& e : m_sounds) {
    if (e.second->type == kTypeMusic && m_audio.IsActive(e.second->handle) == al::kPlaying)
      m_audio.Pause(e.second->handle);
  }
}

void CAudioManager::ResumeMusic() {
  for (const auto& e : m_sounds) {
    if (e.second->type == kTypeMusic && m_audio.IsActive(e.second->handle) == al::kPaused)
      m_audio.Play(e.second->handle, false);
  }
}

void CAudioManager::StopAllMusic() {
  for (const auto& e : m_sounds) {
    if (e.second->type == kTypeMusic && m_audio.IsActive(e.second->handle) != al::kStopped)
      m_audio.Stop(e.second->handle);
  }
}

// Unknown types are ignored. Live channels of the type get the volume itself, not a product. Every
// group of the type is overwritten too: after SetTypeVolume("sfx", 0.5) each sfx group plays new
// sounds at 0.5.
void CAudioManager::SetTypeVolume(const CStringHash& type, float volume) {
  auto it = m_typeIndices.find(type.GetHash());
  if (it == m_typeIndices.end()) return;
  const int index = it->second;
  m_typeVolumes[index] = volume;
  for (const auto& c : m_channels)
    if (c.second->type == index) m_audio.SetVolume(c.first, volume);
  for (const auto& e : m_sounds) {
    SSoundEntry& entry = *e.second;
    if (entry.type != index) continue;
    m_volumes[entry.volumeKey.GetHash()] = volume;
    // Setting a volume would end a fade to silence and keep the song playing: it
    // takes the new volume when it is played again.
    if (index == kTypeMusic && !m_songsFadingOut.count(entry.handle))
      m_audio.SetVolume(entry.handle, volume);
  }
}

// An unknown type reports 0, not the default of 1.
float CAudioManager::GetTypeVolume(const CStringHash& type) const {
  auto it = m_typeIndices.find(type.GetHash());
  return it == m_typeIndices.end() ? 0.0f : m_typeVolumes[it->second];
}

// Nothing is multiplied: each type volume, and so every group volume, is overwritten with this
// value.
void CAudioManager::SetGlobalVolume(float volume) {
  globalVolume = volume;
  SetTypeVolume(kTypeWordSfx, volume);
  SetTypeVolume(kTypeWordMusic, volume);
  SetTypeVolume(kTypeWordVoice, volume);
}

void CAudioManager::HandleEvent(evn::IEvent* event) {
  // Only timer events aimed at this manager are handled; other timer names are ignored.
  if (!event || event->GetTarget() != this) return;
  auto* timer = dynamic_cast<evn::CEventTimer*>(event);
  if (!timer) return;
  const char* soundName = timer->data.Get();
  if (!soundName || !soundName[0]) return;
  // An SH_sound timer plays the named sound in 2D. An SH_sound_3d timer plays it at the position
  // of the object whose id is in the tag.
  if (timer->name == SH_sound) {
    PlaySound(soundName, false);
  } else if (timer->name == SH_sound_3d) {
    // The object may have moved or gone since the timer was posted.
    plat::Vec3 position;
    // Without a resolver, or when the object cannot be resolved, the sound is dropped.
    if (!m_resolvePosition || !m_resolvePosition(static_cast<uint32_t>(timer->tag), &position))
      return;
    PlaySoundAt(soundName, position, plat::Vec3(0.0f, 0.0f, 0.0f));
  }
}

// --- Lua ---

namespace {

// Returns the instance registered by the constructor.
CAudioManager* GetAudioManagerForLua() { return CAudioManager::GetInstance(); }

// luabind binds these free functions, which take the manager first, as methods of AudioManager.
ChannelHandle LuaPlaySound(CAudioManager& m, const char* name, bool loop) {
  return m.PlaySound(name, loop);
}
ChannelHandle LuaPlaySound3D(CAudioManager& m, const char* name, float x, float y, float z,
                             bool loop) {
  return m.PlaySound3D(name, x, y, z, loop);
}

// Scripts hand back channel handles and fade times as Lua numbers, which luabind would
// wrap into 32 bits: 2^32 + 1 would stop channel 1, -5 ms would fade for 49 days. A
// handle outside the 32 bits (or NaN) names no channel.
ChannelHandle ChannelFromScript(double number, const char* what) {
  // Values in range are truncated: 3.7 addresses channel 3. Anything outside the range gives 0.
  if (number >= 0.0 && number < 4294967296.0) return static_cast<ChannelHandle>(number);
  if (lgc::FirstScriptNumberReport(what))
    utl::LogPrintf("%s: %g is not a channel handle; no channel is addressed\n", what, number);
  return 0;
}

// A fade beyond the int range stops at it; one below zero is no fade.
uint32_t MillisecondsFromScript(double number, const char* what) {
  // A negative fade time becomes 0, so -5 gives an immediate change.
  return static_cast<uint32_t>(std::max(0, lgc::ScriptNumberToInt(number, what)));
}

void LuaSetSound3DParams(CAudioManager& m, double channel, float minDistance, float maxDistance) {
  m.SetSound3DParams(ChannelFromScript(channel, "SetSound3DParams"), minDistance, maxDistance);
}
void LuaSetSoundVolume(CAudioManager& m, double channel, float volume) {
  m.SetSoundVolume(ChannelFromScript(channel, "SetSoundVolume"), volume);
}
void LuaPauseSound(CAudioManager& m, double channel) {
  m.PauseSound(ChannelFromScript(channel, "PauseSound"));
}
void LuaStopSound(CAudioManager& m, double channel) {
  m.StopSound(ChannelFromScript(channel, "StopSound"));
}
void LuaFadeOutSound(CAudioManager& m, double channel, double milliseconds, float volume) {
  m.FadeOutSound(ChannelFromScript(channel, "FadeOutSound"),
                 MillisecondsFromScript(milliseconds, "FadeOutSound milliseconds"), volume);
}
void LuaFadeInSound(CAudioManager& m, double channel, double milliseconds, float factor) {
  m.FadeInSound(ChannelFromScript(channel, "FadeInSound"),
                MillisecondsFromScript(milliseconds, "FadeInSound milliseconds"), factor);
}
float LuaGetSoundDuration(CAudioManager& m, double channel) {
  return m.GetSoundDuration(ChannelFromScript(channel, "GetSoundDuration"));
}
void LuaFadeOutSong(CAudioManager& m, const char* name, double milliseconds, float volume) {
  m.FadeOutSong(name, MillisecondsFromScript(milliseconds, "FadeOutSong milliseconds"), volume);
}
void LuaFadeInSong(CAudioManager& m, const char* name, double milliseconds, float factor) {
  m.FadeInSong(name, MillisecondsFromScript(milliseconds, "FadeInSong milliseconds"), factor);
}

}  // namespace

// Song calls that take only a name and a flag are bound directly. Calls that take channel handles
// or fade times from scripts go through the range-checking wrappers above.
void RegisterAudioBindings(lua_State* state) {
  using namespace luabind;
  module(state)[
      class_<CAudioManager>("AudioManager")
          .def("PlaySound", &LuaPlaySound)
          .def("PlaySound3D", &LuaPlaySound3D)
          .def("SetSound3DParams", &LuaSetSound3DParams)
          .def("SetSoundVolume", &LuaSetSoundVolume)
          .def("PauseSound", &LuaPauseSound)
          .def("StopSound", &LuaStopSound)
          .def("FadeOutSound", &LuaFadeOutSound)
          .def("FadeInSound", &LuaFadeInSound)
          .def("GetSoundDuration", &LuaGetSoundDuration)
          .def("PlaySong", &CAudioManager::PlaySong)
          .def("SetSongVolume", &CAudioManager::SetSongVolume)
          .def("StopSong", &CAudioManager::StopSong)
          .def("FadeOutSong", &LuaFadeOutSong)
          .def("FadeInSong", &LuaFadeInSong),
      def("GetAudioManager", &GetAudioManagerForLua)];
}

}  // namespace sfx
}  // namespace vd
