// The shared components' sizing and measure rules as QML calls them
// (`ComponentMeasures.spinnerMeasures(size)`): pure functions over shell/components.hpp, so a
// QML singleton like `ComponentLooks`, and each answer a small typed gadget.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quarnel::ui::qt {

struct SpinnerMeasuresValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(qreal ringDiameter MEMBER ringDiameter CONSTANT FINAL)
  Q_PROPERTY(qreal trackWidth MEMBER trackWidth CONSTANT FINAL)
  Q_PROPERTY(qreal arcWidth MEMBER arcWidth CONSTANT FINAL)
 public:
  qreal ringDiameter = 0;
  qreal trackWidth = 0;
  qreal arcWidth = 0;
};

// Not `shown` for production, where the ribbon takes no space.
struct EnvRibbonValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(bool shown MEMBER shown CONSTANT FINAL)
  Q_PROPERTY(QString shortName MEMBER shortName CONSTANT FINAL)
  Q_PROPERTY(QString message MEMBER message CONSTANT FINAL)
  Q_PROPERTY(QString accessibilityLabel MEMBER accessibilityLabel CONSTANT FINAL)
  Q_PROPERTY(QColor colour MEMBER colour CONSTANT FINAL)
 public:
  bool shown = false;
  QString shortName;
  QString message;
  QString accessibilityLabel;
  QColor colour;
};

struct LogoGlowValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(qreal intensity MEMBER intensity CONSTANT FINAL)
  Q_PROPERTY(qreal squashX MEMBER squashX CONSTANT FINAL)
  Q_PROPERTY(qreal squashY MEMBER squashY CONSTANT FINAL)
  Q_PROPERTY(qreal innerX MEMBER innerX CONSTANT FINAL)
  Q_PROPERTY(qreal innerY MEMBER innerY CONSTANT FINAL)
  Q_PROPERTY(qreal outerX MEMBER outerX CONSTANT FINAL)
  Q_PROPERTY(qreal outerY MEMBER outerY CONSTANT FINAL)
 public:
  qreal intensity = 0;
  qreal squashX = 1;
  qreal squashY = 1;
  qreal innerX = 0.5;
  qreal innerY = 0.5;
  qreal outerX = 0.5;
  qreal outerY = 0.5;
};

struct EdgeRampsValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(qreal top MEMBER top CONSTANT FINAL)
  Q_PROPERTY(qreal bottom MEMBER bottom CONSTANT FINAL)
 public:
  qreal top = 0;
  qreal bottom = 0;
};

class ComponentMeasures : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // `sizing` is "focused", "expansive" or "fitted"; an unknown name sizes like "focused".
  Q_INVOKABLE QSizeF modalPanelSize(const QString& sizing, qreal width, qreal height, qreal contentWidth,
                                    qreal contentHeight) const;
  Q_INVOKABLE quarnel::ui::qt::SpinnerMeasuresValue spinnerMeasures(qreal size) const;
  Q_INVOKABLE quarnel::ui::qt::EnvRibbonValue envRibbon(const QString& environment) const;
  // The pointer over a view of `width` x `height` in unit coordinates.
  Q_INVOKABLE QPointF normalisedHover(qreal x, qreal y, qreal width, qreal height) const;
  Q_INVOKABLE quarnel::ui::qt::LogoGlowValue logoGlow(qreal nx, qreal ny) const;
  // The fade heights at the top and bottom of a vertical scroll view.
  Q_INVOKABLE quarnel::ui::qt::EdgeRampsValue edgeRamps(qreal offset, qreal contentHeight, qreal containerHeight,
                                                       qreal length) const;
};

}  // namespace quarnel::ui::qt
