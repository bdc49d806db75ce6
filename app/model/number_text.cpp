/*
 * Forwards to the internal text rules, so callers need not include them.
 */
#include "app/model/number_text.hpp"

#include "app/model/internal/text.hpp"

namespace quarnel::model {

std::string doubleDescription(double value) { return text::doubleDescription(value); }

}  // namespace quarnel::model
