// What TestReportView.qml reads and calls: the editor's test report column, its rows as maps
// and its texts. The buttons of a row open the recording, the run history and the analytics
// through the editor's overlays; this model only converts. Main loop only.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "app/model/test.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::editor {
class DragDropViewModel;
class TestReportColumn;
}  // namespace quarnel::ui::editor

namespace quarnel::ui::qt {

class TestReportModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the test report's model.")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

 public:
  // The editor must outlive the model.
  TestReportModel(editor::DragDropViewModel& editor, std::function<bool(const model::Test&)> hasRunHistory,
                  QObject* parent = nullptr);
  ~TestReportModel() override;

  bool shown() const;
  // In list order: {testId, name, description ("" for none), symbol ("" for the spinner),
  // colour (a Theme colour name), finished, durationLine, failureReason ("" for none),
  // buttons: [{action, symbol, title, colour}]}.
  QVariantList rows() const;
  // title, clearSymbol, emptyText, width, failureLineLimit.
  QVariantMap texts() const;

  Q_INVOKABLE void clear();

 signals:
  void changed();

 private:
  std::unique_ptr<editor::TestReportColumn> column_;
  base::Subscription subscription_;
};

}  // namespace quarnel::ui::qt
