/*
 * Drives the dialog without any drawing, through a presenter that owns the shown flag and logs
 * each opened name. The tests cover the menu's order, the disabled state with nothing chosen, and
 * the order of handing over the name and closing.
 */
#include "app/projects/open_project_dialog.hpp"

#include <gtest/gtest.h>

namespace quarnel::projects {
namespace {

struct Presenter {
  base::Observable<bool> isPresented{true};
  std::vector<std::string> events;

  OpenProjectDialog dialog(std::vector<std::string> projects) {
    return OpenProjectDialog(FlagBinding::to(isPresented), std::move(projects), [this](const std::string& name) {
      // Notes the flag at the moment of the call, which is how a test sees whether the handler ran
      // before the dialog closed.
      events.push_back("open " + name + (isPresented.value() ? " (still shown)" : " (closed)"));
    });
  }
};

TEST(OpenProjectDialogMenu, ListsChooseThenTheNamesSorted) {
  Presenter presenter;
  auto dialog = presenter.dialog({"shop", "Banking", "alpha", "Zoo"});
  std::vector<OpenProjectDialog::MenuEntry> want{
      {"Choose...", ""}, {"Banking", "Banking"}, {"Zoo", "Zoo"}, {"alpha", "alpha"}, {"shop", "shop"}};
  EXPECT_EQ(dialog.menuEntries(), want);
  EXPECT_TRUE(dialog.selectedProject().empty());
  EXPECT_FALSE(dialog.isOpenEnabled());
}

TEST(OpenProjectDialogMenu, NoProjectsLeaveOnlyChooseAndOpenDoesNothing) {
  Presenter presenter;
  auto dialog = presenter.dialog({});
  EXPECT_EQ(dialog.menuEntries(), (std::vector<OpenProjectDialog::MenuEntry>{{"Choose...", ""}}));
  dialog.open();
  EXPECT_TRUE(presenter.events.empty());
  EXPECT_TRUE(presenter.isPresented.value());
}

TEST(OpenProjectDialogActions, OpenHandsOverTheExactNameBeforeClosing) {
  Presenter presenter;
  // The two names differ only by a trailing space, so trimming anywhere would open the wrong
  // project.
  auto dialog = presenter.dialog({"Shop ", "Shop"});
  dialog.select("Shop ");
  ASSERT_TRUE(dialog.isOpenEnabled());
  dialog.open();
  EXPECT_EQ(presenter.events, std::vector<std::string>{"open Shop  (still shown)"});
  EXPECT_FALSE(presenter.isPresented.value());
}

TEST(OpenProjectDialogActions, ChoosingChooseAgainClearsAndCancelOnlyCloses) {
  Presenter presenter;
  auto dialog = presenter.dialog({"Shop"});
  dialog.select("Shop");
  // The first entry stores the empty text, so picking it undoes the earlier choice.
  dialog.select(dialog.menuEntries().front().selection);
  EXPECT_FALSE(dialog.isOpenEnabled());
  // With the choice cleared this must neither call the handler nor close the dialog.
  dialog.open();
  EXPECT_TRUE(presenter.isPresented.value());

  dialog.cancel();
  EXPECT_FALSE(presenter.isPresented.value());
  EXPECT_TRUE(presenter.events.empty());
}

}  // namespace
}  // namespace quarnel::projects
