// Exposes one base::Observable to QML as a property: `value` follows the observable, and
// `valueChanged` fires only when it really changed. The bridge must not outlive the
// observable's owner; it ends its subscription when destroyed.
#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <utility>

#include "base/observable.hpp"

namespace quarnel::ui::qt {

class ObservableBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)

 public:
  template <typename T, typename Convert>
  ObservableBridge(base::Observable<T>& observable, Convert convert, QObject* parent = nullptr)
      : QObject(parent), value_(convert(observable.value())) {
    subscription_ = observable.subscribe([this, convert](const T& next) {
      value_ = convert(next);
      emit valueChanged();
    });
  }

  QVariant value() const { return value_; }

 signals:
  void valueChanged();

 private:
  QVariant value_;
  base::Subscription subscription_;
};

}  // namespace quarnel::ui::qt
