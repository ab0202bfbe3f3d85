/*
 * Tests CApplicationBase's start-up, game configuration reading and shutdown through CTestApp,
 * whose render thread only signals the start-up events. Each test runs in a fresh temporary folder
 * holding a generated gameconfig.xml and scripts.xml. Message boxes are captured by a recording
 * sink. Failures are injected through the static start-up fault hook, which is asked for each step
 * and attempt whether that step may succeed. The fixture puts back the working folder, the message
 * sink and the hook after every test, because each of them is process-wide.
 */
#include "engine/app/Application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/window/Window.h"
#include "platform/window/MessageBox.h"

namespace {

using vd::sys::CApplicationBase;
using vd::sys::EStartupStep;

class CTestApp : public CApplicationBase {
public:
  // snprintf writes the name into the fixed buffer and truncates it to the buffer's size.
  void PreInit() override { std::snprintf(name, sizeof name, "%s", "Test"); }
  void StartGame() override {}
  void RegisterScriptBindings() override { ++bindingsRegistered; }
  void EndGame() override {}
  // Counts RegisterScriptBindings calls; a successful Init makes it 1.
  int bindingsRegistered = 0;
  bool failGraphics = false;

protected:
  // Start-up's side only: the real render thread has its own tests.
  uint32_t RenderThreadProc() override {
    // kWindowCreated is set before either branch, so a graphics failure is reported only after the
    // window exists.
    FrameEvent(vd::sys::kWindowCreated)->Set();
    if (failGraphics) return 1;  // ends without "GfxInitFinished"
    FrameEvent(vd::sys::kGfxInitFinished)->Set();
    // On success the thread stays alive until kRenderFreeResources is set.
    FrameEvent(vd::sys::kRenderFreeResources)->Wait();
    return 0;
  }
};

// Runs each test in a fresh folder holding its own Data/xml files.
class AppTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The old folder is saved so TearDown can return to it. mkdtemp fills in the XXXXXX with a
    // unique suffix and creates the folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir = cwd;
    char tmpl[] = "/tmp/hm_app_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    mkdir((root + "/Data").c_str(), 0755);
    mkdir((root + "/Data/xml").c_str(), 0755);
    ASSERT_EQ(chdir(root.c_str()), 0);
    // Default configuration: multisample 0, windowed, 800x600, sound on.
    WriteConfig("0", "0", "800", "600", "1");
    Write("Data/xml/scripts.xml", "<scripts></scripts>");
    // The previous sink is kept so TearDown can put it back.
    previousSink = plat::SetMessageSink(&messages);
  }
  void TearDown() override {
    // The hook is static, so it is cleared here; otherwise it would fail steps in later tests.
    CApplicationBase::SetStartupFaultHook(nullptr);
    plat::SetMessageSink(previousSink);
    ASSERT_EQ(chdir(oldDir.c_str()), 0);
    std::system(("rm -rf " + root).c_str());
  }
  static void Write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  static void WriteConfig(const char* ms, const char* mode, const char* w, const char* h,
                          const char* sound) {
    Write("Data/xml/gameconfig.xml",
          std::string("<gameconfig><key name=\"a\" value=\"") + ms + "\"/><key value=\"" + mode +
              "\"/><key value=\"" + w + "\"/><key value=\"" + h + "\"/><key value=\"" + sound +
              "\"/></gameconfig><preloading><key value=\"640\"/><key value=\"400\"/>"
              "<key value=\"bg.dds\"/><key value=\"ind.dds\"/></preloading>");
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : messages.Requests()) texts.push_back(r.text);
    return texts;
  }

  std::string oldDir, root;
  plat::RecordingMessageSink messages;
  plat::IMessageSink* previousSink = nullptr;
};

TEST_F(AppTest, ReadsTheGameConfigurationByPosition) {
  struct Case {
    const char* mode;
    const char* sound;
    uint8_t fullScreen;
    uint8_t soundOn;
  } cases[] = {
      {"2", "1", 1, 1}, {"0", "0", 0, 0}, {"window", "", 0, 1}, {"", "yes", 0, 1},
  };
  for (const Case& c : cases) {
    WriteConfig("4", c.mode, "1280", "720", c.sound);
    CTestApp app;
    ASSERT_TRUE(app.ReadGameConfig());
    EXPECT_EQ(app.multiSampleType, 4);
    EXPECT_EQ(app.fullScreen, c.fullScreen) << "mode " << c.mode;
    EXPECT_EQ(app.screenWidth, 1280);
    EXPECT_EQ(app.screenHeight, 720);
    EXPECT_EQ(app.soundOn, c.soundOn) << "sound '" << c.sound << "'";
    EXPECT_EQ(app.preloadingWidth, 640);
    EXPECT_EQ(app.preloadingHeight, 400);
    EXPECT_EQ(app.preloadingBackground, "bg.dds");
    EXPECT_EQ(app.preloadingIndicator, "ind.dds");
  }
}

// Keys that carry the expected names are read by name wherever they stand; the others
// by position; impossible values are refused with a log line.
TEST_F(AppTest, ReadsTheGameConfigurationByNameAndRefusesImpossibleValues) {
  // Collects engine log text, so a case can check both what was logged and that a clean file logs
  // nothing.
  struct LogLines : vd::utl::ILogSink {
    void WriteScript(const char*) override {}
    void WriteEngine(const char* text) override { all += text; }
    std::string all;
  };
  // Builds one key element. A null name leaves out the name attribute, which makes the key
  // positional.
  auto key = [](const char* name, const char* value) {
    return std::string("<key") + (name ? std::string(" name=\"") + name + "\"" : "") +
           " value=\"" + value + "\"/>";
  };
  const std::string sound = key("sound", "0");
  // Named keys are read by name in any order. Unknown names such as aa, bb and cc fall back to
  // their position. A width of 300, a height of 1 or a non-number (read as 0) refuses the screen
  // and falls back to 1024x768. An absent or negative multisample reads as 0. vsync is 1 unless a
  // named vsync of 0 is given.
  struct Case {
    const char* what;
    std::string gameconfig;
    int multisample, width, height;
    uint8_t vsync;
    const char* logged;  // null: nothing about the values
  } cases[] = {
      {"height above width",
       key("multisample", "2") + key("display_mode", "0") + key("screen_height", "600") +
           key("screen_width", "800") + sound + key("vsync", "0"),
       2, 800, 600, 0, nullptr},
      {"multisample line deleted",
       key("display_mode", "0") + key("screen_width", "1280") + key("screen_height", "720") +
           sound,
       0, 1280, 720, 1, "no multisample entry"},
      {"no names", key(nullptr, "4") + key(nullptr, "0") + key(nullptr, "640") +
                       key(nullptr, "480") + key(nullptr, "0"),
       4, 640, 480, 1, nullptr},
      {"names of another reader",
       key("aa", "4") + key("display_mode", "0") + key("bb", "640") + key("cc", "480") + sound +
           key("vsync", "yes"),
       4, 640, 480, 1, nullptr},
      {"screen too narrow",
       key("multisample", "0") + key("display_mode", "0") + key("screen_width", "300") +
           key("screen_height", "600") + sound,
       0, 1024, 768, 1, "a screen of 300x600 is impossible"},
      {"screen too low", key(nullptr, "0") + key(nullptr, "0") + key(nullptr, "800") +
                             key(nullptr, "1") + sound,
       0, 1024, 768, 1, "a screen of 800x1 is impossible"},
      {"not a number", key(nullptr, "0") + key(nullptr, "0") + key(nullptr, "wide") +
                           key(nullptr, "600") + sound,
       0, 1024, 768, 1, "a screen of 0x600 is impossible"},
      {"negative multisample",
       key("multisample", "-4") + key("display_mode", "0") + key("screen_width", "800") +
           key("screen_height", "600") + sound,
       0, 800, 600, 1, "multisample -4 is negative"},
      // Past the int range: held to it, not wrapped (to 800 and 4) through the checks.
      {"width past the int range",
       key("multisample", "0") + key("display_mode", "0") + key("screen_width", "4294968096") +
           key("screen_height", "600") + sound,
       0, 1024, 768, 1, "a screen of 2147483647x600 is impossible"},
      {"multisample past the int range: the most the device has",
       key("multisample", "4294967300") + key("display_mode", "0") + key("screen_width", "800") +
           key("screen_height", "600") + sound,
       2147483647, 800, 600, 1, nullptr},
  };
  for (const Case& c : cases) {
    // The preloading keys are named, with height before width, and must still be read by name.
    Write("Data/xml/gameconfig.xml",
          "<gameconfig>" + c.gameconfig + "</gameconfig><preloading>" + key("height", "400") +
              key("width", "640") + key("background", "bg.dds") + key("indicator", "ind.dds") +
              "</preloading>");
    CTestApp app;
    // A fresh sink for each case, so each case's log stands alone.
    auto* log = new LogLines();
    app.logSinks.AddSink(log);
    ASSERT_TRUE(app.ReadGameConfig()) << c.what;
    EXPECT_EQ(app.multiSampleType, c.multisample) << c.what;
    EXPECT_EQ(app.screenWidth, c.width) << c.what;
    EXPECT_EQ(app.screenHeight, c.height) << c.what;
    EXPECT_EQ(app.fullScreen, 0) << c.what;
    EXPECT_EQ(app.soundOn, 0) << c.what;
    EXPECT_EQ(app.graphicsManager.vsync, c.vsync) << c.what;
    EXPECT_EQ(app.preloadingWidth, 640) << c.what;
    EXPECT_EQ(app.preloadingHeight, 400) << c.what;
    EXPECT_EQ(app.preloadingBackground, "bg.dds") << c.what;
    if (c.logged) {
      EXPECT_NE(log->all.find(c.logged), std::string::npos) << c.what << ": " << log->all;
    } else {
      EXPECT_EQ(log->all, "") << c.what;
    }
  }
}

TEST_F(AppTest, DisplayModeOneTakesTheDesktopSizeAndStillReadsTheSoundEntry) {
  // Display mode 1 takes the desktop size instead of the file's 1280x720; where that size is
  // unavailable the width defaults to 1024. The sound key after the ignored size keys is still
  // read as off.
  WriteConfig("0", "1", "1280", "720", "0");
  CTestApp app;
  ASSERT_TRUE(app.ReadGameConfig());
  EXPECT_EQ(app.fullScreen, 1);
  int w = 0, h = 0;
  if (plat::GetDesktopSize(&w, &h)) {
    EXPECT_EQ(app.screenWidth, w);
    EXPECT_EQ(app.screenHeight, h);
  } else {
    EXPECT_EQ(app.screenWidth, 1024);
  }
  EXPECT_EQ(app.soundOn, 0);
}

TEST_F(AppTest, MissingEntriesAndElementsFallBackToDefaults) {
  Write("Data/xml/gameconfig.xml", "<gameconfig><key value=\"2\"/><key value=\"0\"/></gameconfig>");
  CTestApp app;
  // The preset width of 1 must be overwritten, which shows the defaults are applied rather than
  // left from before.
  app.screenWidth = 1;
  ASSERT_TRUE(app.ReadGameConfig());
  // Only multisample and display mode are given. Everything else takes its default, including the
  // values of the absent preloading element: 1024x768, sound on, preloading 512x316.
  EXPECT_EQ(app.multiSampleType, 2);
  EXPECT_EQ(app.screenWidth, 1024);
  EXPECT_EQ(app.screenHeight, 768);
  EXPECT_EQ(app.soundOn, 1);
  EXPECT_EQ(app.preloadingWidth, 512);
  EXPECT_EQ(app.preloadingHeight, 316);

  // Malformed XML does not make ReadGameConfig fail; the defaults hold.
  Write("Data/xml/gameconfig.xml", "<gameconfig><key value=");  // malformed
  CTestApp broken;
  EXPECT_TRUE(broken.ReadGameConfig());
  EXPECT_EQ(broken.screenWidth, 1024);
}

TEST_F(AppTest, AMissingOrEmptyConfigurationEndsStartUpWithoutAMessage) {
  // A null content means no file at all, and an empty string means an empty file. Both make Init
  // fail with no message box, and Shutdown must still be callable afterwards.
  for (const char* content : {static_cast<const char*>(nullptr), ""}) {
    std::remove("Data/xml/gameconfig.xml");
    if (content) Write("Data/xml/gameconfig.xml", content);
    CTestApp app;
    EXPECT_FALSE(app.Init(nullptr, 1));
    EXPECT_TRUE(Texts().empty());
    app.Shutdown();
  }
}

TEST_F(AppTest, StartsAndShutsDown) {
  CTestApp app;
  ASSERT_TRUE(app.Init(nullptr, 1));
  EXPECT_EQ(app.running, 1);
  EXPECT_EQ(app.bindingsRegistered, 1);
  EXPECT_EQ(app.screenWidth, 800);
  EXPECT_EQ(app.keyboardInput.cooperativeFlags, 6);
  EXPECT_EQ(app.pad.userIndex, 0);
  EXPECT_EQ(app.animationManager.templates.resetValues, 1);
  EXPECT_TRUE(Texts().empty());
  // A full start-up registers six event factories and the ten component classes, keyed by
  // ComputeHash of the class name. Shutdown empties both registries and leaves the render thread
  // not started.
  EXPECT_EQ(app.eventManager.factories.size(), 6u);
  for (const char* component : {"CTransform", "CCamera", "CTracker", "CTrigger", "CColliderMesh",
                                "CColliderBox", "CColliderSphere", "CAnimator", "CRenderer",
                                "CCharacterCollider"})
    EXPECT_EQ(app.objectManager.componentFactories.count(vd::ComputeHash(component)), 1u) << component;
  app.Shutdown();
  EXPECT_TRUE(app.eventManager.factories.empty());
  EXPECT_TRUE(app.objectManager.componentFactories.empty());
  EXPECT_EQ(app.running, 0);
  EXPECT_EQ(app.pad.userIndex, -1);
  EXPECT_FALSE(app.renderThread.Started());
}

TEST_F(AppTest, EachFailedStepShowsItsTextAndEndsStartUp) {
  struct Case {
    EStartupStep step;
    const char* text;
  } cases[] = {
      {EStartupStep::Profiler, "Error trying to init profiler"},
      {EStartupStep::Audio, "Audio could not initialize"},
      {EStartupStep::Input, "Error initializing the input manager"},
      {EStartupStep::Collision, "Error trying to init collision manager"},
      {EStartupStep::EventManager, "Event manager could not initialize"},
      {EStartupStep::Scripting, "Scripting could not initialize"},
  };
  for (const Case& c : cases) {
    messages.Clear();
    // The hook lets every step succeed except this case's, so exactly that step fails.
    CApplicationBase::SetStartupFaultHook([&](EStartupStep s, int) { return s != c.step; });
    CTestApp app;
    EXPECT_FALSE(app.Init(nullptr, 1)) << c.text;
    auto requests = messages.Requests();
    // Each failure shows exactly one message box, with an empty caption, the exclamation icon and
    // no owner window.
    ASSERT_EQ(requests.size(), 1u) << c.text;
    EXPECT_EQ(requests[0].text, c.text);
    EXPECT_TRUE(requests[0].caption.empty());
    EXPECT_EQ(requests[0].style, plat::kMbIconExclamation);
    EXPECT_EQ(requests[0].owner, nullptr);
    EXPECT_EQ(app.running, 0);
    app.Shutdown();
  }
}

TEST_F(AppTest, AudioGetsExactlyTwoAttempts) {
  std::vector<int> attempts;
  // The hook records each audio attempt and fails the first one. Success on the second lets Init
  // succeed with no message, and no third attempt is made.
  CApplicationBase::SetStartupFaultHook([&](EStartupStep s, int attempt) {
    if (s != EStartupStep::Audio) return true;
    attempts.push_back(attempt);
    return attempt == 2;
  });
  CTestApp app;
  EXPECT_TRUE(app.Init(nullptr, 1));
  EXPECT_EQ(attempts, (std::vector<int>{1, 2}));
  EXPECT_TRUE(Texts().empty());
}

TEST_F(AppTest, SoundOffSilencesTheAudioManager) {
  WriteConfig("0", "0", "800", "600", "0");
  CTestApp app;
  ASSERT_TRUE(app.Init(nullptr, 1));
  EXPECT_EQ(app.audioManager.GetGlobalVolume(), 0.0f);
}

TEST_F(AppTest, AMissingScriptListIsReportedAndStartUpGoesOn) {
  // Without scripts.xml, start-up shows the parse error in a message box yet still succeeds.
  std::remove("Data/xml/scripts.xml");
  CTestApp app;
  EXPECT_TRUE(app.Init(nullptr, 1));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error trying to parse scripts.xml"}));
}

TEST_F(AppTest, AGraphicsFailureOnTheRenderThreadEndsStartUpWithoutHanging) {
  CTestApp app;
  // The render thread returns 1 without setting kGfxInitFinished, and Init must return false
  // instead of waiting for that event.
  app.failGraphics = true;
  EXPECT_FALSE(app.Init(nullptr, 1));
  EXPECT_EQ(app.running, 0);
  app.Shutdown();
}

// A render thread still in its graphics start-up when the main thread's start-up
// fails outlives the shutdown's wait; the application must not free its members
// under it.
std::atomic<bool> g_releaseRenderThread{false};

class CSlowRenderApp : public CTestApp {
protected:
  // Sets kWindowCreated, then polls every 5 ms until released, never setting kGfxInitFinished, so
  // the thread is still running when Shutdown returns.
  uint32_t RenderThreadProc() override {
    FrameEvent(vd::sys::kWindowCreated)->Set();
    while (!g_releaseRenderThread) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    renderThreadFailed = 1;  // a member, written after the shutdown gave up waiting
    return 0;
  }
};

TEST_F(AppTest, AnApplicationWaitsForARenderThreadThatOutlivedItsShutdown) {
  // Collision fails, so Init fails while the render thread is still in its loop.
  CApplicationBase::SetStartupFaultHook([](EStartupStep s, int) {
    return s != EStartupStep::Collision;
  });
  g_releaseRenderThread = false;
  auto app = std::make_unique<CSlowRenderApp>();
  EXPECT_FALSE(app->Init(nullptr, 1));
  app->Shutdown();
  EXPECT_TRUE(app->RenderThreadOutlivedShutdown());
  // The thread goes on half a second into the application's destruction.
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    g_releaseRenderThread = true;
  });
  // The destructor runs while the thread is still held. The thread is released 500 ms later, and
  // the application must wait for it before its members go.
  app.reset();
  // Long enough for a thread left running to write into a freed application.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  release.join();
}

TEST_F(AppTest, ShutdownOfANeverStartedApplicationIsHarmless) {
  CTestApp app;
  // Shutdown twice without Init must change nothing. The instance pointer stays set, because it
  // follows the object's lifetime, not Init.
  app.Shutdown();
  app.Shutdown();
  EXPECT_EQ(app.running, 0);
  EXPECT_EQ(CApplicationBase::GetInstance(), &app);
}

TEST_F(AppTest, TheInstancePointerFollowsTheApplication) {
  {
    CTestApp app;
    EXPECT_EQ(CApplicationBase::GetInstance(), &app);
    EXPECT_EQ(vd::utl::GetLogSinks(), &app.logSinks);
  }
  EXPECT_EQ(CApplicationBase::GetInstance(), nullptr);
  EXPECT_EQ(vd::utl::GetLogSinks(), nullptr);
}

}  // namespace
