#include "app/injection/xcuitest_agent_injector.hpp"

#include <gtest/gtest.h>

#include "app/agent_device/agent_websocket_client.hpp"
#include "app/injection/automation_error.hpp"
#include "testing/device_agent/standin_device_agent.hpp"

namespace quarnel::injection {
namespace {

using agent_device::AgentAction;
using agent_device::AgentCommand;
using agent_device::AgentResponse;
using StandIn = quarnel::testing::StandInDeviceAgent;

struct AgentRig {
  StandIn agent;
  agent_device::AgentWebSocketClient client{"127.0.0.1", agent.port()};
  XCUITestAgentInjector injector{client, InjectorIdentity::simulator("SIM-1")};

  AgentRig() { client.connect(); }
  ~AgentRig() { client.disconnect(); }

  AgentCommand lastCommand() const { return agent.receivedCommands().back(); }
  // Answers every command with success false and, when given, an error text.
  void refuse(std::optional<std::string> error) {
    agent.setResponder([error](const std::string&, const std::optional<AgentCommand>& command) {
      AgentResponse response;
      response.id = command ? command->id : "";
      response.success = false;
      response.error = error;
      return StandIn::Reply{{{false, agent_device::encodeTextAnswer(response)}}, false};
    });
  }
};

TEST(XCUITestAgentInjectorTest, TapsTheCentreOfTheRectangle) {
  AgentRig rig;
  rig.injector.tap({0.2, 0.4, 0.2, 0.1});
  const auto command = rig.lastCommand();
  EXPECT_EQ(command.action, AgentAction::tap);
  EXPECT_DOUBLE_EQ(*command.parameters.normalizedX, 0.3);
  EXPECT_DOUBLE_EQ(*command.parameters.normalizedY, 0.45);
  EXPECT_FALSE(command.parameters.duration);
  EXPECT_FALSE(command.parameters.text);
}

TEST(XCUITestAgentInjectorTest, ScrollsInsideTheShrunkBox) {
  AgentRig rig;
  struct Case {
    double distance;
    double endY;
  };
  for (const auto& c : {Case{0.5, 0.5}, Case{0.01, 0.86}, Case{3, 0.1}}) {
    rig.injector.scroll(core::ScrollDirection::down, core::ScrollSpeed::normal, false, {0, 0, 1, 1}, c.distance);
    const auto p = rig.lastCommand().parameters;
    EXPECT_NEAR(*p.fromNormalizedX, 0.5, 1e-9);
    EXPECT_NEAR(*p.fromNormalizedY, 0.9, 1e-9);
    EXPECT_NEAR(*p.toNormalizedY, c.endY, 1e-9) << c.distance;
    EXPECT_TRUE(p.duration);
    EXPECT_FALSE(p.xcuiVelocity);
    EXPECT_EQ(p.direction, "down");
  }
  rig.injector.scroll(core::ScrollDirection::up, core::ScrollSpeed::fast, true, {0, 0, 1, 1}, 0.9);
  const auto p = rig.lastCommand().parameters;
  EXPECT_NEAR(*p.fromNormalizedY, 0.1, 1e-9);
  EXPECT_NEAR(*p.toNormalizedY, 0.516, 1e-9);
  EXPECT_EQ(p.xcuiVelocity, 2400);
  EXPECT_FALSE(p.duration);
  rig.refuse("gesture failed");
  try {
    rig.injector.scroll(core::ScrollDirection::up, core::ScrollSpeed::fast, true, {0, 0, 1, 1}, 0.9);
    FAIL() << "expected a failure";
  } catch (const AutomationError& error) {
    EXPECT_STREQ(error.what(), "Injection failed: scroll(ladder fast, box=0.52, vel=2400) \u2014 gesture failed");
  }
}

TEST(XCUITestAgentInjectorTest, ReportsARefusedInputButSwallowsRefusedAppCommands) {
  AgentRig rig;
  rig.refuse(std::nullopt);
  try {
    rig.injector.type("hello");
    FAIL() << "expected a failure";
  } catch (const AutomationError& error) {
    EXPECT_STREQ(error.what(), "Injection failed: type \u2014 agent reported failure");
  }
  EXPECT_NO_THROW(rig.injector.goHome());
  EXPECT_NO_THROW(rig.injector.launchApp("com.example.shop"));
  EXPECT_NO_THROW(rig.injector.setTarget("com.example.shop"));
}

TEST(XCUITestAgentInjectorTest, TerminatesTheLastNamedApp) {
  AgentRig rig;
  rig.injector.terminateApp(std::nullopt);
  EXPECT_FALSE(rig.lastCommand().parameters.bundleIdentifier);
  rig.injector.launchApp("com.example.shop");
  rig.injector.terminateApp(std::nullopt);
  EXPECT_EQ(rig.lastCommand().action, AgentAction::terminateApp);
  EXPECT_EQ(rig.lastCommand().parameters.bundleIdentifier, "com.example.shop");
  rig.injector.terminateApp("com.example.other");
  EXPECT_EQ(rig.lastCommand().parameters.bundleIdentifier, "com.example.other");
  EXPECT_EQ(rig.injector.lastTargetBundleID(), "com.example.shop");
}

TEST(XCUITestAgentInjectorTest, CachesTheSafeAreaUntilTheTargetChanges) {
  AgentRig rig;
  const auto first = rig.injector.normalizedSafeAreaInsets();
  const auto sent = rig.agent.receivedCommands().size();
  EXPECT_EQ(rig.lastCommand().action, AgentAction::getSafeArea);
  EXPECT_EQ(rig.injector.normalizedSafeAreaInsets(), first);
  EXPECT_EQ(rig.agent.receivedCommands().size(), sent);
  rig.injector.setTarget("com.example.shop");
  rig.injector.normalizedSafeAreaInsets();
  EXPECT_EQ(rig.lastCommand().action, AgentAction::getSafeArea);
  EXPECT_EQ(rig.agent.receivedCommands().size(), sent + 2);
}

TEST(XCUITestAgentInjectorTest, ScreenshotWithoutImageBytesIsAbsent) {
  AgentRig rig;
  EXPECT_TRUE(rig.injector.screenshot());  // the stand-in answers with image bytes
  rig.agent.setResponder([](const std::string&, const std::optional<AgentCommand>& command) {
    AgentResponse response;
    response.id = command ? command->id : "";
    response.success = true;
    return StandIn::Reply{{{false, agent_device::encodeTextAnswer(response)}}, false};
  });
  EXPECT_FALSE(rig.injector.screenshot());
}

}  // namespace
}  // namespace quarnel::injection
