// The run history as the engine sees it: the engine's recorder hook handing each finished run
// to the history's recorder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/automation/engine_hooks.hpp"
#include "app/history/run_recorder.hpp"
#include "base/executor.hpp"

namespace quarnel::history {

// A run ends on the engine's thread, which owns the test's run state and the healing
// transcript: the record is drafted there, at once, from the state the run left. The suites,
// the platform, the save and the three listeners belong to the main thread, so the draft is
// finished there, in the order the runs ended; a recorder gone by then records nothing.
class EngineRunRecorder final : public automation::RunRecorder {
 public:
  EngineRunRecorder(std::weak_ptr<const history::RunRecorder> recorder, base::Executor& main)
      : recorder_(std::move(recorder)), main_(main) {}

  // Which memory replayed is the engine's own business; the record keeps no trace of it.
  void noteMemoryReplay(const std::string&) override {}
  void recordTestRun(const model::Test& test, const std::optional<std::filesystem::path>& projectFolder,
                     const std::optional<base::Uuid>& captureSessionId) override {
    if (!projectFolder) return;
    auto recorder = recorder_.lock();
    if (!recorder) return;
    main_.post([weak = recorder_, draft = recorder->draftRecord(test, captureSessionId), folder = *projectFolder] {
      if (auto recorder = weak.lock()) recorder->finishRecord(draft, folder);
    });
  }

 private:
  std::weak_ptr<const history::RunRecorder> recorder_;
  base::Executor& main_;
};

}  // namespace quarnel::history
