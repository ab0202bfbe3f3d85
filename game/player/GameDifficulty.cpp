/*
 * Holds a pointer to the difficulty held in the game options and reads through it, giving normal
 * while no pointer is set.
 */
#include "game/player/GameDifficulty.h"

#include "engine/objects/ComponentKeys.h"

namespace vd {

namespace {
const int* g_source = nullptr;
}  // namespace

void SetGameDifficultySource(const int* difficulty) { g_source = difficulty; }

void ClearGameDifficultySource(const int* difficulty) {
  if (g_source == difficulty) g_source = nullptr;
}

int GetGameDifficulty() { return g_source ? *g_source : obj::kDifficultyNormal; }

}  // namespace vd
