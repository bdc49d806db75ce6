// A typed row QML reads: a Q_GADGET whose fields are plain members, each a property. Rows are
// declared once, in C++, so a misspelt field fails the build instead of reading undefined in
// QML. moc expands the macro, so each line is a real, typed property.
#pragma once

#include <QVariant>
#include <QVariantList>
#include <vector>

// A field of a row: a typed property over a plain member, empty (or zero) until filled.
#define QUARNEL_ROW_FIELD(Type, name) \
  Q_PROPERTY(Type name MEMBER name)   \
 public:                              \
  Type name{};

namespace quarnel::ui::qt {

// Rows as the list QML reads: each item a row of its type.
template <class Row>
QVariantList rowList(const std::vector<Row>& rows) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& row : rows) list.push_back(QVariant::fromValue(row));
  return list;
}

}  // namespace quarnel::ui::qt
