#pragma once
// The game without its window for the harnesses that load its objects: the engine's
// managers (a render manager without a device, sound without a device), every
// component and event maker the game files, and the game's object templates and
// figures. The managers that keep costly data (the figures, the sounds, the render
// side's resources) are made once per process; those that hold a level's state are
// made per input, so that no input meets what an earlier one left.
#include "engine/animation/AnimationManager.h"
#include "engine/audio/AudioManager.h"
#include "engine/collision/CollisionManager.h"
#include "engine/events/EventManager.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/render/decals/DecalManager.h"
#include "engine/render/lights/LightManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/script/ScriptManager.h"

namespace fuzz {

// The managers made once per process, wired to each other and to the objects as the
// application wires its own (the sounds without an output: see ResetSoundClock).
struct SEngineHost {
  vd::sfx::CAudioManager audio;
  vd::anm::CAnimationManager animation;
  vd::gfx::CRenderManager render;

  // Also loads the figures of the loading scene and of the level.
  SEngineHost();
};

// The managers a level's objects join, made for one input: events (with every
// maker, and the sounds' timers), collision, particles, lights and decals.
struct SLevelManagers {
  SEngineHost& host;
  vd::evn::CEventManager events;
  vd::phy::CCollisionManager collision;
  vd::ptc::CParticleSysManager particles;
  vd::lig::CLightManager lights;
  vd::gfx::CDecalManager decals;

  explicit SLevelManagers(SEngineHost& engine);
  ~SLevelManagers();
};

// Every component maker of the game (the engine's first), the render side (its commit
// after destroys, its reports of what it drew) and the object templates the game
// loads before its first level.
void PrepareObjects(vd::obj::CGameObjectManager& objects);
// The engine's script bindings in the order the application adds them; `scripts` is
// not yet initialised.
void AddEngineBindings(vd::lgc::CScriptManager& scripts);

// Enables what was queued and hands what was made over to the render side's tables
// (the render side has no thread of its own here), as the frame loop does before the
// clock runs.
void HandOver(vd::obj::CGameObjectManager& objects, SLevelManagers& managers);
// The sounds play on the null back end, on a clock that only the frames below move
// (not the wall clock): a sound ends in the same frame however busy the machine is.
// Set back to 0 when nothing plays any more.
void ResetSoundClock();

// Runs `frames` frames of the game loop: the hand-over, the events, the collision
// world, the decals' clocks and the object updates, the drawn ones as the render side
// reports every enabled object drawn, and its buffer re-creations.
void RunFrames(vd::obj::CGameObjectManager& objects, SLevelManagers& managers, int frames,
               float dt = 1.0f / 30.0f);

}  // namespace fuzz
