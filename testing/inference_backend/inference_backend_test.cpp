// The inference stand-in as the product's client reaches it: real HTTP, a signed envelope and
// the screenshot uploaded through the intent and the presigned PUT.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <stdexcept>

#include "app/inference/testing/test_fixture.hpp"
#include "app/vision/image_utils.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::testing {
namespace {

using inference::InferencePlatform;
using inference::test::InferenceFixture;

TEST(InferenceResponder, AnswersFromTheScreenshotUploadedForThePrompt) {
  InferenceFixture world;
  std::atomic<std::size_t> requestsSeen{0};
  world.stand.respond("itemIdentification", [&](const InferenceBackend::PromptRequest& prompt) {
    // The responder runs outside the stand-in's lock: reading its logs here must not hang.
    requestsSeen = world.stand.functionRequests().size();
    EXPECT_EQ(prompt.promptType, "itemIdentification");
    EXPECT_EQ(prompt.imageContentType, "image/jpeg");
    if (!prompt.image) return InferenceBackend::reply(500, "no screenshot");
    auto sent = vision::ImageUtils::imageFromData(*prompt.image);
    if (!sent) return InferenceBackend::reply(500, "not an image");
    // An id only the pixels can tell: the screenshot's width.
    return InferenceBackend::answer(R"({"description":")" + prompt.params.value("description", "") +
                                    R"(","tileIds":[)" + std::to_string(sent->pixelWidth()) + "]}");
  });

  for (int width : {64, 48}) {
    SCOPED_TRACE(width);
    auto screenshot = InferenceFixture::screenshot(width, 32);
    auto answer = world.client->itemIdentification("Log in", "multiTile", std::nullopt, &screenshot,
                                                   InferencePlatform::android);
    EXPECT_EQ(answer.description, "Log in");
    EXPECT_EQ(answer.tileIds, std::vector<std::int64_t>{width});
  }
  EXPECT_EQ(requestsSeen, 2u);
  EXPECT_EQ(world.stand.putRequests().size(), 2u);
}

TEST(InferenceResponder, SeesNoImageWhenThePromptCarriesNone) {
  InferenceFixture world;
  std::optional<bool> hadImage;
  world.stand.respond("itemIdentification", [&](const InferenceBackend::PromptRequest& prompt) {
    hadImage = prompt.image.has_value();
    EXPECT_EQ(prompt.params.value("parentTileId", 0), 7);
    return InferenceBackend::answer(R"({"description":"x","tileId":70})");
  });
  auto answer = world.client->itemIdentification("x", "subTile", 7, nullptr, InferencePlatform::android);
  EXPECT_EQ(answer.tileIds, std::vector<std::int64_t>{70});
  EXPECT_EQ(hadImage, false);
}

TEST(InferenceResponder, AndAScriptOfTheSamePromptReplaceEachOther) {
  InferenceFixture world;
  auto identify = [&] {
    return world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS).tileIds;
  };
  auto answering = [](int id) {
    return [id](const InferenceBackend::PromptRequest&) {
      return InferenceBackend::answer(R"({"description":"x","tileIds":[)" + std::to_string(id) + "]}");
    };
  };
  world.stand.respond("itemIdentification", answering(1));
  world.stand.script("itemIdentification", {InferenceBackend::answer(R"({"description":"x","tileIds":[2]})")});
  EXPECT_EQ(identify(), std::vector<std::int64_t>{2});
  world.stand.respond("itemIdentification", answering(3));
  EXPECT_EQ(identify(), std::vector<std::int64_t>{3});
  // Other prompt types keep their scripts.
  world.stand.script("touchTargetTriangulation", {InferenceBackend::reply(503, "busy")});
  auto screenshot = InferenceFixture::screenshot();
  EXPECT_THROW(world.client->touchTargetTriangulation("x", screenshot, InferencePlatform::iOS), inference::InferenceError);
  EXPECT_EQ(identify(), std::vector<std::int64_t>{3});
}

// A script file as the window's sessions use it: answers in order per prompt type, the last
// one kept, a bare status for a failing service, and its credits beside the result.
TEST(InferenceScript, AnswersEachPromptTypeFromTheFileInOrder) {
  InferenceFixture world;
  const auto file = world.home.root() / "session.json";
  std::ofstream(file) << R"({"about": "two answers, then a failure",
    "prompts": {
      "goalDecomposition": [
        {"result": {"testGoals": [{"name": "Sign in", "goalStatement": "Sign in", "rationale": "r"}]},
         "credits": {"used": 0.5, "remaining": 9, "creditToDollar": 0.01}},
        {"result": {"testGoals": [], "userFacingReason": "Nothing to test"}, "delayMs": 1},
        {"status": 503, "body": {"message": "busy"}}
      ]}})";
  world.stand.scriptFromFile(file);
  auto decompose = [&] {
    return world.client->goalDecomposition("Sign in", std::nullopt, 6, InferencePlatform::android, std::nullopt, std::nullopt);
  };
  auto first = decompose();
  ASSERT_EQ(first.testGoals.size(), 1u);
  EXPECT_EQ(first.testGoals[0].name, "Sign in");
  EXPECT_EQ(decompose().userFacingReason, "Nothing to test");
  for (int i = 0; i < 2; ++i) EXPECT_THROW(decompose(), inference::InferenceError);  // the last answer keeps answering
}

TEST(InferenceScript, NamesWhatIsWrongWithAScript) {
  struct Case {
    std::string text, problem;
  };
  for (const auto& c : std::vector<Case>{
           {"not json", "expected an object with a \"prompts\" object"},
           {R"({"visualCheck": []})", "expected an object with a \"prompts\" object"},
           {R"({"prompts": {"visualCheck": []}})", "\"visualCheck\" must list one answer or more"},
           {R"({"prompts": {"visualCheck": [true]}})", "\"visualCheck\" holds an answer that is not an object"},
           {R"({"prompts": {"visualCheck": [{"boolValue": true}]}})",
            "\"visualCheck\" holds an answer with neither \"result\" nor \"status\""},
           {R"({"prompts": {"visualCheck": [{"result": {}, "delayMs": -5}]}})",
            "\"visualCheck\" holds a \"delayMs\" that is not a whole number of milliseconds"},
       }) {
    SCOPED_TRACE(c.text);
    try {
      InferenceBackend::parseScript(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "inference script: " + c.problem);
    }
  }
  InferenceBackend stand;
  EXPECT_THROW(stand.scriptFromFile("/nonexistent/session.json"), std::runtime_error);
}

// The scripts the window's authoring is watched with read, and answer what a goal asks; the
// failing planner's fails as the service does.
TEST(InferenceScript, TheSessionScriptsAnswerAGoalsPrompts) {
  struct Case {
    const char* file;
    int plannerStatus;
  };
  for (const auto& c : {Case{"sign-in-session.json", 200}, Case{"rounds-until-stopped.json", 200},
                        Case{"step-budget-spent.json", 200}, Case{"planner-unavailable.json", 503}}) {
    SCOPED_TRACE(c.file);
    auto scripts = InferenceBackend::parseScript(readSourceFile(std::string("testing/inference_backend/scripts/") + c.file));
    for (const char* prompt : {"goalDecomposition", "goalPlanner", "visualCheck"}) {
      SCOPED_TRACE(prompt);
      ASSERT_TRUE(scripts.count(prompt));
      EXPECT_EQ(scripts[prompt].front().status, 200);
    }
    ASSERT_TRUE(scripts.count("explorationPlanner"));
    EXPECT_EQ(scripts["explorationPlanner"].front().status, c.plannerStatus);
  }
}

// Unscripted, the stand-in answers as the service does: an identification that found nothing
// still names what was asked for, so the client reads it as "no tile", not as a broken answer.
TEST(InferenceResponder, AnUnscriptedIdentificationFindsNoTileInTheServicesOwnFormat) {
  InferenceFixture world;
  auto screenshot = InferenceFixture::screenshot();
  const auto answer =
      world.client->itemIdentification("Log in", "multiTile", std::nullopt, &screenshot, InferencePlatform::android);
  EXPECT_EQ(answer.description, "Log in");
  EXPECT_TRUE(answer.tileIds.empty());
  // Prompts whose answers have no required member keep the empty result.
  const auto votes = world.client->touchTargetTriangulation("Log in", screenshot, InferencePlatform::android);
  EXPECT_FALSE(votes.consensusBbox);
  EXPECT_EQ(votes.modelsResponding, 0);
}

// The refused URL's port stays taken: a server started after it (here or in a test running
// beside this one, as httplib binds, with SO_REUSEADDR) cannot come to answer on it, and a
// connection to it is refused every time it is tried.
TEST(RefusedUrl, KeepsItsPortFromEveryOtherServer) {
  const auto url = InferenceBackend::refusedUrl();
  EXPECT_EQ(InferenceBackend::refusedUrl(), url);
  const auto portStart = url.rfind(':') + 1;
  const int port = std::stoi(url.substr(portStart, url.find('/', portStart) - portStart));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));

  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  const int yes = 1;
  ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const int bound = ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  ::close(server);
  EXPECT_NE(bound, 0) << "another server could listen on the refused port " << port;
  EXPECT_EQ(bindError, EADDRINUSE);

  for (int attempt = 0; attempt < 3; ++attempt) {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int connectError = errno;
    ::close(client);
    EXPECT_NE(connected, 0);
    EXPECT_EQ(connectError, ECONNREFUSED);
  }
}

}  // namespace
}  // namespace quarnel::testing
