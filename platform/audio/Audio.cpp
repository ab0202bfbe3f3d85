/*
 * Plays sounds through OpenAL, decoding files with libsndfile: samples are decoded whole into one
 * OpenAL buffer each, while streams are decoded a chunk at a time into a small queue of buffers.
 * Each channel's position, volume slide and 3D state is kept on the system's own clock rather than
 * read back from OpenAL. Every public System method takes Impl::mutex and finds channels through
 * FindChannel, which first settles the channel; a sample channel that has finished or stopped is
 * freed there, so its handle can stop being valid between calls. Failures are recorded in
 * lastError for LastError instead of being thrown. With no device open, the same bookkeeping runs
 * without sound. When the device is open and the options ask for it, a worker thread settles
 * channels and refills streams. 3D setters only stage values, which reach OpenAL on Apply3D.
 */
#include "platform/audio/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/thread/Thread.h"

namespace plat {
namespace audio {

namespace {

// Set by SetLogFunction; while null, LogLine writes to stderr.
void (*g_log)(const char*) = nullptr;

// OpenAL copies the PCM before alBufferData returns, with a memcpy of its own that the
// sanitizer's suppressions (tests/tsan.supp) have it ignore, as everything inside the
// library. The read is marked here instead, so that a race on the PCM while OpenAL copies
// it is still reported.
void BufferPcm(ALuint buffer, ALenum format, const int16_t* pcm, size_t samples, ALsizei rate) {
  const size_t bytes = samples * sizeof(int16_t);
  MarkReadByLibrary(pcm, bytes);
  alBufferData(buffer, format, pcm, static_cast<ALsizei>(bytes), rate);
}

void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(const char* format, ...) {
  // vsnprintf cuts longer messages to 511 characters plus the terminator.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (g_log) {
    g_log(buffer);
  } else {
    std::fputs(buffer, stderr);
  }
}

// A decoded sound larger than this is refused: a header can claim any length.
constexpr int64_t kMaxDecodedSamples = int64_t(64) * 1024 * 1024;
constexpr int kMaxChannelsIn = 16;
// Number of buffers queued per stream.
constexpr int kStreamBuffers = 4;
// Frames decoded per buffer fill; at 44100 Hz one buffer holds about 0.19 s, so four hold about
// 0.74 s.
constexpr int kStreamChunkFrames = 8192;
// How often the worker thread wakes when nothing notifies it.
constexpr int kWorkerPeriodMs = 10;

// Opens a sound file through the case-insensitive data paths. On failure the
// error code says whether the file is missing or not a sound.
SNDFILE* OpenSound(const std::string& path, SF_INFO* info, int* error) {
  const std::string resolved = fs::Resolve(path);
  // Only a regular file of a sane size reaches the decoder: a folder or a FIFO
  // named as a sound would fail late or block the open.
  fs::FileStatus status;
  FILE* probe = fs::OpenData(resolved, nullptr, &status);
  // A missing file maps to kErrorFileOpen; any other failed probe maps to kErrorFormat.
  if (!probe) {
    *error = status == fs::FileStatus::kMissing ? kErrorFileOpen : kErrorFormat;
    return nullptr;
  }
  // The probe only checks the file; libsndfile opens it again by path.
  std::fclose(probe);
  *info = SF_INFO();
  // SF_INFO is zeroed first because libsndfile requires a zero format field when it opens a file
  // for reading.
  SNDFILE* file = sf_open(resolved.c_str(), SFM_READ, info);
  if (!file) {
    *error = kErrorFormat;
    return nullptr;
  }
  // Channels are checked before the division, so it never divides by zero; the frame cap scales
  // with channel count, so a stereo file may have at most 67108864 / 2 = 33554432 frames.
  if (info->channels < 1 || info->channels > kMaxChannelsIn || info->samplerate < 1 ||
      info->samplerate > 384000 || info->frames < 0 ||
      info->frames > kMaxDecodedSamples / info->channels) {
    sf_close(file);
    *error = kErrorFormat;
    return nullptr;
  }
  *error = kOk;
  return file;
}

// Interleaved input to 1 or 2 output channels (averaging when mixing down).
void Remix(const int16_t* in, int64_t frames, int inChannels, int outChannels, int16_t* out) {
  // When mixing down, each frame's channels are summed in 32 bits and divided with truncation:
  // 100, 200 and -30 give 270 / 3 = 90. Sixteen 16-bit values cannot overflow the sum.
  for (int64_t f = 0; f < frames; ++f) {
    const int16_t* frame = in + f * inChannels;
    if (outChannels == inChannels) {
      for (int c = 0; c < inChannels; ++c) out[f * outChannels + c] = frame[c];
    } else if (outChannels == 1) {
      int32_t sum = 0;
      for (int c = 0; c < inChannels; ++c) sum += frame[c];
      out[f] = static_cast<int16_t>(sum / inChannels);
    } else {  // to stereo: keep the first two channels
      out[f * 2] = frame[0];
      out[f * 2 + 1] = inChannels > 1 ? frame[1] : frame[0];
    }
  }
}

int OutputChannels(int inChannels, uint32_t flags) {
  // Only 2-channel input that is not flagged 3D stays stereo; a 3D stereo file or a 6-channel file
  // is averaged to mono.
  if ((flags & kFlag3D) || inChannels != 2) return 1;
  return 2;
}

ALenum AlFormat(int channels) { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

float Distance(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void SetLogFunction(void (*log)(const char* text)) { g_log = log; }

// One decoded sound that channels play from. pcm is emptied once OpenAL has the data, and buffer
// stays 0 when no device is open.
struct Sample {
  Handle handle = 0;
  std::vector<int16_t> pcm;
  int channels = 1;
  int rate = 44100;
  int64_t frames = 0;
  int maxPlaybacks = 1;
  uint32_t flags = 0;
  ALuint buffer = 0;
  // FreeChannel removes entries here, so the list holds only handles that are still in the channel
  // map; its size is compared with maxPlaybacks.
  std::vector<Handle> channelHandles;  // its live channels
};

// A stream's open file and its OpenAL buffers; in and out are scratch vectors that are reused by
// every fill.
struct StreamData {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  int outChannels = 1;
  ALuint buffers[kStreamBuffers] = {};
  std::vector<int16_t> in;
  std::vector<int16_t> out;
};

// The setters write to Channel::pending, and Apply3D copies it to applied.
struct Spatial {
  float minDistance = 1.0f;
  float maxDistance = 1.0e9f;
  Vec3 position;
  Vec3 orientation;
  Vec3 velocity;
};

struct Channel {
  Handle handle = 0;
  Handle sample = 0;  // 0 for a stream
  std::unique_ptr<StreamData> stream;
  uint32_t flags = 0;
  int state = kStopped;
  double length = 0.0;
  // Playback time: the position at playStart, counted on the clock while playing.
  double posBase = 0.0;
  double playStart = 0.0;
  float volume = 1.0f;
  // A slide runs linearly from slideFrom to slideTo over slideDuration seconds from slideStart.
  // stopAfterSlide stops the channel when the slide ends.
  bool sliding = false;
  float slideFrom = 0.0f, slideTo = 0.0f;
  double slideStart = 0.0, slideDuration = 0.0;
  bool stopAfterSlide = false;
  Spatial pending, applied;
  bool muted = false;
  ALuint source = 0;
  // Starts at -1 so that the first Settle always sends the gain to the source.
  float lastGain = -1.0f;

  bool Is3D() const { return (flags & kFlag3D) != 0; }
  bool Loops() const { return (flags & kFlagLoop) != 0; }
};

// Every field is guarded by mutex, including in the worker thread.
struct System::Impl {
  mutable std::mutex mutex;
  bool initialised = false;
  bool real = false;  // an OpenAL device is open
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::function<double()> clock;
  int lastError = kOk;

  std::map<Handle, std::unique_ptr<Sample>> samples;
  std::map<Handle, std::unique_ptr<Channel>> channels;
  Handle nextHandle = 1;

  struct Listener {
    Vec3 position, velocity, front{0.0f, 0.0f, -1.0f}, top{0.0f, 1.0f, 0.0f};
  } listenerPending, listener;

  std::thread worker;
  std::condition_variable wake;
  bool stopWorker = false;

  double Now() const { return clock(); }
  bool Fail(int code) {
    lastError = code;
    return false;
  }
  void Ok() { lastError = kOk; }

  // Skips 0 when the counter wraps, and skips any handle already used by a sample or a channel.
  Handle NewHandle() {
    for (;;) {
      Handle h = nextHandle++;
      if (nextHandle == 0) nextHandle = 1;
      if (h != 0 && !samples.count(h) && !channels.count(h)) return h;
    }
  }

  // Returns null for an unknown handle, and also for a channel that settling has just freed.
  Channel* FindChannel(Handle h) {
    auto it = channels.find(h);
    if (it == channels.end()) return nullptr;
    return Settle(*it->second, Now()) ? it->second.get() : nullptr;
  }

  // posBase 1.0, playing since 10.0, now 13.5 gives 4.5 s. A 2.0 s looping sound reports 0.5; a
  // non-looping one is clamped to 2.0.
  double Position(const Channel& c, double now) const {
    double pos = c.posBase;
    if (c.state == kPlaying) pos += now - c.playStart;
    if (c.Loops() && c.length > 0.0) pos = std::fmod(pos, c.length);
    return std::min(pos, c.length);
  }

  // A zero duration jumps straight to the target. From 1.0 to 0.0 over 2 s, 0.5 s in gives t =
  // 0.25 and a volume of 0.75.
  float CurrentVolume(const Channel& c, double now) const {
    if (!c.sliding) return c.volume;
    const double t = c.slideDuration <= 0.0 ? 1.0 : (now - c.slideStart) / c.slideDuration;
    if (t >= 1.0) return c.slideTo;
    return c.slideFrom + (c.slideTo - c.slideFrom) * static_cast<float>(std::max(t, 0.0));
  }

  // Brings a channel up to `now`: finished slides, a fade-out's stop, the end of a
  // non-looping sound. Returns false when the channel was freed.
  bool Settle(Channel& c, double now) {
    if (c.sliding) {
      const double end = c.slideStart + c.slideDuration;
      if (now >= end) {
        c.volume = c.slideTo;
        c.sliding = false;
        if (c.stopAfterSlide) {
          c.stopAfterSlide = false;
          if (!StopChannel(c, now)) return false;
        }
      } else {
        // The slide is rebased to now with the same end time, so later calls continue along the
        // same line and volume always holds the current level. Halfway through a 1.0 to 0.0 slide,
        // from becomes 0.5 and the remaining time is halved.
        c.volume = CurrentVolume(c, now);
        c.slideFrom = c.volume;
        c.slideDuration = end - now;
        c.slideStart = now;
      }
    }
    // The end test uses the unclamped elapsed time, because Position never returns more than the
    // length.
    if (c.state == kPlaying && !c.Loops() && c.posBase + (now - c.playStart) >= c.length) {
      if (!StopChannel(c, now)) return false;
    }
    // The gain is sent only when it changes; a muted channel gets 0 while its source keeps
    // playing, so its position keeps moving.
    if (real && c.source) {
      const float gain = c.muted ? 0.0f : std::max(c.volume, 0.0f);
      if (gain != c.lastGain) {
        alSourcef(c.source, AL_GAIN, gain);
        c.lastGain = gain;
      }
    }
    return true;
  }

  void SettleAll() {
    const double now = Now();
    for (auto it = channels.begin(); it != channels.end();) {
      Channel& c = *it->second;
      ++it;  // Settle may erase c
      Settle(c, now);
    }
  }

  // Stops the channel; a sample channel is freed. Returns false when freed.
  bool StopChannel(Channel& c, double now) {
    c.posBase = Position(c, now);
    c.state = kStopped;
    c.sliding = false;
    c.stopAfterSlide = false;
    if (real && c.source) {
      alSourceStop(c.source);
      // The stream's queue is cleared so that StartStream can queue buffers again.
      if (c.stream) alSourcei(c.source, AL_BUFFER, 0);
    }
    if (c.sample) {
      FreeChannel(c.handle);
      return false;
    }
    return true;
  }

  // Unlinks the channel from its sample, releases its OpenAL source and stream buffers, and closes
  // the stream file. Detaching the buffer before deleting the source leaves the sample's shared
  // buffer free to delete later.
  void FreeChannel(Handle h) {
    auto it = channels.find(h);
    if (it == channels.end()) return;
    Channel& c = *it->second;
    if (c.sample) {
      auto s = samples.find(c.sample);
      if (s != samples.end()) {
        auto& list = s->second->channelHandles;
        list.erase(std::remove(list.begin(), list.end(), h), list.end());
      }
    }
    if (real) {
      if (c.source) {
        alSourceStop(c.source);
        alSourcei(c.source, AL_BUFFER, 0);
        alDeleteSources(1, &c.source);
      }
      if (c.stream) alDeleteBuffers(kStreamBuffers, c.stream->buffers);
    }
    if (c.stream && c.stream->file) sf_close(c.stream->file);
    channels.erase(it);
  }

  // Succeeds with source 0 when no device is open. Sources that are not 3D sit at the listener's
  // origin with rolloff 0, so distance never attenuates them.
  bool MakeSource(Channel& c) {
    if (!real) return true;
    // Clears any earlier error so that the check below sees only alGenSources.
    alGetError();
    alGenSources(1, &c.source);
    if (alGetError() != AL_NO_ERROR) {
      c.source = 0;
      return false;
    }
    alSourcei(c.source, AL_SOURCE_RELATIVE, c.Is3D() ? AL_FALSE : AL_TRUE);
    alSource3f(c.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(c.source, AL_REFERENCE_DISTANCE, c.applied.minDistance);
    alSourcef(c.source, AL_MAX_DISTANCE, c.applied.maxDistance);
    alSourcef(c.source, AL_ROLLOFF_FACTOR, c.Is3D() ? 1.0f : 0.0f);
    return true;
  }

  // Stream decoding: fills one buffer; false when there is nothing more to play.
  bool FillStreamBuffer(Channel& c, ALuint buffer) {
    StreamData& s = *c.stream;
    const int inCh = s.info.channels;
    s.in.resize(size_t(kStreamChunkFrames) * inCh);
    sf_count_t got = 0;
    bool rewound = false;
    while (got < kStreamChunkFrames) {
      sf_count_t n = sf_readf_short(s.file, s.in.data() + got * inCh, kStreamChunkFrames - got);
      if (n > 0) {
        got += n;
        rewound = false;
        continue;
      }
      // End of the file: loop from the start, once per empty read.
      if (!c.Loops() || rewound || sf_seek(s.file, 0, SEEK_SET) < 0) break;
      rewound = true;
    }
    // Returning false leaves the buffer out of the queue, so the stream ends once the queued
    // buffers run out.
    if (got == 0) return false;
    s.out.resize(size_t(got) * s.outChannels);
    Remix(s.in.data(), got, inCh, s.outChannels, s.out.data());
    BufferPcm(buffer, AlFormat(s.outChannels), s.out.data(), s.out.size(), s.info.samplerate);
    return true;
  }

  // Clears the queue, seeks to the frame for fromSeconds (2.5 s at 44100 Hz is frame 110250),
  // primes up to kStreamBuffers buffers, and starts playing only if at least one was filled.
  void StartStream(Channel& c, double fromSeconds) {
    if (!real || !c.source) return;
    StreamData& s = *c.stream;
    alSourceStop(c.source);
    alSourcei(c.source, AL_BUFFER, 0);
    sf_seek(s.file, static_cast<sf_count_t>(fromSeconds * s.info.samplerate), SEEK_SET);
    int queued = 0;
    for (ALuint b : s.buffers) {
      if (!FillStreamBuffer(c, b)) break;
      alSourceQueueBuffers(c.source, 1, &b);
      ++queued;
    }
    if (queued) alSourcePlay(c.source);
  }

  // Refills each buffer OpenAL has finished with and queues it again; a buffer that cannot be
  // refilled at the end of the file stays out.
  void FeedStream(Channel& c) {
    if (!real || !c.source || c.state != kPlaying) return;
    ALint processed = 0;
    alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
      ALuint b = 0;
      alSourceUnqueueBuffers(c.source, 1, &b);
      if (FillStreamBuffer(c, b)) alSourceQueueBuffers(c.source, 1, &b);
    }
    ALint st = 0, queued = 0;
    alGetSourcei(c.source, AL_SOURCE_STATE, &st);
    alGetSourcei(c.source, AL_BUFFERS_QUEUED, &queued);
    // An underrun stops the source even though audio is still queued, so it is started again here.
    if (st != AL_PLAYING && queued > 0) alSourcePlay(c.source);  // ran dry: go on
  }

  // applied is updated for every channel, but only 3D channels with a source pass anything to
  // OpenAL.
  void ApplySpatial(Channel& c) {
    c.applied = c.pending;
    if (!real || !c.source || !c.Is3D()) return;
    alSource3f(c.source, AL_POSITION, c.applied.position.x, c.applied.position.y,
               c.applied.position.z);
    alSource3f(c.source, AL_VELOCITY, c.applied.velocity.x, c.applied.velocity.y,
               c.applied.velocity.z);
    alSource3f(c.source, AL_DIRECTION, c.applied.orientation.x, c.applied.orientation.y,
               c.applied.orientation.z);
    alSourcef(c.source, AL_REFERENCE_DISTANCE, c.applied.minDistance);
    alSourcef(c.source, AL_MAX_DISTANCE, c.applied.maxDistance);
  }

  // Uses the applied position and the applied listener, so a result changes only on Apply3D;
  // Settle turns muted into a gain of 0.
  void UpdateMute(Channel& c) {
    c.muted = c.Is3D() && (c.flags & kFlagMuteMax) &&
              Distance(c.applied.position, listener.position) > c.applied.maxDistance;
  }

  // The mutex is held except while waiting. Shutdown's notify ends the wait early.
  void WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopWorker) {
      SettleAll();
      for (auto& entry : channels)
        if (entry.second->stream) FeedStream(*entry.second);
      wake.wait_for(lock, std::chrono::milliseconds(kWorkerPeriodMs));
    }
  }

  // The worker is joined without holding the lock, because it needs the mutex to leave its wait
  // and see stopWorker. Channels are freed before the sample buffers so no source still uses them.
  // stopWorker is reset so a later Init can start a worker again.
  void Shutdown() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopWorker = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(mutex);
    while (!channels.empty()) FreeChannel(channels.begin()->first);
    if (real) {
      for (auto& s : samples)
        if (s.second->buffer) alDeleteBuffers(1, &s.second->buffer);
    }
    samples.clear();
    if (context) {
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
      context = nullptr;
    }
    if (device) {
      alcCloseDevice(device);
      device = nullptr;
    }
    real = false;
    initialised = false;
    stopWorker = false;
  }
};

System::System() : m_impl(std::make_unique<Impl>()) {}

System::~System() { Free(); }

bool System::Init(const InitOptions& options) {
  // Init calls Free first, so calling it again releases the previous device, channels and samples.
  Free();
  Impl& d = *m_impl;
  if (options.clock) {
    d.clock = options.clock;
  } else {
    const auto start = std::chrono::steady_clock::now();
    d.clock = [start] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
  }
  std::lock_guard<std::mutex> lock(d.mutex);
  // If the backend is not OpenAL, or the device fails, the system is still initialised and returns
  // true, with HasOutput false.
  if (options.backend == Backend::OpenAL) {
    d.device = alcOpenDevice(nullptr);
    if (d.device) d.context = alcCreateContext(d.device, nullptr);
    if (d.context && alcMakeContextCurrent(d.context)) {
      d.real = true;
      // With the clamped inverse model a source with reference distance 1 heard at distance 4 gets
      // gain 1 / 4 = 0.25; the distance is held between the reference and maximum distances.
      alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    } else {
      if (d.context) alcDestroyContext(d.context);
      if (d.device) alcCloseDevice(d.device);
      d.context = nullptr;
      d.device = nullptr;
      LogLine("No audio output could be opened: sound is silent\n");
    }
  }
  d.initialised = true;
  d.listener = d.listenerPending = Impl::Listener();
  // The thread captures d by reference; Shutdown joins it before Impl can be destroyed.
  if (d.real && options.worker) d.worker = std::thread([&d] { d.WorkerLoop(); });
  d.Ok();
  return true;
}

void System::Free() {
  if (m_impl) m_impl->Shutdown();
}

bool System::IsInitialised() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->initialised;
}

bool System::HasOutput() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->real;
}

int System::LastError() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->lastError;
}

Handle System::LoadSample(const std::string& path, int maxPlaybacks, uint32_t flags) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  // The comma expression records the error and returns the invalid handle 0.
  if (!d.initialised) return d.Fail(kErrorInit), 0;
  // maxPlaybacks must be between 1 and 65535.
  if (maxPlaybacks < 1 || maxPlaybacks > 65535) return d.Fail(kErrorIllegal), 0;
  SF_INFO info;
  int error = kOk;
  SNDFILE* file = OpenSound(path, &info, &error);
  if (!file) return d.Fail(error), 0;

  auto sample = std::make_unique<Sample>();
  // Read in pieces: the header's frame count is a claim, not an allocation size.
  std::vector<int16_t> raw;
  sf_count_t got = 0;
  constexpr sf_count_t kPiece = 65536;
  while (got < info.frames) {
    // Each read takes at most 65536 frames, so the vector grows only by what is actually decoded.
    const sf_count_t want = std::min(kPiece, info.frames - got);
    raw.resize(size_t(got + want) * info.channels);
    const sf_count_t n = sf_readf_short(file, raw.data() + got * info.channels, want);
    // A short file keeps whatever frames decoded before the read failed.
    if (n <= 0) break;
    got += n;
  }
  sf_close(file);
  if (got <= 0) return d.Fail(kErrorDecode), 0;
  sample->channels = OutputChannels(info.channels, flags);
  sample->rate = info.samplerate;
  sample->frames = got;
  sample->pcm.resize(size_t(got) * sample->channels);
  Remix(raw.data(), got, info.channels, sample->channels, sample->pcm.data());
  sample->maxPlaybacks = maxPlaybacks;
  // Only the four flags that samples support are kept.
  sample->flags = flags & (kFlagLoop | kFlag3D | kFlagMuteMax | kFlagOverPos);

  if (d.real) {
    alGetError();
    alGenBuffers(1, &sample->buffer);
    BufferPcm(sample->buffer, AlFormat(sample->channels), sample->pcm.data(), sample->pcm.size(),
              sample->rate);
    // On failure the partly built sample is discarded with its buffer, and no handle is issued.
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &sample->buffer);
      return d.Fail(kErrorMemory), 0;
    }
    // OpenAL holds its own copy.
    sample->pcm.clear();
    sample->pcm.shrink_to_fit();
  }
  sample->handle = d.NewHandle();
  Handle h = sample->handle;
  d.samples.emplace(h, std::move(sample));
  d.Ok();
  return h;
}

// Frees every channel of the sample before its buffer. The list is copied because FreeChannel
// edits it.
bool System::FreeSample(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  auto it = d.samples.find(h);
  if (it == d.samples.end()) return d.Fail(kErrorHandle);
  std::vector<Handle> list = it->second->channelHandles;
  for (Handle c : list) d.FreeChannel(c);
  if (d.real && it->second->buffer) alDeleteBuffers(1, &it->second->buffer);
  d.samples.erase(it);
  d.Ok();
  return true;
}

// Settles the sample's channels first, so finished ones free their slots. When the sample is still
// at its limit, kFlagOverPos evicts the channel furthest into playback; with a limit of 2 and
// positions 0.3 and 1.2, the 1.2 channel is freed. Without kFlagOverPos the call fails with
// kErrorNotAvail.
Handle System::GetSampleChannel(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  auto it = d.samples.find(h);
  if (it == d.samples.end()) return d.Fail(kErrorHandle), 0;
  Sample& s = *it->second;
  const double now = d.Now();
  {
    std::vector<Handle> list = s.channelHandles;
    for (Handle c : list) {
      auto ch = d.channels.find(c);
      if (ch != d.channels.end()) d.Settle(*ch->second, now);
    }
  }
  if (static_cast<int>(s.channelHandles.size()) >= s.maxPlaybacks) {
    if (!(s.flags & kFlagOverPos)) return d.Fail(kErrorNotAvail), 0;
    Handle longest = 0;
    double best = -1.0;
    for (Handle c : s.channelHandles) {
      const double pos = d.Position(*d.channels[c], now);
      if (pos > best) {
        best = pos;
        longest = c;
      }
    }
    d.FreeChannel(longest);
  }
  auto c = std::make_unique<Channel>();
  // A sample limited to one playback reuses its own handle for its channel; that slot has already
  // been freed above, so the channel map cannot get a duplicate key.
  c->handle = s.maxPlaybacks == 1 ? s.handle : d.NewHandle();
  c->sample = s.handle;
  c->flags = s.flags;
  c->length = double(s.frames) / s.rate;
  if (!d.MakeSource(*c)) {
    // Every source is taken: drop the finished ones and try once more.
    d.SettleAll();
    if (!d.MakeSource(*c)) return d.Fail(kErrorNotAvail), 0;
  }
  if (d.real) {
    alSourcei(c->source, AL_BUFFER, static_cast<ALint>(s.buffer));
    // Sample channels loop through AL_LOOPING, whereas streams loop by rewinding in
    // FillStreamBuffer.
    alSourcei(c->source, AL_LOOPING, c->Loops() ? AL_TRUE : AL_FALSE);
  }
  const Handle ch = c->handle;
  s.channelHandles.push_back(ch);
  d.channels.emplace(ch, std::move(c));
  d.Ok();
  return ch;
}

// Opens the file and reserves the buffers and source, but does not start playback. kFlagOverPos
// does not apply to streams, and the length comes from the frame count in the header.
Handle System::CreateStream(const std::string& path, uint32_t flags) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.initialised) return d.Fail(kErrorInit), 0;
  auto data = std::make_unique<StreamData>();
  int error = kOk;
  data->file = OpenSound(path, &data->info, &error);
  if (!data->file) return d.Fail(error), 0;
  data->outChannels = OutputChannels(data->info.channels, flags);
  auto c = std::make_unique<Channel>();
  c->flags = flags & (kFlagLoop | kFlag3D | kFlagMuteMax);
  c->length = double(data->info.frames) / data->info.samplerate;
  c->stream = std::move(data);
  if (d.real) {
    alGetError();
    alGenBuffers(kStreamBuffers, c->stream->buffers);
    if (alGetError() != AL_NO_ERROR || !d.MakeSource(*c)) {
      alDeleteBuffers(kStreamBuffers, c->stream->buffers);
      sf_close(c->stream->file);
      return d.Fail(kErrorMemory), 0;
    }
  }
  c->handle = d.NewHandle();
  const Handle h = c->handle;
  d.channels.emplace(h, std::move(c));
  d.Ok();
  return h;
}

bool System::FreeStream(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  auto it = d.channels.find(h);
  // Only stream channels are accepted; a sample channel's handle fails with kErrorHandle.
  if (it == d.channels.end() || !it->second->stream) return d.Fail(kErrorHandle);
  d.FreeChannel(h);
  d.Ok();
  return true;
}

// Only the loop flag can change. Returns the new flags, or all bits set for a bad handle. A
// looping 2.0 s channel 3.2 s in is rebased to 1.2 s, so after looping is turned off it plays
// another 0.8 s.
uint32_t System::ChannelFlags(Handle h, uint32_t flags, uint32_t mask) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle), uint32_t(-1);
  mask &= kFlagLoop;
  const double now = d.Now();
  // Keep the position continuous across a change of the loop flag.
  const double pos = d.Position(*c, now);
  c->flags = (c->flags & ~mask) | (flags & mask);
  c->posBase = pos;
  c->playStart = now;
  if (d.real && c->source && c->sample)
    alSourcei(c->source, AL_LOOPING, c->Loops() ? AL_TRUE : AL_FALSE);
  d.Ok();
  return c->flags;
}

bool System::Play(Handle h, bool restart) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  const double now = d.Now();
  // Calling Play on a channel that is already playing, without restart, succeeds and changes
  // nothing.
  if (!restart && c->state == kPlaying) return d.Ok(), true;
  const bool resumePaused = !restart && c->state == kPaused;
  if (restart) c->posBase = 0.0;
  // For example, a stopped non-looping stream whose posBase equals its 3.0 s length plays again
  // from 0.
  if (!c->Loops() && c->posBase >= c->length) c->posBase = 0.0;  // at its end: from the top
  c->state = kPlaying;
  c->playStart = now;
  if (d.real && c->source) {
    if (c->stream) {
      if (resumePaused) {
        alSourcePlay(c->source);
      } else {
        d.StartStream(*c, c->posBase);
      }
    } else {
      if (restart) alSourceRewind(c->source);
      // A channel that is neither paused nor restarted is placed at posBase before it plays.
      if (!resumePaused && !restart) alSourcef(c->source, AL_SEC_OFFSET, float(c->posBase));
      alSourcePlay(c->source);
    }
  }
  // Settling here applies the current gain to the source straight away.
  d.Settle(*c, now);
  d.Ok();
  return true;
}

// A paused channel fails with kErrorAlready and a stopped one with kErrorStart. Pausing freezes
// the position in posBase.
bool System::Pause(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  if (c->state == kPaused) return d.Fail(kErrorAlready);
  if (c->state != kPlaying) return d.Fail(kErrorStart);
  const double now = d.Now();
  c->posBase = d.Position(*c, now);
  c->state = kPaused;
  if (d.real && c->source) alSourcePause(c->source);
  d.Ok();
  return true;
}

// Stopping a sample channel frees it, so later calls with this handle fail with kErrorHandle.
bool System::Stop(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  d.StopChannel(*c, d.Now());
  d.Ok();
  return true;
}

int System::IsActive(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  // A sample channel that has finished has been freed by FindChannel, so it gives kErrorHandle and
  // kStopped.
  if (!c) return d.Fail(kErrorHandle), kStopped;
  d.Ok();
  return c->state;
}

bool System::SetVolume(Handle h, float volume) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  // Non-finite volumes are rejected and negative ones are set to 0. Setting a volume cancels any
  // slide and any stop waiting on it.
  if (!std::isfinite(volume)) return d.Fail(kErrorIllegal);
  c->volume = std::max(volume, 0.0f);
  c->sliding = false;
  c->stopAfterSlide = false;
  d.Settle(*c, d.Now());
  d.Ok();
  return true;
}

bool System::GetVolume(Handle h, float* volume) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  // Because Settle rebases slides, this is the current level, even in the middle of a slide.
  if (volume) *volume = c->volume;
  d.Ok();
  return true;
}

bool System::SlideVolume(Handle h, float target, uint32_t ms) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  if (!std::isfinite(target)) return d.Fail(kErrorIllegal);
  const double now = d.Now();
  c->sliding = true;
  c->slideFrom = c->volume;
  c->slideTo = std::max(target, 0.0f);
  // A negative target fades to 0 and then stops the channel: from 1.0 with -1 over 500 ms, the
  // volume falls to 0 in 0.5 s, then Settle stops it. With ms 0 the stop happens during this call.
  c->stopAfterSlide = target < 0.0f;
  c->slideStart = now;
  c->slideDuration = ms / 1000.0;
  d.Settle(*c, now);
  d.Ok();
  return true;
}

bool System::IsSliding(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  d.Ok();
  return c->sliding;
}

bool System::Set3DAttributes(Handle h, float minDistance, float maxDistance) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  if (!c->Is3D()) return d.Fail(kErrorNo3D);
  if (!std::isfinite(minDistance) || !std::isfinite(maxDistance)) return d.Fail(kErrorIllegal);
  // A negative distance leaves that value unchanged. Values are only staged until Apply3D.
  if (minDistance >= 0.0f) c->pending.minDistance = minDistance;
  if (maxDistance >= 0.0f) c->pending.maxDistance = maxDistance;
  d.Ok();
  return true;
}

bool System::Get3DAttributes(Handle h, float* minDistance, float* maxDistance) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  if (!c->Is3D()) return d.Fail(kErrorNo3D);
  // These are the staged values, which Apply3D may not have applied yet.
  if (minDistance) *minDistance = c->pending.minDistance;
  if (maxDistance) *maxDistance = c->pending.maxDistance;
  d.Ok();
  return true;
}

bool System::Set3DPosition(Handle h, const Vec3* position, const Vec3* orientation,
                           const Vec3* velocity) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  if (!c->Is3D()) return d.Fail(kErrorNo3D);
  // A null pointer leaves that part of the state unchanged.
  if (position) c->pending.position = *position;
  if (orientation) c->pending.orientation = *orientation;
  if (velocity) c->pending.velocity = *velocity;
  d.Ok();
  return true;
}

bool System::SetListener(const Vec3* position, const Vec3* velocity, const Vec3* front,
                         const Vec3* top) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.initialised) return d.Fail(kErrorInit);
  // Staged until Apply3D; null pointers leave that part unchanged.
  if (position) d.listenerPending.position = *position;
  if (velocity) d.listenerPending.velocity = *velocity;
  if (front) d.listenerPending.front = *front;
  if (top) d.listenerPending.top = *top;
  d.Ok();
  return true;
}

void System::Apply3D() {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.initialised) return void(d.Fail(kErrorInit));
  // The listener is updated before the loop because UpdateMute measures distance from it.
  // SettleAll then sends the new muted gains to OpenAL.
  d.listener = d.listenerPending;
  if (d.real) {
    const auto& l = d.listener;
    alListener3f(AL_POSITION, l.position.x, l.position.y, l.position.z);
    alListener3f(AL_VELOCITY, l.velocity.x, l.velocity.y, l.velocity.z);
    const float orientation[6] = {l.front.x, l.front.y, l.front.z, l.top.x, l.top.y, l.top.z};
    alListenerfv(AL_ORIENTATION, orientation);
  }
  for (auto& entry : d.channels) {
    Channel& c = *entry.second;
    d.ApplySpatial(c);
    d.UpdateMute(c);
  }
  d.SettleAll();
  d.Ok();
}

bool System::IsMutedByDistance(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle);
  d.Ok();
  return c->muted;
}

double System::GetLength(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  // Returns the length in seconds, or -1 for a bad handle.
  if (!c) return d.Fail(kErrorHandle), -1.0;
  d.Ok();
  return c->length;
}

double System::GetPosition(Handle h) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  Channel* c = d.FindChannel(h);
  if (!c) return d.Fail(kErrorHandle), -1.0;
  d.Ok();
  return d.Position(*c, d.Now());
}

int System::ChannelCount() const {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  // Settles first, so finished sample channels are freed and not counted.
  d.SettleAll();
  return static_cast<int>(d.channels.size());
}

}  // namespace audio
}  // namespace plat
