// The account's running total of AI credits, as the backend reports them for each answer.
// A request's spend is the difference between two readings of it.
#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace quarnel::agent_bridge {

// Credits the account has spent so far; nothing when unknown.
class CreditMeter {
 public:
  virtual ~CreditMeter() = default;
  virtual std::optional<double> creditsSpent() const = 0;
};

// A meter over a reading that may be taken on the thread that asks.
class CreditReading final : public CreditMeter {
 public:
  explicit CreditReading(std::function<std::optional<double>()> read) : read_(std::move(read)) {}
  std::optional<double> creditsSpent() const override { return read_(); }

 private:
  std::function<std::optional<double>()> read_;
};

}  // namespace quarnel::agent_bridge
