/*
 * Tests CGameObject on its own. The fixture builds templates and instances by hand, the way the
 * object manager reads its files: components are created from XML, the instance overrides or adds
 * components, scripts are attached and set up, and each component is then owned, initialised and
 * given a checkpoint copy. Each object's scripts run in an environment of its own, read through
 * PushEnvironment. The tests cover event handling by components and script handlers, checkpoints,
 * script parameters and difficulty keys, error reporting, the Lua lock taken when a loader thread
 * sets scripts up, and requests that loader-thread scripts make of the main thread's event
 * manager.
 */
#include "engine/objects/GameObject.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/EngineNames.h"
#include "engine/core/Locks.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/objects/ComponentKeys.h"
#include "tests/engine/objects/TestComponents.h"
#include "tests/support/LuaFixture.h"

namespace vd {
namespace obj {
namespace {

using test::CTestListener;
using test::CTestMover;
using test::Journal;

constexpr const char* kCounter = "Data/Scripts/tests/counter.lua";

// Read by the difficulty hook installed in SetUp; a test sets it before building the objects whose
// parameters it checks.
int g_difficulty = kDifficultyNormal;

class GameObjects : public test::LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    evn::InitEngineEventTypes();
    utl::RegisterFactoryMaker<CTestMover, IComponent>(makers);
    utl::RegisterFactoryMaker<CTestListener, IComponent>(makers);
    SGameObjectHooks hooks;
    // Each time the hook runs, it reads the difficulty block that matches g_difficulty.
    hooks.loadDifficultyParams = [](std::map<uint32_t, float>& params, rapidxml::xml_node<>* node) {
      ReadDifficultyParams(params, node, g_difficulty);
    };
    SetGameObjectHooks(hooks);
    // Reset for every test, so a difficulty set by one test cannot leak into the next.
    g_difficulty = kDifficultyNormal;
    Journal().clear();
  }
  void TearDown() override {
    // Instances go before the templates they were copied from. Then the test's script files are
    // removed, and the hooks and makers are reset.
    objects.clear();
    templates.clear();
    for (const std::string& path : scriptFiles) std::remove(path.c_str());
    SetGameObjectHooks(SGameObjectHooks{});
    utl::DeleteFactoryMakers(makers);
    LuaFixture::TearDown();
  }

  // Parses a fragment and keeps its buffer for the rest of the test.
  rapidxml::xml_node<>* Parse(const std::string& text) {
    buffers.emplace_back(new std::vector<char>(text.begin(), text.end()));
    buffers.back()->push_back('\0');
    documents.emplace_back(new rapidxml::xml_document<>());
    documents.back()->parse<0>(buffers.back()->data());
    return documents.back()->first_node();
  }

  // Builds a template the way the object manager reads a templates file.
  CGameObject* MakeTemplate(const std::string& xml) {
    rapidxml::xml_node<>* node = Parse(xml);
    templates.emplace_back(new CGameObject());
    CGameObject* object = templates.back().get();
    object->Release();
    object->SetTemplateName(node->first_attribute("name")->value());
    object->SetInitialEnabled(true);
    for (auto* child = node->first_node("Component"); child;
         child = child->next_sibling("Component")) {
      IComponent* component = CreateComponent(makers, child->first_attribute("name")->value());
      if (!component || !object->AddComponent(component)) continue;
      component->Reset();
      component->Load(child);
    }
    for (auto* child = node->first_node("Script"); child; child = child->next_sibling("Script")) {
      object->AddTemplateScript(child->first_attribute("file")->value(), child);
    }
    return object;
  }

  // Builds an instance the way the object manager reads an instances file.
  CGameObject* MakeInstance(const CGameObject* templateObject, const std::string& xml,
                            const char* folder = "") {
    rapidxml::xml_node<>* node = Parse(xml);
    objects.emplace_back(new CGameObject());
    CGameObject* object = objects.back().get();
    object->Release();
    object->CopyTemplate(*templateObject, makers);
    object->SetGroup(0);
    object->CollectRenderers();
    object->SetEnabledAtStart(templateObject->IsEnabledAtStart());
    object->SetName(node->first_attribute("name")->value());
    object->SetId(static_cast<int>(objects.size()) - 1);
    for (auto* child = node->first_node("Component"); child;
         child = child->next_sibling("Component")) {
      const char* type = child->first_attribute("name")->value();
      IComponent* component = object->GetComponent(CStringHash(type));
      if (!component) {
        component = CreateComponent(makers, type);
        if (!component || !object->AddComponent(component)) continue;
      }
      component->BeginOverride();
      component->Load(child);
    }
    for (auto* child = node->first_node("Script"); child; child = child->next_sibling("Script")) {
      object->AddScript(child->first_attribute("file")->value(), child);
    }
    // With a folder, the object's own script under that folder is added when the file exists.
    // SetupScripts then runs the template's and the instance's scripts.
    object->ResolveScriptPath(folder, object->GetNameText());
    object->SetupScripts(templateObject);
    // Owners, Init and checkpoint copies come last, after the scripts are set up; the copy is made
    // by the component's type name.
    for (int slot = 0; slot < object->GetComponentCount(); ++slot) {
      IComponent* component = object->GetComponentAt(slot);
      component->SetOwner(object);
      component->Init();
      component->SetCheckPointCopy(CreateComponent(makers, component->GetType().GetText()));
    }
    return object;
  }

  // A script value of the object, as Lua sees it.
  luabind::object Value(CGameObject* object, const char* key) {
    object->PushEnvironment(host.GetState());
    luabind::object env(luabind::from_stack(host.GetState(), -1));
    lua_pop(host.GetState(), 1);
    return env[key];
  }
  // After pushing the number the environment sits at -2. lua_setfield pops the number and the
  // final pop removes the environment.
  void SetValue(CGameObject* object, const char* key, double value) {
    object->PushEnvironment(host.GetState());
    lua_pushnumber(host.GetState(), value);
    lua_setfield(host.GetState(), -2, key);
    lua_pop(host.GetState(), 1);
  }
  // Any value that is not a number reads as -1, which the tests use to mean 'absent'.
  double Number(CGameObject* object, const char* key) {
    luabind::object value = Value(object, key);
    return luabind::type(value) == LUA_TNUMBER ? luabind::object_cast<double>(value) : -1.0;
  }

  // Callers release the event after handing it over.
  evn::CEventMovement* Movement(const char* name) {
    return evn::CEventMovement::New("mover", name, "linear", true);
  }

  // A script file of the test's own, removed when the test ends.
  std::string ScriptFile(const char* name, const char* text) {
    const std::string path = ::testing::TempDir() + "hm_objects_" + name;
    std::ofstream(path, std::ios::binary) << text;
    scriptFiles.push_back(path);
    return path;
  }

  // Declared first: the objects leave it when they are released.
  evn::CEventManager events;
  utl::FactoryMap<IComponent> makers;
  std::vector<std::unique_ptr<std::vector<char>>> buffers;
  std::vector<std::unique_ptr<rapidxml::xml_document<>>> documents;
  std::vector<std::unique_ptr<CGameObject>> templates;
  std::vector<std::unique_ptr<CGameObject>> objects;
  std::vector<std::string> scriptFiles;
};

const char* kMoverTemplate =
    "<GameObjectTemplate name='mover'>"
    "  <Component name='CTestMover'><key name='speed' value='2'/><key name='target' value='gate'/></Component>"
    "  <Component name='ctestlistener'><key name='label' value='ears'/></Component>"
    "  <Script file='Data/Scripts/tests/counter.lua'><key name='speed' value='5'/></Script>"
    "</GameObjectTemplate>";

TEST_F(GameObjects, BuiltFromXmlRunsOnInitHandlesEventsAndRestoresACheckPoint) {
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* object = MakeInstance(
      tmpl,
      "<GameObject name='walker'>"
      "  <Component name='CTestMover'><key name='target' value='bridge'/></Component>"
      "</GameObject>");
  // Two components: the template's lower-case 'ctestlistener' resolves like 'CTestMover'.
  ASSERT_EQ(object->GetComponentCount(), 2);
  auto* mover = object->GetComponent<CTestMover>();
  auto* ears = object->GetComponent<CTestListener>();
  ASSERT_NE(mover, nullptr);
  ASSERT_NE(ears, nullptr);
  EXPECT_EQ(mover->GetOwner(), object);
  EXPECT_FLOAT_EQ(mover->speed, 2.0f);     // from the template
  EXPECT_EQ(mover->target, "bridge");      // overridden by the instance
  EXPECT_EQ(ears->label, "ears");
  EXPECT_EQ(object->GetTemplateName(), tmpl->GetTemplateName());
  EXPECT_EQ(Number(object, "speed"), 5.0);  // the parameter beats the chunk's value

  // Enabling runs the script's OnInit once and stores my_name.
  object->SetEnabled(true);
  EXPECT_TRUE(object->IsEnabled());
  EXPECT_TRUE(mover->IsEnabled());
  EXPECT_EQ(Number(object, "inits"), 1.0);
  EXPECT_EQ(luabind::object_cast<std::string>(Value(object, "my_name")), "walker");
  // The flag is stored after "OnInit" has run.
  EXPECT_FALSE(luabind::object_cast<bool>(Value(object, "enabled_in_init")));

  evn::CEventMovement* event = Movement("step");
  // A single event reaches the script's OnMovement and the listener component.
  object->HandleEvent(event);
  event->Release();
  EXPECT_EQ(Number(object, "moves"), 1.0);
  EXPECT_EQ(luabind::object_cast<std::string>(Value(object, "last_move")), "step");
  EXPECT_EQ(ears->events, 1);
  EXPECT_EQ(ears->lastEvent, "OnMovement");

  // speed 2 times 0.5 s moves x from 0 to 1.0.
  object->Update(0.5f);
  EXPECT_FLOAT_EQ(mover->position.x, 1.0f);

  // After the save, the target, position and script state change, and disabling runs OnEnd once.
  object->SaveCheckPoint();
  mover->target = "tower";
  mover->position.x = 7.0f;
  event = Movement("jump");
  object->HandleEvent(event);
  event->Release();
  SetValue(object, "late_key", 12);
  object->SetEnabled(false);
  EXPECT_EQ(Number(object, "ends"), 1.0);
  ASSERT_EQ(Number(object, "moves"), 2.0);

  // The load restores the component values and the script values that existed at the save, then
  // enables the object again, which runs OnInit a second time.
  object->LoadCheckPoint();
  EXPECT_TRUE(object->IsEnabled());
  EXPECT_TRUE(mover->IsEnabled());
  EXPECT_EQ(mover->target, "bridge");
  EXPECT_FLOAT_EQ(mover->position.x, 1.0f);
  EXPECT_EQ(Number(object, "moves"), 1.0);
  EXPECT_EQ(luabind::object_cast<std::string>(Value(object, "last_move")), "step");
  EXPECT_EQ(Number(object, "late_key"), 12.0);  // keys added after the save stay
  EXPECT_EQ(Number(object, "inits"), 2.0);      // enabled again by the load
  // The live component is still not the copy, and its copy is kept for the next save.
  EXPECT_FALSE(mover->IsCheckPointCopy());
  EXPECT_NE(mover->GetCheckPointCopy(), nullptr);
}

TEST_F(GameObjects, TwoObjectsRunningOneScriptKeepTheirOwnVariables) {
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* a = MakeInstance(tmpl, "<GameObject name='a'/>");
  CGameObject* b = MakeInstance(tmpl, "<GameObject name='b'/>");
  // Only a is enabled, so b never runs OnInit: its inits and my_name are absent.
  a->SetEnabled(true);
  evn::CEventMovement* event = Movement("a-only");
  a->HandleEvent(event);
  event->Release();
  EXPECT_EQ(Number(a, "moves"), 1.0);
  EXPECT_EQ(Number(b, "moves"), 0.0);
  EXPECT_EQ(Number(b, "inits"), -1.0);
  EXPECT_EQ(luabind::type(Value(b, "my_name")), LUA_TNIL);
  // Setting scripts up ran the shared chunk once in each object's environment.
  EXPECT_EQ(Number(a, "runs"), 1.0);
  EXPECT_EQ(Number(b, "runs"), 1.0);
  // Nothing leaked into the globals, and each object sees itself as "self".
  Run("assert(moves == nil and runs == nil and my_name == nil)");
  // GetScriptString and GetScriptFloat read from the object's environment: a's name and b's
  // template parameter.
  EXPECT_EQ(GetScriptString(a, "my_name"), std::string("a"));
  EXPECT_EQ(GetScriptFloat(b, "speed"), 5.0f);
  EXPECT_EQ(GetScriptString(b, "nothing"), nullptr);
}

TEST_F(GameObjects, GlobalFunctionsAnswerForObjectsWithoutTheirOwnExceptOnTimer) {
  Run("heard = 0; timers = 0\n"
      "function OnCollisionEnter(e) heard = heard + 1 end\n"
      "function OnTimer(e) timers = timers + 1 end\n"
      "function OnMovement(e) heard = heard + 100 end");
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* object = MakeInstance(tmpl, "<GameObject name='walker'/>");
  evn::CEventMovement* movement = Movement("step");
  // The object has its own OnMovement, so the global one (+100) is not called.
  object->HandleEvent(movement);  // the object's own handler only
  movement->Release();
  evn::CEventTimer* timer = evn::CEventTimer::New(CStringHash("tick"), 0.0f, object, "", 0);
  // The global OnTimer is never called for an object, so timers stays 0.
  object->HandleEvent(timer);
  timer->Release();
  evn::CEventCollisionEnter* touch = evn::CEventCollisionEnter::New();
  // The object has no OnCollisionEnter, so the global one runs: heard becomes 1.
  object->HandleEvent(touch);
  touch->Release();
  Run("assert(heard == 1, 'heard ' .. heard) assert(timers == 0)");
  // The listener component got all three events, whichever script handler ran.
  EXPECT_EQ(object->GetComponent<CTestListener>()->events, 3);
}

TEST_F(GameObjects, ScriptOnlyEventsReachScriptsButNotComponents) {
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* object = MakeInstance(tmpl, "<GameObject name='walker'/>");
  Run("poke_data = { amount = 3 }");
  evn::CEventScriptOnly* poke = evn::CEventScriptOnly::New();
  // A script-only event is dispatched under the name it carries ('OnPoke') with the global table
  // as its data; the script reads amount 3.
  poke->SetData("OnPoke", luabind::globals(host.GetState())["poke_data"]);
  object->HandleEvent(poke);
  poke->Release();
  EXPECT_EQ(Number(object, "pokes"), 3.0);
  EXPECT_EQ(object->GetComponent<CTestListener>()->events, 0);
}

TEST_F(GameObjects, ScriptSharedByTemplateAndInstanceRunsOnceWithBothParameterSets) {
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  // The same script, listed by the template and, in a different letter case, by the instance, runs
  // only once. The instance's speed 7 beats the template's 5, and its extra key is added.
  CGameObject* object = MakeInstance(
      tmpl,
      "<GameObject name='walker'>"
      "  <Script file='data/scripts/TESTS/counter.lua'><key name='speed' value='7'/>"
      "    <key name='extra' value='1'/></Script>"
      "</GameObject>");
  EXPECT_EQ(Number(object, "runs"), 1.0);
  EXPECT_EQ(Number(object, "speed"), 7.0);
  EXPECT_EQ(Number(object, "extra"), 1.0);

  // A restart runs the scripts again in the same environment.
  object->Restart();
  // The rerun keeps the instance's speed 7.
  EXPECT_EQ(Number(object, "runs"), 2.0);
  EXPECT_EQ(Number(object, "speed"), 7.0);
}

TEST_F(GameObjects, ScriptParametersTakeTheCurrentDifficultysKeys) {
  const char* tmplXml =
      "<GameObjectTemplate name='t'>"
      "  <Script file='Data/Scripts/tests/first.lua'>"
      "    <key name='life' value='10'/>"
      "    <difficulty><easy><key name='life' value='20'/></easy>"
      "      <hard><key name='life' value='5'/><key name='rage' value='2'/></hard></difficulty>"
      "  </Script>"
      "</GameObjectTemplate>";
  struct {
    int difficulty;
    double life;
    double rage;
  } cases[] = {{kDifficultyEasy, 20, -1}, {kDifficultyNormal, 10, -1}, {kDifficultyHard, 5, 2}};
  for (const auto& c : cases) {
    g_difficulty = c.difficulty;
    CGameObject* tmpl = MakeTemplate(tmplXml);
    CGameObject* object = MakeInstance(tmpl, "<GameObject name='o'/>");
    EXPECT_EQ(Number(object, "life"), c.life) << "difficulty " << c.difficulty;
    EXPECT_EQ(Number(object, "rage"), c.rage) << "difficulty " << c.difficulty;
  }
}

TEST_F(GameObjects, OwnScriptFileRunsAfterTheListedOnesAndOnlyNotFoundIsAbsent) {
  CGameObject* tmpl = MakeTemplate("<GameObjectTemplate name='t'/>");
  // Folder 'tests' and name 'door' add Data/Scripts/tests/door.lua after the listed first.lua, so
  // order reads 'first,door'.
  CGameObject* door = MakeInstance(
      tmpl, "<GameObject name='door'><Script file='Data/Scripts/tests/first.lua'/></GameObject>",
      "tests");
  EXPECT_EQ(door->GetInstanceScriptCount(), 2);
  EXPECT_EQ(door->GetInstanceScript(1).path, "Data/Scripts/tests/door.lua");
  EXPECT_EQ(luabind::object_cast<std::string>(Value(door, "order")), "first,door");

  // Without a folder the file is looked for right under Data/Scripts/.
  CGameObject plain;
  EXPECT_TRUE(plain.ResolveScriptPath("", "tests/door"));
  EXPECT_EQ(plain.GetInstanceScript(0).path, "Data/Scripts/tests/door.lua");
  // Returns false and adds nothing when the file is not there.
  EXPECT_FALSE(plain.ResolveScriptPath("tests", "nobody"));
  // A path that cannot be looked at (a file used as a folder) is not "not found":
  // the script is kept and its load error logged.
  EXPECT_TRUE(plain.ResolveScriptPath("tests/door.lua", "x"));
  // 2 = the script found by the first call plus the one kept here; the call that failed added
  // nothing.
  EXPECT_EQ(plain.GetInstanceScriptCount(), 2);

  // No script at all: no environment.
  CGameObject* bare = MakeInstance(tmpl, "<GameObject name='nobody'/>", "tests");
  EXPECT_FALSE(bare->HasScripts());
  EXPECT_EQ(bare->GetScriptThread(), nullptr);
}

TEST_F(GameObjects, BrokenOrMissingScriptsAndFailingHandlersAreLoggedAndSkipped) {
  CGameObject* tmpl = MakeTemplate("<GameObjectTemplate name='t'><Component name='CTestListener'/></GameObjectTemplate>");
  // Missing, broken and raising scripts are logged, and only three instance scripts are kept, so
  // first.lua never runs and order stays absent.
  CGameObject* object = MakeInstance(
      tmpl,
      "<GameObject name='fragile'>"
      "  <Script file='Data/Scripts/tests/missing.lua'><key name='a' value='1'/></Script>"
      "  <Script file='Data/Scripts/tests/broken.lua'/>"
      "  <Script file='Data/Scripts/tests/raises.lua'><key name='b' value='2'/></Script>"
      "  <Script file='Data/Scripts/tests/first.lua'/>"
      "</GameObject>");
  EXPECT_TRUE(Logged("Data/Scripts/tests/missing.lua")) << Joined();
  EXPECT_TRUE(Logged("Data/Scripts/tests/broken.lua")) << Joined();
  // A fourth instance script is ignored; parameters of failed scripts still apply.
  EXPECT_EQ(object->GetInstanceScriptCount(), 3);
  EXPECT_TRUE(Logged("script Data/Scripts/tests/first.lua ignored")) << Joined();
  EXPECT_EQ(Number(object, "order"), -1.0);
  EXPECT_EQ(Number(object, "a"), 1.0);
  EXPECT_EQ(Number(object, "b"), 2.0);

  // The raising script's OnMovement fails and is logged. The listener still gets the event, and
  // the script thread's stack is left empty.
  evn::CEventMovement* event = Movement("step");
  object->HandleEvent(event);
  event->Release();
  EXPECT_TRUE(Logged("handler failed on purpose")) << Joined();
  EXPECT_EQ(object->GetComponent<CTestListener>()->events, 1);
  EXPECT_EQ(lua_gettop(object->GetScriptThread()), 0);
}

TEST_F(GameObjects, BrokenOrMissingScriptsGoToTheScriptsAlertFunctionWhenThereIsOne) {
  // With a global _ALERT, script errors are passed to it instead of the log.
  Run("alerts = {}\nfunction _ALERT(message) alerts[#alerts + 1] = message end");
  CGameObject* tmpl = MakeTemplate(
      "<GameObjectTemplate name='t'><Script file='Data/Scripts/tests/broken.lua'/>"
      "</GameObjectTemplate>");
  CGameObject* object = MakeInstance(
      tmpl,
      "<GameObject name='fragile'>"
      "  <Script file='Data/Scripts/tests/missing.lua'><key name='a' value='1'/></Script>"
      "  <Script file='Data/Scripts/tests/first.lua'/>"
      "</GameObject>");
  luabind::object alerts = luabind::globals(host.GetState())["alerts"];
  // Exactly two alerts: the template's broken script first, then the instance's missing one.
  ASSERT_EQ(luabind::type(alerts[2]), LUA_TSTRING) << Joined();
  EXPECT_EQ(luabind::type(alerts[3]), LUA_TNIL);
  const std::string broken = luabind::object_cast<std::string>(alerts[1]);
  const std::string missing = luabind::object_cast<std::string>(alerts[2]);
  EXPECT_EQ(broken.rfind("Data/Scripts/tests/broken.lua:2:", 0), 0u) << broken;
  EXPECT_NE(missing.find("Data/Scripts/tests/missing.lua"), std::string::npos) << missing;
  EXPECT_FALSE(Logged("Game object fragile")) << Joined();
  // The scripts after them still run and every parameter is set.
  EXPECT_EQ(Number(object, "a"), 1.0);
  EXPECT_EQ(luabind::object_cast<std::string>(Value(object, "order")), "first,");
  EXPECT_EQ(lua_gettop(object->GetScriptThread()), 0);
}

TEST_F(GameObjects, TwelfthComponentIsRefusedWithALogLine) {
  CGameObject object;
  object.SetName("crowded");
  // kMaxComponents components fit; the next is refused, the count stays at the maximum, and the
  // refusal is logged with the object's name.
  for (int i = 0; i < CGameObject::kMaxComponents; ++i) {
    ASSERT_TRUE(object.AddComponent(new CTestListener()));
  }
  EXPECT_FALSE(object.AddComponent(new CTestListener()));
  EXPECT_EQ(object.GetComponentCount(), CGameObject::kMaxComponents);
  EXPECT_TRUE(Logged("crowded: component CTestListener refused")) << Joined();
}

TEST_F(GameObjects, EnablingTwiceReachesComponentsButRunsOnInitOnce) {
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* object = MakeInstance(tmpl, "<GameObject name='walker'/>");
  // Cleared so the journal holds only the two enable calls.
  Journal().clear();
  object->SetEnabled(true);
  object->SetEnabled(true);
  // Both calls reach the component with arguments 1 and 0, while OnInit runs only the first time.
  const std::vector<std::string> expected = {"SetEnabled 1 0", "SetEnabled 1 0"};
  EXPECT_EQ(Journal(), expected);
  EXPECT_EQ(Number(object, "inits"), 1.0);
}

TEST_F(GameObjects, LuaSeesTheObjectAsSelf) {
  // Registered with the host's bindings first; the objects do not register it again.
  host.AddBindingRegistrar(&RegisterGameObjectBindings);
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* object = MakeInstance(tmpl, "<GameObject name='walker'/>");
  // Exposes the object's environment as a global so plain Lua can reach its self.
  object->PushEnvironment(host.GetState());
  lua_setglobal(host.GetState(), "walker_env");
  // self's id 0 comes from MakeInstance's numbering, and the object is not yet enabled.
  Run("local s = walker_env.self\n"
      "assert(s:GetName() == 'walker') assert(s:GetId() == 0) assert(s:IsEnabled() == false)\n"
      "s:AddEventListener('OnDeath')");
  EXPECT_EQ(events.ListenerCount(CStringHash("OnDeath")), 1u);
  Run("walker_env.self:RemoveEventListener('OnDeath')");
  EXPECT_EQ(events.ListenerCount(CStringHash("OnDeath")), 0u);

  // What the scripts subscribed and did not remove is removed with the object, once.
  Run("walker_env.self:AddEventListener('OnTimer') walker_env.self:AddEventListener('OnHit')"
      " walker_env.self:AddEventListener('OnTimer') walker_env.self:RemoveEventListener('ontimer')");
  EXPECT_EQ(events.ListenerCount(CStringHash("OnTimer")), 1u);
  EXPECT_EQ(events.ListenerCount(CStringHash("OnHit")), 1u);
  // Release removes what the scripts subscribed. The second Release leaves alone the OnHit
  // subscription that C++ added afterwards.
  object->Release();
  EXPECT_EQ(events.ListenerCount(CStringHash("OnTimer")), 0u);
  EXPECT_EQ(events.ListenerCount(CStringHash("OnHit")), 0u);
  events.AddListener(object, CStringHash("OnHit"));
  object->Release();
  EXPECT_EQ(events.ListenerCount(CStringHash("OnHit")), 1u);
  events.RemoveListener(CStringHash("OnHit"), object);

  // Scripts set up anew take the old ones' subscriptions with them: left, each setup
  // would add its calls to the new scripts' handlers.
  CGameObject* again = MakeInstance(tmpl, "<GameObject name='again'/>");
  again->PushEnvironment(host.GetState());
  lua_setglobal(host.GetState(), "again_env");
  // Clearing the global leaves nothing in Lua holding the old environment.
  Run("again_env.self:AddEventListener('OnHit') again_env = nil");
  again->SetupScripts(tmpl);
  EXPECT_EQ(events.ListenerCount(CStringHash("OnHit")), 0u);

  // What events hand to Lua as a game object is the same "self".
  luabind::globals(host.GetState())["as_value"] = GameObjectToLua(host.GetState(), object);
  Run("assert(as_value:GetName() == 'walker')");
  Run("walker_env = nil as_value = nil");
  EXPECT_EQ(luabind::type(GameObjectToLua(host.GetState(), nullptr)), LUA_TNIL);
}

TEST_F(GameObjects, ScriptIntegersAreWrittenIntoTheObjectAndItsFunctionsCalled) {
  Run("life = 77; function Shout() shouts = (shouts or 0) + 1 end");
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* a = MakeInstance(tmpl, "<GameObject name='a'/>");
  CGameObject* b = MakeInstance(tmpl, "<GameObject name='b'/>");
  // The write goes into a's environment only, so b and the global keep 77.
  ASSERT_TRUE(SetScriptInt(a, "life", 12));
  EXPECT_EQ(GetScriptFloat(a, "life"), 12.0f);
  EXPECT_EQ(GetScriptFloat(b, "life"), 77.0f) << "the global and the other object keep theirs";
  EXPECT_FALSE(SetScriptInt(nullptr, "life", 1));

  // The object's own function, else the global one; anything else is no call.
  Run("function OnPoke() error('boom') end");
  // Shout exists only as a global, so a falls back to it and gets shouts 1 in its own environment.
  EXPECT_TRUE(CallScriptFunction(a, "Shout"));
  EXPECT_EQ(GetScriptFloat(a, "shouts"), 1.0f);
  // speed is a number, not a function, so nothing is called.
  EXPECT_FALSE(CallScriptFunction(a, "speed"));
  EXPECT_FALSE(CallScriptFunction(a, "NoSuchFunction"));
  EXPECT_FALSE(CallScriptFunction(b, "OnPoke")) << "the object's own, which raises";
}

TEST_F(GameObjects, ScriptNumbersReadAsWholeNumbersClampToTheIntRangeAndAreLoggedOnce) {
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* a = MakeInstance(tmpl, "<GameObject name='a'/>");
  CGameObject* b = MakeInstance(tmpl, "<GameObject name='b'/>");
  const struct {
    const char* lua;
    int value;
    bool logged;
  } cases[] = {
      {"1e10", 2147483647, true},
      {"-1e10", -2147483647 - 1, true},
      {"2^31", 2147483647, true},
      {"-2^31 - 1", -2147483647 - 1, true},
      {"2^31 - 1", 2147483647, false},
      {"-2^31", -2147483647 - 1, false},
      {"1/0", 2147483647, true},
      {"-1/0", -2147483647 - 1, true},
      {"0/0", 0, true},
      {"3.7", 3, false},
      {"-3.7", -3, false},
      {"-0.0", 0, false},
      {"'12'", 12, false},
      {"nil", 0, false},
  };
  int index = 0;
  // Worked cases: 1e10 and 1/0 are held at 2147483647 and logged; 2^31 - 1 fits without a log; 3.7
  // and -3.7 become 3 and -3; 0/0 becomes 0 and is logged; the string '12' reads as 12; nil reads
  // as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lua);
    // Each case its own key, since a key is reported once; a global, which the objects
    // fall back to.
    const std::string key = "n" + std::to_string(index++);
    Run((key + " = " + c.lua).c_str());
    // Cleared before each read, so only this read's lines count.
    log.clear();
    EXPECT_EQ(GetScriptInt(a, key.c_str()), c.value);
    EXPECT_EQ(Logged("Game object a: script value " + key + " = "), c.logged) << Joined();
    log.clear();
    // The same read again returns the same value with no second report.
    EXPECT_EQ(GetScriptInt(a, key.c_str()), c.value);
    EXPECT_FALSE(Logged("Game object a")) << "reported twice: " << Joined();
  }
  // Another object, and another key of the same object, are reported on their own.
  Run("n0 = 1e10; score = 0/0");
  log.clear();
  EXPECT_EQ(GetScriptInt(b, "n0"), 2147483647);
  EXPECT_EQ(GetScriptInt(a, "score"), 0);
  EXPECT_TRUE(Logged("Game object b: script value n0 = 1e+10 does not fit a whole number; "
                     "read as 2147483647"))
      << Joined();
  EXPECT_TRUE(Logged("Game object a: script value score = ")) << Joined();
  // A null object reads as 0.
  EXPECT_EQ(GetScriptInt(nullptr, "life"), 0);
  // Forgotten, each key of that object is reported once more; the other's are not.
  a->ForgetScriptKeyReports();
  log.clear();
  EXPECT_EQ(GetScriptInt(a, "score"), 0);
  EXPECT_EQ(GetScriptInt(a, "score"), 0);
  EXPECT_EQ(GetScriptInt(b, "n0"), 2147483647);
  const auto reports = std::count_if(log.begin(), log.end(), [](const std::string& line) {
    return line.find("Game object") != std::string::npos;
  });
  EXPECT_EQ(reports, 1) << Joined();
  EXPECT_TRUE(Logged("Game object a: script value score = ")) << Joined();
}

TEST_F(GameObjects, ComponentsAreFoundByTypeAndFamilyAndReleasedWithTheObject) {
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* object = MakeInstance(tmpl, "<GameObject name='walker'/>");
  // A lower-case type name finds the mover in slot 0.
  EXPECT_EQ(object->GetComponent(CStringHash("ctestmover")), object->GetComponentAt(0));
  EXPECT_EQ(object->GetComponent(SH_CTransform), nullptr);
  std::vector<IComponent*> none;
  object->GetComponentsByFamily(SH_CRenderer, none);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(object->GetRenderers().empty());

  // Release empties components and scripts and sets the group to -1, while the name stays.
  object->Release();
  EXPECT_EQ(object->GetComponentCount(), 0);
  EXPECT_EQ(object->GetComponentAt(0), nullptr);
  EXPECT_FALSE(object->HasScripts());
  EXPECT_EQ(object->GetGroup(), -1);
  EXPECT_STREQ(object->GetNameText(), "walker");  // the name stays
}

TEST_F(GameObjects, ScriptsSetUpOnTheLoadingThreadWaitForTheLuaLock) {
  sys::CLockSet locks;
  sys::SetAppLocks(&locks);
  locks.Create(sys::kLockLua);
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);
  CGameObject* object = MakeInstance(tmpl, "<GameObject name='main'/>");
  CGameObject loaded;
  loaded.CopyTemplate(*tmpl, makers);
  loaded.SetName("loaded");

  // While this thread holds the Lua lock, SetupScripts on another thread is still waiting after
  // 100 ms; it finishes once the lock is freed.
  ASSERT_TRUE(locks.Lock(sys::kLockLua));
  auto setup = std::async(std::launch::async, [&] {
    loaded.SetupScripts(tmpl);
    return loaded.HasScripts();
  });
  EXPECT_EQ(setup.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  locks.Unlock(sys::kLockLua);
  ASSERT_EQ(setup.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(setup.get());
  EXPECT_EQ(Number(&loaded, "runs"), 1.0);

  // Handlers leave the lock free, a failing global one included: without its own
  // handler the object falls back to the global function.
  Run("function OnMovement(e) error('global handler failed') end");
  // Removing the object's own OnMovement makes it fall back to the failing global handler.
  object->PushEnvironment(host.GetState());
  lua_pushnil(host.GetState());
  lua_setfield(host.GetState(), -2, "OnMovement");
  lua_pop(host.GetState(), 1);
  evn::CEventMovement* event = Movement("step");
  object->HandleEvent(event);
  event->Release();
  EXPECT_TRUE(Logged("global handler failed")) << Joined();
  // Another thread can take the lock afterwards, so the failing handler's path released it.
  auto other = std::async(std::launch::async, [] {
    sys::CScopedLock lock(sys::kLockLua);
    return true;
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  locks.Delete(sys::kLockLua);
  sys::SetAppLocks(nullptr);
}

// What the loader met in the game: while it set up an object's environment on the Lua
// stack, the main thread gave back the table of an event a Lua handler had been given,
// which moved the stack under it. Both threads go on together here for a while.
TEST_F(GameObjects, EventsReleasedOnTheMainThreadLeaveTheLoadersScriptSetUpsWhole) {
  sys::CLockSet locks;
  sys::SetAppLocks(&locks);
  struct SForget {
    // Resets the app locks however the test ends, an early ASSERT included.
    ~SForget() { sys::SetAppLocks(nullptr); }
  } forget;
  locks.Create(sys::kLockLua);
  ASSERT_TRUE(events.Init());
  // The global handler counts only 'step' movements.
  Run("moved = 0\n function OnMovement(e) if e.name == 'step' then moved = moved + 1 end end");
  CGameObject* tmpl = MakeTemplate(kMoverTemplate);

  // Both go on until each has done its share, however the threads are scheduled.
  constexpr int kSetUps = 100;
  constexpr int kUpdates = 3000;
  std::atomic<bool> loaderStarted{false};
  std::atomic<int> setups{0};
  std::atomic<bool> stop{false};
  int wholeSetups = 0;
  // Each setup is checked under the Lua lock, because reading the environment touches the shared
  // state.
  std::thread loader([&] {
    loaderStarted = true;
    while (!stop) {
      CGameObject loaded;
      loaded.CopyTemplate(*tmpl, makers);
      loaded.SetName("loaded");
      loaded.SetupScripts(tmpl);
      sys::CScopedLock lock(sys::kLockLua);
      if (loaded.HasScripts() && Number(&loaded, "runs") == 1.0 && Number(&loaded, "speed") == 5.0)
        ++wholeSetups;
      ++setups;
    }
  });
  while (!loaderStarted) std::this_thread::yield();
  int updates = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Runs until both quotas are met, or for at most 60 s.
  while ((updates < kUpdates || setups < kSetUps) && std::chrono::steady_clock::now() < end) {
    events.PostEvent(Movement("step"));
    events.Update(0.0f);
    ++updates;
  }
  stop = true;
  loader.join();
  locks.Delete(sys::kLockLua);

  EXPECT_GE(setups.load(), kSetUps);
  // Every setup came out whole: it ran once with the template's speed 5.
  EXPECT_EQ(wholeSetups, setups.load());
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
  // Each posted step reached the global handler exactly once, and the stack and event pool end
  // empty.
  EXPECT_EQ(luabind::object_cast<int>(luabind::globals(host.GetState())["moved"]), updates);
  EXPECT_EQ(evn::CEventMovement::GetPool().UsedCount(), 0u);
}

// A listener that counts what it is handed, by message, and on which thread.
struct SDeliveries : evn::IEventListener {
  // Keys are event names, with timers keyed as 'OnTimer:name'. It also counts deliveries made off
  // the main thread and events whose Lua object belongs to the main state.
  void HandleEvent(evn::IEvent* event) override {
    const char* name = event->GetName() ? event->GetName() : "";
    std::string key = name;
    if (event->GetType() == evn::CEventTimer::s_type)
      key += std::string(":") + static_cast<evn::CEventTimer*>(event)->name.c_str();
    ++count[key];
    if (std::this_thread::get_id() != mainThread) ++offMain;
    if (event->GetLuaObject().interpreter() == mainState) ++keptInMain;
  }
  void Listen(evn::CEventManager& events, std::initializer_list<const char*> names) {
    for (const char* name : names) events.AddListener(this, CStringHash(name));
  }
  std::map<std::string, int> count;
  int offMain = 0;
  int keptInMain = 0;
  std::thread::id mainThread = std::this_thread::get_id();
  lua_State* mainState = nullptr;
};

// An object's script that posts while it is set up hands its table over on the object's
// own Lua thread. The event outlives the object, and the thread with it once collected:
// the handler must still get the very table, kept through the state's main thread, and
// giving it back must not touch the freed thread.
TEST_F(GameObjects, AnEventPostedByAnObjectsScriptOutlivesTheObjectAndItsThread) {
  host.AddBindingRegistrar(&evn::RegisterEventBindings);
  ASSERT_TRUE(events.Init());
  Run("sent = {}\n received = {}\n"
      "function OnProbePoke(e) received[#received + 1] = tostring(e) .. ':' .. e.amount end");
  // The script posts an event while it is being set up, holding a table it created.
  const std::string poster = ScriptFile("poster.lua",
                                        "local poke = { amount = 1 }\n"
                                        "sent[#sent + 1] = tostring(poke) .. ':1'\n"
                                        "GetEventManager():TriggerEvent('OnProbePoke', poke)\n");
  CGameObject* tmpl = MakeTemplate("<GameObjectTemplate name='poster'><Script file='" + poster +
                                   "'/></GameObjectTemplate>");
  SDeliveries deliveries;
  deliveries.mainState = host.GetState();
  deliveries.Listen(events, {"OnProbePoke"});

  constexpr int kPosters = 50;
  for (int i = 0; i < kPosters; ++i) MakeInstance(tmpl, "<GameObject name='poster'/>");
  // The 50 objects posted 50 events, and none has been delivered yet.
  ASSERT_EQ(events.PendingCount(), static_cast<size_t>(kPosters)) << Joined();
  // The objects are freed and their Lua threads collected before delivery.
  objects.clear();
  lua_gc(host.GetState(), LUA_GCCOLLECT, 0);
  events.Update(0.0f);

  EXPECT_EQ(deliveries.count["OnProbePoke"], kPosters);
  EXPECT_EQ(deliveries.keptInMain, kPosters) << "kept through the posting object's thread";
  // tostring identifies each table, so the received list must match the sent one item by item.
  Run("received_count = #received\n same = #received == #sent\n"
      "for i = 1, #sent do same = same and received[i] == sent[i] end");
  EXPECT_EQ(luabind::object_cast<int>(luabind::globals(host.GetState())["received_count"]),
            kPosters);
  EXPECT_TRUE(luabind::object_cast<bool>(luabind::globals(host.GetState())["same"]));
  // No script-only event is left in the pool after delivery.
  EXPECT_EQ(evn::CEventScriptOnly::GetPool().UsedCount(), 0u);
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
  events.RemoveListener(CStringHash("OnProbePoke"), &deliveries);
}

// The application's locks for a test, with the Lua lock made as the loading state makes
// it while its loader lives.
struct SLuaLockForTest {
  SLuaLockForTest() {
    sys::SetAppLocks(&locks);
    locks.Create(sys::kLockLua);
  }
  ~SLuaLockForTest() {
    locks.Delete(sys::kLockLua);
    sys::SetAppLocks(nullptr);
  }
  sys::CLockSet locks;
};

// What an object's script and a component's Init ask of the event manager while the
// loader's thread sets the object up reaches the main thread as if asked there: the
// main thread delivers each event once, in the frame after, and the timers and the
// subscriptions start there.
TEST_F(GameObjects, TheLoadersScriptsAndComponentsPostTimeAndSubscribeAsTheMainThreadWould) {
  SLuaLockForTest lua;
  host.AddBindingRegistrar(&evn::RegisterEventBindings);
  ASSERT_TRUE(events.Init());
  // At setup the script posts, posts 'immediately', starts a 0.5 s timer and subscribes; the
  // listener component subscribes to OnMovement in Init.
  const std::string script =
      ScriptFile("asker.lua",
                 "local events = GetEventManager()\n"
                 "events:TriggerEvent('OnProbePoke', { amount = 2 })\n"
                 "events:TriggerEventImmediate('OnProbeNow', { amount = 3 })\n"
                 "events:TriggerEventTimer('OnProbeLater', 0.5, '')\n"
                 "self:AddEventListener('OnProbeBell')\n"
                 "function OnProbeBell(e) rung = (rung or 0) + 1 end\n");
  CGameObject* tmpl = MakeTemplate(
      "<GameObjectTemplate name='asker'>"
      "  <Component name='CTestListener'><key name='listen' value='OnMovement'/></Component>"
      "  <Script file='" + script + "'/>"
      "</GameObjectTemplate>");
  SDeliveries deliveries;
  deliveries.mainState = host.GetState();
  deliveries.Listen(events, {"OnProbePoke", "OnProbeNow", "OnTimer"});

  CGameObject* object = nullptr;
  // The instance is built entirely on another thread.
  std::thread loader([&] { object = MakeInstance(tmpl, "<GameObject name='asker'/>"); });
  loader.join();
  ASSERT_NE(object, nullptr);
  CTestListener* ears = object->GetComponent<CTestListener>();
  ASSERT_NE(ears, nullptr);
  EXPECT_EQ(ears->listen, "OnMovement");
  EXPECT_TRUE(deliveries.count.empty()) << "delivered on the loader's thread";
  // The pools are the main thread's: the loader's events come from the heap.
  EXPECT_EQ(evn::CEventScriptOnly::GetPool().UsedCount(), 0u);
  EXPECT_EQ(evn::CEventTimer::GetPool().UsedCount(), 0u);

  // After 0.25 s the post and the 'immediate' post arrive once each, while the 0.5 s timer is not
  // yet due.
  events.Update(0.25f);
  EXPECT_EQ(deliveries.count["OnProbePoke"], 1);
  EXPECT_EQ(deliveries.count["OnProbeNow"], 1);
  EXPECT_EQ(deliveries.count["OnTimer:OnProbeLater"], 0);
  Run("GetEventManager():TriggerEvent('OnProbeBell', {})");
  events.PostEvent(Movement("step"));

  // At 0.55 s in total the timer fires, the object's bell handler runs, and the component gets the
  // movement.
  events.Update(0.3f);
  EXPECT_EQ(deliveries.count["OnTimer:OnProbeLater"], 1);
  EXPECT_EQ(Number(object, "rung"), 1.0);
  EXPECT_EQ(ears->events, 1);
  EXPECT_EQ(ears->lastEvent, "OnMovement");

  // A further second repeats nothing, and no timer remains.
  events.Update(1.0f);
  EXPECT_EQ(deliveries.count["OnProbePoke"], 1);
  EXPECT_EQ(deliveries.count["OnProbeNow"], 1);
  EXPECT_EQ(deliveries.count["OnTimer:OnProbeLater"], 1);
  EXPECT_EQ(deliveries.offMain, 0);
  EXPECT_EQ(events.TimerCount(), 0u);
  EXPECT_EQ(evn::CEventScriptOnly::GetPool().UsedCount(), 0u);
  EXPECT_EQ(evn::CEventTimer::GetPool().UsedCount(), 0u);
  for (const char* name : {"OnProbePoke", "OnProbeNow", "OnTimer"})
    events.RemoveListener(CStringHash(name), &deliveries);
  // Freeing the object removes the script's and the component's subscriptions.
  objects.clear();
  EXPECT_EQ(events.ListenerCount(CStringHash("OnProbeBell")), 0u);
  EXPECT_EQ(events.ListenerCount(CStringHash("OnMovement")), 0u);
}

// The loader's scripts post, start timers and subscribe while the main thread posts,
// subscribes and updates: every event is delivered once, and no timer or subscription
// of either thread is lost.
TEST_F(GameObjects, TheLoadersPostsTimersAndSubscriptionsLoseNothingBesideTheMainThreads) {
  SLuaLockForTest lua;
  host.AddBindingRegistrar(&evn::RegisterEventBindings);
  ASSERT_TRUE(events.Init());
  Run("moved = 0\n posted = 0\n poked = {}\n"
      "function OnMovement(e) moved = moved + 1 end\n"
      "function OnProbePoke(e) poked[e.id] = (poked[e.id] or 0) + 1 end");
  // Each load counts itself in posted, posts a poke carrying that count, starts a 1000 s timer
  // that never falls due here, and subscribes to the bell.
  const std::string script =
      ScriptFile("busy.lua",
                 "_G.posted = _G.posted + 1\n"
                 "GetEventManager():TriggerEvent('OnProbePoke', { id = _G.posted })\n"
                 "GetEventManager():TriggerEventTimer('OnProbeLong', 1000, '')\n"
                 "self:AddEventListener('OnProbeBell')\n");
  CGameObject* tmpl = MakeTemplate(
      "<GameObjectTemplate name='busy'>"
      "  <Component name='CTestListener'><key name='listen' value='OnProbeRing'/></Component>"
      "  <Script file='" + script + "'/>"
      "</GameObjectTemplate>");
  SDeliveries mine;

  constexpr int kObjects = 1000;
  std::vector<std::unique_ptr<CGameObject>> loaded;
  std::atomic<bool> loaderDone{false};
  // The loader owns the loaded vector until the join and builds objects the way MakeInstance does.
  std::thread loader([&] {
    for (int i = 0; i < kObjects; ++i) {
      loaded.emplace_back(new CGameObject());
      CGameObject* object = loaded.back().get();
      object->Release();
      object->CopyTemplate(*tmpl, makers);
      object->SetName("busy");
      object->SetupScripts(tmpl);
      for (int slot = 0; slot < object->GetComponentCount(); ++slot) {
        object->GetComponentAt(slot)->SetOwner(object);
        object->GetComponentAt(slot)->Init();
      }
    }
    loaderDone = true;
  });
  int updates = 0;
  // Each frame the main thread posts, subscribes and unsubscribes a listener of its own and
  // updates, for at least 100 frames and until the loader ends.
  while (!loaderDone || updates < 100) {
    events.PostEvent(Movement("step"));
    events.AddListener(&mine, CStringHash("OnProbeBell"));
    events.Update(0.0f);
    events.RemoveListener(CStringHash("OnProbeBell"), &mine);
    ++updates;
  }
  loader.join();
  // A last update delivers what the loader posted after the loop's final frame.
  events.Update(0.0f);

  EXPECT_EQ(luabind::object_cast<int>(luabind::globals(host.GetState())["moved"]), updates);
  Run("poked_once = 0\n for id, n in pairs(poked) do if n == 1 then poked_once = poked_once + 1 end end");
  // Every id was poked exactly once.
  EXPECT_EQ(luabind::object_cast<int>(luabind::globals(host.GetState())["poked_once"]), kObjects);
  EXPECT_EQ(luabind::object_cast<int>(luabind::globals(host.GetState())["posted"]), kObjects);
  // All 1000 timers and subscriptions survived alongside the main thread's own.
  EXPECT_EQ(events.TimerCount(), static_cast<size_t>(kObjects));
  EXPECT_EQ(events.ListenerCount(CStringHash("OnProbeBell")), static_cast<size_t>(kObjects));
  EXPECT_EQ(events.ListenerCount(CStringHash("OnProbeRing")), static_cast<size_t>(kObjects));
  EXPECT_EQ(evn::CEventScriptOnly::GetPool().UsedCount(), 0u);
  EXPECT_EQ(evn::CEventMovement::GetPool().UsedCount(), 0u);
  EXPECT_EQ(lua_gettop(host.GetState()), 0);

  // Clear returns the timers to their pool; freeing the objects removes their subscriptions.
  events.Clear();
  EXPECT_EQ(evn::CEventTimer::GetPool().UsedCount(), 0u);
  loaded.clear();
  EXPECT_EQ(events.ListenerCount(CStringHash("OnProbeBell")), 0u);
  EXPECT_EQ(events.ListenerCount(CStringHash("OnProbeRing")), 0u);
}

// Object scripts go through the host's loader and its call watch, and the object's
// lookups survive globals whose "__index" raises.
TEST_F(GameObjects, ObjectScriptsLoadAsTextAndEndlessOrStrictScriptsDoNotStopTheGame) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/hm_object_scripts_XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  // The UTF-8 byte-order mark and the '#' first line are skipped, and the rest loads as text.
  const std::string bom = write("bom.lua", "\xEF\xBB\xBF#!lua\nfrom_bom = 1\n");
  const std::string compiled = write("compiled.lua", test::Precompiled("from_chunk = 1"));
  const std::string endless = write("endless.lua",
                                    "function OnMovement(e)\n  while true do end\nend\n"
                                    "looping = 1\nwhile true do end\n");
  // Script calls running longer than 0.2 s are stopped.
  host.SetCallTimeLimit(0.2);
  CGameObject* tmpl = MakeTemplate(
      "<GameObjectTemplate name='t'><Component name='CTestListener'/></GameObjectTemplate>");
  CGameObject* object = MakeInstance(tmpl, "<GameObject name='odd'><Script file='" + bom +
                                               "'/><Script file='" + compiled +
                                               "'/><Script file='" + endless + "'/></GameObject>");
  // The binary chunk is refused, so from_chunk stays absent.
  EXPECT_EQ(Number(object, "from_bom"), 1.0);
  EXPECT_EQ(Number(object, "from_chunk"), -1.0);
  EXPECT_TRUE(Logged("Game object odd: script error in " + compiled +
                     ": attempt to load a binary chunk"))
      << Joined();
  EXPECT_EQ(Number(object, "looping"), 1.0);
  EXPECT_TRUE(Logged("Game object odd: script error in " + endless + ": " + endless +
                     ":5: stopped after running for more than 0.2 s"))
      << Joined();

  evn::CEventMovement* movement = Movement("step");
  object->HandleEvent(movement);
  movement->Release();
  EXPECT_TRUE(Logged("Game object odd: script error in OnMovement: " + endless +
                     ":2: stopped after running"))
      << Joined();
  EXPECT_EQ(object->GetComponent<CTestListener>()->events, 1);

  // After this, reading an undeclared global raises an error.
  Run("touched = 0\nfunction OnCollisionEnter(e) touched = touched + 1 end\n"
      "setmetatable(_G, { __index = function(_, name) error('undeclared ' .. name, 2) end })");
  evn::CEventCollisionEnter* touch = evn::CEventCollisionEnter::New();
  object->HandleEvent(touch);  // the global handler, found raw
  touch->Release();
  evn::CEventCollisionExit* leave = evn::CEventCollisionExit::New();
  object->HandleEvent(leave);  // no handler anywhere
  leave->Release();
  // A key found nowhere reads as null without raising.
  EXPECT_EQ(GetScriptString(object, "nothing_here"), nullptr);
  EXPECT_EQ(host.GetGlobalInt("touched"), 1);
  // Three events reached the listener: the movement, the collision enter and the collision exit.
  EXPECT_EQ(object->GetComponent<CTestListener>()->events, 3);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace obj
}  // namespace vd
