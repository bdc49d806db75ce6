// The suite membership menu and badges of a test column draw each suite's stored colour as
// every suite colour is read: the hex digits alone, six of them, anything else white.
#include "app/ui/qt/editor/editor_test_suites_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/projects/project_file_manager.hpp"
#include "app/suites/suite_service.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/qt/editor/editor_screen_rows.hpp"
#include "base/uuid.hpp"
#include "testing/instances/local_bus.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::qt {
namespace {

TEST(EditorTestSuitesModel, ASuitesStoredColourIsReadAsTheHexColourOfEverySuite) {
  quarnel::testing::TemporaryHome home;
  quarnel::testing::ManualExecutor main;
  // The bus lives in a folder below the temporary home, so the home is declared first and
  // destroyed last.
  quarnel::testing::LocalBus bus{home.root() / "bus"};
  suites::SuiteStorage storage{{}, {}};
  suites::SuiteService service{{&main, &storage, &bus.bus, [](auto, const auto&) {}, [] { return base::Date{}; }}};
  projects::ProjectFileManager files{[&] { return home.root() / "Projects"; }, nullptr};
  templates::UserDefinedInteractionManager library{[&] { return home.root() / "user"; }};
  auto viewModel = editor::DragDropViewModel::create(
      {.mainExecutor = &main, .files = &files, .suites = &service, .userDefinedManager = &library});
  EditorTestSuitesModel model(*viewModel);

  // The first three inputs differ in case, a leading # and surrounding whitespace, yet come out as
  // # plus six lowercase digits. F00 has only three digits and is not widened to ff0000: like the
  // empty string, it gives white.
  const struct {
    const char* stored;
    const char* drawn;
  } cases[] = {{"FF6B6B", "#ff6b6b"}, {"#FF6B6B", "#ff6b6b"}, {" 4ecdc4\n", "#4ecdc4"}, {"F00", "#ffffff"}, {"", "#ffffff"}};
  for (const auto& c : cases) {
    // A new suite takes its colour from the enum, so the raw text under test goes in through the
    // update that follows.
    auto suite = service.createSuite("Smoke", suites::SuiteColor::coral, std::nullopt);
    ASSERT_TRUE(suite);
    service.updateSuite(suite->id, std::nullopt, std::string(c.stored));
    // The random id is in no suite, and the menu lists the suite all the same.
    auto menu = model.menu(QString::fromStdString(base::Uuid::random().string()));
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0].value<SuiteMembershipRow>().colour.toStdString(), c.drawn) << c.stored;
    // Removing the suite leaves the next pass with one entry again, which the size check and
    // menu[0] count on.
    service.deleteSuite(suite->id, false, {}, {});
  }
}

}  // namespace
}  // namespace quarnel::ui::qt
