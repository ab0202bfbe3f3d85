/*
 * Sends engine lines and script texts to the enabled sinks of one registered holder, found through
 * an atomic global pointer, and keeps the holder's debug-variable list behind a mutex. Without a
 * registered holder both log calls do nothing.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/crt/Crt.h"

namespace vd {
namespace utl {

namespace {
std::atomic<CLogSinkHolder*> g_holder{nullptr};
}

CLogSinkHolder::~CLogSinkHolder() {
  RemoveAllSinks();
  // Only when this holder is still the registered one, so destroying an unregistered or replaced
  // holder leaves the current one in place.
  if (g_holder.load() == this) g_holder = nullptr;
}

bool CLogSinkHolder::AddSink(ILogSink* sink) {
  if (!sink) return false;
  if (count >= kMaxSinks) {
    // AddSink owns the sink even when it fails, so a sink with no free place is deleted here.
    delete sink;
    return false;
  }
  sinks[count++] = sink;
  return true;
}

void CLogSinkHolder::RemoveAllSinks() {
  for (int i = 0; i < count; ++i) {
    delete sinks[i];
    sinks[i] = nullptr;
  }
  count = 0;
}

void CLogSinkHolder::WriteEngine(const char* text) const {
  for (int i = 0; i < count; ++i)
    if (sinks[i] && sinks[i]->enabled) sinks[i]->WriteEngine(text);
}

void CLogSinkHolder::WriteScript(const char* text) const {
  for (int i = 0; i < count; ++i)
    if (sinks[i] && sinks[i]->enabled) sinks[i]->WriteScript(text);
}

void CLogSinkHolder::AddDebugVariable(const char* name, void* address, int type, float value) {
  std::lock_guard<std::mutex> lock(m_debugLock);
  for (SDebugVariable& variable : m_debugVariables) {
    if (variable.address != address) continue;
    // The same address registered again overwrites its entry instead of adding a second one.
    variable = SDebugVariable{name, address, type, value};
    return;
  }
  m_debugVariables.push_back(SDebugVariable{name, address, type, value});
}

void CLogSinkHolder::RemoveDebugVariable(const void* address) {
  std::lock_guard<std::mutex> lock(m_debugLock);
  m_debugVariables.remove_if(
      [address](const SDebugVariable& variable) { return variable.address == address; });
}

void CLogSinkHolder::ClearDebugVariables() {
  std::lock_guard<std::mutex> lock(m_debugLock);
  m_debugVariables.clear();
}

std::vector<SDebugVariable> CLogSinkHolder::DebugVariables() const {
  std::lock_guard<std::mutex> lock(m_debugLock);
  return std::vector<SDebugVariable>(m_debugVariables.begin(), m_debugVariables.end());
}

void SetLogSinks(CLogSinkHolder* holder) { g_holder = holder; }
CLogSinkHolder* GetLogSinks() { return g_holder.load(); }

void LogPrintf(const char* format, ...) {
  CLogSinkHolder* holder = g_holder.load();
  if (!holder || !format) return;
  char buffer[CLogSinkHolder::kBufferSize];
  va_list args;
  va_start(args, format);
  int n = plat::FormatV(buffer, sizeof buffer, format, args);
  va_end(args);
  // A result below 2, including a negative one, drops the line.
  if (n < 2) return;
  holder->WriteEngine(buffer);
}

void Log(const char* text) {
  CLogSinkHolder* holder = g_holder.load();
  if (!holder || !text) return;
  holder->WriteScript(text);
}

void CConsoleLogSink::WriteScript(const char* text) {
  std::fputs(text, stderr);
  size_t n = std::strlen(text);
  // An empty text or one without a final newline gets one, so each script text ends its own line;
  // engine texts go out unchanged.
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
}

void CConsoleLogSink::WriteEngine(const char* text) { std::fputs(text, stderr); }

}  // namespace utl
}  // namespace vd
