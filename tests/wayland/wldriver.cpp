// The Wayland driver; see wldriver.h.
#include "wldriver.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace wldriver {

namespace {

// How long the virtual keyboard may take to end once its input is closed.
constexpr int kInputEndMs = 2000;

// Runs a shell command and returns what it printed (its standard output);
// `ok` tells whether it exited with 0.
std::string Run(const std::string& command, bool* ok = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (ok) *ok = false;
    return out;
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = pclose(pipe);
  // A command ended by a signal counts as failed, as does any nonzero exit code.
  if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

// Reads one byte at a time so nothing past the newline is taken from the pipe, which leaves the
// next answer for the next call. It returns false on end of file or a read error before a newline,
// with what was read so far left in `line`.
bool ReadLine(int fd, std::string* line) {
  line->clear();
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    if (c == '\n') return true;
    line->push_back(c);
  }
  return false;
}

// Each command is one line, and the child answers each with one line. A closed pipe or any answer
// other than exactly "ok" is reported on stderr and fails. A short write fails without a message.
bool Command(Input& input, const std::string& command) {
  const std::string text = command + "\n";
  if (write(input.toInput, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return false;
  }
  std::string answer;
  if (!ReadLine(input.fromInput, &answer) || answer != "ok") {
    std::fprintf(stderr, "virtual_input: '%s' answered '%s'\n", command.c_str(), answer.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool StartPiped(const std::string& executable, child::Program* program, int* toChild,
                int* fromChild) {
  int in[2], out[2];
  // Both pipes are close-on-exec. If the second cannot be made, the first is closed, so a failure
  // here leaves nothing open.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  // Its complaints go where ours do.
  child::Streams streams;
  streams.stdinFd = in[0];
  streams.stdoutFd = out[1];
  streams.stderrFd = STDERR_FILENO;
  const bool started = child::StartHelper({executable}, program, streams);
  // The child's ends are closed here whether or not it started. If out[1] stayed open in this
  // process, reads from out[0] would never see end of file after the child exits.
  close(in[0]);
  close(out[1]);
  if (!started) {
    close(in[1]);
    close(out[0]);
    return false;
  }
  *toChild = in[1];
  *fromChild = out[0];
  return true;
}

bool StartInput(const std::string& executable, Input* input) {
  // The first "sync" must be answered "ok", so a successful start also means the child is reading
  // commands and answering them.
  if (!StartPiped(executable, &input->program, &input->toInput, &input->fromInput)) return false;
  return Command(*input, "sync");
}

// Closing toInput first lets the child see the end of its input before the wait. Resetting to
// Input{} sets both descriptors back to -1, so a second StopInput closes nothing.
void StopInput(Input* input) {
  if (input->toInput >= 0) close(input->toInput);  // end of input: it releases keys and ends
  if (input->fromInput >= 0) close(input->fromInput);
  child::WaitForExit(&input->program, kInputEndMs);  // killed if it has not ended by then
  *input = Input{};
}

bool Key(Input& input, int code, bool down) {
  // For example, Key(input, kKeyF1, true) sends the line "down 59".
  return Command(input, std::string(down ? "down " : "up ") + std::to_string(code));
}

bool Sync(Input& input) { return Command(input, "sync"); }

bool FindView(pid_t pid, View* view) {
  // The script gets sway's tree and the pid and must print six integers: x, y, w, h, floating and
  // focused. Fewer fields, or a non-number, means no view.
  const std::string out =
      Run("swaymsg -t get_tree -r | python3 " SWAY_VIEW_SCRIPT " " + std::to_string(pid));
  std::istringstream fields(out);
  int floating = 0, focused = 0;
  if (!(fields >> view->content.x >> view->content.y >> view->content.w >> view->content.h >>
        floating >> focused)) {
    return false;
  }
  view->floating = floating != 0;
  view->focused = focused != 0;
  return true;
}

bool SwayCommand(const std::string& command) {
  bool ok = false;
  // The command is wrapped in single quotes for the shell, so it must not contain one itself.
  // Success needs both a zero exit and "success": true in sway's reply.
  const std::string out = Run("swaymsg '" + command + "'", &ok);
  return ok && out.find("\"success\": true") != std::string::npos;
}

bool MovePointer(int x, int y) {
  return SwayCommand("seat - cursor set " + std::to_string(x) + " " + std::to_string(y));
}

bool Screenshot(const Rect& area, Image* image) {
  char geometry[64];
  // For an area {10, 20, 300, 200}, grim's geometry becomes "10,20 300x200".
  std::snprintf(geometry, sizeof geometry, "%d,%d %dx%d", area.x, area.y, area.w, area.h);
  bool ok = false;
  const std::string ppm = Run(std::string("grim -t ppm -g '") + geometry + "' -", &ok);
  // Binary PPM: "P6\n<w> <h>\n255\n" and then RGB bytes.
  int width = 0, height = 0, maxValue = 0, consumed = 0;
  // Spaces in the format match any whitespace, including the header's newlines. %n records where
  // the header's numbers end and is not counted among the 3 conversions.
  if (!ok || std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 ||
      maxValue != 255) {
    return false;
  }
  // The single whitespace byte after the maximum value ends the header, and the pixel bytes begin
  // right after it.
  const size_t start = static_cast<size_t>(consumed) + 1;  // one whitespace byte
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // For example, 300x200 pixels need 180000 bytes after the header; fewer means the image was cut
  // short.
  if (ppm.size() < start + count * 3) return false;
  image->width = width;
  image->height = height;
  image->pixels.resize(count);
  const auto* bytes = reinterpret_cast<const unsigned char*>(ppm.data() + start);
  for (size_t i = 0; i < count; ++i) {
    // Each pixel is packed as opaque 0xAARRGGBB, so the bytes 0x12 0x34 0x56 become 0xff123456.
    image->pixels[i] = 0xff000000u | (uint32_t(bytes[3 * i]) << 16) |
                       (uint32_t(bytes[3 * i + 1]) << 8) | bytes[3 * i + 2];
  }
  return true;
}

}  // namespace wldriver
