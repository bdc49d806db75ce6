#include "app/agent_device/agent_bonjour_browser.hpp"
#include "app/agent_device/internal/avahi_browse.hpp"
#include "base/program_module.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace quarnel::agent_device {
namespace {

// Delivers its scripted events on a thread of its own, as a browser's queue would.
class ThreadedDiscovery final : public ServiceDiscovery {
 public:
  struct Event {
    std::chrono::milliseconds after;
    std::optional<ResolvedAgentService> service;  // empty: the browser fails
  };
  explicit ThreadedDiscovery(std::vector<Event> events, int* cancels) : events_(std::move(events)), cancels_(cancels) {}
  ~ThreadedDiscovery() override {
    if (thread_.joinable()) thread_.join();
  }
  void start(const std::string&, Callbacks callbacks) override {
    thread_ = std::thread([this, callbacks] {
      for (const auto& event : events_) {
        std::this_thread::sleep_for(event.after);
        if (event.service) {
          callbacks.resolved(*event.service);
        } else {
          callbacks.failed();
        }
      }
    });
  }
  void cancel() override { ++*cancels_; }

 private:
  std::vector<Event> events_;
  int* cancels_;
  std::thread thread_;
};

// A loopback port that accepts connections (listening) or refuses them (closed again).
struct LoopbackPort {
  explicit LoopbackPort(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (listening) {
      ::listen(fd, 4);
    } else {
      ::close(fd);
      fd = -1;
    }
  }
  ~LoopbackPort() {
    if (fd >= 0) ::close(fd);
  }
  ResolvedAgentService service() const { return {"127.0.0.1", port}; }
  int fd = -1;
  std::uint16_t port = 0;
};

// A loopback port whose accept queue is full: a further connection to it neither opens nor
// fails while the port lives, as an advertised address nobody answers on.
struct SilentPort {
  SilentPort() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
      fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
      ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Whether it stays silent here: a probe that opens within a while means it does not.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd waiting{probe, POLLOUT, 0};
    silent = ::poll(&waiting, 1, 300) == 0;
    fillers.push_back(probe);
  }
  ~SilentPort() {
    for (int fd : fillers) ::close(fd);
    ::close(listener);
  }
  ResolvedAgentService service() const { return {"127.0.0.1", port}; }
  int listener = -1;
  std::vector<int> fillers;
  std::uint16_t port = 0;
  bool silent = false;
};

TEST(AgentBonjourBrowser, TheFirstResolutionThatAcceptsAConnectionWinsAndLaterOnesAreIgnored) {
  LoopbackPort first(true), second(true);
  int cancels = 0;
  AgentBonjourBrowser browser([&] {
    return std::make_unique<ThreadedDiscovery>(
        std::vector<ThreadedDiscovery::Event>{{std::chrono::milliseconds(10), first.service()},
                                              {std::chrono::milliseconds(1), second.service()},
                                              {std::chrono::milliseconds(1), std::nullopt}},
        &cancels);
  });
  EXPECT_EQ(browser.browse(10.0), first.service());
  EXPECT_EQ(cancels, 1);
}

// An advertised address that refuses the connection is passed over: the browse keeps waiting and
// answers with the next result that opens, or with nothing at the limit.
TEST(AgentBonjourBrowser, AResultThatRefusesTheConnectionIsPassedOver) {
  LoopbackPort refusing(false), listening(true);
  int cancels = 0;
  AgentBonjourBrowser browser([&] {
    return std::make_unique<ThreadedDiscovery>(
        std::vector<ThreadedDiscovery::Event>{{std::chrono::milliseconds(1), refusing.service()},
                                              {std::chrono::milliseconds(50), listening.service()}},
        &cancels);
  });
  EXPECT_EQ(browser.browse(10.0), listening.service());
  AgentBonjourBrowser onlyRefusing([&] {
    return std::make_unique<ThreadedDiscovery>(
        std::vector<ThreadedDiscovery::Event>{{std::chrono::milliseconds(1), refusing.service()}}, &cancels);
  });
  EXPECT_FALSE(onlyRefusing.browse(0.5));
}

// The answer is where the connection went, not the name the service advertised.
TEST(AgentBonjourBrowser, TheAnswerIsTheConnectedEndpoint) {
  LoopbackPort listening(true);
  int cancels = 0;
  AgentBonjourBrowser browser([&] {
    return std::make_unique<ThreadedDiscovery>(
        std::vector<ThreadedDiscovery::Event>{{std::chrono::milliseconds(1), ResolvedAgentService{"localhost", listening.port}}},
        &cancels);
  });
  EXPECT_EQ(browser.browse(10.0), listening.service());
}

// A connection still opening to an address nobody answers on neither ends at a limit of its
// own nor holds back a service found after it: both wait side by side, within the browse's
// limit, and the one that opens answers.
TEST(AgentBonjourBrowser, AConnectionStillOpeningDoesNotHoldBackALaterService) {
  SilentPort silent;
  if (!silent.silent) GTEST_SKIP() << "this machine's loopback answers a full accept queue";
  LoopbackPort listening(true);
  int cancels = 0;
  AgentBonjourBrowser browser([&] {
    return std::make_unique<ThreadedDiscovery>(
        std::vector<ThreadedDiscovery::Event>{{std::chrono::milliseconds(1), silent.service()},
                                              {std::chrono::milliseconds(20), listening.service()}},
        &cancels);
  });
  EXPECT_EQ(browser.browse(1.5), listening.service());
  AgentBonjourBrowser onlySilent([&] {
    return std::make_unique<ThreadedDiscovery>(
        std::vector<ThreadedDiscovery::Event>{{std::chrono::milliseconds(1), silent.service()}}, &cancels);
  });
  EXPECT_FALSE(onlySilent.browse(0.3));
}

TEST(AgentBonjourBrowser, NothingWhenTheTimeLimitPassesOrTheBrowserFails) {
  int cancels = 0;
  AgentBonjourBrowser late([&] {
    return std::make_unique<ThreadedDiscovery>(
        std::vector<ThreadedDiscovery::Event>{{std::chrono::milliseconds(300), ResolvedAgentService{"10.0.0.2", 8300}}},
        &cancels);
  });
  EXPECT_FALSE(late.browse(0.0));
  AgentBonjourBrowser failing([&] {
    return std::make_unique<ThreadedDiscovery>(std::vector<ThreadedDiscovery::Event>{{std::chrono::milliseconds(1), std::nullopt}},
                                               &cancels);
  });
  EXPECT_FALSE(failing.browse(10.0));
  AgentBonjourBrowser none([] { return std::unique_ptr<ServiceDiscovery>(); });
  EXPECT_FALSE(none.browse(10.0));
}

}  // namespace
}  // namespace quarnel::agent_device

#include "app/agent_device/avahi_service_discovery.hpp"

namespace quarnel::agent_device {
namespace {

// The real client library, against whatever this machine runs: without a daemon the browse
// ends with nothing, at once or at its limit, and never crashes.
TEST(AvahiServiceDiscovery, ABrowseWithoutADaemonFindsNothing) {
  AgentBonjourBrowser browser(makeAvahiServiceDiscovery);
  auto found = browser.browse(0.2);
  if (found) GTEST_SKIP() << "an mDNS daemon answered with an agent at " << found->host;
  SUCCEED();
}

// The module itself, as the program opens it: a browse that cannot reach a daemon says why
// before its start returns, and stops cleanly either way.
TEST(AvahiServiceDiscovery, TheModuleSaysWhyABrowseCouldNotStart) {
  auto loaded = base::loadProgramModuleEntry("libquarnel_avahi_browse.so", QUARNEL_AVAHI_BROWSE_MODULE,
                                             "quarnel_avahi_browse_module");
  ASSERT_NE(loaded.entry, nullptr) << loaded.reasons;
  const auto* module = reinterpret_cast<decltype(&quarnel_avahi_browse_module)>(loaded.entry)();
  struct Seen {
    bool failed = false;
    std::string reason;
  } seen;
  QuarnelAvahiBrowseCallbacks callbacks{
      .context = &seen,
      .resolved = [](void*, const char*, std::uint16_t) {},
      .failed =
          [](void* context, const char* reason) {
            auto* seen = static_cast<Seen*>(context);
            seen->failed = true;
            if (reason) seen->reason = reason;
          },
  };
  auto* browse = module->start(AgentBonjourBrowser::serviceType, callbacks);
  ASSERT_NE(browse, nullptr);
  const bool failed = seen.failed;
  const std::string reason = seen.reason;
  module->stop(browse);
  if (!failed) GTEST_SKIP() << "an mDNS daemon answered";
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace quarnel::agent_device
