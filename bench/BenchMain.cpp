// The benchmarks' main: Google Benchmark's own, except that a run in which a benchmark
// could not measure (it called SkipWithError) or none matched ends with a non-zero exit
// and says why on stderr, instead of passing with an error line in its table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shows the runs through the reporter the format asks for and keeps the failures.
class CFailureWatch : public benchmark::BenchmarkReporter {
public:
  explicit CFailureWatch(std::unique_ptr<benchmark::BenchmarkReporter> shown)
      : m_shown(std::move(shown)) {}
  bool ReportContext(const Context& context) override { return m_shown->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) failures.push_back(run.benchmark_name() + ": " + run.error_message);
    m_shown->ReportRuns(runs);
  }
  void Finalize() override { m_shown->Finalize(); }

  std::vector<std::string> failures;

private:
  std::unique_ptr<benchmark::BenchmarkReporter> m_shown;
};

std::unique_ptr<benchmark::BenchmarkReporter> ReporterFor(const std::string& format, bool tabular) {
  if (format == "json") return std::make_unique<benchmark::JSONReporter>();
  // Google Benchmark marks its CSV reporter deprecated, yet it still offers the format.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (format == "csv") return std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
  int options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                      : benchmark::ConsoleReporter::OO_None;
  if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
  return std::make_unique<benchmark::ConsoleReporter>(
      static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
}

}  // namespace

int main(int argc, char** argv) {
  // Read before Initialize, which takes the flags it knows out of argv.
  std::string format = "console";
  bool tabular = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--benchmark_format=", 19) == 0) format = arg + 19;
    if (std::strcmp(arg, "--benchmark_counters_tabular") == 0 ||
        std::strcmp(arg, "--benchmark_counters_tabular=true") == 0)
      tabular = true;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CFailureWatch watch(ReporterFor(format, tabular));
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&watch);
  benchmark::Shutdown();
  for (const std::string& failure : watch.failures)
    std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
  if (ran == 0) std::fprintf(stderr, "FAILED: no benchmark ran\n");
  return watch.failures.empty() && ran > 0 ? 0 : 1;
}
