// Cost of the programs' frames and start-up through the real kit, each beside
// the floor: the same scene drawn with direct SDL2 calls in the fewest steps.
//
// Benchmarks run on SDL's dummy video driver with the software renderer and
// the kit's pacing switched off, so a frame costs only its own work. Every
// figure is read as a ratio against the floor measured in the same run; run
// with repetitions and random interleaving on a shared machine.
//
// The same binary also runs one scene as a plain process (--run): for the
// peak memory and cold start-up of kit and floor processes, which it compares
// itself after the benchmarks (--process-runs=N per side, 0 for none), and for
// tools/cpu-idle.sh, which measures CPU at display pace under Xvfb.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "fixed/fixed.h"
#include "floor.h"
#include "frame/frame.h"
#include "kit.h"
#include "panel/panel.h"
#include "sdl/internal.h"
#include "sdl/kit_sdl.h"

extern char** environ;

namespace {

// Where the pointer stands: over the first box only, or over the second only.
constexpr SDL_Point kPointerSpots[2] = {{400, 220}, {400, 280}};

enum class Pointer { Unused, Still, Changing };

// A scene: one program in one state, and what the floor draws for it.
struct Scene {
  const char* name;
  const ProgramHooks* program;
  bool holdF1;            // practice shows its panel after F1
  Pointer pointer;        // where the pointer is, frame after frame
  const char* labels[2];  // the floor's texts (the readings of the program's labels)
  int opacity[2][2];      // the floor's box opacities on even and odd frames
};

const Scene kScenes[] = {
    {"practice_still",
     &kPracticeProgram,
     true,
     Pointer::Still,
     {kLabelSets[0].label1.reading, kLabelSets[0].label2.reading},
     {{255, 128}, {255, 128}}},
    {"practice_changing",
     &kPracticeProgram,
     true,
     Pointer::Changing,
     {kLabelSets[0].label1.reading, kLabelSets[0].label2.reading},
     {{255, 128}, {128, 255}}},
    {"fixed_still",
     &kFixedProgram,
     false,
     Pointer::Unused,
     {kFixedLabels[0].reading, kFixedLabels[1].reading},
     {{128, 128}, {128, 128}}},
};

const Scene* FindScene(const std::string& name) {
  for (const Scene& scene : kScenes) {
    if (name == scene.name) return &scene;
  }
  return nullptr;
}

SDL_Point PointerSpot(const Scene& scene, long frame) {
  return kPointerSpots[scene.pointer == Pointer::Changing ? frame & 1 : 0];
}

// Moves the pointer to this frame's spot: in a changing scene every frame,
// in a still one only before the first.
void MovePointer(const Scene& scene, long frame) {
  if (scene.pointer == Pointer::Unused) return;
  if (scene.pointer == Pointer::Still && frame != 0) return;
  const SDL_Point spot = PointerSpot(scene, frame);
  SDL_WarpMouseInWindow(ScreenWindow(), spot.x, spot.y);
}

// Whether the kit reports the pointer on this frame's spot, so that the
// scene changes (or stays) as meant.
bool PointerSeen(const Scene& scene, long frame) {
  if (scene.pointer == Pointer::Unused) return true;
  const SDL_Point spot = PointerSpot(scene, frame);
  int x = 0, y = 0;
  GetMousePosition(&x, &y);
  return x == spot.x && y == spot.y;
}

const int* FloorOpacity(const Scene& scene, long frame) {
  return scene.opacity[frame & 1];
}

// Starts the program and runs its first frame (F1 held for practice, so the
// panel is up from then on). Returns false after saying why; with
// checkPointer, also when the kit does not see the pointer where it was put.
bool KitStart(const Scene& scene, bool paced, bool checkPointer, std::string* why) {
  if (StartProgram(*scene.program) != 0) {
    *why = "the kit did not start";
    return false;
  }
  KitSetPacing(paced);
  // The headless driver never gives the window mouse focus; a warp moves
  // SDL's pointer all the same.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (scene.pointer != Pointer::Unused && driver && std::strcmp(driver, "dummy") == 0) {
    KitAssumePointerFocus(true);
  }
  MovePointer(scene, 0);
  if (checkPointer && !PointerSeen(scene, 0)) {
    *why = "the kit does not report the pointer where it was put";
  }
  if (scene.holdF1) KitHoldKey(kKeyF1, true);
  const bool ran = RunFrame(*scene.program);
  KitHoldKey(kKeyF1, false);
  if (!ran) *why = "the first frame ended the program";
  // Both labels are rasterised when the panel is first drawn.
  if (ran && KitTextRasterCount() != 2) *why = "the panel was not drawn in the first frame";
  if (!why->empty()) {
    EndProgram();
    return false;
  }
  return true;
}

constexpr int kWarmUpFrames = 4;

void KitFrames(benchmark::State& state, const Scene* scene) {
  std::string why;
  if (!KitStart(*scene, false, true, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  long frame = 1;
  for (; frame <= kWarmUpFrames; ++frame) {
    MovePointer(*scene, frame);
    RunFrame(*scene->program);
  }
  if (!PointerSeen(*scene, frame - 1)) {
    EndProgram();
    state.SkipWithError("the kit does not report the pointer where it was put");
    return;
  }
  const long allocations = AllocationCount();
  const long presents = KitPresentCount();
  const long rasters = KitTextRasterCount();
  for (auto _ : state) {
    MovePointer(*scene, frame++);
    if (!RunFrame(*scene->program)) {
      why = "the frame loop ended";
      break;
    }
  }
  const long frames = static_cast<long>(state.iterations());
  const long presented = KitPresentCount() - presents;
  using benchmark::Counter;
  state.counters["allocs"] =
      Counter(double(AllocationCount() - allocations), Counter::kAvgIterations);
  state.counters["presents"] = Counter(double(presented), Counter::kAvgIterations);
  state.counters["rasters"] =
      Counter(double(KitTextRasterCount() - rasters), Counter::kAvgIterations);
  // A still scene is never presented again; a changing one every frame.
  const long expected = scene->pointer == Pointer::Changing ? frames : 0;
  if (why.empty() && presented != expected) {
    why = "presented " + std::to_string(presented) + " of " + std::to_string(frames) +
          " frames, expected " + std::to_string(expected);
  }
  EndProgram();
  if (!why.empty()) state.SkipWithError(why.c_str());
}

void FloorFrames(benchmark::State& state, const Scene* scene) {
  if (!FloorStart(scene->labels[0], scene->labels[1])) {
    state.SkipWithError("the floor did not start");
    return;
  }
  long frame = 0;
  for (; frame <= kWarmUpFrames; ++frame) {
    FloorFrame(FloorOpacity(*scene, frame)[0], FloorOpacity(*scene, frame)[1]);
  }
  const long allocations = AllocationCount();
  for (auto _ : state) {
    const int* opacity = FloorOpacity(*scene, frame++);
    FloorFrame(opacity[0], opacity[1]);
  }
  // The same counters as the kit's: the floor presents every frame and
  // rasterises nothing after start-up.
  using benchmark::Counter;
  state.counters["allocs"] =
      Counter(double(AllocationCount() - allocations), Counter::kAvgIterations);
  state.counters["presents"] = Counter(double(state.iterations()), Counter::kAvgIterations);
  state.counters["rasters"] = Counter(0, Counter::kAvgIterations);
  FloorEnd();
}

// Start-up to the first presented frame: initialise, font, both pictures,
// the first flip. Shutting down is not timed.
void KitStartup(benchmark::State& state, const Scene* scene) {
  for (auto _ : state) {
    std::string why;
    if (!KitStart(*scene, false, true, &why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    const long presents = KitPresentCount();
    state.PauseTiming();
    EndProgram();
    state.ResumeTiming();
    if (presents != 1) {
      state.SkipWithError("the first frame was not presented");
      break;
    }
  }
}

void FloorStartup(benchmark::State& state, const Scene* scene) {
  for (auto _ : state) {
    if (!FloorStart(scene->labels[0], scene->labels[1])) {
      state.SkipWithError("the floor did not start");
      break;
    }
    FloorFrame(FloorOpacity(*scene, 0)[0], FloorOpacity(*scene, 0)[1]);
    state.PauseTiming();
    FloorEnd();
    state.ResumeTiming();
  }
}

// What each kit figure is held to, as a ratio to the floor's.
struct Goal {
  const char* name;  // benchmark name without its "/kit" or "/floor" end
  double ratio;
};
constexpr Goal kGoals[] = {
    {"frame/practice_changing", 1.1}, {"frame/practice_still", 0.3}, {"frame/fixed_still", 0.3},
    {"startup/practice_still", 1.2},  {"startup/fixed_still", 1.2},
};

void RegisterBenchmarks() {
  for (const Scene& scene : kScenes) {
    const std::string frame = std::string("frame/") + scene.name;
    benchmark::RegisterBenchmark((frame + "/kit").c_str(), KitFrames, &scene)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((frame + "/floor").c_str(), FloorFrames, &scene)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const Scene& scene : kScenes) {
    if (scene.pointer == Pointer::Changing) continue;  // starts like the still scene
    const std::string startup = std::string("startup/") + scene.name;
    benchmark::RegisterBenchmark((startup + "/kit").c_str(), KitStartup, &scene)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((startup + "/floor").c_str(), FloorStartup, &scene)
        ->Unit(benchmark::kMillisecond);
  }
}

// The console report, and a summary of each kit figure against its floor:
// medians when the benchmarks ran with repetitions, single runs otherwise.
struct Figure {
  double cpu = 0;  // in the benchmark's time unit
  double allocs = -1;
  const char* unit = "";
};

class FloorReporter : public benchmark::ConsoleReporter {
 public:
  FloorReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      Figure& figure = figures_[run.run_name.str()];
      figure.cpu = run.GetAdjustedCPUTime();
      figure.unit = benchmark::GetTimeUnitString(run.time_unit);
      const auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end()) figure.allocs = allocs->second.value;
    }
  }

  // Whether a benchmark stopped with an error (figures are not judged here).
  bool Failed() const { return failed_; }

  void PrintSummary() const {
    std::printf("\nKit against floor (CPU time; ratio = kit / floor):\n");
    std::printf("  %-36s %12s %12s %8s %8s\n", "figure", "kit", "floor", "ratio", "goal");
    for (const Goal& goal : kGoals) {
      const auto kit = figures_.find(std::string(goal.name) + "/kit");
      const auto floor = figures_.find(std::string(goal.name) + "/floor");
      if (kit == figures_.end() || floor == figures_.end() || floor->second.cpu <= 0) continue;
      const double ratio = kit->second.cpu / floor->second.cpu;
      std::printf("  %-36s %9.3f %-2s %9.3f %-2s %8.3f %6s%.1f %s\n", goal.name, kit->second.cpu,
                  kit->second.unit, floor->second.cpu, floor->second.unit, ratio, "<= ", goal.ratio,
                  ratio <= goal.ratio ? "met" : "MISSED");
    }
    std::printf("\nHeap allocations per steady frame (operator new + SDL allocator; goal 0):\n");
    for (const auto& [name, figure] : figures_) {
      if (name.rfind("frame/", 0) == 0 && figure.allocs >= 0) {
        std::printf("  %-36s %g\n", name.c_str(), figure.allocs);
      }
    }
  }

 private:
  std::map<std::string, Figure> figures_;
  bool failed_ = false;
};

// ---- One scene as a plain process ----------------------------------------

struct RunOptions {
  std::string scene;    // "kit:NAME" or "floor:NAME"
  long frames = 0;      // > 0: this many frames, unpaced; else paced to 60 Hz
  double seconds = 0;   // > 0: stop after this long
  int processRuns = 5;  // child processes per side and scene after the benchmarks
};

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// CPU time this process has used since it started, in ms: loading its
// libraries included, waiting for a core on a busy machine left out.
double ProcessCpuMs() {
  timespec used;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return double(used.tv_sec) * 1e3 + double(used.tv_nsec) * 1e-6;
}

// The floor's pacing: a plain sleep to the next 1/60 s after the last frame
// was due; a late frame restarts the cadence.
void SleepToNextPeriod(timespec* due) {
  constexpr long kPeriodNs = 1000000000L / 60;
  due->tv_nsec += kPeriodNs;
  if (due->tv_nsec >= 1000000000L) {
    due->tv_nsec -= 1000000000L;
    ++due->tv_sec;
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (now.tv_sec > due->tv_sec || (now.tv_sec == due->tv_sec && now.tv_nsec > due->tv_nsec)) {
    *due = now;
    return;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, due, nullptr);
}

bool FloorEvents() {
  SDL_Event event;
  bool quit = false;
  while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
  return !quit;
}

// This process's peak resident set in kB, from /proc/self/status (VmHWM).
long PeakResidentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

// Frames per second after the first second (start-up and warm-up left out),
// and the frames that came more than half a 60 Hz period late.
struct FrameRate {
  double start;
  double markTime = 0;
  long markFrame = -1;
  double last = 0;
  long late = 0;

  void Tick(long frame) {
    const double now = Now();
    if (markFrame >= 0 && now - last > 1.5 / 60) ++late;
    last = now;
    if (markFrame < 0 && now - start >= 1.0) {
      markFrame = frame;
      markTime = now;
    }
  }
  double PerSecond(long frame) const {
    const double seconds = Now() - markTime;
    return markFrame < 0 || seconds <= 0 ? 0.0 : double(frame - markFrame) / seconds;
  }
};

// Runs until the frame count or the time is reached, or the window is closed
// (or SIGTERM arrives). Prints what it did on standard output.
int RunScene(const RunOptions& options) {
  const bool floor = options.scene.rfind("floor:", 0) == 0;
  const bool kit = options.scene.rfind("kit:", 0) == 0;
  const Scene* scene = FindScene(options.scene.substr(options.scene.find(':') + 1));
  if ((!floor && !kit) || !scene) {
    std::fprintf(stderr, "unknown scene '%s' (kit:NAME or floor:NAME)\n", options.scene.c_str());
    return 2;
  }
  const bool paced = options.frames <= 0;
  const double start = Now();
  FrameRate rate{start};
  long frame = 0;
  double firstMs = 0;  // CPU time to the first presented frame
  if (kit) {
    std::string why;
    // On a real display the warp reaches the kit with the next events, so
    // the pointer is checked once the loop runs.
    if (!KitStart(*scene, paced, false, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    firstMs = ProcessCpuMs();
    constexpr long kPointerCheckFrame = 30;
    for (frame = 1; options.frames <= 0 || frame < options.frames; ++frame) {
      if (options.seconds > 0 && Now() - start >= options.seconds) break;
      rate.Tick(frame);
      MovePointer(*scene, frame);
      if (!RunFrame(*scene->program)) break;
      if (frame == kPointerCheckFrame && !PointerSeen(*scene, frame)) {
        std::fprintf(stderr, "warning: the kit does not see the pointer where it was put\n");
      }
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(ScreenRenderer(), &info);
    std::printf(
        "frames=%ld presents=%ld seconds=%.2f rate=%.1f late=%ld renderer=%s peak_kB=%ld "
        "first_ms=%.2f\n",
        frame, KitPresentCount(), Now() - start, rate.PerSecond(frame), rate.late, info.name,
        PeakResidentKb(), firstMs);
    EndProgram();
  } else {
    if (!FloorStart(scene->labels[0], scene->labels[1])) return 1;
    FloorFrame(FloorOpacity(*scene, 0)[0], FloorOpacity(*scene, 0)[1]);
    firstMs = ProcessCpuMs();
    frame = 1;
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (; options.frames <= 0 || frame < options.frames; ++frame) {
      if (options.seconds > 0 && Now() - start >= options.seconds) break;
      rate.Tick(frame);
      if (!FloorEvents()) break;
      FloorFrame(FloorOpacity(*scene, frame)[0], FloorOpacity(*scene, frame)[1]);
      if (paced) SleepToNextPeriod(&due);
    }
    std::printf(
        "frames=%ld presents=%ld seconds=%.2f rate=%.1f late=%ld renderer=%s peak_kB=%ld "
        "first_ms=%.2f\n",
        frame, frame, Now() - start, rate.PerSecond(frame), rate.late, FloorRendererName(),
        PeakResidentKb(), firstMs);
    FloorEnd();
  }
  return 0;
}

// ---- Kit processes against floor processes ---------------------------------

// What a child process running one scene reports.
struct ChildFigures {
  long peakKb = -1;     // peak resident set
  double firstMs = -1;  // CPU time from the process's start to its first presented frame
};

// Runs this binary on one scene in a child process. The child reads its own
// peak (VmHWM): the ru_maxrss that wait4 gives keeps the high-water mark of
// the memory the child had before exec, which was this process's.
ChildFigures RunChild(const std::string& scene, long frames) {
  ChildFigures figures;
  const std::string run = "--run=" + scene;
  const std::string count = "--frames=" + std::to_string(frames);
  char* argv[] = {const_cast<char*>("frame_bench"), const_cast<char*>(run.c_str()),
                  const_cast<char*>(count.c_str()), nullptr};
  int out[2];
  if (pipe(out) != 0) return figures;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  const int failed = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; !failed && (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  if (failed || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return figures;
  }
  const size_t peak = report.find("peak_kB=");
  const size_t first = report.find("first_ms=");
  if (peak != std::string::npos) figures.peakKb = std::atol(report.c_str() + peak + 8);
  if (first != std::string::npos) figures.firstMs = std::atof(report.c_str() + first + 9);
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

void PrintRatio(const char* name, double kit, double floor, const char* unit, double goal) {
  const double ratio = kit / floor;
  std::printf("  %-36s %9.1f %-2s %9.1f %-2s %8.3f %6s%.1f %s\n", name, kit, unit, floor, unit,
              ratio, "<= ", goal, ratio <= goal ? "met" : "MISSED");
}

// Peak memory, and start-up in a fresh process (libraries to load,
// fontconfig's cache to read) as CPU time, of kit processes against floor
// processes, alternating.
// Returns false when a child process failed.
bool ProcessFigures(int runs) {
  constexpr long kFrames = 120;
  constexpr double kMemoryGoal = 1.1;
  constexpr double kStartupGoal = 1.2;
  const char* names[] = {"practice_changing", "fixed_still"};
  std::vector<double> peak[2][2], first[2][2];  // [scene][kit, floor]
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    for (int n = 0; n < 2; ++n) {
      for (int side = 0; side < 2; ++side) {
        const ChildFigures figures =
            RunChild(std::string(side == 0 ? "kit:" : "floor:") + names[n], kFrames);
        ok = ok && figures.peakKb > 0 && figures.firstMs > 0;
        peak[n][side].push_back(double(figures.peakKb));
        first[n][side].push_back(figures.firstMs);
      }
    }
  }
  if (!ok) {
    std::printf("\nA child process failed: no process figures.\n");
    return false;
  }
  std::printf("\nSeparate processes, %d per side, alternating, %ld frames each (medians):\n", runs,
              kFrames);
  std::printf("  %-36s %12s %12s %8s %8s\n", "figure", "kit", "floor", "ratio", "goal");
  for (int n = 0; n < 2; ++n) {
    const std::string name = std::string("peak memory/") + names[n];
    PrintRatio(name.c_str(), Median(peak[n][0]) / 1024, Median(peak[n][1]) / 1024, "MB",
               kMemoryGoal);
  }
  for (int n = 0; n < 2; ++n) {
    const std::string name = std::string("cold start-up CPU/") + names[n];
    PrintRatio(name.c_str(), Median(first[n][0]), Median(first[n][1]), "ms", kStartupGoal);
  }
  return true;
}

// Takes this program's own options out of argv, leaving Google Benchmark's.
RunOptions TakeOptions(int* argc, char** argv) {
  RunOptions options;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* prefix) { return arg.substr(std::strlen(prefix)); };
    if (arg.rfind("--run=", 0) == 0) {
      options.scene = value("--run=");
    } else if (arg.rfind("--frames=", 0) == 0) {
      options.frames = std::atol(value("--frames=").c_str());
    } else if (arg.rfind("--seconds=", 0) == 0) {
      options.seconds = std::atof(value("--seconds=").c_str());
    } else if (arg.rfind("--process-runs=", 0) == 0) {
      options.processRuns = std::atoi(value("--process-runs=").c_str());
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  argv[kept] = nullptr;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  CountSdlAllocations();  // before SDL allocates anything
  // The programs load ./pic/ from the working directory.
  if (chdir(PRACTICE_SOURCE_DIR) != 0) {
    std::perror("cannot enter the source directory");
    return 1;
  }
  const RunOptions options = TakeOptions(&argc, argv);
  if (!options.scene.empty()) return RunScene(options);

  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  RegisterBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  const bool processesOk = options.processRuns <= 0 || ProcessFigures(options.processRuns);
  benchmark::Shutdown();
  return reporter.Failed() || !processesOk ? 1 : 0;
}
