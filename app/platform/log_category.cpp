#include "app/platform/log_category.hpp"

#include <array>

#include "base/log.hpp"

namespace quarnel::platform {
namespace {

#define QUARNEL_LOG_CATEGORY_RAW(name, raw) raw,
constexpr std::array kRawValues{QUARNEL_LOG_CATEGORY_CASES(QUARNEL_LOG_CATEGORY_RAW)};
#undef QUARNEL_LOG_CATEGORY_RAW

std::optional<base::LogTag> logTagNamed(std::string_view name) {
#define QUARNEL_TAG_MATCH(tag) \
  if (name == #tag) return base::LogTag::tag;
  QUARNEL_LOG_TAG_CASES(QUARNEL_TAG_MATCH)
#undef QUARNEL_TAG_MATCH
  return std::nullopt;
}

}  // namespace

std::string_view rawValue(LogCategory category) { return kRawValues[static_cast<std::size_t>(category)]; }

std::optional<LogCategory> logCategoryFromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kRawValues.size(); ++i)
    if (kRawValues[i] == text) return static_cast<LogCategory>(i);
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
  auto tag = logTagNamed(rawValue(category));
  if (!tag) return;
  auto diagnostic = makeDiagnostic(level, message, category);
  auto logLevel = level == DiagnosticLevel::error     ? base::LogLevel::error
                  : level == DiagnosticLevel::warning ? base::LogLevel::warn
                  : level == DiagnosticLevel::debug   ? base::LogLevel::debug
                                                      : base::LogLevel::info;
  base::log(logLevel, *tag, diagnostic.text);
}

}  // namespace quarnel::platform
