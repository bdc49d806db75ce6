// The run history as the engine sees it: the engine's recorder hook handing each finished run
// to the history's recorder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/automation/engine_hooks.hpp"
#include "app/history/run_recorder.hpp"

namespace quarnel::history {

class EngineRunRecorder final : public automation::RunRecorder {
 public:
  explicit EngineRunRecorder(const history::RunRecorder& recorder) : recorder_(recorder) {}

  // Which memory replayed is the engine's own business; the record keeps no trace of it.
  void noteMemoryReplay(const std::string&) override {}
  void recordTestRun(const model::Test& test, const std::optional<std::filesystem::path>& projectFolder,
                     const std::optional<base::Uuid>& captureSessionId) override {
    recorder_.recordTestRun(test, projectFolder, captureSessionId);
  }

 private:
  const history::RunRecorder& recorder_;
};

}  // namespace quarnel::history
