// A library preloaded into a test program (LD_PRELOAD) that stands in front of every
// function of the Lua C API. Each call asks the program (hm_lua_lock_state, exported
// by engine/core) whether the application's Lua lock exists and whether the calling
// thread holds it; a call made while the lock exists and the thread does not hold it
// is counted with its call stack. The project's code and luabind both call the shared
// liblua, so the calls luabind makes for the project (objects made, copied and
// destroyed; calls and their conversions) are seen as well.
//
// At exit the tally goes to the file that HM_LUA_LOCK_REPORT names (stderr when it is
// unset, and only when there were unlocked calls): the calls seen, those made while the
// lock existed (and how many of them by the main thread), those of them unlocked,
// and each call stack of the unlocked ones as module+offset frames, which
// tests/support/lualock/check.sh turns into source lines.
//
// Built without the sanitizers: it runs inside their programs, whose runtime comes
// first in the preload list.
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define LUA_COMPAT_ALL
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr int kMaxFrames = 24;
constexpr int kMaxStacks = 1024;

struct SStack {
  uint64_t hash;
  uint64_t calls;
  const char* function;  // the first API function called from it
  int frames;
  void* frame[kMaxFrames];
};

struct STally {
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> whileLockExists{0};
  // Of those, the ones the program's main thread made (the thread that had no lock to
  // take before the fix): a run where it made none has not checked it.
  std::atomic<uint64_t> mainThreadWhileLockExists{0};
  std::atomic<uint64_t> unlocked{0};
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  SStack stacks[kMaxStacks];
  int stackCount = 0;
  uint64_t stacksDropped = 0;
  std::atomic<bool> probeMissing{false};
};
STally g_tally;

using ProbeFn = int (*)();
std::atomic<ProbeFn> g_probe{nullptr};
std::atomic<bool> g_probeLooked{false};

ProbeFn Probe() {
  if (!g_probeLooked.load(std::memory_order_acquire)) {
    g_probe.store(reinterpret_cast<ProbeFn>(dlsym(RTLD_DEFAULT, "hm_lua_lock_state")),
                  std::memory_order_release);
    g_probeLooked.store(true, std::memory_order_release);
  }
  return g_probe.load(std::memory_order_acquire);
}

bool OnMainThread() {
  static thread_local const bool main = syscall(SYS_gettid) == getpid();
  return main;
}

// The thread is inside the tally's own work (backtrace may reach code that calls Lua
// only in theory; the guard keeps the checker out of its own way).
thread_local bool t_inside = false;

void Record(const char* function) {
  void* frames[kMaxFrames + 2];
  t_inside = true;
  const int count = backtrace(frames, kMaxFrames + 2);
  t_inside = false;
  // The first two frames are the checker's own; the stand-in of the API function, which
  // names the call, comes next (or is one of them when inlined).
  const int skip = count > 2 ? 2 : count;
  uint64_t hash = 1469598103934665603ull;
  for (int i = skip; i < count; ++i) {
    hash ^= reinterpret_cast<uintptr_t>(frames[i]);
    hash *= 1099511628211ull;
  }
  pthread_mutex_lock(&g_tally.mutex);
  SStack* found = nullptr;
  for (int i = 0; i < g_tally.stackCount; ++i) {
    if (g_tally.stacks[i].hash == hash) {
      found = &g_tally.stacks[i];
      break;
    }
  }
  if (!found && g_tally.stackCount < kMaxStacks) {
    found = &g_tally.stacks[g_tally.stackCount++];
    found->hash = hash;
    found->calls = 0;
    found->function = function;
    found->frames = count - skip;
    std::memcpy(found->frame, frames + skip, sizeof(void*) * static_cast<size_t>(count - skip));
  }
  if (found) {
    ++found->calls;
  } else {
    ++g_tally.stacksDropped;
  }
  pthread_mutex_unlock(&g_tally.mutex);
}

void Check(const char* function) {
  if (t_inside) return;
  g_tally.calls.fetch_add(1, std::memory_order_relaxed);
  ProbeFn probe = Probe();
  if (!probe) {
    g_tally.probeMissing = true;
    return;
  }
  const int state = probe();
  if (state == 0) return;
  g_tally.whileLockExists.fetch_add(1, std::memory_order_relaxed);
  if (OnMainThread()) g_tally.mainThreadWhileLockExists.fetch_add(1, std::memory_order_relaxed);
  if (state == 1) return;
  g_tally.unlocked.fetch_add(1, std::memory_order_relaxed);
  Record(function);
}

void* Real(const char* name) {
  void* function = dlsym(RTLD_NEXT, name);
  if (!function) {
    std::fprintf(stderr, "lua lock check: %s is not in the Lua library\n", name);
    std::abort();
  }
  return function;
}

// One frame as "module+0xoffset", the offset from the module's load bias: the address
// that addr2line reads back, for a program linked at a fixed address as for a library.
void PrintFrame(FILE* out, void* address) {
  Dl_info info;
  link_map* module = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) &&
      info.dli_fname && module) {
    // One byte back: the return address may already belong to the next line.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - 1 - module->l_addr;
    const char* name = info.dli_fname[0] ? info.dli_fname : "(program)";
    std::fprintf(out, "  frame %s+0x%lx\n", name, static_cast<unsigned long>(offset));
  } else {
    std::fprintf(out, "  frame ?+%p\n", address);
  }
}

// The report's file, taken from the environment at start and taken out of it, so that a
// program this one starts (which inherits the preload) does not write over it.
const char* g_reportPath = nullptr;

__attribute__((constructor)) void TakeReportPath() {
  if (const char* path = std::getenv("HM_LUA_LOCK_REPORT")) {
    g_reportPath = strdup(path);
    unsetenv("HM_LUA_LOCK_REPORT");
  }
}

__attribute__((destructor)) void WriteReport() {
  static std::atomic<bool> written{false};
  if (written.exchange(true)) return;
  // Without a file (a program started by the checked one), only unlocked calls are told.
  if (!g_reportPath && g_tally.unlocked.load() == 0) return;
  FILE* out = g_reportPath ? std::fopen(g_reportPath, "w") : stderr;
  if (!out) return;
  // From a sanitizer's death callback the crashed thread may hold the tally's lock:
  // the stacks are then written without it rather than never.
  bool locked = false;
  for (int attempt = 0; attempt < 200 && !locked; ++attempt) {
    locked = pthread_mutex_trylock(&g_tally.mutex) == 0;
    if (!locked) usleep(1000);
  }
  std::fprintf(out, "probe %s\n",
               g_tally.probeMissing ? "missing" : (Probe() ? "found" : "not looked up"));
  std::fprintf(out, "calls %llu\n", static_cast<unsigned long long>(g_tally.calls.load()));
  std::fprintf(out, "while-lock-exists %llu\n",
               static_cast<unsigned long long>(g_tally.whileLockExists.load()));
  std::fprintf(out, "main-thread-while-lock-exists %llu\n",
               static_cast<unsigned long long>(g_tally.mainThreadWhileLockExists.load()));
  std::fprintf(out, "unlocked %llu\n", static_cast<unsigned long long>(g_tally.unlocked.load()));
  std::fprintf(out, "stacks %d\n", g_tally.stackCount);
  if (g_tally.stacksDropped)
    std::fprintf(out, "calls-from-stacks-not-kept %llu\n",
                 static_cast<unsigned long long>(g_tally.stacksDropped));
  for (int i = 0; i < g_tally.stackCount; ++i) {
    const SStack& stack = g_tally.stacks[i];
    std::fprintf(out, "stack %d: %llu calls, first %s\n", i + 1,
                 static_cast<unsigned long long>(stack.calls), stack.function);
    for (int f = 0; f < stack.frames; ++f) PrintFrame(out, stack.frame[f]);
  }
  if (locked) pthread_mutex_unlock(&g_tally.mutex);
  if (out != stderr) std::fclose(out);
}

// A sanitizer that ends the program on an error (the crash that unlocked calls lead
// to, say) skips the destructors: the tally is written from its death callback too.
__attribute__((constructor)) void WriteReportOnSanitizerDeath() {
  using SetDeathCallback = void (*)(void (*)());
  if (auto set = reinterpret_cast<SetDeathCallback>(
          dlsym(RTLD_DEFAULT, "__sanitizer_set_death_callback")))
    set(&WriteReport);
}

}  // namespace

extern "C" {

#define HM_LUA_API(Result, Name, Parameters, Arguments)                                   \
  Result Name Parameters {                                                                 \
    Check(#Name);                                                                          \
    static const auto real = reinterpret_cast<decltype(&Name)>(Real(#Name));              \
    return real Arguments;                                                                 \
  }
#include "tests/support/lualock/LuaApi.inc"
#undef HM_LUA_API

const char* lua_pushfstring(lua_State* state, const char* format, ...) {
  Check("lua_pushfstring");
  static const auto real = reinterpret_cast<decltype(&lua_pushvfstring)>(Real("lua_pushvfstring"));
  va_list arguments;
  va_start(arguments, format);
  const char* text = real(state, format, arguments);
  va_end(arguments);
  return text;
}

// As liblua's own: the place, the message, and the error raised.
int luaL_error(lua_State* state, const char* format, ...) {
  Check("luaL_error");
  static const auto where = reinterpret_cast<decltype(&luaL_where)>(Real("luaL_where"));
  static const auto push = reinterpret_cast<decltype(&lua_pushvfstring)>(Real("lua_pushvfstring"));
  static const auto concat = reinterpret_cast<decltype(&lua_concat)>(Real("lua_concat"));
  static const auto raise = reinterpret_cast<decltype(&lua_error)>(Real("lua_error"));
  va_list arguments;
  va_start(arguments, format);
  where(state, 1);
  push(state, format, arguments);
  va_end(arguments);
  concat(state, 2);
  return raise(state);
}

}  // extern "C"
