#include "app/agent_bridge/agent_project_loading.hpp"

#include <algorithm>

#include "app/projects/window_services.hpp"
#include "base/executor.hpp"

namespace quarnel::agent_bridge {

AgentProjectLoading::AgentProjectLoading(Inputs inputs) : inputs_(std::move(inputs)) {}

AgentProjectLoading::~AgentProjectLoading() { lifetime_.end(); }

bool AgentProjectLoading::tryLoad(Waiting& load) {
  auto& files = inputs_.files;
  if (files.projectLoader) {
    files.projectLoader(load.name, std::move(load.done));
    return true;
  }
  if (!inputs_.windowMade || !inputs_.windowMade()) {
    load.done(true);
    return true;
  }
  const bool gateHolds = inputs_.gateFinding && inputs_.gateFinding().has_value();
  if ((inputs_.shutDown && inputs_.shutDown()) || load.expired || gateHolds) {
    load.done(false);
    return true;
  }
  return false;
}

void AgentProjectLoading::load(std::string name, std::function<void(bool)> done) {
  Waiting load{nextId_++, std::move(name), std::move(done)};
  if (tryLoad(load)) return;
  const auto id = load.id;
  waiting_.push_back(std::move(load));
  // The limit of the wait: a timer, the one wait here that is for the clock.
  inputs_.main.postAfter(kLoaderWait, [this, alive = lifetime_.watch(), id] {
    if (!alive) return;
    auto found = std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& each) { return each.id == id; });
    if (found == waiting_.end()) return;
    found->expired = true;
    conditionsChanged();
  });
}

void AgentProjectLoading::conditionsChanged() {
  // A load handed on may install or change what the others wait for: each is taken out first.
  auto loads = std::move(waiting_);
  waiting_.clear();
  for (auto& load : loads) {
    if (!tryLoad(load)) waiting_.push_back(std::move(load));
  }
}

}  // namespace quarnel::agent_bridge
