#include "app/agent_bridge/agent_activity_writer.hpp"

#include <exception>

#include "base/clock.hpp"
#include "base/executor.hpp"

namespace quarnel::agent_bridge {

AgentActivityWriter::AgentActivityWriter(const ActivitySources& sources, const base::Clock& clock,
                                         base::Executor& main)
    : sources_(sources), clock_(clock), main_(main) {}

core::AgentActivity AgentActivityWriter::snapshot() const {
  core::AgentActivity activity;
  activity.updatedAt = clock_.now();
  activity.active = active;
  if (!activity.active && fallbackActive) activity.active = fallbackActive();
  activity.queued = queued;
  activity.schedulerBusy = sources_.schedulerBusy();
  activity.authoringActive = sources_.activeAuthoringSessions() > 0;
  activity.device = sources_.currentDevice();
  return activity;
}

void AgentActivityWriter::write() {
  lastWrite_ = clock_.now();
  if (compose) compose();
  try {
    snapshot().write();
  } catch (const std::exception&) {
    // Dropped on purpose: the old snapshot stays whole (the write is atomic) and the next
    // change of what the snapshot shows writes it afresh.
  }
}

void AgentActivityWriter::changed() {
  if (rewritePending_) return;  // the rewrite already planned shows this change too
  const auto now = clock_.now();
  if (!lastWrite_ || now - *lastWrite_ >= kRewriteInterval || now < *lastWrite_) return write();
  rewritePending_ = true;
  const auto alive = lifetime_.watch();
  main_.postAfter(std::chrono::duration_cast<std::chrono::milliseconds>(kRewriteInterval - (now - *lastWrite_)),
                  [this, alive] {
                    if (!alive) return;
                    rewritePending_ = false;
                    write();
                  });
}

}  // namespace quarnel::agent_bridge
