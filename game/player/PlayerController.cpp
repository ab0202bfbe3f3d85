/*
 * The player's component: Load and SetEnabled read the tuning keys, including those of the game's
 * difficulty, and Init finds the sibling components it drives and subscribes the owner to its
 * events. Each Update runs the handler of the current state, then ends the grenade slow motion,
 * the footsteps and the screen flash once the state or the timers call for it. States are numbers
 * with script names in a table; Entering compares state with previousState to tell a state's first
 * frame. Collision events push the player off enemies and track wall contact, and the other events
 * go to HandleReactionEvent. Input is read only while the shared accept flag is set.
 */
#include "game/player/PlayerController.h"

#include <strings.h>

#include <cmath>
#include <iterator>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioManager.h"
#include "engine/collision/CharacterCollider.h"
#include "engine/core/EngineNames.h"
#include "engine/core/Log.h"
#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/input/InputManager.h"
#include "engine/objects/ComponentKeys.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Tracker.h"
#include "engine/objects/Transform.h"
#include "game/player/ComboController.h"
#include "game/player/FightSlotMgr.h"
#include "game/player/GameDifficulty.h"
#include "game/player/PlayerEffects.h"
#include "game/player/WeaponController.h"

namespace vd {

namespace {

// One flag shared by every player controller; while it is false AcceptedInput gives null, so
// Pressed, Released, Value and InputDirection all read as no input.
bool g_inputAccepted = true;

// Init keeps the first two renderers of this type on the owner as the weapon renderers.
const CStringHash kWeaponRendererType("CWeaponRenderer");
const CStringHash kMainCamera("main_camera");

// The event types the owner listens to for the player, in this order.
const CStringHash kSubscribedEvents[] = {
    CStringHash("OnCollisionEnter"), CStringHash("OnCollisionStay"), CStringHash("OnCollisionExit"),
    CStringHash("OnEnableUse"),      CStringHash("OnHUDChange"),     CStringHash("OnEnemyAttack"),
    CStringHash("OnCinematic"),      CStringHash("OnShockWave"),     CStringHash("OnExplosion"),
    CStringHash("OnTimer"),          CStringHash("OnReachPos"),
};

// Collision class names, matched in HandleEvent against the two sides of a collision.
const CStringHash kClassPlayer("player");
const CStringHash kClassEnemy("enemy");
const CStringHash kClassWall("wall");

// Tuning keys.
enum ETuning : int {
  // Each enumerator is also the id stored with its name in kTuningNames.
  kRunSpeed,
  kWalkSpeed,
  kEvadeSpeed,
  kFasterRotSpeed,
  kFastRotSpeed,
  kSlowRotSpeed,
  kComboRotSpeed,
  kAutoAimYawAngle,
  kAutoAimMaxDist,
  kLife,
  kGas,
  kGasConsumption,
  kGasConstantConsumption,
  kGasIn,
  kGasStart,
  kGasOver,
  kGrenades,
  kGrenadesSlowmotionIn,
  kGrenadesSlowmotionOut,
  kGrenadesSlowmotionSpeed,
  kGrenadesIn,
  kTimeToIdle,
  kHitInterval,
  kFatalityMaxDist,
  // Keep the four fatality ids consecutive and in order: ReadTuningKey picks fatalities[id -
  // kFatality01], so fatality_03 lands in index 2.
  kFatality01,
  kFatality02,
  kFatality03,
  kFatality04,
  // Stays last, so it counts the keys; the static_assert below compares it with the name table.
  kTuningCount
};

// A key name's hash, computed at compile time, paired with its ETuning id.
struct STuningName {
  uint32_t hash;
  int id;
};

// Each entry carries its own id, so the table's order does not have to follow the enum.
constexpr STuningName kTuningNames[] = {
    {ComputeHash("run_speed"), kRunSpeed},
    {ComputeHash("walk_speed"), kWalkSpeed},
    {ComputeHash("evade_speed"), kEvadeSpeed},
    {ComputeHash("faster_rot_speed"), kFasterRotSpeed},
    {ComputeHash("fast_rot_speed"), kFastRotSpeed},
    {ComputeHash("slow_rot_speed"), kSlowRotSpeed},
    {ComputeHash("combo_rot_speed"), kComboRotSpeed},
    {ComputeHash("auto_aim_yaw_angle"), kAutoAimYawAngle},
    {ComputeHash("auto_aim_max_dist"), kAutoAimMaxDist},
    {ComputeHash("life"), kLife},
    {ComputeHash("gas"), kGas},
    {ComputeHash("gas_consumption"), kGasConsumption},
    {ComputeHash("gas_constant_consumption"), kGasConstantConsumption},
    {ComputeHash("gas_in"), kGasIn},
    {ComputeHash("gas_start"), kGasStart},
    {ComputeHash("gas_over"), kGasOver},
    {ComputeHash("grenades"), kGrenades},
    {ComputeHash("grenades_slowmotion_in"), kGrenadesSlowmotionIn},
    {ComputeHash("grenades_slowmotion_out"), kGrenadesSlowmotionOut},
    {ComputeHash("grenades_slowmotion_speed"), kGrenadesSlowmotionSpeed},
    {ComputeHash("grenades_in"), kGrenadesIn},
    {ComputeHash("time_to_idle"), kTimeToIdle},
    {ComputeHash("hit_interval"), kHitInterval},
    {ComputeHash("fatality_max_dist"), kFatalityMaxDist},
    {ComputeHash("fatality_01"), kFatality01},
    {ComputeHash("fatality_02"), kFatality02},
    {ComputeHash("fatality_03"), kFatality03},
    {ComputeHash("fatality_04"), kFatality04},
};
// An enumerator added without a name here, or a name without an enumerator, stops the build.
static_assert(sizeof(kTuningNames) / sizeof(kTuningNames[0]) == kTuningCount, "one name a key");

// A linear scan over the 28 names; the first equal hash wins, and -1 for an unknown key falls to
// ReadTuningKey's default.
int TuningId(uint32_t hash) {
  for (const STuningName& name : kTuningNames)
    if (name.hash == hash) return name.id;
  return -1;
}

// The script API's state names by number; 21 has none.
const char* const kStateNames[CPlayerController::kStateCount + 1] = {nullptr,
                                                                     "idle",
                                                                     "idle_combat",
                                                                     "idle_cinematic",
                                                                     "run",
                                                                     "run_cinematic",
                                                                     "walk",
                                                                     "walk_cinematic",
                                                                     "evade",
                                                                     "cover",
                                                                     "cover_out",
                                                                     "cover_hit",
                                                                     "fatality",
                                                                     "combo",
                                                                     "combo_auto_1",
                                                                     "combo_auto_2",
                                                                     "special_attack_1",
                                                                     "special_attack_2",
                                                                     "use",
                                                                     "cinematic_action",
                                                                     "hit",
                                                                     nullptr,
                                                                     "dying",
                                                                     "corpse"};

}  // namespace

// Built on the first call; the factory functions at the end of this file register and unregister
// the component under this name.
const CStringHash& CPlayerController::GetClassName() {
  static const CStringHash name("CPlayerController");
  return name;
}

// Index 0, anything past kStateCount and 21 give null; 4 gives "run".
const char* CPlayerController::GetStateName(int value) {
  return value >= 1 && value <= kStateCount ? kStateNames[value] : nullptr;
}

// Case-insensitive search over states 1 to kStateCount, so "RUN" gives 4; 0 stands for a null or
// unknown name and is never a state a script can name.
int CPlayerController::GetStateByName(const char* name) {
  if (!name) return 0;
  for (int i = 1; i <= kStateCount; ++i)
    if (kStateNames[i] && strcasecmp(kStateNames[i], name) == 0) return i;
  return 0;
}

// Sets the one flag for all players, not for this instance.
void CPlayerController::SetInputAccepted(bool accepted) { g_inputAccepted = accepted; }
const CInputManager* CPlayerController::AcceptedInput() {
  return g_inputAccepted ? CInputManager::GetInstance() : nullptr;
}

// Only a component that is not a checkpoint copy unsubscribes its owner and clears its state when
// destroyed.
CPlayerController::~CPlayerController() {
  if (!IsCheckPointCopy()) Reset();
}

// --- Load ----------------------------------------------------------------------------

void CPlayerController::Load(rapidxml::xml_node<>* element) {
  // Reads the keys with the difficulty in force while loading; SetEnabled reads the kept blocks
  // again when the component comes on, because the game's difficulty may have changed by then.
  obj::ForEachKeyWithDifficulty(element, GetGameDifficulty(),
                                [this](const obj::CKey& key) { ReadTuningKey(key); });
  // An instance's element without blocks of its own keeps its template's.
  if (auto kept = obj::CKeptDifficulty::Keep(element)) m_difficulty = kept;
}

// An unknown name is ignored; a key read twice keeps the last value, which is how the keys read
// later in SetEnabled replace those read here.
void CPlayerController::ReadTuningKey(const obj::CKey& key) {
  const int id = TuningId(key.NameHash());
  switch (id) {
    case kRunSpeed:
      // run_speed also sets currentSpeed, so the player starts at full speed; Update caps
      // currentSpeed at runSpeed every frame.
      runSpeed = currentSpeed = key.Float();
      break;
    case kWalkSpeed:
      walkSpeed = key.Float();
      break;
    case kEvadeSpeed:
      evadeSpeed = key.Float();
      break;
    case kFasterRotSpeed:
      fasterRotSpeed = key.Float();
      break;
    case kFastRotSpeed:
      fastRotSpeed = key.Float();
      break;
    case kSlowRotSpeed:
      slowRotSpeed = key.Float();
      break;
    case kComboRotSpeed:
      comboRotSpeed = key.Float();
      break;
    case kAutoAimYawAngle:
      autoAimYawAngle = key.Float();
      break;
    case kAutoAimMaxDist:
      autoAimMaxDist = key.Float();
      break;
    case kLife:
      // life and grenades are read as integers, every other plain key as a float.
      life = key.Int();
      break;
    case kGas:
      gas = key.Float();
      break;
    case kGasConsumption:
      gasConsumption = key.Float();
      break;
    case kGasConstantConsumption:
      gasConstantConsumption = key.Float();
      break;
    case kGasIn:
      gasIn = key.Float();
      break;
    case kGasStart:
      gasStart = key.Float();
      break;
    case kGasOver:
      gasOver = key.Float();
      break;
    case kGrenades:
      grenades = key.Int();
      break;
    case kGrenadesSlowmotionIn:
      grenadesSlowmotionIn = key.Float();
      break;
    case kGrenadesSlowmotionOut:
      grenadesSlowmotionOut = key.Float();
      break;
    case kGrenadesSlowmotionSpeed:
      grenadesSlowmotionSpeed = key.Float();
      break;
    case kGrenadesIn:
      grenadesIn = key.Float();
      break;
    case kTimeToIdle:
      timeToIdle = key.Float();
      break;
    case kHitInterval:
      hitInterval = key.Float();
      break;
    case kFatalityMaxDist:
      fatalityMaxDist = key.Float();
      break;
    case kFatality01:
    case kFatality02:
    case kFatality03:
    case kFatality04: {
      // The texts are copied: the document goes once loading is over.
      SFatalityRecord& record = fatalities[id - kFatality01];
      // The key's own name is the fatality's animation; target_type, kill_frame and player_pos_X,
      // _Y and _Z are attributes of that same key.
      record.animation.Set(key.Name());
      record.targetType.Set(key.Attribute("target_type"));
      record.killFrame = key.Float("kill_frame");
      record.playerPosition = plat::Vec3(key.Float("player_pos_X"), key.Float("player_pos_Y"),
                                         key.Float("player_pos_Z"));
      break;
    }
    default:
      break;
  }
}

// --- Life cycle ------------------------------------------------------------------------

bool CPlayerController::Init() {
  // An ownerless component reports success and does nothing. Any sibling may be missing; this file
  // checks transform, animator, weapon, collider, fightSlots and effects before each use.
  obj::CGameObject* owner = GetOwner();
  if (!owner) return true;
  weapon = owner->GetComponent<CWeaponController>();
  transform = owner->GetComponent<gfx::CTransform>();
  animator = owner->GetComponent<anm::CAnimator>();
  collider = owner->GetComponent<phy::CCharacterCollider>();
  combo = owner->GetComponent<CComboController>();
  fightSlots = owner->GetComponent<CFightSlotMgr>();
  effects = owner->GetComponent<CPlayerEffects>();
  // Every renderer on the owner is gathered; only those of the weapon renderer type are kept, in
  // the order they come back.
  std::vector<obj::IComponent*> renderers;
  owner->GetComponentsByFamily(SH_CRenderer, renderers);
  weaponRenderer1 = weaponRenderer2 = nullptr;
  for (obj::IComponent* renderer : renderers) {
    if (renderer->GetType() != kWeaponRendererType) continue;
    if (!weaponRenderer1) {
      weaponRenderer1 = renderer;
    } else {
      weaponRenderer2 = renderer;
      // Stops after the second one, so QueueWeaponRenderers never toggles a third weapon renderer.
      break;
    }
  }
  // Taken before Restart, which moves the transform back to it, so every restart returns the
  // player to where Init found it.
  if (transform) startPosition = transform->position;
  Restart();
  // Subscribes after the restart and reports success even when siblings are missing.
  Subscribe(true);
  return true;
}

void CPlayerController::OnAfterRestore() {
  // A fatality under way when the state was saved does not resume: it is ended into idle combat.
  if (state == kFatality) EndFatality(kIdleCombat);
  fatalityPlaced = fatalityStarted = 0;
  // Makes the next Update clear previousState when it equals state, so the restored state's
  // handler runs its entry again.
  enterAgain = 1;
}

void CPlayerController::Restart() {
  state = previousState = kIdleCombat;
  frameTime = stateTimer = idleTimer = 0.0f;
  target = nullptr;
  targetLocked = 0;
  footstepsStopped = 0;
  wallContact = 0;
  coverHitAgain = 0;
  // The prompt is hidden before the use flags below are cleared, and only if it is showing.
  if (usePromptShown) HideUsePrompt();
  useInRange = useActive = usePlaced = 0;
  fatalityPlaced = fatalityStarted = 0;
  if (transform) {
    transform->position = startPosition;
    transform->UpdateMatrix();
    transform->changed = 1;
    transform->SetYaw(kRestartYaw);
    // Read back from the transform after SetYaw, so referenceYaw holds what the transform stored;
    // without a transform it is kRestartYaw itself.
    referenceYaw = transform->yaw;
  } else {
    referenceYaw = kRestartYaw;
  }
  // Direction from yaw with x = sin and z = cos: yaw 0 gives (0, 0, 1), yaw pi/2 gives (1, 0, 0).
  moveDirection = previousMoveDirection =
      plat::Vec3(std::sin(referenceYaw), 0.0f, std::cos(referenceYaw));
  voiceChannel = 0;
  lastEnemyAttack = CStringHash();
  // A flash cut short by the restart must not stay on the screen.
  if (flashActive) SetScreenEffect(false);
  flashActive = 0;
  sinceHit = 0.0f;
  firstExplosionHit = 1;
  // A life that restarts in a throw's slow motion must not go on in it.
  EndGrenadeSlowMotion();
}

void CPlayerController::SetEnabled(bool enabled, bool fromCheckPoint) {
  (void)fromCheckPoint;
  const uint8_t flag = enabled ? 1 : 0;
  // Switching to the state already held does nothing, so the keys are not read twice; switching
  // off only records the flag.
  if (flag == m_enabled) return;
  m_enabled = flag;
  if (!enabled) return;
  if (m_difficulty) {
    // Overridden keys first, then the block of the current difficulty, so for a key found in both
    // the difficulty block's value stays.
    m_difficulty->ForEachOverriddenKey([this](const obj::CKey& key) { ReadTuningKey(key); });
    m_difficulty->ForEachKey(GetGameDifficulty(),
                             [this](const obj::CKey& key) { ReadTuningKey(key); });
  }
  BlendCycle("idle_01");
}

// Unsubscribes first, while GetOwner still answers, then drops the transform, animator, collider
// and weapon renderer pointers; the checks before each use make the code that needs them do
// nothing until Init runs again.
void CPlayerController::Reset() {
  Subscribe(false);
  transform = nullptr;
  animator = nullptr;
  collider = nullptr;
  weaponRenderer1 = weaponRenderer2 = nullptr;
  target = nullptr;
  footstepsStopped = 0;
  wallContact = 0;
  coverHitAgain = 0;
  useInRange = 0;
  usePromptShown = 0;
  state = previousState = kIdleCombat;
  // Cleared here, unlike in OnAfterRestore, so no re-entry is pending after a reset.
  enterAgain = 0;
  frameTime = stateTimer = idleTimer = sinceHit = 0.0f;
}

void CPlayerController::Subscribe(bool on) {
  // Subscribes or unsubscribes the owner for every type in kSubscribedEvents; Init passes true and
  // Reset false.
  evn::SetSubscribed(GetOwner(), kSubscribedEvents, std::size(kSubscribedEvents), on, m_subscribed);
}

// --- Outside operations ------------------------------------------------------------------

void CPlayerController::SetState(int newState) {
  // The old state becomes previousState, so Entering reports the new one once: SetState(kRun) from
  // idle combat leaves previousState 2 and state 4. Calling it with the current state makes
  // Entering report nothing.
  previousState = state;
  state = newState;
  if (animator) {
    animator->ClearActions();
    animator->ClearLockedActions();
  }
  if (weapon) {
    weapon->SetWeaponActive(false, CWeaponController::kSetNormal);
    weapon->SetWeaponActive(false, CWeaponController::kSetBig);
  }
  // The weapon renderers are switched off through requests rather than directly.
  QueueWeaponRenderers(false);
  if (effects) effects->Restart();
}

void CPlayerController::FollowTracker(obj::CGameObject* trackerObject) {
  lgc::CTracker* found = trackerObject ? trackerObject->GetComponent<lgc::CTracker>() : nullptr;
  // A path without points would leave nothing to walk to.
  if (!found || found->GetWaypointCount() == 0) {
    utl::LogPrintf("Player: %s has no tracker with waypoints to follow\n",
                   trackerObject ? trackerObject->GetNameText() : "(no object)");
    tracker = nullptr;
    trackerName = CStringHash();
    return;
  }
  tracker = found;
  trackerName.Set(trackerObject->GetNameText());
  // Success starts the path at its first waypoint.
  waypointIndex = 0;
  waypoint = *found->GetWaypoint(0);
}

void CPlayerController::PerformCinematicAction(const char* cycle, const char* action, bool lock) {
  // Null names are treated as empty strings.
  const char* cycleName = cycle ? cycle : "";
  const char* actionName = action ? action : "";
  BlendCycle(cycleName);
  if (animator) animator->ExecuteAction(CStringHash(actionName), 1.0f, 0.25f, 0.05f, lock);
  // Without an animator the duration is 0, so Update leaves the action on the next frame.
  stateDuration = Duration(actionName);
  stateTimer = 0.0f;
  // Set directly rather than through SetState, so the weapons, weapon renderers and effects are
  // left as they are.
  previousState = state;
  state = kCinematicAction;
}

float CPlayerController::GetCameraYaw() const {
  // The camera is looked up by name on every call; without a main_camera object or its transform
  // the player's referenceYaw stands in.
  obj::CGameObject* camera = obj::FindGameObjectByName(kMainCamera);
  gfx::CTransform* cameraTransform = camera ? camera->GetComponent<gfx::CTransform>() : nullptr;
  return cameraTransform ? cameraTransform->yaw : referenceYaw;
}

// --- Update ------------------------------------------------------------------------------

bool CPlayerController::Update(float dt) {
  frameTime = dt;
  // sinceHit counts up every frame (Restart and Reset zero it); the fight slots' hold is lifted
  // only once it passes hitInterval and the player is not dying, a corpse, in a fatality or using
  // something.
  sinceHit += dt;
  if (state != kDying && state != kCorpse && state != kFatality && state != kUse &&
      sinceHit > hitInterval) {
    if (fightSlots) fightSlots->hold = 0;
    UpdateUsePrompt();
  }
  // Rises by kSpeedGain per second and is kept between 0 and runSpeed, so the 3.0 set by an enemy
  // push climbs back to full speed.
  currentSpeed += dt * kSpeedGain;
  if (currentSpeed > runSpeed) currentSpeed = runSpeed;
  if (currentSpeed < 0.0f) currentSpeed = 0.0f;
  // Only here, not in OnAfterRestore: the components restored after this one (the
  // combo's end) may still change the state.
  if (enterAgain) {
    enterAgain = 0;
    // 0 names no state, so Entering reports the restored state as new.
    if (state == previousState) previousState = 0;
  }

  switch (state) {
    case kIdle:
      UpdateIdle();
      break;
    case kIdleCombat:
      UpdateIdleCombat();
      break;
    case kIdleCinematic:
      UpdateIdleCinematic();
      break;
    case kRun:
      UpdateRun();
      break;
    case kRunCinematic:
    case kWalkCinematic:
      UpdateScriptedMove();
      break;
    // Walking has no per-frame work here.
    case kWalk:
      break;
    case kEvade:
      UpdateEvade();
      break;
    case kCover:
      UpdateCover();
      break;
    case kCoverOut:
      UpdateCoverOut();
      break;
    case kCoverHit:
      UpdateCoverHit();
      break;
    case kCinematicAction:
      stateTimer += dt;
      if (stateTimer >= stateDuration) {
        if (animator) animator->ClearActions();
        // Setting previousState to the action means Entering reports idle cinematic as new on the
        // next frame.
        previousState = kCinematicAction;
        state = kIdleCinematic;
        stateTimer = 0.0f;
      }
      break;
    case kDying:
      stateTimer += dt;
      if (fightSlots) {
        // Set again on every dying frame, so no enemy is admitted to attack and no slot request
        // survives while the death plays.
        fightSlots->hold = 1;
        fightSlots->waiting.clear();
      }
      // Goes to corpse directly, leaving previousState as it was.
      if (stateTimer >= stateDuration) state = kCorpse;
      break;
    case kFatality:
      UpdateFatality();
      break;
    case kUse:
      UpdateUse();
      break;
    case kHit:
    case kExplosionHit:
      UpdateHit();
      break;
    case kCombo:
      UpdateCombo();
      break;
    case kComboAuto1:
    case kComboAuto2:
      UpdateAutoAttack();
      break;
    case kSpecialAttack1:
      UpdateGasAttack();
      break;
    case kSpecialAttack2:
      UpdateGrenadeThrow();
      break;
    case kCorpse:
      // Death is final within a life: only a restart or SetState leaves the corpse.
      UpdateCorpse();
      break;
    default:
      break;
  }

  // Whoever leaves the throw, by its end or by any other change, ends its slow motion.
  if (grenadeSlowMotion && state != kSpecialAttack2) EndGrenadeSlowMotion();
  // Recorded after the handlers, so during the next frame's handlers it holds this frame's
  // contact.
  previousWallContact = wallContact;
  // previousState still names run on the frame the state leaves it, before the next state's
  // Entering updates it, so the footsteps stop on that frame.
  if (previousState == kRun && state != kRun) StopFootsteps();
  if (flashActive) {
    // Tested before the timer moves, so the effect goes off on the first frame that finds
    // flashTimer at kFlashTime or more.
    if (flashTimer >= kFlashTime) {
      SetScreenEffect(false);
      flashActive = 0;
    } else {
      flashTimer += dt;
    }
  }
  return true;
}

// --- Events ------------------------------------------------------------------------------

void CPlayerController::HandleEvent(evn::IEvent* event) {
  if (!event) return;
  const CStringHash& type = event->GetType();
  if (type == SH_OnCollisionStay) {
    auto* stay = static_cast<evn::CEventCollisionStay*>(event);
    const evn::SCollisionSides& sides = stay->sides;
    // Every stay event is first handed to WallStrike, whatever the classes on either side.
    WallStrike(sides);
    if (sides.ownClass == kClassPlayer && sides.otherClass == kClassEnemy) {
      // No push while dying, a corpse or in a fatality, nor without a collider to move.
      if (state == kDying || state == kCorpse || state == kFatality || !collider) return;
      // An enemy's body pushes the player aside; of two pushes in one frame the
      // stronger or the opposing one counts.
      plat::Vec3 normal(stay->normal.x, 0.0f, stay->normal.z);
      // y is zeroed before normalizing, so the push stays horizontal.
      normal = plat::Normalize(normal);
      // A tenth of the penetration: depth 0.5 pushes 0.05 along the normal.
      const plat::Vec3 push = normal * (stay->depth * 0.1f);
      const btVector3& pending = collider->GetDisplacement();
      const plat::Vec3 held(pending.x(), pending.y(), pending.z());
      // With (0.02, 0, 0) pending, a push of (0.05, 0, 0) is added because it is longer. With
      // (0.1, 0, 0) pending, a push of (-0.05, 0, 0) is not: their dot product is only -0.005 and
      // it is shorter.
      if (held == plat::Vec3() || plat::Dot(held, push) < -0.1f ||
          plat::LengthSq(held) < plat::LengthSq(push)) {
        // Slows the player while pushed; Update raises the speed again.
        currentSpeed = 3.0f;
        collider->AddDisplacement(push);
      }
    } else if (sides.otherClass == kClassWall) {
      wallContact = 1;
      // 1 when moving straight into the wall: move direction (0, 0, 1) against normal (0, 0, -1)
      // gives 1.
      wallFacing = -plat::Dot(stay->normal, moveDirection);
    }
  } else if (type == SH_OnCollisionExit) {
    auto* exit = static_cast<evn::CEventCollisionExit*>(event);
    if (exit->sides.otherClass == kClassWall) wallContact = 0;
  } else {
    // Every other event type, and collision enter, goes to the reactions.
    HandleReactionEvent(event);
  }
}

// --- Helpers -----------------------------------------------------------------------------

bool CPlayerController::Entering() {
  // True only on the first call after a change: with state 4 and previousState 2 it returns true
  // and sets previousState to 4, so the next call is false.
  if (state == previousState) return false;
  previousState = state;
  return true;
}

void CPlayerController::StopFootsteps() {
  sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance();
  // Stops the sound only for a nonzero channel and leaves footstepChannel as it is.
  if (audio && footstepChannel) audio->StopSound(footstepChannel);
}

uint32_t CPlayerController::PlaySound(const char* name, bool loop) {
  sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance();
  // 0 without an audio manager, the same value as no channel.
  return audio ? audio->PlaySound(name, loop) : 0;
}

void CPlayerController::BlendCycle(const char* name, float delay, float clearDelay) {
  if (animator) animator->BlendCycle(CStringHash(name), 1.0f, delay, clearDelay);
}

float CPlayerController::Duration(const char* name) const {
  // 0 without an animator, which ends timed states on their next frame.
  return animator ? animator->GetAnimationDuration(CStringHash(name)) : 0.0f;
}

void CPlayerController::QueueWeaponRenderers(bool enable) {
  if (weaponRenderer1) obj::RequestComponentEnable(weaponRenderer1, enable);
  if (weaponRenderer2) obj::RequestComponentEnable(weaponRenderer2, enable);
}

bool CPlayerController::Pressed(int slot) const {
  const CInputManager* input = AcceptedInput();
  return input && input->IsPressed(slot);
}

bool CPlayerController::Released(int slot) const {
  const CInputManager* input = AcceptedInput();
  return input && input->IsReleased(slot);
}

float CPlayerController::Value(int slot) const {
  const CInputManager* input = AcceptedInput();
  return input ? input->GetAction(slot).value : 0.0f;
}

bool CPlayerController::AnyPressed(int first, int last) const {
  // first and last are both included; first greater than last gives false.
  for (int slot = first; slot <= last; ++slot)
    if (Pressed(slot)) return true;
  return false;
}

bool CPlayerController::AnyValue(int first, int last) const {
  for (int slot = first; slot <= last; ++slot)
    if (Value(slot) != 0.0f) return true;
  return false;
}

bool CPlayerController::AllValuesZero(int first, int last) const { return !AnyValue(first, last); }

plat::Vec3 CPlayerController::InputDirection(float yaw) const {
  const CInputManager* input = AcceptedInput();
  if (!input) return plat::Vec3();
  // While evading the input is read as a four-way direction, otherwise as a free move direction,
  // both relative to yaw.
  return state == kEvade ? input->GetFourWayDirection(yaw) : input->GetMoveDirection(yaw);
}

// --- Factories ---------------------------------------------------------------------------

void RegisterPlayerComponentFactories(utl::FactoryMap<obj::IComponent>& makers) {
  // Registers the five player components; the unregister list below removes the same five by class
  // name, so the two lists must change together.
  utl::RegisterFactoryMaker<CPlayerController, obj::IComponent>(makers);
  utl::RegisterFactoryMaker<CWeaponController, obj::IComponent>(makers);
  utl::RegisterFactoryMaker<CComboController, obj::IComponent>(makers);
  utl::RegisterFactoryMaker<CPlayerEffects, obj::IComponent>(makers);
  utl::RegisterFactoryMaker<CFightSlotMgr, obj::IComponent>(makers);
}

void UnregisterPlayerComponentFactories(utl::FactoryMap<obj::IComponent>& makers) {
  utl::UnregisterFactoryMaker(CPlayerController::GetClassName(), makers);
  utl::UnregisterFactoryMaker(CWeaponController::GetClassName(), makers);
  utl::UnregisterFactoryMaker(CComboController::GetClassName(), makers);
  utl::UnregisterFactoryMaker(CPlayerEffects::GetClassName(), makers);
  utl::UnregisterFactoryMaker(CFightSlotMgr::GetClassName(), makers);
}

}  // namespace vd
