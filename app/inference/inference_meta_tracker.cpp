/*
 * Keeps a short list of answer metadata, newest first, and separately the provider of the latest
 * answer. recordMeta stores the provider at once under one mutex, then appends the entry through
 * the executor or, without one, directly. Appends take a second mutex, so newestProvider never
 * waits for a list update.
 */
#include "app/inference/inference_meta_tracker.hpp"

namespace quarnel::inference {

InferenceMetaTracker::InferenceMetaTracker(std::shared_ptr<base::Executor> mainExecutor)
    : mainExecutor_(std::move(mainExecutor)) {}

void InferenceMetaTracker::setMainExecutor(std::shared_ptr<base::Executor> mainExecutor) {
  std::lock_guard lock(mutex_);
  mainExecutor_ = std::move(mainExecutor);
}

void InferenceMetaTracker::recordMeta(const InferenceResponse& response, std::string_view promptType,
                                      std::optional<double> latency) {
  if (!response.meta) return;
  Entry entry{base::Uuid::random(), std::chrono::system_clock::now(), std::string(promptType),
              response.meta->provider, *response.meta, latency};
  // Copied under the lock so that setMainExecutor can swap it meanwhile; posting or appending then
  // happens with the mutex released.
  std::shared_ptr<base::Executor> executor;
  {
    std::lock_guard lock(mutex_);
    executor = mainExecutor_;
    newestProvider_ = entry.provider;
  }
  if (!executor) {
    append(std::move(entry));
    return;
  }
  // The tracker outlives the main loop's pending tasks: the shared one lives for the process,
  // and a test drains its loop before dropping its own.
  executor->post([this, entry = std::move(entry)]() mutable { append(std::move(entry)); });
}

void InferenceMetaTracker::record(Entry entry) {
  {
    std::lock_guard lock(mutex_);
    newestProvider_ = entry.provider;
  }
  append(std::move(entry));
}

std::optional<std::string> InferenceMetaTracker::newestProvider() const {
  std::lock_guard lock(mutex_);
  return newestProvider_;
}

void InferenceMetaTracker::append(Entry entry) {
  std::lock_guard lock(appendMutex_);
  // Copy, change and set form one step under appendMutex_; otherwise two threads could start from
  // the same list and one entry would vanish.
  std::vector<Entry> list = recent_.value();
  list.insert(list.begin(), std::move(entry));
  if (list.size() > bufferSize) list.resize(bufferSize);
  recent_.set(std::move(list));
}

std::optional<InferenceMetaTracker::Entry> InferenceMetaTracker::latest() const {
  if (recent_.value().empty()) return std::nullopt;
  return recent_.value().front();
}

}  // namespace quarnel::inference
