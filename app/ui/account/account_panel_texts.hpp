// The account panel's own words: its title, the signed-in card, the support, agent and usage
// cards and signing out. The support address and the account's address are data, not words.
#pragma once

#include <string_view>

namespace quarnel::ui::account {

struct AccountPanelTexts {
  static constexpr std::string_view title = "Account";
  static constexpr std::string_view signedInAs = "Signed in as";
  static constexpr std::string_view loadingEmail = "Loading...";
  static constexpr std::string_view accountActive = "Account Active";
  static constexpr std::string_view supportTitle = "Contact Support";
  static constexpr std::string_view supportMessage =
      "Questions, bug reports, or feature requests? Reach the Quarnel team directly.";
  static constexpr std::string_view agentsTitle = "Agent Integration";
  static constexpr std::string_view agentsMessage =
      "Generate and run Quarnel tests directly from Cursor, Claude Code, OpenAI Codex, and other coding agents.";
  static constexpr std::string_view configure = "Configure";
  static constexpr std::string_view usageTitle = "AI Usage";
  static constexpr std::string_view usageMessage = "The credits your test runs used, across all of your projects.";
  static constexpr std::string_view viewUsage = "View Usage";
  static constexpr std::string_view signOut = "Sign Out";
};

}  // namespace quarnel::ui::account
