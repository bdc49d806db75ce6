/*
 * Turns the state of the two gates into the content the window shows and reports the first passing
 * of each. A change in either model runs update(), which recomputes the content from the current
 * values of both, and then milestone(), which consults a stored key so that an event goes out
 * once. Outgoing actions pass through the seams, and an unset seam is skipped.
 */
#include "app/shell/main_window.hpp"

#include <utility>

#include "app/environment/quarnel_config.hpp"
#include "app/shell/app_update.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "app/shell/permissions.hpp"

namespace quarnel::shell {

MainWindowContent mainWindowContent(bool allSatisfied, bool localNetworkGranted) {
  if (!allSatisfied) return MainWindowContent::requirementsGate;
  if (!localNetworkGranted) return MainWindowContent::permissionsGate;
  return MainWindowContent::projects;
}

std::string versionInfoText(const environment::ApplicationBundle& bundle) {
  auto shortVersion = bundle.info("CFBundleShortVersionString");
  auto build = bundle.info("CFBundleVersion");
  // The two parts fall back separately: with no short version and build "57" the text is "Quarnel
  // ? (build 57)".
  return "Quarnel " + shortVersion.value_or("?") + " (build " +
         (build ? std::to_string(AppVersion::parseBuild(*build)) : std::string("?")) + ")";
}

MainWindowRoot::MainWindowRoot(MinimumRequirementsManager& requirements, PermissionsManager& permissions,
                               base::UserDefaults defaults, Seams seams)
    : requirements_(requirements), permissions_(permissions), defaults_(std::move(defaults)), seams_(std::move(seams)) {
  update();
  // Subscriptions hear only later changes, so a gate passed before the window appeared
  // reports nothing.
  requirementsSubscription_ = requirements_.allSatisfied().subscribe([this](bool satisfied) {
    // Comes before the milestone, so the content has already moved on when the event is sent.
    update();
    if (satisfied) milestone(kRequirementsKey, "min_requirements_satisfied");
  });
  permissionsSubscription_ = permissions_.localNetworkGranted().subscribe([this](bool granted) {
    update();
    if (granted) milestone(kPermissionsKey, "permissions_granted");
  });
}

void MainWindowRoot::update() {
  content_.set(mainWindowContent(requirements_.allSatisfied().value(), permissions_.localNetworkGranted().value()));
}

void MainWindowRoot::milestone(std::string_view key, const char* event) {
  if (defaults_.boolean(key).value_or(false)) return;
  try {
    // Stored before sending: if the process ends in between, the event is lost rather than sent
    // twice. The key is also set when no `track` seam is given.
    defaults_.setBoolean(key, true);
  } catch (const std::exception&) {
    // Unwritable settings: sending anyway could repeat the event at every launch.
    return;
  }
  if (seams_.track) seams_.track(event);
}

std::string_view trackedViewName(TrackedView view) {
  switch (view) {
    case TrackedView::requirementsGate: return "min_requirements_gate";
    case TrackedView::permissionsGate: return "permissions_gate";
    case TrackedView::updateBlocker: break;
  }
  return "app_update_blocker";
}

void MainWindowRoot::viewShown(TrackedView view) {
  if (seams_.trackView) seams_.trackView(trackedViewName(view));
}

void MainWindowRoot::openNewInstance() {
  if (seams_.openNewInstance) seams_.openNewInstance();
}

}  // namespace quarnel::shell
