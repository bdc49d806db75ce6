// What the root hands an agent's exploration: the window's device preview is how it finds the
// automation engine, so without a shown preview the request fails before anything is asked.
#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shell/testing/whole_application.hpp"
#include "core/agent_paths.hpp"
#include "core/explore_request.hpp"

namespace quarnel::shell {
namespace {

nlohmann::json readJson(const fs::path& file) {
  auto text = base::readFile(file);
  if (!text) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json::object() : parsed;
}

class ExploreRoot : public EngineRuns {
 protected:
  // Writes the request and answers its envelope once `until` holds for it (or the last one read
  // after 30 s).
  nlohmann::json explore(const std::string& requestId, const std::function<bool(const nlohmann::json&)>& until) {
    core::AgentExploreRequest request;
    request.requestId = requestId;
    request.projectName = "Shop";
    request.goal = "Log in as ada";
    request.clientName = "claude-code";
    request.write();
    const auto file = core::AgentRunResult::fileURL(requestId);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    serveUntil([&] { return until(readJson(file)) || std::chrono::steady_clock::now() > giveUp; });
    return readJson(file);
  }
  nlohmann::json explore(const std::string& requestId) {
    return explore(requestId, [](const nlohmann::json& envelope) { return envelope.value("terminal", false); });
  }
};

// With the editor ready but no preview handing out its command center, and again once a preview
// has gone (its provider answers none), the request fails with the engine's text. A shown
// preview's provider lets the request past that check.
TEST_F(ExploreRoot, ARequestNeedsTheCommandCenterOfAShownPreview) {
  ApplicationServices app(engineInputs());
  signInAsTheAccountPanelDoes(app);
  writeLogInProject(app);
  auto window = app.makeWindow();
  window->shown();
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));
  const std::string unbound = "No automation engine is bound for the current platform.";

  auto none = explore("cdcdcdcd-1111-4222-8333-444455556666");
  EXPECT_EQ(none.value("status", ""), "error") << none.dump(2);
  EXPECT_EQ(none.value("message", ""), unbound) << none.dump(2);

  auto& configuration = app.platform().configuration();
  loop->post([&] { configuration.currentCommandCenterProvider = [] { return nullptr; }; });
  auto gone = explore("cdcdcdcd-1111-4222-8333-444455556667");
  EXPECT_EQ(gone.value("message", ""), unbound) << gone.dump(2);

  loop->post([&] {
    configuration.currentCommandCenterProvider = [&app] { return &app.engine().commandCenter(); };
  });
  // Past the check, the goal is decomposed (or the request ends on another ground).
  auto shown = explore("cdcdcdcd-1111-4222-8333-444455556668", [](const nlohmann::json& envelope) {
    return envelope.value("terminal", false) || envelope.dump().find("Decomposing the goal map") != std::string::npos;
  });
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.value("message", ""), unbound) << shown.dump(2);
  window->gone();
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
