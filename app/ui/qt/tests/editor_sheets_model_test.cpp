// The editor's sheets refuse to start without the inputs they cannot work without, naming the
// one that is missing, rather than assuming a value for it or failing on first use.
#include "app/ui/qt/editor/editor_sheets_model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/projects/project_file_manager.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"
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

}  // namespace
}  // namespace quarnel::ui::qt
