// The account panel's local-inference card as QML reads it: whether it shows at all (the
// capability check passed), and what it shows for the manager's latest state, as one map per
// change (`card`). Each action is one call on the manager, which returns at once. What the card
// shows and which switch is enabled is the Qt-free card's (app/inference/local). Main thread only.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "base/observable.hpp"

namespace quarnel::inference {
class LocalSupportManager;
class LocalSupportCardActions;
struct LocalSupportState;
}  // namespace quarnel::inference

namespace quarnel::ui::qt {

class LocalSupportCardModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the local-support card's model.")
  Q_PROPERTY(bool shows READ shows NOTIFY cardChanged)
  Q_PROPERTY(QVariantMap card READ card NOTIFY cardChanged)

 public:
  // The manager publishes its state on the main loop, where this model lives.
  explicit LocalSupportCardModel(std::shared_ptr<inference::LocalSupportManager> manager, QObject* parent = nullptr);
  ~LocalSupportCardModel() override;

  bool shows() const { return shows_; }
  QVariantMap card() const { return card_; }

  Q_INVOKABLE void cardShown();
  Q_INVOKABLE void setMaster(bool on);
  Q_INVOKABLE void setOnDevice(bool on);
  Q_INVOKABLE void setClaude(bool on);
  Q_INVOKABLE void tryAgain();
  Q_INVOKABLE void recheck();
  Q_INVOKABLE void openInstallPage();

 signals:
  void cardChanged();

 private:
  void show(const inference::LocalSupportState& state);

  std::shared_ptr<inference::LocalSupportManager> manager_;
  std::unique_ptr<inference::LocalSupportCardActions> actions_;
  base::Subscription subscription_;
  bool shows_ = false;
  QVariantMap card_;
};

}  // namespace quarnel::ui::qt
