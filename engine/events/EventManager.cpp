/*
 * Collects events and timers, delivers them to subscribed listeners and Lua, and lets other
 * threads hand requests to the thread that owns the manager. Posted events go into one of two
 * queues, and Update swaps that queue into m_walking to deliver it. Immediate events and timers
 * have their own lists, and timers count down by dt during the timer phase of Update. Requests
 * from another thread wait in m_handOver and are applied by TakeHandOver, which each entry point
 * calls first. The order of listeners is kept in SListeners, and a change counter lets a delivery
 * in progress notice when a handler subscribes or unsubscribes.
 */
#include "engine/events/EventManager.h"

#include <algorithm>
#include <exception>
#include <luabind/luabind.hpp>

#include "engine/core/EngineNames.h"
#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/script/ScriptManager.h"

namespace vd {
namespace evn {

namespace {
// Starting capacity that Init reserves for each queue and timer list.
constexpr size_t kReserve = 20;

// Answers null when there is no script manager or it has no Lua state, so callers skip every Lua
// step.
lgc::CScriptManager* LiveHost() {
  lgc::CScriptManager* host = lgc::CScriptManager::GetInstance();
  return host && host->GetState() ? host : nullptr;
}

// A listener that throws does not stop the delivery to the others.
void SafeHandle(IEventListener* listener, IEvent* event) {
  // Only std::exception is caught and logged; anything else thrown still leaves this function.
  try {
    listener->HandleEvent(event);
  } catch (const std::exception& e) {
    const char* name = event->GetName();
    utl::LogPrintf("Event %s: a listener failed: %s\n", name ? name : "(unnamed)", e.what());
  }
}
}  // namespace

// Script host listener -----------------------------------------------------------

void CScriptHostListener::HandleEvent(IEvent* event) {
  lgc::CScriptManager* host = LiveHost();
  if (!host || !event) return;
  const int mode = *event->GetScriptMode();
  // Update sets m_luaHandledEvent while delivering an event whose Lua function it has already
  // called, so this check keeps that function from running twice.
  if ((mode == kScriptModeScriptsOnly || mode == kScriptModeScriptsAndListeners) &&
      !m_manager.IsLuaHandlerDone(event)) {
    sys::CScopedLock lock(sys::kLockLua);
    const char* name = event->GetName();
    if (host->HasGlobalFunction(name)) host->CallGlobalFunction(name, event->GetLuaObject());
  }
  // The checkpoint save and restore run whatever the script mode is.
  if (event->GetType() == SH_OnSaveCheckPoint) {
    host->SaveGlobals();
  } else if (event->GetType() == SH_OnLoadCheckPoint) {
    host->RestoreGlobals();
  }
}

// Manager -----------------------------------------------------------------------

CEventManager::CEventManager() : m_scriptListener(*this) {
  // This thread owns the manager until a later Init claims it.
  SetEventsThread(std::this_thread::get_id());
  SetInstance(this);
}

CEventManager::~CEventManager() {
  Clear();
  // Clear runs first, so pending events are released while the factories still exist.
  utl::DeleteFactoryMakers(factories);
  ClearInstance(this);
}

bool CEventManager::Init() {
  SetEventsThread(std::this_thread::get_id());
  Clear();
  for (auto& queue : m_queues) queue.reserve(kReserve);
  m_timers.reserve(kReserve);
  m_newTimers.reserve(kReserve);
  // Subscribe counts duplicates, so without this flag a second Init would deliver each checkpoint
  // and timer event to the script host twice.
  if (!m_scriptListenerAdded) {
    AddListener(&m_scriptListener, SH_OnSaveCheckPoint);
    AddListener(&m_scriptListener, SH_OnLoadCheckPoint);
    AddListener(&m_scriptListener, SH_OnTimer);
    m_scriptListenerAdded = true;
  }
  return true;
}

void CEventManager::ReleaseAll(std::vector<IEvent*>& events) {
  // Release may run code that posts; take the list first.
  std::vector<IEvent*> doomed;
  // Release may post back into `events`. After the swap those posts land in the emptied member and
  // not in the list being walked.
  doomed.swap(events);
  for (IEvent* event : doomed) {
    if (event) event->Release();
  }
  doomed.clear();
  // The capacity is kept only when nothing was posted during the releases; otherwise the new posts
  // stay and doomed's buffer is freed.
  if (events.empty()) events.swap(doomed);  // keep the capacity
}

template <class Vector>
void CEventManager::ReleaseTimers(Vector& timers) {
  Vector doomed;
  doomed.swap(timers);
  for (CEventTimer* timer : doomed) {
    if (timer) timer->Release();
  }
  doomed.clear();
  if (timers.empty()) timers.swap(doomed);
}

void CEventManager::Clear() {
  // Handed-over posts and timers are taken in first, so they are released as well.
  TakeHandOver();
  ReleaseAll(m_immediate);
  ReleaseAll(m_queues[0]);
  ReleaseAll(m_queues[1]);
  ReleaseTimers(m_timers);
  ReleaseTimers(m_newTimers);
  m_current = 0;
  // Whatever Update is walking goes too, once the event in hand is delivered.
  m_stopWalk = true;
  // Stops the timer walk in Update, which then releases whatever it still holds.
  m_stopTimers = true;
}

// Hand-over ---------------------------------------------------------------------

bool CEventManager::HandOverIfAway(const SHandOver& entry) {
  if (OnEventsThread()) {
    // Applying older requests before this one keeps them in the order they were asked.
    TakeHandOver();
    return false;
  }
  std::lock_guard<std::mutex> lock(m_handOverLock);
  m_handOver.push_back(entry);
  // This release store pairs with the acquire load in TakeHandOver, so the entry pushed above is
  // visible before the flag is.
  m_handedOver.store(true, std::memory_order_release);
  return true;
}

void CEventManager::TakeHandOver() {
  if (!m_handedOver.load(std::memory_order_acquire)) return;
  {
    std::lock_guard<std::mutex> lock(m_handOverLock);
    // The entries are swapped out under the lock and applied after it is freed, so other threads
    // are not blocked while they are applied.
    m_handOverTaken.swap(m_handOver);
    m_handedOver.store(false, std::memory_order_relaxed);
  }
  // Applying calls nothing outside the manager: no handler runs, nothing is taken
  // again before the list is cleared.
  for (const SHandOver& entry : m_handOverTaken) {
    switch (entry.kind) {
      case SHandOver::kPost:
        // Same queue as PostEvent, so an event from another thread is delivered in the frame after
        // it was taken in.
        m_queues[(m_current + 1) % 2].push_back(entry.event);
        break;
      case SHandOver::kImmediate:
        m_immediate.push_back(entry.event);
        break;
      case SHandOver::kTimer:
        m_newTimers.push_back(static_cast<CEventTimer*>(entry.event));
        break;
      case SHandOver::kSubscribe:
        Subscribe(entry.listener, entry.type);
        break;
      case SHandOver::kUnsubscribe:
        Unsubscribe(entry.type, entry.listener);
        break;
    }
  }
  m_handOverTaken.clear();
}

// Listeners ---------------------------------------------------------------------

void CEventManager::AddListener(IEventListener* listener, const CStringHash& type) {
  // A null listener is ignored on either thread.
  if (!listener || HandOverIfAway({SHandOver::kSubscribe, nullptr, listener, type.GetHash()}))
    return;
  Subscribe(listener, type.GetHash());
}

void CEventManager::Subscribe(IEventListener* listener, uint32_t type) {
  // operator[] creates the type's entry on the first subscription.
  SListeners& list = m_listeners[type];
  list.order.push_back(listener);
  // Duplicates are allowed. Subscribing twice gives two entries in `order` and a count of 2, so
  // the listener is called twice per event.
  ++list.subscriptions[listener];
  // Tells any delivery in progress that the lists have changed.
  ++m_listenerChanges;
}

void CEventManager::RemoveListener(const CStringHash& type, IEventListener* listener) {
  if (HandOverIfAway({SHandOver::kUnsubscribe, nullptr, listener, type.GetHash()})) return;
  Unsubscribe(type.GetHash(), listener);
}

void CEventManager::Unsubscribe(uint32_t type, IEventListener* listener) {
  auto it = m_listeners.find(type);
  if (it == m_listeners.end()) return;
  SListeners& list = it->second;
  // Only the first occurrence goes, so one RemoveListener undoes one AddListener.
  auto found = std::find(list.order.begin(), list.order.end(), listener);
  if (found == list.order.end()) return;
  list.order.erase(found);
  auto count = list.subscriptions.find(listener);
  if (--count->second == 0) list.subscriptions.erase(count);
  // An empty type entry is erased, but the catch-all entry stays.
  if (list.order.empty() && it->first != SH_event_all.GetHash()) m_listeners.erase(it);
  ++m_listenerChanges;
}

size_t CEventManager::ListenerCount(const CStringHash& type) const {
  Settle();
  auto it = m_listeners.find(type.GetHash());
  return it == m_listeners.end() ? 0 : it->second.order.size();
}

bool CEventManager::IsSubscribed(uint32_t type, const IEventListener* listener) const {
  auto it = m_listeners.find(type);
  return it != m_listeners.end() && it->second.subscriptions.count(listener) != 0;
}

void CEventManager::CallTarget(uint32_t type, IEvent* event, IEventListener* target) {
  auto it = m_listeners.find(type);
  if (it == m_listeners.end()) return;
  auto found = it->second.subscriptions.find(target);
  if (found == it->second.subscriptions.end()) return;
  // As many calls as the subscriptions at this moment; the entry may go away
  // while the target handles the event.
  const uint32_t calls = found->second;
  // With a count of 2, a target that unsubscribes once during its first call is still subscribed
  // and gets the second call. It is skipped only once it has no subscriptions left.
  const uint64_t stamp = m_listenerChanges;
  for (uint32_t i = 0; i < calls; ++i) {
    if (m_listenerChanges != stamp && !IsSubscribed(type, target)) continue;
    SafeHandle(target, event);
  }
}

void CEventManager::CallListeners(uint32_t type, IEvent* event) {
  auto it = m_listeners.find(type);
  if (it == m_listeners.end() || it->second.order.empty()) return;
  // Handlers may subscribe and unsubscribe: walk a copy, and skip a listener that
  // has left the live list since.
  if (m_depth == m_snapshots.size()) m_snapshots.emplace_back();
  std::vector<IEventListener*>& snapshot = m_snapshots[m_depth];
  snapshot.assign(it->second.order.begin(), it->second.order.end());
  // The guard lowers the depth even if an exception leaves the loop.
  struct SDepth {
    size_t& depth;
    ~SDepth() { --depth; }
  } guard{++m_depth};
  const uint64_t stamp = m_listenerChanges;
  for (IEventListener* listener : snapshot) {
    // A listener added during the walk is not in the snapshot and waits for the next event. One
    // removed entirely is skipped at each of its entries.
    if (m_listenerChanges != stamp && !IsSubscribed(type, listener)) continue;
    SafeHandle(listener, event);
  }
}

void CEventManager::Deliver(IEvent* event, bool honourTarget) {
  // A targeted event goes only to its target, and only when the caller honours targets; otherwise
  // it is broadcast.
  IEventListener* target = honourTarget ? event->GetTarget() : nullptr;
  if (target) {
    CallTarget(event->GetType().GetHash(), event, target);
    return;
  }
  // Catch-all listeners are called before the listeners of the event's own type.
  CallListeners(SH_event_all.GetHash(), event);
  CallListeners(event->GetType().GetHash(), event);
}

size_t CEventManager::PendingCount() const {
  Settle();
  return m_queues[0].size() + m_queues[1].size() + m_immediate.size();
}

size_t CEventManager::TimerCount() const {
  Settle();
  return m_timers.size() + m_newTimers.size();
}

void CEventManager::ForgetObject(const void* object, const IEventListener* listener) {
  if (!object) return;
  TakeHandOver();
  // Releases the entries from `from` on that are addressed to the listener. Only what
  // is still to be delivered goes: the event in hand finishes its delivery, which asks
  // for the target's subscriptions, gone with the object.
  auto drop = [listener](auto& list, size_t from) {
    // With a null listener nothing is dropped, but the queued events still forget the object.
    if (!listener) return;
    for (size_t i = from; i < list.size(); ++i) {
      if (list[i] && list[i]->GetTarget() == listener) {
        auto* event = list[i];
        list[i] = nullptr;
        event->Release();
      }
    }
  };
  // The lists being walked keep their places (their walks skip the holes); the others
  // close up.
  auto dropAndClose = [&drop](auto& list) {
    drop(list, 0);
    // The holes left by drop are erased in the lists no walk is holding.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  };
  dropAndClose(m_queues[0]);
  dropAndClose(m_queues[1]);
  dropAndClose(m_timers);
  dropAndClose(m_newTimers);
  // Entries before m_walkNext have already been taken, and Update releases them when its walk
  // ends.
  drop(m_walking, m_walkNext);
  drop(m_firing, m_fireNext);
  for (std::vector<IEvent*>* list : {&m_immediate, &m_queues[0], &m_queues[1], &m_walking})
    for (IEvent* event : *list)
      if (event) event->ForgetObject(object);
}

void CEventManager::PostEvent(IEvent* event) {
  if (!event || HandOverIfAway({SHandOver::kPost, event, nullptr, 0})) return;
  // The queue Update will walk next. With m_current at 0 the post goes to queue 1, and the next
  // Update sets m_current to 1 and walks queue 1.
  m_queues[(m_current + 1) % 2].push_back(event);
}

void CEventManager::QueueTimer(CEventTimer* timer) {
  if (HandOverIfAway({SHandOver::kTimer, timer, nullptr, 0})) return;
  // New timers join m_timers only at the next timer phase of Update, so a timer queued while
  // timers fire does not count down in that frame.
  m_newTimers.push_back(timer);
}

void CEventManager::DispatchEvent(IEvent* event) {
  if (event) Deliver(event, true);
}

void CEventManager::AddTimerEvent(const CStringHash& name, float delay, IEventListener* destination,
                                  const char* data, uintptr_t tag) {
  QueueTimer(CEventTimer::New(name, delay, destination, data, tag));
}

IEvent* CEventManager::CreateEvent(const CStringHash& className) {
  return utl::CreateByName(factories, className);
}

void CEventManager::CallLuaHandler(IEvent* event) {
  lgc::CScriptManager* host = LiveHost();
  if (!host) return;
  sys::CScopedLock lock(sys::kLockLua);
  const char* name = event->GetName();
  // The table is built only for a handler that exists.
  if (host->HasGlobalFunction(name)) host->CallGlobalFunction(name, event->GetLuaObject());
}

IEvent* CEventManager::MakeForScript(const char* name, const luabind::object& data) {
  CStringHash className(name);
  // A name no maker knows becomes a script-only event carrying the Lua value.
  IEvent* event = CreateEventFromLua(factories, className, data);
  if (!event) {
    CEventScriptOnly* scriptOnly = CEventScriptOnly::New();
    scriptOnly->SetData(name, data);
    event = scriptOnly;
  }
  return event;
}

void CEventManager::TriggerEvent(const char* name, const luabind::object& data) {
  PostEvent(MakeForScript(name, data));
}

void CEventManager::TriggerEventImmediate(const char* name, const luabind::object& data) {
  IEvent* event = MakeForScript(name, data);
  // Its listeners are the own thread's to call.
  if (HandOverIfAway({SHandOver::kImmediate, event, nullptr, 0})) return;
  Deliver(event, false);
  event->Release();
}

void CEventManager::TriggerEventTimer(const char* name, float delay, const char* destination) {
  TriggerEventTimerEx(name, delay, destination, "");
}

void CEventManager::TriggerEventTimerEx(const char* name, float delay, const char* destination,
                                        const char* data) {
  IEventListener* target = nullptr;
  const SEventWorldHooks& hooks = GetEventWorldHooks();
  // An empty destination, or one the hook cannot resolve, leaves the timer untargeted.
  if (destination && destination[0] && hooks.findListenerByName) {
    target = hooks.findListenerByName(destination);
  }
  CEventTimer* timer = CEventTimer::New(CStringHash(), delay, target, nullptr, 0);
  // The script's strings may be collected before the timer fires.
  timer->name = name;
  timer->name.MakeOwned();
  // A null data string is stored as an empty text.
  timer->data.Copy(data ? data : "");
  QueueTimer(timer);
}

bool CEventManager::Update(float dt) {
  TakeHandOver();
  // One at a time from the list: a handler may clear the manager, or have an object
  // the rest name forgotten.
  while (!m_immediate.empty()) {
    IEvent* event = m_immediate.front();
    m_immediate.erase(m_immediate.begin());
    Deliver(event, false);
    event->Release();
  }
  // Swapping the flipped queue into m_walking leaves that queue empty, since the previous walk
  // released m_walking's contents. Posts made during this walk go to the other queue.
  m_current = (m_current + 1) % 2;
  m_walking.swap(m_queues[m_current]);
  m_stopWalk = false;
  for (size_t i = 0; i < m_walking.size() && !m_stopWalk; ++i) {
    IEvent* event = m_walking[i];
    // This is set before delivery, so a ForgetObject called by this event's handlers drops only
    // the entries after it.
    m_walkNext = i + 1;
    if (!event) continue;  // dropped with its target
    const bool load = event->GetType() == SH_OnLoadCheckPoint;
    // A checkpoint load throws away next frame's posts and every timer, runs the world hook,
    // delivers the load event, and then ends the walk.
    if (load) {
      ReleaseAll(m_queues[(m_current + 1) % 2]);
      ReleaseTimers(m_timers);
      ReleaseTimers(m_newTimers);
      if (GetEventWorldHooks().beforeCheckPointLoad) GetEventWorldHooks().beforeCheckPointLoad();
    }
    if (!event->GetTarget()) {
      const int mode = *event->GetScriptMode();
      const bool scripted =
          mode == kScriptModeScriptsOnly || mode == kScriptModeScriptsAndListeners;
      // Untargeted scripted events call Lua first. m_luaHandledEvent then stops the script host
      // listener from repeating that call, and the previous value is restored so nested dispatches
      // unwind correctly.
      if (scripted) CallLuaHandler(event);
      IEvent* previous = m_luaHandledEvent;
      if (scripted) m_luaHandledEvent = event;
      Deliver(event, false);
      m_luaHandledEvent = previous;
    } else {
      Deliver(event, true);
    }
    if (load) break;
  }
  // Releases every event in the walk, both the delivered ones and those left behind by a stop or a
  // load.
  ReleaseAll(m_walking);
  m_walkNext = 0;

  // While paused, timers do not count down and new timers wait in m_newTimers.
  if (!m_timersPaused) {
    m_timers.insert(m_timers.end(), m_newTimers.begin(), m_newTimers.end());
    m_newTimers.clear();
    m_firing.swap(m_timers);
    m_stopTimers = false;
    for (size_t i = 0; i < m_firing.size() && !m_stopTimers; ++i) {
      CEventTimer* timer = m_firing[i];
      m_fireNext = i + 1;
      if (!timer) continue;  // dropped with its destination
      // A timer with 0.5 remaining and dt 0.3 keeps 0.2; in the next frame with dt 0.3 it reaches
      // -0.1 and fires.
      timer->remaining -= dt;
      if (timer->remaining <= 0.0f) {
        // The slot is nulled before dispatch, so neither a Clear nor a ForgetObject inside a
        // handler releases this timer a second time.
        m_firing[i] = nullptr;
        DispatchEvent(timer);
        timer->Release();
      }
    }
    if (m_stopTimers) {
      // A handler cleared the manager: the timers being walked go as well.
      ReleaseTimers(m_firing);
    } else {
      // The timers that did not fire go back to m_timers, in their old order.
      for (CEventTimer* timer : m_firing) {
        if (timer) m_timers.push_back(timer);
      }
      m_firing.clear();
    }
    m_fireNext = 0;
  }
  return true;
}

// Lua ---------------------------------------------------------------------------

namespace {
// Returns the newest instance, which may be null.
CEventManager* GetEventManagerForScripts() { return CEventManager::GetInstance(); }
}  // namespace

void RegisterEventBindings(lua_State* state) {
  luabind::module(state)[luabind::class_<CEventManager>("EventManager")
                             .def("TriggerEvent", &CEventManager::TriggerEvent)
                             .def("TriggerEventImmediate", &CEventManager::TriggerEventImmediate)
                             .def("TriggerEventTimer", &CEventManager::TriggerEventTimer)
                             .def("TriggerEventTimerEx", &CEventManager::TriggerEventTimerEx),
                         luabind::def("GetEventManager", &GetEventManagerForScripts)];
}

void PostOrRelease(IEvent* event) {
  if (!event) return;
  if (CEventManager* events = CEventManager::GetInstance()) {
    events->PostEvent(event);
  } else {
    event->Release();
  }
}

void SetSubscribed(IEventListener* listener, const CStringHash* types, size_t count, bool on,
                   uint8_t& subscribed) {
  CEventManager* events = CEventManager::GetInstance();
  // A call that asks for the state already held does nothing. Turning on twice therefore never
  // adds duplicate subscriptions.
  if (!listener || !events || (on ? subscribed != 0 : subscribed == 0)) return;
  for (size_t i = 0; i < count; ++i) {
    if (on) {
      events->AddListener(listener, types[i]);
    } else {
      events->RemoveListener(types[i], listener);
    }
  }
  subscribed = on ? 1 : 0;
}

}  // namespace evn
}  // namespace vd
