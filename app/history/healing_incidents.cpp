/*
 * Turns a run's stored incident texts into rows and ties each row's promotion to self-healing.
 * healingIncidentRows decodes each text and hands the record to the caller's function, for which
 * promotionServices can build the answer. Those services keep their own copy of the record but
 * fetch the tests at each call, and they turn a PromotionError into text the row can show.
 */
#include "app/history/healing_incidents.hpp"

#include <nlohmann/json.hpp>

#include "app/healing/heal_promotion.hpp"

namespace quarnel::history {

std::optional<healing::SelfHealingIncidentRecord> decodeIncident(const CodedHealingIncident& coded) {
  auto json = nlohmann::json::parse(coded.json, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a failed parse gives a discarded value; text that parses but is no
  // object, such as [1, 2], is turned away here too.
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  try {
    return healing::SelfHealingIncidentRecord::fromJson(json);
  } catch (const std::exception&) {  // a required key missing or mistyped
    return std::nullopt;
  }
}

HealingIncidentSummary summaryOf(const healing::SelfHealingIncidentRecord& record) {
  return {static_cast<int>(record.stepIndex), record.stepTitle, static_cast<int>(record.roundsAttempted),
          record.healed};
}

HealingIncidentRow::Services promotionServices(healing::SelfHealingIncidentRecord record,
                                               std::function<std::vector<model::TestPtr>()> tests,
                                               std::function<void(const base::Uuid&)> save) {
  HealingIncidentRow::Services services;
  // With resolvePromotion left empty, availablePromotion answers nothing and the button stays
  // hidden.
  if (!tests || !save) return services;
  services.resolvePromotion = [record, tests]() -> base::Expected<PromotionPreview, std::string> {
    try {
      auto resolved = healing::HealPromotionApplier::resolvePromotion(record, tests());
      // The step as its interaction names it, as the promotion's outcome names it too.
      return PromotionPreview{resolved.healedStep->interaction()->title(), resolved.ownerTest->name(),
                              static_cast<int>(resolved.recoverySteps.size())};
    } catch (const healing::PromotionError& error) {
      return base::Unexpected(std::string(error.what()));
    }
  };
  // The move must come after resolvePromotion has captured its copy; the other way round, that
  // lambda would copy a moved-from record.
  services.applyPromotion = [record = std::move(record), tests]() -> base::Expected<healing::PromotionOutcome, std::string> {
    try {
      return healing::HealPromotionApplier::apply(record, tests());
    } catch (const healing::PromotionError& error) {
      return base::Unexpected(std::string(error.what()));
    }
  };
  services.saveTestWithId = std::move(save);
  return services;
}

std::vector<std::unique_ptr<HealingIncidentRow>> healingIncidentRows(const TestRunRecord& run,
                                                                     const IncidentServices& services) {
  std::vector<std::unique_ptr<HealingIncidentRow>> rows;
  for (const auto& coded : run.healingIncidents) {
    auto record = decodeIncident(coded);
    if (!record) continue;
    rows.push_back(std::make_unique<HealingIncidentRow>(summaryOf(*record),
                                                        services ? services(*record) : HealingIncidentRow::Services{}));
  }
  return rows;
}

}  // namespace quarnel::history
