// How the step model prints a double for people: the shortest text that reads back as the
// same number, always with a fraction or an exponent ("2.0", "0.5", "1e+16"). Editors show
// numbers in this form so that a field and the step's own text agree.
#pragma once

#include <string>

namespace quarnel::model {

std::string doubleDescription(double value);

}  // namespace quarnel::model
