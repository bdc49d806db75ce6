// An analytics service that keeps every event it is handed, for tests that check what a
// feature reports.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/environment/analytics_client.hpp"

namespace quarnel::environment::test {

class RecordingAnalytics final : public AnalyticsService {
 public:
  void initialize(const std::string&, std::chrono::seconds) override {}
  void registerSuperProperties(const AnalyticsProperties&) override {}
  void track(const std::string& event, const std::optional<AnalyticsProperties>& properties) override {
    events.emplace_back(event, properties.value_or(AnalyticsProperties{}));
  }
  void identify(const std::string&) override {}
  void reset() override {}
  std::vector<std::pair<std::string, AnalyticsProperties>> events;
};

}  // namespace quarnel::environment::test
