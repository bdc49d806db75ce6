/*
 * Exercises the setup that registers the quarnel-mcp helper with Cursor, Claude Code and Codex,
 * from the pure text functions up to a full run. The first group of tests feeds strings to
 * mergeJSONConfig and upsertCodexSection, then reads the result back with jsonCommand and
 * codexCommand, so writer and reader are held to the same rules. The second group uses a fixture
 * that points the service at a temporary home and opt tree, drives its asynchronous setup on a
 * manual executor, and inspects the reported steps and the files left on disk. Refusals matter as
 * much as successes: a config that cannot be handled must keep its bytes, and a failed step ends
 * that client's run, so step counts are asserted along with messages.
 */
#include "app/agent_bridge/coding_client_integration.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Keeps the permission bits and drops the file type bits, so a plain file with 0600 compares equal
// to 0600. The struct starts zeroed, so a path that cannot be stat'ed gives 0 and not a stray
// value.
unsigned modeOf(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode & 0777;
}

// Writes a shell script that stands in for a helper or a client tool, creating its folders first.
// The mode is set after the write, since the write itself takes no mode; pass 0644 to get a file
// that exists but is not executable.
fs::path script(const fs::path& file, const std::string& body, unsigned mode = 0755) {
  fs::create_directories(file.parent_path());
  base::writeFileAtomically(file, "#!/bin/sh\n" + body);
  ::chmod(file.c_str(), mode);
  return file;
}

TEST(CodingClientFormats, JSONEntriesAreMergedIntoWhatIsThere) {
  // The empty containers are spelled out because bare braces would build a JSON null, and the
  // comparison would then expect null for args and env.
  auto entry = json{{"command", "/opt/q/quarnel-mcp"}, {"args", json::array()}, {"env", json::object()}};
  // No existing file is std::nullopt, and gives a file holding just our server. The exact text is
  // pinned here: a space on both sides of the colon, slashes escaped as \/, sorted keys, and a
  // blank line inside empty containers. The cases below compare parsed values, so they would not
  // notice a change of layout.
  EXPECT_EQ(mergeJSONConfig(std::nullopt, "/opt/q/quarnel-mcp"),
            "{\n  \"mcpServers\" : {\n    \"quarnel\" : {\n      \"args\" : [\n\n      ],\n      \"command\" : "
            "\"\\/opt\\/q\\/quarnel-mcp\",\n      \"env\" : {\n\n      }\n    }\n  }\n}\n");
  struct Case {
    const char* name;
    json existing;
    json expected;
  };
  // Replacement works on the whole entry, not member by member: the old env and extra members must
  // vanish, because a leftover setting would be passed to the new command. An mcpServers value
  // that is an array cannot hold named servers, so it gives way to an object.
  std::vector<Case> cases{
      {"other members and servers stay",
       {{"userID", "u-1"}, {"oauthAccount", {{"email", "a@b"}}}, {"mcpServers", {{"other", {{"command", "x"}}}}}},
       {{"userID", "u-1"}, {"oauthAccount", {{"email", "a@b"}}}, {"mcpServers", {{"other", {{"command", "x"}}}, {"quarnel", entry}}}}},
      {"an earlier entry is replaced whole",
       {{"mcpServers", {{"quarnel", {{"command", "/old"}, {"env", {{"K", "V"}}}, {"extra", 1}}}}}},
       {{"mcpServers", {{"quarnel", entry}}}}},
      {"servers of another kind are replaced", {{"mcpServers", json::array({1, 2})}}, {{"mcpServers", {{"quarnel", entry}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::parse(mergeJSONConfig(c.existing.dump(), "/opt/q/quarnel-mcp")), c.expected);
  }
  // An existing file that is unusable is an error, never a reason to start afresh, as that would
  // discard the user's content. The array is valid JSON but no object, and the empty string counts
  // as a file that is there, unlike std::nullopt.
  for (const char* unreadable : {"{ not json", "[1, 2]", ""}) EXPECT_THROW(mergeJSONConfig(std::string(unreadable), "/q"), AIIntegrationError);
}

TEST(CodingClientFormats, TheCodexSectionIsPutInOrReplaced) {
  const std::string section = "[mcp_servers.quarnel]\ncommand = \"/q\"\nargs = []\n";
  struct Case {
    const char* name;
    std::string existing;
    std::string expected;
  };
  // An appended section is set off by one blank line. Text without a final newline gets two
  // newlines, text with one gets one more, and empty text gets none. A replaced section runs from
  // its header to the next one, so the comment and env inside it go too; if the old section ended
  // the file without a newline, the new one does the same, hence the section minus its last
  // character.
  std::vector<Case> cases{
      {"no file", "", section},
      {"one line without an end", "model = \"o3\"", "model = \"o3\"\n\n" + section},
      {"one line with its end", "model = \"o3\"\n", "model = \"o3\"\n\n" + section},
      {"the section between others",
       "a = 1\n[mcp_servers.quarnel]\n# mine\ncommand = \"/old\"\nenv = { K = \"V\" }\n[mcp_servers.other]\ncommand = \"x\"\n",
       "a = 1\n[mcp_servers.quarnel]\ncommand = \"/q\"\nargs = []\n[mcp_servers.other]\ncommand = \"x\"\n"},
      {"the last section without an end", "  [mcp_servers.quarnel]  \ncommand = \"/old\"", section.substr(0, section.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(upsertCodexSection(c.existing, "/q"), c.expected);
  }

  // One backslash in the path becomes two in the file, because the value is written as a basic
  // TOML string. Reading must undo exactly that, or the path would never compare equal to the
  // helper's.
  auto odd = std::string("/opt/a\\b/quarnel-mcp");
  auto text = upsertCodexSection("", odd);
  EXPECT_NE(text.find("command = \"/opt/a\\\\b/quarnel-mcp\""), std::string::npos);
  EXPECT_EQ(codexCommand(text), odd);
  EXPECT_EQ(codexCommand("[mcp_servers.quarnel]\ncommand = '/x\\y'\n"), "/x\\y");  // a literal string
  // The search stops at the next header, so a command belonging to another table is not taken for
  // ours. An unterminated value or a missing section also reads as no command.
  EXPECT_EQ(codexCommand("[mcp_servers.quarnel]\nargs = []\n[other]\ncommand = \"/elsewhere\"\n"), std::nullopt);
  EXPECT_EQ(codexCommand("[mcp_servers.quarnel]\ncommand = \"/unterminated\n"), std::nullopt);
  EXPECT_EQ(codexCommand("command = \"/no/section\"\n"), std::nullopt);
}

// However TOML lets the header be written, it is the one section, replaced in place; the file
// always reads back as the user's settings plus our entry, or is not written at all.
TEST(CodingClientFormats, TheCodexSectionIsRecognisedInEveryFormTOMLAllows) {
  const std::string rest = "[mcp_servers.other]\ncommand = \"x\"\n";
  // The spellings differ in spaces, quotes, indentation and trailing comments, yet name the same
  // table. Missing one of them would append a second section, and a table defined twice makes the
  // file invalid TOML.
  for (const char* header : {"[mcp_servers.quarnel] # ours", "[ mcp_servers . quarnel ]", "[mcp_servers.\"quarnel\"]",
                             "[mcp_servers.'quarnel']  # with a comment", "\t[mcp_servers.quarnel]\t"}) {
    SCOPED_TRACE(header);
    auto merged = upsertCodexSection("model = \"o3\"\n" + std::string(header) + "\ncommand = \"/old\"\n" + rest, "/q");
    EXPECT_EQ(merged, "model = \"o3\"\n[mcp_servers.quarnel]\ncommand = \"/q\"\nargs = []\n" + rest);
    EXPECT_EQ(codexCommand(merged), "/q");
  }
  // A nested array's line opens no section; a subtable of ours stays as the user wrote it.
  auto merged = upsertCodexSection(
      "[mcp_servers.quarnel]\ncommand = \"/old\"\nmatrix = [\n[1, 2],\n]\n[mcp_servers.quarnel.env]\nK = \"V\"\n", "/q");
  // The matrix value goes as a whole, since it sits inside the replaced body; taking its line [1,
  // 2], for a header would have left the array's tail behind. The env subtable has its own header,
  // which ends the body, so its keys survive.
  EXPECT_EQ(merged, "[mcp_servers.quarnel]\ncommand = \"/q\"\nargs = []\n[mcp_servers.quarnel.env]\nK = \"V\"\n");

  struct Refusal {
    const char* name;
    std::string existing;
    std::string because;
  };
  // A file with an error elsewhere is mended line by line, and then reads as wired up.
  for (const std::string broken : {"model = \n", "[a]\nx = 1\n[a]\ny = 2\n"}) {
    SCOPED_TRACE(broken);
    // The first text lacks a value and the second defines table a twice, so neither parses as
    // TOML. Both still get the section appended after a blank line, and when a section is already
    // there it is replaced without adding one.
    auto mended = upsertCodexSection(broken, "/q");
    EXPECT_EQ(mended, broken + "\n[mcp_servers.quarnel]\ncommand = \"/q\"\nargs = []\n");
    EXPECT_EQ(codexCommand(mended), "/q");
    EXPECT_EQ(upsertCodexSection(broken + "[mcp_servers.quarnel]\ncommand = '/old'\n", "/q"),
              broken + "[mcp_servers.quarnel]\ncommand = \"/q\"\nargs = []\n");
  }
  // After C++ unescaping the file holds /a\\b\"c between the quotes, and undoing the TOML escapes
  // gives /a\b"c. The fallback for files that do not parse must therefore decode escapes just as
  // the ordinary reading does.
  EXPECT_EQ(codexCommand("model = \n[mcp_servers.quarnel]\n# ours\ncommand = \"/a\\\\b\\\"c\"\n"), "/a\\b\"c");
  EXPECT_EQ(codexCommand("model = \n[mcp_servers.quarnel]\ncommand = \"/open\n"), std::nullopt);
  // Both texts are valid TOML that already defines our table without a header of its own.
  // Appending [mcp_servers.quarnel] would define it a second time and break the file, so the merge
  // throws instead.
  for (const auto& c : std::vector<Refusal>{
           {"ours as dotted keys", "[mcp_servers]\nquarnel.command = \"/old\"\n", "in a form it does not rewrite"},
           {"ours as an inline table", "mcp_servers = { quarnel = { command = \"/old\" } }\n",
            "in a form it does not rewrite"},
       }) {
    SCOPED_TRACE(c.name);
    try {
      // Reaching the line after the call means nothing was thrown, which is reported as a failure.
      // The message is checked too, so a refusal for some other reason does not pass.
      upsertCodexSection(c.existing, "/q");
      ADD_FAILURE() << "merged";
    } catch (const AIIntegrationError& error) {
      EXPECT_NE(std::string(error.description()).find(c.because), std::string::npos) << error.description();
    }
  }
}

// The file is mended line by line: whatever the rest of it holds, lines a TOML parser would
// refuse and CRLF line ends included, only our section changes, and it reads back as ours.
TEST(CodingClientFormats, AConfigTomlIsMendedLineByLineKeepingEveryOtherByte) {
  const std::string ours = "[mcp_servers.quarnel]\ncommand = \"/q\"\nargs = []\n";
  // The same section with CRLF ends, since the written lines must follow the line ends of the file
  // around them. Mixing the two would alter the style of a file the user edits by hand.
  const std::string oursCRLF = "[mcp_servers.quarnel]\r\ncommand = \"/q\"\r\nargs = []\r\n";
  struct Case {
    const char* name;
    std::string existing;
    std::string expected;
  };
  // Beyond plain replacement, these cases pin two boundaries. A header without its closing
  // bracket, such as [profiles.work, still ends our section, so the lines after it stay the
  // user's. And a section that ended the file without a line break is written without one, which
  // takes one character off the LF form but two off the CRLF form.
  for (const auto& c : std::vector<Case>{
           {"whole TOML with the section", "# top\nmodel = \"o3\"\n[mcp_servers.quarnel]\ncommand = \"/old\"\n[x]\ny = 1\n",
            "# top\nmodel = \"o3\"\n" + ours + "[x]\ny = 1\n"},
           {"whole TOML without it", "# top\nmodel = \"o3\"\n", "# top\nmodel = \"o3\"\n\n" + ours},
           {"an error before the section", "model = \n[mcp_servers.quarnel]\ncommand = \"/old\"\n", "model = \n" + ours},
           {"a broken header after it is the user's, not ours",
            "[mcp_servers.quarnel]\ncommand = \"/old\"\n[profiles.work\nmodel = \"o3\"\n[x]\n",
            ours + "[profiles.work\nmodel = \"o3\"\n[x]\n"},
           {"a broken file's last section without an end", "a = = 1\n[mcp_servers.quarnel]\ncommand = '/old'",
            "a = = 1\n" + ours.substr(0, ours.size() - 1)},
           {"CRLF with the section", "a = 1\r\n[mcp_servers.quarnel]\r\ncommand = \"/old\"\r\n[x]\r\ny = 2\r\n",
            "a = 1\r\n" + oursCRLF + "[x]\r\ny = 2\r\n"},
           {"CRLF without it", "a = 1\r\n", "a = 1\r\n\r\n" + oursCRLF},
           {"CRLF without a final line break", "a = 1\r\nb = 2", "a = 1\r\nb = 2\r\n\r\n" + oursCRLF},
           {"CRLF, the section last without an end", "a = 1\r\n[mcp_servers.quarnel]\r\ncommand = \"/old\"",
            "a = 1\r\n" + oursCRLF.substr(0, oursCRLF.size() - 2)},
           {"CRLF in a broken file", "a = \r\n[mcp_servers.quarnel]\r\ncommand = \"/old\"\r\n[b\r\n",
            "a = \r\n" + oursCRLF + "[b\r\n"},
       }) {
    SCOPED_TRACE(c.name);
    auto merged = upsertCodexSection(c.existing, "/q");
    EXPECT_EQ(merged, c.expected);
    EXPECT_EQ(codexCommand(merged), "/q");
    // Setup can be run repeatedly, so a merge fed its own output must neither add blank lines nor
    // a second section.
    EXPECT_EQ(upsertCodexSection(merged, "/q"), merged);  // a second run changes nothing
  }

  // The command is read from the section's own lines only, as written.
  struct Reading {
    const char* name;
    std::string text;
    std::optional<std::string> command;
  };
  // The first command line wins, so a later "/b" is ignored. In the unknown escape case the file
  // holds /a\qb\tc: \q loses its backslash and \t becomes a tab, giving /aqb, a tab, then c. A
  // backslash right before the line's end leaves the string unclosed, so there is no value,
  // whereas a single-quoted string is taken as it stands.
  for (const auto& c : std::vector<Reading>{
           {"CRLF", "[mcp_servers.quarnel]\r\ncommand = \"/a\"\r\n", "/a"},
           {"the first command line after a comment", "[mcp_servers.quarnel]\n# c\nx = 1\ncommand='/a' # n\ncommand = \"/b\"\n", "/a"},
           {"a broken file's section ends at a broken header", "x = \n[mcp_servers.quarnel]\nargs = []\n[y\ncommand = \"/z\"\n",
            std::nullopt},
           {"dotted keys are no section", "[mcp_servers]\nquarnel.command = \"/a\"\n", std::nullopt},
           {"an unknown escape drops its backslash", "[mcp_servers.quarnel]\ncommand = \"/a\\qb\\tc\"\n", "/aqb\tc"},
           {"a trailing backslash", "[mcp_servers.quarnel]\ncommand = \"/a\\\n", std::nullopt},
           {"a literal string keeps its backslash", "x = \n[mcp_servers.quarnel]\ncommand = '/x\\y'\n", "/x\\y"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codexCommand(c.text), c.command);
  }
}

// A JSON client's file keeps what the user wrote, numbers of any size and form, with the keys
// of every object sorted; a file nested past the bound is refused instead of copied out of all
// proportion.
TEST(CodingClientFormats, JSONFilesKeepTheirNumbersWithEveryObjectsKeysSortedAndDepthIsBounded) {
  const std::string existing =
      R"({"zeta": 1, "numStartups": 123456789012345678901234567890, "ratio": 1.10, "tiny": 1e-7, "alpha": -3,)"
      R"( "mcpServers": {"other": {"command": "x"}, "quarnel": {"command": "/old"}, "last": {}}, "tail": [2.50, {"b": 1, "a": 2}]})";
  auto merged = mergeJSONConfig(existing, "/q");
  // The comparison is on text because parsing both sides would hide the losses this guards
  // against: the 30-digit integer does not fit 64 bits, and 1.10 would come back as 1.1. Object
  // keys are sorted at each level shown, even inside the tail array, while the array's own order
  // is kept.
  EXPECT_EQ(merged,
            "{\n  \"alpha\" : -3,\n  \"mcpServers\" : {\n    \"last\" : {\n\n    },\n    \"other\" : {\n"
            "      \"command\" : \"x\"\n    },\n    \"quarnel\" : {\n      \"args\" : [\n\n      ],\n"
            "      \"command\" : \"\\/q\",\n      \"env\" : {\n\n      }\n    }\n  },\n"
            "  \"numStartups\" : 123456789012345678901234567890,\n  \"ratio\" : 1.10,\n"
            "  \"tail\" : [\n    2.50,\n    {\n      \"a\" : 2,\n      \"b\" : 1\n    }\n  ],\n  \"tiny\" : 1e-7,\n"
            "  \"zeta\" : 1\n}\n");
  EXPECT_EQ(jsonCommand(merged), "/q");
  // A string that looks like the kept-number stand-in stays a string.
  EXPECT_EQ(json::parse(mergeJSONConfig(R"({"s": "\u0001quarnel-number-0", "n": 0.5})", "/q"))["s"], "\x01quarnel-number-0");

  // The outer object counts as one level, so one bracket fewer than the limit lands exactly on it:
  // with 100 levels, one object plus 99 arrays. That depth must still be accepted.
  std::string deep(kMaxCodingClientJSONDepth - 1, '[');
  deep = "{\"a\": " + deep + std::string(kMaxCodingClientJSONDepth - 1, ']') + "}";
  EXPECT_NO_THROW(mergeJSONConfig(deep, "/q"));
  std::string tooDeep = "{\"a\": " + std::string(20000, '[') + std::string(20000, ']') + "}";
  try {
    mergeJSONConfig(tooDeep, "/q");
    ADD_FAILURE() << "merged";
  } catch (const AIIntegrationError& error) {
    // The wording tells this refusal apart from the one for text that is not a JSON object, so the
    // test fails if the depth check is passed over and the text is rejected for something else.
    EXPECT_NE(std::string(error.description()).find("nests deeper than 100 levels"), std::string::npos);
  }
}

// A control character would break the value's line; a double quote or a backslash is written
// escaped in either format and reads back as the path.
TEST(CodingClientFormats, HelperPathsAreWrittenEscapedUnlessTheyWouldBreakAFile) {
  // The last path holds a quote, a backslash and another quote in a row. It catches escaping done
  // in the wrong order: quotes first and backslashes second would double the backslashes just
  // added for the quotes.
  for (std::string path : std::vector<std::string>{"/opt/Quarnel Tools/bin/quarnel-mcp", "/opt/a\\b/quarnel-mcp",
                                                   "/opt/a\"b/quarnel-mcp", "/opt/\"\\\"/quarnel-mcp"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(unsafeHelperPathReason(path));
    EXPECT_EQ(jsonCommand(mergeJSONConfig(std::nullopt, path)), path);
    EXPECT_EQ(codexCommand(upsertCodexSection("", path)), path);
  }
  EXPECT_NE(upsertCodexSection("", "/opt/a\"b").find("command = \"/opt/a\\\"b\""), std::string::npos);
  for (std::string bad : std::vector<std::string>{"/opt/a\nb/quarnel-mcp", "/opt/a\rb", "/opt/\tq"})
    EXPECT_TRUE(unsafeHelperPathReason(bad)) << bad;
}

// Gives the service tests a throwaway home, a hand-driven executor and the built helper. The
// fixture's members outlive the services, which are locals of the test bodies, so a service may go
// on using the executor and clock for its whole life.
class IntegrationTest : public ::testing::Test {
 protected:
  IntegrationTest() { fs::create_directories(home.home()); }

  // Keeps the client and helper locations under the temporary root, so tools installed on the
  // machine running the tests do not change the outcome. A fresh value is returned at each call,
  // which lets a test alter its copy before building a service from it.
  CodingClientPlaces places() {
    CodingClientPlaces made;
    made.home = home.home();
    made.opt = home.root() / "opt";
    made.codexSystemPlaces = {home.root() / "usr" / "local" / "bin" / "codex",
                              home.root() / "opt" / "homebrew" / "bin" / "codex"};
    made.helperOverride = helper;
    return made;
  }
  // The one manual executor fills both executor arguments, so a test has a single queue to drive
  // and no second one to keep in step.
  std::unique_ptr<AIIntegrationService> service(CodingClientPlaces made) {
    return std::make_unique<AIIntegrationService>(std::move(made), main, main, clock);
  }
  // Turns the callback style of setup into a plain call by driving the executor until the callback
  // has stored its results. If 60 seconds pass first, the expectation fails and an empty list
  // comes back, so index into the result only after checking its size.
  std::vector<AIIntegrationSetupResult> configure(AIIntegrationService& on, std::vector<AIAgent> agents) {
    std::optional<std::vector<AIIntegrationSetupResult>> results;
    on.configure(std::move(agents), [&](auto made) { results = std::move(made); });
    EXPECT_TRUE(main.runUntil([&] { return results.has_value(); }, std::chrono::seconds(60)));
    return results.value_or(std::vector<AIIntegrationSetupResult>{});
  }

  testing::TemporaryHome home;
  testing::ManualExecutor main;
  base::SystemClock clock;
  // The path comes from a macro set by the build, so unless a test overrides it, setup launches
  // the real helper and not a script.
  fs::path helper = QUARNEL_MCP_BINARY;
};

TEST_F(IntegrationTest, AllThreeClientsAreConfiguredAndTheRealHelperAnswers) {
  auto claude = home.home() / ".claude.json";
  // A config already in use, with members that are not ours and a private mode. Both must survive
  // the merge and are checked after the run.
  base::writeFileAtomically(claude, json{{"userID", "u-1"}, {"projects", {{"/w", {{"allowedTools", json::array()}}}}}}.dump());
  ::chmod(claude.c_str(), 0600);
  // A folder is enough for Cursor to count as installed, while the other two clients need their
  // tool at a known place.
  fs::create_directories(home.root() / "opt" / "cursor");
  script(home.home() / ".local" / "bin" / "claude", "exit 0\n");
  script(home.root() / "usr" / "local" / "bin" / "codex", "exit 0\n");
  auto integration = service(places());
  for (const auto& row : integration->detections()) {
    EXPECT_TRUE(row.isInstalled);
    EXPECT_FALSE(row.isWiredUp);
  }

  auto results = configure(*integration, {AIAgent::cursor, AIAgent::claudeCode, AIAgent::codex});
  ASSERT_EQ(results.size(), 3u);
  for (const auto& result : results) {
    SCOPED_TRACE(std::string(displayName(result.agent)));
    // The position of a step is part of what is tested: index 0 reports the helper's absolute
    // path, index 2 the config write, and index 3 the initialize exchange with the running helper.
    ASSERT_EQ(result.steps.size(), 4u);
    for (const auto& step : result.steps) EXPECT_TRUE(step.success) << step.title << ": " << step.detail;
    EXPECT_EQ(result.steps[0].detail, fs::absolute(helper).string());
    EXPECT_EQ(result.steps[2].title, "Updated " + std::string(displayName(result.agent)) + " MCP config");
    EXPECT_EQ(result.steps[3].detail, "initialize round-trip OK");
  }
  EXPECT_TRUE(fs::is_directory(core::AgentPaths::agentImportsDirectory()));
  // A file replaced through a rename takes the mode of its replacement, so the original 0600 has
  // to be carried over; otherwise a private config could become readable by other users.
  EXPECT_EQ(modeOf(claude), 0600u);
  auto merged = json::parse(*base::readFile(claude));
  EXPECT_EQ(merged["userID"], "u-1");
  EXPECT_EQ(merged["mcpServers"]["quarnel"]["command"], fs::absolute(helper).string());
  EXPECT_EQ(codexCommand(*base::readFile(home.home() / ".codex" / "config.toml")), fs::absolute(helper).string());
  // Detection is run again after setup and must now find the written entries, which ties the
  // writing side to the reading side for all three clients.
  for (const auto& row : integration->detections()) EXPECT_TRUE(row.isWiredUp) << rawValue(row.agent);
  EXPECT_FALSE(integration->isWorking());
  EXPECT_TRUE(integration->currentStep().empty());
  EXPECT_EQ(integration->lastResults().size(), 3u);

  // The official SDK client, started from the merged entry, completes initialize.
  auto sdk = fs::path(QUARNEL_SOURCE_DIR) / "testing" / "mcp_client";
  // Both the installed package and a node binary are needed. Skipping leaves the test at this
  // point, so whatever does not depend on them has to be checked above.
  if (!fs::exists(sdk / "node_modules" / "@modelcontextprotocol" / "sdk") || std::system("command -v node >/dev/null") != 0)
    GTEST_SKIP() << "the SDK client is not installed (npm ci in testing/mcp_client)";
  // Output and errors go to a file because std::system returns just a status; the file's text then
  // explains a failure. The single quotes keep paths with spaces in one piece.
  auto command = "cd '" + home.root().string() + "' && node '" + (sdk / "configured_client_check.mjs").string() + "' '" +
                 claude.string() + "' >'" + (home.root() / "sdk.out").string() + "' 2>&1";
  int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << base::readFile(home.root() / "sdk.out").value_or("");
  EXPECT_NE(base::readFile(home.root() / "sdk.out").value_or("").find("initialized quarnel"), std::string::npos);
}

TEST_F(IntegrationTest, AFileThatCannotBeUnderstoodIsLeftAloneWithAClearFailure) {
  auto cursor = home.home() / ".cursor" / "mcp.json";
  fs::create_directories(cursor.parent_path());
  base::writeFileAtomically(cursor, "{ \"mcpServers\": { oops");
  auto codex = home.home() / ".codex" / "config.toml";
  fs::create_directories(codex.parent_path());
  // The bytes ff and fe cannot occur in UTF-8, so this file cannot be read as text at all. That is
  // a harder failure than a TOML error, which is mended around.
  base::writeFileAtomically(codex, std::string("model = \"\xff\xfe\"\n"));
  auto integration = service(places());
  auto results = configure(*integration, {AIAgent::cursor, AIAgent::codex});
  ASSERT_EQ(results.size(), 2u);
  for (const auto& result : results) {
    ASSERT_EQ(result.steps.size(), 3u);  // no connection test after a failed write
    EXPECT_FALSE(result.steps[2].success);
  }
  EXPECT_EQ(results[0].steps[2].detail, "Could not write " + cursor.string() +
                                            ": it is not a JSON object, so it was left unchanged — correct or move the "
                                            "file, then set up again");
  // Both files are compared byte for byte, since a refusal that still rewrote or truncated the
  // file would lose what the user could have repaired.
  EXPECT_EQ(*base::readFile(cursor), "{ \"mcpServers\": { oops");
  EXPECT_EQ(*base::readFile(codex), "model = \"\xff\xfe\"\n");

  // A helper whose path holds a double quote is written escaped, and the client then reads as
  // wired up to it.
  auto quoted = script(home.root() / "odd\"dir" / "quarnel-mcp", "exit 0\n");
  auto made = places();
  made.helperOverride = quoted;
  auto odd = service(made);
  fs::remove(codex);  // the unreadable one above
  auto written = configure(*odd, {AIAgent::claudeCode, AIAgent::codex});
  ASSERT_EQ(written.size(), 2u);
  for (const auto& result : written) {
    // The quoted helper is a script that exits without answering, so its connection test is not
    // expected to succeed. Only the write at index 2 is of interest here, hence a minimum count
    // and no loop over the steps.
    ASSERT_GE(result.steps.size(), 3u);
    EXPECT_TRUE(result.steps[2].success) << result.steps[2].detail;
  }
  EXPECT_EQ(jsonCommand(base::readFile(home.home() / ".claude.json").value_or("")), quoted.string());
  EXPECT_EQ(codexCommand(base::readFile(codex).value_or("")), quoted.string());
}

// A config.toml the TOML parser refuses is still the client's own file: it is configured, every
// other line kept, and then shows as wired up.
TEST_F(IntegrationTest, ACodexFileWithAnErrorElsewhereIsConfiguredAndShowsWiredUp) {
  script(home.root() / "usr" / "local" / "bin" / "codex", "exit 0\n");
  auto codex = home.home() / ".codex" / "config.toml";
  fs::create_directories(codex.parent_path());
  // The text after our section mixes a CRLF line and an LF line. Both ends must stay as they are,
  // and the new section uses LF like the lines before it.
  const std::string rest = "[profiles.work\r\nmodel = \"o3\"\n";
  base::writeFileAtomically(codex, "model = \n[mcp_servers.quarnel]\ncommand = \"/old\"\n" + rest);
  auto integration = service(places());
  // Index 2 is Codex. A command is present, but "/old" is not the helper this service would use,
  // so the client does not count as wired up yet.
  EXPECT_FALSE(integration->detections()[2].isWiredUp);
  auto results = configure(*integration, {AIAgent::codex});
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].steps.size(), 4u);
  for (const auto& step : results[0].steps) EXPECT_TRUE(step.success) << step.title << ": " << step.detail;
  EXPECT_EQ(*base::readFile(codex), "model = \n[mcp_servers.quarnel]\ncommand = \"" + fs::absolute(helper).string() +
                                        "\"\nargs = []\n" + rest);
  EXPECT_TRUE(integration->detections()[2].isWiredUp);

  // A helper whose path is not UTF-8 cannot be written into the file; it stays as it was.
  auto before = *base::readFile(codex);
  auto made = places();
  // The byte ff is allowed in a Linux file name but not in UTF-8 text, so the helper is found and
  // only the encoding fails. Three steps then mean that the run stopped at the write.
  made.helperOverride = script(home.root() / "odd\xff" / "quarnel-mcp", "exit 0\n");
  auto odd = service(made);
  auto refused = configure(*odd, {AIAgent::codex});
  ASSERT_EQ(refused.size(), 1u);
  ASSERT_EQ(refused[0].steps.size(), 3u);
  EXPECT_FALSE(refused[0].steps[2].success);
  EXPECT_EQ(refused[0].steps[2].detail, "Could not write " + codex.string() + ": Could not encode config.toml as UTF-8.");
  EXPECT_EQ(*base::readFile(codex), before);
}

// Replacing through a rename would pass over a read-only file; it is refused instead.
TEST_F(IntegrationTest, AReadOnlyFileIsRefusedAndSaysSo) {
  auto claude = home.home() / ".claude.json";
  base::writeFileAtomically(claude, "{\"userID\": \"u-1\"}");
  ::chmod(claude.c_str(), 0444);
  auto integration = service(places());
  // A rename needs write permission on the folder, not on the file, so mode 0444 alone would not
  // stop the replacement. The service has to look at the mode itself and stop before the
  // connection test.
  auto results = configure(*integration, {AIAgent::claudeCode});
  ASSERT_EQ(results[0].steps.size(), 3u);
  EXPECT_FALSE(results[0].steps[2].success);
  EXPECT_EQ(results[0].steps[2].detail, "Could not write " + claude.string() +
                                            ": it is read-only, so it was left unchanged — make it writable (chmod u+w), "
                                            "then set up again");
  EXPECT_EQ(*base::readFile(claude), "{\"userID\": \"u-1\"}");
  struct stat info {};
  ASSERT_EQ(::stat(claude.c_str(), &info), 0);
  // The mode must still be 0444 afterwards: the refusal may not quietly make the file writable on
  // its way.
  EXPECT_EQ(info.st_mode & 0777, 0444u);
}

TEST_F(IntegrationTest, WithoutAHelperNothingIsTouched) {
  auto made = places();
  made.helperOverride = home.root() / "missing";
  auto integration = service(made);
  // Naming a client twice gives two results, so the list follows the request and is not reduced to
  // distinct clients. Without a helper a run ends after its first step, before a config file is
  // created.
  auto results = configure(*integration, {AIAgent::claudeCode, AIAgent::claudeCode});
  ASSERT_EQ(results.size(), 2u);
  ASSERT_EQ(results[0].steps.size(), 1u);
  EXPECT_EQ(results[0].steps[0].title, "Locate quarnel-mcp helper");
  EXPECT_EQ(results[0].steps[0].detail, "Bundled helper not found. Reinstall Quarnel.");
  EXPECT_FALSE(fs::exists(home.home() / ".claude.json"));
  EXPECT_TRUE(configure(*integration, {}).empty());
}

TEST_F(IntegrationTest, TheHelperIsLookedForInItsOrderAndClientsOnTheirProbes) {
  auto beside = script(home.root() / "app" / "quarnel-mcp", "exit 0\n");
  auto prefixed = script(home.root() / "prefix" / "bin" / "quarnel-mcp", "exit 0\n");
  auto built = script(home.root() / "build" / "mcp" / "quarnel-mcp", "exit 0\n");
  CodingClientPlaces made = places();
  // With the override cleared, the other three places decide. They are tried in this order: beside
  // the executable, then bin under the install prefix, then mcp under the build tree.
  made.helperOverride.reset();
  made.executableFolder = home.root() / "app";
  made.installPrefix = home.root() / "prefix";
  made.buildTree = home.root() / "build";
  // The service is handed its own copy of the places, so a new one is built for each lookup; later
  // changes to this variable do not reach a service made earlier.
  EXPECT_EQ(service(made)->locateHelper(), beside);
  ::chmod(beside.c_str(), 0644);  // not executable: the next place
  EXPECT_EQ(service(made)->locateHelper(), prefixed);
  fs::remove(prefixed);
  EXPECT_EQ(service(made)->locateHelper(), built);
  made.helperOverride = beside;  // an override that is not executable is passed over too
  EXPECT_EQ(service(made)->locateHelper(), built);

  // Probes: fixed places only. A tool on the search path counts for nothing; the Claude Code
  // tool is where the local engine looks for it; Codex needs an executable file.
  auto onPath = home.root() / "on-path";
  for (const char* tool : {"cursor", "claude", "codex"}) script(onPath / tool, "exit 0\n");
  // The decoy folder goes in front of the old search path, which stays in place so that other
  // programs can still be found. The fixed places are empty at this point, so a detected client
  // could only have come from PATH.
  testing::ScopedEnvironment path("PATH", onPath.string() + ":" + std::getenv("PATH"));
  auto nothing = service(places());
  for (auto agent : kAllAIAgents) EXPECT_FALSE(nothing->probeInstalled(agent)) << rawValue(agent);

  struct Case {
    const char* name;
    fs::path file;
    AIAgent agent;
    bool installed;
  };
  for (const auto& c : std::vector<Case>{
           {"codex, not executable", home.root() / "usr" / "local" / "bin" / "codex", AIAgent::codex, false},
           {"codex in the second place", home.root() / "opt" / "homebrew" / "bin" / "codex", AIAgent::codex, true},
           {"codex in the user's bin", home.home() / ".local" / "bin" / "codex", AIAgent::codex, true},
           {"claude in the user's bin", home.home() / ".local" / "bin" / "claude", AIAgent::claudeCode, true},
           {"claude's own local install", home.home() / ".claude" / "local" / "claude", AIAgent::claudeCode, true},
           {"a per-user cursor", home.home() / "Applications" / "Cursor.AppImage", AIAgent::cursor, true}}) {
    SCOPED_TRACE(c.name);
    // The expected result also picks the mode: the Codex file expected to be missed is written as
    // 0644, showing that existence alone is not enough for that tool.
    script(c.file, "exit 0\n", c.installed ? 0755 : 0644);
    EXPECT_EQ(service(places())->probeInstalled(c.agent), c.installed);
    // Removing the file keeps the cases apart; a Codex left in one place would make the next Codex
    // case pass without its own place being looked at.
    fs::remove(c.file);
  }
  // Here the folder is spelled with a capital C, while the full setup test uses lower case. Both
  // spellings must be recognised, because Linux paths are case-sensitive.
  fs::create_directories(home.root() / "opt" / "Cursor");
  auto probed = service(places());
  EXPECT_TRUE(probed->probeInstalled(AIAgent::cursor));
  const auto& codex = probed->detections()[2];
  EXPECT_FALSE(codex.isWiredUp);
  EXPECT_EQ(codex.installHint, "Install OpenAI Codex CLI from https://github.com/openai/codex, then return to this window.");

  // Wired up: any command without a helper, only the exact path with one.
  auto file = home.home() / ".claude.json";
  base::writeFileAtomically(file, json{{"mcpServers", {{"quarnel", {{"command", "/elsewhere"}}}}}}.dump());
  EXPECT_TRUE(probed->checkWiredUp(AIAgent::claudeCode, file, std::nullopt));
  EXPECT_FALSE(probed->checkWiredUp(AIAgent::claudeCode, file, fs::path("/opt/q")));
  EXPECT_TRUE(probed->checkWiredUp(AIAgent::claudeCode, file, fs::path("/elsewhere")));
}

TEST_F(IntegrationTest, TheSmokeTestNamesWhatWentWrong) {
  // The five seconds pass at once on a manual clock, so a helper that never exits costs no wait.
  base::ManualClock manual;
  // Built directly because the fixture's service() supplies the system clock, which would make the
  // timeout below take real time.
  AIIntegrationService onManualTime(places(), main, main, manual);
  // With exec the sleep replaces the shell, so a signal sent to the helper process reaches the
  // sleep itself and not a shell waiting for it.
  auto sleeper = script(home.root() / "sleeper" / "quarnel-mcp", "exec sleep 30\n");
  auto step = onManualTime.connectionTest(sleeper);
  EXPECT_FALSE(step.success);
  EXPECT_EQ(step.detail, "MCP smoke test failed: Helper did not exit within 5 s");

  auto integration = service(places());
  auto wrong = script(home.root() / "wrong" / "quarnel-mcp",
                      "cat >/dev/null\necho '{\"jsonrpc\":\"2.0\",\"id\":\"1\",\"result\":{}}'\n"
                      "echo '{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-1}}'\n"
                      "for n in 1 2 3 4 5; do echo \"line $n\" >&2; done\n");
  // The script first reads its input to the end, so the request can be written in full before it
  // answers. Neither answer counts: one carries the id as the string "1", the other has the
  // numeric id but an error in place of a result. Five lines on stderr show that the report keeps
  // the last three.
  step = integration->connectionTest(wrong);
  EXPECT_FALSE(step.success);
  EXPECT_EQ(step.detail, "MCP smoke test failed: No valid initialize response. stderr tail: line 3 | line 4 | line 5");

  // Only empty lines are passed over: a line of blanks is one of the last three.
  auto blanks = script(home.root() / "blanks" / "quarnel-mcp",
                       "cat >/dev/null\nfor n in 1 2 3; do echo \"line $n\" >&2; done\necho '  ' >&2\necho >&2\n");
  step = integration->connectionTest(blanks);
  EXPECT_EQ(step.detail, "MCP smoke test failed: No valid initialize response. stderr tail: line 2 | line 3 |   ");
  step = integration->connectionTest(home.root() / "nothing");
  // A path that cannot be run is reported before a launch is tried, so this message lacks the
  // smoke test prefix.
  EXPECT_EQ(step.detail, "Helper not executable at " + (home.root() / "nothing").string());
}

TEST_F(IntegrationTest, TheSetupModelPreselectsInstalledClientsAndFollowsThePhases) {
  // Codex is the one client installed here, so it should be the one preselected, and deselecting
  // it leaves nothing to set up.
  script(home.root() / "usr" / "local" / "bin" / "codex", "exit 0\n");
  auto integration = service(places());
  AIIntegrationSetupModel model(*integration);
  model.appear();
  EXPECT_TRUE(model.isSelected(AIAgent::codex));
  EXPECT_FALSE(model.isSelected(AIAgent::cursor));
  model.toggle(AIAgent::cursor);  // not installed: nothing happens
  EXPECT_FALSE(model.isSelected(AIAgent::cursor));
  EXPECT_EQ(AIIntegrationSetupModel::badge(integration->detections()[0]).text, "NOT INSTALLED");
  EXPECT_EQ(AIIntegrationSetupModel::badge(integration->detections()[2]).text, "READY");
  model.toggle(AIAgent::codex);
  EXPECT_FALSE(model.canStart());
  model.toggle(AIAgent::codex);
  EXPECT_TRUE(model.canStart());
  // With no results there is no failure, so this is true before a run as well. It says something
  // about a setup only once the phase is results.
  EXPECT_TRUE(model.allSucceeded());  // nothing ran yet
  EXPECT_EQ(model.statusLine(), "Working…");

  // A view redraws on the phase's own signal: the service's last change comes before it.
  std::optional<AIIntegrationSetupModel::Phase> seen;
  // The phase is read inside the callback, as a view would read it, which shows that the new phase
  // is already in place when the signal arrives. The wait below ends on a signal, not on a named
  // phase; the check after it is what demands results.
  model.onPhaseChange = [&] { seen = model.phase(); };
  model.startSetup();
  EXPECT_EQ(model.phase(), AIIntegrationSetupModel::Phase::running);
  ASSERT_TRUE(main.runUntil([&] { return seen.has_value(); }, std::chrono::seconds(60)));
  EXPECT_EQ(seen, AIIntegrationSetupModel::Phase::results);
  EXPECT_TRUE(model.allSucceeded());
  model.setUpMore();
  EXPECT_EQ(model.phase(), AIIntegrationSetupModel::Phase::selecting);
  EXPECT_TRUE(model.isSelected(AIAgent::codex));
  // Going back to the selection keeps Codex ticked, and its badge changes from READY to CONNECTED
  // because the entry written by the run is now found.
  EXPECT_EQ(AIIntegrationSetupModel::badge(integration->detections()[2]).text, "CONNECTED");

  // Codex is still installed in this home, so it is the missing helper and not an empty choice of
  // clients that keeps setup from starting.
  auto made = places();
  made.helperOverride = home.root() / "missing";
  auto without = service(made);
  AIIntegrationSetupModel missing(*without);
  missing.appear();
  EXPECT_TRUE(missing.helperMissingMessage());
  EXPECT_FALSE(missing.canStart());
}

}  // namespace
}  // namespace quarnel::agent_bridge
