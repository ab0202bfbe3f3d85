#pragma once
// The city level's picture as the game draws it, outside the game: the render side's
// managers and passes over what the loading state loads for the level (its shaders,
// textures, materials, scene graph and depth-of-field values, the scene instances, the
// lights with the moon that casts the split shadows, and a zone's fighters, the
// generated figures skinned and animated in their idle cycle), one window, one camera.
// With `asTheGame` the level is built with the game's own component makers beside the
// engine's, as the game builds it: the fighters come with their fight, collision and
// weapon components, the scene with its colliders and triggers, and a component class
// without a maker fails the build. Otherwise only the render side's components are made
// (the rest is skipped, each with a log line).
// A header alone, over the modules the including program lists (the app, the render
// passes, lights and decals, objects, animation, script, image and window modules, and
// the game's flow module for its makers).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationManager.h"
#include "engine/animation/Animator.h"
#include "engine/app/Application.h"
#include "engine/collision/Colliders.h"
#include "engine/collision/CollisionManager.h"
#include "engine/core/Log.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/Camera.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Tracker.h"
#include "engine/render/decals/DecalManager.h"
#include "engine/render/device/GraphicsManager.h"
#include "engine/render/lights/Light.h"
#include "engine/render/lights/LightManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "engine/render/passes/RenderPasses.h"
#include "engine/render/trail/WeaponRenderer.h"
#include "engine/script/ScriptManager.h"
#include "game/enemies/AIManager.h"
#include "game/flow/GameMakers.h"
#include "platform/image/ImageWriter.h"
#include "platform/window/Window.h"

namespace vd {
namespace test {

// The engine's log lines (a missing or refused file) go to stderr; the component
// classes the level names and nothing makes are kept.
class CLevelFrameLog : public utl::CConsoleLogSink {
public:
  void WriteEngine(const char* text) override {
    if (text && std::strstr(text, "unknown component class")) unmade += text;
    utl::CConsoleLogSink::WriteEngine(text);
  }
  std::string unmade;
};

class CLevelFrame {
public:
  // Set before Init: the level as the game builds it (see above).
  bool asTheGame = false;
  utl::CLogSinkHolder log;
  CLevelFrameLog* levelLog = new CLevelFrameLog();
  // In the order the application makes them; torn down by hand below.
  std::unique_ptr<plat::Window> window;
  gfx::CGraphicsManager graphics;
  lgc::CScriptManager scripts;
  anm::CAnimationManager animations;
  gfx::CRenderManager render;
  gfx::CDecalManager decals;
  lig::CLightManager lights;
  // What the fighters' game components join as they load (as the game builds it).
  evn::CEventManager events;
  phy::CCollisionManager collision;
  CAIManager ai;
  obj::CGameObjectManager objects;
  std::unique_ptr<gfx::CRenderPasses> passes;
  cam::CCamera camera;
  int width = 0, height = 0;
  // The zone's zombies and mutants drawn, standing in their idle cycle, and the player
  // when asked for.
  std::vector<obj::CGameObject*> fighters;
  obj::CGameObject* player = nullptr;
  std::string error;

  // Loads the level with the fighters of `characters` (a zone's instance file), and the
  // player at his start when asked for, in game zone `zone`; false with `error` set when
  // something is missing.
  bool Init(int w, int h, const char* characters = "Data/xml/diagonal/character_instances.xml",
            int zone = 0, bool withPlayer = false) {
    width = w;
    height = h;
    log.AddSink(levelLog);
    utl::SetLogSinks(&log);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
#ifdef HM_SOURCE_DIR
    std::error_code ec;
    std::filesystem::current_path(HM_SOURCE_DIR, ec);
#endif
    if (!std::filesystem::exists("Data/xml/level1_scene_instances.xml"))
      return Fail("no level data in " + std::filesystem::current_path().string() +
                  " (run gen_city)");
    cam::SetScreenSize(width, height);

    plat::WindowDesc desc;
    desc.width = width;
    desc.height = height;
    desc.visible = false;
    window = plat::Window::Create(desc, &error);
    if (!window) return false;
    graphics.window = window.get();
    if (!graphics.Init(width, height, 0)) return Fail("the graphics manager did not start");
    m_rendererReady = true;
    if (!render.Init(&graphics) || !decals.Init(&render, graphics.device) || !lights.Init())
      return Fail("the render side did not start");
    // As the render thread wires its managers and passes.
    render.onDecalCommit = [this] { decals.Commit(); };
    render.onCommitPending = [this] { lights.CommitPendingLights(); };
    render.onPassFinished = [this] { objects.MarkRenderPassFinished(); };
    objects.SetCommitRenderData([this] {
      render.commitRequested = true;
      render.CommitRenderData();
    });
    anm::SetMeshAttachedHook(&sys::AttachAnimatedMesh);
    passes = std::make_unique<gfx::CRenderPasses>(render, &graphics);
    render.framePasses = passes.get();
    passes->draws.drawDecals = [this](float dt, float w, float h) { decals.Render(dt, w, h); };
    render.LoadShaders("Data/xml/post_shaders.xml");
    render.LoadTextures("Data/xml/post_textures.xml");

    // The scripts give the lights their zone numbers.
    if (!scripts.Init() || !scripts.LoadScripts()) return Fail("the level scripts did not load");

    // What the pre-load and loading states load for the level.
    for (const char* path : {"Data/xml/shaders_non_background.xml", "Data/xml/loading_shaders.xml",
                             "Data/xml/level1_shaders.xml"})
      render.LoadShaders(path);
    render.LoadTextures("Data/xml/level1_textures.xml");
    render.LoadMaterials("Data/xml/level1_materials.xml");
    render.LoadSceneGraph();
    render.LoadDoFParams();
    // The generated figures are authored z-up, as the application's start-up loads them.
    anm::CAnimationManager::SetLoadingModeRotateX();
    animations.LoadTemplates("Data/xml/level1_animation_templates.xml");
    if (withPlayer) animations.LoadTemplates("Data/xml/loading_animation_templates.xml");
    auto& makers = objects.componentFactories;
    obj::RegisterObjectComponentFactories(makers);
    gfx::RegisterRendererFactory(makers);
    lig::RegisterLightFactory(makers);
    utl::RegisterFactoryMaker<anm::CAnimator, obj::IComponent>(makers);
    if (asTheGame) {
      // The managers the fighters' components join, and every maker the game files.
      evn::InitEngineEventTypes();
      evn::InitGameEventTypes();
      events.Init();
      collision.Init(1.0f / 60.0f);
      collision.SetEventManager(&events);
      ai.Init();
      lgc::RegisterTrackerFactory(makers);
      phy::RegisterCollisionComponentFactories(makers);
      RegisterParticleFactories(makers);
      gfx::RegisterWeaponRendererFactory(makers);
      RegisterGameComponentMakers(makers);
    }
    if (!objects.Init()) return Fail("the object manager did not start");
    for (const char* path :
         {"Data/xml/common_templates.xml", "Data/xml/level1_character_templates.xml"})
      if (!objects.LoadTemplates(path)) return Fail(std::string("no templates in ") + path);
    if (withPlayer && !objects.LoadTemplates("Data/xml/loading_player_templates.xml"))
      return Fail("no player template");
    // The group number cannot tell an empty file from the first group: the object
    // count can.
    auto load = [this](const char* path, const char* scriptFolder) {
      const size_t before = objects.GetObjectCount();
      objects.LoadInstances(path, scriptFolder, true);
      return objects.GetObjectCount() > before;
    };
    if (!load("Data/xml/level1_scene_instances.xml", "SceneObjects") ||
        !load("Data/xml/level1_light_instances.xml", nullptr) || !load(characters, nullptr) ||
        (withPlayer && !load("Data/xml/loading_player_instances.xml", nullptr)))
      return Fail("the level's instances did not load");
    if (asTheGame) {
      ai.ReserveEnemyList();
      ai.Activate();
      if (!levelLog->unmade.empty())
        return Fail("the level is not built whole:\n" + levelLog->unmade);
    }

    // The finish of the loading: the objects on, the zone, the camera.
    render.gameZone.Set(zone);
    lights.currentZone = static_cast<uint32_t>(zone);
    camera.fov = 60.0f;
    camera.nearPlane = 0.1f;
    camera.farPlane = 500.0f;
    camera.aspect = float(width) / float(height);
    camera.Init();
    render.viewCamera.Set(&camera);
    render.cullingCamera.Set(&camera);
    objects.ApplyQueuedRequests();

    std::vector<obj::CGameObject*> figures, mutants;
    objects.GetGameObjectsByTemplate(CStringHash("zombie"), figures);
    objects.GetGameObjectsByTemplate(CStringHash("mutant"), mutants);
    figures.insert(figures.end(), mutants.begin(), mutants.end());
    for (obj::CGameObject* figure : figures) {
      auto* animator = figure->GetComponent<anm::CAnimator>();
      auto* renderer = figure->GetComponent<gfx::CRenderer>();
      if (!animator || !renderer || !renderer->IsRegistered()) continue;
      // The cycle a fighter stands in when its play list starts.
      animator->BlendCycle(CStringHash("idle_01"), 1.0f, 0.0f, 0.0f);
      fighters.push_back(figure);
    }
    if (fighters.empty()) return Fail("no animated fighter is drawn");
    if (withPlayer) {
      player = objects.GetGameObjectByName(CStringHash("player"));
      auto* animator = player ? player->GetComponent<anm::CAnimator>() : nullptr;
      if (!animator) return Fail("the player is not animated");
      animator->BlendCycle(CStringHash("idle_01"), 1.0f, 0.0f, 0.0f);
    }
    objects.AttachRenderSide();
    render.commitRequested = true;
    render.CommitRenderData();
    if (!render.sunLight) return Fail("the level's sun did not reach the render manager");
    return true;
  }

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }

  void LookAt(const plat::Vec3& eye, const plat::Vec3& at) {
    camera.view = plat::LookAtRH(eye, at, plat::Vec3(0, 1, 0));
    camera.Update(0.0f);
  }

  // The main thread's part before a frame: the queued requests, and the commit it
  // asks for.
  void Before() {
    objects.ApplyQueuedRequests();
    render.commitRequested = true;
  }

  // The render thread's part of one frame.
  void Frame(float dt) {
    render.RenderFrame(graphics.mainTarget, dt, dt);
    render.CommitRenderData();
  }

  // The main thread's update of what the frame drew, which in the game runs beside
  // the draw: the renderers take their effects once they are loaded (the passes
  // draw no entry before that), the fighters' animation moves on.
  void After(float dt) { objects.UpdatePass(dt); }

  // The presented picture, BGRA from the top row down; false when it cannot be read.
  bool ReadPixels(std::vector<uint8_t>& bgra) {
    return graphics.device->ReadPixels(nullptr, plat::gpu::Rect{0, 0, width, height}, &bgra) ==
           plat::gpu::kOk;
  }

  // The presented picture as a PNG; false with a reason on stderr.
  bool WritePng(const std::string& path) {
    std::vector<uint8_t> bgra;
    if (!ReadPixels(bgra)) {
      std::fprintf(stderr, "%s: the frame could not be read back\n", path.c_str());
      return false;
    }
    std::vector<uint8_t> png;
    std::string why;
    if (!plat::image::EncodePng(width, height, bgra, png, why) ||
        !plat::image::WriteFileBytes(path, png)) {
      std::fprintf(stderr, "%s: not written %s\n", path.c_str(), why.c_str());
      return false;
    }
    return true;
  }

  ~CLevelFrame() {
    objects.DetachRenderSide();
    objects.Clear();
    animations.ClearInstances();
    animations.templates.RemoveAll();
    if (m_rendererReady) {
      render.framePasses = nullptr;
      passes.reset();
      lights.Shutdown();
      for (gfx::CRenderTarget& target : render.renderTargets) target.Release();
      decals.Shutdown();
      render.Shutdown();
      graphics.Release();
    }
    utl::SetLogSinks(nullptr);
  }

private:
  bool m_rendererReady = false;
};

}  // namespace test
}  // namespace vd
