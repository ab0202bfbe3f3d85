#include "engine/core/Locks.h"

namespace vd {
namespace sys {

namespace {
std::atomic<CLockSet*> g_locks{nullptr};
bool Valid(int index) { return index >= 0 && index < kLockCount; }

// Each thread's own address: a section's owner is the tag of the thread inside it.
// Only that thread ever stores its tag, so a thread that reads its own tag back is
// inside, whatever the others do meanwhile.
thread_local const char t_threadTag = 0;
const void* ThisThread() { return &t_threadTag; }
}  // namespace

void CLockSet::Create(int index) {
  if (!Valid(index)) return;
  m_initialised[index] = 1;
}

void CLockSet::Delete(int index) {
  if (!Valid(index)) return;
  m_initialised[index] = 0;
}

void CLockSet::Enter(int index) {
  m_sections[index].Enter();
  if (m_depth[index]++ == 0) m_owner[index].store(ThisThread(), std::memory_order_relaxed);
}

// The logic and render threads hand each frame to one another and both take the
// render and effect sections: a release that the other one waits for yields, so
// that it enters next instead of the releasing thread taking the section back at
// once. Nothing is handed over on the Lua and collision sections, where a yield
// only delays the releasing thread.
void CLockSet::Leave(int index) {
  if (--m_depth[index] == 0) m_owner[index].store(nullptr, std::memory_order_relaxed);
  if (index == kLockRender || index == kLockEffects) {
    m_sections[index].LeaveFair();
  } else {
    m_sections[index].Leave();
  }
}

bool CLockSet::Lock(int index) {
  if (!Valid(index) || !m_initialised[index]) return false;
  Enter(index);
  ++m_lockedByHand[index];
  return true;
}

// Only what Lock entered: an Unlock paired with a Lock that found the flag clear must
// not take the entry of a scoped lock around it.
void CLockSet::Unlock(int index) {
  if (!HeldByThisThread(index) || m_lockedByHand[index] == 0) return;
  --m_lockedByHand[index];
  Leave(index);
}

bool CLockSet::IsInitialised(int index) const { return Valid(index) && m_initialised[index]; }

void CLockSet::ClearFlags() {
  for (auto& flag : m_initialised) flag = 0;
}

bool CLockSet::HeldByThisThread(int index) const {
  return Valid(index) && m_owner[index].load(std::memory_order_relaxed) == ThisThread();
}

bool CLockSet::HasWaiters(int index) const {
  return Valid(index) && m_sections[index].HasWaiters();
}

void SetAppLocks(CLockSet* locks) { g_locks = locks; }
CLockSet* GetAppLocks() { return g_locks.load(); }

CScopedLock::CScopedLock(int index) : m_set(GetAppLocks()), m_index(index) {
  if (m_set && m_set->IsInitialised(m_index)) {
    m_set->Enter(m_index);
    m_entered = true;
  }
}

CScopedLock::~CScopedLock() {
  if (m_entered) m_set->Leave(m_index);
}

}  // namespace sys
}  // namespace vd

extern "C" __attribute__((visibility("default"))) int hm_lua_lock_state(void) {
  const vd::sys::CLockSet* locks = vd::sys::GetAppLocks();
  if (!locks || !locks->IsInitialised(vd::sys::kLockLua)) return 0;
  return locks->HeldByThisThread(vd::sys::kLockLua) ? 1 : 2;
}
