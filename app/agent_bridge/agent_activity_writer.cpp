#include "app/agent_bridge/agent_activity_writer.hpp"

#include <exception>

#include "base/clock.hpp"

namespace quarnel::agent_bridge {

AgentActivityWriter::AgentActivityWriter(const ActivitySources& sources, const base::Clock& clock)
    : sources_(sources), clock_(clock) {}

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

void AgentActivityWriter::write() const {
  try {
    snapshot().write();
  } catch (const std::exception&) {
    // Dropped on purpose: the old snapshot stays whole (the write is atomic) and the next
    // change of what the snapshot shows writes it afresh.
  }
}

}  // namespace quarnel::agent_bridge
