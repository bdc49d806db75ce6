// The editor's sheets refuse to start without the inputs they cannot work without, naming the
// one that is missing, rather than assuming a value for it or failing on first use.
#include "app/ui/qt/editor/editor_sheets_model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/model/pointer_interactions.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/qt/tests/test_application.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/user_defaults.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::qt {
namespace {

TEST(EditorSheetsModel, WithoutThePlatformConstructionFailsNamingIt) {
  try {
    EditorSheetsModel sheets(EditorSheetsModel::Services{});
    FAIL() << "the sheets started without the open project's platform";
  } catch (const Error& failure) {
    EXPECT_NE(std::string(failure.what()).find("platform"), std::string::npos) << failure.what();
  }
}

// Every input the sheets need, each there unless a case takes it away.
struct Inputs {
  quarnel::testing::TemporaryHome home;
  quarnel::testing::ManualExecutor main;
  base::SystemClock clock;
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};
  templates::UserDefinedInteractionManager library{[this] { return home.root() / "user"; }};
  std::shared_ptr<editor::DragDropViewModel> viewModel =
      editor::DragDropViewModel::create({.mainExecutor = &main, .files = &files, .userDefinedManager = &library});

  EditorSheetsModel::Services services() {
    return {.viewModel = viewModel.get(),
            .mainExecutor = &main,
            .clock = &clock,
            .platform = [] { return inference::InferencePlatform::android; }};
  }
};

TEST(EditorSheetsModel, WithoutEachRequiredInputConstructionFailsNamingIt) {
  struct Case {
    const char* missing;
    std::function<void(EditorSheetsModel::Services&)> takeAway;
    const char* named;
  };
  const Case cases[] = {
      {"platform", [](auto& s) { s.platform = nullptr; }, "platform"},
      {"view model", [](auto& s) { s.viewModel = nullptr; }, "view model"},
      {"main executor", [](auto& s) { s.mainExecutor = nullptr; }, "main loop"},
      {"clock", [](auto& s) { s.clock = nullptr; }, "clock"},
  };
  Inputs inputs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    auto services = inputs.services();
    c.takeAway(services);
    try {
      EditorSheetsModel sheets(std::move(services));
      ADD_FAILURE() << "the sheets started without the " << c.missing;
    } catch (const Error& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.named), std::string::npos) << failure.what();
    }
  }
  EXPECT_NO_THROW(EditorSheetsModel sheets(inputs.services()));
}

// The sheets belong to the editor screen. When it leaves the window (its project closed, or
// another instance's sign-out reached this one) while they are up, none of them shows over the
// next project, and what they still hold saves nothing there.
TEST(EditorSheetsModel, TheScreenGoingAwayClosesEverySheetAndNoneOfThemSavesLater) {
  testApplication();
  Inputs inputs;
  quarnel::testing::ManualExecutor background;
  base::UserDefaults defaults(inputs.home.root() / "defaults.json");
  auto& viewModel = *inputs.viewModel;
  const auto projectAt = [&](const std::string& name) {
    auto folder = inputs.home.root() / "Projects" / name;
    std::filesystem::create_directories(folder);
    return projects::Project{base::Uuid::random(), name, folder, {}};
  };
  viewModel.currentProject = projectAt("First");
  auto tapping = std::make_shared<model::TapInteraction>();
  tapping->setPrompt("Pay");
  auto step = model::ToolboxItem::make("Pay", tapping);
  auto test = model::Test::make(base::Uuid::random(), "Checkout", {step}, 0);
  viewModel.tests.push_back(test);

  editor::EditorScreen screen({.mainExecutor = &inputs.main, .background = &background,
                               .viewModel = inputs.viewModel, .defaults = &defaults});
  EditorSheetsModel sheets(inputs.services());
  sheets.followEditRequests(screen);

  const auto testId = QString::fromStdString(test->id().string());
  ASSERT_TRUE(sheets.openStep(testId, QString::fromStdString(step->id().string())));
  ASSERT_TRUE(sheets.openEditTest(testId));
  sheets.setEditTestText("name", "Renamed in the first project");
  ASSERT_TRUE(sheets.openSaveAsTemplate(testId));
  sheets.setTemplateName("The first user's template");

  screen.disappeared();
  for (const auto& entry : sheets.overlays()) {
    const auto sheet = entry.toMap();
    EXPECT_FALSE(sheet["shown"].toBool()) << sheet["kind"].toString().toStdString();
  }
  EXPECT_FALSE(sheets.stepEditor().shown);
  EXPECT_TRUE(sheets.editTest().name.isEmpty());
  EXPECT_TRUE(sheets.saveAsTemplate().name.isEmpty());

  // The next project opens in the same window: a save the old sheets still send reaches nothing.
  viewModel.currentProject = projectAt("Second");
  sheets.saveEditTest();
  sheets.saveTemplate();
  EXPECT_EQ(test->name(), "Checkout");
  EXPECT_TRUE(inputs.library.templates().empty());
}

}  // namespace
}  // namespace quarnel::ui::qt
