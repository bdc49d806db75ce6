// The threads that watch this process's children: each waits on a child's output pipe or on
// its exit, and every one belongs to an owner that wakes and joins them all when it goes, so
// no watcher is left running behind it and none waits forever on a pipe a grandchild holds.
// Long-running children report through the process's own owner, which goes as the process ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace quarnel::platform {

class ChildWatchers {
 public:
  // The waits a watcher blocks in; each returns false once the owner is going, and the watcher
  // then stops without reporting anything more.
  class Wait {
   public:
    // Until `fd` can be read (data, its end or an error): true.
    bool readable(int fd) const;
    // Until the child `pid`, not yet reaped, has exited: true. The child stays unreaped.
    bool exited(pid_t pid) const;

   private:
    friend class ChildWatchers;
    explicit Wait(int wake) : wake_(wake) {}
    int wake_;
  };

  // The process's own owner, joined as the process ends.
  static ChildWatchers& processWide();

  ChildWatchers();
  // Wakes every watcher still waiting and joins them all. The children are neither signalled
  // nor reaped: they run on, as any child does once this process stops watching it.
  ~ChildWatchers();
  ChildWatchers(const ChildWatchers&) = delete;
  ChildWatchers& operator=(const ChildWatchers&) = delete;

  // Runs `watch` on a thread of this owner's. Threads that have finished are joined here.
  void start(std::function<void(const Wait&)> watch);

 private:
  struct Watcher {
    std::thread thread;
    bool finished = false;
  };

  int wake_;  // an eventfd, readable once the owner is going
  std::mutex mutex_;
  std::list<Watcher> watchers_;
};

}  // namespace quarnel::platform
