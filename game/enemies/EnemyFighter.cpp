/*
 * Loading reads the patrol base's keys, each named key, then the difficulty block. It keeps that
 * block so ReadTemplateDifficulty can clear the tuning and read it again later. Init and Reset
 * wrap the patrol base, and switching the enabled flag toggles the event subscription along with
 * the base's own switch.
 */
#include "game/enemies/EnemyFighter.h"

#include "engine/events/EventManager.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Transform.h"
#include "game/player/FightSlotMgr.h"

namespace vd {

void CEnemyFighter::Load(rapidxml::xml_node<>* element) {
  CPatrol::Load(element);
  bool anyKey = false;
  // anyKey turns true for any key, named or not, but only named keys reach ReadKey.
  obj::ForEachKey(element, [this, &anyKey](const obj::CKey& key) {
    anyKey = true;
    if (key.Name()[0]) ReadKey(key);
  });
  // For an element with no keys, a kind can skip the difficulty block, and m_difficulty then keeps
  // what it held.
  if (!anyKey && !ReadsDifficultyWithoutKeys()) return;
  ReadDifficulty(element);
  if (auto kept = obj::CKeptDifficulty::Keep(element)) m_difficulty = kept;
}

void CEnemyFighter::ReadTemplateDifficulty() {
  if (!m_difficulty) return;
  ClearDifficultyTuning();
  ReadDifficulty(m_difficulty->Element());
}

void CEnemyFighter::ReadDifficulty(const rapidxml::xml_node<>* element) {
  obj::ForEachDifficultyKey(element, GetDifficulty(), [this](const obj::CKey& key) {
    if (key.Name()[0]) ReadDifficultyKey(key);
  });
}

bool CEnemyFighter::Init() {
  CPatrol::Init();
  weapon = weaponController;
  if (transform) {
    transform->SetPitch(0.0f);
    transform->UpdateMatrix();
  }
  fatalityIcon = nullptr;
  return true;
}

void CEnemyFighter::Reset() {
  CPatrol::Reset();
  Subscribe(false);
}

void CEnemyFighter::Subscribe(bool on) {
  size_t count = 0;
  const CStringHash* events = HeardEvents(&count);
  evn::SetSubscribed(GetOwner(), events, count, on, m_subscribed);
}

bool CEnemyFighter::SwitchEnabled(bool enabled, bool fromCheckPoint) {
  // m_enabled holds 0 or 1, so the bool is mapped before comparing. An unchanged flag returns
  // false before the base or the subscription is touched.
  if ((enabled ? 1 : 0) == m_enabled) return false;
  CPatrol::SetEnabled(enabled, fromCheckPoint);
  Subscribe(enabled);
  return true;
}

obj::CGameObject* CEnemyFighter::FindObject(const char* name) {
  return name && name[0] ? obj::FindGameObjectByName(CStringHash(name)) : nullptr;
}

void CEnemyFighter::LinkTarget(obj::CGameObject* object) {
  target = object;
  targetTransform = object ? object->GetComponent<gfx::CTransform>() : nullptr;
  targetSlots = object ? object->GetComponent<CFightSlotMgr>() : nullptr;
}

bool CEnemyFighter::RunActorState(int state) {
  // Example: 0, 1 and 4 to 10 run the base handler; 2, 3, negatives and 11 or more return false.
  if (state != 0 && state != 1 && (state < 4 || state > 10)) return false;
  return RunBaseHandler(state);
}

}  // namespace vd
