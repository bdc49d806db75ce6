// One self-healing incident in a run's detail: which step, whether recovery worked and after
// how many rounds, and the offer to bake a successful recovery into the test. Self-healing
// decides whether a promotion can be made and makes it; the row asks, confirms and reports.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/healing/heal_promotion.hpp"
#include "base/expected.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {

// What the row shows of an incident record.
struct HealingIncidentSummary {
  int stepIndex = 0;
  std::string stepTitle;
  int roundsAttempted = 0;
  bool healed = false;
};

// What self-healing answers about promoting an incident's recovery.
struct PromotionPreview {
  std::string stepTitle;  // the healed step's interaction title
  std::string ownerTestName;
  int recoveryStepCount = 0;
};

class HealingIncidentRow {
 public:
  static constexpr std::string_view kPromoteTitle = "Add Recovery Steps?";
  static constexpr std::string_view kPromoteButton = "Add recovery steps to test";
  static constexpr std::string_view kPromoteTooltip =
      "Bake this run's successful recovery into the test so the step repairs itself without self-healing";
  static constexpr std::string_view kSucceededText = "Recovery steps added to test";
  static constexpr std::string_view kErrorTitle = "Couldn't Add Recovery Steps";
  static constexpr std::string_view kPromoteCancel = "Cancel";
  static constexpr std::string_view kPromoteConfirm = "Add Steps";
  static constexpr std::string_view kErrorOk = "OK";

  struct Services {
    // Whether and what the promotion would add, or the user-facing reason it cannot.
    std::function<base::Expected<PromotionPreview, std::string>()> resolvePromotion;
    std::function<base::Expected<healing::PromotionOutcome, std::string>()> applyPromotion;
    std::function<void(const base::Uuid& testId)> saveTestWithId;
  };

  HealingIncidentRow(HealingIncidentSummary incident, Services services)
      : incident_(std::move(incident)), services_(std::move(services)) {}

  std::string_view symbol() const { return incident_.healed ? "cross.case.fill" : "xmark.circle.fill"; }
  std::string_view colour() const { return incident_.healed ? "mint" : "red"; }
  std::string title() const { return "Step " + std::to_string(incident_.stepIndex + 1) + ": " + incident_.stepTitle; }
  std::string outcomeText() const;
  // Asked at every render; a preview means the button shows.
  std::optional<PromotionPreview> availablePromotion() const;
  bool showsPromoteButton() const { return !promotionSucceeded && availablePromotion().has_value(); }

  bool showPromoteConfirmation = false;
  bool showPromotionError = false;
  std::string promotionErrorMessage;
  bool promotionSucceeded = false;

  void requestPromotion() { showPromoteConfirmation = true; }
  std::optional<std::string> confirmationMessage() const;
  // "Add Steps": the promotion, then the save, or the error alert.
  void confirmPromotion();

 private:
  HealingIncidentSummary incident_;
  Services services_;
};

}  // namespace quarnel::history
