/*
 * Checks the constructor's input guard by taking one required input at a time out of an otherwise
 * complete set. Each row must end in an Error whose text names the removed piece, with no launch
 * step traced. No service is built here, because the constructor throws before its first launch
 * step.
 */
#include "app/shell/desktop_root.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::shell {
namespace {

// The root makes nothing in place of what the program's toolkit side must hand in: a missing
// piece is refused by name before any service starts.
TEST(DesktopRootTest, RefusesAMissingInputByName) {
  // Builds a fresh set per row, since the root takes its inputs by move. The stubs only have to be
  // present: the guard tests for null or an empty optional and calls none of them, so an editor
  // factory returning null is enough.
  auto complete = [] {
    DesktopInputs inputs;
    inputs.mainExecutor = std::make_shared<testing::ManualExecutor>();
    inputs.makeEditor = [](EditorServices) { return std::shared_ptr<ApplicationEditor>(); };
    inputs.openUrl = [](const std::string&) {};
    inputs.copyText = [](const std::string&) {};
    inputs.parseFeed = [](std::string_view) { return std::vector<UpdateFeedItem>{}; };
    inputs.quit = [] {};
    inputs.presentAlert = [](const std::string&, const std::string&) {};
    inputs.bringToFront = [] {};
    inputs.pauseForPreview = [](std::chrono::nanoseconds) {};
    inputs.windowKeys = std::make_shared<base::WindowKeyState>();
    inputs.backingScaleFactor = 1.0;
    return inputs;
  };
  struct Case {
    const char* missing;
    void (*remove)(DesktopInputs&);
  };
  // The opener and the clipboard share one check and one message, so the same text stands in two
  // rows, each removing one of them.
  for (const auto& [missing, remove] : std::vector<Case>{
           {"a main executor", [](DesktopInputs& in) { in.mainExecutor = nullptr; }},
           {"a test editor factory", [](DesktopInputs& in) { in.makeEditor = nullptr; }},
           {"the desktop's opener and clipboard", [](DesktopInputs& in) { in.openUrl = nullptr; }},
           {"the desktop's opener and clipboard", [](DesktopInputs& in) { in.copyText = nullptr; }},
           {"an update feed reader", [](DesktopInputs& in) { in.parseFeed = nullptr; }},
           {"a way to end the main loop", [](DesktopInputs& in) { in.quit = nullptr; }},
           {"a way to show why a launch is refused", [](DesktopInputs& in) { in.presentAlert = nullptr; }},
           {"a way to bring the main window to the front", [](DesktopInputs& in) { in.bringToFront = nullptr; }},
           {"a pause that runs the main loop", [](DesktopInputs& in) { in.pauseForPreview = nullptr; }},
           {"the window's stop key", [](DesktopInputs& in) { in.windowKeys = nullptr; }},
           {"the screen's backing scale factor", [](DesktopInputs& in) { in.backingScaleFactor.reset(); }},
       }) {
    SCOPED_TRACE(missing);
    auto inputs = complete();
    remove(inputs);
    std::vector<std::string> traced;
    // The first step traced would be "services", so one entry already means the guard was passed.
    // The vector is declared outside the try block to outlive the root that writes to it.
    inputs.trace = [&traced](const std::string& step) { traced.push_back(step); };
    try {
      DesktopRoot root(std::move(inputs));
      ADD_FAILURE() << "the root started without " << missing;
    } catch (const Error& refused) {
      EXPECT_EQ(std::string(refused.what()), std::string("DesktopRoot needs ") + missing);
    }
    EXPECT_TRUE(traced.empty()) << "a launch step ran before the inputs were checked";
  }
}

}  // namespace
}  // namespace quarnel::shell
