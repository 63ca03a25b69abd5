// An X client of the benchmark's own that starts a program and watches its
// window from outside, through the X server only: no library preloaded into
// the program, nothing asked of it. bench/programs_vs_floor.sh drives it.
//
//   x_watch launch --expect PNG [--dir DIR] -- PROGRAM ARG...
//       Starts PROGRAM (in DIR) and prints, once its window shows the whole
//       background picture PNG (800 x 600, drawn at the window's corner):
//         pid=N window=0xW first_frame_ms=F first_cpu_ms=C spawn_ns=T
//       (C: the CPU time the program has used by then, all its threads, read
//       from the scheduler's figures as the frame is seen), then waits for the program and exits with its status. An argument
//       {spawn_ns} is replaced by the CLOCK_MONOTONIC time of the spawn in ns.
//   x_watch key --window W KEYSYM      focus W, press and release the key (F1, Escape)
//   x_watch park --window W X Y        put the pointer on (X, Y) of the drawing area
//   x_watch cross --window W --seconds S [--per-second N]
//       moves the pointer between the two boxes N times a second (20), S seconds
//   x_watch idle --window W --seconds S
//       watches for S seconds; like cross, prints "moves=N damage=N seconds=S",
//       damage being the drawing requests the server applied to the window.
//
// The first frame. A Damage object on the root window, made before the
// spawn, reports every drawing request that lands in any window, as the
// server applies it. On each report within the program's window, a row of
// pixels is read back (GetImage) at eight heights clear of the panel, eight
// pixels a row, and compared with the picture decoded here with libspng (±3
// a channel: a GL floor may round). The first frame is the arrival, on
// CLOCK_MONOTONIC, of the report that made all 64 match; if another report
// came in while the rows were read back, the reply's arrival instead (the
// frame was complete by then, and not known complete before the last report).
// The error is the server's delay in sending the report and this process's
// wake-up: well under a millisecond on an idle server (the floor's own
// time to its first present, compared in the same run, bounds it from below).
#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <spng.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kAreaWidth = 800, kAreaHeight = 600;
// Probe rows and columns: clear of the panel (rows 200 to 300) and of the labels.
constexpr int kProbeRows[] = {10, 60, 120, 180, 320, 400, 480, 560};
constexpr int kProbeColumns[] = {5, 110, 215, 320, 425, 530, 635, 795};
constexpr int kTolerance = 3;
// The two pointer spots of the crossing: over the upper box only, over the lower only.
constexpr int kSpots[2][2] = {{400, 220}, {400, 280}};
constexpr double kFirstFrameTimeoutS = 30;

struct Watch {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  uint8_t damageEvent = 0;
  xcb_window_t window = 0;
  int width = 0, height = 0;
  uint32_t masks[3] = {};  // red, green, blue of the window's visual
};

Watch w;

long long NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int Fail(const char* line) {
  std::fprintf(stderr, "x_watch: %s\n", line);
  return 1;
}

bool Connect() {
  int screenNumber = 0;
  w.c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(w.c)) return false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(w.c));
  for (; it.rem && screenNumber > 0; --screenNumber) xcb_screen_next(&it);
  w.screen = it.data;
  return w.screen != nullptr;
}

bool StartDamage() {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(w.c, &xcb_damage_id);
  if (!ext || !ext->present) return false;
  w.damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;
  xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
      w.c, xcb_damage_query_version(w.c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
      nullptr);
  if (!version) return false;
  std::free(version);
  return true;
}

// The visual's channel masks, for reading pixels back whatever its order.
bool ReadWindowFormat() {
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      w.c, xcb_get_window_attributes(w.c, w.window), nullptr);
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(w.c, xcb_get_geometry(w.c, w.window), nullptr);
  if (!attributes || !geometry) return false;
  w.width = geometry->width;
  w.height = geometry->height;
  const xcb_visualid_t visual = attributes->visual;
  std::free(attributes);
  std::free(geometry);
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(w.screen); d.rem;
       xcb_depth_next(&d)) {
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
         xcb_visualtype_next(&v)) {
      if (v.data->visual_id == visual) {
        w.masks[0] = v.data->red_mask;
        w.masks[1] = v.data->green_mask;
        w.masks[2] = v.data->blue_mask;
        return true;
      }
    }
  }
  return false;
}

int Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  const int shift = __builtin_ctz(mask);
  const uint32_t max = mask >> shift;
  return int(((pixel & mask) >> shift) * 255 / max);
}

// The expected colours at the probes, from the picture (RGB8, 800 x 600).
bool ExpectedProbes(const char* file, std::vector<int>* rgb) {
  FILE* png = std::fopen(file, "rb");
  if (!png) return false;
  spng_ctx* ctx = spng_ctx_new(0);
  std::vector<unsigned char> image;
  size_t size = 0;
  spng_ihdr header{};
  bool ok = ctx && spng_set_png_file(ctx, png) == 0 && spng_get_ihdr(ctx, &header) == 0 &&
            header.width == kAreaWidth && header.height == kAreaHeight &&
            spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0;
  if (ok) {
    image.resize(size);
    ok = spng_decode_image(ctx, image.data(), size, SPNG_FMT_RGB8, 0) == 0;
  }
  spng_ctx_free(ctx);
  std::fclose(png);
  if (!ok) return false;
  for (int y : kProbeRows) {
    for (int x : kProbeColumns) {
      for (int k = 0; k < 3; ++k) rgb->push_back(image[(size_t(y) * kAreaWidth + x) * 3 + k]);
    }
  }
  return true;
}

// Reads the probe rows back and compares them with the picture.
bool ProbesMatch(const std::vector<int>& expected) {
  if (w.width != kAreaWidth || w.height != kAreaHeight) return false;
  xcb_get_image_cookie_t cookies[std::size(kProbeRows)];
  for (size_t r = 0; r < std::size(kProbeRows); ++r) {
    cookies[r] = xcb_get_image(w.c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.window, 0,
                               int16_t(kProbeRows[r]), kAreaWidth, 1, ~0u);
  }
  bool match = true;
  size_t at = 0;
  for (size_t r = 0; r < std::size(kProbeRows); ++r) {
    xcb_get_image_reply_t* row = xcb_get_image_reply(w.c, cookies[r], nullptr);
    const bool read = row && xcb_get_image_data_length(row) >= kAreaWidth * 4;
    const uint32_t* pixels = read ? reinterpret_cast<const uint32_t*>(xcb_get_image_data(row))
                                  : nullptr;
    for (int x : kProbeColumns) {
      for (int k = 0; k < 3; ++k, ++at) {
        if (!pixels || std::abs(Channel(pixels[x], w.masks[k]) - expected[at]) > kTolerance) {
          match = false;
        }
      }
    }
    std::free(row);
  }
  return match;
}

bool InWindow(const xcb_damage_notify_event_t* e) {
  if (!w.window) return false;
  if (e->drawable == w.window) return true;
  // Reported on the root: the area in root coordinates, against the window's place.
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      w.c, xcb_translate_coordinates(w.c, w.window, w.screen->root, 0, 0), nullptr);
  if (!at) return false;
  const int x = at->dst_x, y = at->dst_y;
  std::free(at);
  const xcb_rectangle_t& a = e->area;
  return a.x < x + w.width && a.x + a.width > x && a.y < y + w.height && a.y + a.height > y;
}

// The top-level window of this process, once it is mapped.
bool IsProgramsWindow(xcb_window_t window, pid_t pid) {
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      w.c, xcb_intern_atom(w.c, 0, std::strlen("_NET_WM_PID"), "_NET_WM_PID"), nullptr);
  if (!atom) return false;
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      w.c, xcb_get_property(w.c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  std::free(atom);
  // A window without the property is taken: the program runs alone on this display.
  bool ours = true;
  if (property && xcb_get_property_value_length(property) == 4) {
    ours = *static_cast<uint32_t*>(xcb_get_property_value(property)) == uint32_t(pid);
  }
  std::free(property);
  return ours;
}

// The CPU time the process's threads have run, in ms, from the scheduler's
// figures (/proc/PID/task/*/sched); -1 where the kernel does not show them.
// A thread that has already ended is not counted.
double RunTimeMs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  double total = 0;
  int counted = 0;
  for (dirent* entry; (entry = readdir(dir));) {
    if (entry->d_name[0] == '.') continue;
    FILE* sched = std::fopen((tasks + "/" + entry->d_name + "/sched").c_str(), "r");
    if (!sched) continue;
    char line[256];
    double ms = 0;
    while (std::fgets(line, sizeof line, sched)) {
      if (std::sscanf(line, "se.sum_exec_runtime : %lf", &ms) == 1) {
        total += ms;
        ++counted;
        break;
      }
    }
    std::fclose(sched);
  }
  closedir(dir);
  return counted ? total : -1;
}

int Launch(const char* expectFile, const char* dir, char** program) {
  std::vector<int> expected;
  if (!ExpectedProbes(expectFile, &expected)) return Fail("cannot read the expected picture");
  if (!Connect()) return Fail("cannot open the X display");
  if (!StartDamage()) return Fail("the X server has no Damage extension");
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(w.c, w.screen->root, XCB_CW_EVENT_MASK, &mask);
  const xcb_damage_damage_t damage = xcb_generate_id(w.c);
  xcb_damage_create(w.c, damage, w.screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  // A round trip: the Damage object exists before the program does.
  std::free(xcb_get_input_focus_reply(w.c, xcb_get_input_focus(w.c), nullptr));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
  std::vector<std::string> args;
  for (char** a = program; *a; ++a) args.emplace_back(*a);
  const long long spawnNs = NowNs();
  std::vector<char*> argv;
  for (std::string& a : args) {
    const size_t at = a.find("{spawn_ns}");
    if (at != std::string::npos) a.replace(at, std::strlen("{spawn_ns}"), std::to_string(spawnNs));
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return Fail("cannot start the program");

  long long frameNs = -1;
  bool damaged = false;  // a report within the window since the last probe
  long long damagedNs = 0;
  const int fd = xcb_get_file_descriptor(w.c);
  while (frameNs < 0) {
    if (NowNs() - spawnNs > (long long)(kFirstFrameTimeoutS * 1e9)) {
      kill(pid, SIGTERM);
      return Fail("no whole first frame within 30 s");
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return Fail("the program ended before its first frame");
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 100);
    for (xcb_generic_event_t* e; (e = xcb_poll_for_event(w.c));) {
      const long long at = NowNs();
      const uint8_t type = e->response_type & 0x7f;
      if (type == XCB_MAP_NOTIFY && !w.window) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (!map->override_redirect && IsProgramsWindow(map->window, pid)) {
          w.window = map->window;
          // A window already gone (SDL makes its window again for OpenGL) is passed over.
          if (!ReadWindowFormat()) {
            w.window = 0;
          } else if (w.width != kAreaWidth || w.height != kAreaHeight) {
            kill(pid, SIGTERM);
            return Fail("the window is not 800 x 600 (a scaled desktop?)");
          } else {
            damaged = true;  // drawn before it was known as the program's, perhaps
            damagedNs = at;
          }
        }
      } else if ((type == XCB_UNMAP_NOTIFY &&
                  reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window == w.window) ||
                 (type == XCB_DESTROY_NOTIFY &&
                  reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == w.window)) {
        w.window = 0;
      } else if (type == w.damageEvent &&
                 InWindow(reinterpret_cast<xcb_damage_notify_event_t*>(e))) {
        damaged = true;
        damagedNs = at;
      }
      std::free(e);
    }
    if (!damaged) continue;
    damaged = false;
    if (!ProbesMatch(expected)) continue;
    const long long repliedNs = NowNs();
    // Reports that came in while the rows were read: the reply's time bounds the frame.
    frameNs = damagedNs;
    for (xcb_generic_event_t* e; (e = xcb_poll_for_queued_event(w.c));) {
      const uint8_t type = e->response_type & 0x7f;
      if (type == w.damageEvent && InWindow(reinterpret_cast<xcb_damage_notify_event_t*>(e))) {
        frameNs = repliedNs;
      }
      std::free(e);
    }
  }
  const double cpuMs = RunTimeMs(pid);
  xcb_damage_destroy(w.c, damage);
  xcb_flush(w.c);
  std::printf("pid=%d window=0x%x first_frame_ms=%.3f first_cpu_ms=%.3f spawn_ns=%lld\n",
              int(pid), w.window, double(frameNs - spawnNs) * 1e-6, cpuMs, spawnNs);
  std::fflush(stdout);
  xcb_disconnect(w.c);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "x_watch: the program ended on signal %d\n", WTERMSIG(status));
  return 128 + WTERMSIG(status);
}

bool OpenWindow(const char* id) {
  if (!Connect()) return false;
  w.window = xcb_window_t(std::strtoul(id, nullptr, 0));
  return ReadWindowFormat();
}

xcb_keycode_t KeycodeOf(xcb_keysym_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(w.c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      w.c, xcb_get_keyboard_mapping(w.c, setup->min_keycode, uint8_t(count)), nullptr);
  if (!map) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  xcb_keycode_t found = 0;
  for (int i = 0; i < count && !found; ++i) {
    for (int k = 0; k < map->keysyms_per_keycode; ++k) {
      if (syms[i * map->keysyms_per_keycode + k] == keysym) {
        found = xcb_keycode_t(setup->min_keycode + i);
        break;
      }
    }
  }
  std::free(map);
  return found;
}

// Drawing-area coordinates to the root's.
void PointerTo(int x, int y) {
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      w.c,
      xcb_translate_coordinates(w.c, w.window, w.screen->root, int16_t(x * w.width / kAreaWidth),
                                int16_t(y * w.height / kAreaHeight)),
      nullptr);
  if (!at) return;
  xcb_test_fake_input(w.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, w.screen->root, at->dst_x,
                      at->dst_y, 0);
  std::free(at);
  xcb_flush(w.c);
}

struct KeyName {
  const char* name;
  xcb_keysym_t keysym;
};
constexpr KeyName kKeys[] = {{"F1", 0xffbe}, {"F2", 0xffbf}, {"Escape", 0xff1b}};

int Key(const char* name) {
  xcb_keysym_t keysym = 0;
  for (const KeyName& k : kKeys) {
    if (std::strcmp(k.name, name) == 0) keysym = k.keysym;
  }
  const xcb_keycode_t code = keysym ? KeycodeOf(keysym) : 0;
  if (!code) return Fail("no such key on this server");
  // As a window manager would on a click: the window takes the focus.
  xcb_set_input_focus(w.c, XCB_INPUT_FOCUS_POINTER_ROOT, w.window, XCB_CURRENT_TIME);
  xcb_test_fake_input(w.c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, w.screen->root, 0, 0, 0);
  xcb_test_fake_input(w.c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, w.screen->root, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(w.c, xcb_get_input_focus(w.c), nullptr));
  return 0;
}

// Moves the pointer (per second > 0) or only watches, counting the drawing
// requests applied to the window meanwhile.
int Watch(double seconds, int perSecond) {
  if (!StartDamage()) return Fail("the X server has no Damage extension");
  const xcb_damage_damage_t damage = xcb_generate_id(w.c);
  xcb_damage_create(w.c, damage, w.window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  // The server reports the whole window once as the object is made: not a drawing.
  std::free(xcb_get_input_focus_reply(w.c, xcb_get_input_focus(w.c), nullptr));
  for (xcb_generic_event_t* e; (e = xcb_poll_for_queued_event(w.c));) std::free(e);
  const long long start = NowNs(), end = start + (long long)(seconds * 1e9);
  const long long step = perSecond > 0 ? 1000000000LL / perSecond : end - start;
  long long next = start + step;
  long moves = 0, damaged = 0;
  const int fd = xcb_get_file_descriptor(w.c);
  for (long long now = start; now < end; now = NowNs()) {
    if (perSecond > 0 && now >= next) {
      ++moves;
      PointerTo(kSpots[moves & 1][0], kSpots[moves & 1][1]);
      next += step;
    }
    const long long until = std::min(next, end);
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, int(std::max(0LL, (until - NowNs()) / 1000000)) + 1);
    for (xcb_generic_event_t* e; (e = xcb_poll_for_event(w.c));) {
      if ((e->response_type & 0x7f) == w.damageEvent) ++damaged;
      std::free(e);
    }
    if (xcb_connection_has_error(w.c)) return Fail("the X connection broke");
  }
  xcb_damage_destroy(w.c, damage);
  xcb_flush(w.c);
  std::printf("moves=%ld damage=%ld seconds=%.3f\n", moves, damaged,
              double(NowNs() - start) * 1e-9);
  return 0;
}

int Usage() {
  return Fail(
      "usage: x_watch launch --expect PNG [--dir DIR] -- PROGRAM ARG... | key --window W KEYSYM"
      " | park --window W X Y | cross --window W --seconds S [--per-second N]"
      " | idle --window W --seconds S");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  const char* expect = nullptr;
  const char* dir = nullptr;
  const char* window = nullptr;
  double seconds = 0;
  int perSecond = 20;
  std::vector<char*> rest;
  int i = 2;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--" && command == "launch") {
      ++i;
      break;
    }
    if (i + 1 < argc && arg == "--expect") expect = argv[++i];
    else if (i + 1 < argc && arg == "--dir") dir = argv[++i];
    else if (i + 1 < argc && arg == "--window") window = argv[++i];
    else if (i + 1 < argc && arg == "--seconds") seconds = std::atof(argv[++i]);
    else if (i + 1 < argc && arg == "--per-second") perSecond = std::atoi(argv[++i]);
    else rest.push_back(argv[i]);
  }
  if (command == "launch") {
    if (!expect || i >= argc) return Usage();
    return Launch(expect, dir, argv + i);
  }
  if (!window) return Usage();
  if (!OpenWindow(window)) return Fail("cannot open the X display or find the window");
  if (command == "key" && rest.size() == 1) return Key(rest[0]);
  if (command == "park" && rest.size() == 2) {
    PointerTo(std::atoi(rest[0]), std::atoi(rest[1]));
    std::free(xcb_get_input_focus_reply(w.c, xcb_get_input_focus(w.c), nullptr));
    return 0;
  }
  if (command == "cross" && seconds > 0) return Watch(seconds, perSecond);
  if (command == "idle" && seconds > 0) return Watch(seconds, 0);
  return Usage();
}
