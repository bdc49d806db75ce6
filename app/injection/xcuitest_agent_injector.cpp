#include "app/injection/xcuitest_agent_injector.hpp"

#include <algorithm>
#include <cstdio>

#include "app/agent_device/agent_websocket_client.hpp"
#include "app/injection/automation_error.hpp"
#include "core/string_processor.hpp"
#include "app/platform/delay_configuration.hpp"

namespace quarnel::injection {
namespace {

using agent_device::AgentAction;
using agent_device::AgentCommand;
using agent_device::AgentCommandParameters;

struct LadderStep {
  double boxFraction;
  double velocity;
};

LadderStep ladderStep(core::ScrollSpeed speed) {
  switch (speed) {
    case core::ScrollSpeed::ultraSlow: return {0.34, 280};
    case core::ScrollSpeed::slow: return {0.24, 600};
    case core::ScrollSpeed::fast: return {0.52, 2400};
    case core::ScrollSpeed::ultraFast: return {0.78, 4800};
    case core::ScrollSpeed::auto_:
    case core::ScrollSpeed::normal: break;
  }
  return {0.36, 1100};
}

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

XCUITestAgentInjector::XCUITestAgentInjector(agent_device::AgentWebSocketClient& client,
                                             InjectorIdentity identity)
    : client_(client), identity_(std::move(identity)) {}

void XCUITestAgentInjector::reportedSend(AgentAction action, AgentCommandParameters parameters,
                                         const std::string& label) {
  agent_device::AgentResponse response;
  try {
    response = client_.sendCommand(AgentCommand::make(action, std::move(parameters)),
                                   commandTimeoutSeconds, false, agent_device::CommandCancellationScope::current());
  } catch (const AutomationError&) {
    throw;
  } catch (const agent_device::CommandCancelledError&) {
    // The run was stopped while the agent worked on the command: that is no failed input.
    throw AutomationError::cancelled();
  } catch (const std::exception& failure) {
    throw AutomationError::injectionFailed(label, failure.what());
  }
  if (response.success) return;
  throw AutomationError::injectionFailed(label, response.error.value_or("agent reported failure"));
}

void XCUITestAgentInjector::ignoredSend(AgentAction action, AgentCommandParameters parameters) {
  try {
    (void)client_.sendCommand(AgentCommand::make(action, std::move(parameters)),
                              commandTimeoutSeconds, false, agent_device::CommandCancellationScope::current());
  } catch (const std::exception&) {
    // App and home commands never fail the step; the agent's answer is not needed.
  }
}

void XCUITestAgentInjector::tap(const NormalizedRect& rect) {
  AgentCommandParameters parameters;
  parameters.normalizedX = rect.x + rect.width / 2;
  parameters.normalizedY = rect.y + rect.height / 2;
  reportedSend(AgentAction::tap, std::move(parameters), "tap");
}

void XCUITestAgentInjector::scroll(core::ScrollDirection direction, core::ScrollSpeed speed,
                                   bool ladder, const NormalizedRect& region, double distance) {
  const double boxX = region.x + 0.1 * region.width;
  const double boxY = region.y + 0.1 * region.height;
  const double w = 0.8 * region.width;
  const double h = 0.8 * region.height;
  const double minX = boxX, midX = boxX + w / 2, maxX = boxX + w;
  const double minY = boxY, midY = boxY + h / 2, maxY = boxY + h;
  const auto step = ladderStep(speed);
  const double f = std::clamp(ladder ? step.boxFraction : distance, 0.05, 1.0);
  NormalizedPoint start, end;
  switch (direction) {
    case core::ScrollDirection::up:
      start = {midX, minY};
      end = {midX, minY + f * h};
      break;
    case core::ScrollDirection::left:
      start = {minX, midY};
      end = {minX + f * w, midY};
      break;
    case core::ScrollDirection::right:
      start = {maxX, midY};
      end = {maxX - f * w, midY};
      break;
    case core::ScrollDirection::down:
    case core::ScrollDirection::auto_:
      start = {midX, maxY};
      end = {midX, maxY - f * h};
      break;
  }
  AgentCommandParameters parameters;
  parameters.fromNormalizedX = start.x;
  parameters.fromNormalizedY = start.y;
  parameters.toNormalizedX = end.x;
  parameters.toNormalizedY = end.y;
  parameters.direction = std::string(core::rawValue(direction));
  std::string label;
  if (ladder) {
    parameters.xcuiVelocity = step.velocity;
    label = "scroll(ladder " + std::string(core::rawValue(speed)) + ", box=" +
            formatted("%.2f", f) + ", vel=" + std::to_string(static_cast<long long>(step.velocity)) +
            ")";
  } else {
    const double duration = 20 * platform::DelayConfiguration::scrollSpeedDelays(speed).dragDelay;
    parameters.duration = duration;
    label = "scroll(" + std::string(core::rawValue(speed)) + ", " + formatted("%.3f", duration) + "s)";
  }
  reportedSend(AgentAction::scroll, std::move(parameters), label);
}

void XCUITestAgentInjector::drag(const NormalizedPoint& from, const NormalizedPoint& to, double duration) {
  AgentCommandParameters parameters;
  parameters.fromNormalizedX = from.x;
  parameters.fromNormalizedY = from.y;
  parameters.toNormalizedX = to.x;
  parameters.toNormalizedY = to.y;
  parameters.duration = duration;
  reportedSend(AgentAction::drag, std::move(parameters), "drag");
}

void XCUITestAgentInjector::type(const std::string& text) {
  AgentCommandParameters parameters;
  parameters.text = core::StringProcessor::expandPlaceholders(text);
  reportedSend(AgentAction::type, std::move(parameters), "type");
}

void XCUITestAgentInjector::simulateEnterKeyPress() {
  reportedSend(AgentAction::pressReturn, {}, "pressReturn");
}

void XCUITestAgentInjector::clearFocusedText() { reportedSend(AgentAction::clearText, {}, "clearText"); }

void XCUITestAgentInjector::hitBackspaceKey(int count) {
  AgentCommandParameters parameters;
  parameters.times = count;
  reportedSend(AgentAction::hitBackspace, std::move(parameters), "hitBackspace");
}

void XCUITestAgentInjector::goHome(bool) { ignoredSend(AgentAction::goHome, {}); }

void XCUITestAgentInjector::terminateTargetApp() {
  AgentCommandParameters parameters;
  parameters.bundleIdentifier = lastTargetBundleID_;
  ignoredSend(AgentAction::terminateApp, std::move(parameters));
}

void XCUITestAgentInjector::terminateApp(const std::optional<std::string>& bundleIdentifier) {
  AgentCommandParameters parameters;
  parameters.bundleIdentifier = bundleIdentifier ? bundleIdentifier : lastTargetBundleID_;
  ignoredSend(AgentAction::terminateApp, std::move(parameters));
}

void XCUITestAgentInjector::launchApp(const std::string& bundleIdentifier) {
  lastTargetBundleID_ = bundleIdentifier;
  cachedSafeArea_.reset();
  AgentCommandParameters parameters;
  parameters.bundleIdentifier = bundleIdentifier;
  ignoredSend(AgentAction::launchApp, std::move(parameters));
}

void XCUITestAgentInjector::setTarget(const std::string& bundleIdentifier) {
  lastTargetBundleID_ = bundleIdentifier;
  cachedSafeArea_.reset();
  AgentCommandParameters parameters;
  parameters.bundleIdentifier = bundleIdentifier;
  ignoredSend(AgentAction::setTarget, std::move(parameters));
}

std::optional<agent_device::SafeAreaPayload> XCUITestAgentInjector::fetchSafeArea(bool forceRefresh) {
  if (!forceRefresh && cachedSafeArea_) return cachedSafeArea_;
  agent_device::AgentResponse response;
  try {
    response = client_.sendCommand(AgentCommand::make(AgentAction::getSafeArea), commandTimeoutSeconds, true,
                                   agent_device::CommandCancellationScope::current());
  } catch (const std::exception&) {
    return std::nullopt;  // a failure never clears the cache
  }
  if (!response.success) return std::nullopt;
  auto payload = agent_device::decodeSafeArea(response);
  if (payload) cachedSafeArea_ = payload;
  return payload;
}

SafeAreaInsets XCUITestAgentInjector::normalizedSafeAreaInsets() {
  const auto payload = fetchSafeArea(false);
  if (!payload) return normalizedSafeArea(std::nullopt);
  return normalizedSafeArea(SafeAreaPixels{payload->widthPx, payload->heightPx, payload->topPx,
                                           payload->bottomPx, payload->leftPx, payload->rightPx});
}

std::optional<std::vector<std::uint8_t>> XCUITestAgentInjector::screenshot() {
  agent_device::AgentResponse response;
  try {
    response = client_.sendCommand(AgentCommand::make(AgentAction::screenshot), commandTimeoutSeconds, true,
                                   agent_device::CommandCancellationScope::current());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!response.success) return std::nullopt;
  return agent_device::screenshotBytes(response);
}

}  // namespace quarnel::injection
