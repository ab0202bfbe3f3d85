// What the benchmarks that play the whole game share: the data tree they play in, the
// game's run from its start to its own quit, and the process's resident memory.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/app/Entry.h"
#include "game/flow/Vandrel.h"

namespace bench {

// The data tree found from the benchmark's own place as the working folder; false, with
// the benchmark's error, when there is none.
inline bool EnterDataTree(benchmark::State& state) {
  std::string looked;
  if (vd::sys::EnterDataRoot(vd::sys::ExecutablePath(), &looked)) return true;
  state.SkipWithError(("no data tree in " + looked).c_str());
  return false;
}

// Runs `game` from its start until it quits; false, with the benchmark's error, when
// it did not start.
inline bool Play(benchmark::State& state, vd::CVandrel& game) {
  if (!game.Init(nullptr, 1)) {
    state.SkipWithError("the game did not start");
    return false;
  }
  game.StartGame();
  game.MainLoop();
  game.EndGame();
  game.Shutdown();
  return true;
}

// Resident memory of the process, in bytes.
inline double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace bench
