// The adapter: display modes, format and multisample checks, capabilities and device
// creation, for both back ends.
#include <SDL.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <mutex>

#include "platform/gpu/DeviceImpl.h"
#include "platform/window/Window.h"

namespace plat {
namespace gpu {

namespace {

// One class serves both back ends. With a recorder, each call appends a line to it and is answered
// from the recorder's canned values; without one, answers come from SDL and the GL context created
// in CreateGpu. The GL context is owned here and deleted in the destructor.
class GpuImpl final : public Gpu {
public:
  GpuImpl(Window* window, SDL_GLContext context, std::shared_ptr<Recorder> rec)
      : m_window(window), m_context(context), m_rec(std::move(rec)) {}
  ~GpuImpl() override {
    if (m_context) SDL_GL_DeleteContext(m_context);
  }

  uint32_t GetAdapterCount() override {
    if (m_rec) Record("GetAdapterCount");
    // The recorder's count is returned as is. SDL's display count is negative on error, which
    // becomes 0 adapters.
    if (m_rec) return m_rec->adapterCount;
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? static_cast<uint32_t>(n) : 0;
  }

  // Only the two 32-bit display formats have modes, and every mode is reported as X8R8G8B8
  // whichever of the two was asked for; any other format gets an empty list. The recording back
  // end returns the recorder's list for the adapter, or an empty one past the end.
  std::vector<DisplayMode> Modes(uint32_t adapter, uint32_t format) {
    std::vector<DisplayMode> out;
    if (format != kFmtX8R8G8B8 && format != kFmtA8R8G8B8) return out;
    if (m_rec) {
      if (adapter < m_rec->modes.size()) out = m_rec->modes[adapter];
      return out;
    }
    int n = SDL_GetNumDisplayModes(static_cast<int>(adapter));
    // Walking backwards puts the smallest mode at index 0 and the largest last.
    for (int i = n - 1; i >= 0; --i) {  // SDL lists the largest first
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &m) == 0 && m.w > 0 && m.h > 0)
        out.push_back({static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h),
                       static_cast<uint32_t>(m.refresh_rate), kFmtX8R8G8B8});
    }
    // Some video drivers (offscreen) list no usable mode: offer the desktop's.
    SDL_DisplayMode desktop;
    // The desktop fallback is only tried when SDL's count did not fail (n >= 0), so an adapter
    // index SDL rejects stays empty.
    if (out.empty() && n >= 0 &&
        SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &desktop) == 0 && desktop.w > 0 &&
        desktop.h > 0)
      out.push_back({static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h),
                     static_cast<uint32_t>(desktop.refresh_rate), kFmtX8R8G8B8});
    return out;
  }

  uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
    if (m_rec)
      Record("GetAdapterModeCount adapter=" + std::to_string(adapter) +
             " format=" + std::to_string(format));
    // The list is rebuilt on every call, as it is in EnumAdapterModes, so an index below this
    // count stays valid as long as the display's modes do not change between the two calls.
    return static_cast<uint32_t>(Modes(adapter, format).size());
  }

  HResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                           DisplayMode* out) override {
    if (m_rec)
      Record("EnumAdapterModes adapter=" + std::to_string(adapter) +
             " format=" + std::to_string(format) + " mode=" + std::to_string(mode));
    auto modes = Modes(adapter, format);
    if (!out || mode >= modes.size()) return kErrInvalidCall;
    *out = modes[mode];
    return kOk;
  }

  // On the recording back end every adapter below adapterCount reports the same desktop mode. On
  // the real one, SDL's desktop mode is reported as X8R8G8B8.
  HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) override {
    if (m_rec) Record("GetAdapterDisplayMode adapter=" + std::to_string(adapter));
    if (!out) return kErrInvalidCall;
    if (m_rec) {
      if (adapter >= m_rec->adapterCount) return kErrInvalidCall;
      *out = m_rec->desktopMode;
      return kOk;
    }
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &m) != 0) return kErrInvalidCall;
    *out = {static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h),
            static_cast<uint32_t>(m.refresh_rate), kFmtX8R8G8B8};
    return kOk;
  }

  HResult CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                          uint32_t backBufferFormat, bool windowed) override {
    if (m_rec)
      Record("CheckDeviceType adapter=" + std::to_string(adapter) +
             " type=" + std::to_string(deviceType) + " display=" + std::to_string(displayFormat) +
             " backbuffer=" + std::to_string(backBufferFormat) +
             " windowed=" + std::to_string(windowed));
    if (m_rec) return m_rec->checkDeviceTypeResult;
    // The adapter and windowed arguments are only recorded. A real device passes only as HAL with
    // one of the two 32-bit formats for both the display and the back buffer.
    bool ok = deviceType == kDevTypeHal &&
              (displayFormat == kFmtX8R8G8B8 || displayFormat == kFmtA8R8G8B8) &&
              (backBufferFormat == kFmtX8R8G8B8 || backBufferFormat == kFmtA8R8G8B8);
    return ok ? kOk : kErrNotAvailable;
  }

  HResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format,
                                     bool windowed, uint32_t type,
                                     uint32_t* qualityLevels) override {
    if (m_rec)
      Record("CheckDeviceMultiSampleType adapter=" + std::to_string(adapter) +
             " type=" + std::to_string(deviceType) + " format=" + std::to_string(format) +
             " windowed=" + std::to_string(windowed) + " samples=" + std::to_string(type));
    // Zeroing first means every failing path below leaves 0 quality levels.
    if (qualityLevels) *qualityLevels = 0;
    // Type 0 (no multisampling) is accepted with one quality level on both back ends, before any
    // other check.
    if (type == 0) {
      if (qualityLevels) *qualityLevels = 1;
      return kOk;
    }
    // Counts above 16 are rejected before either back end is asked.
    if (type > 16) return kErrInvalidCall;
    if (m_rec) {
      // The first entry matching both the format and the count decides; no entry means not
      // available.
      for (const auto& m : m_rec->multiSample)
        if (m.format == format && m.type == type) {
          if (qualityLevels) *qualityLevels = m.qualityLevels;
          return kOk;
        }
      return kErrNotAvailable;
    }
    GlFormat gf;
    // Unknown and compressed formats cannot be multisampled.
    if (!LookUpFormat(format, &gf) || gf.compressed) return kErrNotAvailable;
    if (type == 1) {  // non-maskable: any multisampling at all
      if (MaxSamples(gf.internal) < 2) return kErrNotAvailable;
      if (qualityLevels) *qualityLevels = 1;
      return kOk;
    }
    // With MaxSamples 8, types 2 to 8 pass and 16 fails; each passing count reports a single
    // quality level.
    if (type > MaxSamples(gf.internal)) return kErrNotAvailable;
    if (qualityLevels) *qualityLevels = 1;
    return kOk;
  }

  // Caps are queried from the current GL context on every call; the width and height limits share
  // GL's one maximum texture size.
  HResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps* caps) override {
    if (m_rec)
      Record("GetDeviceCaps adapter=" + std::to_string(adapter) +
             " type=" + std::to_string(deviceType));
    if (!caps) return kErrInvalidCall;
    if (m_rec) {
      *caps = m_rec->caps;
      return kOk;
    }
    Caps c;
    c.devCaps = kDevCapsHwTransformAndLight | kDevCapsPureDevice;
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    c.maxTextureWidth = c.maxTextureHeight = static_cast<uint32_t>(v);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &v);
    c.maxVolumeExtent = static_cast<uint32_t>(v);
    c.maxSimultaneousTextures = kMaxSamplers;
    c.maxStreams = kMaxStreams;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &v);
    // At most 4 simultaneous targets, the number the device's ApplyTargets binds.
    c.numSimultaneousRTs = std::min<uint32_t>(4, static_cast<uint32_t>(v));
    c.maxPrimitiveCount = 0xFFFFFF;
    c.maxVertexIndex = 0xFFFFFF;
    c.vertexShaderVersion = 0xFFFE0300;
    c.pixelShaderVersion = 0xFFFF0300;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &v);
    // Uniform components are counted four to a constant register: 4096 components give 1024
    // constants.
    c.maxVertexShaderConst = static_cast<uint32_t>(v / 4);
    *caps = c;
    return kOk;
  }

  HResult CreateDevice(uint32_t adapter, uint32_t deviceType, Window* window,
                       uint32_t behaviourFlags, PresentParameters* parameters,
                       Device** out) override {
    if (m_rec)
      Record("CreateDevice adapter=" + std::to_string(adapter) +
             " type=" + std::to_string(deviceType) + " flags=" + Hex(behaviourFlags) +
             (parameters ? " size=" + std::to_string(parameters->backBufferWidth) + "x" +
                               std::to_string(parameters->backBufferHeight) +
                               " samples=" + std::to_string(parameters->multiSampleType)
                         : std::string()));
    // `*out` is cleared only after the argument check, so every later failure leaves it null.
    if (!out || !parameters) return kErrInvalidCall;
    *out = nullptr;
    if (m_rec && m_rec->ShouldFail("CreateDevice")) return m_rec->failResult;
    // The context was created for m_window, so only that window (or none, which means m_window)
    // can get a real device.
    if (!m_rec && window && window != m_window) {
      LogMessage("CreateDevice: the GL context belongs to another window");
      return kErrInvalidCall;
    }
    auto* device = new DeviceImpl(this, m_context, m_rec, window ? window : m_window, *parameters);
    std::string error;
    if (!device->Init(&error)) {
      LogMessage("CreateDevice: " + error);
      // Release drops the creation reference that the device would otherwise have handed to the
      // caller.
      device->Release();
      return kErrNotAvailable;
    }
    *out = device;
    return kOk;
  }

private:
  void Record(const std::string& line) {
    if (m_rec) m_rec->Append(line);
  }
  // GL_MAX_SAMPLES is the global limit. On GL 4.2 and later, the largest count the driver lists
  // for this particular format replaces it. For example, a list of {8, 4, 2} gives 8. A negative
  // result is clamped to 0.
  uint32_t MaxSamples(GLenum internal) {
    GLint max = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max);
    if (epoxy_gl_version() >= 42) {
      GLint count = 0;
      glGetInternalformativ(GL_RENDERBUFFER, internal, GL_NUM_SAMPLE_COUNTS, 1, &count);
      if (count > 0) {
        std::vector<GLint> samples(static_cast<size_t>(count));
        glGetInternalformativ(GL_RENDERBUFFER, internal, GL_SAMPLES, count, samples.data());
        max = *std::max_element(samples.begin(), samples.end());
      }
    }
    return static_cast<uint32_t>(std::max(0, max));
  }

  Window* m_window;
  SDL_GLContext m_context;
  std::shared_ptr<Recorder> m_rec;
};

// A software GL driver (Mesa's llvmpipe) allocates the vertices a draw produces and
// frees them when the draw is done, a few hundred kilobytes for a skinned figure.
// glibc hands such a block back to the system as soon as it is freed at the top of the
// heap, and the next draw faults every page of it in again: most of the driver's
// serial work in a frame of passes that each draw the figures. The freed heap is kept
// instead (up to 64 MB), and blocks up to 4 MB come from the heap, not from a mapping
// of their own.
void KeepFreedHeapForTheDriver() {
#if defined(__GLIBC__)
  static std::once_flag once;
  // call_once lets any number of CreateGpu calls, from any thread, set the allocator options just
  // once per process.
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  });
#endif
}

}  // namespace

// Needs a window with a native handle. Core profiles 4.5, 4.3 and 3.3 are tried in that order and
// the first context created is kept. Each failure sets `*error` when given, deletes any context
// made, and returns null.
Gpu* CreateGpu(Window* window, std::string* error) {
  if (!window || !window->Handle()) {
    if (error) *error = "no window";
    return nullptr;
  }
  KeepFreedHeapForTheDriver();
  SDL_GLContext context = nullptr;
  static const int kVersions[][2] = {{4, 5}, {4, 3}, {3, 3}};
  for (const auto& v : kVersions) {
    // SDL reads these attributes when the context is created, so they are set again before each
    // attempt.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
    context = SDL_GL_CreateContext(window->Handle());
    if (context) break;
  }
  if (!context) {
    if (error) *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(window->Handle(), context);
  // epoxy reports the version of the current context, so the check comes after MakeCurrent.
  if (epoxy_gl_version() < 33) {
    if (error) *error = "OpenGL 3.3 or later is needed";
    SDL_GL_DeleteContext(context);
    return nullptr;
  }
  // Direct3D's depth range and origin need clip control (core in 4.5).
  if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
    if (error) *error = "the OpenGL driver has no clip control (GL 4.5 or ARB_clip_control)";
    SDL_GL_DeleteContext(context);
    return nullptr;
  }
  // A null recorder selects the GL back end.
  return new GpuImpl(window, context, nullptr);
}

// Makes a GPU with no window or context. A fresh recorder is made when none is given. "CreateGpu"
// is recorded before failCreateGpu is checked, so a forced failure still appears in the log.
Gpu* CreateRecordingGpu(std::shared_ptr<Recorder> recorder) {
  if (!recorder) recorder = std::make_shared<Recorder>();
  recorder->Append("CreateGpu");
  if (recorder->failCreateGpu) return nullptr;
  return new GpuImpl(nullptr, nullptr, recorder);
}

}  // namespace gpu
}  // namespace plat
