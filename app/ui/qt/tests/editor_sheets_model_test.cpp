// The editor's sheets refuse to start without the inputs they cannot work without, naming the
// one that is missing, rather than assuming a value for it.
#include "app/ui/qt/editor/editor_sheets_model.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/error.hpp"

namespace quarnel::ui::qt {
namespace {

TEST(EditorSheetsModel, WithoutThePlatformConstructionFailsNamingIt) {
  try {
    EditorSheetsModel sheets(EditorSheetsModel::Services{});
    FAIL() << "the sheets started without the open project's platform";
  } catch (const Error& failure) {
    EXPECT_NE(std::string(failure.what()).find("platform"), std::string::npos) << failure.what();
  }
}

}  // namespace
}  // namespace quarnel::ui::qt
