// A stand-in application instance for the multi-process tests: it takes and renews claims,
// runs a leader election, publishes and listens on the bus and writes locked documents, on the
// base root it is given, and reports what happens as lines on its standard output. Tests kill
// it with SIGKILL at any point.
//
//   instance_helper contend <root> <key> <rounds> <marker-folder>
//   instance_helper hold <root> <key>
//   instance_helper elect <root> <role> <poll-ms> <marker-file>      stdin "quit" resigns
//   instance_helper bus <root>                                        stdin "burst <n>"
//   instance_helper write-loop <document>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "app/instances/singleton_leader_elector.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"

namespace fs = std::filesystem;
using namespace quarnel;
using namespace quarnel::instances;

namespace {

std::mutex outputMutex;

void say(const std::string& line) {
  std::lock_guard lock(outputMutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Instance {
  explicit Instance(const fs::path& root)
      : center(root / "Bus", InstanceIdentity::current().id.string()),
        bus(center, InstanceIdentity::current()),
        registry(root, InstanceIdentity::current(), bus, clock) {}
  base::SystemClock clock;
  DistributedNotificationCenter center;
  CrossProcessBus bus;
  ClaimsRegistry registry;
};

std::string pidText() { return std::to_string(::getpid()); }

// Takes the claim again and again; while holding it, owns a marker file that only one holder
// can create, so a second simultaneous holder shows up as a failed exclusive create.
int contend(const fs::path& root, const std::string& key, int rounds, const fs::path& markers) {
  Instance instance(root);
  instance.registry.start();
  int held = 0;
  for (int round = 0; round < rounds; ++round) {
    auto claim = instance.registry.tryAcquire(ClaimKind::testRun, key, 30);
    if (!claim) {
      instance.registry.holders(ClaimKind::testRun);  // judges the holder's file while it is renewed
      continue;
    }
    fs::path marker = markers / "holder";
    int descriptor = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (descriptor < 0) {
      say("VIOLATION " + pidText());
      return 3;
    }
    ::close(descriptor);
    ++held;
    for (int beat = 0; beat < 5; ++beat) instance.registry.heartbeat();  // renewals race the staleness checks
    ::unlink(marker.c_str());
    claim->release();
  }
  say("DONE " + std::to_string(held));
  return 0;
}

int hold(const fs::path& root, const std::string& key) {
  Instance instance(root);
  instance.registry.start();
  std::shared_ptr<Claim> claim;
  while (!(claim = instance.registry.tryAcquire(ClaimKind::simulator, key, 30))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  say("HELD " + pidText());
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

int elect(const fs::path& root, const std::string& role, int pollMs, const fs::path& marker) {
  Instance instance(root);
  instance.bus.start();
  instance.registry.start();
  auto onBecomeLeader = [&] {
    // A marker naming a live process means another leader is still in office.
    if (auto text = base::readFile(marker)) {
      pid_t other = static_cast<pid_t>(std::atoi(text->c_str()));
      if (other > 0 && other != ::getpid() && ::kill(other, 0) == 0) say("VIOLATION " + *text);
    }
    base::writeFileAtomically(marker, pidText());
    say("LEADER " + pidText());
  };
  auto elector = std::make_unique<SingletonLeaderElector>(role, 30.0, onBecomeLeader, [] {}, instance.registry,
                                                          instance.bus, std::chrono::milliseconds(pollMs));
  say("WAITING " + pidText());
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") {
      if (elector->isLeader()) {
        std::error_code ignored;
        fs::remove(marker, ignored);  // out of office before the claim goes
      }
      elector.reset();
      say("RESIGNED " + pidText());
    }
  }
  return 0;
}

int bus(const fs::path& root) {
  Instance instance(root);
  instance.bus.subscribe(CrossProcessBusTopicGroup::project, [](const CrossProcessBusEvent& event) {
    say("RX " + event.projectId + " " + event.relativePath);
  });
  instance.bus.start();
  say("READY " + pidText());
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.starts_with("burst ")) {
      int count = std::stoi(line.substr(6));
      for (int i = 0; i < count; ++i) instance.bus.publish(CrossProcessBusEvent::projectSavedFile(pidText(), std::to_string(i)));
      say("SENT " + pidText());
    }
  }
  return 0;
}

// Rewrites the document under its lock without pause; each version's filler repeats its
// sequence number, so a torn document cannot pass for a whole one.
int writeLoop(const fs::path& document) {
  bool announced = false;
  for (;;) {
    LockedFileStorage::updateUnderLock(
        document, nlohmann::json::object(),
        [](nlohmann::json current) {
          int next = current.value("seq", 0) + 1;
          return nlohmann::json{{"seq", next}, {"filler", std::string(256 * 1024, static_cast<char>('a' + next % 26))}};
        },
        {});
    if (!announced) {
      say("WRITING " + pidText());
      announced = true;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 5 && args[0] == "contend") return contend(args[1], args[2], std::stoi(args[3]), args[4]);
    if (args.size() == 3 && args[0] == "hold") return hold(args[1], args[2]);
    if (args.size() == 5 && args[0] == "elect") return elect(args[1], args[2], std::stoi(args[3]), args[4]);
    if (args.size() == 2 && args[0] == "bus") return bus(args[1]);
    if (args.size() == 2 && args[0] == "write-loop") return writeLoop(args[1]);
  } catch (const std::exception& error) {
    say(std::string("ERROR ") + error.what());
    return 2;
  }
  std::fprintf(stderr, "usage: instance_helper contend|hold|elect|bus|write-loop ...\n");
  return 64;
}
