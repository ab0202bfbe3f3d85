// A new game's loading, the whole way through the real game: the player's way through
// the front end (the start-up screens, the main menu's "new game", the difficulty page)
// to the loading state, then from the loading state's entry to its start button, with
// the loader's own wait before it starts, beside the goal of 1.5 s (run it pinned to
// two cores: taskset -c 0,1). The level is the whole of it, the zones' enemies with
// the rest. Also the resident memory the level adds. Headless: run with
// SDL_VIDEODRIVER=offscreen, SDL_AUDIODRIVER=dummy and ALSOFT_DRIVERS=null where there
// is no display or sound. A run that never reaches the start button fails, saying how
// far it came.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "GameRun.h"
#include "game/flow/GameStates.h"
#include "game/flow/Vandrel.h"
#include "game/flow/menu/MenuState.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace pi = plat::input;

// CPU seconds each thread of the process has used so far, by thread id, with its name.
struct SThreadCpu {
  std::string name;
  double seconds = 0.0;
};
std::map<int, SThreadCpu> ThreadCpu() {
  std::map<int, SThreadCpu> threads;
  std::error_code ec;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream statFile(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long user = 0, system = 0;
    // After the name: state, then ten fields before utime and stime.
    for (int i = 0; i < 11 && fields >> field; ++i) {
    }
    if (!(fields >> user >> system)) continue;
    std::ifstream commFile(task.path() / "comm");
    SThreadCpu thread;
    std::getline(commFile, thread.name);
    thread.seconds = static_cast<double>(user + system) / tick;
    threads[std::atoi(task.path().filename().c_str())] = thread;
  }
  return threads;
}

// The game with a player's keys: Return through the start-up screens (it skips the
// title; the logo and the pad's screen run their time), "new game" on the main menu
// and the difficulty it offers, then nothing until the start button shows.
class CTimedGame : public vd::CVandrel {
public:
  explicit CTimedGame(pi::ScriptedBackend& keys) : m_keys(keys), m_start(Clock::now()) {}
  bool Update(float dt) override {
    ++m_frames;
    Press();
    auto* loading = static_cast<vd::CGameStateLoading*>(states[vd::kStateLoading]);
    const bool wasLoading = currentState == loading;
    const Clock::time_point before = Clock::now();
    const double residentBefore = bench::ResidentBytes();
    const bool result = CVandrel::Update(dt);
    if (!wasLoading && currentState == loading) {
      enter = before;
      residentAtEnter = residentBefore;
      entered = true;
      m_cpuAtEnter = ThreadCpu();
      m_createdAtEnter = renderManager.CreatedCount();
      m_waitsAtEnter = renderManager.ThrottleWaits();
    }
    // Each thread's last count is kept: the loader's is gone once it has ended.
    if (entered && !done) {
      ++loadingFrames;
      for (const auto& thread : ThreadCpu()) m_cpuLast[thread.first] = thread.second;
    }
    if (currentState == loading && loading->IsDone() && !done) {
      done = true;
      seconds = std::chrono::duration<double>(Clock::now() - enter).count();
      residentAtStart = bench::ResidentBytes();
      // A zone's file that gave nothing leaves its group unset.
      for (int group = vd::kGroupCharactersDiagonal; group <= vd::kGroupCharactersCasino; ++group)
        enemyZones += gameWorld.groups[group] >= 0 ? 1 : 0;
      SplitCpu();
      created = static_cast<double>(renderManager.CreatedCount() - m_createdAtEnter);
      throttleWaits = static_cast<double>(renderManager.ThrottleWaits() - m_waitsAtEnter);
      quitRequested = 1;
    }
    where = Where();
    // A front end or a loading that goes nowhere ends the run rather than hang it.
    if (std::chrono::duration<double>(Clock::now() - m_start).count() > kWallLimitSeconds)
      quitRequested = 1;
    return result;
  }

  static constexpr double kWallLimitSeconds = 180.0;
  static constexpr int kEnemyZones = vd::kGroupCharactersCasino - vd::kGroupCharactersDiagonal + 1;
  Clock::time_point enter;
  double seconds = 0.0, residentAtEnter = 0.0, residentAtStart = 0.0;
  bool entered = false, done = false;
  // The zones whose enemies the loader brought in.
  int enemyZones = 0;
  // From the loading state's entry to its start button: frames, and the CPU of the
  // loader, of Mesa's rasteriser threads and of the others (the main and render
  // threads, sound).
  int loadingFrames = 0;
  double loaderCpu = 0.0, rasteriserCpu = 0.0, otherCpu = 0.0;
  // The GPU resources the render thread made for the level, and the times the
  // loader waited for it to take those queued (it hands over a few a frame).
  double created = 0.0, throttleWaits = 0.0;
  // Where the last frame stood, for a failure's message.
  std::string where = "no frame";

private:
  // The loader is the thread that has ended by the time the start button shows.
  void SplitCpu() {
    const std::map<int, SThreadCpu> now = ThreadCpu();
    for (const auto& thread : m_cpuLast) {
      const auto before = m_cpuAtEnter.find(thread.first);
      const double used =
          thread.second.seconds - (before != m_cpuAtEnter.end() ? before->second.seconds : 0.0);
      if (now.count(thread.first) == 0)
        loaderCpu += used;
      else if (thread.second.name.rfind("llvmpipe", 0) == 0)
        rasteriserCpu += used;
      else
        otherCpu += used;
    }
  }

  std::string Where() const {
    if (entered) return "the loading screen, its loader still running";
    if (currentState == states[vd::kStateMenu]) return "the main menu";
    if (currentState == states[vd::kStateStartUp]) return "the start-up screens";
    return "no front-end screen";
  }

  // One key at a time, down for a frame and up for the next few: menus take presses.
  void Press() {
    if (m_frames % 8 != 0) {
      m_keys.ReleaseAllKeys();
      return;
    }
    if (currentState == states[vd::kStateStartUp] && currentState->running) {
      m_keys.SetKeys({pi::kKeyReturn});
      return;
    }
    if (currentState != states[vd::kStateMenu] || !currentState->running) return;
    // The menu's first frames fade it in and bind its pages.
    if (m_menuFrame < 0) m_menuFrame = m_frames;
    if (m_frames - m_menuFrame < 20) return;
    auto* menu = static_cast<vd::CGameStateMenu*>(currentState);
    static const vd::CStringHash kNewGame("menu_button_newgame");
    if (menu->page == vd::CGameStateMenu::kPageMainMenu)
      m_keys.SetKeys({menu->selected == kNewGame ? pi::kKeyReturn : pi::kKeyUp});
    else if (menu->page == vd::CGameStateMenu::kPageNewGame)
      m_keys.SetKeys({pi::kKeyReturn});  // the difficulty the page offers first
    else
      m_keys.SetKeys({pi::kKeyEscape});
  }

  pi::ScriptedBackend& m_keys;
  Clock::time_point m_start;
  std::map<int, SThreadCpu> m_cpuAtEnter, m_cpuLast;
  uint64_t m_createdAtEnter = 0, m_waitsAtEnter = 0;
  long m_frames = 0;
  long m_menuFrame = -1;
};

// The whole level with its enemies, the loader's wait included, on two cores.
constexpr double kGoalSeconds = 1.5;

void BM_LoadingEnterToStartButton(benchmark::State& state) {
  if (!bench::EnterDataTree(state)) return;
  double seconds = 0.0, levelBytes = 0.0, totalBytes = 0.0;
  double loaderCpu = 0.0, rasteriserCpu = 0.0, otherCpu = 0.0;
  int frames = 0;
  double created = 0.0, throttleWaits = 0.0;
  for (auto _ : state) {
    pi::ScopedScriptedInput input;
    CTimedGame game(input.backend);
    if (!bench::Play(state, game)) return;
    if (!game.done) {
      state.SkipWithError(
          ("the start button never showed: the run ended on " + game.where).c_str());
      return;
    }
    if (game.enemyZones != CTimedGame::kEnemyZones) {
      state.SkipWithError(("the level came without the enemies of " +
                           std::to_string(CTimedGame::kEnemyZones - game.enemyZones) + " zones")
                              .c_str());
      return;
    }
    state.SetIterationTime(game.seconds);
    seconds = game.seconds;
    levelBytes = game.residentAtStart - game.residentAtEnter;
    totalBytes = game.residentAtStart;
    loaderCpu = game.loaderCpu;
    rasteriserCpu = game.rasteriserCpu;
    otherCpu = game.otherCpu;
    frames = game.loadingFrames;
    created = game.created;
    throttleWaits = game.throttleWaits;
  }
  state.counters["enter_to_start_s"] = seconds;
  state.counters["goal_s"] = kGoalSeconds;
  state.counters["of_goal"] = seconds / kGoalSeconds;
  state.counters["loader_wait_s"] = vd::CGameStateLoading::kLoaderDelayMs / 1000.0;
  state.counters["level_resident_MiB"] = levelBytes / (1024.0 * 1024.0);
  state.counters["resident_at_start_MiB"] = totalBytes / (1024.0 * 1024.0);
  // Where the time went: on two cores the loader shares them with the loading screen's
  // frames, drawn by the render thread and Mesa's rasteriser threads.
  state.counters["loader_cpu_s"] = loaderCpu;
  state.counters["rasteriser_cpu_s"] = rasteriserCpu;
  state.counters["other_threads_cpu_s"] = otherCpu;
  state.counters["loading_frames"] = frames;
  state.counters["resources_made"] = created;
  state.counters["loader_waits_for_frames"] = throttleWaits;
  state.SetLabel("peer: the 1.5 s goal on two cores; the time includes the loader's own wait");
}
BENCHMARK(BM_LoadingEnterToStartButton)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
