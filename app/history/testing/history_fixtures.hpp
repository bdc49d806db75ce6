// Rigs for the run history tests: predictable ids, records, finished tests built through the
// document model, and peers for the recorder's collaborators. Test support only.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/history/run_record.hpp"
#include "app/history/run_recording_services.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/projects/platform_configuration.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::history::testing {

// "00000000-0000-4000-8000-0000000000NN": readable in golden files.
inline base::Uuid uuidNumber(std::uint8_t n) {
  std::array<std::uint8_t, 16> bytes{};
  // Version nibble 4 here and the variant bits in byte 8 make the value a well-formed version 4
  // UUID. The number lands in the last byte, which the text form shows in hexadecimal, so
  // uuidNumber(10) ends in 0A and not in 10.
  bytes[6] = 0x40;
  bytes[8] = 0x80;
  bytes[15] = n;
  return base::Uuid(bytes);
}

// Hands out uuidNumber(first), uuidNumber(first + 1), ...
class SequentialIds {
 public:
  explicit SequentialIds(std::uint8_t first = 1) : next_(first) {}
  std::function<base::Uuid()> source() {
    // The function captures this object by pointer, so the SequentialIds must outlive it. Sources
    // taken from one object share the counter and never repeat each other's ids until it wraps
    // from 255 to 0.
    return [this] { return uuidNumber(next_++); };
  }

 private:
  std::uint8_t next_;
};

// The text must be a valid ISO 8601 date: the parse result is dereferenced without a check.
inline base::Date at(const char* iso) { return *base::parseIso8601(iso); }

inline base::Date minutesAfter(base::Date start, int minutes) { return start + std::chrono::minutes(minutes); }

inline TestRunRecord run(const base::Uuid& testId, TestRunStatus status, base::Date timestamp, double duration = 1,
                         std::string name = "Checkout") {
  TestRunRecord record;
  record.testId = testId;
  record.testName = std::move(name);
  record.timestamp = timestamp;
  record.duration = duration;
  record.status = status;
  return record;
}

inline model::ToolboxItemPtr tapStep(const std::string& title, const std::string& prompt,
                                     model::RunningStatus status = model::RunningStatus::success,
                                     model::ToolboxItems children = {}) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setTitle(title);
  tap->setPrompt(prompt);
  // The title goes to both the interaction and the step around it, so a test finds the same text
  // whichever of the two it reads.
  auto step = model::ToolboxItem::make(title, tap, std::move(children));
  step->setRunningStatus(status);
  return step;
}

// Answers from its public fields, which a test fills before or between calls. The nullopt key in
// `records` is an entry like any other, and an id without an entry yields an empty list.
class ScriptedTranscript final : public HealingTranscript {
 public:
  std::optional<base::Uuid> scope;
  std::vector<LiveHealingIncident> live;
  std::map<std::optional<base::Uuid>, std::vector<CodedHealingIncident>> records;

  std::optional<base::Uuid> currentRunRecordScope() const override { return scope; }
  std::vector<LiveHealingIncident> incidents() const override { return live; }
  std::vector<CodedHealingIncident> incidentRecords(const std::optional<base::Uuid>& id) const override {
    auto found = records.find(id);
    return found == records.end() ? std::vector<CodedHealingIncident>{} : found->second;
  }
};

// The two maps are independent: listing a test under `members` does not make its suite show up in
// `names`, so a test that needs both directions must fill both.
class FixedSuites final : public SuiteLookup {
 public:
  std::map<base::Uuid, std::vector<std::string>> names;
  std::map<base::Uuid, std::vector<base::Uuid>> members;
  std::vector<std::string> suitesContaining(const base::Uuid& testId) const override {
    auto found = names.find(testId);
    return found == names.end() ? std::vector<std::string>{} : found->second;
  }
  std::vector<base::Uuid> testIdsIncludingSubSuites(const base::Uuid& suiteId) const override {
    auto found = members.find(suiteId);
    return found == members.end() ? std::vector<base::Uuid>{} : found->second;
  }
};

class FixedPlatform final : public projects::PlatformConfiguration {
 public:
  core::TargetPlatform platform = core::TargetPlatform::iOS;
  core::TargetPlatform currentPlatform() const override { return platform; }
};

// Another process holding a lock file until the holder goes out of scope.
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(const std::filesystem::path& lockFile) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    child_ = ::fork();
    // The child has to drop its copy of release[1]. As long as it held that write end itself, its
    // read on release[0] would never see the end of file that tells it to let go.
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      try {
        auto lock = instances::LockedFileStorage::acquireLock(lockFile, 5.0);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);  // until the parent closes its end
      } catch (...) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    char byte = 0;
    // Blocks until the child reports. One byte means it has the lock; end of file means it exited
    // without it, or that fork failed. End of file can only arrive because the parent closed its
    // own copy of ready[1] first.
    held_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHeldElsewhere() {
    // Closing comes before waiting: the close wakes the child, which drops the lock and exits. The
    // other order would wait forever for a child that is itself waiting.
    if (releaseFd_ >= 0) ::close(releaseFd_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  // A copy would close the same descriptor and wait for the same child a second time.
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
  // False when a pipe, the fork or the lock itself failed, so check it before relying on the lock.
  bool held() const { return held_; }

 private:
  pid_t child_ = -1;
  int releaseFd_ = -1;
  bool held_ = false;
};

// Runs `work` in `count` child processes at once; true when every child exited 0.
inline bool inChildProcesses(int count, const std::function<void(int child)>& work) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      try {
        // Runs in a copy of the parent's memory, so changes to captured variables are lost when
        // the child ends. Only an exception, a crash or outside effects such as files reach the
        // parent.
        work(i);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  bool allExited = true;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal fails WIFEXITED and counts as a failure. The wait stands before
    // this test, so later children are still reaped after one has failed.
    allExited = allExited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return allExited;
}

}  // namespace quarnel::history::testing
