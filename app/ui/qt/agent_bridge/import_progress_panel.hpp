// What the QML of the agent import's progress overlay reads and calls, over the shared import
// progress model: the stage's header, the four steps, the log, the build indicator, the one
// button and the countdown pill, all redrawn at every change of the model. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "app/agent_bridge/import_progress_model.hpp"
#include "app/ui/qt/agent_bridge/import_progress_rows.hpp"

namespace quarnel::ui::qt {

class ImportProgressPanel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the import's progress.")
  Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)
  Q_PROPERTY(quarnel::ui::qt::ImportHeaderRow header READ header NOTIFY stageChanged)
  Q_PROPERTY(QString detail READ detail NOTIFY detailChanged)
  Q_PROPERTY(QVariantList steps READ steps NOTIFY stageChanged)
  Q_PROPERTY(QVariantList logs READ logs NOTIFY logsChanged)
  Q_PROPERTY(quarnel::ui::qt::ImportBuildIndicatorRow buildIndicator READ buildIndicator NOTIFY stageChanged)
  Q_PROPERTY(quarnel::ui::qt::ImportButtonRow button READ button NOTIFY stageChanged)
  Q_PROPERTY(QString countdown READ countdown NOTIFY countdownChanged)

 public:
  explicit ImportProgressPanel(agent_bridge::AgentImportProgressModel& model, QObject* parent = nullptr);
  ~ImportProgressPanel() override;

  bool presented() const { return model_.isPresented.value(); }
  ImportHeaderRow header() const;
  QString detail() const { return QString::fromStdString(model_.detailMessage.value()); }
  // ImportStepRows, in the import's order.
  QVariantList steps() const;
  // ImportLogRows.
  QVariantList logs() const;
  ImportBuildIndicatorRow buildIndicator() const;
  ImportButtonRow button() const;
  // "Closing in 3s" while the countdown runs, else "".
  QString countdown() const;

  Q_INVOKABLE void backdropClicked();
  Q_INVOKABLE void buttonPressed();

 signals:
  // One signal per value of the import's model: the stage (the header, steps, indicator and
  // button all follow it), the detail line, whether it shows, the countdown and the log.
  void presentedChanged();
  void stageChanged();
  void detailChanged();
  void countdownChanged();
  void logsChanged();

 private:
  agent_bridge::AgentImportProgressModel& model_;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::ui::qt
