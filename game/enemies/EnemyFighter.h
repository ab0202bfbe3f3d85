#pragma once
// What the two fighting kinds, the zombie and mutant fighter (CBerserker) and the boss
// (CKrauser), do alike on top of the actor base: the reading of their tuning (the
// actor's keys, the kind's own, then its difficulty block at the game's difficulty,
// kept so that the instances made from a template read it again at the difficulty of
// the game they are made for), their set-up (the weapon, the upright stance, the
// target's links, the events their object hears while they are on) and the answers
// they give the player's aim and finishing moves.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/objects/ComponentKeys.h"
#include "game/enemies/Patrol.h"
#include "game/player/EnemyList.h"

namespace vd {

class CFightSlotMgr;

class CEnemyFighter : public CPatrol, public IEnemyFighter {
public:
  CEnemyFighter& operator=(const CEnemyFighter& other) = default;

  // --- Component --------------------------------------------------------------
  // The actor base's keys, then each named key of the kind in document order, then
  // the difficulty block.
  void Load(rapidxml::xml_node<>* element) override;
  // The actor base's links, the weapon, the pitch levelled, no fatality icon.
  bool Init() override;
  // The actor base's reset; the object no longer hears the kind's events.
  void Reset() override;

  // --- IEnemyFighter ------------------------------------------------------------
  bool IsLocked() const override { return locked != 0; }
  void SetLocked(bool on) override { locked = on ? 1 : 0; }
  bool IsReadyForFatality() const override { return fatalityOffered != 0; }
  int GetState() const override { return current.state; }
  int GetSubState() const override { return current.subState; }

  // --- Fields -------------------------------------------------------------------
  CWeaponController* weapon = nullptr;
  obj::CGameObject* target = nullptr;
  gfx::CTransform* targetTransform = nullptr;
  CFightSlotMgr* targetSlots = nullptr;
  uint8_t fatalityOffered = 0;
  // The icon of the fatality offer while it shows.
  ptc::IParticleSystem* fatalityIcon = nullptr;

protected:
  // One of the element's keys that has a name.
  virtual void ReadKey(const obj::CKey& key) = 0;
  // Whether an element without any key still has its difficulty block read.
  virtual bool ReadsDifficultyWithoutKeys() const { return true; }
  // One key of the difficulty block that has a name.
  virtual void ReadDifficultyKey(const obj::CKey& key) = 0;
  // What the difficulty keys set, as before any block was read.
  virtual void ClearDifficultyTuning() = 0;
  // A template is read before a game's difficulty is chosen: its instances, copied
  // for a game, read its difficulty blocks again at that game's difficulty (from the
  // kinds' CopyFrom).
  void ReadTemplateDifficulty();

  // The events the owner hears while the enemy is on.
  virtual const CStringHash* HeardEvents(size_t* count) const = 0;
  void Subscribe(bool on);
  // The actor base's switch and the events, when the flag changes; false when it
  // does not (and nothing is done).
  bool SwitchEnabled(bool enabled, bool fromCheckPoint);

  // The object of that name; null for an empty name or when none has it.
  static obj::CGameObject* FindObject(const char* name);
  // The target, its transform and its fight slots; none of them for null.
  void LinkTarget(obj::CGameObject* object);

  // The start (0) and the states that the kinds leave to the actor base (1 and 4 to
  // 10); false, with nothing run, for another.
  bool RunActorState(int state);

private:
  // The element's difficulty block at the game's difficulty.
  void ReadDifficulty(const rapidxml::xml_node<>* element);

  std::shared_ptr<const obj::CKeptDifficulty> m_difficulty;
  uint8_t m_subscribed = 0;
};

}  // namespace vd
