// What the inference client needs of cost accounting: where the credits of one AI answer are
// booked while a test run is tracked. Cost accounting implements CostAccounting; its state
// lives on the application's main loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::base {
class MainLoopHop;
}


namespace quarnel::inference {


enum class CostAIProvider { gpt, gemini, claude, bedrock };
enum class AIRequestType { textCompletion, multimodalCompletion, imageGeneration, segmentation, recording, memoryHit, ocrHit };

struct AITokenUsage {
  base::Uuid id;
  base::Date timestamp;
  std::string model;
  CostAIProvider provider = CostAIProvider::gpt;
  AIRequestType requestType = AIRequestType::multimodalCompletion;
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
  double inputPricePerMillion = 0;
  double outputPricePerMillion = 0;
  std::optional<std::string> promptType;
  std::optional<double> actualCreditsUsed;
};

// Called on the main loop; a ledger whose scopes another thread opens guards itself.
class CostAccounting {
 public:
  virtual ~CostAccounting() = default;
  // One answer's usage: its credits noted, then booked into the self-healing scope while one is
  // open, else into the current interaction; nothing while no test run is tracked. A ledger
  // shared between threads makes this one step.
  virtual void book(AITokenUsage usage);
  virtual bool isTrackingTestRun() const = 0;
  virtual bool selfHealingCostScopeActive() const = 0;
  virtual void appendSelfHealingRequest(AITokenUsage usage) = 0;
  virtual void appendCurrentInteractionRequest(AITokenUsage usage) = 0;
  // Every answer's reported credits, whether a run is tracked or not (an authoring session
  // spends outside any run).
  virtual void noteCreditsSpent(double /*credits*/) {}
};

// Books one answer's usage where the ledger says: into the self-healing scope while one is
// open, else into the current interaction; nothing while no test run is tracked. The booking
// runs on the main loop (where the ledger lives) and this call waits for it, so the caller
// reads its result only after the credits are booked; without a hop it runs here. After the
// hop closed (the application quits) the booking is dropped and this returns at once.
void bookUsage(const std::shared_ptr<CostAccounting>& costs, const std::shared_ptr<base::MainLoopHop>& mainLoop,
               AITokenUsage usage);

}  // namespace quarnel::inference
