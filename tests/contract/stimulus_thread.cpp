// Later, AwaitLater and the kit thread's CPU time where the platform has
// threads (Linux, Windows): each action on a thread of its own, which sleeps
// first; AwaitLater joins them.
#include <mutex>
#include <thread>
#include <vector>

#include "stimulus.h"
#include "timing.h"

namespace stimulus {
namespace {

std::mutex senders_lock;
std::vector<std::thread> senders;

}  // namespace

void Later(int ms, void (*action)()) {
  std::lock_guard<std::mutex> hold(senders_lock);
  senders.emplace_back([ms, action] {
    timing::SleepMs(ms);
    action();
  });
}

void AwaitLater() {
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> hold(senders_lock);
    running.swap(senders);
  }
  for (std::thread& sender : running) sender.join();
}

int64_t KitThreadCpuUs() { return timing::ThreadCpuUs(); }

}  // namespace stimulus
