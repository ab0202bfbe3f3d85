// The passes on the recording device: target sizes, what each pass draws with,
// the light limits, the effect values that matter, and the film-look schedules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/device/GraphicsManager.h"
#include "engine/render/lights/LightManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/passes/FilmLook.h"
#include "engine/render/passes/RenderPasses.h"
#include "platform/fx/Effect.h"
#include "platform/gpu/Device.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace {

namespace gpu = plat::gpu;
using gfx::CRenderPasses;
using gfx::CRenderTarget;

// A light whose overrides do nothing but report success, so the passes see only the fields the
// tests set on it; it has no transform (null) and a fixed position of (1, 2, 3).
class CTestLight : public lig::CAbstractLight {
public:
  const CStringHash& GetType() const override { return kType; }
  void Load(rapidxml::xml_node<>*) override {}
  bool HasContent() override { return true; }
  bool Update(float) override { return true; }
  void CopyFrom(const obj::IComponent&) override {}
  bool Init() override { return true; }
  void Reset() override {}
  gfx::CTransform* GetTransform() const override { return nullptr; }
  plat::Vec3 GetPosition() const override { return position; }
  void SetTarget(const plat::Vec3&) override {}
  void RegisterWithManager() override {}
  void UnregisterFromManager() override {}
  plat::Vec3 position{1.0f, 2.0f, 3.0f};
  static inline const CStringHash kType{"CTestLight"};
};

// One call of a list walk: which effect and technique, into which target.
struct SDraw {
  std::string effect;
  std::string technique;
  // True only for table walks asked to draw glowers alone; shadow-caster walks always record
  // false.
  bool glowersOnly = false;
  // The view matrix a shadow walk drew with, so it can be matched against the light's cube views;
  // table walks record null.
  const plat::Mat4* view = nullptr;
  // True when the shadow walk was handed a light position. The cube-map technique for point lights
  // needs one.
  bool lightPosition = false;
};

// A fixture that builds a renderer on a recording GPU device. Hooks replace the scene walks, so
// each test sees which tables and techniques a pass asked for without real meshes.
class RenderPassesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Log output goes to the recorder, which appends it to `log`. Tests search that string for the
    // lines a pass writes.
    utl::SetLogSinks(&sinks);
    sinks.AddSink(new test::CLogRecorder(&log));
    recorder = std::make_shared<gpu::Recorder>();
    // Every device the graphics manager creates shares `recorder`, so calls such as Clear,
    // StretchRect and SetRenderTarget can be counted after a pass runs.
    graphics.gpuFactory = [this](plat::Window*, std::string*) {
      return gpu::CreateRecordingGpu(recorder);
    };
    // An ASSERT in SetUp stops only SetUp. gtest then skips the test body, so a failed Init shows
    // up as one failure.
    ASSERT_TRUE(graphics.Init(1366, 768, 0));
    ASSERT_TRUE(manager.Init(&graphics));
    // These are the effects the passes look up by name. Some tests delete Blur or DoF again to see
    // how a pass behaves without them.
    for (const char* name : {"z_map", "Glow", "SSAO", "Blur", "shadowing", "DoF", "render2texture"})
      LoadEffect(name);
    passes = std::make_unique<CRenderPasses>(manager, &graphics);
    lights.Init();
    passes->lights = &lights;
    // Each table row is recorded. The walk returns rows times glowersInList for glower walks and
    // the row count otherwise. Example: a glow table of 2 rows with glowersInList 0 returns 0 even
    // though both rows are recorded.
    passes->draws.drawTable = [this](const gfx::STechniqueEntry* table, int count, bool glowers) {
      for (int i = 0; i < count; ++i)
        draws.push_back({table[i].effect.c_str(), table[i].technique, glowers, nullptr, false});
      return glowers ? glowersInList * count : count;
    };
    // A glower can exist without the table walk drawing it, which glowerOutOfTable stands for.
    // That lets a test split "there is a glower" from "one was drawn".
    passes->draws.anyGlower = [this] { return glowersInList > 0 || glowerOutOfTable; };
    // When currentCube is set, the face the cube target is on at draw time is recorded, so the
    // order of cube faces can be checked against the order of views.
    passes->draws.drawShadowCasters = [this](const CStringHash& effect, const char* technique,
                                             const plat::Mat4* view, const plat::Mat4*,
                                             const plat::Vec3* light) {
      draws.push_back({effect.c_str(), technique, false, view, light != nullptr});
      if (currentCube) faces.push_back(int(currentCube->currentFace));
    };
    // Every map is drawn: the list has no casters for the manager to count.
    passes->draws.countShadowCasters = nullptr;
    // With a 60 degree fov, a 16:9 aspect and a far plane at 100, the far plane's half height is
    // 100 x tan 30 = 57.735 and its half width 102.64. Its corner lies sqrt(100² + 57.735² +
    // 102.64²) = 154.494 from the eye, the value FarCornerDistanceOfTheViewCamera expects.
    camera.fov = 60.0f;
    camera.aspect = 16.0f / 9.0f;
    camera.nearPlane = 0.5f;
    camera.farPlane = 100.0f;
    camera.view = plat::LookAtRH(plat::Vec3(0, 2, 10), plat::Vec3(0, 0, 0), plat::Vec3(0, 1, 0));
    camera.projection =
        plat::PerspectiveFovRH(60.0f * 3.14159265f / 180.0f, camera.aspect, 0.5f, 100.0f);
    gfx::FillCameraAxes(camera);
    // View and cull state get the same camera, so culling tests and drawing tests agree on what is
    // in view.
    manager.viewState = camera;
    manager.cullState = camera;
    manager.hasView = true;
  }
  // The passes are built on the manager and the graphics manager, so they go first. The lights are
  // taken out of the live list before their owners in ownedLights are destroyed with the fixture.
  void TearDown() override {
    passes.reset();
    lights.liveLights.RemoveAll();
    manager.Shutdown();
    graphics.Release();
    utl::SetLogSinks(nullptr);
  }

  // The ASSERT here returns only from this helper; the test goes on with the effect missing, and
  // the failure is still reported.
  void LoadEffect(const char* name) {
    auto* shader = new gfx::CShader();
    shader->fileName = std::string("Data/shaders/") + name + ".fxo";
    ASSERT_TRUE(shader->LoadEffect(graphics.device)) << name;
    manager.shaders.Add(CStringHash(name), shader);
  }
  // Find's result is dereferenced without a check, so the named effect must still be loaded.
  plat::fx::Effect* Effect(const char* name) {
    return manager.shaders.Find(CStringHash(name))->effect;
  }
  // The effect hands back raw 32-bit words. Each word is copied bit for bit into a float, so a
  // stored 0.7f reads back as exactly 0.7f.
  std::vector<float> Value(const char* effect, const char* parameter) {
    plat::fx::Effect* e = Effect(effect);
    const std::vector<uint32_t> words = e->GetRawValue(e->GetParameterByName(parameter));
    std::vector<float> out(words.size());
    for (size_t i = 0; i < words.size(); ++i) std::memcpy(&out[i], &words[i], 4);
    return out;
  }
  // The scene's sun with three split maps of 1024, high above the origin.
  CTestLight& AddSplitSun() {
    // The sun gets three splits out of a split table of 6 entries, 1024 z-maps, and a view from
    // (50, 80, 20) down onto the origin. It also becomes the manager's sun, which is what
    // RenderSunShadowMaps reads.
    CTestLight& sun = AddLight(lig::kLightSun, "sun", true);
    sun.numSplits = 3;
    sun.splitTableSize = 6;
    sun.zmapResolution = 1024.0f;
    sun.view = plat::LookAtRH(plat::Vec3(50, 80, 20), plat::Vec3(0, 0, 0), plat::Vec3(0, 1, 0));
    sun.projection = plat::PerspectiveFovRH(0.5f, 1.0f, 10.0f, 300.0f);
    manager.sunLight = &sun;
    return sun;
  }

  // Adds a light that is enabled, in zone mask 1, with a 64 z-map and shadow behaviour only when
  // asked. The live list holds a raw pointer and ownedLights keeps the light alive.
  CTestLight& AddLight(uint32_t type, const char* id, bool shadows) {
    auto light = std::make_unique<CTestLight>();
    light->type = type;
    light->behaviour = shadows ? lig::kBehaviourShadows : 0;
    light->zoneMask = 1;
    light->zmapResolution = 64.0f;
    light->SetEnabled(true, false);
    // Shadow targets are allocated only for shadowing spot and point lights. A test that makes one
    // must free it through SOwnedTargets.
    if (type == lig::kLightSpot && shadows) light->shadowTarget = new CRenderTarget();
    if (type == lig::kLightPoint && shadows) light->cubeShadowTarget = new gfx::CCubeRenderTarget();
    // Each cube view gets its face index in its translation, so the six matrices differ and a
    // recorded view can be told apart from the others.
    for (int f = 0; f < 6; ++f) light->cubeViews[f].m[3][0] = float(f);
    CTestLight& ref = *light;
    lights.liveLights.Add(CStringHash(id), light.get());
    ownedLights.push_back(std::move(light));
    return ref;
  }

  utl::CLogSinkHolder sinks;
  std::string log;
  std::shared_ptr<gpu::Recorder> recorder;
  gfx::CGraphicsManager graphics;
  gfx::CRenderManager manager;
  lig::CLightManager lights;
  gfx::SCameraView camera;
  std::unique_ptr<CRenderPasses> passes;
  std::vector<SDraw> draws;
  // What a glowers-only walk finds for each row of its table.
  int glowersInList = 1;
  // A glower in the list whose walk through the glow table draws nothing.
  bool glowerOutOfTable = false;
  std::vector<int> faces;
  // Set only by the point-light test; null elsewhere, so no faces are recorded.
  gfx::CCubeRenderTarget* currentCube = nullptr;
  std::vector<std::unique_ptr<CTestLight>> ownedLights;
};

// Deletes the shadow targets AddLight allocated when the test body ends, and nulls the pointers so
// the lights never point at freed targets.
struct SOwnedTargets {
  ~SOwnedTargets() {
    for (CTestLight* l : lights) {
      delete l->shadowTarget;
      delete l->cubeShadowTarget;
      l->shadowTarget = nullptr;
      l->cubeShadowTarget = nullptr;
    }
  }
  std::vector<CTestLight*> lights;
};

// With a 1024 sun, the first two splits use the full size and the third half of it. The
// half-resolution switch halves all three: 1024, 1024, 512 becomes 512, 512, 256.
TEST_F(RenderPassesTest, SunSplitsAreDrawnAndRecordedAtTheirOwnSizes) {
  AddSplitSun();
  struct Case {
    bool half;
    int sizes[3];
  };
  for (const Case& c : {Case{false, {1024, 1024, 512}}, Case{true, {512, 512, 256}}}) {
    manager.halfResolutionShadows.render = c.half;
    // A new passes object per case; the walk hooks live on it, so they are installed again below.
    passes.reset(new CRenderPasses(manager, &graphics));
    passes->draws.drawShadowCasters = [this](const CStringHash& e, const char* t,
                                             const plat::Mat4* v, const plat::Mat4*,
                                             const plat::Vec3* l) {
      draws.push_back({e.c_str(), t, false, v, l != nullptr});
    };
    // No count hook means every split is drawn, so three draws are expected.
    passes->draws.countShadowCasters = nullptr;
    draws.clear();
    passes->RenderSunShadowMaps();
    ASSERT_EQ(passes->SplitCount(), 3);
    ASSERT_EQ(draws.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(passes->Split(i).resolution, c.sizes[i]) << i;
      EXPECT_EQ(int(passes->Split(i).target.width), c.sizes[i]) << i;
      EXPECT_EQ(passes->Split(i).target.format, gpu::kFmtR32F);
      EXPECT_EQ(draws[i].technique, "ComputeZForShadowsTech_Skinned");
    }
    // The splits follow each other without a gap: split 0's far distance is split 1's near
    // distance.
    EXPECT_LT(passes->Split(0).nearDistance, passes->Split(0).farDistance);
    EXPECT_EQ(passes->Split(0).farDistance, passes->Split(1).nearDistance);
    // The effects get the sizes the maps were drawn at.
    passes->SetSunLightParameters(Effect("shadowing"));
    const std::vector<float> res = Value("shadowing", "gSunLightSplitZMapRes");
    ASSERT_EQ(res.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(res[i], float(c.sizes[i]));
    EXPECT_EQ(Value("shadowing", "gNumSunSplits")[0], 3.0f);
  }
}

TEST_F(RenderPassesTest, ACasterIsLeftOutOfTheSplitsItsShadowIsNeverReadFrom) {
  AddSplitSun();
  // Figures on the ground (y = 0) in front of the camera at (0, 2, 10): one 3 ahead of
  // it, in the first split, and one 70 ahead, beyond it.
  const plat::Vec3 nearLo(-0.4f, 0.0f, 6.6f), nearHi(0.4f, 1.8f, 7.4f);
  const plat::Vec3 farLo(-0.4f, 0.0f, -60.4f), farHi(0.4f, 1.8f, -59.6f);
  struct Kept {
    bool nearFigure, farFigure;
  };
  std::vector<Kept> kept;
  passes->draws.drawShadowCasters = [&](const CStringHash&, const char*, const plat::Mat4*,
                                        const plat::Mat4*, const plat::Vec3*) {
    // During each split's draw, the manager holds a keep predicate for caster boxes. An empty
    // predicate keeps every caster.
    const auto& keep = manager.shadowCasterKeep;
    kept.push_back({!keep || keep(nearLo, nearHi), !keep || keep(farLo, farHi)});
  };
  struct Case {
    const char* what;
    float lowestReceiver;
    bool nearInLaterSplits;
  };
  // The lowest receiver tells how far below the ground a shadow can land. At 0, the near figure's
  // shadow stays in split 0. A pit 60 deep, or a receiver with no bounding box (reported as
  // -1e38), brings it back into the later splits.
  for (const Case& c :
       {Case{"nothing below the ground", 0.0f, false}, Case{"a pit 60 deep", -60.0f, true},
        Case{"a receiver without a box", -1e38f, true}}) {
    passes->draws.lowestReceiver = [&c] { return c.lowestReceiver; };
    kept.clear();
    passes->RenderSunShadowMaps();
    ASSERT_EQ(kept.size(), 3u) << c.what;
    EXPECT_TRUE(kept[0].nearFigure && kept[0].farFigure) << c.what;
    // Whatever the near figure's shadow falls on, the first split's map holds, unless
    // a surface deep below the ground could take it.
    EXPECT_EQ(kept[1].nearFigure, c.nearInLaterSplits) << c.what;
    EXPECT_EQ(kept[2].nearFigure, c.nearInLaterSplits) << c.what;
    // The far one is beyond the first split: a later one draws it.
    EXPECT_TRUE(kept[1].farFigure || kept[2].farFigure) << c.what;
  }
  // The predicate is cleared once the maps are drawn, so later walks are never filtered by it.
  EXPECT_FALSE(manager.shadowCasterKeep);
}

TEST_F(RenderPassesTest, TheEffectsLeaveOutTheSplitsPastTheFirstWhileTheyHoldNoCaster) {
  AddSplitSun();
  LoadEffect("static_mesh");
  // The casters the walk finds for each split, in the order the splits are drawn.
  std::vector<int> casters;
  size_t split = 0;
  // The counter is asked once per split drawn, in order. Taking the index mod the vector size lets
  // one vector serve every split of the frame.
  passes->draws.countShadowCasters = [&](const plat::Mat4*, const plat::Mat4*) {
    return casters[split++ % casters.size()];
  };
  auto pastFirst = [this] {
    plat::fx::Effect* e = Effect("static_mesh");
    return e->GetRawValue(e->GetParameterByName("gSunShadowsPastFirstSplit")).at(0) != 0;
  };
  struct Case {
    const char* what;
    std::vector<int> casters;
    bool pastFirst;
  };
  // The flag is set when any split after the first holds a caster. A count of zero in split 0
  // alone still leaves it off, as "none" shows. The last case proves the flag falls back after a
  // frame that set it.
  for (const Case& c :
       {Case{"the first alone", {2, 0, 0}, false}, Case{"the second", {1, 1, 0}, true},
        Case{"the last alone", {0, 0, 1}, true}, Case{"none", {0, 0, 0}, false},
        Case{"the first again", {1, 0, 0}, false}}) {
    casters = c.casters;
    split = 0;
    passes->RenderSunShadowMaps();
    passes->SetSunLightParameters(Effect("static_mesh"));
    EXPECT_EQ(pastFirst(), c.pastFirst) << c.what;
  }
  // A walk that cannot count draws every map, and each may hold a caster.
  passes->draws.countShadowCasters = nullptr;
  // Without counting, every split may hold casters, so the flag has to be on.
  passes->RenderSunShadowMaps();
  passes->SetSunLightParameters(Effect("static_mesh"));
  EXPECT_TRUE(pastFirst());
}

TEST_F(RenderPassesTest, AShadowMapStillBlankIsNotClearedAgainWhileNoCasterIsDrawnIntoIt) {
  CTestLight& spot = AddLight(lig::kLightSpot, "spot", true);
  SOwnedTargets owned{{&spot}};
  int casters = 0;
  passes->draws.countShadowCasters = [&casters](const plat::Mat4*, const plat::Mat4*) {
    return casters;
  };
  struct Frame {
    const char* what;
    int casters;
    bool lostDeviceBefore;
    size_t clears, draws;
  };
  // One spot map across frames. A blank map is cleared once and then left alone. A drawn caster
  // makes it dirty, so the next frame without one clears it again. A lost device or a new size
  // gives a new blank map that must be cleared.
  const Frame frames[] = {
      {"a new map is cleared", 0, false, 1, 0},
      {"still blank", 0, false, 0, 0},
      {"a caster comes", 1, false, 1, 1},
      {"it goes: the map is cleared of it", 0, false, 1, 0},
      {"blank again", 0, false, 0, 0},
      {"after a lost device", 0, true, 1, 0},
      {"a new size", 0, false, 1, 0},
  };
  for (const Frame& f : frames) {
    // Besides the passes, the target itself goes through lost and reset, as the device would put
    // it through them.
    if (f.lostDeviceBefore) {
      passes->OnLostDevice();
      spot.shadowTarget->OnLostDevice();
      spot.shadowTarget->OnResetDevice();
    }
    // A 32 z-map replaces the 64 one, so the map is made again at the new size.
    if (std::string(f.what) == "a new size") spot.zmapResolution = 32.0f;
    casters = f.casters;
    draws.clear();
    // Lights added or changed are committed before the pass walks them.
    lights.CommitPendingLights();
    // Clears are counted as a difference, since the recorder keeps the calls of earlier frames.
    const size_t clearsBefore = recorder->CountCalls("Clear");
    passes->RenderSpotShadowMaps();
    EXPECT_EQ(recorder->CountCalls("Clear") - clearsBefore, f.clears) << f.what;
    EXPECT_EQ(draws.size(), f.draws) << f.what;
  }
}

TEST_F(RenderPassesTest, ShadowMapsFollowTheHalfResolutionSwitchAcrossFrames) {
  CTestLight& sun = AddLight(lig::kLightSun, "sun", true);
  sun.numSplits = 3;
  sun.splitTableSize = 6;
  sun.zmapResolution = 1024.0f;
  manager.sunLight = &sun;
  CTestLight& spot = AddLight(lig::kLightSpot, "spot", true);
  CTestLight& lamp = AddLight(lig::kLightPoint, "lamp", true);
  SOwnedTargets owned{{&spot, &lamp}};
  lights.CommitPendingLights();
  // One passes object, as in the game: the quality preset switches between frames.
  struct Frame {
    bool half;
    int splits[3];
    int light;  // spot and point maps of a 64 z-map
  };
  // The middle frame is half resolution: a 64 z-map gives 32 for both the spot map and the point
  // cube. The third frame shows that the full size comes back.
  for (const Frame& f : {Frame{false, {1024, 1024, 512}, 64}, Frame{true, {512, 512, 256}, 32},
                         Frame{false, {1024, 1024, 512}, 64}}) {
    manager.halfResolutionShadows.render = f.half;
    passes->RenderSunShadowMaps();
    passes->RenderSpotShadowMaps();
    passes->RenderPointShadowMaps();
    ASSERT_EQ(passes->SplitCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(int(passes->Split(i).target.width), f.splits[i]) << f.half << " split " << i;
      EXPECT_EQ(passes->Split(i).resolution, f.splits[i]) << f.half << " split " << i;
      // The texture itself must be remade at the new size; the target's recorded width alone is
      // not enough.
      ASSERT_NE(passes->Split(i).target.texture, nullptr);
      EXPECT_EQ(int(passes->Split(i).target.texture->Width()), f.splits[i]);
    }
    EXPECT_EQ(int(spot.shadowTarget->width), f.light) << f.half;
    EXPECT_EQ(int(lamp.cubeShadowTarget->size), f.light) << f.half;
  }
  EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
}

// A z-map size no int holds (set on the light, past its loading's check) sizes no map:
// the conversion to the map's int edge was undefined for it.
TEST_F(RenderPassesTest, MapSizesNoIntHoldsMakeNoMaps) {
  // 1e20, NaN and -1e20 fall outside an int. The test expects no split texture and no spot or cube
  // target to be created for them, while the split count still reads 3.
  CTestLight& sun = AddSplitSun();
  sun.zmapResolution = 1e20f;
  CTestLight& spot = AddLight(lig::kLightSpot, "spot", true);
  spot.zmapResolution = std::nanf("");
  CTestLight& lamp = AddLight(lig::kLightPoint, "lamp", true);
  lamp.zmapResolution = -1e20f;
  SOwnedTargets owned{{&spot, &lamp}};
  lights.CommitPendingLights();
  passes->RenderSunShadowMaps();
  passes->RenderSpotShadowMaps();
  passes->RenderPointShadowMaps();
  ASSERT_EQ(passes->SplitCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(passes->Split(i).target.texture, nullptr) << i;
  EXPECT_FALSE(spot.shadowTarget->IsCreated());
  EXPECT_FALSE(lamp.cubeShadowTarget->IsCreated());
}

// A frame with two splits comes first, so a 0 afterwards can only come from the second frame's
// state.
TEST_F(RenderPassesTest, FramesWithoutSunShadowsSendNoSplits) {
  CTestLight& sun = AddLight(lig::kLightSun, "sun", true);
  sun.numSplits = 2;
  sun.splitTableSize = 6;
  sun.zmapResolution = 256.0f;
  struct Case {
    const char* what;
    bool sunPresent, sunShadows, shadows;
  };
  for (const Case& c :
       {Case{"no sun", false, true, true}, Case{"sun shadows off", true, false, true},
        Case{"shadows off", true, true, false}}) {
    // A frame with the sun's splits first.
    manager.sunLight = &sun;
    manager.sunShadows.render = manager.shadows.render = true;
    passes->RenderSunShadowMaps();
    passes->SetSunLightParameters(Effect("shadowing"));
    ASSERT_EQ(Value("shadowing", "gNumSunSplits")[0], 2.0f);
    // Then one without: the shadow maps are drawn only with shadows on.
    manager.sunLight = c.sunPresent ? &sun : nullptr;
    manager.sunShadows.render = c.sunShadows;
    manager.shadows.render = c.shadows;
    // In the "shadows off" case the maps are not drawn at all. The 0 must therefore come from
    // SetSunLightParameters reading the switches, not from a render that cleared the count.
    if (c.shadows) passes->RenderSunShadowMaps();
    passes->SetSunLightParameters(Effect("shadowing"));
    EXPECT_EQ(Value("shadowing", "gNumSunSplits")[0], 0.0f) << c.what;
  }
}

TEST_F(RenderPassesTest, MoreSunSplitsThanThreeAreCutWithALogLine) {
  CTestLight& sun = AddLight(lig::kLightSun, "sun", true);
  sun.numSplits = 5;
  sun.splitTableSize = 6;
  sun.zmapResolution = 256.0f;
  manager.sunLight = &sun;
  // Five splits are asked for but three are drawn. The log line names the five.
  passes->RenderSunShadowMaps();
  EXPECT_EQ(passes->SplitCount(), 3);
  EXPECT_EQ(draws.size(), 3u);
  EXPECT_NE(log.find("5 shadow splits"), std::string::npos) << log;
  // No sun, or sun shadows off: nothing.
  draws.clear();
  // With sun shadows off, the split count drops to 0 and no caster walk happens.
  manager.sunShadows.render = false;
  passes->RenderSunShadowMaps();
  EXPECT_EQ(passes->SplitCount(), 0);
  EXPECT_TRUE(draws.empty());
}

TEST_F(RenderPassesTest, PointLightViewsGoToTheirCubeFacesWithTheXFacesTraded) {
  // Views 0 and 1 go to faces 1 and 0. The other four keep their index.
  const int expected[6] = {1, 0, 2, 3, 4, 5};
  for (int view = 0; view < 6; ++view) EXPECT_EQ(gfx::CubeFaceForView(view), expected[view]);

  CTestLight& light = AddLight(lig::kLightPoint, "lamp", true);
  SOwnedTargets owned{{&light}};
  // Setting currentCube makes the shadow hook record the face the cube is on for each of its
  // draws.
  currentCube = light.cubeShadowTarget;
  manager.halfResolutionShadows.render = true;
  lights.CommitPendingLights();
  passes->RenderPointShadowMaps();
  ASSERT_EQ(draws.size(), 6u);
  EXPECT_EQ(faces, std::vector<int>({1, 0, 2, 3, 4, 5}));
  for (int view = 0; view < 6; ++view) {
    // Views are drawn in view order, each with its own matrix; the distinct translations from
    // AddLight make the comparison exact.
    EXPECT_EQ(*draws[view].view, light.cubeViews[view]) << view;
    EXPECT_EQ(draws[view].technique, "ComputeCubicZForShadowsTech_Skinned");
    EXPECT_TRUE(draws[view].lightPosition);
  }
  // Half-resolution shadows: a 64 z-map gives a 32 x 32 cube.
  EXPECT_EQ(light.cubeShadowTarget->size, 32u);
}

// Six lights of each kind are added. Only four point lights (4 x 6 faces = 24 draws) and three
// spot lights get maps, and each cap is logged with the count asked for.
TEST_F(RenderPassesTest, ShadowMapsAndLightArraysStopAtFourPointAndThreeSpotLights) {
  SOwnedTargets owned;
  for (int i = 0; i < 6; ++i)
    owned.lights.push_back(&AddLight(lig::kLightPoint, ("p" + std::to_string(i)).c_str(), true));
  for (int i = 0; i < 6; ++i)
    owned.lights.push_back(&AddLight(lig::kLightSpot, ("s" + std::to_string(i)).c_str(), true));
  lights.CommitPendingLights();
  passes->RenderPointShadowMaps();
  EXPECT_EQ(draws.size(), 4u * 6u);
  draws.clear();
  passes->RenderSpotShadowMaps();
  EXPECT_EQ(draws.size(), 3u);
  EXPECT_NE(log.find("6 point lights"), std::string::npos) << log;
  EXPECT_NE(log.find("6 spot lights"), std::string::npos) << log;
}

TEST_F(RenderPassesTest, ASpotMapNoPixelOfTheViewLooksUpIsNotDrawn) {
  // The camera is at (0, 2, 10) looking at the origin, as far as 100 (z = -90 ahead).
  struct Case {
    const char* name;
    plat::Vec3 at, target, up;
    float far;
    bool drawn;
  };
  // `north` serves as the up vector for spot lights looking straight up or down, where `sky` would
  // lie along the view direction.
  const plat::Vec3 north(0, 0, 1), sky(0, 1, 0);
  // The ones no pixel reads first: their map is not even made.
  const Case cases[] = {
      {"past the far plane, falling short of it", {0, 2, -150}, {0, 2, -100}, sky, 40, false},
      {"behind the camera, looking away", {0, 2, 300}, {0, 2, 400}, sky, 30, false},
      {"high above, looking up", {0, 400, 0}, {0, 500, 0}, north, 30, false},
      {"over the scene, looking down on it", {0, 20, 0}, {0, 0, 0}, north, 30, true},
      {"behind the camera, looking at its back", {0, 2, 40}, {0, 2, 20}, sky, 40, true},
      {"past the far plane, reaching into the view", {0, 2, -150}, {0, 2, -100}, sky, 80, true},
  };
  CTestLight& spot = AddLight(lig::kLightSpot, "spot", true);
  SOwnedTargets owned{{&spot}};
  // A target, once made, stays made. So IsCreated must follow whether any case so far drew, not
  // the current one alone.
  bool drawnBefore = false;
  for (const Case& c : cases) {
    spot.view = plat::LookAtRH(c.at, c.target, c.up);
    // Only the far plane changes between cases. At 40, a spot at z = -150 looking toward the
    // camera stops short of z = -110; at 80 it reaches z = -70, inside the view that ends at z =
    // -90.
    spot.projection = plat::PerspectiveFovRH(1.0f, 1.0f, 1.0f, c.far);
    lights.CommitPendingLights();
    draws.clear();
    passes->RenderSpotShadowMaps();
    EXPECT_EQ(draws.size(), c.drawn ? 1u : 0u) << c.name;
    drawnBefore = drawnBefore || c.drawn;
    EXPECT_EQ(spot.shadowTarget->IsCreated(), drawnBefore) << c.name;
  }
}

TEST_F(RenderPassesTest, FarCornerDistanceOfTheViewCamera) {
  EXPECT_NEAR(gfx::GetCameraFarMaxLength(camera), 154.494f, 0.0005f);
  // A 90 degree fov, aspect 1 and far 1 give a far-plane corner at (1, 1, 1), which lies sqrt(3)
  // from the eye.
  EXPECT_NEAR(gfx::GetCameraFarMaxLength(90.0f, 1.0f, 1.0f), std::sqrt(3.0f), 1e-6f);
  // What the passes hand their effects.
  passes->GaussianBlur(nullptr, manager.renderTargets[0], 8, 8, manager.renderTargets[9], 8, 8,
                       true);
  EXPECT_NEAR(Value("Blur", "gCamera_far_max_length")[0], 154.494f, 0.0005f);
}

TEST_F(RenderPassesTest, DepthOfFieldBlursAtAQuarterOfTheScreen) {
  // The blur works at a quarter of the screen. For 1280 x 720 that is 320 x 180 with texel steps
  // of 1/320 and 1/180.
  const gfx::SDoFSizes a = gfx::DepthOfFieldSizes(1280, 720);
  EXPECT_EQ(a.width, 320);
  EXPECT_EQ(a.height, 180);
  EXPECT_FLOAT_EQ(a.blurredPixelWidth, 1.0f / 320.0f);
  EXPECT_FLOAT_EQ(a.blurredPixelHeight, 1.0f / 180.0f);
  const gfx::SDoFSizes b = gfx::DepthOfFieldSizes(1366, 768);
  // 1366 / 4 = 341.5: the target is 341 wide, while the texel step keeps the unrounded 1/341.5.
  EXPECT_EQ(b.width, 341);
  EXPECT_EQ(b.height, 192);
  EXPECT_FLOAT_EQ(b.blurredPixelWidth, 1.0f / 341.5f);

  CRenderTarget& scene = *graphics.mainTarget;
  passes->RenderDepthOfField(scene, 1366, 768);
  EXPECT_EQ(manager.renderTargets[gfx::kTargetBlur].width, 341u);
  EXPECT_EQ(manager.renderTargets[gfx::kTargetBlur].height, 192u);
  EXPECT_EQ(manager.renderTargets[gfx::kTargetDoFBlur].width, 341u);
  // The vertical blur, the last one, steps by the quarter-size source's texels.
  EXPECT_EQ(Value("Blur", "gTextureToBlur_res_w")[0], 341.0f);
  EXPECT_EQ(Value("Blur", "gTextureToBlur_res_h")[0], 192.0f);
  // The depth-of-field blur is given a depth-normal weight of 0, so it blurs without depth
  // weighting.
  EXPECT_EQ(Value("Blur", "gWeightDepthNormal")[0], 0.0f);
  EXPECT_FLOAT_EQ(Value("DoF", "gDoF_bluredPixelSize")[0], 1.0f / 341.5f);
  EXPECT_FLOAT_EQ(Value("DoF", "gDoF_pixelSize")[1], 1.0f / 768.0f);
  EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
}

TEST_F(RenderPassesTest, MissingNoiseTextureOrEffectTurnsSSAOOffWithOneLogLine) {
  CRenderTarget& depth = manager.renderTargets[gfx::kTargetLinearDepth];
  CRenderTarget& out = manager.renderTargets[gfx::kTargetSSAO];
  // The recording device has no noise texture, so SSAO reports false. It also switches
  // manager.ssao off, so the scene never samples a map that was never drawn.
  EXPECT_FALSE(passes->RenderSSAO(depth, out, 341, 192));
  EXPECT_FALSE(manager.ssao.render) << "the scene must not read an undrawn map";
  // A second call still fails, and the log test below shows the missing file is reported only on
  // the first one.
  EXPECT_FALSE(passes->RenderSSAO(depth, out, 341, 192));
  EXPECT_FALSE(out.IsCreated());
  // The blur of an undrawn SSAO map does nothing, and its target is left unmade.
  passes->BlurSSAO(out, depth, 341, 192, manager.renderTargets[gfx::kTargetAmbientOcclusion], 341,
                   192);
  EXPECT_FALSE(manager.renderTargets[gfx::kTargetAmbientOcclusion].IsCreated());
  size_t first = log.find("SSAO_noise.dds");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("SSAO_noise.dds", first + 1), std::string::npos) << "reported once";

  // Remove hands the shader back to the caller, which deletes it.
  delete manager.shaders.Remove(CStringHash("Blur"));
  CRenderTarget& glow = manager.renderTargets[gfx::kTargetGlowColour];
  passes->RenderGlow();  // the blur is skipped, the glow targets are still drawn
  EXPECT_NE(log.find("no effect Blur"), std::string::npos) << log;
  EXPECT_TRUE(glow.IsCreated());
}

TEST_F(RenderPassesTest, DepthAndGlowPassesDrawTheirTablesIntoTheirTargets) {
  // With glowSize 256, the glow colour target is made 256 wide.
  manager.glowSize = 256;
  CRenderTarget& glowColour = manager.renderTargets[gfx::kTargetGlowColour];
  passes->RenderGlow();
  // Four table walks, all glowers only: the plain and skinned glow colour, then the glow depth
  // pair.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].technique, "glowTech");
  EXPECT_EQ(draws[1].technique, "glowTech_Skinned");
  EXPECT_EQ(draws[2].technique, "ComputeZNLinearTechGlow");
  for (const SDraw& d : draws) EXPECT_TRUE(d.glowersOnly);
  EXPECT_EQ(glowColour.width, 256u);
  EXPECT_EQ(manager.renderTargets[gfx::kTargetGlowDepth].format, gpu::kFmtR32F);

  // The blur of the glow into itself reads one texture and draws another, which
  // then becomes the glow colour.
  gpu::Texture* before = glowColour.texture;
  // The second glow frame blurs into the other target and swaps. The colour target ends on a new
  // texture, and the texture it held before becomes the blur's input.
  passes->RenderGlow();
  EXPECT_NE(glowColour.texture, before);
  EXPECT_EQ(Effect("Blur")->GetTexture(Effect("Blur")->GetParameterByName("gTextureToBlurInput")),
            before);

  draws.clear();
  passes->RenderDecalDepth(manager.renderTargets[gfx::kTargetDecalDepth], 128);
  // The decal depth pass uses no skinned technique. The linear depth pass below ends with the
  // skinned one.
  for (const SDraw& d : draws) EXPECT_EQ(d.technique.find("Skinned"), std::string::npos);
  draws.clear();
  passes->RenderLinearDepth(manager.renderTargets[gfx::kTargetLinearDepth], 128);
  EXPECT_EQ(draws.back().technique, "ComputeZNLinearTech_Skinned");
  // A live target keeps its size when the size setting changes.
  passes->RenderLinearDepth(manager.renderTargets[gfx::kTargetLinearDepth], 512);
  // The target was made at 128; a live target keeps that size when asked for 512.
  EXPECT_EQ(manager.renderTargets[gfx::kTargetLinearDepth].width, 128u);
  EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
}

TEST_F(RenderPassesTest, GlowWithoutGlowersDrawsAndAddsNothing) {
  CRenderTarget& scene = *graphics.mainTarget;
  CRenderTarget& glowColour = manager.renderTargets[gfx::kTargetGlowColour];
  manager.glowSize = 256;
  // One frame: the glow pass, then the merge into the scene inside a Begin/EndScene pair. Clearing
  // the recorder makes every count below belong to this frame.
  auto glowFrame = [&] {
    recorder->Clear();
    passes->RenderGlow();
    ASSERT_EQ(graphics.device->BeginScene(), gpu::kOk);
    passes->MergeGlow(scene, glowColour, manager.renderTargets[gfx::kTargetGlowDepth],
                      manager.renderTargets[gfx::kTargetLinearDepth]);
    graphics.device->EndScene();
  };
  // No glower in the list: not even the glow colour is cleared, as nothing reads it.
  glowersInList = 0;
  // With no glower, anyGlower is false, so nothing is walked, cleared or made, and glowersDrawn
  // stays false.
  glowFrame();
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(recorder->CountCalls("Clear"), 0u);
  EXPECT_FALSE(glowColour.IsCreated());
  EXPECT_FALSE(manager.glowersDrawn);
  // A glower the walk does not draw: the glow colour is drawn (cleared); its depth,
  // the blur and the merge are not.
  glowerOutOfTable = true;
  // anyGlower is true, but the walk returns 0 for each row. The colour pair is walked and its
  // target made; the depth, blur and merge are skipped, so no quad is drawn.
  glowFrame();
  gpu::Texture* cleared = glowColour.texture;
  EXPECT_EQ(recorder->CountCalls("DrawPrimitive"), 0u);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].technique, "glowTech");
  EXPECT_EQ(draws[1].technique, "glowTech_Skinned");
  EXPECT_FALSE(manager.renderTargets[gfx::kTargetGlowDepth].IsCreated());
  EXPECT_FALSE(manager.glowersDrawn);
  // A second such frame leaves the colour texture where it was, showing that no blur swapped it.
  glowFrame();
  EXPECT_EQ(glowColour.texture, cleared) << "not blurred into the other target";
  EXPECT_EQ(recorder->CountCalls("DrawPrimitive"), 0u);

  // One glower: its depth is drawn, its colour is blurred and summed into the picture.
  glowersInList = 1;
  draws.clear();
  // Now the walk draws something: all four walks run, the depth target is made, and the blur and
  // merge each draw one quad.
  glowFrame();
  EXPECT_EQ(draws.size(), 4u);
  EXPECT_TRUE(manager.renderTargets[gfx::kTargetGlowDepth].IsCreated());
  EXPECT_TRUE(manager.glowersDrawn);
  EXPECT_NE(glowColour.texture, cleared);
  EXPECT_EQ(recorder->CountCalls("DrawPrimitive"), 2u) << "the blur's quad and the merge's";
  // The merge sums the blurred glow colour, so the effect reads the texture the swap left in the
  // colour target.
  EXPECT_EQ(Effect("render2texture")
                ->GetTexture(Effect("render2texture")->GetParameterByName("gTexureToSum")),
            glowColour.texture);
  EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
}

// Full-screen passes that draw nothing and answer as told whether they drew.
class CAnsweringPasses : public gfx::IFramePasses {
public:
  void RenderGlow() override {}
  void RenderDecalDepth(CRenderTarget*, int) override {}
  void RenderLinearDepth(CRenderTarget*, int) override {}
  void RenderSSAO(CRenderTarget*, CRenderTarget*, int, int) override {}
  void BlurSSAO(CRenderTarget*, CRenderTarget*, int, int, CRenderTarget*, int, int) override {}
  void SimpleBlur(CRenderTarget*, int, int, CRenderTarget*, bool, bool) override {}
  void RenderSunShadowMaps() override {}
  void RenderSpotShadowMaps() override {}
  void RenderPointShadowMaps() override {}
  void RenderScreenShadows(CRenderTarget*, int) override {}
  void RenderCameraDepth(CRenderTarget*) override {}
  void RenderDecals(float, float, float) override {}
  bool ApplyScreenShadows(CRenderTarget*) override { return true; }
  bool MergeGlow(CRenderTarget*, CRenderTarget*, CRenderTarget*, CRenderTarget*) override {
    return true;
  }
  bool RenderDepthOfField(CRenderTarget*, int, int) override { return true; }
  bool RenderRadialBlur(CRenderTarget*) override { return true; }
  // The only answer that changes: whether the film look drew. All other passes claim to have
  // drawn.
  bool RenderFinalFX(CRenderTarget*, float) override { return filmLookDraws; }
  void SetSunLightParameters(gfx::CShader*) override {}
  void SetSpotLightParameters(gfx::CShader*) override {}
  void SetPointLightParameters(gfx::CShader*) override {}
  bool filmLookDraws = true;
};

// Depth of field and the radial blur chained into the second copy leave the back
// buffer behind; a film look that then draws nothing must not leave the frame
// without their picture: the back buffer takes it from the copy.
TEST_F(RenderPassesTest, AChainEndingInAPassThatDrawsNothingHandsItsPictureToTheBackBuffer) {
  CAnsweringPasses answering;
  // The manager's frame passes are swapped for these stubs. The post chain is switched on and
  // committed, so RenderFrame runs it against the recorder.
  manager.framePasses = &answering;
  manager.depthOfField.Set(true);
  manager.radialBlur.Set(true);
  manager.filmLook = true;
  manager.commitRequested = true;
  manager.CommitRenderData();
  for (bool filmLookDraws : {true, false}) {
    answering.filmLookDraws = filmLookDraws;
    recorder->Clear();
    manager.RenderFrame(graphics.mainTarget, 0.1f, 0.1f);
    const std::vector<std::string> copies = recorder->CallsNamed("StretchRect");
    // The back buffer is always copied out once before the chain. When the film look draws
    // nothing, a second copy brings the picture back into the back buffer.
    ASSERT_EQ(copies.size(), filmLookDraws ? 1u : 2u) << filmLookDraws;
    EXPECT_NE(copies[0].find("backbuffer ->"), std::string::npos) << copies[0];
    if (!filmLookDraws) {
      EXPECT_NE(copies[1].find("-> backbuffer"), std::string::npos) << copies[1];
    }
    // Two passes draw into the spare target and back, giving four target switches in all.
    EXPECT_EQ(recorder->CountCalls("SetRenderTarget"), 4u) << "two passes into the spare and back";
    EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
  }
  // Reset so that TearDown never reaches the stack-held stubs.
  manager.framePasses = nullptr;
}

TEST_F(RenderPassesTest, AFoldedDepthOfFieldIsBlendedByTheNextFilmLookOnly) {
  CRenderTarget& scene = *graphics.mainTarget;
  // A focal plane of 7 must reach the film look's gFocalDist unchanged.
  manager.dofFocalPlane = 7.0f;
  // The frame's linear depth tells each pixel's distance from the focal plane.
  passes->RenderLinearDepth(manager.renderTargets[gfx::kTargetLinearDepth], 512);
  ASSERT_TRUE(passes->FoldDepthOfFieldIntoFinalFX(scene, 1366, 768));
  // The blurred copy is made as for the pass of its own, whose draw is left out.
  EXPECT_EQ(manager.renderTargets[gfx::kTargetDoFBlur].width, 341u);
  // The DoF effect's own pixel size stays 0, since its draw is left out. The film look gets the
  // blurred texture, its 1/341.5 step and the fold switch.
  EXPECT_EQ(Value("DoF", "gDoF_bluredPixelSize")[0], 0.0f);
  EXPECT_NE(Value("render2texture", "gFinalFXDoF")[0], 0.0f);
  EXPECT_FLOAT_EQ(Value("render2texture", "gDoF_bluredPixelSize")[0], 1.0f / 341.5f);
  EXPECT_NE(Value("render2texture", "gDoFDepthKnown")[0], 0.0f);
  EXPECT_FLOAT_EQ(Value("render2texture", "gFocalDist")[0], 7.0f);
  plat::fx::Effect* film = Effect("render2texture");
  EXPECT_EQ(film->GetTexture(film->GetParameterByName("gDoFBluredTexture")),
            manager.renderTargets[gfx::kTargetDoFBlur].texture);
  ASSERT_EQ(graphics.device->BeginScene(), gpu::kOk);
  // A single RenderFinalFX blends the fold and then drops it, so a later film look never blends a
  // stale blur.
  passes->RenderFinalFX(&scene, 0.1f);
  graphics.device->EndScene();
  EXPECT_FALSE(passes->DepthOfFieldFolded());
  EXPECT_EQ(Value("render2texture", "gFinalFXDoF")[0], 0.0f);

  // Without the depth of field's effect nothing is folded and nothing blurred.
  manager.renderTargets[gfx::kTargetDoFBlur].Release();
  delete manager.shaders.Remove(CStringHash("DoF"));
  EXPECT_FALSE(passes->FoldDepthOfFieldIntoFinalFX(scene, 1366, 768));
  EXPECT_FALSE(manager.renderTargets[gfx::kTargetDoFBlur].IsCreated());
  EXPECT_EQ(Value("render2texture", "gFinalFXDoF")[0], 0.0f);
  EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
}

TEST_F(RenderPassesTest, PostPassesSetWhatTheirEffectsRead) {
  CRenderTarget& scene = *graphics.mainTarget;
  // A glow size of 1024 gives a summed texture's texel of 1/1024 on both axes.
  manager.glowSize = 1024;
  // The post chain opens the scene these two draw in.
  ASSERT_EQ(graphics.device->BeginScene(), gpu::kOk);
  passes->ApplyScreenShadows(scene);
  passes->MergeGlow(scene, manager.renderTargets[4], manager.renderTargets[5],
                    manager.renderTargets[2]);
  EXPECT_EQ(Value("render2texture", "gPixelSizeTexureToSum"),
            std::vector<float>({1.0f / 1024.0f, 1.0f / 1024.0f}));
  graphics.device->EndScene();
  manager.radialBlurStrength.render = 0.7f;
  passes->RenderRadialBlur(scene);
  EXPECT_EQ(Value("render2texture", "gRadialBlurStrength")[0], 0.7f);
  // The radial blur is centred on the middle of the screen, and its strength is passed through
  // unchanged.
  EXPECT_EQ(Value("render2texture", "gRadialBlurCenter"), std::vector<float>({0.5f, 0.5f}));
  EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
}

// --- Film look ---------------------------------------------------------------------

class FilmLookTest : public RenderPassesTest {
protected:
  // The film look is built on the fixture's manager and passes. Its random draws come from a
  // script, so the schedules run the same every time.
  void SetUp() override {
    RenderPassesTest::SetUp();
    film = std::make_unique<gfx::CFilmLook>(manager, *passes);
    film->nextRandom = &Scripted;
    // The script and its cursor are static and outlive a test, so each SetUp resets them.
    s_script.clear();
    s_next = 0;
  }
  void TearDown() override {
    film.reset();
    RenderPassesTest::TearDown();
  }
  // Draws come from the script, as (value mod 100) x 0.01; 0 once it is used up.
  static int Scripted() { return s_next < s_script.size() ? s_script[s_next++] : 0; }
  // Scripted returns these entries in order and then 0. A test sets them before the draws it means
  // to fix.
  static inline std::vector<int> s_script;
  static inline size_t s_next = 0;
  std::unique_ptr<gfx::CFilmLook> film;
};

TEST_F(FilmLookTest, DesaturationIsKeptInsideItsRange) {
  // Above 1 the factor is clamped to 1. Below the range, 0.1 gives 0.27, and NaN gives 0.27 too.
  // 0.5 passes unchanged.
  const float cases[][2] = {{2.0f, 1.0f}, {0.1f, 0.27f}, {0.5f, 0.5f}, {NAN, 0.27f}};
  for (const auto& c : cases) {
    gfx::SetDesaturationFactor(manager, c[0]);
    EXPECT_FLOAT_EQ(manager.desaturation, c[1]) << c[0];
  }
}

TEST_F(FilmLookTest, FlashShowsItsFirstImageForThreeTenthsAndItsSecondForOneTenth) {
  // Lines on with a restart pending, as a commit would hand them over. The restart must start the
  // flash.
  manager.filmLookDrawn.linesOn = true;
  manager.filmLookDrawn.linesRestart = true;
  film->line.u = -0.5f;
  film->random[2] = 0.7f;
  plat::fx::Effect* effect = Effect("render2texture");
  const float dt = 0.01f;
  int first = 0, second = 0;
  // Steps of 0.01 s until the flash ends, at most 100. Each active frame counts toward whichever
  // image index the effect was given.
  for (int frame = 0; frame < 100 && (frame == 0 || film->flash.active); ++frame) {
    ASSERT_TRUE(film->UpdateOldMovieLines(dt, effect));
    if (!film->flash.active) break;
    (Value("render2texture", "gOldMovieFlashLinesIndex")[0] == 0.0f ? first : second)++;
  }
  EXPECT_FALSE(manager.filmLookDrawn.linesRestart) << "the restart is taken";
  // Expected times are 0.3 s and 0.1 s, within about one and a half frames.
  EXPECT_NEAR(first * dt, 0.3f, 0.0151f);
  EXPECT_NEAR(second * dt, 0.1f, 0.0151f);
  // The drifting line started at once, from where u stood.
  EXPECT_TRUE(film->line.active);
  // The line started at once; it has moved off -0.5.
  EXPECT_GT(film->line.u, -0.5f);

  // Lines off: both overlays off, nothing advances.
  manager.filmLookDrawn.linesOn = false;
  // With the lines off, the update reports false, sets the line value to 0 and leaves the line
  // timer where it was. Without an effect it also reports false.
  const float timer = film->line.timer;
  EXPECT_FALSE(film->UpdateOldMovieLines(dt, effect));
  EXPECT_EQ(Value("render2texture", "gOldMovieLine")[0], 0.0f);
  EXPECT_EQ(film->line.timer, timer);
  EXPECT_FALSE(film->UpdateOldMovieLines(dt, nullptr));
}

TEST_F(FilmLookTest, FlashesAlternateBetweenPlainAndInverted) {
  manager.filmLookDrawn.linesOn = true;
  film->flash.active = false;
  // With R0 at 0.05, each flash check below passes, so the two flashes differ only in the
  // alternation.
  film->random[0] = 0.05f;  // every later test of R0 < 0.1 passes
  plat::fx::Effect* effect = Effect("render2texture");
  // 8.5 s off is enough for a flash to start, and starting one clears offTimer again.
  film->flash.offTimer = 8.5f;
  film->UpdateOldMovieLines(0.01f, effect);
  EXPECT_TRUE(film->flash.active);
  EXPECT_TRUE(film->flash.invert);
  // An inverted flash starts at image 2 and a plain one at image 0.
  EXPECT_EQ(film->flash.images[0], 2.0f);
  film->flash.active = false;
  film->flash.offTimer = 8.5f;
  film->UpdateOldMovieLines(0.01f, effect);
  EXPECT_FALSE(film->flash.invert);
  EXPECT_EQ(film->flash.images[0], 0.0f);
}

TEST_F(FilmLookTest, DriftingLineEndsPastItsBoundsOrAfterThreeSeconds) {
  manager.filmLookDrawn.linesOn = true;
  plat::fx::Effect* effect = Effect("render2texture");
  film->flash.active = false;
  // An R0 of 0.9 allows neither a flash nor an early end, so only the bound can end the line.
  film->random[0] = 0.9f;  // no flash, no early end
  film->random[2] = 0.1f;  // drifting left
  film->line.u = -1.19f;
  // From u = -1.19, drifting left for 2 s carries the line past its bound, and it ends.
  film->UpdateOldMovieLines(2.0f, effect);
  EXPECT_FALSE(film->line.active) << film->line.u;
  // Started again on the other side after 6 s off with R1 < 0.2: -0.8, then 0.
  film->random[1] = 0.1f;
  film->UpdateOldMovieLines(6.5f, effect);
  EXPECT_TRUE(film->line.active);
  EXPECT_FLOAT_EQ(film->line.u, -0.8f);
  film->random[0] = 0.3f;  // R0 < 0.5 ends it after 3 s
  // With R0 below 0.5 the line ends after 3 s: still on at 2.9 s, off at 3.1 s.
  film->UpdateOldMovieLines(2.9f, effect);
  EXPECT_TRUE(film->line.active);
  film->UpdateOldMovieLines(0.2f, effect);
  EXPECT_FALSE(film->line.active);
  film->UpdateOldMovieLines(6.5f, effect);
  EXPECT_FLOAT_EQ(film->line.u, 0.0f);
}

// The game switches the lines, sets the values and desaturates while a frame draws:
// the pass draws with what the last commit handed over, and a restart the game asks
// for is the game's until a commit hands it over; the pass takes only what it was
// given, never a request made meanwhile.
TEST_F(FilmLookTest, TheGamesSettingsAndRestartReachThePassThroughTheCommit) {
  plat::fx::Effect* effect = Effect("render2texture");
  using gfx::CRenderManager;
  // The game's requests live in filmLookSwitches. What the pass reads is filmLookDrawn, which only
  // a commit fills.
  bool* asked = manager.filmLookSwitches;
  manager.SetOldMovieLines(true);
  manager.SetOldMovieIntensity(3.0f);
  gfx::SetDesaturationFactor(manager, 0.6f);
  // Not handed over yet: the pass has the lines off and the old values.
  EXPECT_FALSE(film->UpdateOldMovieLines(0.01f, effect));
  EXPECT_TRUE(asked[CRenderManager::kScreenEffectRestart]) << "a frame drawn meanwhile keeps it";
  EXPECT_FLOAT_EQ(manager.filmLookDrawn.values[CRenderManager::kFilmLookIntensity], 1.0f);
  EXPECT_FLOAT_EQ(manager.filmLookDrawn.desaturation, 0.27f);

  // The commit moves the restart into the drawn state and clears the request. Intensity and
  // desaturation come across too.
  manager.CommitRenderData();
  EXPECT_FALSE(asked[CRenderManager::kScreenEffectRestart]) << "handed over";
  EXPECT_TRUE(manager.filmLookDrawn.linesRestart);
  EXPECT_FLOAT_EQ(manager.filmLookDrawn.values[CRenderManager::kFilmLookIntensity], 3.0f);
  EXPECT_FLOAT_EQ(manager.filmLookDrawn.desaturation, 0.6f);
  // The game asks again (off, then on) before the pass has taken the first one.
  manager.SetOldMovieLines(false);
  manager.SetOldMovieLines(true);
  film->flash.active = false;
  ASSERT_TRUE(film->UpdateOldMovieLines(0.01f, effect));
  EXPECT_TRUE(film->flash.active) << "the first restart is taken";
  EXPECT_FALSE(manager.filmLookDrawn.linesRestart);
  EXPECT_TRUE(asked[CRenderManager::kScreenEffectRestart]) << "the second one waits";

  // The next commit hands the second one over, and the next frame starts the lines over.
  film->flash.active = false;
  film->line.timer = 2.0f;
  // The second restart is handed over. Its frame resets the line timer before stepping, so 2.0
  // becomes 0.01.
  manager.CommitRenderData();
  ASSERT_TRUE(film->UpdateOldMovieLines(0.01f, effect));
  EXPECT_TRUE(film->flash.active);
  EXPECT_FLOAT_EQ(film->line.timer, 0.01f);
  EXPECT_FALSE(asked[CRenderManager::kScreenEffectRestart]);
}

TEST_F(FilmLookTest, DustPointsSwitchOnForOneInFiveDrawsAndStepTheirImage) {
  plat::fx::Effect* effect = Effect("render2texture");
  // Off stays off for at least the off period, whatever R0 says.
  film->random[0] = 0.0f;
  film->UpdateOldMoviePoints(0.39f, effect);
  EXPECT_FALSE(film->points.on);
  // R0 <= 0.2 switches them on at the end of the period: 21 of the 100 draws.
  int on = 0;
  // Each draw starts from a fresh schedule at 0.41 s. R0 values 0.00 to 0.20 switch the points on,
  // which is 21 of the 100.
  for (int v = 0; v < 100; ++v) {
    gfx::SOldMovieSchedule fresh;
    film->points = fresh;
    film->random[0] = float(v) * 0.01f;
    film->UpdateOldMoviePoints(0.41f, effect);
    on += film->points.on ? 1 : 0;
  }
  EXPECT_EQ(on, 21);

  struct Case {
    float from;
    int draw;
    float to;
  };
  // The step timer is 0.19, so 0.02 s more crosses a step. The scripted draw becomes R1 (60 gives
  // 0.6), and with the current image it picks the next image: 0 with 60 gives 2, 3 with 80 gives
  // 0, 1 with 10 stays 1, 0 with 99 gives 3.
  for (const Case& c :
       {Case{0.0f, 60, 2.0f}, Case{3.0f, 80, 0.0f}, Case{1.0f, 10, 1.0f}, Case{0.0f, 99, 3.0f}}) {
    gfx::SOldMovieSchedule s;
    s.on = true;
    s.imageIndex = c.from;
    s.stepTimer = 0.19f;
    film->points = s;
    s_script = {c.draw};
    s_next = 0;
    film->UpdateOldMoviePoints(0.02f, effect);
    EXPECT_EQ(film->points.imageIndex, c.to) << c.from << " " << c.draw;
    EXPECT_FLOAT_EQ(film->random[1], c.draw * 0.01f);
    EXPECT_EQ(Value("render2texture", "gOldMoviePointsImageIndex")[0], c.to);
  }
  // With no effect, the points update reports false.
  EXPECT_FALSE(film->UpdateOldMoviePoints(0.1f, nullptr));
}

TEST_F(FilmLookTest, InGameEffectsOffKeepEveryScheduleStill) {
  CRenderTarget& scene = *graphics.mainTarget;
  manager.filmLookExtras.render = false;
  film->random[0] = 0.42f;
  // With the extras off, R0, the points' off timer and the script must all stay as they are. Only
  // world time moves, 0.05 per call.
  film->points.offTimer = 0.1f;
  // The first draw of the script, 7, becomes R0 = 0.07 once the extras are on.
  s_script = {7, 7, 7};
  ASSERT_EQ(graphics.device->BeginScene(), gpu::kOk);
  film->RenderFinalFX(scene, 0.05f);
  EXPECT_EQ(Value("render2texture", "gEnableIngamePostFX")[0], 0.0f);
  EXPECT_FLOAT_EQ(film->random[0], 0.42f);
  EXPECT_FLOAT_EQ(film->points.offTimer, 0.1f);
  EXPECT_FLOAT_EQ(film->worldTime, 0.05f);
  EXPECT_EQ(s_next, 0u);

  manager.filmLookExtras.render = true;
  // Extras on: one draw is taken, the in-game switch is set, and world time reaches 0.1 after the
  // second 0.05 step.
  film->RenderFinalFX(scene, 0.05f);
  EXPECT_NE(Value("render2texture", "gEnableIngamePostFX")[0], 0.0f);
  EXPECT_FLOAT_EQ(film->random[0], 0.07f);
  EXPECT_FLOAT_EQ(Value("render2texture", "gWorldTime")[0], 0.1f);
  EXPECT_FLOAT_EQ(Value("render2texture", "gRand")[0], 0.07f);
  graphics.device->EndScene();
  EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
}

}  // namespace
}  // namespace vd
