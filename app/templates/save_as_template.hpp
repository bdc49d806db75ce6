// What the test editor does with the save-as sheet's answer: a new template of the test's steps,
// stored in the library, announced to analytics and, when asked, the test reduced to one step
// that runs the new template.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/environment/analytics_client.hpp"
#include "app/model/test.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "base/clock.hpp"

namespace quarnel::templates {

inline constexpr std::string_view kSavedTemplateColor = "#6A4C93";

struct SaveAsTemplateOwner {
  UserDefinedInteractionManager& library;
  base::Clock& clock;
  // The process's analytics client (it sends nothing while analytics is not configured);
  // none: nothing is announced.
  environment::AnalyticsClient* analytics = nullptr;
  // The open project, recorded as the template's source.
  std::optional<base::Uuid> projectId;
  std::optional<std::string> projectName;
  // Saves the test after its steps were replaced.
  std::function<void(const model::TestPtr&)> saveTest;

  // The sheet's onSave. The stored template; none when storing failed, and then nothing else
  // happens (the sheet closes without a message).
  std::optional<UserDefinedTemplate> save(const model::TestPtr& test, const std::string& name, bool replaceTestContent);
};

}  // namespace quarnel::templates
