// The quarnel program: the desktop application's entry. QUARNEL_LAUNCH_TRACE set prints each
// launch step on standard error as it starts.
#include <cstdlib>
#include <iostream>

#include "app/ui/qt/application.hpp"

int main(int argc, char** argv) {
  quarnel::ui::qt::LaunchOptions options;
  if (const char* trace = std::getenv("QUARNEL_LAUNCH_TRACE"); trace && *trace) {
    options.trace = [](const std::string& step) { std::cerr << "[Launch] " << step << std::endl; };
  }
  return quarnel::ui::qt::runApplication(argc, argv, std::move(options));
}
