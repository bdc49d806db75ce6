// The scroll engine's own work between device and AI round trips: merging the extracted items
// of five captures of a 200-item list into the inventory (each capture overlapping the previous
// one, so every merge walks the whole inventory with text comparisons), and turning a scroll
// brain's answer into a budgeted decision and an observation into its request parameters.
// Against the loopback inference stand-in: scroll-until runs in fixed and in brain mode (AI
// calls per gesture), and the scroll area selection of one area, of a container drilled into,
// and of three surfaces asked for in parallel and one after the other. The device is an
// in-process list drawn with OpenCV, the engine's clock a manual one, and every AI answer takes
// 40 ms of the stand-in's time, so the selection figures show the round trips saved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/untracked_costs.hpp"
#include "app/automation/automation_command_center.hpp"
#include "app/automation/scroll/collection_inventory.hpp"
#include "app/automation/scroll/scroll_area.hpp"
#include "app/automation/scroll/scroll_brain.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/automation/scroll/scroll_until.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/testing/recording_auth_events.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/inference/usage_booking.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/image_utils.hpp"
#include "base/secret_store.hpp"
#include "testing/inference_backend/inference_backend.hpp"

namespace {

using namespace quarnel::automation::scroll;

// Capture c shows items 40c - 10 ... 40c + 39 of the list (50 rows, 10 seen before).
std::vector<std::vector<ExtractedCollectionItem>> captures() {
  std::vector<std::vector<ExtractedCollectionItem>> out;
  for (int c = 0; c < 5; ++c) {
    std::vector<ExtractedCollectionItem> items;
    // The lower bound is clamped for capture 0, which therefore holds 40 items (0 to 39) while the
    // other four hold 50. That makes 240 items fed in for 200 distinct ones, so 40 are repeats for
    // the inventory to recognise.
    for (int i = std::max(0, 40 * c - 10); i < 40 * c + 40; ++i) {
      ExtractedCollectionItem item;
      // Names that differ by more than a digit: near-equal texts on other captures are
      // (rightly) taken for the same row.
      char name[32];
      // The name depends on i alone, so an item seen on two captures carries identical text on
      // both. The unsigned products wrap modulo 2^32, which is well defined, and the odd
      // multipliers keep the halves different for different i. Two times eight hex digits and the
      // terminator take 17 of the 32 bytes.
      std::snprintf(name, sizeof name, "%08x%08x", static_cast<unsigned>(i) * 2654435761u,
                    static_cast<unsigned>(i + 7) * 40503u * 2246822519u);
      item.primaryText = name;
      item.secondaryText = "+1 555 01" + std::to_string(i);
      // Position within the capture, from 0 to 0.98. Item 30 is at (30 - 0 + 10) / 50 = 0.8 on
      // capture 0 and at (30 - 40 + 10) / 50 = 0 on capture 1, so a repeated item comes back with
      // the same text in another place, as after a real scroll. Rows are 0.016 apart and 0.015
      // high, so neighbouring boxes do not overlap.
      const double row = (i - 40 * c + 10) / 50.0;
      item.boundingBox = {0.05, 0.1 + row * 0.8, 0.9, 0.015};
      items.push_back(std::move(item));
    }
    out.push_back(std::move(items));
  }
  return out;
}

void BM_InventoryMerge200ItemsFiveCaptures(benchmark::State& state) {
  // Built once outside the loop, so the formatting of the names is not part of the measured time.
  const auto input = captures();
  std::size_t kept = 0;
  for (auto _ : state) {
    // A fresh inventory for each iteration. One kept across iterations would already know the
    // items, and the later passes would measure nothing but repeats.
    CollectionInventory inventory;
    for (std::size_t c = 0; c < input.size(); ++c) inventory.addExtractedItems(input[c], static_cast<std::int64_t>(c + 1));
    kept = inventory.items().size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["items"] = static_cast<double>(kept);  // what the duplicate test kept of the 200
}
BENCHMARK(BM_InventoryMerge200ItemsFiveCaptures)->Unit(benchmark::kMillisecond);

void BM_BrainAnswerToDecision(benchmark::State& state) {
  // Parsing the JSON happens once, before the loop; the figure covers only the step from the typed
  // response to the decision.
  const auto answer = quarnel::inference::DirectionGuidanceResponse::fromJson(nlohmann::json::parse(
      R"({"direction":" Down ","scrollPlan":["ultra-fast","fast","fast","normal","normal","normal","normal","slow","slow"],)"
      R"("rowsToTarget":42,"reasoning":"Privacy is further down","currentStateDescription":"General section"})"));
  for (auto _ : state) benchmark::DoNotOptimize(AIAdaptiveScrollBrain::decisionFrom(answer));
}
BENCHMARK(BM_BrainAnswerToDecision);

void BM_BrainObservationToParameters(benchmark::State& state) {
  ScrollBrainObservation observation;
  observation.listDescription = "settings list";
  observation.until = "Privacy is visible";
  // The division by 60.0 keeps the y values fractional: row 30 sits at 0.5, and the last row at
  // about 0.983. The first and last few snippets lie outside the list bounds set below, which span
  // 0.1 to 0.9.
  for (int i = 0; i < 60; ++i) observation.visibleOcrSnippets.push_back({"Row " + std::to_string(i), {0.1, i / 60.0, 0.5, 0.01}});
  observation.previousPlan = std::vector<std::string>{"fast", "normal"};
  observation.listBounds = quarnel::base::NormalizedRect{0, 0.1, 1, 0.8};
  observation.exploredEdges = {"down"};
  // The dump is inside the loop on purpose of measurement: the figure includes serialising the
  // parameters to text as well as building them.
  for (auto _ : state) benchmark::DoNotOptimize(AIAdaptiveScrollBrain::parameters(observation, "key").dump());
}
BENCHMARK(BM_BrainObservationToParameters);

namespace q = quarnel;
using nlohmann::json;
using q::testing::InferenceBackend;

// The 60 rows make 5400 px of content in a 1080 px window (1200 less the 120 above the list), so
// 12 whole rows fit at once and the offset runs from 0 to 4320.
constexpr int kWidth = 540, kHeight = 1200, kListTop = 120, kRowHeight = 90, kRows = 60;
// Applied by World::slow, which the area selection replies go through. The replies set up in
// answerAsTheListShows are sent without this delay.
constexpr auto kAnswerDelay = std::chrono::milliseconds(40);

// A list under a title bar: a swipe moves it by its length, held at both ends.
class ListDevice {
 public:
  int offset() const {
    std::lock_guard lock(mutex_);
    return offset_;
  }
  // Moves the list back to the top but leaves the swipe count running, because scrollRun works
  // with the difference between two readings of it.
  void reset() {
    std::lock_guard lock(mutex_);
    offset_ = 0;
  }
  int swipes() const {
    std::lock_guard lock(mutex_);
    return swipes_;
  }
  void swipe(int pixels) {
    std::lock_guard lock(mutex_);
    ++swipes_;
    // Positive pixels bring later rows into view. The clamp holds the offset between 0 and 5400 -
    // 1080 = 4320; a swipe against either end moves nothing but has still been counted above.
    offset_ = std::clamp(offset_ + pixels, 0, kRows * kRowHeight - (kHeight - kListTop));
  }
  // Whether row n (from 1) lies wholly on the screen.
  bool shows(int row) const {
    // Row 30 has its top at 120 + 29 * 90 = 2730 px with the list unmoved, so it is wholly visible
    // for offsets from 1620 to 2610. Row numbers outside 1 to 60 come out false at any offset the
    // clamp allows, so they need no check of their own.
    const int top = kListTop + (row - 1) * kRowHeight - offset();
    return top >= kListTop && top + kRowHeight <= kHeight;
  }
  std::vector<std::uint8_t> png() const {
    cv::Mat screen(kHeight, kWidth, CV_8UC3, cv::Scalar(250, 250, 250));
    cv::rectangle(screen, cv::Rect(0, 0, kWidth, kListTop - 10), cv::Scalar(60, 60, 60), cv::FILLED);
    // Read once, so that the whole picture is drawn for one position even if a swipe arrives
    // meanwhile.
    const int at = offset();
    for (int row = 0; row < kRows; ++row) {
      const int top = kListTop + row * kRowHeight - at;
      // Partly visible rows are left out rather than cut off, the same condition as in shows(), so
      // the picture and the answers of the visual check agree. Here rows count from 0, there from
      // 1.
      if (top < kListTop || top + kRowHeight > kHeight) continue;
      // Rows differ in the width of their bar, so a moved list hashes differently.
      cv::rectangle(screen, cv::Rect(10, top + 5, kWidth - 20, kRowHeight - 10), cv::Scalar(225, 230, 240), cv::FILLED);
      // 37 and 400 have no common factor, so the 60 widths are all different. The widest possible
      // bar is 439 px and starts at 30, which still fits the 540 px screen.
      cv::rectangle(screen, cv::Rect(30, top + 30, 40 + (row * 37) % 400, 30), cv::Scalar(40, 40, 40), cv::FILLED);
    }
    std::vector<std::uint8_t> bytes;
    cv::imencode(".png", screen, bytes);
    return bytes;
  }

 private:
  // Guards the offset and the count, as the backend's visualCheck handler reads the list too and
  // need not run on the thread that swipes. The mutex is not recursive: shows() and png() take it
  // through offset(), so neither may already hold it when calling.
  mutable std::mutex mutex_;
  int offset_ = 0;
  int swipes_ = 0;
};

class ListInjector final : public q::injection::EventInjector {
 public:
  // Keeps a reference, so the list has to outlive the injector. Scrolling is the one input that
  // has an effect; the other actions do nothing and are not counted as gestures.
  explicit ListInjector(ListDevice& list) : list_(list) {}
  q::injection::InjectorIdentity identity() const override { return q::injection::InjectorIdentity::unbound(); }
  void tap(const q::base::NormalizedRect&) override {}
  void scroll(q::core::ScrollDirection direction, q::core::ScrollSpeed, bool, const q::base::NormalizedRect& region,
              double distance) override {
    // A full-distance swipe moves the list by 80% of the region's height: a region 0.9 high gives
    // 0.9 * 0.8 * 1200 = 864 px, or 9.6 rows, so some of the 12 visible rows remain on screen.
    // Distances above 1 count as 1. The speed is ignored, and every direction except up moves
    // towards the end of the list.
    const int pixels = int(std::min(distance, 1.0) * region.height * 0.8 * kHeight);
    list_.swipe(direction == q::core::ScrollDirection::up ? -pixels : pixels);
  }
  void drag(const q::base::NormalizedPoint&, const q::base::NormalizedPoint&, double) override {}
  void type(const std::string&) override {}
  void simulateEnterKeyPress() override {}
  void clearFocusedText() override {}
  void hitBackspaceKey(int) override {}
  void goHome(bool) override {}
  void terminateTargetApp() override {}
  void terminateApp(const std::optional<std::string>&) override {}
  void launchApp(const std::string&) override {}
  void setTarget(const std::string&) override {}
  q::injection::SafeAreaInsets normalizedSafeAreaInsets() override { return {}; }

 private:
  ListDevice& list_;
};

class InlineExecutor final : public q::base::Executor {
 public:
  // Runs the task on the caller's thread before returning, so no event loop is needed. The caller
  // must not hold a lock that the task wants, and a task that posts itself again would recurse.
  void post(Task task) override { task(); }
  // The delay is dropped: the task runs at once, with no wait added to the measured time.
  void postAfter(Duration, Task task) override { task(); }
};

class NoText final : public q::vision::TextRecognizer {
 public:
  // The drawn rows contain no text, so an empty result fits the picture. Whether a row is showing
  // is therefore learnt from the visualCheck replies.
  std::vector<q::vision::TextObservation> recognize(const q::vision::Image&) override { return {}; }
};

struct World {
  // The declaration order matters, since members are destroyed in reverse: analytics has to
  // outlive auth and client, which hold its address, and the list, clock and files have to outlive
  // the engine that uses them.
  std::filesystem::path root;
  std::unique_ptr<InferenceBackend> stand;
  q::environment::AnalyticsClient analytics;
  std::shared_ptr<q::environment::QuarnelAuthManager> auth;
  std::shared_ptr<q::inference::InferenceClient> client;
  ListDevice list;
  q::base::ManualClock clock;
  q::platform::DelayConfiguration delays;
  std::unique_ptr<q::projects::ProjectFileManager> files;
  std::unique_ptr<q::automation::AutomationCommandCenter> engine;

  World() {
    // A writable array, because mkdtemp replaces the trailing X characters in place.
    char pattern[] = "/tmp/quarnel-scroll-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    // Sends the home and XDG directories of the whole process into the temporary root, before the
    // configuration, sign-in and file objects below are made, so that paths derived from these
    // variables end up where the destructor deletes them.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, (root / name).c_str(), 1);
    }
    // The backend comes first because its origin goes into the endpoints and the configuration;
    // with these pointing at the loopback, the requests stay on this machine.
    stand = std::make_unique<InferenceBackend>();
    auto origin = stand->origin();
    q::environment::ServiceEndpoints endpoints;
    endpoints.cognitoUserPoolEndpoint = endpoints.cognitoIdentityEndpoint = origin + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = origin;
    std::shared_ptr<q::base::SecretStore> secrets = q::base::makeSessionOnlyStore();
    auto config = q::environment::BootstrapConfigClient::decodeAndValidate(
        R"({"schema":"quarnel-bootstrap/v1","env":"prod","aws":{"region":"us-east-1","userPoolId":"us-east-1_Loopback",)"
        R"("userPoolClientId":"loopback-client","webUserPoolClientId":"web-client",)"
        R"("identityPoolId":"us-east-1:00000000-0000-0000-0000-000000000001"},"endpoints":{"httpApiBaseUrl":")" +
            origin + R"(/api","inferenceFunctionUrl":")" + stand->inferenceFunctionUrl() +
            R"(","segmentationFunctionUrl":")" + stand->inferenceFunctionUrl() + R"(","runtimeConfigUrl":")" + origin +
            R"(/runtime-config.json"},"meta":{"generatedAt":"2026-01-01T00:00:00Z"}})",
        q::environment::QuarnelEnvironment::prod);
    // A static call, so the settings hold for the whole process. It comes before the auth manager
    // and the inference client are created.
    q::environment::QuarnelConfig::configure(*config);
    auto transport = q::environment::makeCurlTransport();
    auto systemClock = std::make_shared<q::base::SystemClock>();
    auth = q::environment::QuarnelAuthManager::create(
        {transport, systemClock, std::make_shared<InlineExecutor>(),
         std::make_shared<q::environment::test::RecordingAuthEvents>(), q::environment::makeProcessLocalRefreshLock(),
         &analytics, secrets, endpoints});
    // The account has to exist on the backend before the sign-in, which uses the same name and
    // password.
    stand->backend().addUser("bench@example.com", "Correct-Horse-9");
    auth->signIn("bench@example.com", "Correct-Horse-9");

    q::inference::InferenceClient::Dependencies deps;
    deps.transport = transport;
    deps.identityPoolClient = q::environment::IdentityPoolClient::create(transport, systemClock, endpoints.cognitoIdentityEndpoint);
    deps.refreshTokensCoalesced = [this] { auth->refreshTokensCoalesced(); };
    // Opened on the same secret store that the auth manager was given, which is how the client
    // gets at the token of the signed-in session. It is read on each request for it, so a
    // refreshed token is picked up.
    deps.idToken = [keychain = q::environment::QuarnelKeychain(secrets)] { return keychain.read("idToken"); };
    deps.clock = systemClock;
    deps.localModels = std::make_shared<q::inference::LocalModelRegistry>();
    deps.costs = quarnel::bench::untrackedCosts();
    deps.metaTracker = std::make_shared<q::inference::InferenceMetaTracker>();
    deps.analytics = &analytics;
    client = q::inference::InferenceClient::create(std::move(deps));

    files = std::make_unique<q::projects::ProjectFileManager>([this] { return root / "Projects"; }, nullptr);
    q::automation::AutomationCommandCenter::Dependencies engineDeps;
    engineDeps.mainExecutor = std::make_shared<InlineExecutor>();
    // Only the engine runs on the manual clock. The auth manager and the client use the system
    // clock, and a delayed backend reply is a real wait.
    engineDeps.clock = &clock;
    engineDeps.backingScaleFactor = q::vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    engineDeps.fileManager = files.get();
    engineDeps.inference = client;
    engineDeps.recognizer = std::make_shared<NoText>();
    engineDeps.currentPlatform = [] { return q::core::TargetPlatform::android; };
    engine = std::make_unique<q::automation::AutomationCommandCenter>(std::move(engineDeps));
    engine->setEventInjector(std::make_shared<ListInjector>(list));
    // Draws and encodes a new picture for each request, so a capture shows the effect of the
    // swipes before it. That work is part of the scroll-until times.
    engine->setRequestFreshScreenshot([this] { return std::optional<q::injection::ScreenImage>(list.png()); });
  }
  ~World() {
    // The engine goes first, as its screenshot callback and injector use the list. The backend
    // follows explicitly because its handlers capture this object; left to member order, it would
    // outlive the list they read. The error code keeps a failed removal from throwing out of the
    // destructor.
    engine.reset();
    stand.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // A running total over all benchmarks in the process and all kinds of prompt; callers subtract
  // an earlier reading.
  std::size_t aiCalls() const { return stand->functionRequests().size(); }
  static q::testing::BackendResponse slow(const json& body) {
    auto response = InferenceBackend::answer(body.dump());
    response.delay = kAnswerDelay;
    return response;
  }
  // The list is every tile below the title; "Row n" shows when the device draws it.
  void answerAsTheListShows() {
    stand->respond("visualCheck", [this](const auto& prompt) {
      const auto assertion = prompt.params.value("assertion", std::string());
      // The row number is what follows the first four characters: "Row 30" gives "30", hence
      // shows(30). The answer comes from the device's current offset and not from the image sent.
      return InferenceBackend::answer(json{{"boolValue", list.shows(std::atoi(assertion.c_str() + 4))}}.dump());
    });
    stand->respond("listIdentificationV2", [](const auto& prompt) {
      json ids = json::array();
      // The metadata arrives as JSON text inside the JSON parameters, so it is parsed a second
      // time.
      for (const auto& tile : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
        // The threshold separates the title bar, whose tile starts near 0, from the list, which
        // begins at 120 / 1200 = 0.1.
        if (tile["bbox"]["y"].template get<double>() > 0.09) ids.push_back(tile["tileId"]);
      }
      return InferenceBackend::answer(json{{"description", "list"}, {"tileIds", ids}}.dump());
    });
    stand->respond("scrollBrain", [](const auto&) {
      // The reply is the same whatever the prompt says, so runs in brain mode are repeatable.
      return InferenceBackend::answer(R"({"direction":"up","scrollPlan":["fast","normal"],"reasoning":"further down"})");
    });
  }
};

World& world() {
  // Built on first use and shared by the scroll and selection benchmarks. Both callers ask for it
  // before their loops, so the sign-in and setup are not timed.
  static World instance;
  return instance;
}

// One scroll step from the top of the list to row 30: its AI calls and its gestures.
void scrollRun(benchmark::State& state, q::core::ScrollDirection direction, q::core::ScrollSpeed speed) {
  auto& w = world();
  // Installed anew for each run, because the selection benchmarks register their own
  // listIdentificationV2 handler on the same backend.
  w.answerAsTheListShows();
  // Both readings are taken on each call: the library may call the function several times while it
  // settles the iteration count, and the earlier calls must not enter the averages.
  const auto callsBefore = w.aiCalls();
  const auto swipesBefore = w.list.swipes();
  q::automation::scroll::ScrollUntilServices services;
  services.delays = &w.delays;
  for (auto _ : state) {
    // Without this, the second iteration would start with row 30 already in view. From the top it
    // needs an offset of at least 1620, and a swipe over a region no taller than the screen moves
    // at most 960 px, so at least two gestures are required.
    w.list.reset();
    if (!w.engine->scroll().scrollUntil("rows", direction, "Row 30", q::core::RegionOfInterest::all, speed, false, {},
                                        services)) {
      state.SkipWithError("row 30 never showed");
    }
  }
  const double runs = double(state.iterations());
  const double calls = double(w.aiCalls() - callsBefore), gestures = double(w.list.swipes() - swipesBefore);
  state.counters["ai_calls_per_step"] = benchmark::Counter(calls / runs);
  state.counters["gestures_per_step"] = benchmark::Counter(gestures / runs);
  // A run without gestures reports 0 instead of dividing by zero.
  state.counters["ai_calls_per_gesture"] = benchmark::Counter(gestures > 0 ? calls / gestures : 0);
}

void BM_ScrollUntilFixedMode(benchmark::State& state) {
  scrollRun(state, q::core::ScrollDirection::down, q::core::ScrollSpeed::normal);
}
// Wall-clock time, here and below, because by default the library goes by the CPU time of the main
// thread, which leaves out time spent waiting for replies.
BENCHMARK(BM_ScrollUntilFixedMode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollUntilBrainMode(benchmark::State& state) {
  scrollRun(state, q::core::ScrollDirection::auto_, q::core::ScrollSpeed::auto_);
}
BENCHMARK(BM_ScrollUntilBrainMode)->Unit(benchmark::kMillisecond)->UseRealTime();

q::vision::Image blank(int width, int height) {
  return q::vision::Image::fromPixels(cv::Mat(height, width, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
}

q::vision::GridTile tile(std::int64_t id, q::base::NormalizedRect box) {
  q::vision::GridTile t;
  t.id = id;
  // The image has a fixed size and no content; position comes from the box and the backend's
  // choice from the id.
  t.image = blank(20, 10);
  t.contour.boundingBox = box;
  return t;
}

// Selects the backend's reply: list tiles straight away, a wrapping tile that has to be searched
// again, or three named surfaces that each have to be located.
enum class Shape { single, container, surfaces };

void selection(benchmark::State& state, Shape shape, bool parallel) {
  auto& w = world();
  q::automation::scroll::ScrollAreaQuery query;
  query.listDescription = "settings list";
  query.direction = q::core::ScrollDirection::down;
  query.screenshot = std::make_shared<const q::vision::Image>(blank(540, 1200));
  query.regionScreenshot = query.screenshot;
  query.gridImage = std::make_shared<const q::vision::Image>(blank(400, 400));
  query.hintBBox = {0, 0, 1, 1};
  query.parallelSurfaces = parallel;
  // Tile 1 spans 0.1 to 0.95 vertically and encloses the twelve row tiles, ids 2 to 13, the last
  // of which ends at 0.12 + 0.77 + 0.06 = 0.95. That makes it the container for the drill-down
  // case.
  query.tiles.push_back(tile(1, {0.02, 0.1, 0.96, 0.85}));
  for (int i = 0; i < 12; ++i) query.tiles.push_back(tile(2 + i, {0.05, 0.12 + 0.07 * i, 0.9, 0.06}));
  // The shape is captured by value because the handler stays registered after this function
  // returns.
  w.stand->respond("listIdentificationV2", [shape](const auto& prompt) {
    const auto description = prompt.params["listDescription"].template get<std::string>();
    // Any other description belongs to a follow-up question about a single surface, which is
    // answered with two row tiles.
    if (description != "settings list") return World::slow({{"description", ""}, {"tileIds", {2, 3}}});
    if (shape == Shape::surfaces) {
      // No tiles, just three sub-targets. If each takes one more request, the sequential run waits
      // at least 4 * 40 = 160 ms, while fully overlapping follow-ups bring that down to about 80
      // ms.
      return World::slow({{"description", ""},
                          {"tileIds", json::array()},
                          {"surfaces", {{{"label", "Top"}, {"subTarget", "a"}},
                                        {{"label", "Middle"}, {"subTarget", "b"}},
                                        {{"label", "Bottom"}, {"subTarget", "c"}}}}});
    }
    // All 13 tiles on offer means the first question, answered with the container; a later one
    // with fewer tiles gets rows 10 to 12. The number has to follow the count of tiles pushed
    // above, or the drill-down is never triggered.
    if (shape == Shape::container && prompt.params["availableTileIds"].size() == 13) {
      return World::slow({{"description", ""}, {"tileIds", {1}}});
    }
    if (shape == Shape::container) return World::slow({{"description", ""}, {"tileIds", {10, 11, 12}}});
    return World::slow({{"description", ""}, {"tileIds", {2, 3}}});
  });
  const auto callsBefore = w.aiCalls();
  for (auto _ : state) {
    if (!q::automation::scroll::findScrollArea(*w.engine, query)) state.SkipWithError("no area");
  }
  state.counters["ai_calls"] = benchmark::Counter(double(w.aiCalls() - callsBefore) / double(state.iterations()));
}

void BM_FindScrollAreaSingle(benchmark::State& state) { selection(state, Shape::single, true); }
BENCHMARK(BM_FindScrollAreaSingle)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FindScrollAreaDrillDown(benchmark::State& state) { selection(state, Shape::container, true); }
BENCHMARK(BM_FindScrollAreaDrillDown)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FindScrollAreaThreeSurfacesParallel(benchmark::State& state) { selection(state, Shape::surfaces, true); }
BENCHMARK(BM_FindScrollAreaThreeSurfacesParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
// Differs from the parallel case in the flag alone, so the two can be compared directly.
void BM_FindScrollAreaThreeSurfacesSequential(benchmark::State& state) { selection(state, Shape::surfaces, false); }
BENCHMARK(BM_FindScrollAreaThreeSurfacesSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
