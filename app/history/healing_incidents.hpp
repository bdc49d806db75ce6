// A run's self-healing incidents as its detail shows them: the records the run stored, decoded
// from the text history keeps them in, one row each, and each row's promotion asked of
// self-healing over the editor's tests as they are when the row asks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/healing/healing_records.hpp"
#include "app/history/healing_incident_row.hpp"
#include "app/history/run_record.hpp"
#include "app/model/test.hpp"

namespace quarnel::history {

// The record `coded` holds, or nothing when its text is no longer a record (edited by hand,
// cut short): history keeps what it was given, so reading is where a bad one is noticed.
std::optional<healing::SelfHealingIncidentRecord> decodeIncident(const CodedHealingIncident& coded);

HealingIncidentSummary summaryOf(const healing::SelfHealingIncidentRecord& record);

// The promotion questions of one record. `tests` is asked at every question, so a row answers
// over the tests as they are then; without `tests` or `save` the row offers no promotion.
HealingIncidentRow::Services promotionServices(healing::SelfHealingIncidentRecord record,
                                               std::function<std::vector<model::TestPtr>()> tests,
                                               std::function<void(const base::Uuid&)> save);

using IncidentServices = std::function<HealingIncidentRow::Services(const healing::SelfHealingIncidentRecord&)>;

// One row per readable incident of `run`, in the run's order; an unreadable one shows no row.
// Each row's services come from `services` (none when it is empty).
std::vector<std::unique_ptr<HealingIncidentRow>> healingIncidentRows(const TestRunRecord& run,
                                                                     const IncidentServices& services);

}  // namespace quarnel::history
