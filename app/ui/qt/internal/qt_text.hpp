#pragma once

// The conversions every bridge model makes between the view models' UTF-8 text and Qt's.

#include <QString>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"

namespace quarnel::ui::qt {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline QString qs(const base::Uuid& id) { return qs(id.string()); }

// QML reads a null variant as "no message", which an empty string would not say.
inline QVariant optionalText(const std::optional<std::string>& text) { return text ? QVariant(qs(*text)) : QVariant(); }

inline std::optional<base::Uuid> uuidOf(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return base::Uuid::parse(text.toStdString());
}

}  // namespace quarnel::ui::qt
