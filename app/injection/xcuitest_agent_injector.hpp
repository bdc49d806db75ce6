#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_device/agent_protocol.hpp"
#include "app/agent_device/agent_websocket_client.hpp"
#include "app/injection/event_injector.hpp"

namespace quarnel::injection {

/// The event injector of iOS simulators and iPhones: every operation becomes one command to
/// the UI-test agent on the device, sent over the agent's WebSocket client with a 30-second
/// timeout. Input operations fail with AutomationError::injectionFailed; app and home commands
/// never fail; the safe area and the screenshot return nothing without an answer.
class XCUITestAgentInjector final : public AgentBackedInjector {
 public:
  static constexpr double commandTimeoutSeconds = 30;

  XCUITestAgentInjector(agent_device::AgentWebSocketClient& client, InjectorIdentity identity);

  agent_device::AgentWebSocketClient& client() const override { return client_; }
  bool isDeviceAgentInjector() const override { return true; }

  InjectorIdentity identity() const override { return identity_; }
  void tap(const NormalizedRect& rect) override;
  void scroll(core::ScrollDirection direction, core::ScrollSpeed speed, bool ladder,
              const NormalizedRect& region, double distance) override;
  void drag(const NormalizedPoint& from, const NormalizedPoint& to, double duration) override;
  void type(const std::string& text) override;
  void simulateEnterKeyPress() override;
  void clearFocusedText() override;
  void hitBackspaceKey(int count) override;
  void goHome(bool skipPostDelay) override;
  using EventInjector::goHome;
  void terminateTargetApp() override;
  void terminateApp(const std::optional<std::string>& bundleIdentifier) override;
  void launchApp(const std::string& bundleIdentifier) override;
  void setTarget(const std::string& bundleIdentifier) override;
  SafeAreaInsets normalizedSafeAreaInsets() override;

  /// The agent's screenshot as encoded image bytes, or nothing.
  std::optional<std::vector<std::uint8_t>> screenshot();
  std::optional<agent_device::SafeAreaPayload> fetchSafeArea(bool forceRefresh);
  const std::optional<std::string>& lastTargetBundleID() const { return lastTargetBundleID_; }

 private:
  void reportedSend(agent_device::AgentAction action, agent_device::AgentCommandParameters parameters,
                    const std::string& label);
  void ignoredSend(agent_device::AgentAction action, agent_device::AgentCommandParameters parameters);

  agent_device::AgentWebSocketClient& client_;
  std::string logTag_ = "[XCUIAgent]";
  InjectorIdentity identity_;
  std::optional<std::string> lastTargetBundleID_;
  std::optional<agent_device::SafeAreaPayload> cachedSafeArea_;
};

}  // namespace quarnel::injection
