/*
 * Pins down the merging passes one by one on small hand-made boxes, then the whole pipeline and
 * the handling of embedded images. The box and textLine helpers build the input, and textOf reads
 * the joined text, whose word order reveals which element was merged into which. Comparisons by
 * uuid tell an element that passed through untouched from one rebuilt by a merge. Several boxes
 * sit exactly on a threshold, so changing a default in ContourProcessingConfig or a comparison
 * operator shows up here.
 */
#include "app/vision/contour_utils.hpp"

#include <gtest/gtest.h>

namespace quarnel::vision {
namespace {

// The optional text becomes a single word that fills the whole box, so the number of wordRects
// equals the number of texts joined.
Contour box(double x, double y, double w, double h, const char* text = nullptr, bool raw = true) {
  Contour c;
  c.boundingBox = {x, y, w, h};
  if (raw) c.rawValue = std::make_shared<PlatformContour>();
  if (text) c.ocrResult = OCRResult{c.boundingBox, text, {OCRWordResult{base::Uuid::random(), c.boundingBox, text}}};
  return c;
}

// Text lines carry no platform contour, unlike the boxes the other helper makes by default.
Contour textLine(double x, double y, double w, double h, const char* text) { return box(x, y, w, h, text, false); }

std::string textOf(const Contour& c) { return c.ocrResult ? c.ocrResult->text : ""; }

TEST(ContourMerge, PutsTheParentFirstAndFlattensSources) {
  Contour settings = box(0, 0, 0.5, 0.1, "Settings");
  Contour save = box(0.1, 0.02, 0.1, 0.05, "Save");
  Contour merged = ContourUtils::merge(save, settings);
  EXPECT_EQ(textOf(merged), "Settings Save");
  EXPECT_EQ(merged.ocrResult->wordRects.front().word, "Settings");
  EXPECT_EQ(merged.boundingBox, settings.boundingBox);
  EXPECT_EQ(*merged.sourceContours, (std::vector<Contour>{settings, save}));
  Contour third = box(0.6, 0, 0.1, 0.1);
  // Merging an already merged element lists its two sources instead of the merged element itself.
  EXPECT_EQ(*ContourUtils::merge(third, merged).sourceContours, (std::vector<Contour>{settings, save, third}));
  EXPECT_FALSE(merged.keywords);

  Contour plain = box(0, 0, 0.05, 0.05);
  // A child without text adds no words and no trailing space to the parent's result.
  EXPECT_EQ(ContourUtils::merge(plain, settings).ocrResult->wordRects.size(), 1u);

  Contour single = ContourUtils::mergeAll({save});
  // Even a list of one yields a new element with its own identity.
  EXPECT_NE(single.uuid, save.uuid);
  EXPECT_EQ(*single.sourceContours, std::vector<Contour>{save});
  EXPECT_FALSE(ContourUtils::mergeOCRResults({}));
}

TEST(ContainmentParents, PrefersTheSmallestThenTheEarliestContainer) {
  std::vector<Contour> list{box(0, 0, 0.5, 0.5), box(0, 0, 0.5, 0.5), box(0.1, 0.1, 0.1, 0.1), box(0.8, 0.8, 0.1, 0.1)};
  ParentMap parents = ContourUtils::containmentParents(list);
  // Boxes 0 and 1 are equally small containers of box 2, so the lower index wins.
  EXPECT_EQ(parents.at(2), 0u);
  EXPECT_FALSE(parents.contains(3));
  EXPECT_EQ(parents.at(0), 1u);  // identical boxes are each other's parent
  EXPECT_EQ(parents.at(1), 0u);
}

TEST(SingleChildCollapse, JoinsChainsButKeepsSiblingsAndTwins) {
  Contour a = box(0, 0, 0.8, 0.8, "A"), b = box(0.1, 0.1, 0.5, 0.5, "B"), c = box(0.2, 0.2, 0.1, 0.1, "C");
  auto chain = HierarchicalMerger::collapseSingleChildChains({a, b, c});
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(textOf(chain[0]), "A B C");
  EXPECT_EQ(*chain[0].sourceContours, (std::vector<Contour>{a, b, c}));

  // d lies in a but outside b, which ends at 0.6. That gives a two children, so a stays on its own
  // while b still takes in its single child c.
  Contour d = box(0.65, 0.65, 0.1, 0.1);
  auto tree = HierarchicalMerger::collapseSingleChildChains({a, b, c, d});
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].uuid, a.uuid);
  EXPECT_EQ(textOf(tree[1]), "B C");
  EXPECT_EQ(tree[2].uuid, d.uuid);

  // The twins are each other's parent, so no root leads to them or to inner, and the list comes
  // back as it was.
  Contour twin1 = box(0, 0, 0.5, 0.5), twin2 = box(0, 0, 0.5, 0.5), inner = box(0.1, 0.1, 0.1, 0.1);
  auto twins = HierarchicalMerger::collapseSingleChildChains({twin1, twin2, inner});
  EXPECT_EQ(twins, (std::vector<Contour>{twin1, twin2, inner}));
}

// The first parent has an area of exactly 0.03 and absorbs its child although the ratio is tiny.
// The second and third, at 0.03125, are just over that limit, so the ratio decides. The last case
// has 0.09375 / 0.15625 = 0.6, which shows that the limit itself still merges.
TEST(NestedMerge, FollowsTheAbsorptionThresholds) {
  struct Case { const char* name; Contour parent, child; std::size_t want; };
  for (auto& [name, parent, child, want] : std::vector<Case>{
           {"tiny container", box(0, 0, 0.06, 0.5), box(0, 0, 0.01, 0.01), 1},
           {"ratio 0.5 stays", box(0, 0, 0.25, 0.125), box(0, 0, 0.25, 0.0625), 2},
           {"ratio 0.625 goes", box(0, 0, 0.25, 0.125), box(0, 0, 0.25, 0.078125), 1},
           {"ratio exactly 0.6", box(0, 0, 0.625, 0.25), box(0, 0, 0.375, 0.25), 1},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(HierarchicalMerger::mergeNestedContours({parent, child}, 2).size(), want);
  }
}

TEST(NestedMerge, CascadesUpChainsWithinTheLevelLimit) {
  Contour a = box(0, 0, 0.5, 0.5, "A"), b = box(0, 0, 0.45, 0.45, "B"), c = box(0, 0, 0.4, 0.4, "C");
  // With one level, c joins b and b joins a as separate steps of the same sweep; with two, c
  // climbs through b to a at once. Text and sources must come out the same either way.
  for (std::int64_t levels : {1, 2}) {
    auto out = HierarchicalMerger::mergeNestedContours({a, b, c}, levels);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(textOf(out[0]), "A B C");
    EXPECT_EQ(*out[0].sourceContours, (std::vector<Contour>{a, b, c}));
  }
  Contour d = box(0, 0, 0.38, 0.38, "D");
  auto four = HierarchicalMerger::mergeNestedContours({a, b, c, d}, 2);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(textOf(four[0]), "A B C D");

  // g holds p, which holds two overlapping children neither inside the other.
  Contour g = box(0, 0, 0.5, 0.2, "g"), p = box(0, 0, 0.4, 0.2, "p");
  // With two levels, c1 (0.05) joins p (0.08) and the pair moves on into g (0.1) before c2 has its
  // turn. In the next sweep c2 (0.055) faces g directly, and 0.55 is below 0.6, so it stays. With
  // one level p is still there for c2, at a ratio of 0.6875, and everything ends up in g.
  Contour c1 = box(0, 0, 0.25, 0.2, "c1"), c2 = box(0.125, 0, 0.275, 0.2, "c2");
  auto two = HierarchicalMerger::mergeNestedContours({g, p, c1, c2}, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].uuid, c2.uuid);
  EXPECT_EQ(textOf(two[1]), "g p c1");
  EXPECT_EQ(HierarchicalMerger::mergeNestedContours({g, p, c1, c2}, 1).size(), 1u);

  EXPECT_TRUE(HierarchicalMerger::mergeNestedContours({}, 2).empty());
}

// The parent's area of 0.01 is under the small-container limit, so both children go in regardless
// of ratio. The input lists the larger child first, which shows that area and not position sets
// the order.
TEST(NestedMerge, AContainerAbsorbsSeveralChildrenInAreaOrder) {
  Contour parent = box(0, 0, 0.1, 0.1, "P"), small = box(0, 0, 0.02, 0.02, "S"), larger = box(0.05, 0.05, 0.04, 0.04, "L");
  auto out = HierarchicalMerger::mergeNestedContours({parent, larger, small}, 2);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(textOf(out[0]), "P S L");
}

TEST(AttachText, SmallElementsConsumeTheirLinesLargeOnesShareThem) {
  ContourProcessingConfig config;
  Contour line = textLine(0.05, 0.51, 0.2, 0.03, "Log in");
  Contour button = box(0, 0.5, 0.3, 0.05);
  auto consumed = HierarchicalMerger::attachTextContours({button}, {line}, config);
  ASSERT_EQ(consumed.size(), 1u);
  EXPECT_EQ(textOf(consumed[0]), "Log in");
  EXPECT_EQ(*consumed[0].sourceContours, std::vector<Contour>{line});

  // The panel's area of 0.5 is above the limit of 0.4, so it reads the line but leaves it in the
  // result as an element of its own.
  Contour panel = box(0, 0.1, 1.0, 0.5);
  auto shared = HierarchicalMerger::attachTextContours({panel}, {line}, config);
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(textOf(shared[0]), "Log in");
  EXPECT_EQ(shared[1].uuid, line.uuid);

  Contour thin = textLine(0.0, 0.5, 0.3, 0.0125, "tiny");  // covers a quarter of the button
  EXPECT_EQ(HierarchicalMerger::attachTextContours({button}, {thin}, config).size(), 2u);
}

TEST(AttachText, PassesTextOnToContainers) {
  ContourProcessingConfig config;
  // c consumes t1 (coverage 0.64) and b consumes t2 (0.33), which leaves a without lines.
  // Propagation then gives b its own t2 plus c's t1, and a first c's t1 and then b's "t2 t1", so
  // t1 appears twice.
  Contour a = box(0, 0, 0.6, 0.6), b = box(0.1, 0.1, 0.3, 0.3), c = box(0.12, 0.12, 0.1, 0.1);
  Contour t1 = textLine(0.13, 0.13, 0.08, 0.08, "t1"), t2 = textLine(0.15, 0.24, 0.2, 0.15, "t2");
  auto out = HierarchicalMerger::attachTextContours({a, b, c}, {t1, t2}, config);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(textOf(out[0]), "t1");
  EXPECT_EQ(textOf(out[1]), "t2 t1");
  EXPECT_EQ(textOf(out[2]), "t1 t2 t1");

  EXPECT_EQ(HierarchicalMerger::attachTextContours({}, {t1, t2}, config), (std::vector<Contour>{t1, t2}));
  ContourProcessingConfig off = config;
  off.propagateContainedText = false;
  // Without lines or propagation, what remains visible is the sorting by area.
  EXPECT_EQ(HierarchicalMerger::attachTextContours({a, c}, {}, off), (std::vector<Contour>{c, a}));
}

TEST(ProximalMerge, JoinsTouchingNeighboursWithinTheLimits) {
  ContourProcessingConfig config;
  struct Case { const char* name; NormalizedRect a, b; std::size_t want; };
  // The width and height limits are exclusive: a union of exactly 0.75 or 0.9 stays apart, while
  // 0.7499 joins. The nested pair overlaps too, but containment is left to the other passes.
  for (auto& [name, a, b, want] : std::vector<Case>{
           {"overlap", {0.1, 0.1, 0.2, 0.05}, {0.25, 0.1, 0.2, 0.05}, 1},
           {"shared edge touches", {0.1, 0.1, 0.2, 0.05}, {0.3, 0.1, 0.2, 0.05}, 1},
           {"apart", {0.1, 0.1, 0.2, 0.05}, {0.35, 0.1, 0.2, 0.05}, 2},
           {"union 0.75 wide", {0.0, 0.1, 0.4, 0.05}, {0.35, 0.1, 0.4, 0.05}, 2},
           {"union 0.7499 wide", {0.0, 0.1, 0.4, 0.05}, {0.35, 0.1, 0.3999, 0.05}, 1},
           {"union 0.9 tall", {0.1, 0.0, 0.1, 0.5}, {0.15, 0.4, 0.1, 0.5}, 2},
           {"nested", {0.1, 0.1, 0.3, 0.3}, {0.15, 0.15, 0.1, 0.1}, 2},
       }) {
    SCOPED_TRACE(name);
    auto out = ProximalContourMerger::merge({box(a.x, a.y, a.width, a.height), box(b.x, b.y, b.width, b.height)}, config, 0, 0);
    EXPECT_EQ(out.size(), want);
  }
  auto joined = ProximalContourMerger::merge({box(0.1, 0.1, 0.2, 0.05), box(0.25, 0.1, 0.2, 0.05)}, config, 0, 0);
  EXPECT_NEAR(joined[0].boundingBox.width, 0.35, 1e-12);

  // The outer two boxes would span 0.8 and may not join directly, yet both join the middle one
  // (0.55 each), so the group exceeds the pair limit.
  auto chain = ProximalContourMerger::merge({box(0, 0.1, 0.3, 0.05), box(0.25, 0.1, 0.3, 0.05), box(0.5, 0.1, 0.3, 0.05)}, config, 0, 0);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_NEAR(chain[0].boundingBox.width, 0.8, 1e-12);

  Contour lone = box(0.1, 0.1, 0.1, 0.1);
  auto single = ProximalContourMerger::merge({lone}, config, 0, 0);
  ASSERT_EQ(single.size(), 1u);
  // An element that joined nothing is still wrapped anew, so its old uuid survives in
  // sourceContours alone.
  EXPECT_NE(single[0].uuid, lone.uuid);
  EXPECT_EQ(*single[0].sourceContours, std::vector<Contour>{lone});
  EXPECT_TRUE(ProximalContourMerger::merge({}, config, 0, 0).empty());
}

TEST(ContourPipeline, FiltersSizesTheRegionFrameAndSpecksInPictures) {
  ContourProcessingConfig config;
  config.proximalMergingEnabled = false;
  NormalizedRect reference{0, 0, 1, 1};
  // Captures config and reference by reference, so reassigning reference below changes what later
  // runs compare against.
  auto run = [&](std::vector<Contour> detected, std::vector<EmbeddedImageDetection::Prediction> pictures = {}) {
    return ContourUtils::processContours(detected, {}, pictures, config, 1170, 2532, reference);
  };
  // The size limits are inclusive: the smallest allowed box and one exactly 0.95 wide pass, while
  // a height of 0.651 fails against 0.65.
  EXPECT_EQ(run({box(0.1, 0.1, 0.01, 0.006)}).size(), 1u);
  EXPECT_EQ(run({box(0.1, 0.1, 0.95, 0.1)}).size(), 1u);
  EXPECT_EQ(run({box(0.1, 0.1, 0.1, 0.651)}).size(), 0u);

  reference = {0.1, 0.1, 0.5, 0.5};
  Contour frame = box(0.1, 0.1, 0.5, 0.5);
  // Far apart and large enough that nothing merges with anything.
  Contour one = box(0.12, 0.12, 0.05, 0.05), two = box(0.4, 0.4, 0.05, 0.05);
  // With one element inside, the frame stays (and the collapse joins the two).
  auto withOne = run({frame, one});
  ASSERT_EQ(withOne.size(), 1u);
  EXPECT_EQ(withOne[0].boundingBox, frame.boundingBox);
  // Two centres inside a box that matches the reference mark it as a frame, so it is dropped and
  // both elements survive alone.
  auto withTwo = run({frame, one, two});
  EXPECT_EQ(withTwo.size(), 2u);
  EXPECT_TRUE(std::none_of(withTwo.begin(), withTwo.end(), [&](const Contour& c) { return c.boundingBox == frame.boundingBox; }));
  reference = {0, 0, 1, 1};

  EmbeddedImageDetection::Prediction photo{"photo_1", 0.9f, {0.1, 0.1, 0.5, 0.2}};
  // At 1170 × 2532 pixels the first box is about 12 × 127 and is dropped, while the second, about
  // 23 × 25, stays despite its smaller area: area alone doesn't decide.
  EXPECT_EQ(run({box(0.2, 0.15, 0.01, 0.05)}, {photo}).size(), 0u);
  EXPECT_EQ(run({box(0.2, 0.15, 0.02, 0.01)}, {photo}).size(), 1u);
}

TEST(EmbeddedNoiseFilter, DropsOnlySmallContoursWhollyInsideAPicture) {
  EmbeddedImageDetection::Prediction photo{"photo_1", 0.9f, {0.1, 0.1, 0.5, 0.2}};
  // The first box is 10 × 100 pixels and inside the picture. The second is inside too but 50
  // pixels wide; the third is as narrow as the first but starts at 0.095, left of the picture's
  // edge at 0.1.
  std::vector<Contour> contours{box(0.2, 0.15, 0.01, 0.05), box(0.2, 0.15, 0.05, 0.05), box(0.095, 0.15, 0.01, 0.05)};
  auto kept = EmbeddedImageNoiseReducer::filterContours(contours, {photo}, 1000, 2000);
  EXPECT_EQ(kept, (std::vector<Contour>{contours[1], contours[2]}));
  EXPECT_EQ(EmbeddedImageNoiseReducer::filterContours(contours, {}, 1000, 2000).size(), 3u);
}

TEST(EmbeddedImageDetection, TurnsLabelledObservationsIntoTopLeftPredictions) {
  // The observations measure y from the bottom edge, so the first box's top is at 1 - 0.7 - 0.2 =
  // 0.1. The second has no labels and yields no prediction.
  std::vector<EmbeddedImageDetection::Observation> observations{
      {{0.1, 0.7, 0.5, 0.2}, {{"photo", 0.8f}, {"icon", 0.1f}}},
      {{0.2, 0.2, 0.1, 0.1}, {}},
  };
  auto predictions = EmbeddedImageDetection::predictions(observations);
  ASSERT_EQ(predictions.size(), 1u);
  EXPECT_EQ(predictions[0].id.substr(0, 6), "photo_");
  // The prefix is followed by a uuid in its 36-character text form.
  EXPECT_EQ(predictions[0].id.size(), 6u + 36u);
  EXPECT_FLOAT_EQ(predictions[0].confidence, 0.8f);
  EXPECT_NEAR(predictions[0].boundingBox.y, 0.1, 1e-12);
  EXPECT_TRUE(EmbeddedImageDetection().detect(Image{}).empty());
}

}  // namespace
}  // namespace quarnel::vision
