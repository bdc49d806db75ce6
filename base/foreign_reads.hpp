// Reading the files other programs drop into a folder this program watches, off the main
// loop: a slow or hung disk must never hold the window or the agents' answers. The work runs
// on a worker (the owner's own thread unless one is given) and its result is handed to the
// results executor (the main executor unless one is given); a test of an owner's rules may
// make both run at once on its own thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::base {

struct ForeignReads {
  Executor* worker = nullptr;
  Executor* results = nullptr;
  // readForeignFile when empty.
  std::function<ForeignFileRead(const std::filesystem::path&, std::size_t)> read;
};

class ForeignReader {
 public:
  ForeignReader(Executor& main, ForeignReads reads, std::string label)
      : read_(reads.read ? std::move(reads.read) : readForeignFile),
        results_(reads.results ? reads.results : &main) {
    if (reads.worker) {
      worker_ = reads.worker;
    } else {
      own_ = std::make_unique<SerialQueue>(std::move(label));
      worker_ = own_.get();
    }
  }

  // The reading function, to be called on the worker only.
  const std::function<ForeignFileRead(const std::filesystem::path&, std::size_t)>& read() const { return read_; }

  // Runs `work` on the worker, then `then` with its result on the results executor. Neither
  // may touch the owner unless `then` first makes sure it still lives.
  template <class Work, class Then>
  void run(Work work, Then then) {
    worker_->post([work = std::move(work), then = std::move(then), results = results_]() mutable {
      auto result = work();
      results->post([then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); });
    });
  }

  // Finishes the work in progress and drops the rest (the owner's own worker only); the
  // owner's destructor calls it before the members the work reaches go.
  void stop() { own_.reset(); }

 private:
  std::function<ForeignFileRead(const std::filesystem::path&, std::size_t)> read_;
  Executor* results_;
  Executor* worker_ = nullptr;
  std::unique_ptr<SerialQueue> own_;
};

}  // namespace quarnel::base
