#include "app/shell/outage.hpp"

#include <utility>

#include "base/text.hpp"

namespace quarnel::shell {

std::string outageTitle(const environment::OutageInfo& outage) {
  if (outage.title) {
    if (auto kept = base::trimmedBytes(*outage.title, " \t\r\n\v\f"); !kept.empty()) return std::string(kept);
  }
  return std::string(kOutageDefaultTitle);
}

OutageCoordinator::OutageCoordinator(base::Executor& main, std::shared_ptr<RuntimeConfigSource> source)
    : main_(main), source_(std::move(source)), alive_(std::make_shared<OutageCoordinator*>(this)) {}

void OutageCoordinator::start() {
  if (started_) return;
  started_ = true;
  std::weak_ptr<OutageCoordinator*> weak = alive_;
  main_.post([weak] {
    if (auto self = weak.lock()) (*self)->refresh();
  });
  schedulePoll();
}

void OutageCoordinator::schedulePoll() {
  std::weak_ptr<OutageCoordinator*> weak = alive_;
  main_.postAfter(kPollInterval, [weak] {
    auto self = weak.lock();
    if (!self) return;
    (*self)->refresh();
    (*self)->schedulePoll();
  });
}

void OutageCoordinator::refresh() {
  auto payload = source_->currentPayload();
  // An unchanged outage is not published again, so the blocker does not redraw.
  outage_.set(payload ? payload->outage : std::nullopt);
}

void OutageCoordinator::applicationDidBecomeActive() {
  if (!started_) return;
  std::weak_ptr<OutageCoordinator*> weak = alive_;
  source_->refresh([weak] {
    if (auto self = weak.lock()) (*self)->refresh();
  });
}

}  // namespace quarnel::shell
