// The project window's agent badge, through the program's own root: while a coding agent's run
// request is under way the toolbar shows who drives the application, and the badge goes when
// the request has its result.
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/projects/project_manager_view_presentation.hpp"
#include "app/projects/project_window.hpp"
#include "app/shell/testing/whole_application.hpp"

namespace quarnel::shell {
namespace {

// Takes the text of the first badge item in toolbar order. An empty optional means that no such
// item is there, so a badge with empty text would still count as shown.
std::optional<std::string> badgeOf(const projects::ProjectManagerViewPresentation& presentation) {
  for (const auto& item : presentation.toolbarItems())
    if (item.kind == projects::ToolbarItemKind::agentControlBadge) return item.text;
  return std::nullopt;
}

TEST_F(EngineRuns, TheToolbarShowsTheAgentThatDrivesTheApplicationWhileItsRequestRuns) {
  backend.addUser("ada@example.com", "correct horse", true);
  ApplicationServices app(engineInputs());
  // The sign-in call runs on its own thread so that this one stays free to serve the loop until
  // the account reads as authenticated; get() then joins it and rethrows whatever it threw.
  auto signIn = std::async(std::launch::async, [&] { app.account().auth().signIn("ada@example.com", "correct horse"); });
  ASSERT_TRUE(serveUntil([&] { return app.account().auth().isAuthenticatedObservable().value(); }));
  signIn.get();
  defineLoginEmulator();
  const fs::path shop = projects::currentProjectsRoot() / "Shop";
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("ada"), tapOn("Log in")}, 0);
  projects::Project project{base::Uuid::random(), "Shop", shop, {login}};
  app.projects().projectFiles().saveData(project.encoded(), shop / "metadata.json");
  projects::writeTestFolder(*login, shop, app.projects().projectFiles());
  auto window = app.makeWindow();
  window->shown();
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));
  auto& presentation = window->presentation();
  ASSERT_EQ(badgeOf(presentation), std::nullopt);

  std::vector<std::string> badges;
  // Collects a badge text when it differs from the last one collected. Notifications that find
  // none, "Claude Code", "Claude Code", none leave a single entry, and so would a badge that
  // vanished and came back with the same text.
  auto watching = presentation.observeChanges([&] {
    if (auto badge = badgeOf(presentation); badge && (badges.empty() || badges.back() != *badge)) badges.push_back(*badge);
  });
  auto file = requestLogInRun("cccccccc-3333-4444-8555-666677778888");
  ASSERT_TRUE(serveUntil([&] {
    auto result = core::AgentRunResult::read(file);
    return result && result->terminal();
  }));
  EXPECT_EQ(core::AgentRunResult::read(file)->status(), "passed") << base::readFile(file).value_or("");
  EXPECT_EQ(badges, (std::vector<std::string>{"Claude Code"}));
  // Waited for separately, since the result is read from a file and the toolbar may change a
  // little later.
  ASSERT_TRUE(serveUntil([&] { return !badgeOf(presentation); }));
  window->gone();
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
