#pragma once
// The audio manager as tests start it: the silent back end (on the given clock, else
// the steady one), the shipped banks, and no event manager to hear its timers from.
// Header only, over the audio module the including test links already.
#include <functional>

#include "engine/audio/AudioManager.h"

namespace vd {
namespace test {

inline bool InitSilentAudio(sfx::CAudioManager& audio, std::function<double()> clock = {}) {
  plat::audio::InitOptions options;
  options.backend = plat::audio::Backend::Null;
  options.clock = std::move(clock);
  audio.SetBackendOptions(options);
  audio.SetSubscriber([](evn::IEventListener*, const CStringHash&, bool) {});
  return audio.Init();
}

}  // namespace test
}  // namespace vd
