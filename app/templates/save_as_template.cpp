/*
 * Builds a template from a test and stores it, then reports it and, if asked, swaps the test's
 * steps for one instance of it. Storing comes first because a failure returns before the test or
 * analytics is touched.
 */
#include "app/templates/save_as_template.hpp"

#include <memory>

#include "app/environment/step_count.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::templates {

std::optional<UserDefinedTemplate> SaveAsTemplateOwner::save(const model::TestPtr& test, const std::string& name,
                                                             bool replaceTestContent) {
  auto color = model::Color::fromHex(kSavedTemplateColor);
  auto made = UserDefinedTemplate::makeFromTest(*test, name, color, clock.now());
  made.sourceProjectId = projectId;
  made.sourceProjectName = projectName;
  try {
    library.saveTemplate(made);
  } catch (const Error& error) {
    base::log(base::LogLevel::warn, base::LogTag::UDI, "SaveAsTemplate", "Could not store the template '" + name + "': " + error.what());
    return std::nullopt;
  }
  // Has to run before the replacement below, while the test still holds the steps that are
  // counted.
  if (analytics)
    analytics->track(environment::AnalyticsEvent::templateSaved,
                     environment::AnalyticsProperties{{"step_count", environment::totalStepCount(*test)},
                                                      {"replaced_test_content", replaceTestContent}});
  if (replaceTestContent) {
    auto instance = std::make_shared<model::UserDefinedInteraction>(made);
    auto replacing = model::ToolboxItem::make(base::uppercased(made.name), instance, {}, color);
    // The step stands in the test like any the tester placed there: its card offers the edit of
    // its steps.
    replacing->setIsPartOfTest(true);
    // Changes the shared test in place, so other holders of the pointer see the single step too;
    // saveTest must follow to receive the new content.
    test->setToolboxItems({std::move(replacing)});
    if (saveTest) saveTest(test);
  }
  return made;
}

}  // namespace quarnel::templates
