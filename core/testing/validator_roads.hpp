// Agent-authored test files that quarnel-validate and create_test must judge alike, and that
// the import folder imports whatever they find (it refuses only a file it cannot decode or
// store). Each file holds one Android test, so create_test can be given the same content as
// arguments.
#pragma once

#include <string>
#include <vector>

namespace quarnel::core::validator_roads {

struct RoadCase {
  const char* name;
  std::string file;                   // the whole file, as an agent writes it
  std::vector<std::string> findings;  // "severity code path", in walk order; errors refuse the file
  bool refused;                       // by create_test and quarnel-validate
};

inline std::string androidFile(const std::string& steps, const std::string& header =
                                                            R"("applicationId": "com.example.shop", )"
                                                            R"("androidProjectPath": "/src/shop")") {
  return R"({"version": "1.0", "projectName": "Shop", "createdAt": "2026-01-02T03:04:05Z", "targetPlatform": "android", )" +
         header + R"(, "autoRun": false, "tests": [{"name": "Checkout", "index": 0, "interactions": )" + steps + "}]}";
}

inline const char* const kTerminate =
    R"({"type": "builtIn", "description": "", "parameters": {"command": "terminateApplication"}})";
inline const char* const kOpen =
    R"({"type": "builtIn", "description": "{{APP_NAME}}", "parameters": {"command": "openApplication"}})";
inline const char* const kLogIn = R"({"type": "runTest", "description": "Run 'Log in'", "referencedTestName": "Log in"})";

inline std::string bookended(const std::string& middle) {
  return std::string("[") + kTerminate + ", " + kOpen + ", " + middle + ", " + kTerminate + "]";
}

inline const std::vector<RoadCase>& roadCases() {
  static const std::vector<RoadCase> cases{
      {"composed from an existing test", androidFile(bookended(kLogIn)), {}, false},
      {"a blind tap at the top level",
       androidFile(bookended(R"({"type": "tap", "description": "Tap 'Pay'"})")),
       {"error compositionOnly tests[0].interactions[2].type"},
       true},
      {"no launch scaffold", androidFile(std::string("[") + kLogIn + "]"),
       {"error missingFirstInteraction tests[0].interactions[0]",
        "error missingLastInteraction tests[0].interactions[0]"},
       true},
      {"no application id", androidFile(bookended(kLogIn), R"("androidProjectPath": "/src/shop")"),
       {"error missingRequiredField applicationId"},
       true},
  };
  return cases;
}

}  // namespace quarnel::core::validator_roads
