// Cost of the programs' frames and start-up through the real kit, each beside
// the floor: the same scene drawn with direct SDL2 calls in the fewest steps.
//
// Benchmarks run with the kit's pacing switched off, so a frame costs only
// its own work: the kit on the headless backend (the core's compositor, the
// Linux kit's text and pictures, the damaged rectangles copied into a window
// in memory), the floor on SDL's dummy video driver with the software
// renderer. Every figure is read as a ratio against the floor measured in
// the same run; run with repetitions and random interleaving on a shared
// machine.
//
// This file holds the benchmarks, their registration and main. The other
// parts of the binary: the scenes (scenes.h), the goals and summary
// (goal_report.h), one scene as a plain process with --run (scene_run.h),
// and the comparison of kit and floor processes with --processes=N
// (process_compare.h), run on a real display by tools/cpu-idle.sh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alloc_count.h"
#include "floor.h"
#include "goal_report.h"
#include "process_compare.h"
#include "scene_run.h"
#include "scenes.h"
#include "kit_test.h"

namespace {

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
  const long presents = TestPresentCount();
  const long rasters = TestTextRasterCount();
  const long firstTimed = frame;
  for (auto _ : state) {
    MovePointer(*scene, frame++);
    if (!RunFrame(*scene->program)) {
      why = "the frame loop ended";
      break;
    }
  }
  const long frames = static_cast<long>(state.iterations());
  const long presented = TestPresentCount() - presents;
  using benchmark::Counter;
  state.counters["allocs"] =
      Counter(double(AllocationCount() - allocations), Counter::kAvgIterations);
  state.counters["presents"] = Counter(double(presented), Counter::kAvgIterations);
  state.counters["rasters"] =
      Counter(double(TestTextRasterCount() - rasters), Counter::kAvgIterations);
  // A still scene is never presented again; a changing one on every frame
  // that differs from the one before.
  long expected = 0;
  for (long f = firstTimed; f < firstTimed + frames; ++f) expected += SceneChanges(*scene, f);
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
    const long presents = TestPresentCount();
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

void RegisterBenchmarks() {
  for (const Scene& scene : kScenes) {
    const std::string frame = std::string("frame/") + scene.name;
    benchmark::RegisterBenchmark((frame + "/kit").c_str(), KitFrames, &scene)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((frame + "/floor").c_str(), FloorFrames, &scene)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const Scene& scene : kScenes) {
    if (scene.pointer != Pointer::Still && scene.pointer != Pointer::Unused) {
      continue;  // starts like the still scene
    }
    const std::string startup = std::string("startup/") + scene.name;
    benchmark::RegisterBenchmark((startup + "/kit").c_str(), KitStartup, &scene)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((startup + "/floor").c_str(), FloorStartup, &scene)
        ->Unit(benchmark::kMillisecond);
  }
}

// The command line: --run and its --frames, --seconds and --spawned-at; or
// --processes=N, N child processes per side and scene on the display the
// environment names; or else the benchmarks (Google Benchmark's flags).
struct Options {
  SceneRun run;
  int processRuns = 0;
};

// Takes this program's own options out of argv, leaving Google Benchmark's.
Options TakeOptions(int* argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* prefix) { return arg.substr(std::strlen(prefix)); };
    if (arg.rfind("--run=", 0) == 0) {
      options.run.scene = value("--run=");
    } else if (arg.rfind("--frames=", 0) == 0) {
      options.run.frames = std::atol(value("--frames=").c_str());
    } else if (arg.rfind("--seconds=", 0) == 0) {
      options.run.seconds = std::atof(value("--seconds=").c_str());
    } else if (arg.rfind("--spawned-at=", 0) == 0) {
      options.run.spawnedAtNs = std::atoll(value("--spawned-at=").c_str());
    } else if (arg.rfind("--processes=", 0) == 0) {
      options.processRuns = std::atoi(value("--processes=").c_str());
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
  const Options options = TakeOptions(&argc, argv);
  if (!options.run.scene.empty()) return RunScene(options.run);
  if (options.processRuns > 0) return ProcessFigures(options.processRuns) ? 0 : 1;

  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  RegisterBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return reporter.Failed() ? 1 : 0;
}
