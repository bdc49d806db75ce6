#include "base/program_module.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "testing/temporary_home.hpp"

namespace quarnel::base {
namespace {

// A shared object every machine has stands in for a module: it loads, and names its own symbols.
constexpr const char* kLoadable = "/usr/lib/x86_64-linux-gnu/libm.so.6";

TEST(ProgramModule, ResolvesTheEntryOrSaysWhyEachCandidateWasRefused) {
  testing::TemporaryHome home;
  const auto notAModule = home.root() / "libnot_a_module.so";
  std::ofstream(notAModule) << "text, not a shared object";

  struct Case {
    std::string name;
    std::string fileName, builtAt;
    const char* entry;
    bool resolved;
    std::vector<std::string> reasonsHave;  // empty: no reason at all
  };
  for (const auto& c : std::vector<Case>{
           {"nowhere", "libquarnel_nothing.so", (home.root() / "libquarnel_nothing.so").string(), "cos", false, {}},
           {"no place where the build put it", "libquarnel_nothing.so", "", "cos", false, {}},
           {"loads and resolves", "libm.so.6", kLoadable, "cos", true, {}},
           {"loads without the entry", "libm.so.6", kLoadable, "quarnelNoSuchEntry",
            false, {std::string(kLoadable) + " has no quarnelNoSuchEntry"}},
           {"not loadable", "libnot_a_module.so", notAModule.string(), "cos", false, {"; " + notAModule.string() + ": "}},
       }) {
    SCOPED_TRACE(c.name);
    const auto found = loadProgramModuleEntry(c.fileName, c.builtAt, c.entry);
    EXPECT_EQ(found.entry != nullptr, c.resolved);
    if (c.reasonsHave.empty()) EXPECT_EQ(found.reasons, "");
    for (const auto& part : c.reasonsHave) EXPECT_NE(found.reasons.find(part), std::string::npos) << found.reasons;
  }
}

TEST(ProgramModule, TheResolvedEntryIsTheModulesOwn) {
  const auto found = loadProgramModuleEntry("libm.so.6", kLoadable, "cos");
  ASSERT_NE(found.entry, nullptr);
  const auto cosine = reinterpret_cast<double (*)(double)>(found.entry);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(SystemLibrary, ResolvesFunctionsOrSaysWhatWasMissing) {
  SystemLibrary maths("libm.so.6");
  ASSERT_TRUE(maths.loaded());
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(maths.resolve(cosine, "cos"));
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_FALSE(maths.resolve(cosine, "quarnelNoSuchFunction"));
  EXPECT_EQ(cosine, nullptr);
  EXPECT_EQ(maths.why(), "libm.so.6 has no function quarnelNoSuchFunction");

  SystemLibrary absent("libquarnel-no-such-library.so.1");
  EXPECT_FALSE(absent.loaded());
  EXPECT_FALSE(absent.resolve(cosine, "cos"));
  EXPECT_NE(absent.why().find("libquarnel-no-such-library.so.1"), std::string::npos) << absent.why();
}

}  // namespace
}  // namespace quarnel::base
