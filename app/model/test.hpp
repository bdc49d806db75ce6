// A test: an ordered list of steps with a name, a description, its place among the project's
// tests, parameter values, a repeat count and the self-healing mode. A stored document (type
// "Test", version 3) that embeds its steps; also the run-time state a run leaves on it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/model/model_enums.hpp"
#include "app/model/observable_object.hpp"
#include "app/model/parameter_references.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::model {

class Test;
using TestPtr = std::shared_ptr<Test>;

// Always held through std::shared_ptr (make, fromJson): applyingParameters may hand back the
// very object.
class Test final : public ObservableObject, public std::enable_shared_from_this<Test> {
 public:
  static constexpr std::string_view documentType = "Test";
  static constexpr std::int64_t currentSchemaVersion = 3;

  // Empty description, no parameter values, run count 1, self-healing off, no auto scaffold.
  Test(base::Uuid id, std::string name, ToolboxItems toolboxItems, std::int64_t index);
  static TestPtr make(base::Uuid id, std::string name, ToolboxItems toolboxItems, std::int64_t index) {
    return std::make_shared<Test>(id, std::move(name), std::move(toolboxItems), index);
  }

  // Reads a test object; its steps are read directly, without migration. Throws
  // core::DecodingError.
  static TestPtr fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  // Throws core::EncodingError for a step that cannot be stored.
  nlohmann::json toJson() const;
  // The stored document bytes (see documentBytes).
  std::string encoded() const;

  // Equal id, name and index, holding the same step objects in the same order.
  bool operator==(const Test& other) const;

  // Same stored fields, holding the same step objects (not copies); run-time state fresh.
  TestPtr copy() const;

  // Each top-level step followed directly by its children.
  ToolboxItems flattenedItems() const;
  // Whether any step, at any depth, opens an app or a URL.
  static bool containsLaunchCommand(const ToolboxItems& items);
  bool launchesApp() const;

  // Parameter references of the name and of the steps' prompts, `until` texts and condition
  // operands; titles and the description are not scanned.
  std::vector<std::string> parameterNames() const;
  static std::vector<std::string> parameterNames(std::string_view text) { return model::parameterNames(text); }
  static std::string substituteParameters(std::string_view text, const ParameterValues& values) {
    return model::substituteParameters(text, values);
  }
  // The test a run with `values` performs: this very object when `values` is empty, else a
  // copy with new steps whose texts (and the name) have the references replaced.
  TestPtr applyingParameters(const ParameterValues& values);

  // The overall status after or during a run: notRunning, running, success or failed.
  RunningStatus passed() const;
  // The failure reason of the first failed step that has one, top-level steps before their
  // children.
  std::optional<std::string> firstFailureReason() const;
  // Pairwise by position up to the shorter list: status and failure reason, then children.
  static void copyRunStatus(const ToolboxItems& from, const ToolboxItems& to);
  // Carries a finished run of a parameterised copy back to this test.
  void copyRunState(const Test& other);
  // Seconds from start to end, 0 unless both are set.
  double duration() const;

  QUARNEL_PUBLISHED_FIELD(base::Uuid, id, setId)
  QUARNEL_PUBLISHED_FIELD(std::string, name, setName)
  QUARNEL_PUBLISHED_FIELD(std::string, testDescription, setTestDescription)
  QUARNEL_PUBLISHED_FIELD(std::int64_t, index, setIndex)
  QUARNEL_PUBLISHED_FIELD(ToolboxItems, toolboxItems, setToolboxItems)
  QUARNEL_PUBLISHED_FIELD(ParameterValues, parameterValues, setParameterValues)
  QUARNEL_PUBLISHED_FIELD(std::int64_t, runCount, setRunCount)
  QUARNEL_PUBLISHED_FIELD(SelfHealingMode, selfHealingMode, setSelfHealingMode)
  QUARNEL_PUBLISHED_FIELD(bool, autoScaffold, setAutoScaffold)

  // Run-time state, never stored.
  QUARNEL_PUBLISHED_FIELD(bool, endedWithHardFailure, setEndedWithHardFailure)
  QUARNEL_PUBLISHED_FIELD(std::optional<base::Date>, startTime, setStartTime)
  QUARNEL_PUBLISHED_FIELD(std::optional<base::Date>, endTime, setEndTime)
  QUARNEL_PUBLISHED_FIELD(std::int64_t, contentRevision, setContentRevision)
  // Leading authored steps the agent import replaced; reused step ranges subtract it.
  std::int64_t importIndexShift = 0;
  bool endedWithInfrastructureFailure = false;
};

// What dragging a test carries: the test's id and position. Only "testId" and "testIndex"
// are stored; a read payload gets a new id.
struct TestDragObject {
  static constexpr std::string_view kDragTypeIdentifier = "public.plain-text";

  base::Uuid id = base::Uuid::random();
  base::Uuid testId;
  std::int64_t testIndex = 0;

  static TestDragObject forTest(const Test& test) { return TestDragObject{base::Uuid::random(), test.id(), test.index()}; }
  std::string payload() const;
  // Throws core::DecodingError.
  static TestDragObject fromPayload(std::string_view data);
};

}  // namespace quarnel::model
