// A stand-in `claude` for the Claude Code engine. It reads what to do from "claude-script.json"
// beside the path it was started by (its environment is only HOME, USER, PATH and TMPDIR, so
// nothing else can tell it), records its argument vector, environment, working folder and
// standard input (and its process id) as "claude-record-<n>.json" there, and plays step n of the script (the last
// step repeats): filler bytes on either stream, its text, a pause (optionally deaf to SIGTERM)
// and an exit status.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using nlohmann::json;
  fs::path folder = fs::path(argv[0]).parent_path();
  std::ifstream scriptFile(folder / "claude-script.json");
  json script = json::parse(scriptFile, nullptr, false);
  if (script.is_discarded() || !script.is_object()) script = json::object();

  int serial = 0;
  while (fs::exists(folder / ("claude-record-" + std::to_string(serial) + ".json"))) ++serial;
  json step = json::object();
  if (script.contains("steps") && script["steps"].is_array() && !script["steps"].empty()) {
    const auto& steps = script["steps"];
    step = steps[std::min<std::size_t>(static_cast<std::size_t>(serial), steps.size() - 1)];
  }
  if (step.value("ignoreTerm", false)) ::signal(SIGTERM, SIG_IGN);

  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  json arguments = json::array();
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  json environment = json::object();
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text(*entry);
    auto equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  json record{{"argv0", argv[0]}, {"arguments", arguments}, {"environment", environment},
              {"cwd", fs::current_path().string()}, {"stdin", input}, {"pid", ::getpid()}};
  {
    auto temporary = folder / ("claude-record-" + std::to_string(serial) + ".json.partial");
    std::ofstream(temporary) << record.dump();
    fs::rename(temporary, folder / ("claude-record-" + std::to_string(serial) + ".json"));
  }

  auto filler = [](std::ostream& stream, std::size_t bytes) {
    std::string line(1023, 'x');
    line.push_back('\n');
    for (std::size_t written = 0; written < bytes; written += line.size()) stream << line;
  };
  filler(std::cerr, step.value("stderrBytes", std::size_t{0}));
  filler(std::cout, step.value("stdoutBytes", std::size_t{0}));
  std::cout << step.value("stdout", std::string());
  std::cerr << step.value("stderr", std::string());
  std::cout.flush();
  std::cerr.flush();
  if (int pause = step.value("sleepMs", 0); pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  return step.value("exit", 0);
}
