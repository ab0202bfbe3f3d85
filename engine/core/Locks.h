#pragma once
// The application's four shared critical sections. Each is used only while its
// initialised flag is set; while the flag is clear the guarded code runs unlocked
// (before the render thread has created them, and for Lua outside background loading).
#include <atomic>
#include <cstdint>

#include "platform/thread/Thread.h"

namespace vd {
namespace sys {

enum ELock : int {
  kLockRender = 0,     // render data and the render queues
  kLockEffects = 1,    // the effect-parameter store
  kLockLua = 2,        // the Lua state, while the loading thread runs
  kLockCollision = 3,  // the collision step
  kLockCount = 4
};

class CLockSet {
public:
  // Creates the section unless it exists, and sets its flag.
  void Create(int index);
  // Deletes the section when its flag is set, and clears the flag.
  void Delete(int index);
  // True when the section was entered (its flag was set).
  bool Lock(int index);
  // Leaves what this thread's Lock entered, even when the flag was cleared since (a
  // section left held would block every later entry); nothing when it entered none.
  // The render and effect sections yield when another thread waits for them, so that
  // it runs next.
  void Unlock(int index);
  bool IsInitialised(int index) const;
  void ClearFlags();
  // True while the calling thread is inside the section.
  bool HeldByThisThread(int index) const;
  // True while another thread is blocked entering the section.
  bool HasWaiters(int index) const;

private:
  friend class CScopedLock;
  void Enter(int index);
  void Leave(int index);

  plat::CriticalSection m_sections[kLockCount];
  std::atomic<uint8_t> m_initialised[kLockCount] = {};
  // The thread inside each section (its tag, see Locks.cpp), how often it entered, and
  // how many of those entries were Lock's (the rest are scoped locks'); the counts are
  // touched only by that thread while inside.
  std::atomic<const void*> m_owner[kLockCount] = {};
  int m_depth[kLockCount] = {};
  int m_lockedByHand[kLockCount] = {};
};

// The application's set; the application constructor registers its own.
void SetAppLocks(CLockSet* locks);
CLockSet* GetAppLocks();

// Scoped use of one of the application's sections.
class CScopedLock {
public:
  explicit CScopedLock(int index);
  ~CScopedLock();
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;

private:
  CLockSet* m_set;
  int m_index;
  // Leaves only what it entered, even when the flag changes meanwhile.
  bool m_entered = false;
};

}  // namespace sys
}  // namespace vd

// For a checker outside the program (a library preloaded into the test programs that
// watches every call into Lua): 0 while the application's Lua lock does not exist, 1
// when the calling thread holds it, 2 when it exists and the calling thread does not.
extern "C" int hm_lua_lock_state(void);
