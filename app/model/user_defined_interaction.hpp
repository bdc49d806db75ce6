// A user-defined interaction instance: a step that runs its own linked copies of a saved
// template's steps, with its own argument values and repeat settings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/interaction.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/iso8601.hpp"

namespace quarnel::model {

class Test;

// A saved template: a named, reusable group of steps. Instances hold linked copies of its
// steps; the template library (app/templates) stores and loads the record.
struct UserDefinedTemplate {
  base::Uuid id;
  std::string name;
  ToolboxItems toolboxItems;
  std::vector<std::string> extractedParameters;  // distinct, sorted, without "$"
  CodableColor color;
  base::Date createdAt;
  base::Date updatedAt;
  std::optional<base::Uuid> sourceProjectId;
  std::optional<std::string> sourceProjectName;
  std::optional<bool> repeatUntilLastStepPasses;  // none: false
  std::optional<std::int64_t> maxRepeatIterations;  // none: 5

  // A new template of the test's top-level steps (runtime scaffold steps left out), each copied
  // with its children under fresh ids and without template links, created at `now`. Stores
  // nothing.
  static UserDefinedTemplate makeFromTest(const Test& test, std::string name, const Color& color, base::Date now);
  // The new version of `basedOn` with the edited steps, updated at `now`: a step that came from
  // the template keeps the template step's id; identity, name, colour, creation date and source
  // project stay; a repeat value not given keeps the one of `basedOn`. Stores nothing.
  static UserDefinedTemplate makeFromSteps(const ToolboxItems& steps, const UserDefinedTemplate& basedOn,
                                           std::optional<bool> repeatUntilLastStepPasses,
                                           std::optional<std::int64_t> maxRepeatIterations, base::Date now);

  // Steps compare by identity.
  bool operator==(const UserDefinedTemplate&) const = default;
};

class UserDefinedInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "UserDefined";
  static constexpr std::int64_t kDefaultMaxRepeatIterations = 5;

  UserDefinedInteraction();
  // An instance for running `source` inside a test: titled with the name upper-cased, prompt
  // "Run '<name>'", steps linked to the template's.
  explicit UserDefinedInteraction(const UserDefinedTemplate& source);
  // An instance that shows a template's steps for editing the template itself
  // (prompt "Edit '<name>'").
  static std::shared_ptr<UserDefinedInteraction> makeForEditing(const UserDefinedTemplate& source);

  // The parameter names the embedded steps use (prompts, and the `until` texts of tap,
  // scroll, drag and wait steps, children included).
  std::vector<std::string> parameterNames() const;

  // A runnable test of the embedded steps with the given argument values, or the instance's
  // own when none are given; every step part of a test. Never changes the instance.
  std::shared_ptr<Test> expandedTest(const std::optional<std::map<std::string, std::string>>& arguments = std::nullopt) const;

  // Throws core::DecodingError. "aiSegmentationMode" is an ordinary optional key here; the
  // legacy "useAISegmentation" is ignored.
  static std::shared_ptr<UserDefinedInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::userDefined; }
  nlohmann::json toJson() const override;
  // Keeps the steps' template links and override marks.
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD(std::optional<base::Uuid>, originalTemplateId, setOriginalTemplateId)
  QUARNEL_PUBLISHED_FIELD(std::optional<std::string>, originalTemplateName, setOriginalTemplateName)
  QUARNEL_PUBLISHED_FIELD(ToolboxItems, embeddedItems, setEmbeddedItems)
  QUARNEL_PUBLISHED_FIELD(bool, isModified, setIsModified)
  QUARNEL_PUBLISHED_FIELD(ParameterValues, arguments, setArguments)
  QUARNEL_PUBLISHED_FIELD(bool, repeatUntilLastStepPasses, setRepeatUntilLastStepPasses)
  // Stored as it is; a run clamps it into 1 to 25 rounds (see repeatRounds).
  QUARNEL_PUBLISHED_FIELD(std::int64_t, maxRepeatIterations, setMaxRepeatIterations)

  // The number of rounds a repeating run may take: maxRepeatIterations clamped into 1 to 25.
  std::int64_t repeatRounds() const;

 private:
  void takeOver(const UserDefinedTemplate& source, std::string prompt);
};

}  // namespace quarnel::model
