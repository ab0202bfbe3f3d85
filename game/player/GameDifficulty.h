#pragma once
// The difficulty of the game being played (0 easy, 1 normal, 2 hard), as the game
// options hold it. The application points it at its options, so that what depends
// on the difficulty reads the one chosen for the game, not the one the game started
// the program with; normal while nothing points it anywhere.

namespace vd {

void SetGameDifficultySource(const int* difficulty);
// Clears the source only when it is `difficulty` (its owner is going away).
void ClearGameDifficultySource(const int* difficulty);
int GetGameDifficulty();

}  // namespace vd
