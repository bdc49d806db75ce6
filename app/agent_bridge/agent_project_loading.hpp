// Opens the project of an agent's request in the window. A window made but still behind its
// gates installs the project loader only when its project screen shows, which a program started
// for an agent reaches after it has taken the request. The request waits for that (a minute at
// most, then the project could not be loaded) instead of running without its project; a graph
// without a window goes on at once. The wait is for the events that end it, not a poll: the
// loader's installation, a change of the requirements the gate checks (a gate that has found a
// tool missing will not pass by itself: the wait ends, and the resolver answers with the gate's
// finding) and the program's shut-down.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/lifetime.hpp"

namespace quarnel::base {
class Executor;
}
namespace quarnel::projects {
class TriggerFileWatch;
}

namespace quarnel::agent_bridge {

class AgentProjectLoading {
 public:
  static constexpr std::chrono::minutes kLoaderWait{1};

  struct Inputs {
    projects::TriggerFileWatch& files;
    base::Executor& main;
    std::function<bool()> windowMade;
    std::function<bool()> shutDown;
    // The requirements gate's finding, or none while nothing is missing (absent: no gate).
    std::function<std::optional<std::string>()> gateFinding;
  };

  explicit AgentProjectLoading(Inputs inputs);
  ~AgentProjectLoading();
  AgentProjectLoading(const AgentProjectLoading&) = delete;
  AgentProjectLoading& operator=(const AgentProjectLoading&) = delete;

  // On the main executor. `done(true)` once the named project is open in the window.
  void load(std::string name, std::function<void(bool)> done);
  // Something a waiting load depends on changed (the loader, the gate, the shut-down): the
  // waiting loads are looked at again. On the main executor.
  void conditionsChanged();

 private:
  struct Waiting {
    std::uint64_t id;
    std::string name;
    std::function<void(bool)> done;
    bool expired = false;
  };
  // True when the load ended (went to the loader or failed).
  bool tryLoad(Waiting& load);

  Inputs inputs_;
  std::vector<Waiting> waiting_;
  std::uint64_t nextId_ = 0;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::agent_bridge
