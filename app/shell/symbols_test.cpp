#include "app/shell/symbols.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "testing/temporary_home.hpp"

namespace quarnel::shell {
namespace {

// Every symbol name the window's QML draws must map to a glyph of the icon font; a missing
// mapping would draw nothing.
TEST(SymbolTableTest, EveryNameTheInterfaceUsesHasAGlyph) {
  const std::regex property(R"(\b(name|symbol|icon|actionIcon)\s*:([^\n;}]*))");
  const std::regex quoted(R"re("([a-z][a-z0-9]*(\.[a-z0-9]+)*)")re");
  int names = 0;
  const auto folder = testing::sourcePath("app/ui/qt/qml");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() != ".qml") continue;
    std::string text = testing::readSourceFile("app/ui/qt/qml/" + entry.path().lexically_relative(folder).string());
    for (std::sregex_iterator match(text.begin(), text.end(), property), end; match != end; ++match) {
      // A state's name is no symbol.
      const auto lineStart = text.rfind('\n', static_cast<std::size_t>(match->position())) + 1;
      if (text.substr(lineStart, match->position() - lineStart).find("State {") != std::string::npos) continue;
      std::string value = (*match)[2];
      for (std::sregex_iterator name(value.begin(), value.end(), quoted); name != end; ++name) {
        ++names;
        EXPECT_TRUE(symbolGlyph((*name)[1].str())) << (*name)[1] << " in " << entry.path().filename();
      }
    }
  }
  EXPECT_GT(names, 20);
}

}  // namespace
}  // namespace quarnel::shell
