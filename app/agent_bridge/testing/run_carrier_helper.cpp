// A second application instance for the tests of leaders that go: on the base root it is given
// (and the exchange folders of its HOME), it leads the run-request role (unless told it has
// given it up) and carries out one agent run through the real feedback center, marked as its
// own, then waits until it is killed. It reports "CARRYING <pid>" once the run's envelope says
// "running".
//
//   run_carrier_helper <root> <request-id> [without-role]
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/agent_run_ownership.hpp"
#include "app/agent_bridge/agent_run_request_watcher.hpp"
#include "app/agent_bridge/testing/feedback_world.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/singleton_leader_elector.hpp"
#include "base/clock.hpp"
#include "testing/manual_executor.hpp"

using namespace quarnel;

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "without-role")) {
    std::fprintf(stderr, "usage: run_carrier_helper <root> <request-id> [without-role]\n");
    return 64;
  }
  const std::filesystem::path root = argv[1];
  const std::string requestId = argv[2];
  const bool leads = argc == 3;
  const auto& identity = instances::InstanceIdentity::current();
  base::SystemClock clock;
  instances::DistributedNotificationCenter center(root / "Bus", identity.id.string());
  instances::CrossProcessBus bus(center, identity);
  instances::ClaimsRegistry registry(root, identity, bus, clock);
  bus.start();
  registry.start();
  // The role is taken at once here, on this thread, before the run starts.
  std::unique_ptr<instances::SingletonLeaderElector> elector;
  if (leads) {
    elector = std::make_unique<instances::SingletonLeaderElector>(std::string(agent_bridge::kRunRequestWatcherRole), 30.0,
                                                                  [] {}, [] {}, registry, bus);
    elector->tryAcquire();
    if (!elector->isLeader()) {
      std::puts("NOT-LEADER");
      return 3;
    }
  }

  quarnel::testing::ManualExecutor main;  // never run: the process only has to hold its run
  agent_bridge::IdleActivitySources sources;
  agent_bridge::AgentActivityWriter activity(sources, clock, main);
  agent_bridge::rig::CountedCredits credits;
  agent_bridge::AgentRunFeedbackCenter feedback(main, clock, activity, credits);
  agent_bridge::AgentRunOwnership ownership(registry);
  feedback.setOwnership(&ownership);
  core::AgentRunRequest request;
  request.requestId = requestId;
  request.projectName = "Shop";
  feedback.trackRunRequest(request);
  feedback.markRunStarted(requestId, {});
  std::printf("CARRYING %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
