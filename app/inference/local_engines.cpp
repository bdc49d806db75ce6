#include "app/inference/local_engines.hpp"

#include <future>

#include "app/inference/usage_booking.hpp"
#include "base/executor.hpp"
#include "base/installed.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::inference {

namespace {
base::Installed<LocalModelRegistry>& installedRegistry() {
  static base::Installed<LocalModelRegistry> slot("LocalModelRegistry");
  return slot;
}

class UntrackedCostAccounting final : public CostAccounting {
 public:
  bool isTrackingTestRun() const override { return false; }
  bool selfHealingCostScopeActive() const override { return false; }
  void appendSelfHealingRequest(AITokenUsage) override {}
  void appendCurrentInteractionRequest(AITokenUsage) override {}
};
}  // namespace

std::shared_ptr<LocalModelRegistry> LocalModelRegistry::shared() { return installedRegistry().get(); }

void LocalModelRegistry::install(std::shared_ptr<LocalModelRegistry> registry) {
  installedRegistry().install(std::move(registry));
}

void LocalModelRegistry::setShared(std::shared_ptr<LocalModelRegistry> registry) { install(std::move(registry)); }

std::vector<std::string> LocalModelRegistry::enabledEngines() const {
  auto defaults = base::UserDefaults::standard();
  if (!defaults.boolean(kLocalSupportEnabledKey).value_or(false)) return {};
  std::vector<std::string> engines;
  if (defaults.boolean(kLocalSupportOllamaEnabledKey).value_or(false)) engines.emplace_back("ollama");
  if (defaults.boolean(kLocalSupportClaudeEnabledKey).value_or(false)) engines.emplace_back("claude-subscription");
  return engines;
}

LocalRunResult LocalModelRegistry::engineForRequest(const LocalModelRequest&, const vision::Image*) {
  throw LocalEngineError::runtimeUnavailable();
}

void LocalModelRegistry::ollamaAvailable(const LocalModelRequest&) {}

std::shared_ptr<CostAccounting> makeUntrackedCostAccounting() { return std::make_shared<UntrackedCostAccounting>(); }

void bookUsage(const std::shared_ptr<CostAccounting>& costs, const std::shared_ptr<base::Executor>& mainExecutor,
               AITokenUsage usage) {
  auto book = [costs, usage = std::move(usage)]() mutable {
    if (!costs->isTrackingTestRun()) return;
    if (costs->selfHealingCostScopeActive()) {
      costs->appendSelfHealingRequest(std::move(usage));
    } else {
      costs->appendCurrentInteractionRequest(std::move(usage));
    }
  };
  if (!mainExecutor) {
    book();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  mainExecutor->post([&book, done] {
    book();
    done->set_value();
  });
  finished.wait();
}

}  // namespace quarnel::inference
