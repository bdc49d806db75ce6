// The quarnel program: the desktop application's entry. QUARNEL_LAUNCH_TRACE set prints each
// launch step on standard error as it starts, with the milliseconds since main began (what
// came before main is the loading of the program's libraries). Everything the program logs
// also goes to "quarnel.log" in the logs folder: the MCP server starts the program with its
// standard error discarded, so the file is the record of why a run went as it did.
#include <QThreadPool>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <latch>
#include <memory>
#include <opencv2/core/utility.hpp>

#include "app/ui/qt/application.hpp"
#include "base/log_file.hpp"
#include "base/memory_policy.hpp"
#include "core/agent_paths.hpp"

namespace {

// The libraries' own worker pools start as many threads as the machine has processors, each
// with a stack and, once it allocates, a heap of its own. Their work here is one screen at a time:
// OpenCV's image operations on the vision toolkit's threads and the preview's scaling on Qt's.
// Measured with bench/vision_bench (release, interleaved, 15 processors at a load of about 20):
// the tile grid with OpenCV's pool of 2 threads took the wall time of its default pool (about
// 140–200 ms either way, under load) for less processor time; the program keeps 25 fewer threads.
void limitWorkerPools() {
  cv::setNumThreads(2);
  QThreadPool::globalInstance()->setMaxThreadCount(2);
}

// The window's first frame hands its image conversions to Qt's pool, whose threads would be
// made then. Making a thread waits on the loader's lock, which the runtime configuration's worker
// holds for 5-10 ms as it opens the HTTP module at that very moment (bench/README.md): both
// threads are made here instead, while nothing else opens a library. They stay for the pool's
// expiry time (30 s), past the first frame.
void startWorkerPoolThreads() {
  auto* pool = QThreadPool::globalInstance();
  const int count = pool->maxThreadCount();
  auto bothRunning = std::make_shared<std::latch>(count);
  for (int thread = 0; thread < count; ++thread) pool->start([bothRunning] { bothRunning->arrive_and_wait(); });
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  // Before any other thread starts: it sets how the threads share the heap.
  const quarnel::base::FreedMemoryReturn freedMemoryReturn;
  limitWorkerPools();
  startWorkerPoolThreads();
  try {
    quarnel::base::setLogSink(
        quarnel::base::makeLogFileSink({.file = quarnel::core::AgentPaths::logsDirectory() / "quarnel.log"}));
  } catch (const std::exception& failure) {
    std::cerr << "Quarnel: " << failure.what() << "; logging to standard error only." << std::endl;
  }
  quarnel::ui::qt::LaunchOptions options;
  if (const char* trace = std::getenv("QUARNEL_LAUNCH_TRACE"); trace && *trace) {
    options.trace = [started](const std::string& step) {
      const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
      std::cerr << "[Launch] " << step << " (" << static_cast<long>(elapsed.count()) << " ms)" << std::endl;
    };
  }
  return quarnel::ui::qt::runApplication(argc, argv, std::move(options));
}
