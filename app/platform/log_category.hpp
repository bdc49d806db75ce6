// What a diagnostic message is made of: a level marker, the text (which begins with the
// writing component's name in square brackets) and one tag of the fixed category list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace quarnel::platform {

// The application log's own tag list, so every category reaches the log.
using LogCategory = base::LogTag;

// The category's tag as the log writes it (base::logTagName).
std::string_view rawValue(LogCategory category);
// The case whose tag equals `text` exactly (letter case counts).
std::optional<LogCategory> logCategoryFromRawValue(std::string_view text);

enum class DiagnosticLevel { information, debug, error, warning, success, network, upload };

// "ℹ️ ", "🐛 ", "❌ ", "⚠️ ", "✅ ", "🌐 ", "📤 ".
std::string_view levelMarker(DiagnosticLevel level);

struct Diagnostic {
  DiagnosticLevel level;
  std::string text;  // the marker followed by the message
  LogCategory category;
};

Diagnostic makeDiagnostic(DiagnosticLevel level, std::string_view message, LogCategory category);

// Builds the message and hands it to the application's log under its category. Never affects
// the caller.
void diagnose(DiagnosticLevel level, LogCategory category, std::string_view message);

}  // namespace quarnel::platform
