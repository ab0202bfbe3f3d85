/*
 * Implements the Lua-facing commands for the camera, the player, particles and a few game
 * settings, all on one function-local CLuaFunctions instance. Commands first resolve their target
 * through a helper (Camera, Player, PlayerTransform, PlayerObject, FreeSystem) or a pointer in
 * m_targets, and do nothing, or return a default, when it is absent. Name arguments become
 * integers through three hash-keyed tables built by Init, which RegisterLuaFunctionsBindings runs
 * before binding the class. Report drops a line identical to the previous one, and Camera logs its
 * absence once until a camera appears again.
 */
#include "game/flow/script/LuaFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <luabind/luabind.hpp>

#include "engine/app/Timer.h"
#include "engine/collision/CharacterCollider.h"
#include "engine/core/Log.h"
#include "engine/input/InputManager.h"
#include "engine/objects/Camera.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Tracker.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/particles/ParticleSysManager.h"
#include "engine/render/particles/ParticleSystem.h"
#include "engine/script/ScriptManager.h"
#include "game/flow/GameWorld.h"
#include "game/player/FollowCamera.h"
#include "game/player/PlayerController.h"
#include "platform/math/Math.h"

namespace vd {

namespace {

// Script angles are degrees; the single-precision pi, the quotient in double.
float Radians(float degrees) {
  // Computed in double and rounded to float once; e.g. 180 degrees gives back the same float pi
  // used here.
  return static_cast<float>(static_cast<double>(degrees) *
                            static_cast<double>(3.1415927410125732f) / 180.0);
}

// A place or an angle a script computed from nothing (inf, nan) would reach the
// collision world and the renderer: such calls are refused.
bool Finite(std::initializer_list<float> values) {
  // An empty list passes; one non-finite value fails the whole call.
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

obj::CGameObject* FindObject(const char* name) {
  // A null or empty name is the no-name hash, which no live object bears.
  return obj::FindGameObjectByName(CStringHash(name));
}

}  // namespace

void CLuaFunctions::Init() {
  // Clearing first lets Init run again for each new Lua state without stale entries surviving.
  m_cameraNames.clear();
  // Names from different camera groups share integers (e.g. "fixed", "travelling" and
  // "fixed_target" all give 1), so a value means something only to the setter it is passed to.
  const std::pair<const char*, int> names[] = {{"normal", 0},
                                               {"fixed", 1},
                                               {"pan", 2},
                                               {"linear_rails", 3},
                                               {"linear_fixed_rails", 4},
                                               {"cinematic", 5},
                                               {"dramatic_zoom", 6},
                                               {"travelling", 1},
                                               {"blending", 2},
                                               {"cut", 3},
                                               {"target", 0},
                                               {"fixed_target", 1},
                                               {"no_target", 2},
                                               {"fixed_direction", 3}};
  for (const auto& entry : names) m_cameraNames[CStringHash(entry.first).GetHash()] = entry.second;

  // The player's own state names; 21 has none.
  m_playerStates.clear();
  // States run from 1 to kStateCount inclusive; a state for which GetStateName gives null is left
  // out, so no name maps to it.
  for (int state = 1; state <= CPlayerController::kStateCount; ++state)
    if (const char* name = CPlayerController::GetStateName(state))
      m_playerStates[CStringHash(name).GetHash()] = state;

  m_inGameStates.clear();
  const std::pair<const char*, int> inGame[] = {
      {"gameplay", 0}, {"uncancelable_cinematic", 1}, {"cancelable_cinematic", 2}};
  for (const auto& entry : inGame)
    m_inGameStates[CStringHash(entry.first).GetHash()] = entry.second;
}

int CLuaFunctions::CameraValue(const char* name) {
  // operator[] inserts an unknown name with value 0, so a misspelt or null name yields 0 and also
  // adds one entry to the table; e.g. "normal" and any unknown word both give 0.
  return m_cameraNames[CStringHash(name).GetHash()];
}

int CLuaFunctions::PlayerStateValue(const char* name) {
  // Same rule: an unknown name gives state 0, which lies outside the 1 to kStateCount range Init
  // fills.
  return m_playerStates[CStringHash(name).GetHash()];
}

int CLuaFunctions::InGameStateValue(const char* name) {
  return m_inGameStates[CStringHash(name).GetHash()];
}

void CLuaFunctions::Report(const char* format, const char* operation, const char* name) {
  char line[300];
  // snprintf truncates the message to 299 characters plus the terminator; the truncated text is
  // what gets compared and logged.
  std::snprintf(line, sizeof line, format, operation, name ? name : "");
  // Only consecutive duplicates are dropped: one failure repeated every frame logs once, but two
  // failures alternating log each time.
  if (m_lastReport == line) return;
  m_lastReport = line;
  utl::LogPrintf("%s", line);
}

CCameraGOWController* CLuaFunctions::Camera(const char* operation) {
  // The main camera is read afresh through the world on every command, so a camera replaced
  // between calls is picked up at once.
  CCameraGOWController* camera = m_targets.world ? m_targets.world->camera : nullptr;
  if (camera) {
    // Finding a camera re-arms the report, so a later loss of the camera is logged once again.
    m_reportedNoCamera = false;
  } else if (!m_reportedNoCamera) {
    utl::LogPrintf("LuaFunctions: %s without a main camera; ignored\n", operation);
    m_reportedNoCamera = true;
  }
  return camera;
}

// --- targets ---

void CLuaFunctions::CameraSetTarget(const char* object) {
  if (CCameraGOWController* camera = Camera("CameraSetTarget")) camera->SetTargetByName(object);
}

void CLuaFunctions::CameraSetTargetPosition(const char* object) {
  CCameraGOWController* camera = Camera("CameraSetTargetPosition");
  // The target point is copied from the target's position only when SetTargetByName reports
  // success.
  if (camera && camera->SetTargetByName(object))
    camera->targetPoint = camera->targetTransform->position;
}

void CLuaFunctions::CameraSetInmediateTarget(const char* object) {
  CCameraGOWController* camera = Camera("CameraSetInmediateTarget");
  // After a successful retarget the target point is raised by targetHeight from wherever
  // SetTargetByName left it.
  if (camera && camera->SetTargetByName(object)) camera->targetPoint.y += camera->targetHeight;
}

void CLuaFunctions::CameraSetPositionTarget(float x, float y, float z) {
  if (CCameraGOWController* camera = Camera("CameraSetPositionTarget"))
    camera->targetPoint = plat::Vec3(x, y, z);
}

void CLuaFunctions::CameraSetTargetHeight(float height) {
  if (CCameraGOWController* camera = Camera("CameraSetTargetHeight")) camera->targetHeight = height;
}

void CLuaFunctions::CameraAddTargetBias(float x, float y, float z) {
  // Each call replaces pendingBias with the new vector; CameraRemoveTargetBias zeroes it together
  // with immediateBias.
  if (CCameraGOWController* camera = Camera("CameraAddTargetBias"))
    camera->pendingBias = plat::Vec3(x, y, z);
}

void CLuaFunctions::CameraAddInmediateTargetBias(float x, float y, float z) {
  if (CCameraGOWController* camera = Camera("CameraAddInmediateTargetBias"))
    camera->immediateBias = plat::Vec3(x, y, z);
}

void CLuaFunctions::CameraRemoveTargetBias() {
  if (CCameraGOWController* camera = Camera("CameraRemoveTargetBias"))
    camera->pendingBias = camera->immediateBias = plat::Vec3();
}

// --- position and angles ---

void CLuaFunctions::CameraSetPosition(float x, float y, float z) {
  if (CCameraGOWController* camera = Camera("CameraSetPosition"))
    camera->SetPosition(plat::Vec3(x, y, z));
}

void CLuaFunctions::CameraRotateYaw(float degrees) {
  CCameraGOWController* camera = Camera("CameraRotateYaw");
  // The turn is relative: the target yaw becomes the transform's current yaw plus the angle, e.g.
  // 0.5 rad plus 90 degrees gives about 2.07 rad; a camera without a transform is left alone.
  if (camera && camera->transform) camera->targetYaw = camera->transform->yaw + Radians(degrees);
}

void CLuaFunctions::CameraRotatePitch(float degrees) {
  CCameraGOWController* camera = Camera("CameraRotatePitch");
  if (camera && camera->transform)
    camera->targetPitch = camera->transform->pitch + Radians(degrees);
}

void CLuaFunctions::CameraSetYaw(float degrees) {
  // The script's degrees are passed to SetYaw unconverted, unlike the relative and immediate
  // commands, which convert through Radians.
  if (CCameraGOWController* camera = Camera("CameraSetYaw")) camera->SetYaw(degrees);
}

void CLuaFunctions::CameraSetPitch(float degrees) {
  if (CCameraGOWController* camera = Camera("CameraSetPitch")) camera->SetPitch(degrees);
}

void CLuaFunctions::CameraSetInmediateYaw(float degrees) {
  CCameraGOWController* camera = Camera("CameraSetInmediateYaw");
  if (!camera || !camera->transform) return;
  // The transform turns at once and the target yaw is taken from the result, so the two agree
  // after the call.
  camera->transform->SetYaw(Radians(degrees));
  camera->targetYaw = camera->transform->yaw;
}

void CLuaFunctions::CameraSetInmediatePitch(float degrees) {
  CCameraGOWController* camera = Camera("CameraSetInmediatePitch");
  if (!camera || !camera->transform) return;
  camera->transform->SetPitch(Radians(degrees));
  camera->targetPitch = camera->transform->pitch;
}

void CLuaFunctions::CameraSetDistanceToTarget(float distance) {
  if (CCameraGOWController* camera = Camera("CameraSetDistanceToTarget"))
    camera->desiredDistance = distance;
}

float CLuaFunctions::CameraGetPositionX() {
  CCameraGOWController* camera = Camera("CameraGetPositionX");
  // Without a camera or a transform each position getter answers 0 rather than nil.
  return camera && camera->transform ? camera->transform->position.x : 0.0f;
}

float CLuaFunctions::CameraGetPositionY() {
  CCameraGOWController* camera = Camera("CameraGetPositionY");
  return camera && camera->transform ? camera->transform->position.y : 0.0f;
}

float CLuaFunctions::CameraGetPositionZ() {
  CCameraGOWController* camera = Camera("CameraGetPositionZ");
  return camera && camera->transform ? camera->transform->position.z : 0.0f;
}

void CLuaFunctions::CameraSetFarPlane(float farPlane) {
  CCameraGOWController* camera = Camera("CameraSetFarPlane");
  if (!camera || !camera->camera) return;
  cam::CCamera& eye = *camera->camera;
  eye.farPlane = farPlane;
  // The projection is rebuilt from the camera's stored field of view, aspect and near plane, since
  // setting farPlane alone leaves the existing matrix unchanged.
  eye.projection = plat::PerspectiveFovRH(eye.fovRadians, eye.aspect, eye.nearPlane, farPlane);
}

// --- modes, rails and fields ---

void CLuaFunctions::CameraSetMode(const char* mode) {
  CCameraGOWController* camera = Camera("CameraSetMode");
  if (!camera) return;
  // An unknown mode name becomes 0; only the cinematic mode also starts the cinematic here.
  camera->cameraMode = CameraValue(mode);
  if (camera->cameraMode == CCameraGOWController::kModeCinematic) camera->StartCinematic();
}

void CLuaFunctions::CameraSetTransitionMode(const char* transition) {
  if (CCameraGOWController* camera = Camera("CameraSetTransitionMode"))
    camera->SetTransitionMode(CameraValue(transition));
}

void CLuaFunctions::CameraMoveCameraTo(const char* transition, float x, float y, float z) {
  CCameraGOWController* camera = Camera("CameraMoveCameraTo");
  if (!camera) return;
  camera->destination = plat::Vec3(x, y, z);
  // Stores the destination and the transition value on the controller; no movement is started in
  // this call.
  camera->transitionMode = CameraValue(transition);
}

void CLuaFunctions::CameraSetTracker(const char* object) {
  CCameraGOWController* camera = Camera("CameraSetTracker");
  if (!camera) return;
  obj::CGameObject* found = FindObject(object);
  if (!found) {
    Report("LuaFunctions: %s: no object %s; ignored\n", "CameraSetTracker", object);
    return;
  }
  camera->SetTracker(found);
}

void CLuaFunctions::CameraSetField(const char* object) {
  CCameraGOWController* camera = Camera("CameraSetField");
  if (!camera) return;
  obj::CGameObject* found = FindObject(object);
  if (!found) {
    // A misspelt name must not take away the field the camera keeps to.
    Report("LuaFunctions: %s: no object %s; ignored\n", "CameraSetField", object);
    return;
  }
  // An object without a tracker clears the field.
  camera->fieldTracker = found->GetComponent<lgc::CTracker>();
}

void CLuaFunctions::CameraSetRailMaxDistance(float distance) {
  if (CCameraGOWController* camera = Camera("CameraSetRailMaxDistance"))
    camera->railMaxDistance = distance;
}

void CLuaFunctions::CameraOverrideNextPosition() {
  if (CCameraGOWController* camera = Camera("CameraOverrideNextPosition"))
    camera->OverrideNextPosition();
}

void CLuaFunctions::CameraSetRailsMode(const char* mode, const char* tracker,
                                       const char* transition) {
  CCameraGOWController* camera = Camera("CameraSetRailsMode");
  if (!camera) return;
  // The transition takes the rail in force as its previous rail before the new one.
  camera->SetTransitionMode(CameraValue(transition));
  // CameraSetMode and CameraSetTracker each fetch the camera again and log under their own names;
  // a missing tracker object keeps the old tracker although the mode has already changed.
  CameraSetMode(mode);
  CameraSetTracker(tracker);
  // Called last so the override follows the new mode and tracker.
  camera->OverrideNextPosition();
}

// --- cinematics and the dramatic zoom ---

void CLuaFunctions::CameraSetCinematicMode(const char* mode) {
  // Takes the camera table's integer; e.g. "no_target" gives 2.
  if (CCameraGOWController* camera = Camera("CameraSetCinematicMode"))
    camera->cinematicTargetMode = CameraValue(mode);
}

void CLuaFunctions::CameraEnableCinematicSpring(float damping) {
  if (CCameraGOWController* camera = Camera("CameraEnableCinematicSpring"))
    camera->SetCinematicSpring(true, damping);
}

void CLuaFunctions::CameraDisableCinematicSpring() {
  if (CCameraGOWController* camera = Camera("CameraDisableCinematicSpring"))
    camera->SetCinematicSpring(false, 0.0f);
}

void CLuaFunctions::CameraSetCinematicSpeed(float speed) {
  if (CCameraGOWController* camera = Camera("CameraSetCinematicSpeed"))
    camera->cinematicSpeed = speed;
}

void CLuaFunctions::CameraAccelerateCinematic(float acceleration, float targetSpeed) {
  CCameraGOWController* camera = Camera("CameraAccelerateCinematic");
  if (!camera) return;
  // Stored as a pair; CameraRemoveAcceleration zeroes only the acceleration and leaves the target
  // speed.
  camera->cinematicAcceleration = acceleration;
  camera->cinematicTargetSpeed = targetSpeed;
}

void CLuaFunctions::CameraRemoveAcceleration() {
  if (CCameraGOWController* camera = Camera("CameraRemoveAcceleration"))
    camera->cinematicAcceleration = 0.0f;
}

void CLuaFunctions::CameraExecuteDramaticZoom(const char* id, float x, float y, float z,
                                              float lookX, float lookY, float lookZ) {
  // The id goes through as a string; the first vector is the zoom's place and the second the point
  // it looks at.
  if (CCameraGOWController* camera = Camera("CameraExecuteDramaticZoom"))
    camera->StartDramaticZoom(id, plat::Vec3(x, y, z), plat::Vec3(lookX, lookY, lookZ));
}

// --- the player ---

obj::CGameObject* CLuaFunctions::PlayerObject(const char* operation) {
  // The player is found by the fixed object name "player" on every call; Report keeps a repeated
  // missing-player line from filling the log.
  obj::CGameObject* player = FindObject("player");
  if (!player) Report("LuaFunctions: %s without a player; ignored\n", operation);
  return player;
}

CPlayerController* CLuaFunctions::Player(const char* operation) {
  obj::CGameObject* object = PlayerObject(operation);
  CPlayerController* player = object ? object->GetComponent<CPlayerController>() : nullptr;
  // A found player without the component is reported apart from a missing player, so the log tells
  // the two cases apart.
  if (object && !player)
    Report("LuaFunctions: %s: the player has no player controller; ignored\n", operation);
  return player;
}

gfx::CTransform* CLuaFunctions::PlayerTransform(const char* operation) {
  obj::CGameObject* object = PlayerObject(operation);
  gfx::CTransform* transform = object ? object->GetComponent<gfx::CTransform>() : nullptr;
  if (object && !transform)
    Report("LuaFunctions: %s: the player has no transform; ignored\n", operation);
  return transform;
}

void CLuaFunctions::PlayerSetPosition(float x, float y, float z) {
  gfx::CTransform* transform = PlayerTransform("PlayerSetPosition");
  if (!transform) return;
  if (!Finite({x, y, z})) {
    Report("LuaFunctions: %s: not a place; ignored\n", "PlayerSetPosition");
    return;
  }
  transform->SetPositionXYZ(x, y, z);
  // The collider takes the new place at once, before the next frame moves him.
  obj::CGameObject* object = FindObject("player");
  if (phy::CCharacterCollider* collider = object->GetComponent<phy::CCharacterCollider>())
    collider->Update(0.0f);
}

void CLuaFunctions::PlayerSetYaw(float yaw) {
  gfx::CTransform* transform = PlayerTransform("PlayerSetYaw");
  if (!transform) return;
  if (!Finite({yaw})) {
    Report("LuaFunctions: %s: not an angle; ignored\n", "PlayerSetYaw");
    return;
  }
  transform->SetYaw(yaw);
}

// The height argument is ignored and only x and z are checked, since the player turns about the
// vertical axis alone.
void CLuaFunctions::PlayerLookAt(float x, float, float z) {
  gfx::CTransform* transform = PlayerTransform("PlayerLookAt");
  if (!transform) return;
  if (!Finite({x, z})) {
    Report("LuaFunctions: %s: not a place; ignored\n", "PlayerLookAt");
    return;
  }
  // atan2 of the x offset over the z offset gives a yaw measured from +z toward +x; e.g. a point 1
  // away along x and level in z gives half pi, and a point straight ahead along z gives 0.
  transform->SetYaw(std::atan2(x - transform->position.x, z - transform->position.z));
}

void CLuaFunctions::PlayerPerformCinematicAction(const char* cycle, const char* action, bool lock) {
  if (CPlayerController* player = Player("PlayerPerformCinematicAction"))
    player->PerformCinematicAction(cycle, action, lock);
}

void CLuaFunctions::PlayerSetState(const char* state) {
  // An unknown state name becomes 0.
  if (CPlayerController* player = Player("PlayerSetState"))
    player->SetState(PlayerStateValue(state));
}

void CLuaFunctions::PlayerFollowTracker(const char* object) {
  CPlayerController* player = Player("PlayerFollowTracker");
  if (!player) return;
  obj::CGameObject* tracker = FindObject(object);
  if (!tracker) {
    Report("LuaFunctions: %s: no object %s; ignored\n", "PlayerFollowTracker", object);
    return;
  }
  player->FollowTracker(tracker);
}

void CLuaFunctions::PlayerAddLife(int amount) {
  CPlayerController* player = Player("PlayerAddLife");
  if (!player) return;
  // In 64 bits: a script's huge number must not wrap around.
  const int64_t sum = static_cast<int64_t>(player->life) + amount;
  // Clamped to 0 to kMaxLife; e.g. life 80 plus -200 sums to -120 and lands at 0.
  player->life = static_cast<int>(std::clamp<int64_t>(sum, 0, kMaxLife));
}

void CLuaFunctions::PlayerAddGas(float amount) {
  CPlayerController* player = Player("PlayerAddGas");
  if (!player) return;
  const double sum = static_cast<double>(player->gas) + static_cast<double>(amount);
  // A NaN from a script leaves the gas as it was.
  if (std::isnan(sum)) return;
  // Summed in double and clamped to 0 to kMaxGas before narrowing, so an infinite amount lands on
  // a bound.
  player->gas = static_cast<float>(std::clamp(sum, 0.0, static_cast<double>(kMaxGas)));
}

void CLuaFunctions::PlayerAddGrenades(int amount) {
  CPlayerController* player = Player("PlayerAddGrenades");
  if (!player) return;
  const int64_t sum = static_cast<int64_t>(player->grenades) + amount;
  // Same 64-bit sum and clamp as life, bounded by kMaxGrenades.
  player->grenades = static_cast<int>(std::clamp<int64_t>(sum, 0, kMaxGrenades));
}

int CLuaFunctions::PlayerGetLife() {
  CPlayerController* player = Player("PlayerGetLife");
  return player ? player->life : 0;
}

int CLuaFunctions::PlayerGetGas() {
  CPlayerController* player = Player("PlayerGetGas");
  // A non-finite gas answers 0; a finite one is clamped to plus or minus 1e9 so the int conversion
  // stays in range, then truncated toward zero, e.g. 12.9 gives 12 and -0.5 gives 0.
  if (!player || !std::isfinite(player->gas)) return 0;
  return static_cast<int>(std::trunc(std::clamp(player->gas, -1.0e9f, 1.0e9f)));
}

int CLuaFunctions::PlayerGetGrenades() {
  CPlayerController* player = Player("PlayerGetGrenades");
  return player ? player->grenades : 0;
}

void CLuaFunctions::PlayerReset() {
  // Restart is called on the whole player object, not on its controller.
  if (obj::CGameObject* player = PlayerObject("PlayerReset")) player->Restart();
}

// --- the use hint ---

void CLuaFunctions::ShowUseButton() {
  CGameWorld* world = m_targets.world;
  if (!world) {
    Report("LuaFunctions: %s without a HUD; ignored\n", "ShowUseButton");
    return;
  }
  // A pad connected at the time of the call picks the pad picture; no input manager counts as
  // keyboard.
  const bool pad = m_targets.input && m_targets.input->IsPadConnected();
  world->hud.ShowButton(pad ? "hud/Button_A.dds" : "hud/Keyboard_K.dds", 0.0f);
}

// --- particles ---

ptc::IParticleSystem* CLuaFunctions::FreeSystem(const char* operation, const char* name) {
  ptc::CParticleSysManager* particles = m_targets.particles;
  // Asks the particle manager for a free system of that name; with no manager or no free system
  // the call is reported and does nothing.
  ptc::IParticleSystem* system =
      particles ? particles->GetFreeParticleSystem(CStringHash(name)) : nullptr;
  if (!system) Report("LuaFunctions: %s: no free particle system %s; ignored\n", operation, name);
  return system;
}

namespace {
void Place(ptc::IParticleSystem& system, float x, float y, float z) {
  // Not a place: the system starts where it stands.
  if (!Finite({x, y, z})) return;
  system.PlaceAt(plat::Vec3(x, y, z));
}
}  // namespace

void CLuaFunctions::ActivateOrbParticle(const char* name, float x, float y, float z) {
  ptc::IParticleSystem* system = FreeSystem("ActivateOrbParticle", name);
  if (!system) return;
  Place(*system, x, y, z);
  // Only an orb follower is rearmed; any other system of that name is still placed and restarted.
  if (auto* follower = dynamic_cast<CParticleSystemFollower*>(system)) {
    follower->Rearm();
  } else {
    Report("LuaFunctions: %s: %s is not an orb; placed and started only\n", "ActivateOrbParticle",
           name);
  }
  // The base restart: the orb's own would undo the state just set.
  system->ptc::IParticleSystem::Restart(false);
}

void CLuaFunctions::ActivateParticleSystemPos(const char* name, float x, float y, float z) {
  ptc::IParticleSystem* system = FreeSystem("ActivateParticleSystemPos", name);
  if (!system) return;
  Place(*system, x, y, z);
  // Unlike the orb path, this calls the system's own Restart through the virtual call, whatever
  // its type.
  system->Restart(false);
}

void CLuaFunctions::ActivateParticleSystem(const char* name) {
  if (ptc::IParticleSystem* system = FreeSystem("ActivateParticleSystem", name))
    system->Restart(false);
}

// --- game settings ---

void CLuaFunctions::SetInGameState(const char* state) {
  // Written through a pointer to the game's state; an unknown name writes 0, the "gameplay" value.
  if (!m_targets.inGameState) {
    Report("LuaFunctions: %s without a game; ignored\n", "SetInGameState");
    return;
  }
  *m_targets.inGameState = InGameStateValue(state);
}

void CLuaFunctions::SetCinematicDoF(bool on) {
  if (!m_targets.render) {
    Report("LuaFunctions: %s without a render manager; ignored\n", "SetCinematicDoF");
    return;
  }
  m_targets.render->cinematicDoF.Set(on);
}

void CLuaFunctions::SetSlowMotion(bool on) {
  if (!m_targets.timer) {
    Report("LuaFunctions: %s without a game timer; ignored\n", "SetSlowMotion");
    return;
  }
  // Scale and flag are written together: on gives kSlowMotionScale and 1, off gives 1.0 and 0.
  m_targets.timer->slowMotionScale = on ? kSlowMotionScale : 1.0f;
  m_targets.timer->slowMotion = on ? 1 : 0;
}

void CLuaFunctions::BeforeCheckPointLoad() {
  // Slow motion is switched off and wall fades stopped so nothing begun before the load acts on
  // the restored state; each step is skipped when its target is absent.
  if (m_targets.timer) SetSlowMotion(false);
  if (m_targets.world) m_targets.world->gatingParticles.StopFades();
}

// --- the instance and its bindings ---

namespace {
// Lua hands over doubles: luabind would wrap one beyond the int range (3e9 becomes
// a negative amount) before the sum could clamp it.
void ScriptAddLife(CLuaFunctions& functions, double amount) {
  functions.PlayerAddLife(lgc::ScriptNumberToInt(amount, "PlayerAddLife"));
}
void ScriptAddGrenades(CLuaFunctions& functions, double amount) {
  functions.PlayerAddGrenades(lgc::ScriptNumberToInt(amount, "PlayerAddGrenades"));
}
}  // namespace

CLuaFunctions& GetLuaFunctions() {
  // One instance serves C++ callers and every Lua state it is bound to; its tables and m_targets
  // last as long as the program.
  static CLuaFunctions functions;
  return functions;
}

void BeforeGameCheckPointLoad() {
  // Switches are dropped before the script functions reset their own state.
  obj::DropSwitchesBeforeCheckPointLoad();
  GetLuaFunctions().BeforeCheckPointLoad();
}

void RegisterLuaFunctionsBindings(lua_State* state) {
  if (!state) return;
  // Init runs before binding, so the name tables exist before any script can call a command that
  // reads them.
  GetLuaFunctions().Init();
  using F = CLuaFunctions;
  // PlayerAddLife and PlayerAddGrenades bind to the double-taking wrappers above; every other
  // command binds its member directly.
  luabind::module(state)[luabind::class_<F>("LuaFunctions")
                             .def("CameraSetTarget", &F::CameraSetTarget)
                             .def("CameraSetTargetPosition", &F::CameraSetTargetPosition)
                             .def("CameraSetInmediateTarget", &F::CameraSetInmediateTarget)
                             .def("CameraSetPositionTarget", &F::CameraSetPositionTarget)
                             .def("CameraAddTargetBias", &F::CameraAddTargetBias)
                             .def("CameraAddInmediateTargetBias", &F::CameraAddInmediateTargetBias)
                             .def("CameraSetPosition", &F::CameraSetPosition)
                             .def("CameraSetTargetHeight", &F::CameraSetTargetHeight)
                             .def("CameraRotateYaw", &F::CameraRotateYaw)
                             .def("CameraRotatePitch", &F::CameraRotatePitch)
                             .def("CameraSetYaw", &F::CameraSetYaw)
                             .def("CameraSetInmediateYaw", &F::CameraSetInmediateYaw)
                             .def("CameraSetPitch", &F::CameraSetPitch)
                             .def("CameraSetInmediatePitch", &F::CameraSetInmediatePitch)
                             .def("CameraSetDistanceToTarget", &F::CameraSetDistanceToTarget)
                             .def("CameraSetRailMaxDistance", &F::CameraSetRailMaxDistance)
                             .def("CameraEnableCinematicSpring", &F::CameraEnableCinematicSpring)
                             .def("CameraSetCinematicSpeed", &F::CameraSetCinematicSpeed)
                             .def("CameraSetFarPlane", &F::CameraSetFarPlane)
                             .def("CameraRemoveTargetBias", &F::CameraRemoveTargetBias)
                             .def("CameraOverrideNextPosition", &F::CameraOverrideNextPosition)
                             .def("CameraDisableCinematicSpring", &F::CameraDisableCinematicSpring)
                             .def("CameraRemoveAcceleration", &F::CameraRemoveAcceleration)
                             .def("CameraSetMode", &F::CameraSetMode)
                             .def("CameraSetTransitionMode", &F::CameraSetTransitionMode)
                             .def("CameraSetTracker", &F::CameraSetTracker)
                             .def("CameraSetField", &F::CameraSetField)
                             .def("CameraSetCinematicMode", &F::CameraSetCinematicMode)
                             .def("CameraMoveCameraTo", &F::CameraMoveCameraTo)
                             .def("CameraSetRailsMode", &F::CameraSetRailsMode)
                             .def("CameraGetPositionX", &F::CameraGetPositionX)
                             .def("CameraGetPositionY", &F::CameraGetPositionY)
                             .def("CameraGetPositionZ", &F::CameraGetPositionZ)
                             .def("CameraAccelerateCinematic", &F::CameraAccelerateCinematic)
                             .def("CameraExecuteDramaticZoom", &F::CameraExecuteDramaticZoom)
                             .def("PlayerSetPosition", &F::PlayerSetPosition)
                             .def("PlayerLookAt", &F::PlayerLookAt)
                             .def("PlayerSetYaw", &F::PlayerSetYaw)
                             .def("PlayerAddGas", &F::PlayerAddGas)
                             .def("PlayerPerformCinematicAction", &F::PlayerPerformCinematicAction)
                             .def("PlayerSetState", &F::PlayerSetState)
                             .def("PlayerFollowTracker", &F::PlayerFollowTracker)
                             .def("PlayerAddLife", &ScriptAddLife)
                             .def("PlayerAddGrenades", &ScriptAddGrenades)
                             .def("PlayerGetLife", &F::PlayerGetLife)
                             .def("PlayerGetGas", &F::PlayerGetGas)
                             .def("PlayerGetGrenades", &F::PlayerGetGrenades)
                             .def("PlayerReset", &F::PlayerReset)
                             .def("ShowUseButton", &F::ShowUseButton)
                             .def("ActivateOrbParticle", &F::ActivateOrbParticle)
                             .def("ActivateParticleSystemPos", &F::ActivateParticleSystemPos)
                             .def("ActivateParticleSystem", &F::ActivateParticleSystem)
                             .def("SetInGameState", &F::SetInGameState)
                             .def("SetCinematicDoF", &F::SetCinematicDoF)
                             .def("SetSlowMotion", &F::SetSlowMotion),
                         luabind::def("GetLuaFunctions", &GetLuaFunctions)];
}

}  // namespace vd
