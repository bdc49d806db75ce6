// The quarnel program: the desktop application's entry. QUARNEL_LAUNCH_TRACE set prints each
// launch step on standard error as it starts. Everything the program logs also goes to
// "quarnel.log" in the logs folder: the MCP server starts the program with its standard
// error discarded, so the file is the record of why a run went as it did.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/ui/qt/application.hpp"
#include "base/log_file.hpp"
#include "core/agent_paths.hpp"

int main(int argc, char** argv) {
  try {
    quarnel::base::setLogSink(
        quarnel::base::makeLogFileSink({.file = quarnel::core::AgentPaths::logsDirectory() / "quarnel.log"}));
  } catch (const std::exception& failure) {
    std::cerr << "Quarnel: " << failure.what() << "; logging to standard error only." << std::endl;
  }
  quarnel::ui::qt::LaunchOptions options;
  if (const char* trace = std::getenv("QUARNEL_LAUNCH_TRACE"); trace && *trace) {
    options.trace = [](const std::string& step) { std::cerr << "[Launch] " << step << std::endl; };
  }
  return quarnel::ui::qt::runApplication(argc, argv, std::move(options));
}
