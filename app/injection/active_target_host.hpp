// What the active target coordinator needs of the window it serves: the automation command
// center whose injector, agent service and screenshot hooks it replaces, and the device
// preview whose stream state it waits for and whose image shows agent screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/injection/event_injector.hpp"

namespace quarnel::injection {

class XCUITestAgentInjector;

// A screen image as the device agent encodes it (PNG or JPEG bytes).
using ScreenImage = std::vector<std::uint8_t>;
using ScreenImageSource = std::function<std::optional<ScreenImage>()>;

// The command center's members the coordinator reads and replaces. The command center owns
// the coordinator and outlives it.
class ActiveTargetCommandCenter {
 public:
  virtual ~ActiveTargetCommandCenter() = default;

  virtual std::shared_ptr<EventInjector> eventInjector() const = 0;
  virtual void setEventInjector(std::shared_ptr<EventInjector> injector) = 0;
  // Created on the first iOS activation and kept afterwards.
  virtual std::shared_ptr<agent_device::AgentLifecycleService> agentLifecycleService() const = 0;
  virtual void setAgentLifecycleService(std::shared_ptr<agent_device::AgentLifecycleService> service) = 0;
  // A physical device's fresh screenshot; a simulator's screenshot while its stream starves.
  virtual void setRequestFreshScreenshot(ScreenImageSource source) = 0;
  virtual void setStreamOutageFallbackScreenshot(ScreenImageSource source) = 0;
  virtual void setLastSentBundleID(std::optional<std::string> bundleID) = 0;
  // Clears both screenshot hooks and the last sent bundle identifier; never fails.
  virtual void resetForTargetSwitch() = 0;
  // The bundle identifier of the app under test, if it can be told; never fails.
  virtual std::optional<std::string> resolveTargetBundleID() = 0;
};

// The live device preview registered last.
class DevicePreview {
 public:
  virtual ~DevicePreview() = default;

  // True while the capture service reports a connected frame stream.
  virtual bool isSimulatorConnected() const = 0;
  // The connection view model's word: connected after a physical device, not after a teardown.
  virtual void setSimulatorConnected(bool) {}
  // Shows an agent screenshot as the preview's image.
  virtual void showImage(const ScreenImage& image) = 0;
  // Cancels and clears the running screenshot poll, if any.
  virtual void cancelScreenshotPolling() = 0;
  // Polls the agent's screenshots while the injector lives (a physical device has no stream).
  virtual void startScreenshotPolling(std::weak_ptr<XCUITestAgentInjector> injector) = 0;
};

}  // namespace quarnel::injection
