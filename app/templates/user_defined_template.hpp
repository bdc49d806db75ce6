// Storing user-defined templates (the record and its builders are model::UserDefinedTemplate).
// Instances in tests hold linked copies of a template's steps (each copy's templateStepId is
// the id of a step here), so the ids of these steps are what links survive an edit by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/model/color.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "base/reference_date.hpp"
#include "base/iso8601.hpp"

namespace quarnel::templates {

using model::UserDefinedTemplate;

// The stored object. Reading throws core::DecodingError for a missing required key or a value
// of the wrong type; a null optional reads as absent; unknown keys are ignored. Absent optional
// values are left out on writing.
UserDefinedTemplate templateFromJson(const nlohmann::json& json, const std::string& codingPath = "");
nlohmann::json templateToJson(const UserDefinedTemplate& record);
// The stored bytes: compact JSON, dates as seconds since 2001-01-01 UTC.
std::string encodeTemplate(const UserDefinedTemplate& record);
UserDefinedTemplate decodeTemplate(std::string_view bytes);

// Dates in template files: seconds, with fraction, since 2001-01-01 00:00:00 UTC.
using base::dateFromReferenceSeconds;
using base::secondsSinceReferenceDate;

}  // namespace quarnel::templates
