#include "app/platform/log_category.hpp"

#include <array>

namespace quarnel::platform {
namespace {

#define QUARNEL_LOG_CATEGORY_VALUE(name) base::LogTag::name,
constexpr std::array kCategories{QUARNEL_LOG_TAG_CASES(QUARNEL_LOG_CATEGORY_VALUE)};
#undef QUARNEL_LOG_CATEGORY_VALUE

}  // namespace

std::string_view rawValue(LogCategory category) { return base::logTagName(category); }

std::optional<LogCategory> logCategoryFromRawValue(std::string_view text) {
  for (auto category : kCategories)
    if (base::logTagName(category) == text) return category;
  return std::nullopt;
}

std::string_view levelMarker(DiagnosticLevel level) {
  switch (level) {
    case DiagnosticLevel::information: return "\u2139\uFE0F ";
    case DiagnosticLevel::debug: return "\U0001F41B ";
    case DiagnosticLevel::error: return "\u274C ";
    case DiagnosticLevel::warning: return "\u26A0\uFE0F ";
    case DiagnosticLevel::success: return "\u2705 ";
    case DiagnosticLevel::network: return "\U0001F310 ";
    case DiagnosticLevel::upload: return "\U0001F4E4 ";
  }
  return "";
}

Diagnostic makeDiagnostic(DiagnosticLevel level, std::string_view message, LogCategory category) {
  std::string text(levelMarker(level));
  text += message;
  return {level, std::move(text), category};
}

void diagnose(DiagnosticLevel level, LogCategory category, std::string_view message) {
  auto diagnostic = makeDiagnostic(level, message, category);
  // The marker at its head names the level; the log builds the message anew from it.
  base::logMessage(base::LogLevel::info, category, diagnostic.text);
}

}  // namespace quarnel::platform
