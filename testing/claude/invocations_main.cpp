// Prints the command lines the Claude Code engine builds, one JSON object a line
// ({"name", "arguments", "standardInput"}), for the check that runs the real command-line tool
// with each of them: the sign-in probe, a plain prompt with an answer schema, a prompt with a
// screenshot, and a prompt longer than one argument may be.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "app/inference/local/claude_subscription_engine.hpp"
#include "core/any_codable.hpp"
#include "app/vision/image.hpp"

namespace {

using quarnel::inference::ClaudeSubscriptionEngine;
using quarnel::inference::LocalRunInput;

void print(const std::string& name, const std::vector<std::string>& arguments,
           const std::optional<std::string>& standardInput) {
  nlohmann::json line{{"name", name}, {"arguments", arguments}};
  line["standardInput"] = standardInput ? nlohmann::json(*standardInput) : nlohmann::json(nullptr);
  std::cout << line.dump() << "\n";
}

void print(const std::string& name, const LocalRunInput& input) {
  auto invocation = ClaudeSubscriptionEngine::runInvocation(input);
  print(name, invocation.arguments, invocation.standardInput);
}

}  // namespace

int main() {
  print("probe", ClaudeSubscriptionEngine::probeArguments(), std::nullopt);

  LocalRunInput plain;
  plain.system = "You check one screen element.";
  plain.user = "Is the Log in button visible?";
  plain.model = "claude-sonnet-4-5";
  plain.reasoningEffort = "medium";
  plain.tool = quarnel::core::AnyCodable::fromJson(nlohmann::json{
      {"type", "function"},
      {"function",
       {{"name", "answer"},
        {"parameters",
         {{"type", "object"}, {"properties", {{"visible", {{"type", "boolean"}}}}}, {"required", {"visible"}}}}}}});
  print("schema", plain);

  auto image = quarnel::vision::Image::fromPixels(cv::Mat(64, 32, CV_8UC4, cv::Scalar(40, 120, 200, 255)));
  LocalRunInput withImage = plain;
  withImage.image = &image;
  print("screenshot", withImage);

  LocalRunInput longPrompt = plain;
  longPrompt.tool.reset();
  longPrompt.reasoningEffort.reset();
  longPrompt.user = std::string(ClaudeSubscriptionEngine::kMaxArgumentBytes + 1, 'a');
  print("long prompt", longPrompt);
  return 0;
}
