/*
 * Mixes cal3d animations for one model. Actions play once, with their own fade-in, steady and
 * fade-out phases. Looping cycles are kept in step on a shared time whose length is the weighted
 * mean of the synced cycles' durations. updateAnimation advances times and weights and drops what
 * has finished; updateSkeleton then blends actions and then cycles into the skeleton, moving
 * horizontal root motion out of actions into per-action deltas that takeRootTranslationDelta
 * drains. Cycles are found by animation id through a slot table, actions by their core animation,
 * and saveState and restoreState deep copy all of it, bone poses included.
 */
#include "engine/animation/Mixer.h"

#include <algorithm>
#include <cmath>

#include <cal3d/animation_cycle.h>
#include <cal3d/bone.h>
#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coretrack.h>
#include <cal3d/error.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

namespace vd {
namespace anm {

namespace {

// A cycle loops cleanly only when every track has a key at the full duration: add
// a copy of each track's first key there when the first track lacks one.
void AddLoopKeyframe(CalCoreAnimation* core) {
  // This changes the core animation itself, which every cycle made from it shares. Once the first
  // track ends at the full duration, later calls return at the check below.
  std::list<CalCoreTrack*>& tracks = core->getListCoreTrack();
  if (tracks.empty() || !tracks.front()) return;
  CalCoreTrack* first = tracks.front();
  const int count = first->getCoreKeyframeCount();
  if (count <= 0) return;
  CalCoreKeyframe* last = first->getCoreKeyframe(count - 1);
  if (!last || last->getTime() >= core->getDuration()) return;
  for (CalCoreTrack* track : tracks) {
    if (!track || track->getCoreKeyframeCount() <= 0) continue;
    CalCoreKeyframe* key = track->getCoreKeyframe(0);
    // Each track gets its own first key's translation and rotation at the full duration; tracks
    // without keys are left alone.
    CalCoreKeyframe* loop = new CalCoreKeyframe();
    loop->create();
    loop->setTranslation(key->getTranslation());
    loop->setRotation(key->getRotation());
    loop->setTime(core->getDuration());
    track->addCoreKeyframe(loop);
  }
}

}  // namespace

// --- CAnimationAction --------------------------------------------------------

CAnimationAction::CAnimationAction(CalCoreAnimation* coreAnimation) : CalAnimation(coreAnimation) {
  setType(TYPE_ACTION);
}

void CAnimationAction::execute(float delayIn, float delayOut, float weightTarget, bool autoLock) {
  // Starts at time 0 and weight 0, fading in. The end time starts as the animation's duration, and
  // only fadeOut moves it.
  setState(STATE_IN);
  setWeight(0.0f);
  setTime(0.0f);
  m_delayIn = delayIn;
  m_delayOut = delayOut;
  m_weightTarget = weightTarget;
  m_autoLock = autoLock;
  m_endTime = getCoreAnimation()->getDuration();
  m_rootSeen = false;
  m_lastRootTranslation = CalVector(0.0f, 0.0f, 0.0f);
  m_rootDelta = CalVector(0.0f, 0.0f, 0.0f);
}

bool CAnimationAction::update(float deltaTime) {
  // A stopped action keeps its time, so it holds its end pose.
  if (getState() != STATE_STOPPED) setTime(getTime() + deltaTime * getTimeFactor());

  if (getState() == STATE_IN) {
    // Linear fade-in: delay 0.2, target 1 and time 0.1 give weight 0.5. A delay of 0 fails this
    // test at any non-negative time and goes straight to steady.
    if (getTime() < m_delayIn) {
      setWeight(getTime() / m_delayIn * m_weightTarget);
    } else {
      setState(STATE_STEADY);
      setWeight(m_weightTarget);
    }
  }

  if (getState() == STATE_STEADY) {
    // Unlocked actions start fading so that they reach weight 0 exactly at the end time.
    // Auto-locked ones run to the end, stop there and stay until removed.
    if (!m_autoLock && getTime() >= m_endTime - m_delayOut) {
      setState(STATE_OUT);
    } else if (m_autoLock && getTime() > m_endTime) {
      setState(STATE_STOPPED);
      setTime(m_endTime);
    }
  }

  if (getState() == STATE_OUT) {
    // Entered only with time >= end - delay out, so the division below only runs
    // with a positive delay.
    if (getTime() < m_endTime) {
      // Linear fade-out: end 1.0, delay out 0.25 and time 0.9 give 0.4 of the target weight.
      setWeight((m_endTime - getTime()) / m_delayOut * m_weightTarget);
    } else {
      setWeight(0.0f);
      // false makes updateAnimation complete the callbacks and delete the action.
      return false;
    }
  }
  return true;
}

void CAnimationAction::fadeOut(float fadeOutTime, bool fadeBeyondEnd) {
  // Fades from the present weight, not the target, so the weight does not jump. Unless
  // fadeBeyondEnd is set, the fade is cut to the time left: duration 1, time 0.8 and fade 0.5 give
  // 0.2, ending at 1.0. An action already past its end gets 0. With fadeBeyondEnd the time runs
  // past the duration.
  m_weightTarget = getWeight();
  float fade = fadeOutTime;
  if (!fadeBeyondEnd && m_endTime < getTime() + fade) fade = m_endTime - getTime();
  if (fade < 0.0f) fade = 0.0f;
  setState(STATE_OUT);
  m_delayOut = fade;
  m_endTime = getTime() + fade;
}

void CAnimationAction::extractRootTranslation(CalVector& translation) {
  // Weighted as it is gathered, so that motion not yet taken is never scaled twice.
  CalVector step = translation - m_lastRootTranslation;
  step *= getWeight();
  // Height is not collected, and only x and z are zeroed below, so the bone keeps its vertical
  // motion in the pose. Example: last z 1.0, now 1.5 and weight 0.5 add 0.25.
  step.y = 0.0f;
  m_rootDelta += step;
  m_rootSeen = true;
  m_lastRootTranslation = translation;
  translation.x = 0.0f;
  translation.z = 0.0f;
}

CalVector CAnimationAction::takeRootTranslationDelta() {
  // Each delta is handed out once.
  CalVector delta = m_rootDelta;
  m_rootDelta = CalVector(0.0f, 0.0f, 0.0f);
  return delta;
}

// --- CMixer ------------------------------------------------------------------

CMixer::CMixer(CalModel* model) : m_model(model) {
  // Sizes the slot table to the core model's animation count. The -1 makes the check fail and set
  // the cal3d error, and that result is ignored here.
  ValidCycleId(-1);
}

CMixer::~CMixer() {
  for (CAnimationAction* action : m_actions) delete action;
  for (CalAnimationCycle* cycle : m_cycles) delete cycle;
}

bool CMixer::ValidCycleId(int id) {
  // The slot table grows to the current animation count before the range check, so animations
  // added to the core model later get slots; it never shrinks. A bad id sets cal3d's
  // INVALID_HANDLE error.
  CalCoreModel* core = m_model ? m_model->getCoreModel() : nullptr;
  const int count = core ? core->getCoreAnimationCount() : 0;
  if (static_cast<int>(m_cycleById.size()) < count) m_cycleById.resize(count, nullptr);
  if (id < 0 || id >= static_cast<int>(m_cycleById.size())) {
    CalError::setLastError(CalError::INVALID_HANDLE, __FILE__, __LINE__);
    return false;
  }
  return true;
}

bool CMixer::blendCycle(int id, float weight, float delay) {
  if (!ValidCycleId(id)) return false;
  CalAnimation* animation = m_cycleById[id];
  // With no live cycle, weight 0 has nothing to blend out. Otherwise a new cycle is made after its
  // animation gets a loop key, and it is put in its slot and at the front of the cycle list.
  if (!animation) {
    if (weight == 0.0f) return true;
    CalCoreAnimation* core = m_model->getCoreModel()->getCoreAnimation(id);
    if (!core) return false;
    AddLoopKeyframe(core);
    CalAnimationCycle* cycle = new CalAnimationCycle(core);
    m_cycleById[id] = cycle;
    m_cycles.push_front(cycle);
    return cycle->blend(weight, delay);
  }
  if (animation->getType() != CalAnimation::TYPE_CYCLE) {
    CalError::setLastError(CalError::INVALID_ANIMATION_TYPE, __FILE__, __LINE__);
    return false;
  }
  // A weight of 0 frees the slot. The cycle stays in the list, fading, until updateAnimation
  // deletes it, and a later blendCycle for the same id makes a new cycle.
  if (weight == 0.0f) m_cycleById[id] = nullptr;
  CalAnimationCycle* cycle = static_cast<CalAnimationCycle*>(animation);
  cycle->blend(weight, delay);
  cycle->checkCallbacks(0.0f, m_model);
  return true;
}

bool CMixer::clearCycle(int id, float delay) {
  if (!ValidCycleId(id)) return false;
  CalAnimation* animation = m_cycleById[id];
  if (!animation) return true;
  if (animation->getType() != CalAnimation::TYPE_CYCLE) {
    CalError::setLastError(CalError::INVALID_ANIMATION_TYPE, __FILE__, __LINE__);
    return false;
  }
  // Frees the slot as a zero blend does. setAsync moves the cycle off the shared time at the
  // mixer's current time and duration, so it no longer counts toward the shared duration while it
  // fades over delay.
  m_cycleById[id] = nullptr;
  CalAnimationCycle* cycle = static_cast<CalAnimationCycle*>(animation);
  cycle->setAsync(m_animationTime, m_animationDuration);
  cycle->blend(0.0f, delay);
  cycle->checkCallbacks(0.0f, m_model);
  return true;
}

bool CMixer::executeAction(int id, float delayIn, float delayOut, float weightTarget, bool autoLock) {
  // Each call makes a new action at the front of the list, so one animation can run several times
  // at once. Returns false when the id has no core animation.
  CalCoreAnimation* core = m_model ? m_model->getCoreModel()->getCoreAnimation(id) : nullptr;
  if (!core) return false;
  CAnimationAction* action = new CAnimationAction(core);
  m_actions.push_front(action);
  action->execute(delayIn, delayOut, weightTarget, autoLock);
  action->checkCallbacks(0.0f, m_model);
  return true;
}

bool CMixer::removeAction(int id, float fadeOut, bool fadeBeyondEnd) {
  CalCoreAnimation* core = m_model ? m_model->getCoreModel()->getCoreAnimation(id) : nullptr;
  if (!core) return false;
  // The first match is the most recently started copy, and only that one is acted on. A positive
  // fadeOut fades it; otherwise its callbacks complete and it is deleted at once, returning before
  // the erased iterator is used again.
  for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
    CAnimationAction* action = *it;
    if (action->getCoreAnimation() != core) continue;
    if (fadeOut > 0.0f) {
      action->fadeOut(fadeOut, fadeBeyondEnd);
    } else {
      action->completeCallbacks(m_model);
      delete action;
      m_actions.erase(it);
    }
    return true;
  }
  return false;
}

void CMixer::updateAnimation(float deltaTime) {
  // Shared time wraps into [0, duration): duration 1.2 and time 1.1 plus 0.3 give 0.2, and with a
  // negative time factor, -0.1 becomes 1.1. The duration is the one the previous call computed;
  // with no synced cycle the time stays 0.
  if (m_animationDuration == 0.0f) {
    m_animationTime = 0.0f;
  } else {
    m_animationTime += deltaTime * m_timeFactor;
    if (m_animationTime >= m_animationDuration || m_animationTime < 0.0f)
      m_animationTime = std::fmod(m_animationTime, m_animationDuration);
    if (m_animationTime < 0.0f) m_animationTime += m_animationDuration;
  }

  // Finished actions complete their callbacks and are deleted; the others check callbacks at their
  // own time.
  for (auto it = m_actions.begin(); it != m_actions.end();) {
    CAnimationAction* action = *it;
    if (action->update(deltaTime)) {
      action->checkCallbacks(action->getTime(), m_model);
      ++it;
    } else {
      action->completeCallbacks(m_model);
      delete action;
      it = m_actions.erase(it);
    }
  }

  float weightSum = 0.0f;
  float durationSum = 0.0f;
  // Before a cycle that has finished fading is deleted, every slot still pointing at it is
  // cleared, so no slot holds a freed pointer.
  for (auto it = m_cycles.begin(); it != m_cycles.end();) {
    CalAnimationCycle* cycle = *it;
    if (cycle->update(deltaTime)) {
      if (cycle->getState() == CalAnimation::STATE_SYNC) {
        weightSum += cycle->getWeight();
        durationSum += cycle->getWeight() * cycle->getCoreAnimation()->getDuration();
      }
      cycle->checkCallbacks(m_animationTime, m_model);
      ++it;
    } else {
      cycle->completeCallbacks(m_model);
      for (CalAnimation*& slot : m_cycleById)
        if (slot == cycle) slot = nullptr;
      delete cycle;
      it = m_cycles.erase(it);
    }
  }
  // Weighted mean: walk 1.0 s at weight 0.75 and run 0.6 s at 0.25 give a shared duration of 0.9
  // s.
  m_animationDuration = weightSum > 0.0f ? durationSum / weightSum : 0.0f;
}

void CMixer::updateSkeleton(bool extractRootMotion) {
  CalSkeleton* skeleton = m_model ? m_model->getSkeleton() : nullptr;
  if (!skeleton) return;
  // Actions are blended and locked before cycles, so action poses take precedence in cal3d's
  // layering and cycles only fill the weight left over.
  skeleton->clearState();
  std::vector<CalBone*>& bones = skeleton->getVectorBone();
  const int boneCount = static_cast<int>(bones.size());

  for (CAnimationAction* action : m_actions) {
    for (CalCoreTrack* track : action->getCoreAnimation()->getListCoreTrack()) {
      // Track bone ids come from the animation file: never index past the skeleton.
      const int boneId = track->getCoreBoneId();
      if (boneId < 0 || boneId >= boneCount) continue;
      CalVector translation(0.0f, 0.0f, 0.0f);
      CalQuaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
      track->getState(action->getTime(), translation, rotation);
      // Only root bones, and only in actions, give up root motion; cycles keep theirs in the pose.
      // The first time, the track's state at time 0 becomes the reference.
      if (extractRootMotion && bones[boneId]->getCoreBone()->getParentId() == -1) {
        // Measured from where the animation starts, not from the origin: a root
        // that does not start at the origin must not throw the object by that offset.
        if (!action->hasRootReference()) {
          CalVector start(0.0f, 0.0f, 0.0f);
          CalQuaternion unused(0.0f, 0.0f, 0.0f, 1.0f);
          track->getState(0.0f, start, unused);
          action->setRootReference(start);
        }
        action->extractRootTranslation(translation);
      }
      bones[boneId]->blendState(action->getWeight(), translation, rotation);
    }
  }
  skeleton->lockState();

  for (CalAnimationCycle* cycle : m_cycles) {
    CalCoreAnimation* core = cycle->getCoreAnimation();
    float time;
    // Synced cycles map shared time onto their own length: shared time 0.45 of 0.9 gives 0.3 in a
    // 0.6 cycle, so all stay in the same phase. Other cycles use their own time.
    if (cycle->getState() == CalAnimation::STATE_SYNC) {
      time = m_animationDuration == 0.0f ? 0.0f
                                         : m_animationTime * core->getDuration() / m_animationDuration;
    } else {
      time = cycle->getTime();
    }
    for (CalCoreTrack* track : core->getListCoreTrack()) {
      const int boneId = track->getCoreBoneId();
      if (boneId < 0 || boneId >= boneCount) continue;
      CalVector translation(0.0f, 0.0f, 0.0f);
      CalQuaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
      track->getState(time, translation, rotation);
      bones[boneId]->blendState(cycle->getWeight(), translation, rotation);
    }
  }
  skeleton->lockState();
  skeleton->calculateState();
}

CalVector CMixer::takeRootTranslationDelta() {
  CalVector sum(0.0f, 0.0f, 0.0f);
  // Sums every action's delta and empties them all.
  for (CAnimationAction* action : m_actions) sum += action->takeRootTranslationDelta();
  return sum;
}

CMixerState::~CMixerState() = default;

std::unique_ptr<CMixerState> CMixer::saveState() const {
  // Deep copies the actions and cycles. m_cycleSlots maps each animation id to the index of its
  // cycle in the saved list, or -1, so fading cycles that hold no slot are saved without one. Bone
  // local translations and rotations are saved too.
  auto state = std::make_unique<CMixerState>();
  for (const CAnimationAction* action : m_actions)
    state->m_actions.push_back(std::make_unique<CAnimationAction>(*action));
  state->m_cycleSlots.assign(m_cycleById.size(), -1);
  for (const CalAnimationCycle* cycle : m_cycles) {
    for (size_t id = 0; id < m_cycleById.size(); ++id)
      if (m_cycleById[id] == cycle)
        state->m_cycleSlots[id] = static_cast<int>(state->m_cycles.size());
    state->m_cycles.push_back(std::make_unique<CalAnimationCycle>(*cycle));
  }
  state->m_animationTime = m_animationTime;
  state->m_animationDuration = m_animationDuration;
  state->m_timeFactor = m_timeFactor;
  if (CalSkeleton* skeleton = m_model ? m_model->getSkeleton() : nullptr) {
    for (CalBone* bone : skeleton->getVectorBone()) {
      state->m_boneTranslations.push_back(bone->getTranslation());
      state->m_boneRotations.push_back(bone->getRotation());
    }
  }
  return state;
}

void CMixer::restoreState(const CMixerState& state) {
  // Everything live is deleted and rebuilt from copies in the saved order. The slots are then
  // pointed at the new cycles through the saved indices.
  for (CAnimationAction* action : m_actions) delete action;
  m_actions.clear();
  for (CalAnimationCycle* cycle : m_cycles) delete cycle;
  m_cycles.clear();
  std::fill(m_cycleById.begin(), m_cycleById.end(), nullptr);
  for (const auto& action : state.m_actions) m_actions.push_back(new CAnimationAction(*action));
  std::vector<CalAnimationCycle*> cycles;
  for (const auto& cycle : state.m_cycles) {
    cycles.push_back(new CalAnimationCycle(*cycle));
    m_cycles.push_back(cycles.back());
  }
  // The table grows to at least the saved size, and slots beyond the saved ones stay null.
  if (m_cycleById.size() < state.m_cycleSlots.size()) m_cycleById.resize(state.m_cycleSlots.size());
  for (size_t id = 0; id < state.m_cycleSlots.size(); ++id)
    if (state.m_cycleSlots[id] >= 0)
      m_cycleById[id] = cycles[static_cast<size_t>(state.m_cycleSlots[id])];
  m_animationTime = state.m_animationTime;
  m_animationDuration = state.m_animationDuration;
  m_timeFactor = state.m_timeFactor;
  CalSkeleton* skeleton = m_model ? m_model->getSkeleton() : nullptr;
  // Bone poses are restored only when the skeleton has as many bones as were saved; otherwise the
  // skeleton is left alone. calculateState then rebuilds the absolute transforms from the restored
  // local ones.
  if (!skeleton || skeleton->getVectorBone().size() != state.m_boneTranslations.size()) return;
  std::vector<CalBone*>& bones = skeleton->getVectorBone();
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i]->setTranslation(state.m_boneTranslations[i]);
    bones[i]->setRotation(state.m_boneRotations[i]);
  }
  skeleton->calculateState();
}

}  // namespace anm
}  // namespace vd
