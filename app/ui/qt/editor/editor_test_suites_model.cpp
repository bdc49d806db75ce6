/*
 * Answers QML's questions about a test's suites from the view model's suite service, and passes
 * the clicks on to that service. The suite lists are not kept here: the menu and the badges are
 * built anew on every call, and the revision tells bindings when to call again. Ids arrive as
 * text, so a call first fetches the service and converts its ids; without a service or a usable id
 * it returns an empty list or does nothing. The methods that change suites leave the revision
 * alone, which moves only through the constructor's subscriptions.
 */
#include "app/ui/qt/editor/editor_test_suites_model.hpp"

#include <string>

#include "app/suites/suite_membership_controls.hpp"
#include "app/suites/suite_service.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "app/ui/qt/suites/suite_panels.hpp"

namespace quarnel::ui::qt {
namespace {

// The stored text read as every suite colour is: letters and digits only, six of them, else white.
QString colourOf(const suites::Suite& suite) { return suiteHexColour(suite.colorHex); }

}  // namespace

EditorTestSuitesModel::EditorTestSuitesModel(editor::DragDropViewModel& viewModel, QObject* parent)
    : QObject(parent), viewModel_(viewModel) {
  // A badge can be removed only while no test runs: the view model's changes tell a run's start
  // and end.
  subscriptions_.push_back(viewModel_.changes.subscribe([this](const auto&) { bump(); }));
  // The view model may have no suite service; then only its own changes move the revision.
  if (auto* service = viewModel_.suiteService()) {
    subscriptions_.push_back(service->suitesList.subscribe([this](const auto&) { bump(); }));
    subscriptions_.push_back(service->memberships.subscribe([this](const auto&) { bump(); }));
  }
}

EditorTestSuitesModel::~EditorTestSuitesModel() = default;

// The number itself means nothing, only that it differs from the last one. It is raised before the
// signal, because bindings read it again while the signal is being delivered.
void EditorTestSuitesModel::bump() {
  ++revision_;
  emit revisionChanged();
}

QVariantList EditorTestSuitesModel::menu(const QString& testId) const {
  QVariantList entries;
  auto* service = viewModel_.suiteService();
  auto id = uuidOf(testId);
  if (!service || !id) return entries;
  suites::SuiteMembershipMenu menu(*service, *id);
  // This case gives one row of kind "none" and not an empty list, so QML has a text to show. The
  // empty list is kept for a missing service or id.
  if (menu.showsNoSuitesText())
    return {QVariant::fromValue(SuiteMembershipRow{.kind = QStringLiteral("none"), .name = qs(suites::SuiteMembershipMenu::kNoSuitesText)})};
  auto entry = [](const suites::SuiteMembershipMenu::Entry& e) {
    return QVariant::fromValue(SuiteMembershipRow{.kind = QStringLiteral("entry"),
                                                  .suiteId = qs(e.suite.id),
                                                  .name = qs(e.suite.name),
                                                  .colour = colourOf(e.suite),
                                                  .member = e.member});
  };
  // A parent A with sub-suites B and C becomes one submenu row holding A, a divider, B and C; a
  // group that is no submenu becomes the plain entry A. The parent is repeated inside because the
  // submenu row sets no membership and only opens the list.
  for (const auto& group : menu.groups()) {
    if (!group.isSubmenu) {
      entries.push_back(entry(group.parent));
      continue;
    }
    QVariantList inside{entry(group.parent), QVariant::fromValue(SuiteMembershipRow{.kind = QStringLiteral("divider")})};
    for (const auto& sub : group.subSuites) inside.push_back(entry(sub));
    entries.push_back(QVariant::fromValue(SuiteMembershipRow{.kind = QStringLiteral("submenu"),
                                                             .suiteId = qs(group.parent.suite.id),
                                                             .name = qs(group.parent.suite.name),
                                                             .colour = colourOf(group.parent.suite),
                                                             .entries = inside}));
  }
  return entries;
}

void EditorTestSuitesModel::toggle(const QString& testId, const QString& suiteId, bool member) {
  auto* service = viewModel_.suiteService();
  auto test = uuidOf(testId);
  auto suiteUuid = uuidOf(suiteId);
  if (!service || !test || !suiteUuid) return;
  // The menu was drawn earlier, so its suite may be gone by the time an entry is chosen; the
  // choice then does nothing. The entry is rebuilt from the suite as it is now and the membership
  // the caller passes.
  auto suite = service->suite(*suiteUuid);
  if (!suite) return;
  suites::SuiteMembershipMenu(*service, *test).toggleMembership({*suite, member});
}

QVariantList EditorTestSuitesModel::badges(const QString& testId) const {
  QVariantList badges;
  auto* service = viewModel_.suiteService();
  auto id = uuidOf(testId);
  if (!service || !id) return badges;
  // No removal while a test runs: the run reads the memberships.
  suites::SuiteBadgesRow row(*service, *id, viewModel_.currentRunningTest == nullptr);
  // A badge without a parent name gets an empty string, so the field has the same type in every
  // row.
  for (const auto& badge : row.badges())
    badges.push_back(QVariant::fromValue(SuiteBadgeRow{.suiteId = qs(badge.suite.id),
                                                       .name = qs(badge.suite.name),
                                                       .parentName = badge.parentName ? qs(*badge.parentName) : QString(),
                                                       .colour = colourOf(badge.suite),
                                                       .removable = badge.removable}));
  return badges;
}

void EditorTestSuitesModel::selectBadge(const QString& suiteId) {
  auto* service = viewModel_.suiteService();
  // The selection belongs to the service, so whatever else observes it follows the click too.
  if (auto id = uuidOf(suiteId); service && id) service->selectedSuiteId.set(*id);
}

void EditorTestSuitesModel::removeBadge(const QString& testId, const QString& suiteId) {
  auto* service = viewModel_.suiteService();
  auto test = uuidOf(testId);
  auto suite = uuidOf(suiteId);
  if (service && test && suite) service->removeTestFromSuite(*test, *suite);
}

}  // namespace quarnel::ui::qt
