#include "app/projects/project_window.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/instances/project_presence_registry.hpp"
#include "app/projects/testing/project_fixtures.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "app/projects/project_file_manager.hpp"
#include "base/clock.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;

// One whole window of one instance over real project folders: the screen, its hooks and the
// handlers, with in-process peers of the process-wide services and a real presence registry.
class WholeProjectWindow : public ::testing::Test, protected internal::WindowServicePeers {
 protected:
  std::unique_ptr<ProjectWindow> makeWindow() {
    ProjectWindowServices services = windowServices(clock);
    services.model.presence = &presence;
    ProjectWindowPeers screen;
    screen.isAuthenticated = &isAuthenticated;
    return std::make_unique<ProjectWindow>(services, editor, screen);
  }

  fs::path writeProject(const std::string& name) {
    return internal::writeProjectFolder(files, currentProjectsRoot(), name, {internal::nestedTest("Log in", 1)});
  }

  // Through the open-project popover, as the user does.
  void openThroughTheDialog(ProjectWindow& window, const std::string& name) {
    window.presentation().showOpenProjectDialog();
    auto* dialog = window.presentation().openProjectDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->select(name);
    dialog->open();
    ASSERT_TRUE(main.runUntil([&] { return window.viewModel()->project.value().has_value(); }));
  }

  testing::TemporaryHome home;
  base::ManualClock clock{base::Date{} + std::chrono::hours(24 * 365 * 30)};
  fs::path baseRoot = home.dataHome() / "Quarnel";
  testing::TestInstance instance{baseRoot, clock};
  instances::ProjectPresenceRegistry presence{baseRoot, instance.identity, instance.bus, [] { return true; }, clock};
  base::Observable<bool> isAuthenticated{false};
  std::shared_ptr<internal::RecordingEditor> editor = std::make_shared<internal::RecordingEditor>();
};

TEST_F(WholeProjectWindow, SignInOpenWorkSignOutAndGo) {
  fs::path shop = writeProject("Shop");
  auto window = makeWindow();
  auto& screen = window->presentation();

  window->shown();
  EXPECT_EQ(templateLoads, 1);
  EXPECT_EQ(monitor.starts, 1);
  EXPECT_EQ(importer.watchStarts, 1);
  EXPECT_EQ(runRequestWatcher.editorProvider(), editor);
  EXPECT_TRUE(window->viewModel()->isAutoLoadEnabled.value());
  EXPECT_EQ(screen.face(), ProjectWindowFace::signInLanding);
  EXPECT_TRUE(scheduler.projectsSet.empty());  // showing the window is not a project change

  isAuthenticated.set(true);
  EXPECT_TRUE(window->viewModel()->availableProjects.value().contains("Shop"));
  EXPECT_EQ(templateLoads, 2);
  EXPECT_EQ(screen.face(), ProjectWindowFace::actionsLanding);

  openThroughTheDialog(*window, "Shop");
  EXPECT_EQ(screen.face(), ProjectWindowFace::projectScreen);
  EXPECT_EQ(captureResets, 1);
  EXPECT_EQ(scheduler.projectsSet, (std::vector<std::optional<fs::path>>{shop}));
  EXPECT_EQ(monitor.clearedPrompts, std::vector<std::string>{"Shop"});
  EXPECT_EQ(fileWatcher.elections, 2);
  EXPECT_EQ(fileWatcher.projectLookup(), (std::pair<std::string, fs::path>{"Shop", shop}));
  EXPECT_EQ(scheduler.executor().testProvider(), editor->tests);
  ASSERT_TRUE(presence.boundProjectPath());

  // The scheduler modal's run action reaches the scheduler in a task of its own.
  ScheduleEvent nightly;
  nightly.name = "Nightly";
  screen.runScheduleEvent(nightly);
  EXPECT_TRUE(scheduler.eventsRunNow.empty());
  main.runDue();
  EXPECT_EQ(scheduler.eventsRunNow, std::vector<ScheduleEvent>{nightly});

  // Signing out with the account panel open closes the project, points the scheduler at no
  // project and closes the panel.
  screen.showAccountPanel();
  isAuthenticated.set(false);
  EXPECT_FALSE(window->viewModel()->project.value());
  EXPECT_FALSE(editor->currentProject);
  EXPECT_FALSE(screen.isAccountModalPresented.value());
  EXPECT_EQ(scheduler.projectsSet.back(), std::nullopt);
  EXPECT_EQ(captureResets, 2);
  EXPECT_EQ(templateLoads, 3);
  EXPECT_EQ(screen.face(), ProjectWindowFace::signInLanding);

  isAuthenticated.set(true);
  openThroughTheDialog(*window, "Shop");
  ASSERT_TRUE(presence.boundProjectPath());
  window->gone();
  EXPECT_FALSE(presence.boundProjectPath());
  EXPECT_TRUE(window->viewModel()->project.value());  // the window keeps its project as it goes

  // The teardown ran once: neither the hooks nor destroying the window end a presence again.
  presence.registerProject(shop, window->viewModel()->projectPresenceWindowSessionId());
  isAuthenticated.set(false);
  EXPECT_TRUE(window->viewModel()->project.value());
  window.reset();
  EXPECT_TRUE(presence.boundProjectPath());
}

TEST_F(WholeProjectWindow, AWindowDestroyedWhileShownEndsItsPresence) {
  writeProject("Shop");
  isAuthenticated.set(true);
  auto window = makeWindow();
  window->shown();
  openThroughTheDialog(*window, "Shop");
  ASSERT_TRUE(presence.boundProjectPath());
  window.reset();
  EXPECT_FALSE(presence.boundProjectPath());
}

}  // namespace
}  // namespace quarnel::projects
