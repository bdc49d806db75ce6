// The metadata of the most recent AI answers, newest first, so that the engines can say which
// provider answered their last call. Memory only; it starts empty at every launch.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/inference/inference_envelope.hpp"
#include "base/executor.hpp"
#include "base/iso8601.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::inference {

class InferenceMetaTracker {
 public:
  struct Entry {
    base::Uuid id;
    base::Date recordedAt;
    std::string promptType;
    std::string provider;
    InferenceMeta meta;
    std::optional<double> latency;
    bool operator==(const Entry&) const = default;
  };
  static constexpr std::size_t bufferSize = 30;

  // Appends run on `mainExecutor` (the application's main loop); without one they run on the
  // recording thread.
  explicit InferenceMetaTracker(std::shared_ptr<base::Executor> mainExecutor = nullptr);
  void setMainExecutor(std::shared_ptr<base::Executor> mainExecutor);

  // The writers' half: builds the entry now and hands it to the main loop without waiting.
  // An answer without metadata records nothing, whether it succeeded or not.
  void recordMeta(const InferenceResponse& response, std::string_view promptType, std::optional<double> latency);

  // Main loop only.
  void record(Entry entry);
  std::optional<Entry> latest() const;
  // The provider of the newest answer recorded, read from any thread without waiting for the
  // main loop: a worker that asks right after its own answer sees that answer's provider.
  std::optional<std::string> newestProvider() const;
  // Observers of `recent` subscribe on the main loop.
  base::Observable<std::vector<Entry>>& recent() { return recent_; }

 private:
  mutable std::mutex mutex_;
  // Without a main loop several calling threads append at once; one append at a time keeps
  // every entry.
  std::mutex appendMutex_;
  void append(Entry entry);

  std::shared_ptr<base::Executor> mainExecutor_;
  std::optional<std::string> newestProvider_;  // under mutex_
  base::Observable<std::vector<Entry>> recent_;
};

}  // namespace quarnel::inference
