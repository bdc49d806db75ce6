/*
 * Publishes the outage held in the current configuration payload, and nullopt when there is no
 * payload. The first refresh, the poll and the fetch on activation all end in refresh(), so one
 * observable holds the answer. Deferred callbacks check a lifetime watch before touching the
 * coordinator.
 */
#include "app/shell/outage.hpp"

#include <utility>

#include "base/text.hpp"

namespace quarnel::shell {

std::string outageTitle(const environment::OutageInfo& outage) {
  if (outage.title) {
    if (auto kept = base::trimmed(*outage.title); !kept.empty()) return std::string(kept);
  }
  return std::string(kOutageDefaultTitle);
}

OutageCoordinator::OutageCoordinator(base::Executor& main, std::shared_ptr<RuntimeConfigSource> source)
    : main_(main), source_(std::move(source)) {}

void OutageCoordinator::start() {
  if (started_) return;
  started_ = true;
  const auto alive = lifetime_.watch();
  main_.post([this, alive] {
    if (alive) refresh();
  });
  schedulePoll();
}

// Each poll schedules the next, so a single chain runs; started_ keeps a second start() from
// adding another.
void OutageCoordinator::schedulePoll() {
  const auto alive = lifetime_.watch();
  main_.postAfter(kPollInterval, [this, alive] {
    if (!alive) return;
    refresh();
    schedulePoll();
  });
}

void OutageCoordinator::refresh() {
  auto payload = source_->currentPayload();
  // An unchanged outage is not published again, so the blocker does not redraw.
  outage_.set(payload ? payload->outage : std::nullopt);
}

void OutageCoordinator::applicationDidBecomeActive() {
  if (!started_) return;
  const auto alive = lifetime_.watch();
  source_->refresh([this, alive] {
    if (alive) refresh();
  });
}

}  // namespace quarnel::shell
