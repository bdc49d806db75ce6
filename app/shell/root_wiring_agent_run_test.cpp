// What a person and the agent see of an agent's run, through the program's own root: while a
// coding agent's run request is under way the window's toolbar shows who drives the
// application (the badge goes when the request has its result), and the activity snapshot the
// agent reads says that the scheduler executes and which device the preview has selected. The
// workspace context the agent reads names the application's version.
#include <optional>
#include <string>
#include <vector>

#include "app/injection/preview_connection_view_model.hpp"
#include "app/projects/project_manager_view_presentation.hpp"
#include "app/projects/project_window.hpp"
#include "app/shell/testing/whole_application.hpp"
#include "app/environment/quarnel_config.hpp"
#include "core/activity_snapshot.hpp"
#include "core/agent_paths.hpp"
#include "core/context_snapshot.hpp"

namespace quarnel::shell {
namespace {

// Gives back an empty optional when no toolbar item is of the badge kind, which lets the test
// below wait for the badge's absence as well as compare its text.
std::optional<std::string> badgeOf(const projects::ProjectManagerViewPresentation& presentation) {
  for (const auto& item : presentation.toolbarItems())
    if (item.kind == projects::ToolbarItemKind::agentControlBadge) return item.text;
  return std::nullopt;
}

TEST_F(EngineRuns, TheToolbarShowsTheAgentThatDrivesTheApplicationWhileItsRequestRuns) {
  ApplicationServices app(engineInputs());
  signInAsTheAccountPanelDoes(app);
  defineLoginEmulator();
  writeLogInProject(app);
  auto window = app.makeWindow();
  window->shown();
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));
  auto& presentation = window->presentation();
  // The baseline before any request exists: a badge collected later therefore appeared after this
  // point.
  ASSERT_EQ(badgeOf(presentation), std::nullopt);

  std::vector<std::string> badges;
  // The badge may come and go while the loop is served, so changes are observed rather than the
  // toolbar read once. The list is declared before the subscription and so outlives it, as the
  // callback holds it by reference.
  auto watching = presentation.observeChanges([&] {
    if (auto badge = badgeOf(presentation); badge && (badges.empty() || badges.back() != *badge)) badges.push_back(*badge);
  });
  auto file = requestLogInRun("cccccccc-3333-4444-8555-666677778888");
  // An absent or unreadable result and one still in progress both keep the loop going; a terminal
  // one ends the wait whether the run passed or not, so the status is checked next.
  ASSERT_TRUE(serveUntil([&] {
    auto result = core::AgentRunResult::read(file);
    return result && result->terminal();
  }));
  EXPECT_EQ(core::AgentRunResult::read(file)->status(), "passed") << base::readFile(file).value_or("");
  EXPECT_EQ(badges, (std::vector<std::string>{"Claude Code"}));
  ASSERT_TRUE(serveUntil([&] { return !badgeOf(presentation); }));
  window->gone();
  app.shutDown();
}

TEST_F(EngineRuns, TheActivitySnapshotShowsTheBusySchedulerAndThePreviewsDeviceDuringAnAgentsRun) {
  ApplicationServices app(engineInputs());
  const auto avd = defineLoginEmulator();
  writeLogInProject(app);
  // The platform and the selected AVD are both set before the agent services start; the device
  // expected in the busy snapshot further down is this pair, "android" and the AVD's name.
  app.platform().configuration().setCurrentPlatform(platform::TargetPlatform::android);
  app.engine().previewConnection().selectedAVDName.set(avd);
  auto window = app.makeWindow();
  window->shown();
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));
  auto idle = core::AgentActivity::read();
  ASSERT_TRUE(idle);
  EXPECT_FALSE(idle->schedulerBusy);

  auto file = requestLogInRun("dddddddd-4444-4555-8666-777788889999");
  std::optional<core::AgentActivity> busy;
  // The wait for the result doubles as the sampler: each pass reads the snapshot first and keeps
  // it if the scheduler is busy. Idle snapshots don't overwrite it, so idle, busy, busy, idle
  // leaves the second busy one for the checks after the run.
  ASSERT_TRUE(serveUntil([&] {
    if (auto snapshot = core::AgentActivity::read(); snapshot && snapshot->schedulerBusy) busy = snapshot;
    auto result = core::AgentRunResult::read(file);
    return result && result->terminal();
  }));
  EXPECT_EQ(core::AgentRunResult::read(file)->status(), "passed") << base::readFile(file).value_or("");
  // Fails here if the run ended without a busy snapshot being sampled, before the optional is
  // dereferenced.
  ASSERT_TRUE(busy) << "no snapshot of the run said that the scheduler executes";
  ASSERT_TRUE(busy->device);
  EXPECT_EQ(busy->device->platform, "android");
  EXPECT_EQ(busy->device->name, avd);
  window->gone();
  app.shutDown();
}

TEST_F(EngineRuns, TheWorkspaceContextNamesTheApplicationsVersion) {
  ApplicationServices app(engineInputs());
  app.startAgentServices();
  std::optional<core::AgentContext> context;
  // The context file may not exist yet right after the services start, so each pass reads it
  // afresh until one read succeeds.
  ASSERT_TRUE(serveUntil([&] {
    context = core::AgentContext::read(core::AgentPaths::agentContextFile());
    return context.has_value();
  }));
  // The expected version comes from the bundle of this same process, so the test holds no number
  // of its own; a missing key fails at the assertion instead of reaching the comparison.
  const auto version = environment::ApplicationBundle::main().info("CFBundleShortVersionString");
  ASSERT_TRUE(version);
  EXPECT_EQ(context->appVersion, version);
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
