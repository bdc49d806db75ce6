// An engine for the scroll engine's tests: the command center over the loopback inference
// stand-in with a clock that moves at once and remembers its pauses. The engine works on one
// long-lived worker of its own while the test thread serves the main executor, as in the application.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/image_utils.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::automation::testing {

using rig::NoText;
using rig::RecordingClock;

struct ScrollEngineWorld {
  inference::test::InferenceFixture inference;
  quarnel::testing::TemporaryHome home;
  std::shared_ptr<quarnel::testing::ManualExecutor> main = std::make_shared<quarnel::testing::ManualExecutor>();
  RecordingClock clock;
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};
  core::TargetPlatform platform = core::TargetPlatform::android;
  std::unique_ptr<AutomationCommandCenter> engine;

  // With real text recognition (Tesseract) when asked; otherwise none.
  explicit ScrollEngineWorld(bool readText = false) {
    inference.tracker->setMainExecutor(main);
    AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = main;
    deps.clock = &clock;
    deps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    deps.fileManager = &files;
    deps.inference = inference.client;
    deps.metaTracker = inference.tracker;
    if (!readText) deps.recognizer = std::make_shared<NoText>();
    deps.currentPlatform = [this] { return platform; };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
  }

  template <class F>
  auto onEngine(F work) {
    return strand.run(*main, work, std::chrono::seconds(30),
                      [] { ADD_FAILURE() << "the engine's work did not finish within 30 s"; });
  }
  std::string analysis() {
    main->runDue();
    return engine->statusObservable().value().lastAnalysisResult.value_or("");
  }
  std::vector<quarnel::testing::InferenceBackend::PromptRequest> prompts(const std::string& promptType) {
    std::lock_guard lock(mutex_);
    std::vector<quarnel::testing::InferenceBackend::PromptRequest> out;
    for (const auto& prompt : seen_) {
      if (prompt.promptType == promptType) out.push_back(prompt);
    }
    return out;
  }
  // Answers a prompt type through `answer`, remembering each request.
  void respond(const std::string& promptType,
               std::function<quarnel::testing::BackendResponse(const quarnel::testing::InferenceBackend::PromptRequest&)>
                   answer) {
    inference.stand.respond(promptType, [this, answer](const auto& prompt) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(prompt);
      }
      return answer(prompt);
    });
  }

 private:
  std::mutex mutex_;
  std::vector<quarnel::testing::InferenceBackend::PromptRequest> seen_;

 public:
  rig::EngineStrand strand;  // the engine's worker; last, so that it stops first
};

}  // namespace quarnel::automation::testing
