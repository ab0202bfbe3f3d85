// Particle emitters, systems, followers and their manager, loaded through the
// object manager from XML as the game loads them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/EngineNames.h"
#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "engine/render/particles/Particle.h"
#include "engine/render/particles/ParticleSubSystem.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "engine/script/ScriptManager.h"
#include "platform/crt/Crt.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace ptc {
namespace {

// Collects the type name of each orb-absorbed event delivered to it, in delivery order. Any other
// event fails the dynamic_cast and leaves the list as it was.
class COrbListener : public evn::IEventListener {
public:
  void HandleEvent(evn::IEvent* event) override {
    if (auto* orb = dynamic_cast<evn::CEventOrbAbsorved*>(event)) kinds.push_back(orb->typeName.Get());
  }
  std::vector<std::string> kinds;
};

// A one-particle emitter that lives `life` seconds, re-born every `period`.
std::string Emitter(const std::string& id, const std::string& extra = "", float life = 1.0f,
                    float period = 0.5f, int number = 1) {
  // std::to_string writes six decimals, so 0.5 becomes '0.500000' inside the attribute quotes.
  auto v = [](float x) { return "'" + std::to_string(x) + "'"; };
  const std::string n = "'" + std::to_string(number) + "'";
  // Max and min of each range get the same value, so the rate and burst size are fixed rather than
  // drawn. The colour is opaque red, which the batch test reads back as red 1. `extra` lands after
  // the particle key and before the id key.
  return "<Component name='CParticleSubSystemSimple'><key name='particle_creation'>"
         "<particle_creation_rate_max value=" + v(period) + "/><particle_creation_rate_min value=" +
         v(period) + "/><particle_creation_num_max value=" + n +
         "/><particle_creation_num_min value=" + n +
         "/></key><key name='particle'><max_init_color R='1' G='0' B='0' A='1'/>"
         "<min_init_color R='1' G='0' B='0' A='1'/><max_init_lifeTime value=" + v(life) +
         "/><min_init_lifeTime value=" + v(life) + "/></key>" + extra +
         "<key name='subparticlesystem_id' value='" + id + "'/></Component>";
}

// Builds a system component: its id, its kind under ps_type_id, then one subsystem key per emitter
// id in the given order. The class name is a parameter so the follower tests can reuse it.
std::string System(const std::string& id, const std::string& kind,
                   const std::vector<std::string>& emitters, const std::string& extra = "",
                   const char* className = "CParticleSystemSimple") {
  std::string xml = std::string("<Component name='") + className + "'>";
  xml += "<key name='particlesystem_id' value='" + id + "'/>";
  xml += "<key name='ps_type_id' value='" + kind + "'/>";
  // An empty list writes no subsystem key at all, which the "none" system relies on to have no
  // content.
  for (const std::string& e : emitters) xml += "<key name='subsystem' value='" + e + "'/>";
  return xml + extra + "</Component>";
}

// Each test gets a fresh particle manager and object manager, with log output captured for Logged.
class Particles : public ::testing::Test {
protected:
  void SetUp() override {
    // `log` keeps a pointer to the same recorder that goes into the sink holder, so Logged can
    // count what it recorded.
    sinks.AddSink(log = new test::CLogRecorder());
    utl::SetLogSinks(&sinks);
    evn::InitGameEventTypes();
    obj::RegisterObjectComponentFactories(objects.componentFactories);
    RegisterParticleFactories(objects.componentFactories);
    // Loading components registers them with this manager, as the pending counts in the first test
    // show, so Init has to run before any Make.
    ASSERT_TRUE(manager.Init());
    // A fixed seed makes each test's random draws repeat from run to run.
    plat::SeedRand(1);
  }
  void TearDown() override {
    // Objects are cleared first, because clearing them is what takes their systems and emitters
    // out of the manager, as the first test checks.
    objects.Clear();
    utl::DeleteFactoryMakers(objects.componentFactories);
    for (const std::string& path : files) std::remove(path.c_str());
    utl::SetLogSinks(nullptr);
  }

  // The name joins the number of files written so far with the test name, e.g. the third file in
  // FreeSystemByKind is particles_2_FreeSystemByKind.xml, so files never collide within or across
  // tests.
  std::string Write(const std::string& text) {
    const std::string path = ::testing::TempDir() + "particles_" + std::to_string(files.size()) +
                             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".xml";
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // handed to a loader.
    std::ofstream(path) << text;
    files.push_back(path);
    return path;
  }

  // One object named `name` at `position` made of a transform and the components.
  obj::CGameObject* Make(const std::string& name, const std::string& components,
                         const plat::Vec3& position = {0, 0, 0}) {
    // Every object gets its own template holding only a transform; the instance then overrides the
    // transform's position.
    const std::string templ = "tpl_" + name;
    objects.LoadTemplates(Write("<GameObjectTemplate name='" + templ +
                                "'><Component name='CTransform'/></GameObjectTemplate>")
                              .c_str());
    // %g keeps whole numbers short, e.g. 3 is written as X='3'.
    char pos[160];
    std::snprintf(pos, sizeof pos,
                  "<Component name='CTransform'><key name='position' X='%g' Y='%g' Z='%g'/>"
                  "</Component>",
                  position.x, position.y, position.z);
    // The position transform comes before the given components inside the instance.
    objects.LoadInstances(Write("<GameObject name='" + name + "' GameObjectTemplate='" + templ +
                                "'>" + pos + components + "</GameObject>")
                              .c_str(),
                          "", false);
    // Returns null when no object of that name was loaded; Part tolerates that.
    return objects.GetGameObjectByName(CStringHash(name.c_str()));
  }

  template <class T>
  static T* Part(obj::CGameObject* object) {
    return object ? object->GetComponent<T>() : nullptr;
  }
  static IParticleSubSystem* EmitterOf(obj::CGameObject* object) {
    return Part<CParticleSubSystemSimple>(object);
  }

  // Number of recorded log messages matching `part`, as the recorder counts them.
  size_t Logged(const std::string& part) const { return log->Count(part); }

  utl::CLogSinkHolder sinks;
  test::CLogRecorder* log = nullptr;
  CParticleSysManager manager;
  obj::CGameObjectManager objects;
  std::vector<std::string> files;
};

// Loaded entries sit in a pending list until Flush, so look-ups by id see nothing before it.
// Clearing objects also drops entries that were never flushed.
TEST_F(Particles, EntriesWaitForTheFlushAndLeaveWithTheirObjects) {
  obj::CGameObject* object = Make("fx", Emitter("fx_e") + System("fx_s", "explosion", {"fx_e"}));
  ASSERT_NE(object, nullptr);
  // One system and one emitter, both still pending.
  EXPECT_EQ(manager.PendingSystemCount(), 1);
  EXPECT_EQ(manager.PendingSubSystemCount(), 1);
  // The id is not yet live, so enabling it does nothing.
  manager.EnableParticleSystem("fx_s");
  EXPECT_FALSE(Part<CParticleSystemSimple>(object)->IsActive());

  manager.Flush();
  EXPECT_EQ(manager.SystemCount(), 1);
  EXPECT_EQ(manager.PendingSystemCount(), 0);
  manager.EnableParticleSystem("fx_s");
  EXPECT_TRUE(Part<CParticleSystemSimple>(object)->IsActive());
  // An unknown id is ignored and the transform stays at the origin.
  manager.SetParticleSystemPosition("nothing", 5, 5, 5);
  EXPECT_EQ(Part<gfx::CTransform>(object)->position.x, 0.0f);
  // The move reaches the world matrix, whose fourth row holds the translation: z = 3 lands in
  // m[3][2].
  manager.SetParticleSystemPosition("fx_s", 1, 2, 3);
  EXPECT_EQ(Part<gfx::CTransform>(object)->world.m[3][2], 3.0f);

  // A second object loaded and destroyed before any flush must not come back.
  IParticleSystem* live = manager.FindSystem(CStringHash("fx_s"));
  // Lists reports whether a system is in the live map.
  EXPECT_TRUE(manager.Lists(live));
  obj::CGameObject* second = Make("fx2", Emitter("fx2_e") + System("fx2_s", "explosion", {"fx2_e"}));
  // Just loaded, so fx2_s is only pending.
  EXPECT_FALSE(manager.Lists(second->GetComponent<CParticleSystemSimple>())) << "not yet flushed";
  // Clearing the objects removes both the live fx_s and the pending fx2_s.
  objects.Clear();
  EXPECT_FALSE(manager.Lists(live)) << "gone with its object";
  EXPECT_EQ(manager.SystemCount(), 0);
  EXPECT_EQ(manager.SubSystemCount(), 0);
  // A flush after the clear brings back nothing that was pending for the destroyed object.
  manager.Flush();
  EXPECT_EQ(manager.SystemCount(), 0);
  EXPECT_EQ(manager.FindSystem(CStringHash("fx2_s")), nullptr);
}

// The loading thread links its systems to their emitters (live map, then pending)
// while the frame's commit flushes pending entries into the live map: an emitter
// that moves between the two looks must still be found.
TEST_F(Particles, AnEmitterMovingFromPendingToLiveIsFoundByTheLoadingThread) {
  // Emitters live in unique_ptrs for the whole test because the manager holds only their raw
  // pointers until Shutdown.
  std::vector<std::unique_ptr<CParticleSubSystemSimple>> emitters;
  // Up to 20 rounds of 400 registrations. The loop stops after the first round that records a
  // miss.
  constexpr int kPerRound = 400;
  std::vector<std::string> names;
  std::vector<CStringHash> ids;
  names.reserve(kPerRound);
  ids.reserve(kPerRound);
  int misses = 0;
  for (int round = 0; round < 20 && misses == 0; ++round) {
    names.clear();
    ids.clear();
    for (int i = 0; i < kPerRound; ++i) {
      emitters.push_back(std::make_unique<CParticleSubSystemSimple>());
      names.push_back("e" + std::to_string(round) + "_" + std::to_string(i));
      ids.emplace_back(names.back().c_str());
      // Each emitter is registered while pending; the Flush below moves it to the live map.
      manager.RegisterSubSystem(ids.back(), emitters.back().get());
    }
    // Written by the main thread after Flush returns; tells the loader when to stop scanning.
    std::atomic<bool> flushed{false};
    std::promise<void> looking;
    // The loader repeats full scans from the last id to the first. Any look-up that finds an
    // emitter in neither map counts as a miss.
    std::thread loader([&] {
      // Signals that scanning has begun, so the Flush below overlaps the look-ups.
      looking.set_value();
      // do-while guarantees at least one full scan even if the flush ends first.
      do {
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
          if (!manager.FindSubSystemAnywhere(*it)) ++misses;
      } while (!flushed);
    });
    looking.get_future().wait();
    manager.Flush();
    flushed = true;
    loader.join();
  }
  // `misses` is only written by the loader threads, and each was joined before this read.
  EXPECT_EQ(misses, 0);
  // Shutdown runs while the emitters vector still holds the registered objects.
  manager.Shutdown();
}

// A system is free for its kind when it is inactive, or when it is active and every one of its
// emitters has finished.
TEST_F(Particles, FreeSystemByKind) {
  // An object holds one component of a class: the two emitters live apart.
  IParticleSubSystem* first = EmitterOf(Make("a1", Emitter("a_e1")));
  IParticleSubSystem* second = EmitterOf(Make("a2", Emitter("a_e2")));
  Make("a", System("a_s", "explosion", {"a_e1", "a_e2"}));
  ASSERT_NE(second, nullptr);
  // c_s names an emitter id that no component registers.
  Make("c", System("c_s", "smoke", {"nowhere"}));
  manager.Flush();
  IParticleSystem* a = manager.FindSystem(CStringHash("a_s"));
  IParticleSystem* c = manager.FindSystem(CStringHash("c_s"));
  const CStringHash explosion("explosion");

  // The expected result for `a` under each combination of its active flag and its emitters'
  // finished flags.
  struct SCase {
    const char* what;
    bool active;
    bool firstFinished, secondFinished;
    bool free;
  } cases[] = {
      {"inactive", false, false, false, true},
      {"active, both emitting", true, false, false, false},
      {"active, only the second finished", true, false, true, false},
      {"active, both finished", true, true, true, true},
  };
  // Each case overwrites the flags, so the cases do not depend on each other's order.
  for (const SCase& k : cases) {
    a->SetActive(k.active);
    first->finished = k.firstFinished;
    second->finished = k.secondFinished;
    EXPECT_EQ(manager.GetFreeParticleSystem(explosion) == a, k.free) << k.what;
  }
  // Matched by the kind, never by the system's own id.
  EXPECT_EQ(manager.GetFreeParticleSystem(CStringHash("a_s")), nullptr);
  // Neither an unknown kind nor a system's own id matches any kind.
  EXPECT_EQ(manager.GetFreeParticleSystem(CStringHash("unknown")), nullptr);
  // An emitter id that resolves to nothing keeps an active system busy.
  c->SetActive(true);
  // With its only emitter unresolved, an active c never counts as finished. The failed look-up is
  // logged once for this call.
  EXPECT_EQ(manager.GetFreeParticleSystem(CStringHash("smoke")), nullptr);
  EXPECT_EQ(Logged("emitter nowhere not found"), 1u);

  // A second system of the kind: while the first one still emits, the second
  // serves; with both busy none does.
  IParticleSubSystem* third = EmitterOf(Make("b1", Emitter("b_e1")));
  // A second explosion system with a single emitter.
  Make("b", System("b_s", "explosion", {"b_e1"}));
  manager.Flush();
  IParticleSystem* b = manager.FindSystem(CStringHash("b_s"));
  ASSERT_NE(b, nullptr);
  a->SetActive(true);
  first->finished = second->finished = false;
  // `a` is active and still emitting, so the inactive `b` is the one returned.
  EXPECT_EQ(manager.GetFreeParticleSystem(explosion), b);
  b->SetActive(true);
  third->finished = false;
  // Both systems are active with none of their emitters finished, so nothing is free.
  EXPECT_EQ(manager.GetFreeParticleSystem(explosion), nullptr);
  third->finished = true;
  // Once b's only emitter finishes, b is free again even though it is active.
  EXPECT_EQ(manager.GetFreeParticleSystem(explosion), b);
}

// Followers move toward the player at x = 3, fade near it, and stop on arrival. Only the life_orb
// follower reports an orb event.
TEST_F(Particles, FollowerFadesOnArrivalAndReportsOrbs) {
  evn::CEventManager events;
  COrbListener listener;
  events.AddListener(&listener, SH_OnOrbAbsorved);
  // The target: no components, only the position transform.
  Make("player", "", {3.0f, 0.0f, 0.0f});
  const std::string keys =
      "<key name='gameobject_to_follow' value='player'/><key name='follower_speed' value='0.5'/>"
      "<key name='follower_acceleration' value='0'/><key name='follower_max_speed' value='1'/>"
      "<key name='fade_start_dist' value='1.0'/>";
  obj::CGameObject* life =
      Make("life", Emitter("life_e") + System("life_s", "life_orb", {"life_e"}, keys,
                                              "CParticleSystemFollower"));
  obj::CGameObject* blast =
      Make("blast", Emitter("blast_e") + System("blast_s", "explosion", {"blast_e"}, keys,
                                                "CParticleSystemFollower"));
  manager.Flush();
  for (obj::CGameObject* object : {life, blast}) {
    auto* follower = Part<CParticleSystemFollower>(object);
    // Both followers are rearmed and restarted before their first update.
    follower->Rearm();
    follower->Restart(false);
  }
  auto* orb = Part<CParticleSystemFollower>(life);
  gfx::CTransform* at = Part<gfx::CTransform>(life);
  // At 1/60 s per update the follower still advances 0.5 each step, the configured speed, so the
  // steps do not scale with dt here.
  const float dt = 1.0f / 60.0f;
  // Positions 0.5, 1.0, 1.5 and 2.0 stay farther than the fade start distance of 1.0 from x = 3
  // before the update that measures, so alpha stays 1.
  for (float expected : {0.5f, 1.0f, 1.5f, 2.0f}) {
    orb->Update(dt);
    EXPECT_NEAR(at->position.x, expected, 1e-5f);
    EXPECT_FLOAT_EQ(orb->alpha, 1.0f);
  }
  orb->Update(dt);  // measures 1.0: fades by 0.5
  EXPECT_NEAR(orb->alpha, 0.5f, 1e-5f);
  EXPECT_TRUE(orb->IsActive());
  // The next update absorbs the orb: it goes inactive and reports having arrived.
  orb->Update(dt);  // absorbed
  EXPECT_FALSE(orb->IsActive());
  EXPECT_TRUE(orb->HasArrived());
  // Further updates after arrival leave the position where it was.
  const float x = at->position.x;
  orb->Update(dt);
  EXPECT_EQ(at->position.x, x);

  auto* other = Part<CParticleSystemFollower>(blast);
  // At most ten updates; the explosion follower arrives in the same way.
  for (int i = 0; i < 10 && other->IsActive(); ++i) other->Update(dt);
  EXPECT_TRUE(other->HasArrived());
  // Queued events are delivered here. Only the life_orb kind appears, so the explosion's arrival
  // adds nothing to the list.
  events.Update(dt);
  EXPECT_EQ(listener.kinds, std::vector<std::string>{"life_orb"});
  events.RemoveListener(SH_OnOrbAbsorved, &listener);
}

// A follower whose target does not exist still waits out its delay before its emitter gets
// requests, and never moves.
TEST_F(Particles, FollowerWaitsForItsDelayAndSkipsAnAbsentTarget) {
  obj::CGameObject* object =
      Make("gas", Emitter("gas_e") +
                      System("gas_s", "gas_orb", {"gas_e"},
                             "<key name='gameobject_to_follow' value='nobody'/>"
                             "<key name='follower_speed' value='0.5'/>"
                             "<key name='follower_delay' value='2.0'/>",
                             "CParticleSystemFollower"));
  manager.Flush();
  auto* orb = Part<CParticleSystemFollower>(object);
  IParticleSubSystem* emitter = EmitterOf(object);
  orb->Rearm();
  orb->Restart(false);
  // Nineteen steps of 0.1 s total 1.9 s, short of the 2.0 s delay, so the emitter gets no request.
  for (int i = 0; i < 19; ++i) orb->Update(0.1f);
  EXPECT_EQ(emitter->updateRequest, 0) << "particles wait with the orb";
  orb->Update(0.1f);
  // The twentieth step reaches the delay, and the emitter gets one request.
  EXPECT_EQ(emitter->updateRequest, 1);
  // With no object named "nobody" there is nothing to follow, and x stays 0.
  EXPECT_EQ(Part<gfx::CTransform>(object)->position.x, 0.0f);
}

// Zone ids come from script globals and become bits 1 << (zone % 32) in the mask.
TEST_F(Particles, ZoneMaskAdmitsItsZonesOnly) {
  lgc::CScriptManager scripts;
  ASSERT_TRUE(scripts.Init());
  // zone_a = 2 and zone_b = 33 are read back when the map_zone_id keys load, so the script must
  // run first.
  ASSERT_TRUE(scripts.RunString("zone_a = 2 zone_b = 33", "zones"));
  obj::CGameObject* masked = Make("m", Emitter("m_e") + System("m_s", "k", {"m_e"}));
  obj::CGameObject* listed =
      Make("l", Emitter("l_e") + System("l_s", "k", {"l_e"},
                                        "<key name='map_zone_id' value='zone_a'/>"
                                        "<key name='map_zone_id' value='zone_b'/>"));
  auto* system = Part<CParticleSystemSimple>(masked);
  // Without map_zone_id keys the mask is -1, which has every bit set and admits every zone.
  EXPECT_EQ(system->zoneMask, -1);
  // zone 2 gives bit 2 (4) and zone 33 gives 33 % 32 = 1, bit 1 (2): 4 | 2 = 0b110.
  EXPECT_EQ(Part<CParticleSystemSimple>(listed)->zoneMask, 0b110);

  system->zoneMask = 4;
  // Mask 4 admits the zones that are 2 modulo 32: 2, 34 and 66 pass, while 0, 1, 3 and 35 fail.
  for (int zone : {0, 1, 2, 3, 34, 66, 35}) {
    manager.currentZone = zone;
    EXPECT_EQ(system->ZoneTest(), zone % 32 == 2) << zone;
  }
  system->Restart(false);
  manager.currentZone = 1;
  // Outside its zones an update does not advance the system's clock.
  system->Update(0.5f);
  EXPECT_EQ(system->elapsed, 0.0f);
  manager.currentZone = 2;
  system->Update(0.5f);
  EXPECT_EQ(system->elapsed, 0.5f);
}

// A system with a life time fades and then goes inactive. A zero life time turns both off.
TEST_F(Particles, SystemLifeFadesAndEnds) {
  obj::CGameObject* object =
      Make("f", Emitter("f_e") + System("f_s", "k", {"f_e"},
                                        "<key name='system_life_time' value='10'/>"
                                        "<key name='system_fade_time' value='8'/>"));
  auto* system = Part<CParticleSystemSimple>(object);
  system->Restart(false);
  for (int i = 0; i < 8; ++i) system->Update(1.0f);
  // After eight seconds the test pins fadeRate and alpha at 0.5 while the system is still active.
  EXPECT_FLOAT_EQ(system->fadeRate, 0.5f);
  EXPECT_FLOAT_EQ(system->alpha, 0.5f);
  EXPECT_TRUE(system->IsActive());
  // By ten seconds of updates the life time is used up.
  system->Update(1.0f);
  system->Update(1.0f);
  EXPECT_FALSE(system->IsActive());
  EXPECT_EQ(EmitterOf(object)->updateRequest, 1) << "the last live frame's request stays";

  // Without a life time nothing ends, whatever the fade time.
  system->lifeTime = 0.0f;
  // Restart after clearing lifeTime; 30 s of updates leave it active and opaque.
  system->Restart(false);
  for (int i = 0; i < 30; ++i) system->Update(1.0f);
  EXPECT_TRUE(system->IsActive());
  EXPECT_FLOAT_EQ(system->alpha, 1.0f);
}

// Emitter count is capped with one log message, rotation_order ranks become an axis order, and
// invalid orders fall back to x, y, z.
TEST_F(Particles, SubsystemCountsAndRotationOrder) {
  // Eleven emitters, in two objects (an object holds at most eleven components).
  std::vector<std::string> ids;
  std::string halves[2];
  // Ids alternate between the two holders: e0, e2 … e10 in hold0 and e1 … e9 in hold1.
  for (int i = 0; i < 11; ++i) {
    ids.push_back("e" + std::to_string(i));
    halves[i % 2] += Emitter(ids.back());
  }
  Make("hold0", halves[0]);
  Make("hold1", halves[1]);
  obj::CGameObject* none = Make("none", System("none_s", "k", {}));
  // A system listing no emitter has no content.
  EXPECT_FALSE(Part<CParticleSystemSimple>(none)->HasContent());
  obj::CGameObject* many = Make("many", System("many_s", "k", ids));
  auto* system = Part<CParticleSystemSimple>(many);
  // Eleven ids are named, but only kMaxSubSystems are kept.
  EXPECT_EQ(system->subSystemCount, kMaxSubSystems);
  EXPECT_TRUE(system->HasContent());
  EXPECT_EQ(Logged("more than 10 emitters"), 1u);

  // Each axis gets the rank at which it turns: X='3' Y='1' Z='2' means y first, z second, x last.
  obj::CGameObject* turned = Make(
      "t", System("t_s", "k", {"e0"}, "<key name='rotation_order' X='3' Y='1' Z='2'/>"
                                      "<key name='rotate_x' value='90'/>"
                                      "<key name='rotate_y' value='90'/>"
                                      "<key name='rotate_z' value='90'/>"
                                      "<key name='align' value='view_point'/>"
                                      "<key name='align' value='sideways'/>"));
  auto* t = Part<CParticleSystemSimple>(turned);
  // Stored as axis indices in turning order: y (1), z (2), x (0).
  EXPECT_EQ(t->rotationOrder[0], 1);
  EXPECT_EQ(t->rotationOrder[1], 2);
  EXPECT_EQ(t->rotationOrder[2], 0);
  // The two align keys given leave align at 0.
  EXPECT_EQ(t->align, 0);
  // A position past the int range is not read as its low bits (4294967299 as 3).
  auto* wrapped = Part<CParticleSystemSimple>(
      Make("w", System("w_s", "k", {"e0"}, "<key name='rotation_order' X='4294967299' Y='1' Z='2'/>")));
  // 4294967299 is 2^32 + 3, so cut to its low bits it would read as 3. It is refused instead, the
  // default order 0, 1, 2 stays, and the message below is logged once.
  EXPECT_EQ(wrapped->rotationOrder[0], 0);
  EXPECT_EQ(wrapped->rotationOrder[1], 1);
  EXPECT_EQ(wrapped->rotationOrder[2], 2);
  EXPECT_EQ(Logged("rotation_order needs X, Y and Z"), 1u);
  // y first: (1,0,0) -> (0,0,1); then z: unchanged; then x: (0,0,1) -> (0,-1,0).
  float x = 1, y = 0, z = 0;
  // Each axis turns by 90 degrees in the order above.
  t->RotatePosition(x, y, z);
  EXPECT_NEAR(x, 0.0f, 1e-6f);
  EXPECT_NEAR(y, -1.0f, 1e-6f);
  EXPECT_NEAR(z, 0.0f, 1e-6f);
}

// Loaded emitter values are clamped to their limits, and messages are logged for the cut cases.
TEST_F(Particles, EmitterLimits) {
  struct SCase {
    const char* what;
    std::string extra;
    // Expected population size; -1 skips the size check.
    int particles;  // -1: not checked
    float check;    // the value read
    float expected;
  };
  // Wraps the given children in a white, opaque particle key.
  auto particle = [](const std::string& children) {
    return "<key name='particle'><max_init_color R='1' G='1' B='1' A='1'/>"
           "<min_init_color R='1' G='1' B='1' A='1'/>" +
           children + "</key>";
  };
  const SCase cases[] = {
      {"rotation speed held to 6 pi", particle("<max_init_rot_speed value='2000'/>"
                                               "<min_init_rot_speed value='2000'/>"),
       -1, 0, kMaxRotationSpeed},
      {"initial scale raised to 0.01", particle("<max_init_scale value='0'/><min_init_scale value='0'/>"),
       -1, 1, 0.01f},
      {"replicate 3 adds 3 (endless: no population beyond)", particle("<replicate value='3'/>"),
       1 + 3, -1, 0},
      {"a huge replicate is cut", particle("<replicate value='100000'/>"),
       IParticleSubSystem::kMaxParticles, -1, 0},
      {"a replicate past the int range is as many as may be, not its low bits",
       particle("<replicate value='4294967297'/>"), IParticleSubSystem::kMaxParticles, -1, 0},
  };
  // Every case gets a fresh object named lim0, lim1 and so on, so ids never repeat.
  int n = 0;
  for (const SCase& k : cases) {
    const std::string name = "lim" + std::to_string(n++);
    obj::CGameObject* object = Make(name, Emitter(name + "_e", k.extra));
    IParticleSubSystem* emitter = EmitterOf(object);
    ASSERT_NE(emitter, nullptr) << k.what;
    // The clamped values are read from the last particle of the population.
    const SParticle& last = emitter->GetParticles().back();
    if (k.particles >= 0) {
      EXPECT_EQ(static_cast<int>(emitter->GetParticles().size()), k.particles) << k.what;
    }
    if (k.check == 0) {
      EXPECT_FLOAT_EQ(last.initRotationSpeed, k.expected) << k.what;
    }
    if (k.check == 1) {
      EXPECT_FLOAT_EQ(last.initScale, k.expected) << k.what;
    }
  }
  // One message each for the 100000 replicate and for the one past the int range.
  EXPECT_EQ(Logged("particles asked for; the rest dropped"), 2u);

  // Burst sizes beyond the population and winds with a zero axis.
  obj::CGameObject* wild = Make(
      "wild", "<Component name='CParticleSubSystemSimple'>"
              "<key name='particle_creation'><particle_creation_num_max value='99999999'/>"
              "<particle_creation_num_min value='-5'/></key>"
              "<key name='wind'><dir X='1' Y='0' Z='0'/></key>"
              "<key name='init_delay' max='0.25' min='0.25'/></Component>");
  IParticleSubSystem* w = EmitterOf(wild);
  // 99999999 is cut to the population limit, and -5 is raised to 0.
  EXPECT_EQ(w->numberMax, IParticleSubSystem::kMaxParticles);
  EXPECT_EQ(w->numberMin, 0);
  // A wind whose direction is (1, 0, 0) leaves wind off, while (1, 1, 1) below turns it on.
  EXPECT_EQ(w->wind, 0);
  EXPECT_FLOAT_EQ(w->initDelay, 0.25f);
  // Two messages for the two cut burst sizes.
  EXPECT_EQ(Logged("particles per burst"), 2u);
  // Burst sizes no int holds: their conversion was undefined.
  IParticleSubSystem* huge = EmitterOf(Make(
      "huge", "<Component name='CParticleSubSystemSimple'>"
              "<key name='particle_creation'><particle_creation_num_max value='1e20'/>"
              "<particle_creation_num_min value='nan'/></key></Component>"));
  // 1e20 reads as the limit and nan as 0.
  EXPECT_EQ(huge->numberMax, IParticleSubSystem::kMaxParticles);
  EXPECT_EQ(huge->numberMin, 0);
  // The count rises by one for this component.
  EXPECT_EQ(Logged("particles per burst"), 3u);
  obj::CGameObject* windy = Make(
      "windy", "<Component name='CParticleSubSystemSimple'>"
               "<key name='wind'><dir X='1' Y='1' Z='1'/></key></Component>");
  EXPECT_EQ(EmitterOf(windy)->wind, 1);

  // init_delay with max = min draws no number.
  const int before = plat::Rand();
  // Re-seeding around the load makes the next draw comparable with `before`.
  plat::SeedRand(1);
  Make("delay", "<Component name='CParticleSubSystemSimple'>"
                "<key name='init_delay' max='0.5' min='0.5'/></Component>");
  plat::SeedRand(1);
  EXPECT_EQ(plat::Rand(), before);
}

// Bursts, the request counter and the time accumulator, and how a zero-period emitter finishes.
TEST_F(Particles, EmitterBurstsLivesAndFinishes) {
  // Bursts of 2 every 0.5 s, particles living 1 s: 2 + 2 x 1 / 0.5 = 6 particles.
  obj::CGameObject* object = Make("b", Emitter("b_e", "", 1.0f, 0.5f, 2));
  IParticleSubSystem* e = EmitterOf(object);
  // Population from the formula above: 6 particles allocated at load.
  ASSERT_EQ(e->GetParticles().size(), 6u);
  e->RestartParticles(false);
  e->updateRequest = 1;
  // A requested update emits the first burst of 2 and consumes the request.
  e->UpdateParticles(0.1f);
  EXPECT_EQ(e->GetLiveParticleCount(), 2);
  EXPECT_EQ(e->updateRequest, 0);
  // Two bursts' worth of time emits one burst; the rest waits in the accumulator.
  e->updateRequest = 1;
  e->UpdateParticles(1.0f);
  EXPECT_EQ(e->GetLiveParticleCount(), 2);
  // Of the 1.0 s given, 0.6 s stays in the accumulator for later bursts.
  EXPECT_NEAR(e->accumulator, 0.6f, 1e-5f);
  // Without requests nothing moves.
  const float clock = e->elapsed;
  // updateRequest was consumed above, so this call does no work.
  e->UpdateParticles(1.0f);
  EXPECT_EQ(e->elapsed, clock);

  // A zero period finishes the emitter once nothing is live.
  obj::CGameObject* once = Make("o", Emitter("o_e", "", 0.2f, 0.0f, 1));
  IParticleSubSystem* o = EmitterOf(once);
  // A fresh zero-period emitter already reports finished before any restart.
  EXPECT_TRUE(o->IsFinished());
  // After a restart it is not both finished and showing live particles.
  o->RestartParticles(true);
  EXPECT_FALSE(o->IsFinished() && o->GetLiveParticleCount() > 0);
  // Five requested steps of 0.1 s outlast the 0.2 s life, so it finishes again.
  for (int i = 0; i < 5; ++i) {
    o->updateRequest = 1;
    o->UpdateParticles(0.1f);
  }
  EXPECT_TRUE(o->IsFinished());
}

// The render thread draws an emitter's particles under the render lock; a restart,
// an update or a placement on the main thread (a script, an effect, the object
// update pass) waits for the draw instead of changing what it reads under it.
TEST_F(Particles, RestartsUpdatesAndPlacementsWaitForTheParticleDraw) {
  // A lock set holding only the render lock is installed for the app, so the emitter and system
  // code takes the same lock the render thread holds.
  sys::CLockSet locks;
  sys::SetAppLocks(&locks);
  locks.Create(sys::kLockRender);
  obj::CGameObject* object =
      Make("d", Emitter("d_e", "", 1.0f, 0.5f, 2) + System("d_s", "burst", {"d_e"}));
  IParticleSubSystem* e = EmitterOf(object);
  IParticleSystem* system = Part<CParticleSystemSimple>(object);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(system, nullptr);
  // The emitter's particles, and what the pass reads of the system: its placement,
  // switch, alpha and rotation, which the game sets while the frame is drawn.
  const std::function<void()> steps[] = {
      [e] { e->RestartParticles(false); },
      [e] {
        // The request is set so that the update actually touches the particles.
        e->updateRequest = 1;
        e->UpdateParticles(0.1f);
      },
      [system] { system->Restart(false); },
      [system] { system->PlaceAt(plat::Vec3(1.0f, 2.0f, 3.0f)); },
      [system] { system->PlaceAt(plat::Vec3(1.0f, 2.0f, 3.0f), 0.5f); },
      [system] { system->SetActive(true); },
      [system] { system->SetAlpha(0.5f); },
      [system] { system->SetRotation(1, 0.25f); },
      [system] { system->UpdateLife(0.1f); },
  };
  // For each step, the render thread holds the lock while the step runs on a third thread. The
  // step must still be blocked after 100 ms and must finish within 10 s once the lock is released.
  for (const std::function<void()>& step : steps) {
    std::promise<void> drawing, drawn;
    std::thread render([&] {
      sys::CScopedLock lock(sys::kLockRender);  // as the particle pass holds it
      // Set only after the lock is held, so the step always starts against a held lock.
      drawing.set_value();
      drawn.get_future().wait();
    });
    drawing.get_future().wait();
    // Launched async so a blocked step does not block this thread.
    auto main = std::async(std::launch::async, step);
    // A timeout means the step was still waiting for the lock.
    EXPECT_EQ(main.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    drawn.set_value();
    render.join();
    EXPECT_EQ(main.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  // The restart and the update, run in that order, leave the first burst of 2 live.
  EXPECT_EQ(e->GetLiveParticleCount(), 2);
  ASSERT_NE(system->GetTransform(), nullptr);
  // The yaw passed to the second PlaceAt is what the transform keeps.
  EXPECT_FLOAT_EQ(system->GetTransform()->yaw, 0.5f);
  // Detached before the lock is deleted, so nothing reaches a deleted lock through the app lock
  // set.
  sys::SetAppLocks(nullptr);
  locks.Delete(sys::kLockRender);
}

// ColorParticle interpolates between colour keys over a particle's life and applies fade-out.
TEST_F(Particles, ColourFadeAndEndlessParticles) {
  SParticle p;
  p.ResetFull();
  p.keyCount = 2;
  p.keys[0] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  p.keys[1] = {0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  p.lifetime = 2.0f;
  p.alpha = 1.0f;
  // Halfway between keys that take red from 0 to 1, red is 0.5.
  IParticleSubSystem::ColorParticle(p, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(p.r, 0.5f);
  IParticleSubSystem::ColorParticle(p, 0.5f, 1.5f);  // past the last key: no change
  EXPECT_FLOAT_EQ(p.r, 0.5f);
  // A particle without a life keeps its colour.
  p.lifetime = 0.0f;
  // With zero lifetime the colour keys are skipped, so red stays at what was set.
  p.r = 0.25f;
  IParticleSubSystem::ColorParticle(p, 0.5f, 100.0f);
  EXPECT_FLOAT_EQ(p.r, 0.25f);
  // Fade-out empties the alpha at the end of the life.
  p.lifetime = 1.0f;
  p.fadeOutStart = 0.5f;
  p.fadeOutRate = 2.0f;
  // Fade-out at rate 2 over a 0.1 s step takes alpha from 1 to 0.8 (1 − 2 × 0.1).
  IParticleSubSystem::ColorParticle(p, 0.1f, 0.6f);
  EXPECT_NEAR(p.alpha, 0.8f, 1e-6f);
  // At the end of the life alpha is exactly 0.
  IParticleSubSystem::ColorParticle(p, 0.1f, 1.0f);
  EXPECT_EQ(p.alpha, 0.0f);
}

// Three systems share one emitter. Instances are sorted farthest first, prepared only when active
// and in the pass's zone, and batches get placed records.
TEST_F(Particles, InstancesSortFarthestFirstAndPlaceBatches) {
  obj::CGameObject* host = Make("host", Emitter("h_e", "", 1.0f, 0.5f, 3));
  std::vector<IParticleSystem*> systems;
  // Systems at x = 1, 3 and 2, named s1, s3 and s2, each pointing at the host's emitter.
  for (float d : {1.0f, 3.0f, 2.0f}) {
    const std::string name = "s" + std::to_string(static_cast<int>(d));
    systems.push_back(Part<CParticleSystemSimple>(
        Make(name, System(name + "_s", "k", {"h_e"}), {d, 0.0f, 0.0f})));
  }
  IParticleSubSystem* e = EmitterOf(host);
  // Each system that names h_e adds one instance to it.
  ASSERT_EQ(e->GetInstanceCount(), 3);
  // Farthest first: s3 (9), s2 (4), s1 (1) by squared distance, i.e. systems[1], systems[2],
  // systems[0].
  e->SortSystemsByDistance(plat::Vec3(0, 0, 0));
  EXPECT_EQ(e->GetInstance(0), systems[1]);
  EXPECT_EQ(e->GetInstance(1), systems[2]);
  EXPECT_EQ(e->GetInstance(2), systems[0]);
  // The nearest instance, s1, is 1 away, so 1 squared.
  EXPECT_FLOAT_EQ(e->GetMinSquaredDistance(plat::Vec3(0, 0, 0)), 1.0f);

  gfx::SParticleSystemView view;
  gfx::SCameraView camera;  // the eye at the origin
  // Instance 0 is s3, which has not been restarted and so is inactive.
  EXPECT_FALSE(e->PrepareSystem(0, camera, 0, view)) << "inactive";
  systems[1]->Restart(false);
  ASSERT_TRUE(e->PrepareSystem(0, camera, 0, view));
  EXPECT_FLOAT_EQ(view.position.x, 3.0f);
  // Bit 2: zone 1 is refused, and zone 34 is accepted because 34 % 32 = 2.
  systems[1]->zoneMask = 0b100;
  EXPECT_FALSE(e->PrepareSystem(0, camera, 1, view)) << "the pass's zone";
  EXPECT_TRUE(e->PrepareSystem(0, camera, 34, view));

  e->updateRequest = 1;
  e->UpdateParticles(0.01f);
  // One requested step emits the burst of 3 and gives 3 records.
  ASSERT_EQ(e->GetLiveParticleCount(), 3);
  ASSERT_NE(e->Records(), nullptr);
  ASSERT_EQ(e->RecordCount(), 3u);
  float records[gfx::kParticleBatch * gfx::kParticleRecordFloats];
  // Copies `count` records starting at `first` into the one-batch buffer.
  auto copy = [&](uint32_t first, uint32_t count) {
    std::memcpy(records, e->Records() + first * gfx::kParticleRecordFloats,
                count * gfx::kParticleRecordFloats * sizeof(float));
  };
  copy(1, 2);
  e->PlaceBatch(0, 1, 2, records);
  // Offsets 7 and 4 are where the test reads alpha and red in a placed record.
  EXPECT_FLOAT_EQ(records[7], 1.0f) << "alpha";
  EXPECT_FLOAT_EQ(records[4], 1.0f) << "red";
  // A detached particle keeps the place where it was first drawn with a system.
  e->detach = 1;
  // With detach set, the first placement stores x = 3 from the system's owner.
  copy(0, 1);
  e->PlaceBatch(0, 0, 1, records);
  EXPECT_FLOAT_EQ(records[9], 3.0f);
  // The owner moves to x = 7, but the detached record keeps 3.
  Part<gfx::CTransform>(systems[1]->GetOwner())->position.x = 7.0f;
  copy(0, 1);
  e->PlaceBatch(0, 0, 1, records);
  EXPECT_FLOAT_EQ(records[9], 3.0f);

  // The quad buffer: ten quads, slot i at z = 3i, two triangles each.
  gfx::IVertexBuffer* quads = e->ParticleBuffer();
  ASSERT_NE(quads, nullptr);
  // Four vertices per quad, and ten quads.
  EXPECT_EQ(quads->GetVertexCount(), 40u);
  EXPECT_EQ(quads->GetPrimitiveCount(), 20);
}

// The script binding finds the manager and switches and places systems by id.
TEST_F(Particles, LuaClassParticleManager) {
  obj::CGameObject* object = Make("lua", Emitter("lua_e") + System("lua_s", "k", {"lua_e"}));
  manager.Flush();
  lgc::CScriptManager scripts;
  scripts.AddBindingRegistrar(&RegisterParticleManagerBindings);
  ASSERT_TRUE(scripts.Init());
  // An unknown id inside the script does not make RunString fail.
  ASSERT_TRUE(scripts.RunString("local m = GetParticleManager()\n"
                                "m:EnableParticleSystem('lua_s')\n"
                                "m:SetParticleSystemPosition('lua_s', 4, 5, 6)\n"
                                "m:EnableParticleSystem('nobody')",
                                "particles"));
  EXPECT_TRUE(Part<CParticleSystemSimple>(object)->IsActive());
  EXPECT_EQ(Part<gfx::CTransform>(object)->position.y, 5.0f);
  ASSERT_TRUE(scripts.RunString("GetParticleManager():DisableParticleSystem('lua_s')", "off"));
  EXPECT_FALSE(Part<CParticleSystemSimple>(object)->IsActive());
}

// The game's particle kinds: every instance loads and registers its emitter and
// its system, every system gives particles when switched on, and a kind that
// shows in several places at once has a free system for each of them.
TEST_F(Particles, GameContentLoads) {
  // Templates are loaded before the instance files that refer to them.
  ASSERT_TRUE(objects.LoadTemplates("Data/xml/level1_particle_templates.xml"));
  objects.LoadInstances("Data/xml/loading_particle_instances.xml", "", false);
  objects.LoadInstances("Data/xml/level1_particle_instances.xml", "", false);
  // Flush so every loaded system is live before look-ups by kind.
  manager.Flush();
  // Minimum number of free systems each kind must offer, for kinds shown in several places at
  // once.
  struct SKind {
    const char* kind;
    int atLeast;
  } kinds[] = {{"gas_attack", 1},
               {"explosion", 8},
               {"arma", 2},
               {"blood", 3},
               {"blood_fatality", 1},
               {"puf_small", 2},
               {"puf_big", 1},
               {"puf_line", 1},
               {"splash", 2},
               {"enemy_smoke", 3},
               {"enemy_smoke_explosion", 3},
               {"vomit", 3},
               {"krauser_blood", 1},
               {"life_orb", 1},
               {"gas_orb", 1},
               // The fatality prompt over an enemy: the pad's and the keyboard's.
               {"ps_fatality_inst", 1},
               {"ps_fatality_keyboard_inst", 1}};
  int systems = 0;
  for (const SKind& k : kinds) {
    SCOPED_TRACE(k.kind);
    int shown = 0;
    // Each system taken is switched on and so busy: the next look-up finds another.
    while (IParticleSystem* system = manager.GetFreeParticleSystem(CStringHash(k.kind))) {
      // A restarted system is busy, so more than 64 results means one came back.
      ASSERT_LT(shown, 64) << "a busy system came back";
      ASSERT_TRUE(system->HasContent());
      // The first emitter id must resolve to a registered emitter.
      IParticleSubSystem* emitter = manager.FindSubSystem(system->subSystems[0].Get());
      ASSERT_NE(emitter, nullptr);
      // Each game emitter serves exactly one system.
      EXPECT_EQ(emitter->GetInstanceCount(), 1);
      system->Restart(false);
      // Three 1/30 s frames, system before emitter, as a frame would run them.
      for (int frame = 0; frame < 3; ++frame) {
        system->Update(1.0f / 30.0f);
        emitter->Update(1.0f / 30.0f);
      }
      EXPECT_GT(emitter->GetLiveParticleCount(), 0);
      // No game emitter allocates more than 128 particles.
      EXPECT_LE(emitter->GetParticles().size(), 128u);
      ++shown;
    }
    EXPECT_GE(shown, k.atLeast);
    systems += shown;
  }
  // The gating systems run from the start; the scripts reach them by their ids.
  for (const char* id : {"ps_gating_avenue_inst", "ps_gating_backstreet_inst"}) {
    // Gating systems are found by id, not by kind, and counted separately.
    IParticleSystem* system = manager.FindSystem(CStringHash(id));
    ASSERT_NE(system, nullptr) << id;
    EXPECT_TRUE(system->HasContent()) << id;
    ++systems;
  }
  // Every live system is either of a listed kind or one of the two gating systems.
  EXPECT_EQ(manager.SystemCount(), systems) << "a system of a kind the game does not know";
  // No emitter or system id in the game files failed to resolve.
  EXPECT_EQ(Logged("not found"), 0u);
}

TEST(ParticleDepthSort, DescendingWithEqualDepthsKept) {
  SDepthEntry entries[] = {{0, 1.0f}, {1, 9.0f}, {2, 4.0f}, {3, 4.0f}, {4, 0.5f}};
  // The bounds are inclusive: 0 to 4 covers all five entries.
  QuickSortByDepth(entries, 0, 4);
  const float expected[] = {9.0f, 4.0f, 4.0f, 1.0f, 0.5f};
  // Only depths are compared, so both 4.0 entries must be present, in either order.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entries[i].depth, expected[i]);
}

}  // namespace
}  // namespace ptc
}  // namespace vd
