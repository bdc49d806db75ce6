// The stand-in runtime as a program: `ollama serve [--while-exists PATH] [--model TAG]...`
// listens where OLLAMA_HOST says (host:port, default 127.0.0.1:11434) while PATH exists
// (a file in the test's temporary folder, so it ends with the test's clean-up) and for two
// minutes at most, so a test that dies never leaves it behind for long.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "testing/ollama/ollama_standin.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "serve") {
    std::cerr << "usage: ollama serve [--while-exists PATH] [--model TAG]...\n";
    return 2;
  }
  std::filesystem::path lifeline;
  std::vector<std::string> models;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--while-exists") lifeline = argv[i + 1];
    if (flag == "--model") models.emplace_back(argv[i + 1]);
  }
  std::string host = std::getenv("OLLAMA_HOST") ? std::getenv("OLLAMA_HOST") : "127.0.0.1:11434";
  if (auto scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
  auto colon = host.rfind(':');
  int port = colon == std::string::npos ? 11434 : std::atoi(host.c_str() + colon + 1);
  quarnel::testing::OllamaStandIn runtime(port);
  for (const auto& model : models) runtime.addModel(model);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!lifeline.empty() && !std::filesystem::exists(lifeline)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}
