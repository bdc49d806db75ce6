/*
 * Turns the publisher's active gestures into list rows for QML. Each change arrives through the
 * subscription as a whole list, is converted to maps by `rowsOf` and merged by `follow`, which
 * touches only rows that came or went. The show and clear methods go the other way: they only tell
 * the publisher, and the list changes when it reports back.
 */
#include "app/ui/qt/components/components_model.hpp"

#include <algorithm>

#include "app/shell/components.hpp"

namespace quarnel::ui::qt {

using namespace quarnel::shell;

namespace {

// Read both ways: `directionName` looks up the name, `showScroll` the value.
constexpr std::pair<LiveScrollDirection, const char*> kDirectionNames[] = {
    {LiveScrollDirection::up, "up"}, {LiveScrollDirection::down, "down"},
    {LiveScrollDirection::left, "left"}, {LiveScrollDirection::right, "right"}};

QString directionName(LiveScrollDirection direction) {
  for (const auto& [known, name] : kDirectionNames)
    if (known == direction) return QString::fromLatin1(name);
  return QStringLiteral("down");
}

// Without a default case, the compiler can warn when a new kind is missing here.
QString kindName(LiveTouchIndicatorType::Case kind) {
  switch (kind) {
    case LiveTouchIndicatorType::Case::tap:
      return QStringLiteral("tap");
    case LiveTouchIndicatorType::Case::drag:
      return QStringLiteral("drag");
    case LiveTouchIndicatorType::Case::scroll:
      return QStringLiteral("scroll");
  }
  return QStringLiteral("tap");
}

// The keys must match the names in `roleNames`, since `data` finds a value by its role's name.
QVariantMap rowOf(const LiveTouchIndicator& indicator) {
  const auto& type = indicator.type;
  return {{"indicatorId", QString::fromStdString(indicator.id.string())},
          {"kind", kindName(type.kind)},
          {"pointX", indicator.location.x},
          {"pointY", indicator.location.y},
          {"fromX", type.from.x},
          {"fromY", type.from.y},
          {"toX", type.to.x},
          {"toY", type.to.y},
          {"direction", directionName(type.direction)}};
}

QVector<QVariantMap> rowsOf(const std::vector<LiveTouchIndicator>& indicators) {
  QVector<QVariantMap> rows;
  for (const auto& indicator : indicators) rows.push_back(rowOf(indicator));
  return rows;
}

}  // namespace

QHash<int, QByteArray> TouchIndicatorList::roleNames() const {
  return {{kind, "kind"}, {x, "pointX"}, {y, "pointY"},         {fromX, "fromX"}, {fromY, "fromY"},
          {toX, "toX"},   {toY, "toY"}, {direction, "direction"}, {id, "indicatorId"}};
}

QVariant TouchIndicatorList::data(const QModelIndex& index, int role) const {
  // An index may be older than the last removal, hence the upper bound.
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  // An unknown role has no name and gives an invalid QVariant.
  return rows_[index.row()].value(QString::fromUtf8(roleNames().value(role)));
}

// With A, B, C listed and B, C, D coming in, A is removed at 0 and D inserted at 2. Going
// backwards keeps the indices still to be visited valid. A known row keeps its first values.
void TouchIndicatorList::follow(const QVector<QVariantMap>& rows) {
  // Removals keep the order of the rest; additions come at the end.
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    bool kept = std::any_of(rows.begin(), rows.end(), [&](const QVariantMap& row) { return row["indicatorId"] == rows_[i]["indicatorId"]; });
    if (kept) continue;
    beginRemoveRows({}, i, i);
    rows_.remove(i);
    endRemoveRows();
  }
  for (const auto& row : rows) {
    // Checked against the growing list, so an identifier that comes twice is inserted once.
    bool known = std::any_of(rows_.begin(), rows_.end(), [&](const QVariantMap& old) { return old["indicatorId"] == row["indicatorId"]; });
    if (known) continue;
    beginInsertRows({}, int(rows_.size()), int(rows_.size()));
    rows_.push_back(row);
    endInsertRows();
  }
}

ComponentsModel::ComponentsModel(TouchIndicatorPublisher& touches, QObject* parent)
    : QObject(parent), touches_(touches) {
  // Lists the gestures already active; a repeat of the same list from the subscription would
  // change nothing.
  list_.follow(rowsOf(touches_.activeIndicators().value()));
  subscription_ = touches_.activeIndicators().subscribe([this](const auto& indicators) { list_.follow(rowsOf(indicators)); });
}

// Members go in reverse order, so `subscription_` is destroyed before the `list_` its callback
// writes to.
ComponentsModel::~ComponentsModel() = default;

void ComponentsModel::showTap(qreal x, qreal y) { touches_.showTap(x, y); }

void ComponentsModel::showDrag(qreal fromX, qreal fromY, qreal toX, qreal toY) {
  touches_.showDrag(fromX, fromY, toX, toY);
}

void ComponentsModel::showScroll(const QString& direction, qreal x, qreal y) {
  for (const auto& [known, name] : kDirectionNames)
    if (direction == QLatin1String(name)) return touches_.showScroll(known, x, y);
}

void ComponentsModel::clearTouches() { touches_.clear(); }

}  // namespace quarnel::ui::qt
