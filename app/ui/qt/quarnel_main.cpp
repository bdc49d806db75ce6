// The quarnel program: the desktop application's entry. QUARNEL_LAUNCH_TRACE set prints each
// launch step on standard error as it starts, with the milliseconds since main began (what
// came before main is the loading of the program's libraries). Everything the program logs
// also goes to "quarnel.log" in the logs folder: the MCP server starts the program with its
// standard error discarded, so the file is the record of why a run went as it did.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/ui/qt/application.hpp"
#include "base/log_file.hpp"
#include "core/agent_paths.hpp"

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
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
