/*
 * Drives the inference client against a scripted backend and checks both directions of each
 * prompt: the parameters that go out, and the records or errors that come back. A client test
 * scripts answers under a function name, makes the call, then reads the recorded request through
 * lastParams. Scripted answers are used up in call order, and a lone answer serves repeated calls,
 * so reordering calls changes what a test means. Other tests hand JSON straight to a record's
 * fromJson and need no fixture. A result that does not fit its record raises core::DecodingError,
 * while an HTTP failure, a missing result or a visual check without a verdict raises
 * InferenceError.
 */
#include <functional>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/inference/inference_client.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;
using test::InferenceFixture;
using testing::InferenceBackend;

// Looks only at the newest function request, so read it before the next client call. At least one
// request must already be recorded, because back() on an empty list is undefined.
json lastParams(const InferenceFixture& world) { return json::parse(world.stand.functionRequests().back().body)["params"]; }

TEST(VisualCheckPrompt, ReadsTheAnswerLeniently) {
  // An expected nullopt means the field was dropped without failing the answer; an expected false
  // means the value was read and judged not true.
  struct Case {
    std::string result;
    std::optional<std::string> observed;
    std::optional<bool> inconclusive;
  };
  InferenceFixture world;
  // Numbers become text (12 gives "12", 3.5 gives "3.5"), but an object is dropped. A string
  // counts as inconclusive only if it spells true in some case, so "TRUE" gives true and "yes"
  // gives false, while the number 1 gives no value at all.
  for (const auto& c : std::vector<Case>{
           {R"({"boolValue":true,"observedValue":12})", "12", std::nullopt},
           {R"({"boolValue":true,"observedValue":3.5})", "3.5", std::nullopt},
           {R"({"boolValue":true,"observedValue":"twelve"})", "twelve", std::nullopt},
           {R"({"boolValue":true,"observedValue":{"n":1}})", std::nullopt, std::nullopt},
           {R"({"boolValue":false,"inconclusive":"TRUE"})", std::nullopt, true},
           {R"({"boolValue":false,"inconclusive":"yes"})", std::nullopt, false},
           {R"({"boolValue":false,"inconclusive":1})", std::nullopt, std::nullopt},
           {R"({"boolValue":false,"inconclusive":true,"userFacingReason":"hidden"})", std::nullopt, true},
       }) {
    SCOPED_TRACE(c.result);
    // Scripting the same name again on each pass makes the next call see this case's answer, so
    // one fixture can serve the whole table.
    world.stand.script("visualCheck", {InferenceBackend::answer(c.result)});
    // One of the two flags stays off for the whole table, yet both observedValue and inconclusive
    // are still read: the flags shape the request, not the reading.
    auto answer = world.client->visualCheck("Total shows", std::nullopt, nullptr, InferencePlatform::iOS, true, false);
    EXPECT_EQ(answer.observedValue, c.observed);
    EXPECT_EQ(answer.inconclusive, c.inconclusive);
    // Matters for the last case, whose answer does carry a userFacingReason: the client does not
    // pass it on.
    EXPECT_FALSE(answer.userFacingReason);
  }
  // The verdict gets none of the leniency shown above: it must be a real JSON boolean inside an
  // object. A 1, the string "true" or an array holding true each fail the whole answer.
  for (const char* result : {R"({"reasoning":"no verdict"})", R"({"boolValue":1})", R"({"boolValue":"true"})", "[true]"}) {
    SCOPED_TRACE(result);
    world.stand.script("visualCheck", {InferenceBackend::answer(result)});
    try {
      world.client->visualCheck("x", std::nullopt, nullptr, InferencePlatform::iOS, false, false);
      // FAIL() returns from the test body, so a call that does not throw ends the test here and
      // skips the remaining cases.
      FAIL();
    } catch (const InferenceError& error) {
      // The client reports a bad verdict as its own InferenceError with this fixed text, not as
      // the DecodingError that VisualCheckResponse::fromJson raises.
      EXPECT_EQ(error.errorDescription(), "Invalid response: Expected VisualCheckResponse with boolValue");
    }
  }
}

TEST(VisualCheckPrompt, SendsFlagsOnlyWhenAsked) {
  InferenceFixture world;
  world.stand.script("visualCheck", {InferenceBackend::answer(R"({"boolValue":true})")});
  world.client->visualCheck("Banner", std::nullopt, nullptr, InferencePlatform::iOS, false, false);
  // Comparing the whole object also catches surplus keys: a flag sent as false, or a null
  // inventoryContext, would fail here. The image key is present even though no image was passed.
  EXPECT_EQ(lastParams(world), json({{"assertion", "Banner"}, {"imageS3Key", ""}}));
  world.client->visualCheck("Banner", "row 3", nullptr, InferencePlatform::iOS, true, true);
  EXPECT_EQ(lastParams(world), json({{"assertion", "Banner"}, {"imageS3Key", ""}, {"inventoryContext", "row 3"},
                                     {"reportValue", true}, {"allowInconclusive", true}}));
}

// A usable tileIds list is taken as it is, and a single tileId becomes a list of one. When tileIds
// has the wrong type the reader falls back to tileId, so "4" beside 2 gives {2}. A list of strings
// yields no tiles instead of an error, and mistyped searchTargets or surfaces read as absent.
TEST(TileChoicePrompts, ReadTileIdsLeniently) {
  struct Case {
    std::string result;
    std::vector<std::int64_t> tiles;
  };
  for (const auto& c : std::vector<Case>{{R"({"description":"d","tileIds":[4,5]})", {4, 5}},
                                         {R"({"description":"d","tileId":9})", {9}},
                                         {R"({"description":"d","tileIds":"4","tileId":2})", {2}},
                                         {R"({"description":"d","tileIds":["a"]})", {}},
                                         {R"({"description":"d","searchTargets":"x","surfaces":7})", {}}}) {
    SCOPED_TRACE(c.result);
    auto answer = CandidateTilesResponse::fromJson(json::parse(c.result));
    EXPECT_EQ(answer.tileIds, c.tiles);
    EXPECT_FALSE(answer.searchTargets);
    EXPECT_FALSE(answer.surfaces);
  }
  // Leniency ends at the description, which is required even when the tiles are good.
  EXPECT_THROW(CandidateTilesResponse::fromJson(json::parse(R"({"tileIds":[1]})")), core::DecodingError);
  // An offset that is present but lacks y fails the answer; it is not dropped the way mistyped
  // surfaces are.
  EXPECT_THROW(CandidateTilesResponse::fromJson(json::parse(R"({"description":"d","suggestedTouchOffset":{"x":1}})")),
               core::DecodingError);
}

// The surface list is all or nothing. One group without a subTarget, or with a number for it,
// discards its good neighbours too, but the rest of the answer still decodes, so callers must be
// ready for surfaces to be absent.
TEST(TileChoicePrompts, KeepSurfacesOnlyWhenEveryGroupIsWhole) {
  auto whole = CandidateTilesResponse::fromJson(json::parse(
      R"({"description":"d","surfaces":[{"label":"feed","subTarget":"row"},{"label":"tabs","subTarget":"bar"}]})"));
  // Must be a fatal check, because the next line dereferences the optional.
  ASSERT_TRUE(whole.surfaces);
  EXPECT_EQ(*whole.surfaces, (std::vector<ScrollSurfaceGroup>{{"feed", "row"}, {"tabs", "bar"}}));
  for (const char* bad : {R"([{"label":"feed","subTarget":"row"},{"label":"tabs"}])", R"([{"label":"feed","subTarget":3}])",
                          R"(["feed"])"}) {
    SCOPED_TRACE(bad);
    // Each bad value is a bare JSON fragment, spliced in here as the value of surfaces so that the
    // object around it stays valid.
    auto answer = CandidateTilesResponse::fromJson(json::parse(std::string(R"({"description":"d","surfaces":)") + bad + "}"));
    EXPECT_FALSE(answer.surfaces);
  }
}


// The match ignores case but not spelling: "FULLPAGE" counts, while a space or an underscore
// between the words does not. A missing type means the scroll is not full page.
TEST(TileChoicePrompts, NameTheWholePageOnlyByTheOneWord) {
  struct Case {
    std::string result;
    bool fullPage;
  };
  for (const auto& c : std::vector<Case>{{R"({"description":"d","scrollSurfaceType":"fullpage"})", true},
                                         {R"({"description":"d","scrollSurfaceType":"FullPage"})", true},
                                         {R"({"description":"d","scrollSurfaceType":"FULLPAGE"})", true},
                                         {R"({"description":"d","scrollSurfaceType":"full page"})", false},
                                         {R"({"description":"d","scrollSurfaceType":"full_page"})", false},
                                         {R"({"description":"d","scrollSurfaceType":"list"})", false},
                                         {R"({"description":"d"})", false}}) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(CandidateTilesResponse::fromJson(json::parse(c.result)).isFullPageScroll(), c.fullPage);
  }
}
// Votes are strict where surfaces are lenient: one malformed vote throws and loses the whole
// answer. A vote needs a boolean ok, and a bbox must be complete when given. A failed vote may
// leave out found, bbox and confidence, as model b does here.
TEST(TriangulationPrompts, ReadEveryVoteOrFailTheAnswer) {
  auto answer = TouchTargetTriangulationResponse::fromJson(json::parse(R"({"perModelResults":[
      {"label":"a","ok":true,"found":true,"bbox":{"x":0.1,"y":0.2,"width":0.3,"height":0.4},"confidence":0.9},
      {"label":"b","ok":false,"error":"timeout"}],"modelsResponding":1})"));
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(answer.perModelResults.size(), 2u);
  EXPECT_EQ(answer.perModelResults[0].bbox, (Rect{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(answer.perModelResults[0].confidence, 0.9);
  EXPECT_FALSE(answer.perModelResults[1].ok);
  EXPECT_EQ(answer.perModelResults[1].error, "timeout");
  EXPECT_EQ(answer.modelsResponding, 1);
  for (const char* bad : {R"({"perModelResults":[{"label":"a"}]})", R"({"perModelResults":[{"label":"a","ok":"yes"}]})",
                          R"({"perModelResults":[{"label":"a","ok":true,"bbox":{"x":1}}]})",
                          R"({"agreementScore":"high"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(TouchTargetTriangulationResponse::fromJson(json::parse(bad)), core::DecodingError);
  }
}

// An answer read and written again is the same object, and reads back as the same record.
template <class Record>
std::function<void()> roundTrip(const char* text, const char* written = nullptr) {
  // Captures bare pointers, which works because the callers pass string literals that live for the
  // whole program. The check runs later, when the table is walked.
  return [text, written] {
    const auto read = Record::fromJson(json::parse(text));
    // Without a separate written text, the input itself is the expected output. The comparison is
    // on parsed JSON, so key order and spacing do not matter, and an integer 0 equals a floating
    // 0.0.
    EXPECT_EQ(read.toJson(), json::parse(written ? written : text));
    EXPECT_EQ(Record::fromJson(read.toJson()), read);
  };
}

TEST(AnswerRecords, WriteBackWhatTheyReadUnderTheSameKeys) {
  // A second text is given only where writing normalises the input. A single tileId of 7 comes
  // back as tileIds [7], a missing tile list comes back as an empty one, and an empty
  // triangulation gains zero counts and empty lists. Optional fields that were absent stay absent
  // and are not written as null.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"visual check, every field",
       roundTrip<VisualCheckResponse>(
           R"({"boolValue":false,"reasoning":"r","userFacingReason":"u","observedValue":"42","inconclusive":true})")},
      {"visual check, the verdict only", roundTrip<VisualCheckResponse>(R"({"boolValue":true})")},
      {"tiles, every field",
       roundTrip<CandidateTilesResponse>(
           R"({"description":"d","tileIds":[3,1],"thoughtProcess":"t","scrollSurfaceType":"fullPage","searchType":"s",
               "searchTargets":["a","b"],"suggestedTouchOffset":{"x":0.5,"y":0.25},"userFacingReason":"u",
               "surfaces":[{"label":"feed","subTarget":"row"}]})")},
      {"tiles from a single tileId", roundTrip<CandidateTilesResponse>(R"({"description":"d","tileId":7})",
                                                                       R"({"description":"d","tileIds":[7]})")},
      {"tiles, the description only",
       roundTrip<CandidateTilesResponse>(R"({"description":"d"})", R"({"description":"d","tileIds":[]})")},
      {"bounding box",
       roundTrip<BoundingBoxResponse>(
           R"({"x":0.1,"y":0.2,"width":0.3,"height":0.4,"confidence":"high","reasoning":"r","userFacingReason":"u"})")},
      {"triangulation, every field",
       roundTrip<TouchTargetTriangulationResponse>(
           R"({"consensusBbox":{"x":0.1,"y":0.2,"width":0.3,"height":0.4},"mode":"consensus","agreementScore":0.75,
               "modelsResponding":2,"contributingModels":["a","b"],"noConsensusReason":"n","reasoning":"r",
               "perModelResults":[{"label":"a","ok":true,"found":true,"bbox":{"x":0.1,"y":0.2,"width":0.3,"height":0.4},
                                   "confidence":0.9,"reasoning":"r"},{"label":"b","ok":false,"error":"timeout"}]})")},
      {"triangulation, empty",
       roundTrip<TouchTargetTriangulationResponse>(
           "{}", R"({"agreementScore":0,"modelsResponding":0,"contributingModels":[],"perModelResults":[]})")},
      {"region of interest",
       roundTrip<RegionOfInterestSelectionResponse>(
           R"({"roi":"top20","confidence":0.8,"reasoning":"r","userFacingReason":"u"})")},
      {"list items",
       roundTrip<AIExtractionResponse>(
           R"({"items":[{"tileId":4,"primaryText":"p","secondaryText":"s","itemType":"row","visualDescription":"v"},
                        {"tileId":5}],"reasoning":"r"})")},
      {"drag match", roundTrip<DragPairwiseComparisonResponse>(R"({"winner":"A","reasoning":"r","userFacingReason":"u"})")},
      {"direction",
       roundTrip<DirectionGuidanceResponse>(
           R"({"direction":"up","scrollPlan":["normal","small"],"reasoning":"r","currentStateDescription":"c",
               "currentValue":"40","userFacingReason":"u","rowsToTarget":2.5,"giveUp":false})")},
      {"direction only", roundTrip<DirectionGuidanceResponse>(R"({"direction":"down"})")},
      {"enhanced prompt", roundTrip<EnhanceInteractionResponse>(R"({"improvedPrompt":"Tap 'Log in'","reasoning":"r"})")},
  };
  for (const auto& [name, check] : cases) {
    // The trace lasts for one pass of the loop, so a failure inside the shared lambda is reported
    // with the name of its record.
    SCOPED_TRACE(name);
    check();
  }
}

// Read by its key list, a visual check is strict where the client's own reading is lenient.
TEST(AnswerRecords, AVisualCheckReadByItsKeysFailsOnAMistypedField) {
  // The same inputs part ways between the two readers: a numeric observedValue becomes text in the
  // client but throws here, and inconclusive "yes" is false there and an error here.
  for (const char* bad : {R"({"boolValue":"true"})", R"({"reasoning":"r"})", R"({"boolValue":true,"inconclusive":"yes"})",
                          R"({"boolValue":true,"observedValue":42})", "[]"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(VisualCheckResponse::fromJson(json::parse(bad)), core::DecodingError);
  }
  // An explicit null reads like a missing key, and an unknown key is ignored, so a backend that
  // adds fields does not break decoding.
  const auto nulls = VisualCheckResponse::fromJson(json::parse(R"({"boolValue":true,"reasoning":null,"extra":1})"));
  EXPECT_EQ(nulls, (VisualCheckResponse{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

// The row count is neither rounded nor capped at a whole number: 99.9 survives, and an integer 3
// is widened to 3.0. A scrollPlan must be a list; a lone string is not wrapped into one, unlike a
// single tileId.
TEST(GuidancePrompts, ReadRowsToTargetAsAFraction) {
  auto answer = DirectionGuidanceResponse::fromJson(
      json::parse(R"({"direction":"down","rowsToTarget":99.9,"scrollPlan":["down","down"]})"));
  EXPECT_EQ(answer.rowsToTarget, 99.9);
  EXPECT_EQ(answer.scrollPlan, (std::vector<std::string>{"down", "down"}));
  EXPECT_EQ(DirectionGuidanceResponse::fromJson(json::parse(R"({"direction":"up","rowsToTarget":3})")).rowsToTarget, 3.0);
  EXPECT_THROW(DirectionGuidanceResponse::fromJson(json::parse(R"({"direction":"up","scrollPlan":"down"})")),
               core::DecodingError);
}

TEST(ScreenPrompts, SendExactlyTheirParameters) {
  InferenceFixture world;
  auto image = InferenceFixture::screenshot();
  world.stand.script("listIdentificationV2", {InferenceBackend::answer(R"({"description":"feed","tileIds":[]})")});
  // The third argument is whitespace only, so until must be missing below. The hint's width is
  // negative and is sent as its magnitude, -0.5 becoming 0.5, with the origin left at 0.1 and not
  // shifted.
  world.client->listIdentificationV2ScrollSelection("feed", "down", " \n\t", {}, Rect{0.1, 0.2, -0.5, 0.3},
                                                    R"([{"id":1}])", nullptr, InferencePlatform::iOS);
  // An empty tile list is still sent, and json::array() spells it because empty braces would not
  // build an array. The tile metadata travels as a string holding JSON, not as nested JSON.
  EXPECT_EQ(lastParams(world), json({{"listDescription", "feed"}, {"direction", "down"},
                                     {"availableTileIds", json::array()},
                                     {"hintBBox", {{"x", 0.1}, {"y", 0.2}, {"width", 0.5}, {"height", 0.3}}},
                                     {"tileMetadata", R"([{"id":1}])"}, {"imageS3Key", ""}}));
  world.client->listIdentificationV2ScrollSelection("feed", "down", " Settings ", {1, 2}, Rect{}, "[]", nullptr,
                                                    InferencePlatform::iOS);
  // Blankness decides only whether until is sent; a value with content keeps its surrounding
  // spaces.
  EXPECT_EQ(lastParams(world)["until"], " Settings ");
  // A no-break space counts as blank too, so a test for ASCII whitespace alone would wrongly send
  // this value.
  world.client->listIdentificationV2ScrollSelection("feed", "down", "\u00a0\r\n", {}, Rect{}, "[]", nullptr,
                                                    InferencePlatform::iOS);
  EXPECT_FALSE(lastParams(world).contains("until"));
  world.client->listIdentificationV2CollectionDetection("the cart", {3}, "[]", nullptr, InferencePlatform::iOS);
  EXPECT_EQ(lastParams(world), json({{"reference", "the cart"}, {"availableTileIds", {3}}, {"tileMetadata", "[]"},
                                     {"imageS3Key", ""}}));

  world.stand.script("boundingBoxLocalization",
                     {InferenceBackend::answer(R"({"x":1,"y":2,"width":3,"height":4,"confidence":"high"})")});
  // The region's height is negative and follows the same rule as the hint above: -0.8 is sent as
  // 0.8 while y stays 0.1.
  auto box = world.client->boundingBoxLocalization("slider knob", std::nullopt, "content", Rect{0, 0.1, 1, -0.8},
                                                   nullptr, InferencePlatform::android);
  EXPECT_EQ(box.confidence, "high");
  EXPECT_EQ(lastParams(world), json({{"what", "slider knob"}, {"regionOfInterest", "content"},
                                     {"roiBounds", {{"x", 0}, {"y", 0.1}, {"width", 1}, {"height", 0.8}}},
                                     {"imageS3Key", ""}}));

  // Both answers have the same shape, but only the first names a known region. "middle" is a valid
  // string, yet it must fail decoding, so the second call below throws.
  world.stand.script("regionOfInterestSelection",
                     {InferenceBackend::answer(R"({"roi":"all","confidence":0.95})"),
                      InferenceBackend::answer(R"({"roi":"middle","confidence":0.95})")});
  auto roi = world.client->regionOfInterestSelection("Save", image, InferencePlatform::iOS,
                                                     core::RegionOfInterest::top20Leading50);
  EXPECT_EQ(roi.roi, "all");
  // The expected image key depends on whether an upload was recorded. If so it is number 1,
  // because the earlier calls in this test passed no image.
  EXPECT_EQ(lastParams(world), json({{"description", "Save"}, {"currentROI", "top20Leading50"},
                                     {"imageS3Key", world.stand.putRequests().empty() ? "" : "uploads/1.jpg"}}));
  EXPECT_THROW(
      world.client->regionOfInterestSelection("Save", image, InferencePlatform::iOS, core::RegionOfInterest::all),
      core::DecodingError);

  // An empty items list is a valid answer meaning nothing was found, whereas a missing items key
  // is an error.
  world.stand.script("collectionItemExtraction", {InferenceBackend::answer(R"({"items":[]})"),
                                                  InferenceBackend::answer(R"({"reasoning":"none"})")});
  auto items = world.client->collectionItemExtraction("cart", {}, "[]", nullptr, InferencePlatform::iOS);
  EXPECT_TRUE(items.items.empty());
  EXPECT_THROW(world.client->collectionItemExtraction("cart", {}, "[]", nullptr, InferencePlatform::iOS),
               core::DecodingError);

  // An empty object is a complete triangulation answer: the score falls back to zero, the votes to
  // an empty list, and the consensus box is absent. Callers must test the box before using it.
  world.stand.script("touchTargetTriangulation", {InferenceBackend::answer("{}")});
  auto triangulation = world.client->touchTargetTriangulation("Log in", image, InferencePlatform::iOS);
  EXPECT_FALSE(triangulation.consensusBbox);
  EXPECT_EQ(triangulation.agreementScore, 0);
  EXPECT_TRUE(triangulation.perModelResults.empty());
  EXPECT_EQ(lastParams(world).size(), 2u);
}

TEST(DragPrompts, TellTheirModesApartAndOmitWhatIsNotGiven) {
  InferenceFixture world;
  auto image = InferenceFixture::screenshot();
  world.stand.script("dragTournament", {InferenceBackend::answer(R"({"winner":"A"})")});
  // The two drag brain calls share one function name, so these answers must stay in the order of
  // the calls: target resolution first, direction guidance second.
  world.stand.script("dragBrain", {InferenceBackend::answer(R"({"description":"bin","tileIds":[2]})"),
                                   InferenceBackend::answer(R"({"direction":"left","giveUp":false})")});

  EXPECT_EQ(world.client->dragTournamentComparison("knob", {0.1, 0.2}, {0.3, 0.4}, image, InferencePlatform::iOS).winner,
            "A");
  auto params = lastParams(world);
  EXPECT_EQ(params["mode"], "comparison");
  EXPECT_EQ(params["candidateB"], json({{"x", 0.3}, {"y", 0.4}}));
  EXPECT_EQ(params["imageS3Key"], "uploads/1.jpg");
  // The intent request is recorded separately from the function request, and its params do not
  // carry the uploaded image's key, which appears only in the function call.
  auto intentParams = json::parse(world.stand.intentRequests().back().body)["params"];
  EXPECT_EQ(intentParams["imageS3Key"], "");

  world.client->dragTournamentValidation("knob", {0.5, 0.5}, image, InferencePlatform::iOS);
  EXPECT_EQ(lastParams(world).size(), 4u);

  world.client->dragBrainTargetResolution("bin", {}, std::nullopt, std::nullopt, image, InferencePlatform::iOS);
  // This is the third call with an image, hence key number 3: the same screenshot is uploaded
  // again for each call and its earlier key is not reused.
  EXPECT_EQ(lastParams(world), json({{"mode", "targetResolution"}, {"toDescription", "bin"},
                                     {"availableTileIds", json::array()}, {"imageS3Key", "uploads/3.jpg"}}));

  auto guidance = world.client->dragBrainDirectionGuidance("value is 5", "", {0.5, 0.5}, {}, image, InferencePlatform::iOS);
  EXPECT_EQ(guidance.direction, "left");
  // An omitted description leaves no key, but an empty drag history is still sent as an array.
  EXPECT_FALSE(lastParams(world).contains("whatDescription"));
  EXPECT_EQ(lastParams(world)["dragHistory"], json::array());
}

TEST(AuthoringPrompts, SendTheirRecordsAndNameThemselvesWhenTheResultIsMissing) {
  InferenceFixture world;
  world.enableLocalEngines(false, true);
  // The three answers cover three outcomes in order: a complete goal, a goal without its
  // rationale, which fails decoding, and a successful reply that has credits but no result.
  world.stand.script("goalDecomposition",
                     {InferenceBackend::answer(R"({"testGoals":[{"name":"Sign up","goalStatement":"s","rationale":"r"}]})"),
                      InferenceBackend::answer(R"({"testGoals":[{"name":"Sign up","goalStatement":"s"}]})"),
                      InferenceBackend::reply(200, R"({"success":true,"credits":{"used":1,"remaining":1,"creditToDollar":1}})")});
  // The last argument is an empty list, not nullopt, and the difference shows in the request:
  // existingTests is sent as an empty array, while the nullopt arguments add no key.
  auto goals = world.client->goalDecomposition("test sign-up", std::nullopt, 6, InferencePlatform::iOS, std::nullopt,
                                               std::vector<ExistingTestDTO>{});
  ASSERT_EQ(goals.testGoals.size(), 1u);
  EXPECT_FALSE(goals.testGoals[0].targetArtifact);
  auto envelope = json::parse(world.stand.functionRequests().back().body);
  EXPECT_EQ(envelope["params"], json({{"userPrompt", "test sign-up"}, {"platform", "iOS"}, {"maxGoals", 6},
                                      {"existingTests", json::array()}}));
  // The engine fields sit beside params in the envelope, so lastParams could not see them and the
  // whole body is parsed here.
  EXPECT_EQ(envelope["hasLocalSupport"], true);
  EXPECT_EQ(envelope["localEngines"], json({"claude-subscription"}));
  EXPECT_THROW(world.client->goalDecomposition("x", std::nullopt, std::nullopt, InferencePlatform::iOS, std::nullopt,
                                               std::nullopt),
               core::DecodingError);
  try {
    world.client->goalDecomposition("x", std::nullopt, std::nullopt, InferencePlatform::iOS, std::nullopt, std::nullopt);
    FAIL();
  } catch (const InferenceError& error) {
    // The message starts with the name of the operation, so a missing result can be told apart
    // between prompts.
    EXPECT_EQ(error.message(), "goalDecomposition: missing result");
  }
  EXPECT_EQ(world.ledger->current.size(), 1u) << "usage is booked before the result is read";

  // The good answer waits behind the 400. If the client retried that status by itself, the first
  // call would succeed and reach FAIL(), so this order also shows that the error is passed
  // straight on.
  world.stand.script("enhanceInteraction", {InferenceBackend::reply(400, "bad"), InferenceBackend::answer(R"({"improvedPrompt":"Tap Log in"})")});
  try {
    world.client->enhanceInteraction("tap", std::nullopt, "login", InferencePlatform::android, std::nullopt);
    FAIL();
  } catch (const InferenceError& error) {
    EXPECT_EQ(error.message(), "HTTP 400: bad");
  }
  EXPECT_TRUE(world.analyticsService->codes().empty()) << "the authoring flow sends no analytics";
  auto improved = world.client->enhanceInteraction(
      "tap", "back", "login", InferencePlatform::android,
      std::vector<SurroundingStepDTO>{{1, "previous", "tap", "", "Open app", "succeeded"}});
  EXPECT_EQ(improved.improvedPrompt, "Tap Log in");
  auto params = lastParams(world);
  EXPECT_EQ(params["builtInCommand"], "back");
  // An empty title keeps its key; step fields are written even when they hold no text.
  EXPECT_EQ(params["surroundingSteps"][0],
            json({{"position", 1}, {"relation", "previous"}, {"interactionType", "tap"}, {"title", ""},
                  {"prompt", "Open app"}, {"status", "succeeded"}}));
}

TEST(AuthoringPrompts, DistillAndExtractTemplatesByTheirRecords) {
  InferenceFixture world;
  // Adjacent raw literals join into one JSON text. The second answer has a rewrite with only its
  // index, which fails decoding, and the third reports success without a result.
  world.stand.script("distillAuthoredTest",
                     {InferenceBackend::answer(R"({"keepIndices":[0,2],"dropReasons":{"1":"detour"},)"
                                               R"("rewrites":[{"index":2,"op":"generalise","stableFragment":"a product"}]})"),
                      InferenceBackend::answer(R"({"keepIndices":[0],"rewrites":[{"index":0}]})"),
                      InferenceBackend::reply(200, R"({"success":true})")});
  // Step indices are sent as given, 0 and 2, and are not renumbered. The answer is not checked
  // against them: it gives a drop reason for step 1, which was never sent, and still decodes.
  auto distilled = world.client->distillAuthoredTest("buy a hat", std::nullopt, InferencePlatform::iOS, true,
                                                     {{0, "tap", "Shop"}, {2, "tap", "Red hat"}});
  EXPECT_EQ(distilled.keepIndices, (std::vector<std::int64_t>{0, 2}));
  // Drop reasons are keyed by the index as text, because JSON object keys are strings, while
  // keepIndices holds integers.
  EXPECT_EQ(distilled.dropReasons->at("1"), "detour");
  EXPECT_EQ((*distilled.rewrites)[0].stableFragment, "a product");
  EXPECT_EQ(lastParams(world), json({{"goalStatement", "buy a hat"}, {"platform", "iOS"}, {"goalReached", true},
                                     {"committedSteps", {{{"index", 0}, {"interactionType", "tap"}, {"prompt", "Shop"}},
                                                         {{"index", 2}, {"interactionType", "tap"}, {"prompt", "Red hat"}}}}}));
  EXPECT_THROW(world.client->distillAuthoredTest("g", std::nullopt, InferencePlatform::iOS, false, {}),
               core::DecodingError);
  try {
    world.client->distillAuthoredTest("g", std::nullopt, InferencePlatform::iOS, false, {});
    FAIL();
  } catch (const InferenceError& error) {
    EXPECT_EQ(error.message(), "distillAuthoredTest: missing result");
  }

  // The second answer leaves toIndex out of an occurrence, and that one gap fails the whole list.
  world.stand.script("extractSessionUDIs",
                     {InferenceBackend::answer(R"({"udis":[{"name":"Sign in","occurrences":[{"testName":"A","fromIndex":0,"toIndex":2}]}]})"),
                      InferenceBackend::answer(R"({"udis":[{"name":"x","occurrences":[{"testName":"A","fromIndex":0}]}]})")});
  auto udis = world.client->extractSessionUDIs(InferencePlatform::android, {{"A", {{0, "tap", "Log in"}}}});
  ASSERT_EQ(udis.udis.size(), 1u);
  // Only one step was sent, yet a toIndex of 2 is accepted, so code that uses these ranges must
  // check the bounds itself.
  EXPECT_EQ(udis.udis[0].occurrences[0].toIndex, 2);
  EXPECT_EQ(lastParams(world)["tests"][0]["steps"][0]["prompt"], "Log in");
  EXPECT_THROW(world.client->extractSessionUDIs(InferencePlatform::android, {}), core::DecodingError);
}

}  // namespace
}  // namespace quarnel::inference
