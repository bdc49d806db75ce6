/*
 * Checks the trace switch, the exact text of a line and the shortening of project identifiers, and
 * that an instance identity is more than its pid. Environment changes and log captures last for
 * one scope, so the cases do not affect each other.
 */
#include "app/instances/multi_instance_trace.hpp"

#include <gtest/gtest.h>

#include "app/instances/instance_identity.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/scoped_environment.hpp"

namespace quarnel::instances {
namespace {

using testing::LogCapture;
using testing::ScopedEnvironment;

TEST(MultiInstanceTrace, OnlyTheValueOneSwitchesItOn) {
  struct Case { const char* value; bool traced; };
  for (auto [value, traced] : std::vector<Case>{{"1", true}, {"true", false}, {"0", false}, {"", false}, {nullptr, false}}) {
    // A null value stands for an unset variable and cannot be turned into a string, so it gets a
    // name of its own.
    SCOPED_TRACE(value ? value : "(unset)");
    ScopedEnvironment trace("QUARNEL_MULTI_INSTANCE_TRACE", value);
    // A new capture for each row, so that the count starts from zero.
    LogCapture capture;
    multiInstanceTrace("hello");
    EXPECT_EQ(capture.count("hello"), traced ? 1 : 0);
  }
}

TEST(MultiInstanceTrace, LinesCarryTheMarkerAndThisInstancesId) {
  ScopedEnvironment trace("QUARNEL_MULTI_INSTANCE_TRACE", "1");
  LogCapture capture;
  multiInstanceTrace("claim acquired");
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0],
            "[Debug] 🐛 [Multi-instance " + InstanceIdentity::current().id.string() + "] claim acquired");
}

TEST(ProjectIdTraceDescription, ShowsUpTo96CharactersWhole) {
  std::string exact(96, 'a');
  EXPECT_EQ(projectIdTraceDescription(exact), "projectId=" + exact);
  std::string longer = std::string(4, 'x') + std::string(96, 'b');
  // 4 + 96 makes 100 characters; the four "x" are what gets cut.
  EXPECT_EQ(projectIdTraceDescription(longer), "projectId(len=100 tail=" + std::string(96, 'b') + ")");
}

TEST(ProjectIdTraceDescription, CountsCharactersNotBytes) {
  std::string path;
  // Each of these letters takes two bytes in UTF-8, so 97 of them are 194 bytes. Counting bytes
  // would report the wrong length and keep only 48 letters.
  for (int i = 0; i < 97; ++i) path += "é";
  std::string tail;
  for (int i = 0; i < 96; ++i) tail += "é";
  EXPECT_EQ(projectIdTraceDescription(path), "projectId(len=97 tail=" + tail + ")");
  // An accent written as its own combining mark belongs to its letter: 96 of them are 96
  // characters (192 code points), described whole; one more letter in front is cut away.
  std::string decomposed;
  for (int i = 0; i < 96; ++i) decomposed += "e\u0301";
  EXPECT_EQ(projectIdTraceDescription(decomposed), "projectId=" + decomposed);
  EXPECT_EQ(projectIdTraceDescription("/" + decomposed), "projectId(len=97 tail=" + decomposed + ")");
}

TEST(InstanceIdentity, IsOnePerProcessAndLabelledByPid) {
  EXPECT_EQ(InstanceIdentity::current(), InstanceIdentity::current());
  EXPECT_EQ(InstanceIdentity::current().pid, static_cast<std::int32_t>(::getpid()));
  EXPECT_EQ(InstanceIdentity::labelFor(4711), "Quarnel #4711");
  // The same pid gives two different ids, so a pid that the system hands out again does not bring
  // back an old identity.
  EXPECT_NE(InstanceIdentity::make(1).id, InstanceIdentity::make(1).id);
}

}  // namespace
}  // namespace quarnel::instances
