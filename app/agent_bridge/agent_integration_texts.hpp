// The coding-agent setup modal's own words: choosing agents, setting them up, and what to try
// once they are. Each agent's name and state come from the integration itself.
#pragma once

#include <string_view>

namespace quarnel::agent_bridge {

struct AgentIntegrationTexts {
  static constexpr std::string_view title = "Connect Agents";
  static constexpr std::string_view explanation =
      "Quarnel ships an MCP server that lets coding agents create and run UI tests directly. Pick which agents to wire "
      "up \u2014 each gets a single config entry pointing at the bundled helper.";
  static constexpr std::string_view cancel = "Cancel";
  static constexpr std::string_view setUpSelected = "Set Up Selected";
  static constexpr std::string_view settingUp = "Setting Up";
  static constexpr std::string_view tryPrompt = "Open any project in your agent and try:";
  static constexpr std::string_view setUpMore = "Set Up More";
  static constexpr std::string_view done = "Done";
  static constexpr std::string_view allSet = "All Set";
  static constexpr std::string_view setupIssues = "Setup Issues";
  // The prompt to try, after tryPrompt.
  static constexpr std::string_view tryExample = "\"Create and run a Quarnel login test.\"";
};

}  // namespace quarnel::agent_bridge
