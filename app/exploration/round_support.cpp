#include "app/exploration/round_support.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "app/inference/planner_records.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {
namespace {

using Json = nlohmann::json;

bool isAppLifecycleStep(const model::ToolboxItem& step) {
  const auto& interaction = step.interaction();
  if (!interaction || interaction->kind() != model::InteractionKind::builtIn) return false;
  auto command = static_cast<const model::BuiltInInteraction&>(*interaction).command();
  return command == core::BuiltInCommand::openApplication || command == core::BuiltInCommand::terminateApplication;
}

model::ToolboxItemPtr makeTile(std::string title, model::InteractionPtr interaction, model::Color color) {
  auto step = model::ToolboxItem::make(std::move(title), std::move(interaction), {}, color);
  step->setIsPartOfTest(true);
  return step;
}

Json asObject(Json json) { return json.is_object() ? json : Json::object(); }

// An opaque 8-bit BGRA copy of the image's pixels drawn into `size`, alpha premultiplied as a
// bitmap context would hold it; nothing when the image has no pixels.
std::optional<cv::Mat> redrawn(const vision::Image& image, int size) {
  if (image.empty() || image.pixels.type() != CV_8UC4) return std::nullopt;
  cv::Mat small;
  cv::resize(image.pixels, small, cv::Size(size, size), 0, 0, cv::INTER_AREA);
  for (int y = 0; y < small.rows; ++y)
    for (int x = 0; x < small.cols; ++x) {
      auto& pixel = small.at<cv::Vec4b>(y, x);
      const int alpha = pixel[3];
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(pixel[c] * alpha / 255);
    }
  return small;
}

}  // namespace

std::size_t explorationInsertionIndex(const model::Test& test) {
  const auto& steps = test.toolboxItems();
  if (!steps.empty() && steps.back() && isTerminateAppStep(*steps.back())) return steps.size() - 1;
  return steps.size();
}

bool isTerminateAppStep(const model::ToolboxItem& step) {
  const auto& interaction = step.interaction();
  return interaction && interaction->kind() == model::InteractionKind::builtIn &&
         static_cast<const model::BuiltInInteraction&>(*interaction).command() == core::BuiltInCommand::terminateApplication;
}

bool hasNoAuthoredSteps(const model::Test& test) {
  for (const auto& step : test.toolboxItems()) {
    if (!step || !step->interaction() || isReasoningStep(*step) || step->isRuntimeScaffold || isAppLifecycleStep(*step)) continue;
    const auto kind = step->interaction()->kind();
    if (kind != model::InteractionKind::waitToLoad && kind != model::InteractionKind::delay) return false;
  }
  return true;
}

bool isReasoningStep(const model::ToolboxItem& step) {
  return step.interaction() && step.interaction()->kind() == model::InteractionKind::explorationReasoning;
}

model::ToolboxItems authoredSteps(const model::Test& test) {
  model::ToolboxItems steps;
  for (const auto& step : test.toolboxItems())
    if (step && !isReasoningStep(*step)) steps.push_back(step);
  return steps;
}

model::ToolboxItemPtr makeReasoningStep(const std::string& label) {
  auto reasoning = std::make_shared<model::ExplorationReasoningInteraction>();
  reasoning->setPrompt(label);
  reasoning->setPhase(model::ExplorationPhase::thinking);
  return makeTile("QUARNEL THINKING", reasoning, model::Color{0, 0, 0, 0});
}

std::vector<inference::AuthoredStepDTO> ExplorationRoundRunner::committedSteps(const model::Test& test) {
  std::vector<inference::AuthoredStepDTO> steps;
  for (const auto& step : test.toolboxItems()) {
    if (!step || !step->interaction() || isReasoningStep(*step) || isAppLifecycleStep(*step)) continue;
    steps.push_back({static_cast<std::int64_t>(steps.size() + 1), step->interaction()->interactionType(),
                     step->interaction()->prompt()});
  }
  return steps;
}

std::string ExplorationRoundRunner::describeStep(const model::ToolboxItem& step) {
  const auto& interaction = step.interaction();
  if (!interaction) return step.title();
  return interaction->interactionType() + ": " + (interaction->prompt().empty() ? interaction->title() : interaction->prompt());
}

Json ExplorationRoundRunner::encodeParams(const inference::ExplorationPlannerParams& params) { return asObject(params.toJson()); }
Json ExplorationRoundRunner::encodeParams(const inference::ProgressEvaluationParams& params) { return asObject(params.toJson()); }
Json ExplorationRoundRunner::encodeParams(const inference::GoalPlannerParams& params) { return asObject(params.toJson()); }

bool ExplorationRoundRunner::sameActionParams(const Json& a, const Json& b) {
  try {
    return base::writeJson(a) == base::writeJson(b);
  } catch (const base::JsonWriteError&) {
    return false;
  }
}

std::string ExplorationRoundRunner::renderActionParams(const Json& params) {
  if (!params.is_object()) return "<unrenderable>";
  std::string text;
  try {
    text = base::writeJson(params);
  } catch (const base::JsonWriteError&) {
    return "<unrenderable>";
  }
  if (base::graphemeCountUpTo(text, 501) > 500) return std::string(base::firstGraphemes(text, 500)) + "…";
  return text;
}

model::ToolboxItemPtr ExplorationRoundRunner::makeVisualAssertStep(const std::optional<std::string>& assertText,
                                                                   model::Test* hostTest) {
  if (!hostTest || !assertText) return nullptr;
  auto text = base::trimmed(*assertText);
  if (text.empty()) return nullptr;
  model::ToolboxItemPtr last;
  for (const auto& step : hostTest->toolboxItems())
    if (step && step->interaction() && !isReasoningStep(*step) && !step->isRuntimeScaffold && !isAppLifecycleStep(*step))
      last = step;
  if (last && last->interaction()->kind() == model::InteractionKind::visualAssert) return nullptr;
  auto assertion = std::make_shared<model::VisualAssertInteraction>();
  assertion->setPrompt(std::string(text));
  auto step = makeTile(std::string(model::tileTitle(model::InteractionKind::visualAssert)), assertion,
                       model::tileColor(model::InteractionKind::visualAssert));
  auto steps = hostTest->toolboxItems();
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(explorationInsertionIndex(*hostTest)), step);
  hostTest->setToolboxItems(std::move(steps));
  return step;
}

std::optional<VerdictSummary> ExplorationRoundRunner::verdictSummary(const inference::ProgressEvaluationResponse& response) {
  auto reason = [&] {
    if (response.userFacingReason) {
      auto trimmed = base::trimmed(*response.userFacingReason);
      if (!trimmed.empty()) return std::string(trimmed);
    }
    return response.reasoning;
  };
  switch (response.verdict) {
    case inference::ProgressVerdict::advancedKeepGoing:
      return std::nullopt;
    case inference::ProgressVerdict::advancedAndComplete:
      return VerdictSummary{VerdictKind::complete, response.reasoning, response.completionPercent};
    case inference::ProgressVerdict::noProgress:
      return VerdictSummary{VerdictKind::noProgress, reason(), 0};
    case inference::ProgressVerdict::stuck:
      return VerdictSummary{VerdictKind::stuck, reason(), response.completionPercent};
  }
  return std::nullopt;
}

std::string ExplorationRoundRunner::perceptualHash(const vision::Image& image) {
  auto small = redrawn(image, 8);
  if (!small) return "00";
  int grey[64];
  int sum = 0;
  for (int i = 0; i < 64; ++i) {
    const auto& pixel = small->at<cv::Vec4b>(i / 8, i % 8);  // B, G, R, A
    grey[i] = static_cast<int>(0.299 * pixel[2] + 0.587 * pixel[1] + 0.114 * pixel[0]);
    sum += grey[i];
  }
  const double mean = sum / 64.0;
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i)
    if (grey[i] >= mean) bits |= std::uint64_t{1} << i;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

std::string ExplorationRoundRunner::colorHash(const vision::Image& image) {
  auto small = redrawn(image, 4);
  if (!small) return "00";
  std::string text;
  text.reserve(96);
  for (int i = 0; i < 16; ++i) {
    const auto& pixel = small->at<cv::Vec4b>(i / 4, i % 4);
    char pair[3];
    for (int channel : {2, 1, 0}) {
      std::snprintf(pair, sizeof pair, "%02x", pixel[channel]);
      text += pair;
    }
  }
  return text;
}

std::string ExplorationRoundRunner::screenHash(const vision::Image& image) {
  return "phash:" + perceptualHash(image) + ";color:" + colorHash(image);
}

vision::Image ExplorationRoundRunner::beforeAfterImage(const vision::Image& before, const vision::Image& after) {
  constexpr int kBand = 8;
  const int width = std::max(before.pixelWidth(), after.pixelWidth());
  const int height = before.pixelHeight() + after.pixelHeight() + kBand;
  cv::Mat canvas(std::max(height, 1), std::max(width, 1), CV_8UC4, cv::Scalar(0, 0, 0, 255));
  auto place = [&](const vision::Image& image, int top) {
    if (image.empty()) return;
    cv::Mat source = image.pixels;
    if (source.type() != CV_8UC4) return;
    source.copyTo(canvas(cv::Rect((width - image.pixelWidth()) / 2, top, image.pixelWidth(), image.pixelHeight())));
  };
  place(before, 0);
  // The platform's dark grey: one third white.
  canvas(cv::Rect(0, before.pixelHeight(), std::max(width, 1), kBand)).setTo(cv::Scalar(85, 85, 85, 255));
  place(after, before.pixelHeight() + kBand);
  return vision::Image::fromPixels(std::move(canvas));
}

}  // namespace quarnel::exploration
