/*
 * Puts the engine together and looks after the parts it owns. The constructor hands the context's
 * services to the tap and scroll roads, while the collection inventory, the drag brain and the
 * target coordinator are made when first asked for. The agent service and the last pushed app are
 * copied in and out under one mutex, and screenshot sources are passed on to the context's screen.
 * A target switch clears what belonged to the old target and replaces the drag brain.
 */
#include "app/automation/automation_command_center.hpp"

#include "app/automation/scroll/collection_inventory_service.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::automation {

// The base is built first, so the services handed to the roads exist by then. The parameter hides
// the member function of the same name and has been moved from, hence this->dependencies() in the
// initializers.
AutomationCommandCenter::AutomationCommandCenter(Dependencies dependencies)
    : EngineContext(std::move(dependencies)),
      tapRoad_(std::make_unique<TapRoad>(
          *this, TapRoad::Collaborators{aiRequests(), visualBrain(), tapMemoryValidation(), visionService(),
                                        ocrContourFilter(), runRecorder(), inbox(), clock(),
                                        this->dependencies().noteDirectInput, this->dependencies().delays,
                                        this->dependencies().stopKeyHeld})),
      scrollRoad_(std::make_unique<ScrollRoad>(
          *this, ScrollRoad::Collaborators{visualBrain(), tapMemoryValidation(), inbox(), clock(),
                                           this->dependencies().noteDirectInput, this->dependencies().delays,
                                           this->dependencies().stopKeyHeld, postToEngine(),
                                           this->dependencies().currentPlatform})) {}

// The inventory's background extractions post into the inbox and read the engine's services:
// they end before anything else goes. A re-check verdict that arrives later finds no engine.
AutomationCommandCenter::~AutomationCommandCenter() {
  // Left to the member destructors, the inventory would go only after endLifetime() had run.
  collectionInventory_.reset();
  endLifetime();
}

// Asking creates the service; hasCollectionInventoryService() tells whether one exists without
// making it.
CollectionInventory& AutomationCommandCenter::collectionInventoryService() {
  if (!collectionInventory_) collectionInventory_ = std::make_unique<scroll::CollectionInventoryService>(*this);
  return *collectionInventory_;
}

// Never returns null: a missing factory and one that yields nothing both end in a plain DragBrain,
// which lets dragBrain() dereference the result unchecked.
std::unique_ptr<DragBrain> AutomationCommandCenter::makeDragBrain() {
  if (dependencies().makeDragBrain) {
    if (auto made = dependencies().makeDragBrain(*this)) return made;
  }
  return std::make_unique<DragBrain>();
}

// The reference is good only until resetForTargetSwitch() replaces the object, so it must not be
// kept across a target switch.
DragBrain& AutomationCommandCenter::dragBrain() {
  if (!dragBrain_) dragBrain_ = makeDragBrain();
  return *dragBrain_;
}

// Null when no factory was supplied, so callers have to check. A factory that returns null is
// asked again on the next call.
injection::ActiveTargetCoordination* AutomationCommandCenter::activeTargetCoordinator() {
  if (!activeTargetCoordinator_ && dependencies().makeActiveTargetCoordinator) {
    activeTargetCoordinator_ = dependencies().makeActiveTargetCoordinator(*this);
  }
  return activeTargetCoordinator_.get();
}

// --- Installed sources -------------------------------------------------------------------------

std::shared_ptr<agent_device::AgentLifecycleService> AutomationCommandCenter::agentLifecycleService() const {
  std::lock_guard lock(installedMutex_);
  // The copy made under the lock shares ownership, so the caller's service stays alive even if
  // another is installed meanwhile.
  return agentLifecycleService_;
}
void AutomationCommandCenter::setAgentLifecycleService(std::shared_ptr<agent_device::AgentLifecycleService> service) {
  std::lock_guard lock(installedMutex_);
  agentLifecycleService_ = std::move(service);
}
void AutomationCommandCenter::setRequestFreshScreenshot(injection::ScreenImageSource source) {
  screen().setRequestFreshScreenshot(std::move(source));
}
void AutomationCommandCenter::setStreamOutageFallbackScreenshot(injection::ScreenImageSource source) {
  screen().setStreamOutageFallbackScreenshot(std::move(source));
}
std::optional<std::string> AutomationCommandCenter::lastSentBundleID() const {
  std::lock_guard lock(installedMutex_);
  return lastSentBundleID_;
}
void AutomationCommandCenter::setLastSentBundleID(std::optional<std::string> bundleID) {
  std::lock_guard lock(installedMutex_);
  lastSentBundleID_ = std::move(bundleID);
}

void AutomationCommandCenter::resetForTargetSwitch() {
  screen().forgetTargetSources();
  {
    // The lock ends with this block, before makeDragBrain() runs. The factory is given this
    // engine, and a call from it to lastSentBundleID() would otherwise block on the same
    // non-recursive mutex.
    std::lock_guard lock(installedMutex_);
    lastSentBundleID_.reset();
  }
  dragBrain_ = makeDragBrain();
}

// Holds one listener at a time: a new one replaces the old, and an empty one ends the
// notifications.
void AutomationCommandCenter::setOnExecutionStackChanged(ExecutionStackListener listener) {
  onExecutionStackChanged_ = std::move(listener);
}

void AutomationCommandCenter::setOnHealingTestChanged(HealingTestListener listener) {
  onHealingTestChanged_ = std::move(listener);
}

void AutomationCommandCenter::notifyExecutionStackChanged(const std::vector<std::shared_ptr<model::Test>>& stack) {
  // Calling an empty std::function throws std::bad_function_call, so having no listener must be
  // checked for first.
  if (onExecutionStackChanged_) onExecutionStackChanged_(stack);
}

void AutomationCommandCenter::notifyHealingTestChanged(const std::shared_ptr<model::Test>& shown) {
  if (onHealingTestChanged_) onHealingTestChanged_(shown);
}

}  // namespace quarnel::automation
