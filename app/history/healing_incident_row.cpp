/*
 * Puts one incident into words and carries its promotion from question to result. The button and
 * the confirmation text both go through availablePromotion, which asks again each time, while
 * confirmPromotion relies on applyPromotion's own answer and leaves the result in the row's public
 * flags.
 */
#include "app/history/healing_incident_row.hpp"

namespace quarnel::history {

std::string HealingIncidentRow::outcomeText() const {
  int rounds = incident_.roundsAttempted;
  std::string plural = rounds == 1 ? "" : "s";
  if (incident_.healed)
    return "Quarnel recovered this step at run time (" + std::to_string(rounds) + " round" + plural + ")";
  return "Recovery exhausted after " + std::to_string(rounds) + " round" + plural;
}

std::optional<PromotionPreview> HealingIncidentRow::availablePromotion() const {
  if (!services_.resolvePromotion) return std::nullopt;
  auto preview = services_.resolvePromotion();
  if (!preview) return std::nullopt;
  return *preview;
}

std::optional<std::string> HealingIncidentRow::confirmationMessage() const {
  // Asked afresh, so a promotion that has become impossible since the button showed yields no
  // text.
  auto preview = availablePromotion();
  if (!preview) return std::nullopt;
  // The retry copy of the failed step comes after the recorded steps, so it counts too.
  return std::to_string(preview->recoveryStepCount + 1) + " recovery steps will be added to step '" + preview->stepTitle +
         "' in test '" + preview->ownerTestName +
         "'. They run only when that step fails, then retry it. From then on, a failure of that step runs these exact "
         "steps instead of Quarnel adapting to what's on screen.";
}

void HealingIncidentRow::confirmPromotion() {
  showPromoteConfirmation = false;
  if (!services_.applyPromotion) return;
  auto outcome = services_.applyPromotion();
  if (!outcome) {
    // Returning here skips the save and leaves promotionSucceeded unset, so the button can still
    // be offered.
    promotionErrorMessage = outcome.error();
    showPromotionError = true;
    return;
  }
  if (services_.saveTestWithId) services_.saveTestWithId(outcome->ownerTestId);
  promotionSucceeded = true;
}

}  // namespace quarnel::history
