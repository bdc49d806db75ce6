// The editor the authoring roads' tests author into: a list of tests kept as the editor's view
// model keeps it (a saved test takes the place of the one with its id, a new one goes last),
// with a record of what was added, saved, deleted and shown as executing.
//
// Like the real editor it may live on one thread (`liveOn`): a call from any other thread is
// then carried there and waited for, as the shell's editor hand-off does, and every change of a
// listed test's steps made on another thread is recorded in `offThreadEdits`. Without
// `liveOn`, every call runs on the caller's thread.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::agent_bridge::rig {

class RecordingEditor final : public ExploreEditor {
 public:
  // From now on every call is expected on the thread calling this, and is run where it comes:
  // one from another thread is counted in `offThreadCalls` (the editor's objects would be read
  // off their thread).
  void ownedHere() { owner_ = std::this_thread::get_id(); }

  // From now on the editor lives on the thread calling this, which runs `home`'s tasks.
  void liveOn(base::Executor& home) {
    home_ = &home;
    homeThread_ = std::this_thread::get_id();
  }

  std::vector<model::TestPtr> tests() const override {
    return there("tests", [this] { return list; });
  }
  std::vector<std::string> testNames() const override {
    return there("testNames", [this] {
      std::vector<std::string> names;
      for (const auto& test : list) names.push_back(test->name());
      return names;
    });
  }
  model::TestPtr firstTestNamed(const std::string& name) const override {
    return there("firstTestNamed", [&]() -> model::TestPtr {
      for (const auto& test : list)
        if (test->name() == name) return test;
      return nullptr;
    });
  }
  std::optional<base::Uuid> currentProjectId() const override {
    return there("currentProjectId", [this] { return projectId; });
  }
  std::optional<std::string> currentProjectName() const override { return "Shop"; }
  void saveTest(const model::TestPtr& test, std::size_t) override {
    there("saveTest", [&] {
      bool replaced = false;
      for (auto& each : list) {
        if (each->id() != test->id()) continue;
        each = test;
        replaced = true;
      }
      if (replaced) watch(test);
      saved.push_back(test->name());
      return 0;
    });
  }
  // Refused while no project is open, as the editor refuses.
  bool addTest(const std::string& name) override {
    return there("addTest", [&] {
      if (!projectId) return false;
      list.push_back(model::Test::make(base::Uuid::random(), name, {}, static_cast<std::int64_t>(list.size())));
      added.push_back(list.back());
      watch(list.back());
      return true;
    });
  }
  void deleteTest(const model::TestPtr& test) override {
    there("deleteTest", [&] {
      std::erase_if(list, [&](const model::TestPtr& each) { return each->id() == test->id(); });
      deleted.push_back(test->name());
      return 0;
    });
  }
  void setExecutingTestStack(std::vector<model::TestPtr> stack) override {
    there("setExecutingTestStack", [&] {
      executing.push_back(std::move(stack));
      return 0;
    });
  }
  void editInPlace(const std::function<void(AgentEditor&)>& edit) override {
    there("editInPlace", [&] {
      edit(*this);
      return 0;
    });
  }

  // Read on the editor's thread, or once the threads that call it are done.
  std::vector<model::TestPtr> list;
  std::vector<model::TestPtr> added;  // the objects the editor made
  std::vector<std::vector<model::TestPtr>> executing;
  std::optional<base::Uuid> projectId = base::Uuid::random();
  std::vector<std::string> saved, deleted;
  std::vector<std::string> offThreadEdits;  // names of listed tests whose steps another thread changed
  mutable std::atomic<int> offThreadCalls{0};
  // With `liveOn`: how often another thread took the live list of tests.
  mutable std::atomic<int> listsHandedOff{0};
  // With `liveOn`: run on the editor's thread before each call carried there from another, with
  // the call's name; what the window does on its loop between the caller's calls.
  std::function<void(std::string_view call)> onCarried;

 private:
  template <class Work>
  auto there(std::string_view call, Work work) const -> decltype(work()) {
    if (owner_ != std::thread::id() && std::this_thread::get_id() != owner_) ++offThreadCalls;
    if (!home_ || std::this_thread::get_id() == homeThread_) return work();
    // The live list itself crosses to the caller, who would then read the tests off their thread.
    if (call == "tests") ++listsHandedOff;
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto answer = task.get_future();
    home_->post([this, call, &task] {
      if (onCarried) onCarried(call);
      task();
    });
    return answer.get();
  }

  void watch(const model::TestPtr& test) {
    watches_.push_back(test->toolboxItemsObservable().subscribe([this, name = test->name()](const model::ToolboxItems&) {
      if (!home_ || std::this_thread::get_id() == homeThread_) return;
      std::lock_guard lock(offThreadMutex_);
      offThreadEdits.push_back(name);
    }));
  }

  base::Executor* home_ = nullptr;
  std::thread::id homeThread_;
  std::thread::id owner_;
  std::vector<base::Subscription> watches_;
  std::mutex offThreadMutex_;
};

}  // namespace quarnel::agent_bridge::rig
