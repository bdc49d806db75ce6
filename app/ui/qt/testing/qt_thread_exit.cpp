#include "app/ui/qt/testing/qt_thread_exit.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace quarnel::ui::qt::testing {
namespace {

// The names Qt gives those threads, as the kernel keeps them (15 characters at most).
constexpr std::array<std::string_view, 3> kQtThreadNames{"Thread (pooled)", "QQmlThread", "QQuickPixmapRea"};

bool qtThreadLeft() {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name)) continue;  // the thread ended while we looked
    for (auto qtName : kQtThreadNames)
      if (name == qtName) return true;
  }
  return false;
}

}  // namespace

void awaitQtThreadsEnded(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (qtThreadLeft() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace quarnel::ui::qt::testing
