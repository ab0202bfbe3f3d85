/*
 * Two components built on the CComponent base: CTestMover reads float, int, vector and text keys
 * for one difficulty and moves along x in Update, and CTestListener counts the events it is handed
 * and subscribes its owner to a named message in Init, undoing that in Reset. Of the two, only
 * CTestMover writes its protocol calls (Init, SetEnabled, the restore hooks) to the process-wide
 * Journal. Both destructors run Reset only when the object is not a checkpoint copy, so destroying
 * a copy leaves the owner's subscription and fields alone.
 */
#pragma once
// Components for the object tests: one reads every kind of key, the other counts
// the events it is handed. Both record their protocol calls in a shared journal.
#include <string>
#include <vector>

#include "engine/core/StringHash.h"
#include "engine/events/Event.h"
#include "engine/events/EventManager.h"
#include "engine/objects/Component.h"
#include "engine/objects/ComponentKeys.h"
#include "engine/objects/GameObject.h"
#include "platform/math/Vector.h"

namespace vd {
namespace test {

// Protocol calls of every test component, in order.
inline std::vector<std::string>& Journal() {
  // A function-local static gives one vector per process, made on first call; nothing here clears
  // it, so a test must empty it itself to see only its own calls.
  static std::vector<std::string> journal;
  return journal;
}

class CTestMover : public obj::CComponent<CTestMover> {
public:
  static const CStringHash& GetClassName() {
    static const CStringHash name("CTestMover");
    return name;
  }
  ~CTestMover() override {
    if (!IsCheckPointCopy()) Reset();
  }

  void Load(rapidxml::xml_node<>* element) override {
    // Names are compared by hash and every matching branch runs, so a key that appears twice ends
    // with the later value.
    obj::ForEachKeyWithDifficulty(element, difficulty, [this](const obj::CKey& key) {
      const uint32_t name = key.NameHash();
      if (name == ComputeHash("speed")) speed = key.Float();
      if (name == ComputeHash("lives")) lives = key.Int();
      if (name == ComputeHash("position")) position = key.Vector3();
      if (name == ComputeHash("rotation")) rotation = key.Vector4();
      if (name == ComputeHash("target")) target = key.Text();
    });
  }
  bool HasContent() override { return true; }
  void SetEnabled(bool enabled, bool fromCheckPoint) override {
    Journal().push_back(std::string("SetEnabled ") + (enabled ? "1 " : "0 ") +
                        (fromCheckPoint ? "1" : "0"));
    // Forward to the base after journaling so that the enabled state still changes.
    obj::IComponent::SetEnabled(enabled, fromCheckPoint);
  }
  bool Update(float dt) override {
    // With speed 2 and dt 0.5, x moves by 1 per call.
    position.x += speed * dt;
    return true;
  }
  void OnBeforeRestore() override { Journal().push_back("OnBeforeRestore"); }
  void OnAfterRestore() override { Journal().push_back("OnAfterRestore"); }
  bool Init() override {
    Journal().push_back("Init");
    return true;
  }
  void Reset() override {
    speed = 0.0f;
    lives = 0;
    position = plat::Vec3();
    rotation = plat::Vec4();
    target.clear();
  }

  // Which difficulty's keys Load reads.
  static inline int difficulty = obj::kDifficultyNormal;

  float speed = 0.0f;
  int lives = 0;
  plat::Vec3 position;
  plat::Vec4 rotation;
  std::string target;
};

class CTestListener : public obj::CComponent<CTestListener> {
public:
  static const CStringHash& GetClassName() {
    static const CStringHash name("CTestListener");
    return name;
  }
  ~CTestListener() override {
    if (!IsCheckPointCopy()) Reset();
  }

  void HandleEvent(evn::IEvent* event) override {
    ++events;
    // A null name is stored as an empty string, so lastEvent is always a valid string.
    lastEvent = event->GetName() ? event->GetName() : "";
  }
  void Load(rapidxml::xml_node<>* element) override {
    obj::ForEachKey(element, [this](const obj::CKey& key) {
      if (key.NameHash() == ComputeHash("label")) label = key.Text();
      if (key.NameHash() == ComputeHash("listen")) listen = key.Text();
    });
  }
  // True only when at least one of the two keys was loaded with text.
  bool HasContent() override { return !label.empty() || !listen.empty(); }
  bool Update(float) override { return true; }
  // "listen" subscribes the owner to that message, as the game's components do in Init.
  bool Init() override {
    evn::CEventManager* manager = evn::CEventManager::GetInstance();
    // A non-null subscribed means the owner is already added, so a second Init adds nothing;
    // without text, an owner or a manager, no subscription is made.
    if (!listen.empty() && GetOwner() && manager && !subscribed) {
      subscribed = GetOwner();
      manager->AddListener(subscribed, CStringHash(listen.c_str()));
    }
    return true;
  }
  void Reset() override {
    evn::CEventManager* manager = evn::CEventManager::GetInstance();
    // Removal hashes the current listen text, so listen must not change between Init and Reset; it
    // is cleared only after the removal.
    if (subscribed && manager) manager->RemoveListener(CStringHash(listen.c_str()), subscribed);
    subscribed = nullptr;
    events = 0;
    label.clear();
    listen.clear();
    lastEvent.clear();
  }

  int events = 0;
  std::string label;
  std::string listen;
  evn::IEventListener* subscribed = nullptr;
  std::string lastEvent;
};

}  // namespace test
}  // namespace vd
