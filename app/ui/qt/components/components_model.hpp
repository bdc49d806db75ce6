// The live touch indicators of a running test, as the preview's overlay draws them; the shared
// components' looks and measure rules are the singletons `ComponentLooks` (component_looks.hpp)
// and `ComponentMeasures` (component_measures.hpp). Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/ui/qt/components/component_looks.hpp"
#include "base/observable.hpp"

namespace quarnel::shell {
class TouchIndicatorPublisher;
}

namespace quarnel::ui::qt {

// The listed gestures, one row each, keyed by identifier: a new gesture inserts a row and a
// dropped one removes its row, so the views of the others keep their running animations.
class TouchIndicatorList : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { kind = Qt::UserRole + 1, x, y, fromX, fromY, toX, toY, direction, id };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void follow(const QVector<QVariantMap>& rows);

 private:
  QVector<QVariantMap> rows_;
};

class ComponentsModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* touchIndicators READ touchIndicators CONSTANT)

 public:
  explicit ComponentsModel(shell::TouchIndicatorPublisher& touches, QObject* parent = nullptr);
  ~ComponentsModel() override;

  QObject* touchIndicators() { return &list_; }

  // What the engine reports; exposed for the component tests and the snapshot scenes.
  Q_INVOKABLE void showTap(qreal x, qreal y);
  Q_INVOKABLE void showDrag(qreal fromX, qreal fromY, qreal toX, qreal toY);
  // `direction` is "up", "down", "left" or "right"; anything else is ignored.
  Q_INVOKABLE void showScroll(const QString& direction, qreal x, qreal y);
  Q_INVOKABLE void clearTouches();

 private:
  shell::TouchIndicatorPublisher& touches_;
  TouchIndicatorList list_;
  base::Subscription subscription_;
};

}  // namespace quarnel::ui::qt
