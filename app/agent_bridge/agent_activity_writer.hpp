// The activity snapshot that quarnel-mcp reads to answer status questions: the agent request
// this instance executes, the ones waiting behind it, whether the scheduler or an authoring
// session is busy, and the device the application points at. No timer of its own: whoever
// changes what it shows calls changed() (or write(), to have it on disk this moment).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "core/activity_snapshot.hpp"

namespace quarnel::base {
class Executor;
}

namespace quarnel::agent_bridge {

// What the snapshot reads of the rest of the application at every write. The composition
// root answers from the scheduler, the authoring tracker and the device preview.
class ActivitySources {
 public:
  virtual ~ActivitySources() = default;
  virtual bool schedulerBusy() const = 0;
  virtual int activeAuthoringSessions() const = 0;
  // The selected simulator or emulator; none when nothing is selected.
  virtual std::optional<core::AgentActivity::Device> currentDevice() const = 0;
};

// Answers "idle" everywhere: for the feedback center's own tests, which run no scheduler.
class IdleActivitySources final : public ActivitySources {
 public:
  bool schedulerBusy() const override { return false; }
  int activeAuthoringSessions() const override { return 0; }
  std::optional<core::AgentActivity::Device> currentDevice() const override { return std::nullopt; }
};

class AgentActivityWriter {
 public:
  // The changes within this of the last rewrite are written together at its end.
  static constexpr std::chrono::milliseconds kRewriteInterval{1000};

  // `main` runs the rewrite that ends an interval.
  AgentActivityWriter(const ActivitySources& sources, const base::Clock& clock, base::Executor& main);

  // Written by the run-request watcher only, through `compose`.
  std::optional<core::AgentActivity::ActiveRequest> active;
  std::vector<core::AgentActivity::QueuedRequest> queued;
  // Called before every write to bring `active` and `queued` up to date; the watcher sets it.
  std::function<void()> compose;

  // Asked when `active` is none: a run that the feedback center tracks but the watcher did
  // not start (an imported test that runs at once). The feedback center sets it.
  std::function<std::optional<core::AgentActivity::ActiveRequest>()> fallbackActive;

  // The snapshot as write() would store it now.
  core::AgentActivity snapshot() const;
  // Builds and stores the snapshot; a failed write leaves the previous file and is dropped,
  // since the next change writes a fresh one.
  void write();
  // What the snapshot shows has changed: it is rewritten at once when the last rewrite is an
  // interval old, else once at the interval's end with whatever is current then. The snapshot
  // lists the whole queue, so a request's start and end each rewriting it would cost the
  // queue's length per request; this way a busy queue costs one rewrite a second.
  void changed();

 private:
  const ActivitySources& sources_;
  const base::Clock& clock_;
  base::Executor& main_;
  std::optional<base::Date> lastWrite_;
  bool rewritePending_ = false;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::agent_bridge
