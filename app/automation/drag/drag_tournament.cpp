// The elimination tournament between handle candidates: pairwise AI comparisons on rendered
// side-by-side images, then a solo validation of the survivor.
#include <cstdio>
#include <deque>

#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/drag/drag_images.hpp"
#include "app/automation/engine_context.hpp"
#include "app/inference/inference_client.hpp"
#include "app/vision/vision_records.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

std::string position(const base::NormalizedPoint& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f, %.2f)", p.x, p.y);
  return text;
}

// The text after the last "Reasoning:" of a result text, trimmed.
std::string recordedReasoning(const std::string& resultText) {
  const auto at = resultText.rfind("Reasoning:");
  if (at == std::string::npos) return "";
  return std::string(base::trimmed(std::string_view(resultText).substr(at + 10)));
}

// The user-facing reason when it has visible text, else the reasoning; trimmed by the engine.
void keepFailureReason(EngineContext& engine, const inference::DragPairwiseComparisonResponse& answer) {
  const std::string facing(base::trimmed(answer.userFacingReason.value_or("")));
  if (!facing.empty()) {
    engine.setPendingStepFailure(facing);
  } else if (answer.reasoning) {
    engine.setPendingStepFailure(*answer.reasoning);
  }
}

std::string id(const HandleCandidate& c) { return "#" + std::to_string(c.id); }

}  // namespace

std::pair<std::optional<HandleCandidate>, TournamentDebugInfo> DragEngine::runSequentialTournament(
    const std::vector<HandleCandidate>& candidates, const vision::Image& screenshot, const std::string& what,
    const std::vector<NamedColor>& palette, TournamentDebugInfo info, const base::CancellationToken& token) {
  std::deque<HandleCandidate> queue(candidates.begin(), candidates.end());
  for (int number = 1; queue.size() >= 2; ++number) {
    const auto a = queue.front();
    queue.pop_front();
    const auto b = queue.front();
    queue.pop_front();
    engine_.update(&EngineStatus::currentAction,
                   "Tournament match " + std::to_string(number) + ": " + id(a) + " vs " + id(b));
    auto verdict = compareHandleCandidates(a, b, screenshot, what, palette, token);
    info.matches.push_back({"Match-" + std::to_string(number), a, b, verdict.result, verdict.reasoning, verdict.image});
    publishTournamentProgress(info, screenshot);
    if (verdict.result == PairwiseResult::winnerA) queue.push_back(a);
    if (verdict.result == PairwiseResult::winnerB) queue.push_back(b);
  }
  if (queue.empty()) return {std::nullopt, std::move(info)};

  const auto survivor = queue.front();
  auto verdict = validateSoloCandidate(survivor, screenshot, what, palette, token);
  const bool valid = verdict.result == PairwiseResult::winnerA;
  info.soloValidation = SoloValidation{survivor, valid, verdict.reasoning, verdict.image};
  if (valid) info.champion = survivor;
  publishTournamentProgress(info, screenshot);
  return {info.champion, std::move(info)};
}

DragEngine::Verdict DragEngine::compareHandleCandidates(const HandleCandidate& a, const HandleCandidate& b,
                                                        const vision::Image& screenshot, const std::string& what,
                                                        const std::vector<NamedColor>& palette,
                                                        const base::CancellationToken& token) {
  Verdict verdict;
  auto rendered = renderMatchImage(screenshot, a, b, palette);
  if (!rendered) return verdict;
  verdict.image = std::make_shared<const vision::Image>(std::move(*rendered));
  engine_.update(&ScreenAnalysis::lastVisionMap,
                 TileMap{verdict.image, std::make_shared<const std::vector<vision::GridTile>>()});
  const std::string head = "\U0001F3C6 Tournament Match: " + id(a) + " vs " + id(b) + "\nTarget: '" + what + "'\n\n";
  const std::string positions = "A: " + position(a.position) + "\nB: " + position(b.position);
  engine_.update(&EngineStatus::lastAnalysisResult, head + positions + "\n\nWaiting for AI decision...");

  inference::DragPairwiseComparisonResponse answer;
  try {
    if (!dependencies_.inference) throw std::runtime_error("no inference client");
    answer = dependencies_.inference->dragTournamentComparison(what, {a.position.x, a.position.y},
                                                               {b.position.x, b.position.y}, *verdict.image,
                                                               inferencePlatform(dependencies_.currentPlatform), token);
  } catch (const std::exception& error) {
    engine_.update(&EngineStatus::lastAnalysisResult, head + "\u274C AI failed to respond: " + error.what());
    if (!token.isCancelled()) engine_.noteAIUnavailable(error);
    return verdict;
  }
  const std::string result = head + positions + "\n\nWinner: " + base::uppercased(answer.winner) +
                             "\nReasoning: " + answer.reasoning.value_or("N/A");
  engine_.update(&EngineStatus::lastAnalysisResult, result);
  verdict.reasoning = recordedReasoning(result);
  const auto winner = base::lowercased(answer.winner);
  if (winner == "a") {
    verdict.result = PairwiseResult::winnerA;
  } else if (winner == "b") {
    verdict.result = PairwiseResult::winnerB;
  } else {
    keepFailureReason(engine_, answer);
  }
  return verdict;
}

DragEngine::Verdict DragEngine::validateSoloCandidate(const HandleCandidate& candidate, const vision::Image& screenshot,
                                                      const std::string& what, const std::vector<NamedColor>& palette,
                                                      const base::CancellationToken& token) {
  Verdict verdict;
  auto rendered = renderValidationImage(screenshot, candidate, palette);
  if (!rendered) return verdict;
  verdict.image = std::make_shared<const vision::Image>(std::move(*rendered));
  engine_.update(&ScreenAnalysis::lastVisionMap,
                 TileMap{verdict.image, std::make_shared<const std::vector<vision::GridTile>>()});
  const std::string head = "\U0001F3C6 Solo Validation: " + id(candidate) + "\nTarget: '" + what + "'\n\n";
  const std::string where = "Position: " + position(candidate.position);
  engine_.update(&EngineStatus::lastAnalysisResult, head + where + "\n\nWaiting for AI validation...");

  inference::DragPairwiseComparisonResponse answer;
  try {
    if (!dependencies_.inference) throw std::runtime_error("no inference client");
    answer = dependencies_.inference->dragTournamentValidation(what, {candidate.position.x, candidate.position.y},
                                                               *verdict.image,
                                                               inferencePlatform(dependencies_.currentPlatform), token);
  } catch (const std::exception& error) {
    engine_.update(&EngineStatus::lastAnalysisResult, head + "\u274C AI failed to respond: " + error.what());
    if (!token.isCancelled()) engine_.noteAIUnavailable(error);
    return verdict;
  }
  const bool valid = base::lowercased(answer.winner) == "a";
  const std::string result = head + where + "\n\nResult: " + (valid ? "\u2705 VALID" : "\u274C INVALID") +
                             "\nReasoning: " + answer.reasoning.value_or("N/A");
  engine_.update(&EngineStatus::lastAnalysisResult, result);
  verdict.reasoning = recordedReasoning(result);
  if (valid) {
    verdict.result = PairwiseResult::winnerA;
  } else {
    keepFailureReason(engine_, answer);
  }
  return verdict;
}

void DragEngine::publishTournamentProgress(const TournamentDebugInfo& info, const vision::Image& screenshot) {
  const auto report = reportText(info);
  engine_.update(&EngineStatus::lastAnalysisResult, report);
  engine_.update(&DragDebug::tournamentDebugText, report);
  std::vector<LabelledImage> images;
  for (const auto& m : info.matches) {
    if (!m.comparisonImage) continue;
    std::string outcome = "\u2192 NEITHER";
    if (m.result == PairwiseResult::winnerA) outcome = "\u2192 " + id(m.candidateA) + " WINS";
    if (m.result == PairwiseResult::winnerB) outcome = "\u2192 " + id(m.candidateB) + " WINS";
    images.push_back({m.matchName + ": " + id(m.candidateA) + " vs " + id(m.candidateB) + " " + outcome, m.comparisonImage});
  }
  if (const auto& solo = info.soloValidation; solo && solo->image) {
    images.push_back({"VALIDATION: " + id(solo->candidate) + " " + (solo->isValid ? "\u2705 VALID" : "\u274C INVALID"),
                      solo->image});
  }
  engine_.update(&DragDebug::tournamentMatchImages, std::move(images));
  engine_.update(&DragDebug::tournamentCandidatesImage, candidatesOverview(info.candidates, screenshot));
}

std::shared_ptr<const vision::Image> DragEngine::candidatesOverview(const std::vector<HandleCandidate>& candidates,
                                                                    const vision::Image& screenshot) {
  if (overview_ && overviewScreenshot_ == &screenshot && overviewCandidates_ == candidates) return overview_;
  auto drawn = renderCandidatesImage(screenshot, candidates);
  overview_ = drawn ? std::make_shared<const vision::Image>(std::move(*drawn)) : nullptr;
  overviewScreenshot_ = &screenshot;
  overviewCandidates_ = candidates;
  return overview_;
}

}  // namespace quarnel::automation
