/*
 * Builds the local-inference card's model over a real support manager, with settings that keep its
 * engines away from whatever is installed on the machine running the tests. Both engines are
 * shared by the model registry and the manager, and the hardware answers come from a fixed
 * description.
 */
#include "app/ui/qt/testing/local_support_fixture.hpp"

#include "app/environment/http_transport.hpp"
#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/local_support_manager.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "app/ui/qt/account/local_support_card_model.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "base/clock.hpp"

namespace quarnel::ui::qt::testing {

namespace {

class FixedMachine final : public inference::HardwareFacts {
 public:
  explicit FixedMachine(bool eligible) : eligible_(eligible) {}
  std::string processor() const override { return "x86_64"; }
  // The shift by 30 counts in GiB: 8ULL << 30 is 8,589,934,592 bytes. The ULL suffix matters, as
  // that result does not fit a 32-bit int.
  std::uint64_t physicalMemoryBytes() const override { return eligible_ ? 64ULL << 30 : 8ULL << 30; }
  // Empty in both cases, so the eligible and the ineligible machine differ in main memory alone.
  std::vector<std::uint64_t> graphicsMemoryBytes() const override { return {}; }

 private:
  bool eligible_;
};

}  // namespace

LocalSupportFixture::LocalSupportFixture(const std::filesystem::path& root, bool eligible, QObject* parent)
    : QObject(parent), main_(std::make_shared<QtMainExecutor>()) {
  auto clock = std::make_shared<base::SystemClock>();
  auto transport = environment::makeCurlTransport();
  inference::OllamaRuntimeSettings settings;
  // The discard port: nothing listens there, so the runtime is found missing at once.
  settings.base = "http://127.0.0.1:9/";
  settings.downloadURL.clear();
  // Both folders lie under the test's root and are not created here.
  settings.systemInstallFolder = root / "no-system-folder";
  settings.userInstallFolder = root / "user-opt";
  auto ollama = std::make_shared<inference::OllamaInferenceEngine>(transport, clock, settings);
  inference::ClaudeEngineSettings claudeSettings;
  claudeSettings.workDirectory = root / "claude-workdir";
  // This program ignores its arguments and exits with a failure, so a lookup through it yields no
  // path.
  claudeSettings.loginShell = "/bin/false";
  auto claude = std::make_shared<inference::ClaudeSubscriptionEngine>(clock, claudeSettings);
  auto registry = std::make_shared<inference::LocalModelRegistry>(inference::LocalModelRegistry::Dependencies{
      ollama, claude, transport, [] { return std::optional<std::string>(); }});
  manager_ = std::make_shared<inference::LocalSupportManager>(inference::LocalSupportManager::Dependencies{
      ollama, claude, registry, std::make_shared<FixedMachine>(eligible), main_});
  manager_->refreshStatus();
  model_ = std::make_unique<LocalSupportCardModel>(manager_);
}

LocalSupportFixture::~LocalSupportFixture() = default;

}  // namespace quarnel::ui::qt::testing
