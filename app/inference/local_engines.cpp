/*
 * Reads and writes the local-model manifest, and books the usage of AI requests. Decoding throws
 * at the first value it can't accept, so a caller never gets a half-filled manifest. Booking runs
 * through the main loop when there is one, and CostAccounting then decides where the usage is
 * recorded.
 */
#include "app/inference/local_engines.hpp"

#include <nlohmann/json.hpp>

#include "base/main_loop_hop.hpp"
#include "app/inference/usage_booking.hpp"
#include "base/executor.hpp"
#include "app/inference/internal/json_reading.hpp"
#include "base/json_text.hpp"

namespace quarnel::inference {

namespace {
LocalModelInfo modelInfoFromJson(const nlohmann::json& value, const std::string& path) {
  using namespace internal;
  requireObject(value, path);
  LocalModelInfo info;
  info.model = reqString(value, "model");
  info.displayName = reqString(value, "displayName");
  info.ollamaModel = reqString(value, "ollamaModel");
  info.approxSizeBytes = reqInt(value, "approxSizeBytes");
  info.minRamGB = reqInt(value, "minRamGB");
  return info;
}
}  // namespace

LocalModelsManifest LocalModelsManifest::decode(std::string_view body) {
  using namespace internal;
  auto value = base::parseJson(body);
  requireObject(value, "");
  LocalModelsManifest manifest;
  manifest.pack = reqString(value, "pack");
  const auto& models = requireMember(value, "models");
  if (!models.is_array()) fail("models", "it isn't an array");
  for (std::size_t i = 0; i < models.size(); ++i) {
    // The index goes into the path, so an entry that isn't an object is reported as "models[1]",
    // for example.
    manifest.models.push_back(modelInfoFromJson(models[i], "models[" + std::to_string(i) + "]"));
  }
  manifest.minRamGB = reqInt(value, "minRamGB");
  return manifest;
}

std::string LocalModelsManifest::encode() const {
  // An ordered_json keeps the order of insertion. The plain json type sorts its keys, which would
  // put "minRamGB" ahead of "pack".
  auto models = nlohmann::ordered_json::array();
  for (const auto& info : this->models) {
    models.push_back(nlohmann::ordered_json{{"model", info.model},
                                            {"displayName", info.displayName},
                                            {"ollamaModel", info.ollamaModel},
                                            {"approxSizeBytes", info.approxSizeBytes},
                                            {"minRamGB", info.minRamGB}});
  }
  return nlohmann::ordered_json{{"pack", pack}, {"models", models}, {"minRamGB", minRamGB}}.dump();
}

void CostAccounting::book(AITokenUsage usage) {
  // Comes before the test-run check, so credits spent outside a test run are counted too.
  if (usage.actualCreditsUsed) noteCreditsSpent(*usage.actualCreditsUsed);
  if (!isTrackingTestRun()) return;
  if (selfHealingCostScopeActive()) {
    appendSelfHealingRequest(std::move(usage));
  } else {
    appendCurrentInteractionRequest(std::move(usage));
  }
}

void bookUsage(const std::shared_ptr<CostAccounting>& costs, const std::shared_ptr<base::MainLoopHop>& mainLoop,
               AITokenUsage usage) {
  // The closure holds its own reference to the accounting and moves the usage out when it runs, so
  // it is good for one call only.
  auto book = [costs, usage = std::move(usage)]() mutable { costs->book(std::move(usage)); };
  if (!mainLoop) {
    book();
    return;
  }
  // Once the application quits the booking is given up: the ledger is no longer read, and the
  // quit waits for this thread.
  mainLoop->runAndWait(std::move(book));
}

}  // namespace quarnel::inference
