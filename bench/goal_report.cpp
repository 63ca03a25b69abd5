// The goals of the benchmarks (kit / floor ratios) and the report that
// checks them.
#include "goal_report.h"

#include <unistd.h>

#include <cstdio>

namespace {

// What each kit figure is held to, as a ratio to the floor's.
struct Goal {
  // PrintSummary appends "/kit" and "/floor" to this name to find both figures.
  const char* name;  // benchmark name without its "/kit" or "/floor" end
  double ratio;
};
// Each ratio is the highest allowed kit / floor. For example, 0.3 means a still kit frame may cost
// at most 30% of the floor's frame.
constexpr Goal kGoals[] = {
    {"frame/practice_changing", 1.1}, {"frame/practice_still", 0.3}, {"frame/fixed_still", 0.3},
    {"startup/practice_still", 1.2},  {"startup/fixed_still", 1.2},
};

}  // namespace

// Colours are used only when stdout is a terminal.
FloorReporter::FloorReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void FloorReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // A failed run marks the report as failed and records no figure.
    if (run.error_occurred) {
      failed_ = true;
      continue;
    }
    // With repetitions only the median row is kept; without them, only the single iteration row.
    // Figures are keyed by run name.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    if (!median && !single) continue;
    Figure& figure = figures_[run.run_name.str()];
    figure.cpu = run.GetAdjustedCPUTime();
    figure.unit = benchmark::GetTimeUnitString(run.time_unit);
    const auto allocs = run.counters.find("allocs");
    // When there is no "allocs" counter, as in the startup benchmarks, allocs stays -1 and the
    // allocation list skips it.
    if (allocs != run.counters.end()) figure.allocs = allocs->second.value;
  }
}

void FloorReporter::PrintSummary() const {
  std::printf("\nKit against floor (CPU time; ratio = kit / floor):\n");
  PrintGoalHeader();
  for (const Goal& goal : kGoals) {
    const auto kit = figures_.find(std::string(goal.name) + "/kit");
    const auto floor = figures_.find(std::string(goal.name) + "/floor");
    // A goal is skipped when either figure is missing or the floor time is not positive, which
    // avoids dividing by zero.
    if (kit == figures_.end() || floor == figures_.end() || floor->second.cpu <= 0) continue;
    PrintGoalRow(goal.name, kit->second.cpu, kit->second.unit, floor->second.cpu,
                 floor->second.unit, goal.ratio, 3);
  }
  std::printf("\nHeap allocations per steady frame (operator new + SDL allocator; goal 0):\n");
  for (const auto& [name, figure] : figures_) {
    if (name.rfind("frame/", 0) == 0 && figure.allocs >= 0) {
      std::printf("  %-44s %g\n", name.c_str(), figure.allocs);
    }
  }
}

void PrintGoalHeader() {
  std::printf("  %-44s %12s %12s %8s %8s\n", "figure", "kit", "floor", "ratio", "goal");
}

void PrintGoalRow(const char* name, double kit, const char* kitUnit, double floor,
                  const char* floorUnit, double goal, int decimals) {
  // For example, kit 2.0 and floor 10.0 give 0.2, which meets a goal of 0.3.
  const double ratio = kit / floor;
  std::printf("  %-44s %9.*f %-2s %9.*f %-2s %8.3f %6s%.2f %s\n", name, decimals, kit, kitUnit,
              decimals, floor, floorUnit, ratio, "<= ", goal, ratio <= goal ? "met" : "MISSED");
}
