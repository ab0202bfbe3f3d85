/*
 * Exercises CGameObjectManager through its public calls. Templates and instances are read from XML
 * files written into a temporary folder made for each test. Enable, disable, destroy and group
 * requests are queued and take effect only at ApplyQueuedRequests. Three fake components stand in
 * for game parts: a counter that records updates and restarts, a renderer the render side can
 * report as drawn, and a camera controller. A fake render thread plays the draw side of each
 * frame, so UpdatePass can be checked against real reports. Further tests check that destroying an
 * object clears it from queued events and timers.
 */
#include "engine/objects/GameObjectManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/EngineNames.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/Camera.h"
#include "engine/objects/ComponentKeys.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/Transform.h"
#include "platform/thread/Thread.h"
#include "tests/support/LuaFixture.h"

namespace vd {
namespace obj {
namespace {

// Counts its updates; its SetEnabled(false) may ask for its object to be
// enabled again, the way an "OnEnd" handler can.
class CCounter : public CComponent<CCounter> {
public:
  // The factory registers the class under this name. The instance file's lower-case 'ccounter'
  // still reaches this component, which is how 'a' ends up with value 5.
  static const CStringHash& GetClassName() {
    static const CStringHash name("CCounter");
    return name;
  }
  // Only the live component calls Reset on destruction; the checkpoint copy made for each slot
  // skips it.
  ~CCounter() override {
    if (!IsCheckPointCopy()) Reset();
  }
  // Reads only the 'value' key, compared by hash, and ignores the others. The template's keys and
  // the instance's override both pass through here, in that order, so the instance's value is the
  // one that stays.
  void Load(rapidxml::xml_node<>* element) override {
    ForEachKey(element, [this](const CKey& key) {
      if (key.NameHash() == ComputeHash("value")) value = key.Int();
    });
  }
  bool HasContent() override { return true; }
  bool Update(float) override {
    ++updates;
    return true;
  }
  // When requestOnDisable is set and there is an owner, this asks the owner to be enabled before
  // the base class disables the component. The destroy test uses it to make a request while the
  // object is being destroyed.
  void SetEnabled(bool enabled, bool fromCheckPoint) override {
    if (!enabled && requestOnDisable && GetOwner()) GetOwner()->RequestEnable(true);
    IComponent::SetEnabled(enabled, fromCheckPoint);
  }
  // Counted so the group-restart test can see that Restart reached every object of the group, the
  // disabled one included.
  void Restart() override { ++restarts; }
  bool Init() override { return true; }
  void Reset() override {}

  // value is loaded from XML. updates counts Update calls and is how the pass tests tell which
  // objects a pass reached.
  int value = 0;
  int updates = 0;
  int restarts = 0;
  bool requestOnDisable = false;
};

// A renderer as the render side sees it: drawn flag and content.
class CFakeRenderer : public CComponent<CFakeRenderer, IRendererComponent> {
public:
  // Registered under the renderer's class name, so the 'drawn' template's CRenderer entry builds
  // this fake, which the tests reach with Part<CFakeRenderer>.
  static const CStringHash& GetClassName() { return SH_CRenderer; }
  void Load(rapidxml::xml_node<>*) override {}
  bool HasContent() override { return true; }
  bool Update(float) override {
    ++updates;
    return true;
  }
  bool Init() override { return true; }
  void Reset() override {}
  // The fake render thread skips renderers that answer false. The manager then updates such an
  // object together with the plain ones instead of waiting for a report.
  bool IsRegistered() const override { return registered; }
  int updates = 0;
  bool registered = true;
};

// Its family type is the camera controller, so its object is updated by UpdateCameraObjects and
// not by UpdatePass.
class CFakeController : public CComponent<CFakeController> {
public:
  static const CStringHash& GetClassName() {
    static const CStringHash name("CFakeController");
    return name;
  }
  // Only the family differs from the class name; the manager sorts objects into passes by family.
  const CStringHash& GetFamilyType() const override { return SH_CCameraController; }
  void Load(rapidxml::xml_node<>*) override {}
  bool HasContent() override { return true; }
  bool Update(float) override {
    ++updates;
    return true;
  }
  bool Init() override { return true; }
  void Reset() override {}
  int updates = 0;
};

// Four templates, two of them named 'counter'. The first one stays and the second is logged as
// already loaded, which leaves 3 templates. CNoSuchThing is skipped with a log line, and the rest
// of its template still loads.
constexpr const char* kTemplates =
    "<GameObjectTemplate name='counter'>"
    "  <Component name='CCounter'><key name='value' value='1'/></Component>"
    "  <Component name='CNoSuchThing'/>"
    "</GameObjectTemplate>"
    "<GameObjectTemplate name='counter'>"
    "  <Component name='CCounter'><key name='value' value='99'/></Component>"
    "</GameObjectTemplate>"
    "<GameObjectTemplate name='drawn'>"
    "  <Component name='CTransform'/><Component name='CRenderer'/><Component name='CCounter'/>"
    "</GameObjectTemplate>"
    "<GameObjectTemplate name='camera'>"
    "  <Component name='CTransform'/><Component name='CCamera'/>"
    "  <Component name='CFakeController'/>"
    "</GameObjectTemplate>";

// 'ghost' names a missing template and is skipped, so the five objects that load take ids 0 to 4
// in file order. 'b' starts disabled, and 'a' overrides the counter's value.
constexpr const char* kInstances =
    "<GameObject name='a' GameObjectTemplate='counter'>"
    "  <Component name='ccounter'><key name='value' value='5'/></Component>"
    "</GameObject>"
    "<GameObject name='ghost' GameObjectTemplate='missing'/>"
    "<GameObject name='b' GameObjectTemplate='counter' enabled='0'/>"
    "<GameObject name='cam' GameObjectTemplate='camera'/>"
    "<GameObject name='d1' GameObjectTemplate='drawn'/>"
    "<GameObject name='d2' GameObjectTemplate='drawn'/>";

// Each test gets a fresh manager with the object factories plus the three fakes registered, and a
// folder of its own for the XML files.
class ObjectManager : public test::LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    evn::InitEngineEventTypes();
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/hm_objects_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    RegisterObjectComponentFactories(manager.componentFactories);
    utl::RegisterFactoryMaker<CCounter, IComponent>(manager.componentFactories);
    utl::RegisterFactoryMaker<CFakeRenderer, IComponent>(manager.componentFactories);
    utl::RegisterFactoryMaker<CFakeController, IComponent>(manager.componentFactories);
    // Init runs after every factory is registered.
    ASSERT_TRUE(manager.Init());
  }
  void TearDown() override {
    // The manager is cleared before the folder and the Lua fixture go away.
    manager.Clear();
    std::system(("rm -rf " + dir).c_str());
    LuaFixture::TearDown();
  }

  // The ofstream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the manager reads it.
  std::string Write(const char* name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // Templates are loaded before instances, which name them. The ApplyQueuedRequests that follows
  // is what brings objects marked enabled up in the tests below.
  void LoadLevel() {
    ASSERT_TRUE(manager.LoadTemplates(Write("t.xml", kTemplates).c_str()));
    ASSERT_EQ(manager.LoadInstances(Write("i.xml", kInstances).c_str(), "", true), 0);
    manager.ApplyQueuedRequests();
  }
  // Returns null for a name that no object has.
  CGameObject* Object(const char* name) { return manager.GetGameObjectByName(CStringHash(name)); }
  template <class T>
  T* Part(const char* name) {
    CGameObject* object = Object(name);
    return object ? object->GetComponent<T>() : nullptr;
  }

  CGameObjectManager manager;
  std::string dir;
};

TEST_F(ObjectManager, LoadsTemplatesAndInstancesIntoNumberedGroups) {
  LoadLevel();
  // The first template of a name stays; unknown classes are skipped by name.
  EXPECT_TRUE(Logged("counter is already loaded"));
  EXPECT_TRUE(Logged("unknown component class CNoSuchThing"));
  EXPECT_TRUE(Logged("template missing not found"));
  // Three templates remain: the duplicate 'counter' is refused.
  EXPECT_EQ(manager.GetTemplateCount(), 3u);

  // The skipped instance takes no id; each object takes exactly one.
  ASSERT_EQ(manager.GetObjectCount(), 5u);
  const char* names[] = {"a", "b", "cam", "d1", "d2"};
  // Each id from 0 to 4 maps to the object in file order. Every component slot has its owner set
  // and a checkpoint copy.
  for (int id = 0; id < 5; ++id) {
    CGameObject* object = manager.GetGameObjectById(id);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetNameText(), names[id]);
    EXPECT_EQ(object->GetGroup(), 0);
    EXPECT_EQ(object->GetManager(), &manager);
    for (int slot = 0; slot < object->GetComponentCount(); ++slot) {
      IComponent* component = object->GetComponentAt(slot);
      ASSERT_NE(component, nullptr);
      EXPECT_EQ(component->GetOwner(), object);
      ASSERT_NE(component->GetCheckPointCopy(), nullptr);
    }
  }
  // 5 is the instance's key; 'b' has no override and keeps the template's 1.
  EXPECT_EQ(Part<CCounter>("a")->value, 5);  // the instance's key over the template's
  EXPECT_EQ(Part<CCounter>("b")->value, 1);
  // Only CCounter is left in 'a', because the template's CNoSuchThing was skipped.
  EXPECT_EQ(Object("a")->GetComponentCount(), 1);
  EXPECT_TRUE(Object("a")->IsEnabled());
  EXPECT_FALSE(Object("b")->IsEnabled());

  std::vector<CGameObject*> found;
  // Looking up 'DRAWN' finds the 'drawn' objects, so template names are not case sensitive; d1
  // comes back first.
  manager.GetGameObjectsByTemplate(CStringHash("DRAWN"), found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], Object("d1"));
  found.clear();
  manager.GetGameObjectsWithComponent(SH_CCamera, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], Object("cam"));
  EXPECT_EQ(Object("nobody"), nullptr);
  // An id past the last object gives null.
  EXPECT_EQ(manager.GetGameObjectById(77), nullptr);

  // The second file is group 1; ids go on.
  EXPECT_EQ(manager.LoadInstances(Write("j.xml", "<GameObject name='c' GameObjectTemplate='counter'/>").c_str(), "", false), 1);
  // Ids continue from the first file: 5 objects there, so c takes 5.
  EXPECT_EQ(Object("c")->GetId(), 5);
  EXPECT_EQ(Object("c")->GetGroup(), 1);
  manager.ApplyQueuedRequests();
  // Loaded with false as the last argument, c stays disabled even after the queue is applied.
  EXPECT_FALSE(Object("c")->IsEnabled());
  // Two renderable objects: the ring holds them plus its gap.
  EXPECT_EQ(manager.GetRingLength(), 3u);
}

// "enabled" is on for any number but 0: atoi wrapped 4294967296 to 0.
TEST_F(ObjectManager, EnabledPastTheIntRangeIsOn) {
  // The template says 4294967296 and w2 overrides it with -4294967296. Both are read as on, and
  // only w3's literal 0 turns an object off.
  ASSERT_TRUE(manager.LoadTemplates(
      Write("t.xml", "<GameObjectTemplate name='wide' enabled='4294967296'>"
                     "<Component name='CCounter'/></GameObjectTemplate>")
          .c_str()));
  ASSERT_EQ(manager.LoadInstances(
                Write("i.xml", "<GameObject name='w1' GameObjectTemplate='wide'/>"
                               "<GameObject name='w2' GameObjectTemplate='wide' enabled='-4294967296'/>"
                               "<GameObject name='w3' GameObjectTemplate='wide' enabled='0'/>")
                    .c_str(),
                "", true),
            0);
  manager.ApplyQueuedRequests();
  EXPECT_TRUE(Object("w1")->IsEnabled());
  EXPECT_TRUE(Object("w2")->IsEnabled());
  EXPECT_FALSE(Object("w3")->IsEnabled());
}

// Three ways a file fails: 'missing' is never written, 'empty' holds no text, and 'malformed' is
// cut off mid-tag.
TEST_F(ObjectManager, BadFilesCreateNothingAndKeepTheGroupCounter) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {{"missing", ""}, {"empty", ""}, {"malformed", "<GameObjectTemplate name='x'><oops"}};
  // For each bad file, LoadTemplates returns false and LoadInstances returns 0 without creating
  // anything. No group number is used up, so the next good file is still group 0.
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.what + ".xml";
    if (std::string(c.what) != "missing") Write((std::string(c.what) + ".xml").c_str(), c.text);
    EXPECT_FALSE(manager.LoadTemplates(path.c_str())) << c.what;
    EXPECT_EQ(manager.LoadInstances(path.c_str(), "", true), 0) << c.what;
  }
  EXPECT_EQ(manager.GetTemplateCount(), 0u);
  EXPECT_EQ(manager.GetObjectCount(), 0u);
  // The malformed file is the one that produces this log line.
  EXPECT_TRUE(Logged("is not valid XML"));
  // The first file that reads is still group 0.
  ASSERT_TRUE(manager.LoadTemplates(Write("t.xml", kTemplates).c_str()));
  EXPECT_EQ(manager.LoadInstances(Write("i.xml", kInstances).c_str(), "", true), 0);
}

TEST_F(ObjectManager, EnableThenDisableInOneFrameLeavesTheObjectDisabled) {
  LoadLevel();
  // Requests for one object apply in order, so disable, enable, disable leaves it disabled. The
  // request for an unknown name changes nothing.
  manager.DisableObject("a");
  manager.EnableObject("a");
  manager.DisableObject("a");
  manager.EnableObject("no such object");
  EXPECT_TRUE(Object("a")->IsEnabled());  // nothing changes before the next frame
  manager.ApplyQueuedRequests();
  EXPECT_FALSE(Object("a")->IsEnabled());

  // Components follow the same queue.
  manager.EnableObject("a");
  // A disabled component does not disable its object.
  manager.DisableComponent("a", "CCounter");
  manager.ApplyQueuedRequests();
  EXPECT_TRUE(Object("a")->IsEnabled());
  EXPECT_FALSE(Part<CCounter>("a")->IsEnabled());
}

TEST_F(ObjectManager, DestroyDropsPendingRequestsAndCommitsOnce) {
  LoadLevel();
  int commits = 0;
  // The callback counts how often the manager commits render data.
  manager.SetCommitRenderData([&commits] { ++commits; });
  CGameObject* a = Object("a");
  // The enable that this component's SetEnabled(false) requests during destruction must not bring
  // the object back.
  Part<CCounter>("a")->requestOnDisable = true;  // asks for an enable while it is destroyed
  manager.DisableObject("a");
  manager.EnableComponent("a", "CCounter");
  // One ApplyQueuedRequests destroys 'a' once, finds nothing for the second request or for the
  // unknown id 1234, drops the pending disable and component enable, and commits once.
  manager.QueueDestroy(a->GetId());
  manager.QueueDestroy(a->GetId());  // twice: the second finds nothing
  manager.QueueDestroy(1234);
  manager.ApplyQueuedRequests();
  EXPECT_EQ(Object("a"), nullptr);
  EXPECT_EQ(manager.GetObjectCount(), 4u);
  EXPECT_EQ(commits, 1);
  // The request made during the destroy went with the object.
  manager.ApplyQueuedRequests();
  // With nothing left to change, this apply and pass add no further commit.
  manager.UpdatePass(0.1f);
  EXPECT_EQ(commits, 1);
}

// An event queued for others may name an object destroyed before it is delivered: it
// then reaches its handlers without it, never with the freed object. Events and timers
// addressed to the destroyed object go undelivered.
const CStringHash kForgetName("forget");

TEST_F(ObjectManager, QueuedEventsForgetADestroyedObjectAndDropThoseAddressedToIt) {
  LoadLevel();
  evn::InitGameEventTypes();
  evn::CEventManager events;
  ASSERT_TRUE(events.Init());
  CGameObject* a = Object("a");
  CGameObject* b = Object("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Builds a contact addressed to target, naming other as its other side.
  auto contact = [](CGameObject* target, CGameObject* other) {
    return evn::CEventCollisionEnter::New(target, other, "logic", "logic", "zone", "body",
                                          plat::Vec3(), plat::Vec3(), 0.0f);
  };
  // enter, stay and exit are broadcasts with no target. Only their other side names an object.
  auto* enter = evn::CEventCollisionEnter::New(nullptr, a, "logic", "logic", "zone", "body",
                                               plat::Vec3(), plat::Vec3(), 0.0f);
  auto* stay = evn::CEventCollisionStay::New(nullptr, b, "logic", "logic", "zone", "body",
                                             plat::Vec3(), plat::Vec3(), 0.0f);
  auto* exit = evn::CEventCollisionExit::New(nullptr, a, "logic", "logic", "zone", "body");
  // The attack and shock-wave events name their attacker, a or b, without being addressed to
  // anyone.
  auto* attackByA = evn::CEventEnemyAttack::New(a, 10, 0.0f, 2.0f, 30.0f, kForgetName);
  auto* attackByB = evn::CEventEnemyAttack::New(b, 10, 0.0f, 2.0f, 30.0f, kForgetName);
  auto* waveByA = evn::CEventShockWave::New(a, kForgetName, plat::Vec3(), 5.0f, 5.0f, 10);
  auto* waveByB = evn::CEventShockWave::New(b, kForgetName, plat::Vec3(), 5.0f, 5.0f, 10);
  // Addressed to b while naming a, so it stays queued after a is destroyed but must lose its
  // reference to a.
  auto* toB = contact(b, a);
  auto* reachedB = evn::CEventReachPos::New();
  reachedB->target = b;
  // Each field that names an object, and whom it should name once `a` is gone.
  struct SNamed {
    const char* what;
    std::function<const void*()> field;
    const void* after;
  };
  // Every field that named a must read null afterwards, and those naming b must still hold b.
  const SNamed named[] = {
      {"contact's other side", [=] { return enter->sides.otherObject; }, nullptr},
      {"exit's other side", [=] { return exit->sides.otherObject; }, nullptr},
      {"stay's other side", [=] { return stay->sides.otherObject; }, b},
      {"contact for b", [=] { return toB->sides.otherObject; }, nullptr},
      {"attack by a", [=] { return attackByA->attacker; }, nullptr},
      {"attack by b", [=] { return attackByB->attacker; }, b},
      {"wave by a", [=] { return waveByA->attackerObject; }, nullptr},
      {"wave by b", [=] { return waveByB->attackerObject; }, b},
  };
  for (evn::IEvent* event : std::initializer_list<evn::IEvent*>{
           enter, stay, exit, attackByA, attackByB, waveByA, waveByB, toB, reachedB})
    events.PostEvent(event);
  // Addressed to `a`: a contact, a path's progress and a timer.
  auto* reachedA = evn::CEventReachPos::New();
  reachedA->target = a;
  // Two queued events and one timer are addressed to a; a second timer is for b.
  events.PostEvent(contact(a, b));
  events.PostEvent(reachedA);
  events.AddTimerEvent(kForgetName, 1.0f, a, "", 0);
  events.AddTimerEvent(kForgetName, 1.0f, b, "", 0);
  // The count is taken before the destroy, so the check below sees exactly what the destroy
  // removed.
  const size_t pending = events.PendingCount();

  manager.QueueDestroy(a->GetId());
  manager.ApplyQueuedRequests();
  ASSERT_EQ(Object("a"), nullptr);
  for (const SNamed& n : named) EXPECT_EQ(n.field(), n.after) << n.what;
  // Only the two events addressed to a leave the queue, because broadcasts that merely name a
  // stay.
  EXPECT_EQ(events.PendingCount(), pending - 2) << "the contact and the progress for a go";
  EXPECT_EQ(events.TimerCount(), 1u) << "b's timer stays";
  // Releases the events and timers still queued, since this event manager is local to the test.
  events.Clear();
}

// The same while the manager delivers: what is dropped for an object destroyed by a
// handler leaves a hole in the walk, which goes on past it.
class CDestroyOnEvent : public evn::IEventListener {
public:
  // Counts every call. The first call that has a victim destroys it right away, inside delivery,
  // by queueing and applying, then clears victim so later calls only count.
  void HandleEvent(evn::IEvent*) override {
    ++calls;
    if (victim < 0) return;
    manager->QueueDestroy(victim);
    manager->ApplyQueuedRequests();
    victim = -1;
  }
  CGameObjectManager* manager = nullptr;
  int victim = -1;
  int calls = 0;
};

TEST_F(ObjectManager, AnObjectDestroyedDuringDeliveryLeavesTheRestOfTheWalkToGoOn) {
  LoadLevel();
  evn::CEventManager events;
  ASSERT_TRUE(events.Init());
  CDestroyOnEvent destroyer;
  destroyer.manager = &manager;
  events.AddListener(&destroyer, evn::CEventTimer::s_type);
  events.AddListener(&destroyer, evn::CEventCollisionEnter::s_type);
  auto broadcast = [] {
    return evn::CEventCollisionEnter::New(nullptr, nullptr, "logic", "logic", "zone", "body",
                                          plat::Vec3(), plat::Vec3(), 0.0f);
  };

  // A broadcast contact whose handler destroys `a`, a contact addressed to `a`, and
  // another broadcast.
  destroyer.victim = Object("a")->GetId();
  // First broadcast: the handler destroys a (1 call). The contact addressed to a is then dropped
  // with no call, and the second broadcast gives 2 calls.
  events.PostEvent(broadcast());
  events.PostEvent(evn::CEventCollisionEnter::New(Object("a"), nullptr, "logic", "logic",
                                                  "zone", "body", plat::Vec3(), plat::Vec3(),
                                                  0.0f));
  events.PostEvent(broadcast());
  events.Update(0.0f);
  EXPECT_EQ(Object("a"), nullptr);
  EXPECT_EQ(destroyer.calls, 2);
  EXPECT_EQ(events.PendingCount(), 0u);

  // Timers due together: the first destroys `b`, the second is b's, the third is
  // another broadcast; a fourth is not due yet.
  destroyer.victim = Object("b")->GetId();
  // Three timers fall due in the 0.1 update. The first destroys b (3 calls), b's own timer is
  // dropped, and the third is delivered (4 calls). The 5 s timer is left waiting.
  events.AddTimerEvent(kForgetName, 0.0f, nullptr, "", 0);
  events.AddTimerEvent(kForgetName, 0.0f, Object("b"), "", 0);
  events.AddTimerEvent(kForgetName, 0.0f, nullptr, "", 0);
  events.AddTimerEvent(kForgetName, 5.0f, nullptr, "", 0);
  events.Update(0.1f);
  EXPECT_EQ(Object("b"), nullptr);
  EXPECT_EQ(destroyer.calls, 4);
  EXPECT_EQ(events.TimerCount(), 1u) << "the timer not yet due still waits";
  events.Clear();
}

TEST_F(ObjectManager, GroupsDisableEnablePauseAndResume) {
  LoadLevel();
  // Disabling group 0 turns off all five objects.
  manager.DisableObjectGroup(0);
  manager.ApplyQueuedRequests();
  for (int id = 0; id < 5; ++id) EXPECT_FALSE(manager.GetGameObjectById(id)->IsEnabled());

  // Enabling a group restores only the objects enabled at start.
  manager.EnableObjectGroup(0);
  manager.ApplyQueuedRequests();
  EXPECT_TRUE(Object("a")->IsEnabled());
  EXPECT_FALSE(Object("b")->IsEnabled());  // not enabled at start: stays off
  EXPECT_TRUE(Object("cam")->IsEnabled());

  // A paused group is skipped by both the camera pass and UpdatePass; after resuming, each object
  // gets one update from its own pass.
  manager.PauseObjectGroup(0);
  manager.UpdateCameraObjects(0.1f);
  manager.UpdatePass(0.1f);
  EXPECT_EQ(Part<CCounter>("a")->updates, 0);
  EXPECT_EQ(Part<CFakeController>("cam")->updates, 0);
  manager.ResumeObjectGroup(0);
  manager.UpdateCameraObjects(0.1f);
  manager.UpdatePass(0.1f);
  EXPECT_EQ(Part<CCounter>("a")->updates, 1);
  EXPECT_EQ(Part<CFakeController>("cam")->updates, 1);

  // Restart does not wait for ApplyQueuedRequests and reaches disabled objects as well.
  manager.RestartObjectGroup(0);  // at once
  EXPECT_EQ(Part<CCounter>("a")->restarts, 1);
  EXPECT_EQ(Part<CCounter>("b")->restarts, 1);

  // After the whole group is destroyed the count is 0, yet the next object still takes id 5.
  manager.DestroyObjectGroup(0);
  manager.ApplyQueuedRequests();
  EXPECT_EQ(manager.GetObjectCount(), 0u);
  // Ids are not reused.
  EXPECT_EQ(manager.LoadInstances(Write("j.xml", "<GameObject name='c' GameObjectTemplate='counter'/>").c_str(), "", true), 1);
  EXPECT_EQ(Object("c")->GetId(), 5);
}

TEST_F(ObjectManager, EachPassUpdatesItsOwnObjects) {
  LoadLevel();
  // Camera-controller objects before dispatch only.
  manager.UpdateCameraObjects(0.1f);
  EXPECT_EQ(Part<CFakeController>("cam")->updates, 1);
  manager.UpdatePass(0.1f);
  EXPECT_EQ(Part<CFakeController>("cam")->updates, 1);
  EXPECT_EQ(Part<CCounter>("a")->updates, 1);
  EXPECT_EQ(Part<CCounter>("b")->updates, 0);  // disabled
  // Without a render side nothing reports the drawn objects.
  EXPECT_EQ(Part<CCounter>("d1")->updates, 0);

  // A destroyed camera object is not updated in the next frame.
  manager.QueueDestroy(Object("cam")->GetId());
  manager.ApplyQueuedRequests();
  manager.UpdateCameraObjects(0.1f);
  EXPECT_EQ(Object("cam"), nullptr);
}

// The render thread's side of a frame: after "RenderBegin" it reports each drawn
// renderer and then marks its pass finished.
class CFakeRenderThread {
public:
  // The thread attaches itself as the render side. On each Begin it sets drawn and calls
  // NotifyRendered for every registered renderer of the given objects, then calls
  // MarkRenderPassFinished. The constructor spins until the attach is visible, so the first frame
  // already has a render side.
  CFakeRenderThread(CGameObjectManager& manager, std::vector<CGameObject*> drawn)
      : m_manager(manager), m_drawn(std::move(drawn)) {
    m_thread.Start([this] {
      m_manager.AttachRenderSide();
      for (;;) {
        // Woken by Begin or by the destructor. m_quit is checked after waking so the destructor's
        // Set ends the loop instead of drawing.
        m_begin.Wait();
        if (m_quit) break;
        for (CGameObject* object : m_drawn) {
          for (IComponent* component : object->GetRenderers()) {
            // The render side draws only what is registered with it.
            auto* renderer = static_cast<IRendererComponent*>(component);
            if (!renderer->IsRegistered()) continue;
            renderer->drawn = 1;
            object->NotifyRendered();
          }
          // Yields between objects so reports arrive spread out while the main thread's pass runs.
          plat::Yield();
        }
        m_manager.MarkRenderPassFinished();
      }
      // Detaching on exit is what makes IsRenderSideAttached false once the object is gone.
      m_manager.DetachRenderSide();
      return 0u;
    });
    while (!m_manager.IsRenderSideAttached()) plat::Yield();
  }
  // The quit flag is set before the event, so the woken thread sees it; Wait then joins the thread
  // before the members it uses are destroyed.
  ~CFakeRenderThread() {
    m_quit = true;
    m_begin.Set();
    m_thread.Wait();
  }
  void Begin() { m_begin.Set(); }

private:
  CGameObjectManager& m_manager;
  std::vector<CGameObject*> m_drawn;
  plat::Event m_begin{false, false};
  std::atomic<bool> m_quit{false};
  plat::Thread m_thread;
};

TEST_F(ObjectManager, BackgroundLoadingMergesAndRenderedObjectsFollowTheDraw) {
  ASSERT_TRUE(manager.LoadTemplates(Write("t.xml", kTemplates).c_str()));
  const std::string level = Write("i.xml", kInstances);
  const std::string more = Write("k.xml", "<GameObject name='d3' GameObjectTemplate='drawn'/>");

  // The loader thread fills the side maps; the main thread's lookups see them.
  std::atomic<int> group{-1};
  plat::Thread loader;
  ASSERT_TRUE(loader.Start([&] {
    // With background loading on, loaded objects go to side maps. GetObjectCount stays 0 while
    // lookups by name and group ids already find them, and EndBackgroundLoading merges them (5 + 1
    // = 6).
    manager.SetBackgroundLoading(true);
    manager.LoadInstances(level.c_str(), "", true);
    group = manager.LoadInstances(more.c_str(), "", true);
    return 0u;
  }));
  ASSERT_EQ(loader.Wait(5000), plat::WaitResult::Signalled);
  EXPECT_EQ(group, 1);
  EXPECT_TRUE(manager.IsBackgroundLoading());
  EXPECT_EQ(manager.GetObjectCount(), 0u);
  ASSERT_NE(Object("d3"), nullptr);
  std::vector<int> ids;
  manager.GetGroupObjectIds(0, ids);
  EXPECT_EQ(ids.size(), 5u);

  manager.EndBackgroundLoading();
  EXPECT_FALSE(manager.IsBackgroundLoading());
  EXPECT_EQ(manager.GetObjectCount(), 6u);
  // Both files were loaded in the background, and here their groups are enabled explicitly before
  // the frames.
  manager.EnableObjectGroup(0);
  manager.EnableObjectGroup(1);
  manager.ApplyQueuedRequests();
  // Three drawn objects (d1, d2, d3) plus one gap give a ring length of 4.
  EXPECT_EQ(manager.GetRingLength(), 4u);  // three drawn objects and the gap
  EXPECT_TRUE(Object("d3")->IsEnabled());

  {
    CFakeRenderThread render(manager, {Object("d1"), Object("d2"), Object("d3")});
    // Each frame applies requests, runs the camera pass, starts the draw and runs UpdatePass,
    // which must return true. Every drawn object and its renderer are then updated exactly once
    // per frame, and so are the plain a and the camera's controller.
    for (int frame = 1; frame <= 20; ++frame) {
      manager.ApplyQueuedRequests();
      manager.UpdateCameraObjects(0.016f);
      render.Begin();
      ASSERT_TRUE(manager.UpdatePass(0.016f));
      // Every drawn object once per frame, none left for the next one.
      for (const char* name : {"d1", "d2", "d3"}) {
        ASSERT_EQ(Part<CCounter>(name)->updates, frame) << name;
        ASSERT_EQ(Part<CFakeRenderer>(name)->updates, frame) << name;
      }
      ASSERT_EQ(Part<CCounter>("a")->updates, frame);
      ASSERT_EQ(Part<CFakeController>("cam")->updates, frame);
    }
    // Loading while the render side is attached leaves the ring alone until the
    // next frame's hand-off.
    manager.LoadInstances(Write("m.xml", "<GameObject name='d4' GameObjectTemplate='drawn'/>").c_str(), "", true);
    EXPECT_EQ(manager.GetRingLength(), 4u);
    manager.ApplyQueuedRequests();
    EXPECT_EQ(manager.GetRingLength(), 5u);
  }
  EXPECT_FALSE(manager.IsRenderSideAttached());
}

// A renderer with nothing registered (an animated mesh before its model exists) is
// never drawn, so never reported: its object is updated with the plain ones, and
// through the draw's reports once it has entries.
TEST_F(ObjectManager, AnObjectNoRendererOfWhichIsRegisteredIsUpdatedWithThePlainOnes) {
  LoadLevel();
  // d2's renderer now claims nothing is registered.
  Part<CFakeRenderer>("d2")->registered = false;
  // With no render side, d1 waits for a report that never comes (0 updates), while d2 is updated
  // as a plain object (1).
  manager.UpdatePass(0.1f);
  EXPECT_EQ(Part<CCounter>("d1")->updates, 0);
  EXPECT_EQ(Part<CCounter>("d2")->updates, 1);
  {
    CFakeRenderThread render(manager, {Object("d1"), Object("d2")});
    // d1 is reported every frame from frame 2 on, so it has frame - 1 updates. d2 is updated as
    // plain in frames 2 and 3, and through reports from frame 4, when it becomes registered.
    for (int frame = 2; frame <= 6; ++frame) {
      if (frame == 4) Part<CFakeRenderer>("d2")->registered = true;
      manager.ApplyQueuedRequests();
      render.Begin();
      ASSERT_TRUE(manager.UpdatePass(0.016f));
      ASSERT_EQ(Part<CCounter>("d1")->updates, frame - 1);
      ASSERT_EQ(Part<CCounter>("d2")->updates, frame) << "once a frame, either way";
    }
  }
  // A disabled object stays still whatever its renderer.
  Part<CFakeRenderer>("d2")->registered = false;
  // QueueEnable(false) disables d2, so it stays at 6 updates even though its renderer is
  // unregistered again.
  manager.QueueEnable(Object("d2"), false);
  manager.ApplyQueuedRequests();
  manager.UpdatePass(0.1f);
  EXPECT_EQ(Part<CCounter>("d2")->updates, 6);
}

TEST_F(ObjectManager, AFullRingDropsTheObjectForThatFrame) {
  LoadLevel();
  // Attached with no thread, so the test makes the reports by hand on this thread.
  manager.AttachRenderSide();
  CGameObject* d1 = Object("d1");
  CGameObject* d2 = Object("d2");
  // Capacity two: three reports keep the first two.
  for (CGameObject* object : {d1, d2, d1}) {
    static_cast<IRendererComponent*>(object->GetRenderers()[0])->drawn = 1;
    // NotifyRendered returns true and resets drawn to 0 even for the third report, for which the
    // ring has no room.
    EXPECT_TRUE(object->NotifyRendered());
    EXPECT_EQ(static_cast<IRendererComponent*>(object->GetRenderers()[0])->drawn, 0);
  }
  manager.MarkRenderPassFinished();
  // d1 was reported twice but is updated only once.
  EXPECT_TRUE(manager.UpdatePass(0.1f));
  EXPECT_EQ(Part<CCounter>("d1")->updates, 1);
  EXPECT_EQ(Part<CCounter>("d2")->updates, 1);
  manager.DetachRenderSide();
}

TEST_F(ObjectManager, ReportsOfAFrameWithoutAPassAreDroppedAtTheNextFrame) {
  LoadLevel();
  manager.AttachRenderSide();
  CGameObject* d1 = Object("d1");
  static_cast<IRendererComponent*>(d1->GetRenderers()[0])->drawn = 1;
  d1->NotifyRendered();
  manager.MarkRenderPassFinished();
  // The game skipped this frame's pass; d1 is destroyed at the next frame's start.
  manager.QueueDestroy(d1->GetId());
  manager.ApplyQueuedRequests();
  EXPECT_EQ(Object("d1"), nullptr);
  // The stale report and the stale finish are gone: this pass waits for its own.
  std::thread render([this] {
    CGameObject* d2 = Object("d2");
    static_cast<IRendererComponent*>(d2->GetRenderers()[0])->drawn = 1;
    d2->NotifyRendered();
    manager.MarkRenderPassFinished();
  });
  EXPECT_TRUE(manager.UpdatePass(0.1f));
  render.join();
  EXPECT_EQ(Part<CCounter>("d2")->updates, 1);
  manager.DetachRenderSide();
}

TEST_F(ObjectManager, AnObjectIsCompleteOnceEveryRendererWithContentIsDrawn) {
  // A bare object, built outside the manager, with two fake renderers of its own.
  CGameObject object;
  object.Release();
  auto* first = new CFakeRenderer();
  auto* second = new CFakeRenderer();
  ASSERT_TRUE(object.AddComponent(first));
  ASSERT_TRUE(object.AddComponent(second));
  object.CollectRenderers();
  first->drawn = 1;
  // One renderer drawn out of two: not complete, and the drawn flag is kept until the second
  // arrives.
  EXPECT_FALSE(object.NotifyRendered());
  EXPECT_EQ(first->drawn, 1);
  second->drawn = 1;
  // With every renderer drawn it returns true and clears both flags for the next frame.
  EXPECT_TRUE(object.NotifyRendered());
  EXPECT_EQ(first->drawn, 0);
  EXPECT_EQ(second->drawn, 0);
}

TEST_F(ObjectManager, CheckpointEventsReachEveryObject) {
  LoadLevel();
  gfx::CTransform* transform = Part<gfx::CTransform>("d1");
  transform->SetPosition(plat::Vec3(1, 2, 3));
  // A minimal event with nothing but a type, enough for the manager's HandleEvent to choose
  // between saving and loading.
  struct CEvent final : evn::IEvent {
    explicit CEvent(const CStringHash& type) : type(type) {}
    void Release() override {}
    const CStringHash& GetType() const override { return type; }
    const int* GetScriptMode() const override { return nullptr; }
    evn::IEventListener* GetTarget() const override { return nullptr; }
    bool FromLua(const luabind::object&) override { return false; }
    const char* GetName() const override { return type.c_str(); }
    luabind::object& GetLuaObject() override { return object; }
    void ToLua() override {}
    CStringHash type;
    luabind::object object;
  };
  CEvent save(SH_OnSaveCheckPoint), load(SH_OnLoadCheckPoint);
  // Saves d1 at (1, 2, 3); the move to (7, 7, 7) comes after the save.
  manager.HandleEvent(&save);
  transform->SetPosition(plat::Vec3(7, 7, 7));
  // changed is cleared so the check after the load shows that restoring the position set it again.
  transform->changed = 0;
  manager.HandleEvent(&load);
  EXPECT_EQ(transform->position, plat::Vec3(1, 2, 3));
  EXPECT_EQ(transform->changed, 1);

  // An object built after the save has nothing saved: a load leaves it as it is.
  manager.LoadInstances(
      Write("late.xml", "<GameObject name='late' GameObjectTemplate='drawn'/>").c_str(), "", true);
  manager.ApplyQueuedRequests();
  gfx::CTransform* late = Part<gfx::CTransform>("late");
  ASSERT_NE(late, nullptr);
  ASSERT_TRUE(Object("late")->IsEnabled());
  late->SetPosition(plat::Vec3(4, 5, 6));
  late->changed = 0;
  manager.HandleEvent(&load);
  EXPECT_EQ(late->position, plat::Vec3(4, 5, 6));
  EXPECT_EQ(late->changed, 0);
  EXPECT_TRUE(Object("late")->IsEnabled());
  EXPECT_EQ(transform->position, plat::Vec3(1, 2, 3));
}

TEST_F(ObjectManager, ScriptsReachTheManagerByName) {
  LoadLevel();
  // Makes GetGameObjectManager visible to Lua. Its DisableObject and DisableComponent queue like
  // the C++ calls and wait for ApplyQueuedRequests.
  RegisterObjectManagerBindings(host.GetState());
  Run("local m = GetGameObjectManager() m:DisableObject('a') m:DisableComponent('cam', 'CCamera')");
  manager.ApplyQueuedRequests();
  EXPECT_FALSE(Object("a")->IsEnabled());
  EXPECT_FALSE(Part<cam::CCamera>("cam")->IsEnabled());
  // Finds a game object as an event listener by its name, or null when the name is unknown.
  EXPECT_EQ(FindListenerByName("cam"), Object("cam"));
  EXPECT_EQ(FindListenerByName("nobody"), nullptr);
}

}  // namespace
}  // namespace obj
}  // namespace vd
