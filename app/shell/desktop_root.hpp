// The desktop program's composition root: the process-wide services (ApplicationServices),
// then the window's side of the graph over them — the live touches the preview draws, the
// requirement and local-network gates, the runtime configuration's update and outage
// coordinators with the update launcher and its installer, the main window's root, the
// project window and the answer to a second launch. The program's Qt side hands in only what
// it alone has (the main loop, the desktop's opener and clipboard, the update feed's reader,
// how to end the loop) and draws what this made.
//
// Made in that order; shutDown() stops the second-launch answer, the window's presence and
// then the services in their shut-down order; the members then go in the reverse order of
// their making. Main executor only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/multi_instance_coordinator.hpp"
#include "app/shell/editor_port.hpp"
#include "app/shell/update_launcher.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/held_key.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::projects {
class ProjectWindow;
}  // namespace quarnel::projects

namespace quarnel::shell {

class AppUpdateCoordinator;
class ApplicationServices;
class MainWindowRoot;
class MinimumRequirementsManager;
class OutageCoordinator;
class PermissionsManager;
class RuntimeConfigSource;
class TouchIndicatorPublisher;

// What only the program's toolkit side has.
struct DesktopInputs {
  std::shared_ptr<base::Executor> mainExecutor;
  // Makes the process's one test editor; required.
  EditorFactory makeEditor;
  // The desktop's opener and clipboard; required.
  std::function<void(const std::string& url)> openUrl;
  std::function<void(const std::string& text)> copyText;
  // Reads the update feed's document; required.
  UpdateFeedParser parseFeed;
  // Ends the main loop, as closing the last window does; required.
  std::function<void()> quit;
  // Shows a refused second instance why it ends, in a window of its own (no main window
  // exists yet), and returns once the person dismissed it; required.
  instances::FilesystemLocalityPrecheck::AlertPresenter presentAlert;
  // Brings the main window to the front and gives it the keyboard, as a second launch of the
  // program does to the primary instance; required.
  std::function<void()> bringToFront;
  // Runs the main loop's pending work for a while inside a task (a nested event loop), so the
  // device binding's wait sees the preview's first frame arrive; required.
  std::function<void(std::chrono::nanoseconds)> pauseForPreview;
  // The stop key (Escape) as the program's own windows see it: pressed, released, or their
  // keyboard gone to another program; required.
  std::shared_ptr<const base::WindowKeyState> windowKeys;
  // Pixels a point of the tile grids the engine composes (ApplicationInputs): the primary
  // screen's, through backingScaleFactorOf; required.
  std::optional<double> backingScaleFactor;
  // Called with each launch step's name as it starts; none traces nothing.
  std::function<void(const std::string& step)> trace;
  // Where the launch tasks go (ApplicationInputs::runAfterLaunch); none: the main loop.
  std::function<void(std::function<void()>)> runAfterLaunch;
};

class DesktopRoot {
 public:
  // Starts everything; throws LaunchRefusedError when the launch is refused (the backend's
  // endpoints in the environment are unreadable, or the coordinator or the environment
  // refuses), with nothing left running.
  explicit DesktopRoot(DesktopInputs inputs);
  // Shuts down if that has not happened yet.
  ~DesktopRoot();
  DesktopRoot(const DesktopRoot&) = delete;
  DesktopRoot& operator=(const DesktopRoot&) = delete;

  // The termination steps, once, after the window's own models let go of the graph.
  void shutDown();

  ApplicationServices& services() { return *services_; }
  base::UserDefaults& defaults() { return defaults_; }
  TouchIndicatorPublisher& touches() { return *touches_; }
  MinimumRequirementsManager& requirements() { return *requirements_; }
  PermissionsManager& permissions() { return *permissions_; }
  const std::shared_ptr<RuntimeConfigSource>& runtimeConfig() const { return runtimeConfig_; }
  FeedUpdateLauncher& updateLauncher() { return *updateLauncher_; }
  AppUpdateCoordinator& updates() { return *updates_; }
  OutageCoordinator& outages() { return *outages_; }
  MainWindowRoot& mainWindow() { return *mainWindow_; }
  projects::ProjectWindow& window() { return *window_; }

  // Each activation of the application is told to the services (ApplicationServices::
  // applicationDidBecomeActive); the update and outage checks each fetch the runtime
  // configuration with a request of their own.
  void applicationDidBecomeActive();
  // The program an installed update handed over to: set once the update is in place and the
  // loop was asked to end; the caller executes it after the teardown.
  const std::optional<std::filesystem::path>& relaunchInto() const { return relaunchInto_; }

 private:
  void trace(const char* step) const;
  void makeServices();
  void makeGates();
  void makeUpdates();
  void makeMainWindow();
  void observeSecondLaunches();

  DesktopInputs inputs_;
  bool isShutDown_ = false;
  std::optional<std::filesystem::path> relaunchInto_;
  base::UserDefaults defaults_;

  // Declared in the order of making, so that members are destroyed in the reverse order.
  // The touches are made before the services so that they outlive the engine they are handed to.
  base::SystemClock touchClock_;
  std::unique_ptr<TouchIndicatorPublisher> touches_;
  std::unique_ptr<ApplicationServices> services_;
  std::unique_ptr<MinimumRequirementsManager> requirements_;
  base::Subscription requirementsSubscription_;  // tells the services when the gate may have changed
  std::unique_ptr<PermissionsManager> permissions_;
  std::shared_ptr<RuntimeConfigSource> runtimeConfig_;
  std::shared_ptr<FeedUpdateLauncher> updateLauncher_;
  std::unique_ptr<AppUpdateCoordinator> updates_;
  std::unique_ptr<OutageCoordinator> outages_;
  std::unique_ptr<MainWindowRoot> mainWindow_;
  std::unique_ptr<projects::ProjectWindow> window_;
  std::optional<instances::DistributedNotificationCenter::ObserverId> secondLaunchObserver_;
  std::optional<instances::DistributedNotificationCenter::ObserverId> openObserver_;
};

}  // namespace quarnel::shell
