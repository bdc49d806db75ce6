// Wakes its owner whenever an entry of one folder appears, is written, renamed or removed.
// inotify read through an Asio descriptor on a thread of its own; the callback only schedules
// work elsewhere (the owner posts a scan to its main executor). When the watch is dropped (the
// folder was deleted or moved away), the folder is created again and watched anew.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace quarnel::agent_bridge {

class DirectoryEventSource {
 public:
  // Starts watching at once; `onChange` runs on the source's thread, once per batch of events,
  // and also after a re-installed watch, since entries may have changed meanwhile. Throws
  // SystemError when inotify cannot be set up.
  DirectoryEventSource(std::filesystem::path folder, std::function<void()> onChange);
  // Stops the thread; no callback runs after it returns.
  ~DirectoryEventSource();
  DirectoryEventSource(const DirectoryEventSource&) = delete;
  DirectoryEventSource& operator=(const DirectoryEventSource&) = delete;

  // How often the watch was installed; 1 after construction.
  int installCount() const;
  // The notification descriptor the events arrive on, for the importer's log.
  int descriptor() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarnel::agent_bridge
