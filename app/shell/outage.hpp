// A service outage announced in the runtime configuration: while one is published every main
// window is covered by its blocker (and scheduled runs hold back). The coordinator re-reads
// the cached configuration every 30 seconds and fetches it anew on each activation.
// Main executor only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/environment/runtime_config.hpp"
#include "app/shell/app_update.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::shell {

inline constexpr std::string_view kOutageDefaultTitle = "Quarnel is temporarily unavailable";
inline constexpr std::string_view kOutageFooter = "This screen will clear automatically once service is restored.";

// The title trimmed of blanks and line breaks; the default title when that leaves nothing.
std::string outageTitle(const environment::OutageInfo& outage);

class OutageCoordinator {
 public:
  static constexpr base::Executor::Duration kPollInterval = std::chrono::seconds(30);

  OutageCoordinator(base::Executor& main, std::shared_ptr<RuntimeConfigSource> source);
  OutageCoordinator(const OutageCoordinator&) = delete;
  OutageCoordinator& operator=(const OutageCoordinator&) = delete;

  base::Observable<std::optional<environment::OutageInfo>>& outage() { return outage_; }

  // A first refresh, then the 30-second poll; again does nothing.
  void start();
  void refresh();
  // Fetches, then refreshes; what activation of the application does once started.
  void applicationDidBecomeActive();

 private:
  void schedulePoll();

  base::Executor& main_;
  std::shared_ptr<RuntimeConfigSource> source_;
  base::Observable<std::optional<environment::OutageInfo>> outage_{std::nullopt};
  bool started_ = false;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::shell
