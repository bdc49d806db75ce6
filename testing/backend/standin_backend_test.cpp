// The stand-in backend program as a person uses it: sign up, confirm with the code it prints,
// sign in, and find the account again after a restart on the same data folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "app/environment/analytics_client.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/runtime_config.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::testing {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// One run of the program, its standard output read line by line.
class Program {
 public:
  // Runs the program in a child whose standard output is a pipe; its standard error stays that of
  // the test. `arguments` is a copy, so `argv` can point into its strings until exec replaces the
  // process. If exec fails the child leaves with 127, without running the test's own exit
  // handlers. The parent closes its write end, or reading would never meet the end of output after
  // the child ends.
  explicit Program(std::vector<std::string> arguments) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(ends[1], 1);
      ::close(ends[0]);
      std::vector<char*> argv{const_cast<char*>(QUARNEL_STANDIN_BACKEND)};
      for (auto& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(ends[1]);
    out_ = ends[0];
  }
  // Also covers a test that a failed ASSERT leaves early, so no server outlives its test.
  ~Program() {
    stop();
    ::close(out_);
  }
  // Waits for the program to end by itself.
  int finish() {
    // A child can be reaped only once. Afterwards `pid_` is -1 and later calls return the stored
    // status, so the destructor does not signal a process number that may belong to another
    // process by then.
    if (pid_ <= 0) return status_;
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }
  // Ends the program with the signal its main waits for. The result is the raw wait status, which
  // is 0 only for a normal exit with code 0; death by SIGTERM would give a nonzero one. Call it
  // after the "listening" line, when the signal is already blocked and waited for.
  int stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }
  // The next line that matches, within 20 seconds; empty when none came.
  std::smatch awaitLine(const std::regex& pattern) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      // Lines are used up in order, and those that do not match are dropped. Await lines in the
      // order the program prints them, as one skipped over cannot be found later. Lines after the
      // match stay in `buffer_` for the next call.
      for (auto newline = buffer_.find('\n'); newline != std::string::npos; newline = buffer_.find('\n')) {
        // A match holds iterators into the searched string, so the line lives in a member. The
        // result is valid only until the next call of `awaitLine`; copy out what is needed longer.
        line_ = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        std::smatch match;
        if (std::regex_search(line_, match, pattern)) return match;
      }
      pollfd wait{out_, POLLIN, 0};
      // Waits at most 200 ms at a time, so the deadline is looked at again even when the program
      // prints nothing.
      if (::poll(&wait, 1, 200) > 0) {
        char chunk[1024];
        auto got = ::read(out_, chunk, sizeof chunk);
        // End of output means the program has closed its side, so waiting out the 20 seconds would
        // bring nothing more.
        if (got <= 0) break;
        buffer_.append(chunk, static_cast<std::size_t>(got));
      }
    }
    return {};
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = 0;
  std::string buffer_, line_;
};

// A bare client of the user pool that speaks its JSON protocol directly, so the tests see the
// status and error type as sent.
struct Pool {
  std::string origin;
  // (status, body) of a user-pool operation.
  std::pair<int, json> call(const std::string& operation, json parameters) {
    httplib::Client client(origin);
    // The same client id that the bootstrap document hands out, as the first test checks.
    parameters["ClientId"] = "loopback-client";
    auto answer = client.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityProviderService." + operation}}, parameters.dump(),
                              "application/x-amz-json-1.1");
    // -1 stands for no HTTP answer at all, which no expected status equals. A body that is not
    // JSON becomes a discarded value instead of an exception.
    if (!answer) return {-1, json()};
    return {answer->status, json::parse(answer->body, nullptr, false)};
  }
  // On success the tokens lie under "AuthenticationResult"; on refusal "__type" names the error.
  std::pair<int, json> signIn(const std::string& email, const std::string& password) {
    return call("InitiateAuth", {{"AuthFlow", "USER_PASSWORD_AUTH"}, {"AuthParameters", {{"USERNAME", email}, {"PASSWORD", password}}}});
  }
};

// Fetches the token that a sign-up passes along as validation data; it is empty when the server
// gives no answer.
std::string signupToken(const std::string& origin) {
  httplib::Client client(origin);
  auto answer = client.Get("/api/signup-token");
  return answer ? json::parse(answer->body).value("token", "") : "";
}

// Two runs share one data folder. The first creates and changes accounts, the second must know
// them with nothing but the folder to go by.
TEST(StandinBackendProgram, SignUpConfirmSignInAndKeepTheAccountAcrossRuns) {
  TemporaryHome home;
  const auto data = home.root() / "backend";
  // The program prints this line after adding the `--account` user, so once it has come the demo
  // sign-in can be tried.
  const std::regex listening("^listening (http://127\\.0\\.0\\.1:[0-9]+)$");
  std::string origin;
  {
    // The block ends the first run before its accounts file is read and the second run starts.
    Program program({"--data", data.string(), "--account", "demo@quarnel.test", "demo-pass-1"});
    auto started = program.awaitLine(listening);
    ASSERT_FALSE(started.empty());
    Pool pool{started[1]};
    origin = pool.origin;
    EXPECT_EQ(pool.signIn("demo@quarnel.test", "demo-pass-1").first, 200);

    // The program prints the code while it handles this request, and the wait below picks it up
    // from the pipe.
    auto [status, body] = pool.call("SignUp", {{"Username", "new@quarnel.test"}, {"Password", "Secret-123"},
                                               {"ValidationData", {{{"Name", "signup_token"}, {"Value", signupToken(origin)}}}}});
    ASSERT_EQ(status, 200) << body.dump();
    auto code = program.awaitLine(std::regex("^confirmation code for new@quarnel\\.test: ([0-9]{6})$"));
    ASSERT_FALSE(code.empty());
    // The password is right here; only the missing confirmation stands in the way.
    EXPECT_EQ(pool.signIn("new@quarnel.test", "Secret-123").second.value("__type", ""), "UserNotConfirmedException");
    // A wrong code is refused; the printed one confirms.
    const std::string wrong = code[1] == "000000" ? "111111" : "000000";
    // The wrong code must differ from the printed one, so "111111" steps in should the program
    // have drawn "000000".
    EXPECT_EQ(pool.call("ConfirmSignUp", {{"Username", "new@quarnel.test"}, {"ConfirmationCode", wrong}}).second.value("__type", ""),
              "CodeMismatchException");
    EXPECT_EQ(pool.call("ConfirmSignUp", {{"Username", "new@quarnel.test"}, {"ConfirmationCode", code[1].str()}}).first, 200);
    EXPECT_EQ(pool.signIn("new@quarnel.test", "Secret-123").first, 200);

    // A forgotten password: the reset code comes on the console too.
    EXPECT_EQ(pool.call("ForgotPassword", {{"Username", "new@quarnel.test"}}).first, 200);
    // This search overwrites the line that `code` points into, so `code` must not be used from
    // here on.
    auto reset = program.awaitLine(std::regex("^password reset code for new@quarnel\\.test: ([0-9]{6})$"));
    ASSERT_FALSE(reset.empty());
    EXPECT_EQ(pool.call("ConfirmForgotPassword", {{"Username", "new@quarnel.test"}, {"ConfirmationCode", reset[1].str()},
                                                  {"Password", "Secret-456"}}).first,
              200);
    // A clean stop through SIGTERM, not a kill: main returns 0 after shutting the server down.
    EXPECT_EQ(program.stop(), 0);
  }
  // The password is never kept as typed.
  auto kept = base::readFile(data / "accounts.json").value_or("");
  // Finding the address first shows that the file was read; the two absence checks would also pass
  // on an empty string.
  EXPECT_NE(kept.find("new@quarnel.test"), std::string::npos);
  EXPECT_EQ(kept.find("Secret-456"), std::string::npos);
  EXPECT_EQ(kept.find("demo-pass-1"), std::string::npos);

  // No `--account` this time, so the demo sign-in below can succeed only from what the first run
  // kept. Without `--port` the origin may differ, so it is read anew.
  Program again({"--data", data.string()});
  auto restarted = again.awaitLine(listening);
  ASSERT_FALSE(restarted.empty());
  Pool pool{restarted[1]};
  auto [status, body] = pool.signIn("new@quarnel.test", "Secret-456");
  EXPECT_EQ(status, 200);
  // The reset replaced the old password, and that too has to survive the restart.
  EXPECT_EQ(pool.signIn("new@quarnel.test", "Secret-123").second.value("__type", ""), "NotAuthorizedException");
  EXPECT_EQ(pool.signIn("demo@quarnel.test", "demo-pass-1").first, 200);
  // A refresh token from the first run still works in the second.
  auto refresh = body["AuthenticationResult"].value("RefreshToken", "");
  EXPECT_EQ(pool.call("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"}, {"AuthParameters", {{"REFRESH_TOKEN", refresh}}}}).first, 200);

  // The bootstrap documents point every address at the program itself.
  httplib::Client client(pool.origin);
  // Asked for without signing in, as a client needs these addresses before it can do so.
  auto bootstrap = client.Get("/.well-known/quarnel-config-prod.json");
  ASSERT_TRUE(bootstrap);
  auto document = json::parse(bootstrap->body);
  EXPECT_EQ(document["endpoints"].value("httpApiBaseUrl", ""), pool.origin + "/api");
  EXPECT_EQ(document["aws"].value("userPoolClientId", ""), "loopback-client");
  auto runtime = client.Get("/runtime-config.json");
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->status, 200);
}

// Follows a backup through the sync API: ask for an address, put the bytes there, find them on
// disk, then see the backup listed.
TEST(StandinBackendProgram, ServesSyncBelowTheApiWithObjectsInItsDataFolder) {
  TemporaryHome home;
  const auto data = home.root() / "backend";
  Program program({"--data", data.string(), "--account", "demo@quarnel.test", "demo-pass-1"});
  auto started = program.awaitLine(std::regex("^listening (http://127\\.0\\.0\\.1:[0-9]+)$"));
  ASSERT_FALSE(started.empty());
  Pool pool{started[1]};
  auto idToken = pool.signIn("demo@quarnel.test", "demo-pass-1").second["AuthenticationResult"].value("IdToken", "");
  ASSERT_FALSE(idToken.empty());

  httplib::Client api(pool.origin);
  const httplib::Headers bearer{{"Authorization", "Bearer " + idToken}};
  json ask{{"projectName", "Shop"}, {"type", "backup"}, {"filename", "20261217T010000Z"}};
  // The same request without a bearer token comes first, so the 200 that follows is owed to the
  // token.
  EXPECT_EQ(api.Post("/api/sync/upload-url", ask.dump(), "application/json")->status, 401);
  auto upload = api.Post("/api/sync/upload-url", bearer, ask.dump(), "application/json");
  ASSERT_TRUE(upload);
  ASSERT_EQ(upload->status, 200) << upload->body;
  const auto address = json::parse(upload->body).value("uploadUrl", "");
  ASSERT_TRUE(address.starts_with("http://127.0.0.1:")) << address;

  // The presigned address names its own loopback server; what it stores lies below the data folder.
  const auto slash = address.find('/', std::string("http://").size());
  httplib::Client store(address.substr(0, slash));
  auto put = store.Put(address.substr(slash), "archive bytes", "application/zip");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200) << put->body;
  bool kept = false;
  // Looks for the bytes and not for a name, so the test does not depend on how keys become file
  // names.
  for (const auto& entry : fs::recursive_directory_iterator(data / "sync"))
    kept = kept || (entry.is_regular_file() && base::readFile(entry.path()).value_or("") == "archive bytes");
  EXPECT_TRUE(kept);

  auto backups = api.Get("/api/sync/projects/Shop/backups", bearer);
  ASSERT_TRUE(backups);
  EXPECT_EQ(backups->status, 200);
  // The listing has to show the filename given when the address was asked for.
  EXPECT_NE(backups->body.find("20261217T010000Z"), std::string::npos) << backups->body;
  EXPECT_EQ(program.stop(), 0);
}

// Exit codes tell the causes apart: 2 for arguments the program refuses, 1 for a backend that
// cannot start.
TEST(StandinBackendProgram, RefusesBadArgumentsAndABusyPort) {
  TemporaryHome home;
  const auto data = (home.root() / "backend").string();
  // In turn: no data folder, a port that is not a number, and an unknown option. For "http" the
  // number parser stops at the first letter, so the remaining text gives it away.
  for (std::vector<std::string> arguments : {std::vector<std::string>{}, {"--data", data, "--port", "http"}, {"--bogus"}}) {
    Program program(arguments);
    int status = program.finish();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    ASSERT_TRUE(WIFEXITED(status)) << arguments.size();
    EXPECT_EQ(WEXITSTATUS(status), 2);
  }
  // Stays alive to the end of the test and so holds its port while the second program asks for the
  // same one.
  Program first({"--data", data});
  auto started = first.awaitLine(std::regex("^listening http://127\\.0\\.0\\.1:([0-9]+)$"));
  ASSERT_FALSE(started.empty());
  Program second({"--data", data, "--port", started[1].str()});
  int status = second.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Given a session script, the program answers the AI service from it, and takes the
// screenshots the prompts carry through the upload intent and its presigned PUT.
// Without a script the AI service is refused as unavailable, its screenshot uploads included.
// The program's own analytics client, configured as the window's launch configures it, reports
// to the stand-in, which keeps every event it received in its data folder; a batch it cannot
// read is refused and stays queued in the client.
TEST(StandinBackendProgram, RecordsTheAnalyticsEventsTheProgramReports) {
  TemporaryHome home;
  const auto data = home.root() / "backend";
  Program program({"--data", data.string(), "--account", "ada@example.com", "correct horse"});
  auto started = program.awaitLine(std::regex("^listening (http://127\\.0\\.0\\.1:[0-9]+)$"));
  ASSERT_FALSE(started.empty());
  const std::string origin = started[1].str();

  environment::ApplicationBundle bundle;
  // Version and build number are set apart here and expected joined below, as "1.2.0 (7)".
  bundle.infoDictionary = {{"MIXPANEL_TOKEN", "standin-token"}, {"CFBundleShortVersionString", "1.2.0"}, {"CFBundleVersion", "7"}};
  auto service = std::make_shared<environment::HttpAnalyticsService>(origin + "/track", environment::makeCurlTransport(), false);
  environment::AnalyticsClient client;
  client.start(bundle, service, nullptr);
  client.track(environment::AnalyticsEvent::appLaunched, environment::AnalyticsProperties{{"cold_start", true}});
  client.trackView(environment::ViewName::scheduler);
  // The events must have reached the server before its file is read, so the test goes no further
  // if the flush fails.
  ASSERT_TRUE(service->flush());

  std::vector<json> received;
  // The file holds one JSON document per line. A missing file reads as empty and fails the count
  // below, before anything is indexed.
  std::istringstream lines(base::readFile(data / "analytics" / "events.jsonl").value_or(""));
  for (std::string line; std::getline(lines, line);) received.push_back(json::parse(line));
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0]["event"], "app_launched");
  EXPECT_EQ(received[0]["properties"]["cold_start"], true);
  EXPECT_EQ(received[0]["properties"]["token"], "standin-token");
  EXPECT_EQ(received[0]["properties"]["app_version"], "1.2.0 (7)");
  EXPECT_EQ(received[1]["event"], "view_shown");
  EXPECT_EQ(received[1]["properties"]["name"], "scheduler");

  httplib::Client raw(origin);
  // Valid JSON but a single object, not a batch: it must be refused with 400 and leave no trace in
  // the file.
  auto refused = raw.Post("/track", R"({"event":"not a batch"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(base::readFile(data / "analytics" / "events.jsonl").value_or("").find("not a batch"), std::string::npos);
  EXPECT_EQ(program.stop(), 0);
}

// Signs in first, so the 503 speaks of the service and not of a missing token. The text is checked
// as well, to tell this refusal from other 503 answers.
TEST(StandinBackendProgram, RefusesTheAIServiceWithoutAScript) {
  TemporaryHome home;
  Program program({"--data", (home.root() / "backend").string(), "--account", "ada@example.com", "correct horse"});
  auto started = program.awaitLine(std::regex("^listening (http://127\\.0\\.0\\.1:[0-9]+)$"));
  ASSERT_FALSE(started.empty());
  const std::string origin = started[1].str();
  auto [status, tokens] = Pool{origin}.signIn("ada@example.com", "correct horse");
  ASSERT_EQ(status, 200);
  const httplib::Headers bearer{{"Authorization", "Bearer " + tokens["AuthenticationResult"].value("IdToken", "")}};
  httplib::Client client(origin);
  auto intent = client.Post("/api/inference/upload-intent", bearer, R"({"mime":"image/jpeg"})", "application/json");
  ASSERT_TRUE(intent);
  EXPECT_EQ(intent->status, 503) << intent->body;
  EXPECT_NE(intent->body.find("not available from the stand-in backend"), std::string::npos) << intent->body;
}

// The counterpart of the refusal above: with a script, the same request yields an address that
// takes the upload.
TEST(StandinBackendProgram, AnswersTheAIServiceFromAnInferenceScript) {
  TemporaryHome home;
  const auto data = (home.root() / "backend").string();
  const auto script = sourcePath("testing/inference_backend/scripts/sign-in-session.json").string();
  Program program({"--data", data, "--account", "ada@example.com", "correct horse", "--inference-script", script});
  // Printed before the "listening" line, so it has to be awaited first. Its capture is compared at
  // once, because the next wait replaces the line it points into.
  auto answering = program.awaitLine(std::regex("^AI service: answering from (.*)$"));
  ASSERT_FALSE(answering.empty());
  EXPECT_EQ(answering[1].str(), script);
  auto started = program.awaitLine(std::regex("^listening (http://127\\.0\\.0\\.1:[0-9]+)$"));
  ASSERT_FALSE(started.empty());
  const std::string origin = started[1].str();
  auto [status, tokens] = Pool{origin}.signIn("ada@example.com", "correct horse");
  ASSERT_EQ(status, 200);
  const auto idToken = tokens["AuthenticationResult"].value("IdToken", "");
  httplib::Client client(origin);
  auto intent = client.Post("/api/inference/upload-intent", {{"Authorization", "Bearer " + idToken}}, R"({"mime":"image/jpeg"})",
                            "application/json");
  ASSERT_TRUE(intent);
  ASSERT_EQ(intent->status, 200) << intent->body;
  const auto issued = json::parse(intent->body);
  const std::string putUrl = issued.value("putUrl", "");
  // `rfind` with position 0 tests for a prefix. Unlike the sync store's address, this one lies on
  // the program's own origin, so the same client can use it once the origin is cut off.
  ASSERT_EQ(putUrl.rfind(origin, 0), 0u);
  auto put = client.Put(putUrl.substr(origin.size()), "jpeg bytes", "image/jpeg");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200);

  // A script that does not read stops the program before it listens.
  const auto broken = home.root() / "broken.json";
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // program reads it.
  std::ofstream(broken) << R"({"prompts": {"visualCheck": []}})";
  for (const auto& file : {broken.string(), (home.root() / "missing.json").string()}) {
    // The first program is still running on this data folder, but no port is asked for, so the two
    // do not compete for one.
    Program refused({"--data", data, "--inference-script", file});
    int ended = refused.finish();
    ASSERT_TRUE(WIFEXITED(ended)) << file;
    EXPECT_EQ(WEXITSTATUS(ended), 2) << file;
  }
}

// The runtime configuration from a file read at each request: an outage declared by replacing
// the file reaches the next fetch in the form the program's own client decodes, and ends the
// same way; a file gone answers as a failing server does.
TEST(StandinBackendProgram, ServesTheRuntimeConfigurationFileAsItStandsAtEachRequest) {
  TemporaryHome home;
  const auto file = home.root() / "runtime-config.json";
  const json calm{{"schemaVersion", 1}, {"lastUpdated", "2026-12-19T21:00:00Z"}, {"updatedBy", "check"}, {"overrides", json::object()}};
  auto declared = calm;
  declared["outage"] = {{"title", "Planned maintenance"}, {"message", "Back at 23:00 UTC."}};
  // The file must exist before the start, since the program refuses a missing one then.
  std::ofstream(file) << calm.dump();
  Program program({"--data", (home.root() / "backend").string(), "--runtime-config", file.string()});
  auto started = program.awaitLine(std::regex("^listening (http://127\\.0\\.0\\.1:[0-9]+)$"));
  ASSERT_FALSE(started.empty());
  httplib::Client client(started[1].str());
  // Gives -1 and an empty body when no answer came, so a lost connection shows up as a wrong
  // status.
  auto fetched = [&] {
    auto answer = client.Get("/runtime-config.json");
    return answer ? std::pair{answer->status, answer->body} : std::pair{-1, std::string()};
  };
  // Writes a neighbouring file and renames it over the old one, so a request meets either the
  // whole old document or the whole new one.
  auto replace = [&](const json& document) {
    std::ofstream(file.string() + ".new") << document.dump();
    fs::rename(file.string() + ".new", file);
  };

  auto [status, body] = fetched();
  ASSERT_EQ(status, 200);
  EXPECT_FALSE(environment::RuntimeConfigPayload::decode(body).outage);
  replace(declared);
  // Assigns to the two names bound above, which a second structured binding could not do in this
  // scope.
  std::tie(status, body) = fetched();
  ASSERT_EQ(status, 200);
  EXPECT_EQ(environment::RuntimeConfigPayload::decode(body).outage,
            (environment::OutageInfo{"Planned maintenance", "Back at 23:00 UTC."}));
  replace(calm);
  EXPECT_FALSE(environment::RuntimeConfigPayload::decode(fetched().second).outage);
  // The running program checked for the file only at its start, so it keeps serving and answers
  // 500 with the path in its message.
  fs::remove(file);
  std::tie(status, body) = fetched();
  EXPECT_EQ(status, 500);
  EXPECT_NE(body.find(file.string()), std::string::npos) << body;

  // The same missing file at the start is a bad argument instead, and ends the program with 2.
  Program refused({"--data", (home.root() / "backend").string(), "--runtime-config", file.string()});
  int ended = refused.finish();
  ASSERT_TRUE(WIFEXITED(ended));
  EXPECT_EQ(WEXITSTATUS(ended), 2);
}

}  // namespace
}  // namespace quarnel::testing
