#include "app/platform/child_watchers.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace quarnel::platform {

namespace {

// Polls `fd` and the owner's wake descriptor together: true when `fd` is ready first.
bool readyBeforeWake(int fd, int wake) {
  pollfd polled[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    if (::poll(polled, 2, -1) >= 0) break;
    if (errno != EINTR) return true;  // a read or wait on `fd` itself will then say what is wrong
  }
  if (polled[1].revents & POLLIN) return false;  // going: stop even when `fd` is ready as well
  return true;
}

}  // namespace

bool ChildWatchers::Wait::readable(int fd) const { return readyBeforeWake(fd, wake_); }

bool ChildWatchers::Wait::exited(pid_t pid) const {
  // A pid descriptor turns the exit into something poll can wait on beside the wake. The child
  // is unreaped, so its pid cannot have been given to another process meanwhile.
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidFd >= 0) {
    const bool exited = readyBeforeWake(pidFd, wake_);
    ::close(pidFd);
    return exited;
  }
  // A kernel without pid descriptors: look for the exit now and then, between wakes.
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return true;  // not ours to wait for: the caller's own wait reports that
    }
    if (info.si_pid == pid) return true;
    pollfd polled{wake_, POLLIN, 0};
    if (::poll(&polled, 1, 50) > 0) return false;
  }
}

ChildWatchers& ChildWatchers::processWide() {
  static ChildWatchers watchers;
  return watchers;
}

ChildWatchers::ChildWatchers() : wake_(::eventfd(0, EFD_CLOEXEC)) {
  if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "Could not create a wake descriptor");
}

ChildWatchers::~ChildWatchers() {
  const std::uint64_t one = 1;
  // Nothing reads the counter back, so the descriptor stays readable for every watcher.
  while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  std::list<Watcher> watchers;
  {
    std::lock_guard lock(mutex_);
    watchers.swap(watchers_);
  }
  for (auto& watcher : watchers) watcher.thread.join();
  ::close(wake_);
}

void ChildWatchers::start(std::function<void(const Wait&)> watch) {
  std::list<Watcher> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = watchers_.begin(); it != watchers_.end();) {
      auto next = std::next(it);
      if (it->finished) finished.splice(finished.end(), watchers_, it);
      it = next;
    }
    auto& watcher = watchers_.emplace_back();
    try {
      // The thread marks its own entry, under the lock, as its last act; a later start or the
      // owner's end joins it.
      watcher.thread = std::thread([this, entry = &watcher, watch = std::move(watch)] {
        watch(Wait(wake_));
        std::lock_guard finishing(mutex_);
        entry->finished = true;
      });
    } catch (...) {
      watchers_.pop_back();
      throw;
    }
  }
  // Joined outside the lock, which each of them takes last.
  for (auto& done : finished) done.thread.join();
}

}  // namespace quarnel::platform
