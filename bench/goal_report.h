// The benchmarks' console report, and a summary that holds each kit figure
// to its goal as a ratio to the floor's figure from the same run. Also the
// table rows the process comparison prints in the same shape.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Google Benchmark's console report, keeping each run's figures for the
// summary: medians when the benchmarks ran with repetitions, single runs
// otherwise. A class because the library's reporter interface is one.
class FloorReporter : public benchmark::ConsoleReporter {
 public:
  FloorReporter();

  void ReportRuns(const std::vector<Run>& runs) override;

  // Whether a benchmark stopped with an error (figures are not judged here).
  bool Failed() const { return failed_; }

  // Prints each goal's kit and floor CPU time, their ratio and whether it
  // was met, then the heap allocations per steady frame of every scene.
  void PrintSummary() const;

 private:
  struct Figure {
    double cpu = 0;  // in the benchmark's time unit
    double allocs = -1;
    const char* unit = "";
  };
  std::map<std::string, Figure> figures_;
  bool failed_ = false;
};

// The column heads of a kit-against-floor table.
void PrintGoalHeader();

// One row of that table: both figures, their ratio kit / floor, the goal and
// whether the ratio meets it. Figures are shown with this many decimals.
void PrintGoalRow(const char* name, double kit, const char* kitUnit, double floor,
                  const char* floorUnit, double goal, int decimals);
