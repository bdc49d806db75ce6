// The engine object through which every step of a test reaches a device: the engine context
// (engine_context.hpp: services, screenshots, the injector, the debug state) with the roads on
// it, the app under test and the active target's binding. One exists per device preview. The
// roads are classes of their own, made with the context and kept here: the tap road
// (tap/tap_road.hpp), the scroll road (scroll/scroll_road.hpp) and, made afresh for every
// target, the drag brain; the run road (run/) is types and functions over this class.
//
// Concurrency: as the context's. The collaborators the active-target coordinator installs are
// set from the main executor and read by the engine, so the agent service and the last pushed
// app sit behind this class's own small lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/automation/engine_context.hpp"
#include "app/automation/failure_classification.hpp"

namespace quarnel::automation {

class ScrollRoad;  // scroll/scroll_road.hpp
class TapRoad;     // tap/tap_road.hpp

class AutomationCommandCenter final : public EngineContext, public injection::ActiveTargetCommandCenter {
 public:
  using Dependencies = EngineDependencies;

  // Throws quarnel::Error naming the first missing required dependency.
  explicit AutomationCommandCenter(Dependencies dependencies);
  ~AutomationCommandCenter() override;
  AutomationCommandCenter(const AutomationCommandCenter&) = delete;
  AutomationCommandCenter& operator=(const AutomationCommandCenter&) = delete;

  CollectionInventory& collectionInventoryService() override;
  bool hasCollectionInventoryService() const override { return collectionInventory_ != nullptr; }
  DragBrain& dragBrain() override;
  injection::ActiveTargetCoordination* activeTargetCoordinator() override;

  // Who is told the tests being executed (outermost first) whenever that stack changes, and the
  // test self-healing shows while it works on a step; nobody when empty.
  using ExecutionStackListener = std::function<void(const std::vector<std::shared_ptr<model::Test>>&)>;
  using HealingTestListener = std::function<void(const std::shared_ptr<model::Test>&)>;
  void setOnExecutionStackChanged(ExecutionStackListener listener);
  void setOnHealingTestChanged(HealingTestListener listener);
  void notifyExecutionStackChanged(const std::vector<std::shared_ptr<model::Test>>& stack);
  void notifyHealingTestChanged(const std::shared_ptr<model::Test>& shown);

  // ActiveTargetCommandCenter: set by the coordinator from the main executor.
  std::shared_ptr<injection::EventInjector> eventInjector() const override { return EngineContext::eventInjector(); }
  void setEventInjector(std::shared_ptr<injection::EventInjector> injector) override {
    EngineContext::setEventInjector(std::move(injector));
  }
  std::shared_ptr<agent_device::AgentLifecycleService> agentLifecycleService() const override;
  void setAgentLifecycleService(std::shared_ptr<agent_device::AgentLifecycleService> service) override;
  void setRequestFreshScreenshot(injection::ScreenImageSource source) override;
  void setStreamOutageFallbackScreenshot(injection::ScreenImageSource source) override;
  std::optional<std::string> lastSentBundleID() const;
  void setLastSentBundleID(std::optional<std::string> bundleID) override;
  // Forgets the previous target's screenshot sources and pushed app, and starts a new drag
  // planner.
  void resetForTargetSwitch() override;
  // The app under test: the last build's, the project settings' (an app name is resolved and
  // written back), the router's cache for the app opened last, then on iOS a guess among the
  // simulator's user apps or a running built-in app. Nothing when none can be told.
  std::optional<std::string> resolveTargetBundleID() override;

  // --- The roads --------------------------------------------------------------------------
  // Each road's entry points are its own; what each does is told there.
  TapRoad& tap() { return *tapRoad_; }           // tap/tap_road.hpp
  ScrollRoad& scroll() { return *scrollRoad_; }  // scroll/scroll_road.hpp

  // --- App under test ---------------------------------------------------------------------
  // The only user app, a running one, or one named like the project folder.
  std::optional<std::string> pickInstalledSimulatorApp();
  // The first of Maps, Safari, Settings and Messages running on the simulator in use.
  std::optional<std::string> findRunningBuiltInApp();
  // Makes the default target active (unless an activation runs) and, when forced and the agent
  // drives the target, pushes the app under test to it afresh.
  void syncAgentTargetApp(bool force);
  // Pushes the app under test when the device agent drives the target.
  void pushTargetAppToAgent();
  // Makes an app (an identifier, or a name to resolve) the agent's target and fills an empty
  // bundle identifier of the project settings with it.
  void pushConfiguredAppToAgent(const std::string& app);
  static constexpr const char* kBuiltInProbeApps[] = {"com.apple.Maps", "com.apple.mobilesafari",
                                                      "com.apple.Preferences", "com.apple.MobileSMS"};

  // --- Failure classification ------------------------------------------------------------------
  static bool isTransientNetworkError(const std::exception& error) { return automation::isTransientNetworkError(error); }
  static bool isNonHealableFailure(const std::exception& error) { return automation::isNonHealableFailure(error); }
  static bool isHealingEnabled(const model::ToolboxItem& step, const model::Test& test) {
    return automation::isHealingEnabled(step, test);
  }

 private:
  std::unique_ptr<DragBrain> makeDragBrain();
  void pushToAgent(const std::string& bundleIdentifier);
  bool agentDrivesTarget() const;

  std::unique_ptr<CollectionInventory> collectionInventory_;
  std::unique_ptr<DragBrain> dragBrain_;
  std::unique_ptr<injection::ActiveTargetCoordination> activeTargetCoordinator_;
  mutable std::mutex installedMutex_;
  std::shared_ptr<agent_device::AgentLifecycleService> agentLifecycleService_;  // under installedMutex_
  std::optional<std::string> lastSentBundleID_;                                 // under installedMutex_
  std::unique_ptr<TapRoad> tapRoad_;        // made after every collaborator it is handed
  std::unique_ptr<ScrollRoad> scrollRoad_;  // the same
  ExecutionStackListener onExecutionStackChanged_;
  HealingTestListener onHealingTestChanged_;
};

}  // namespace quarnel::automation
