#include "mcp/logger.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "core/agent_paths.hpp"

namespace quarnel::mcp {

namespace fs = std::filesystem;

RotatingLogFile::RotatingLogFile(fs::path file) : file_(std::move(file)) {}

fs::path RotatingLogFile::rotatedFile() const {
  fs::path rotated = file_;
  rotated.replace_extension("1.log");
  return rotated;
}

void RotatingLogFile::rotateIfNeeded() const {
  std::error_code error;
  auto size = fs::file_size(file_, error);
  if (error || size <= kRotationThreshold) return;
  fs::remove(rotatedFile(), error);
  fs::rename(file_, rotatedFile(), error);  // a failure is retried before the next line
}

void RotatingLogFile::append(std::string_view line) const {
  rotateIfNeeded();
  // A link planted under the log's name would carry the lines elsewhere: not followed.
  (void)base::appendToOwnFile(file_, line);
}

namespace {

// The serial queue of file work: one thread, lines in the order they were queued. The thread
// is joined as the process exits; lines logged after that are written by their callers.
class FileQueue {
 public:
  static FileQueue& processWide() {
    // Never destroyed: lines may still be logged while the process tears down.
    static FileQueue* queue = startProcessWide();
    return *queue;
  }

  void push(std::string line) {
    {
      std::lock_guard lock(mutex_);
      if (workerEnded_) {
        file_.append(line);  // under the lock, so late lines keep their order too
        return;
      }
      lines_.push_back(std::move(line));
    }
    wake_.notify_all();
  }

  void flush() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [&] { return lines_.empty() && !writing_; });
  }

 private:
  FileQueue() : file_(Logger::logFileURL()), worker_([this] { work(); }) {}

  static FileQueue* startProcessWide() {
    auto* queue = new FileQueue();
    // Runs before the destructors of what was built before the queue, which may still log.
    std::atexit([] { processWide().stopWorker(); });
    return queue;
  }

  // Writes what is queued, then ends the thread and joins it.
  void stopWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !lines_.empty() || stopping_; });
      if (lines_.empty()) break;  // stopping, and nothing left to write
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      writing_ = true;
      lock.unlock();
      file_.append(line);
      lock.lock();
      writing_ = false;
      if (lines_.empty()) drained_.notify_all();
    }
    workerEnded_ = true;
    drained_.notify_all();
  }

  RotatingLogFile file_;
  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::deque<std::string> lines_;
  bool writing_ = false;
  bool stopping_ = false;
  bool workerEnded_ = false;
  std::thread worker_;  // last: started once everything it reads is in place
};

}  // namespace

std::string Logger::formatLine(std::string_view level, std::string_view message) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + string here.
  std::string line;
  line.reserve(32 + level.size() + message.size());
  line += '[';
  line += base::formatIso8601(std::chrono::system_clock::now());
  line += "] [";
  line += level;
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

fs::path Logger::logFileURL() {
  static const fs::path file = [] {
    fs::path folder = core::AgentPaths::logsDirectory();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder / "mcp.log";
  }();
  return file;
}

void Logger::emit(std::string_view level, std::string_view message) {
  std::string line = formatLine(level, message);
  // One write per line; a short write to a full or closed standard error is not retried.
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  FileQueue::processWide().push(std::move(line));
}

void Logger::flush() { FileQueue::processWide().flush(); }

}  // namespace quarnel::mcp
