// The feedback side every agent-bridge test stands on: a temporary home (the exchange folders
// live under it), a manual main loop and clock, an activity writer over idle sources, and the
// feedback center that writes the result envelopes. Tests derive from it beside
// ::testing::Test, so these are made before the test's own members and outlive them.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/credit_meter.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge::rig {

// The request the tests' result envelopes answer.
inline constexpr auto kRequest = "5d2c3f9e-1b7a-4c1e-9f00-3a6b1c2d4e5f";

// The result envelope written for request `id`; null when none was.
inline nlohmann::json envelopeJson(const std::string& id = kRequest) {
  auto text = base::readFile(core::AgentPaths::agentResultsDirectory() / (id + ".json"));
  return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

// The account's running total of credits spent, as a test sets it; nothing while unknown.
struct CountedCredits final : CreditMeter {
  std::optional<double> spent = 0.0;
  std::optional<double> creditsSpent() const override { return spent; }
};

struct FeedbackWorld {
  quarnel::testing::TemporaryHome home;
  quarnel::testing::ManualExecutor main;
  base::ManualClock clock{base::dateFromUnixSeconds(1'800'000'000)};
  IdleActivitySources sources;
  AgentActivityWriter activity{sources, clock, main};
  CountedCredits credits;
  AgentRunFeedbackCenter feedback{main, clock, activity, credits};
};

}  // namespace quarnel::agent_bridge::rig
