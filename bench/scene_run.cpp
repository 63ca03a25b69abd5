// Runs one scene, kit or floor, as a plain process and reports its frames,
// pace, renderer, peak memory and start-up CPU.
#include "scene_run.h"

#include <SDL.h>
#include <time.h>

#include <cstdio>

#include "floor.h"
#include "scenes.h"
#include "kit_test.h"

namespace {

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

long long MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// A "Name: N kB" field of a /proc/self file, or -1.
long ProcField(const char* file, const char* format) {
  FILE* status = std::fopen(file, "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, format, &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

// This process's peak resident set (VmHWM) and its proportional set size
// now (Pss: shared pages counted by the share of each process using them).
long PeakResidentKb() { return ProcField("/proc/self/status", "VmHWM: %ld kB"); }
long ProportionalKb() { return ProcField("/proc/self/smaps_rollup", "Pss: %ld kB"); }

// Frames per second after the first second (start-up and warm-up left out),
// and the frames that came more than half a 60 Hz period late.
struct FrameRate {
  double start;
  double markTime = 0;
  long markFrame = -1;
  double last = 0;
  long late = 0;
};

void TickFrameRate(FrameRate* rate, long frame) {
  const double now = Now();
  if (rate->markFrame >= 0 && now - rate->last > 1.5 / 60) ++rate->late;
  rate->last = now;
  if (rate->markFrame < 0 && now - rate->start >= 1.0) {
    rate->markFrame = frame;
    rate->markTime = now;
  }
}

double FramesPerSecond(const FrameRate& rate, long frame) {
  const double seconds = Now() - rate.markTime;
  return rate.markFrame < 0 || seconds <= 0 ? 0.0 : double(frame - rate.markFrame) / seconds;
}

// The one line a run prints; tools/cpu-idle.sh and the process comparison
// read its fields by name.
struct FirstFrame {
  double cpuMs = 0;
  double wallMs = -1;
};

FirstFrame FirstFrameNow(const SceneRun& run) {
  FirstFrame first;
  first.cpuMs = ProcessCpuMs();
  if (run.spawnedAtNs > 0) first.wallMs = double(MonotonicNs() - run.spawnedAtNs) * 1e-6;
  return first;
}

void PrintRunReport(long frames, long presents, const FrameRate& rate, const char* renderer,
                    const char* path, FirstFrame first) {
  std::printf(
      "frames=%ld presents=%ld seconds=%.2f rate=%.1f late=%ld renderer=%s path=%s peak_kB=%ld "
      "pss_kB=%ld first_ms=%.2f first_wall_ms=%.2f\n",
      frames, presents, Now() - rate.start, FramesPerSecond(rate, frames), rate.late, renderer,
      path, PeakResidentKb(), ProportionalKb(), first.cpuMs, first.wallMs);
}

}  // namespace

int RunScene(const SceneRun& run) {
  const bool floor = run.scene.rfind("floor:", 0) == 0;
  const bool kit = run.scene.rfind("kit:", 0) == 0;
  const Scene* scene = FindScene(run.scene.substr(run.scene.find(':') + 1));
  if ((!floor && !kit) || !scene) {
    std::fprintf(stderr, "unknown scene '%s' (kit:NAME or floor:NAME)\n", run.scene.c_str());
    return 2;
  }
  const bool paced = run.frames <= 0;
  const double start = Now();
  FrameRate rate{start};
  long frame = 0;
  FirstFrame first;
  if (kit) {
    std::string why;
    // On a real display the warp reaches the kit with the next events, so
    // the pointer is checked once the loop runs.
    if (!KitStart(*scene, paced, false, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    first = FirstFrameNow(run);
    constexpr long kPointerCheckFrame = 30;
    for (frame = 1; run.frames <= 0 || frame < run.frames; ++frame) {
      if (run.seconds > 0 && Now() - start >= run.seconds) break;
      TickFrameRate(&rate, frame);
      MovePointer(*scene, frame);
      if (!RunFrame(*scene->program)) break;
      if (frame == kPointerCheckFrame && !PointerSeen(*scene, frame)) {
        std::fprintf(stderr, "warning: the kit does not see the pointer where it was put\n");
      }
    }
    PrintRunReport(frame, TestPresentCount(), rate, "headless", "headless", first);
    EndProgram();
  } else {
    if (!FloorStart(scene->labels[0], scene->labels[1])) return 1;
    FloorFrame(FloorOpacity(*scene, 0)[0], FloorOpacity(*scene, 0)[1]);
    first = FirstFrameNow(run);
    frame = 1;
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (; run.frames <= 0 || frame < run.frames; ++frame) {
      if (run.seconds > 0 && Now() - start >= run.seconds) break;
      TickFrameRate(&rate, frame);
      if (!FloorEvents()) break;
      MoveFloorPointer(*scene, frame);
      FloorFrame(FloorOpacity(*scene, frame)[0], FloorOpacity(*scene, frame)[1]);
      if (paced) SleepToNextPeriod(&due);
    }
    PrintRunReport(frame, frame, rate, FloorRendererName(), "sdl-default", first);
    FloorEnd();
  }
  return 0;
}
