// What the window's authoring of tests takes of the session loop an agent's explore request
// runs through: the planner, the goal road through the launcher, the engine's execution-stack
// hook and the session-wide extraction.
//
// Threads: the planner, the goal road and the extraction are called on the session's worker
// and block it; the stack hook is swapped from the main loop and only posts.
#pragma once

#include <functional>
#include <vector>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "core/target_platform.hpp"

namespace quarnel::exploration {
class AuthoringSessionTracker;
}

namespace quarnel::agent_bridge {

struct WindowAuthoring {
  exploration::AuthoringSessionTracker& tracker;
  ExplorePlanner& planner;
  GoalAuthoring& authoring;
  std::function<void(ExecutionStackCallback)> linkExecutionStack;
  // Does nothing until the agent services made their runner (the extractor reports to their
  // workspace context).
  std::function<void(const std::vector<model::TestPtr>&, core::TargetPlatform)> extractSessionTemplates;
};

}  // namespace quarnel::agent_bridge
