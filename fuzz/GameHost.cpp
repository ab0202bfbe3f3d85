/*
 * Runs the game engine without a window for the fuzz harnesses. SEngineHost builds the managers
 * kept for the whole process: a render manager without a device, sound on the null back end, and
 * the animation templates. SLevelManagers builds the event, collision, particle, light and decal
 * managers for one input and shuts them down in its destructor. PrepareObjects and
 * AddEngineBindings must run before the object manager and the script manager are initialised.
 * RunFrames drives each frame through HandOver and the managers' updates. The sound clock
 * g_soundSeconds is read by the audio back end, advanced only by RunFrames and zeroed by
 * ResetSoundClock.
 */
#include "fuzz/GameHost.h"

#include <cstdlib>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/app/Application.h"
#include "engine/collision/Colliders.h"
#include "engine/core/EngineNames.h"
#include "engine/events/EngineEvents.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Tracker.h"
#include "engine/objects/Transform.h"
#include "engine/render/lights/Light.h"
#include "engine/render/particles/ParticleSystem.h"
#include "engine/render/trail/WeaponRenderer.h"
#include "fuzz/FuzzInput.h"
#include "game/flow/GameMakers.h"
#include "game/flow/script/LuaFunctions.h"

namespace fuzz {

using namespace vd;

namespace {

void CommitRenderData() {
  // Does nothing when no render manager instance exists.
  if (gfx::CRenderManager* render = gfx::CRenderManager::GetInstance()) {
    render->commitRequested = true;
    render->CommitRenderData();
  }
}

// The render side's report of the frame: every renderer of every enabled object drawn,
// as if nothing were culled. The objects it draws are updated as it reports them.
void ReportDrawn(obj::CGameObjectManager& objects) {
  // Kept between frames: the harnesses that run many frames per input pay for its
  // allocation otherwise.
  static std::vector<obj::CGameObject*> rendered;
  // The vector is static and keeps its capacity, so the previous frame's pointers must be dropped
  // before it is filled again.
  rendered.clear();
  objects.GetGameObjectsWithComponent(SH_CRenderer, rendered);
  for (obj::CGameObject* object : rendered) {
    // A disabled object is neither marked drawn nor notified, so it counts as not rendered this
    // frame.
    if (!object->IsEnabled()) continue;
    for (obj::IComponent* component : object->GetRenderers())
      if (auto* renderer = dynamic_cast<obj::IRendererComponent*>(component)) renderer->drawn = 1;
    object->NotifyRendered();
  }
  objects.MarkRenderPassFinished();
}

// Seconds of sound time, moved only by the frames: for example, 30 frames at 1/30 s bring it to
// 1.0.
double g_soundSeconds = 0.0;

}  // namespace

void ResetSoundClock() { g_soundSeconds = 0.0; }

SEngineHost::SEngineHost() {
  SilenceEngineLog();
  // Every harness depends on the render manager, so a failed Init ends the process.
  if (!render.Init(nullptr)) std::abort();
  // Without a device it plays nothing, as in a game without sound; its playbacks end
  // on the frames' clock.
  plat::audio::InitOptions sound;
  sound.backend = plat::audio::Backend::Null;
  // The clock reads the global instead of the wall clock, so a sound ends after the same number of
  // frames on every run.
  sound.clock = [] { return g_soundSeconds; };
  sound.worker = false;
  audio.SetBackendOptions(sound);
  audio.Init();
  evn::InitEngineEventTypes();
  // Only three hooks are replaced; the others keep their current values.
  evn::SEventWorldHooks hooks = evn::GetEventWorldHooks();
  hooks.gameObjectToLua = &obj::GameObjectToLua;
  hooks.findListenerByName = &obj::FindListenerByName;
  hooks.beforeCheckPointLoad = &BeforeGameCheckPointLoad;
  evn::SetEventWorldHooks(hooks);
  // Finds a sound's object position from its id; it returns false when there is no object manager,
  // no object with that id, or no transform.
  audio.SetObjectPositionResolver([](uint32_t id, plat::Vec3* position) {
    obj::CGameObjectManager* objects = obj::CGameObjectManager::GetInstance();
    obj::CGameObject* object = objects ? objects->GetGameObjectById(static_cast<int>(id)) : nullptr;
    const gfx::CTransform* transform = object ? object->GetComponent<gfx::CTransform>() : nullptr;
    if (!transform) return false;
    *position = transform->position;
    return true;
  });
  anm::SetMeshAttachedHook(&sys::AttachAnimatedMesh);
  // As the application prepares its animation manager.
  animation.templates.ownsValues = 1;
  animation.templates.resetValues = 1;
  anm::CAnimationManager::SetLoadingModeRotateX();
  animation.LoadTemplates("Data/xml/loading_animation_templates.xml");
  animation.LoadTemplates("Data/xml/level1_animation_templates.xml");
}

SLevelManagers::SLevelManagers(SEngineHost& engine) : host(engine) {
  // The destructor sets this back to null, so the process-wide audio manager never keeps a pointer
  // to a destroyed event manager.
  host.audio.SetEventManager(&events);
  evn::RegisterEngineEventFactories(events.factories);
  RegisterGameEventMakers(events.factories);
  // The checks short-circuit: the first failing Init aborts, and the later managers are not tried.
  if (!events.Init() || !collision.Init(1.0f / 60.0f) || !particles.Init() || !lights.Init())
    std::abort();
  decals.Init(&host.render, nullptr);
}

SLevelManagers::~SLevelManagers() {
  // Sounds are stopped and the event manager detached before any manager is shut down.
  host.audio.StopAllSounds();
  host.audio.SetEventManager(nullptr);
  decals.Shutdown();
  lights.Shutdown();
  particles.Shutdown();
  collision.Release();
  events.Clear();
}

void PrepareObjects(obj::CGameObjectManager& objects) {
  auto& makers = objects.componentFactories;
  obj::RegisterObjectComponentFactories(makers);
  lgc::RegisterTrackerFactory(makers);
  phy::RegisterCollisionComponentFactories(makers);
  utl::RegisterFactoryMaker<anm::CAnimator, obj::IComponent>(makers);
  gfx::RegisterRendererFactory(makers);
  lig::RegisterLightFactory(makers);
  RegisterParticleFactories(makers);
  gfx::RegisterWeaponRendererFactory(makers);
  RegisterGameComponentMakers(makers);
  objects.SetCommitRenderData([] { CommitRenderData(); });
  // Init runs only after every factory and the commit callback are in place; the templates load
  // after the render side is attached.
  if (!objects.Init()) std::abort();
  objects.AttachRenderSide();
  for (const char* file :
       {"Data/xml/common_templates.xml", "Data/xml/loading_player_templates.xml",
        "Data/xml/loading_camera_templates.xml", "Data/xml/loading_light_templates.xml",
        "Data/xml/level1_character_templates.xml", "Data/xml/level1_animatedobjects_templates.xml",
        "Data/xml/level1_particle_templates.xml"})
    objects.LoadTemplates(file);
}

void AddEngineBindings(lgc::CScriptManager& scripts) {
  // Init runs the registrars in the order they were added, so this list fixes the binding order.
  for (lgc::CScriptManager::BindingRegistrar registrar :
       {&evn::RegisterEventBindings, &obj::RegisterGameObjectBindings, &sfx::RegisterAudioBindings,
        &phy::RegisterCollisionBindings, &obj::RegisterObjectManagerBindings,
        &gfx::RegisterTransformBindings, &gfx::RegisterRendererBindings,
        &ptc::RegisterParticleManagerBindings, &gfx::RegisterDecalBindings})
    scripts.AddBindingRegistrar(registrar);
}

void HandOver(obj::CGameObjectManager& objects, SLevelManagers& managers) {
  // Queued requests are applied first, so objects enabled by them are committed in the same
  // hand-over.
  objects.ApplyQueuedRequests();
  CommitRenderData();
  managers.lights.CommitPendingLights();
  managers.particles.Flush();
  managers.decals.Commit();
}

void RunFrames(obj::CGameObjectManager& objects, SLevelManagers& managers, int frames, float dt) {
  for (int frame = 0; frame < frames; ++frame) {
    HandOver(objects, managers);
    managers.decals.Age(dt);
    objects.UpdateCameraObjects(dt);
    managers.events.Update(dt);
    managers.collision.Update(dt);
    ReportDrawn(objects);
    objects.UpdatePass(dt);
    // The render side's frame makes the buffers asked for again (the weapons' trails).
    if (gfx::CRenderManager* render = gfx::CRenderManager::GetInstance())
      render->RecreatePendingBuffers();
    // The clock moves at the end of each frame, so sounds started during the frame still see the
    // earlier time.
    g_soundSeconds += dt;
  }
}

}  // namespace fuzz
