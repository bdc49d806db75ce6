// The geometry of agreeing model boxes, and the engine's triangulation and fusion over answers
// from the loopback inference backend.
#include "app/automation/tap/tap_triangulation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "app/automation/tap/tap_road.hpp"
#include "app/automation/testing/automation_rig.hpp"

namespace quarnel::automation {
namespace {

using inference::TouchTargetPerModelResult;
using Kind = ConsensusTileMatch::Kind;

TouchTargetPerModelResult vote(double x, double y, double w, double h, std::optional<bool> found = true) {
  TouchTargetPerModelResult result;
  result.label = "m";
  result.ok = true;
  result.found = found;
  result.bbox = inference::Rect{x, y, w, h};
  return result;
}

vision::GridTile tileOn(std::int64_t id, base::NormalizedRect box) {
  vision::GridTile tile;
  tile.id = id;
  tile.contour.boundingBox = box;
  return tile;
}

TEST(TriangulationGeometry, BoxesAgreeByOverlapOrByLikeSizeAndNearness) {
  struct Case {
    const char* name;
    base::NormalizedRect a, b;
    bool agree;
  } cases[] = {
      {"inside five times its area (IoU 0.2)", {0.4, 0.4, 0.1, 0.1}, {0.4, 0.4, 0.25, 0.2}, true},
      {"inside 6.5 times its area", {0.4, 0.4, 0.1, 0.1}, {0.4, 0.4, 0.26, 0.25}, false},
      {"same size, centres 1.4 boxes apart", {0.1, 0.1, 0.1, 0.1}, {0.24, 0.1, 0.1, 0.1}, true},
      {"same size, farther apart", {0.1, 0.1, 0.1, 0.1}, {0.26, 0.1, 0.1, 0.1}, false},
      {"a box of no area", {0.1, 0.1, 0, 0.1}, {0.1, 0.1, 0.1, 0.1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(boxesAgree(c.a, c.b, 0.3), c.agree) << c.name;
  EXPECT_DOUBLE_EQ(containment({0.45, 0.45, 0.1, 0.1}, {0, 0, 1, 1}), 1.0);
  EXPECT_DOUBLE_EQ(containment({0, 0, 0.1, 0.1}, {0.1, 0, 0.1, 0.1}), 0.0);  // touching only
  EXPECT_DOUBLE_EQ(median({0.4, 0.1, 0.3, 0.2}), 0.25);
}

TEST(TriangulationGeometry, ClusterIsTheLargestAgreeingSetWithTiesToTheLargerOverlapThenTheLowerMask) {
  // A agrees with B (overlapping) and with C (near, not overlapping); B and C lie too far
  // apart to agree.
  const auto a = vote(0.40, 0.40, 0.10, 0.10);
  const auto c = vote(0.29, 0.40, 0.10, 0.10);  // IoU with A 0
  const auto b = vote(0.48, 0.40, 0.10, 0.10);  // IoU with A about 0.11
  auto cluster = clusterTriangulationBoxes({a, c, b}, 0.3);
  ASSERT_EQ(cluster.size(), 2u);
  EXPECT_EQ(cluster[1].bbox->x, 0.48);  // the pair with the larger overlap, though its mask is higher

  const auto c2 = vote(0.51, 0.40, 0.10, 0.10);  // IoU with A 0, like C
  cluster = clusterTriangulationBoxes({a, c, c2}, 0.3);
  ASSERT_EQ(cluster.size(), 2u);
  EXPECT_EQ(cluster[1].bbox->x, 0.29);  // equal scores: the lower mask

  // Not a vote: not found, no box, or a box that is no number.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(clusterTriangulationBoxes({a, vote(0.4, 0.4, 0.1, 0.1, false), vote(nan, 0.4, 0.1, 0.1)}, 0.3).empty());
}

TEST(TriangulationGeometry, AnAnswerWithHundredsOfVotesIsClusteredFromAFewWithoutStalling) {
  std::vector<TouchTargetPerModelResult> votes(300, vote(0.4, 0.4, 0.1, 0.1));
  const auto started = std::chrono::steady_clock::now();
  const auto cluster = clusterTriangulationBoxes(votes, 0.3);
  EXPECT_EQ(cluster.size(), kMaxTriangulationVotes);
  // Every subset of 300 votes would never end; a bounded search is over at once.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(TriangulationGeometry, ConsensusBoxMatchesOneTileSeveralOrNone) {
  const std::vector<vision::GridTile> nested{tileOn(1, {0, 0, 1, 0.5}), tileOn(2, {0.3, 0.3, 0.4, 0.1})};
  auto match = matchConsensusBoxToTiles({0.4, 0.32, 0.1, 0.05}, nested);
  EXPECT_EQ(match.kind, Kind::ambiguousContainer);
  EXPECT_EQ(match.tiles.size(), 2u);

  const std::vector<vision::GridTile> one{tileOn(5, {0.3, 0.3, 0.1, 0.1}), tileOn(6, {0.6, 0.6, 0.2, 0.2})};
  match = matchConsensusBoxToTiles({0.29, 0.29, 0.12, 0.12}, one);
  EXPECT_EQ(match.kind, Kind::uniqueTightHit);
  EXPECT_EQ(match.tiles.front().id, 5);
  match = matchConsensusBoxToTiles({0.61, 0.61, 0.03, 0.03}, one);  // the tile's centre lies outside the box
  EXPECT_EQ(match.kind, Kind::looseEnclosure);
  match = matchConsensusBoxToTiles({0.9, 0.05, 0.05, 0.05}, one);
  EXPECT_EQ(match.kind, Kind::noMatch);
  EXPECT_EQ(matchConsensusBoxToTiles({0.1, 0.1, 0.1, 0.1}, {}).containment, 0.0);
}

TEST(TriangulationGeometry, PaddedTargetIsASquareOnScreenKeptInsideTheBounds) {
  const auto padded = paddedTargetRect(std::pair{1000.0, 2000.0}, {0, 0.5, 0.05, 0.05}, {0, 0, 1, 1});
  EXPECT_NEAR(padded.x, 0, 1e-12);
  EXPECT_NEAR(padded.y, 0.475, 1e-12);
  EXPECT_NEAR(padded.width, 0.2, 1e-12);
  EXPECT_NEAR(padded.height, 0.1, 1e-12);
  const auto unknown = paddedTargetRect(std::nullopt, {0.9, 0.9, 0.05, 0.05}, {0, 0, 1, 1});
  EXPECT_NEAR(unknown.x, 0.8, 1e-12);
  EXPECT_NEAR(unknown.width, 0.2, 1e-12);
}

// --- The engine's triangulation and fusion -------------------------------------------------

struct TriangulationOnEngine : ::testing::Test {
  inference::test::InferenceFixture ai;
  rig::EngineWorld world;
  std::unique_ptr<AutomationCommandCenter> engine;
  vision::Image screen = inference::test::InferenceFixture::screenshot(100, 200);

  TriangulationOnEngine() {
    ai.tracker->setMainExecutor(world.main);
    engine = world.make(ai.client, ai.tracker);
    engine->setEventInjector(std::make_shared<rig::StubInjector>());
  }
  void grid(std::vector<vision::GridTile> tiles) {
    engine->update(&ScreenAnalysis::lastVisionMap,
                   TileMap{nullptr, std::make_shared<const std::vector<vision::GridTile>>(std::move(tiles))});
  }
  void answer(const std::string& json) { ai.stand.script("touchTargetTriangulation", {testing::InferenceBackend::answer(json)}); }
  TriangulationOutcome triangulate() {
    return world.onEngine([&] { return engine->tap().triangulateTouchTarget("the gear", screen, {0, 0, 1, 1}); });
  }
  std::string analysis() const { return engine->status().lastAnalysisResult.value_or(""); }
};

constexpr const char* kTwoAgreeingVotes =
    R"({"consensusBbox":{"x":0.28,"y":0.48,"width":0.04,"height":0.04},"mode":"median","agreementScore":1,)"
    R"("modelsResponding":2,"contributingModels":["a","b"],"perModelResults":[)"
    R"({"label":"a","ok":true,"found":true,"bbox":{"x":0.28,"y":0.48,"width":0.04,"height":0.04}},)"
    R"({"label":"b","ok":true,"found":true,"bbox":{"x":0.32,"y":0.50,"width":0.04,"height":0.04}}]})";

TEST_F(TriangulationOnEngine, EndsWithoutAHintWhenTheModelsDoNotAgreeEnough) {
  struct Case {
    const char* name;
    std::string json;
    std::string text;
  } cases[] = {
      {"box without a mode",
       R"({"consensusBbox":{"x":0.1,"y":0.1,"width":0.1,"height":0.1},"agreementScore":0,"modelsResponding":2,)"
       R"("contributingModels":[],"perModelResults":[]})",
       "[Triangulation] no consensus (2/0 responding) \u2014 falling through to grid"},
      {"one of two votes outside the region",
       R"({"consensusBbox":{"x":0.1,"y":0.1,"width":0.1,"height":0.1},"mode":"m","agreementScore":0,"modelsResponding":2,)"
       R"("contributingModels":[],"perModelResults":[{"label":"a","ok":true,"found":true,"bbox":{"x":0.1,"y":0.1,"width":0.1,"height":0.1}},)"
       R"({"label":"b","ok":true,"found":true,"bbox":{"x":1.2,"y":0.1,"width":0.1,"height":0.1}}]})",
       "[Triangulation] 1 vote(s) outside ROI, 1 in-ROI box(es) left (<2 needed) \u2014 no trustworthy consensus, "
       "falling through to grid"},
      {"two votes far apart",
       R"({"consensusBbox":{"x":0.1,"y":0.1,"width":0.1,"height":0.1},"mode":"m","agreementScore":0,"modelsResponding":2,)"
       R"("contributingModels":[],"perModelResults":[{"label":"a","ok":true,"found":true,"bbox":{"x":0.1,"y":0.1,"width":0.1,"height":0.1}},)"
       R"({"label":"b","ok":true,"found":true,"bbox":{"x":0.7,"y":0.7,"width":0.1,"height":0.1}}]})",
       "[Triangulation] 2 in-ROI vote(s) but no 2 converge (IoU < 0.30) \u2014 brains didn't agree, falling through to grid"},
  };
  for (const auto& c : cases) {
    answer(c.json);
    EXPECT_EQ(triangulate().kind, TriangulationOutcome::Kind::fallThroughNoVerify) << c.name;
    EXPECT_EQ(analysis(), c.text) << c.name;
    EXPECT_FALSE(engine->tap().triangulationHint().consensusRect) << c.name;
  }
}

TEST_F(TriangulationOnEngine, FusesTheGridPickWithTheModelCentresIntoANewTile) {
  // The consensus box lies inside the tile, but the tile's centre lies outside the box.
  grid({tileOn(3, {0.14, 0.4, 0.3, 0.2})});
  answer(kTwoAgreeingVotes);
  ASSERT_EQ(triangulate().kind, TriangulationOutcome::Kind::fallThroughVerify);
  ASSERT_TRUE(engine->tap().triangulationHint().consensusRect);
  EXPECT_NE(engine->status().currentFocusROI, std::nullopt);

  // The grid votes at its tile's centre (0.29, 0.50); the centres are (0.30, 0.50) and (0.34, 0.52).
  engine->update(&EngineStatus::lastAnalysisResult, "[AI] itemId multiTile");
  auto [tile, offset] =
      engine->tap().verifyTileWithTriangulation(tileOn(3, {0.14, 0.4, 0.3, 0.2}), base::NormalizedPoint{0.5, 0.5});
  EXPECT_FALSE(offset);  // a fused tile drops the AI's offset
  EXPECT_TRUE(tile.isFromTriangulationOverride);
  const auto& box = tile.contour.boundingBox;
  EXPECT_NEAR(box.midX(), 0.30, 1e-9);
  EXPECT_NEAR(box.midY(), 0.50, 1e-9);
  EXPECT_NEAR(box.width, 0.04, 1e-9);
  EXPECT_NE(analysis().find(" | [AI] itemId multiTile | [Verify] tile+triangulation FUSED (3 voters"), std::string::npos)
      << analysis();
  EXPECT_FALSE(engine->tap().triangulationHint().consensusRect);  // used once
}

TEST_F(TriangulationOnEngine, KeepsTheGridPickWhenTheFusedPointFallsBetweenElements) {
  // The chosen tile lies far to the right; the fused point lands in the gap between the tiles.
  grid({tileOn(3, {0.6, 0.4, 0.1, 0.2}), tileOn(4, {0.0, 0.0, 0.1, 0.1})});
  answer(kTwoAgreeingVotes);
  ASSERT_EQ(triangulate().kind, TriangulationOutcome::Kind::fallThroughVerify);
  auto [tile, offset] =
      engine->tap().verifyTileWithTriangulation(tileOn(3, {0.6, 0.4, 0.1, 0.2}), base::NormalizedPoint{0.2, 0.3});
  EXPECT_EQ(tile.id, 3);
  EXPECT_FALSE(tile.isFromTriangulationOverride);
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->x, 0.2);
  EXPECT_NE(analysis().find("fusion VETOED \u2014 fused point (0.340, 0.500)"), std::string::npos) << analysis();
}

TEST_F(TriangulationOnEngine, FallsBackToTheConsensusBoxOnlyWithATemplateTile) {
  grid({});
  answer(kTwoAgreeingVotes);
  ASSERT_EQ(triangulate().kind, TriangulationOutcome::Kind::fallThroughVerify);  // no tiles: no match, still a hint
  EXPECT_FALSE(engine->tap().triangulationFallbackTile(nullptr));
  EXPECT_TRUE(engine->tap().triangulationHint().consensusRect);  // kept for a later template
  const auto templateTile = tileOn(9, {0, 0, 0.1, 0.1});
  const auto fallback = engine->tap().triangulationFallbackTile(&templateTile);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->id, 9);
  EXPECT_TRUE(fallback->isFromTriangulationOverride);
  EXPECT_NE(analysis().find("FALLBACK to triangulation bbox (mode=median)"), std::string::npos);
}

TEST_F(TriangulationOnEngine, ADirectHitNeedsAConsensusBoxOverOneTileCentre) {
  grid({tileOn(3, {0.29, 0.48, 0.04, 0.05}), tileOn(4, {0.6, 0.6, 0.2, 0.2})});
  answer(kTwoAgreeingVotes);
  const auto outcome = triangulate();
  ASSERT_EQ(outcome.kind, TriangulationOutcome::Kind::directHit);
  EXPECT_EQ(outcome.tile->id, 3);
  EXPECT_EQ(outcome.contributingModels, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(analysis().rfind("[Triangulation] direct hit on tile 3 (containment=", 0), 0u);
  EXPECT_FALSE(engine->tap().triangulationHint().consensusRect);
}

}  // namespace
}  // namespace quarnel::automation
