// A rounded rectangle whose corners are curvature-continuous, as the QML type
// `ContinuousRectangle`, and the same outline as an SVG path for the canvases and shapes that
// draw or mask with it (`ContinuousCorners`). Each corner leaves its straight edges 1.52866 r
// from the corner and turns through three cubic Béziers, so the bend grows from nothing instead
// of starting at a circle's full curvature.
//
// The item takes a Rectangle's colour, radius and border (drawn inside the edge, over the fill)
// and costs what a Rectangle costs: its fill and border are one small mesh whose edges fade over
// one device pixel, batched with the rest of the window, with no layer or texture of its own.
// The software renderer, which draws no such mesh, gets the same outline painted by QPainter.
#pragma once

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace quarnel::ui::qt {

namespace continuous_corners {

// How far from a corner its curve starts, in radii.
inline constexpr qreal kReach = 1.52866483;

// The radius drawn for a w x h rectangle: at most half its shorter side. A radius whose curve
// would not fit in that half side (more than 1 / 1.52866 of it) keeps the half side as its
// reach and turns towards a circle, which it is at a capsule's radius: a capsule keeps round ends.
qreal fittedRadius(qreal w, qreal h, qreal r);

// The outline of the rectangle (x, y, w, h) with corners of radius r, clockwise from the start of
// the top edge's straight part, each of a corner's three curves cut into `segments` lines. Every
// outline of one `segments` has the same number of points, whatever its radius (a radius of 0
// repeats the corner point), so that two of them can be stitched point to point.
std::vector<QPointF> outline(qreal x, qreal y, qreal w, qreal h, qreal r, int segments);

// The same outline with its curves kept.
QPainterPath path(qreal x, qreal y, qreal w, qreal h, qreal r);
QString svgPath(qreal x, qreal y, qreal w, qreal h, qreal r);

}  // namespace continuous_corners

// The outline for QML's canvases (`ctx.path = ContinuousCorners.svgPath(…)`), shapes and masks.
class ContinuousCorners : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // An empty rectangle gives an empty path.
  Q_INVOKABLE QString svgPath(qreal x, qreal y, qreal w, qreal h, qreal r) const;
  Q_INVOKABLE qreal fittedRadius(qreal w, qreal h, qreal r) const;
};

class ContinuousPen : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed FINAL)
  Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed FINAL)

 public:
  using QObject::QObject;
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  qreal width() const { return width_; }
  void setWidth(qreal width);

 signals:
  void changed();

 private:
  QColor color_ = Qt::transparent;
  qreal width_ = 1;  // as a Rectangle's: a border shows once it has a colour
};

class ContinuousRectangle : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
  Q_PROPERTY(quarnel::ui::qt::ContinuousPen* border READ border CONSTANT FINAL)
  Q_PROPERTY(qreal drawnRadius READ drawnRadius NOTIFY drawnRadiusChanged FINAL)

 public:
  explicit ContinuousRectangle(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  ContinuousPen* border() { return &border_; }
  qreal drawnRadius() const;

 signals:
  void colorChanged();
  void radiusChanged();
  void drawnRadiusChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  void changed();
  qreal borderWidth() const;

  QColor color_ = Qt::white;
  qreal radius_ = 0;
  ContinuousPen border_;
  qreal lastDrawnRadius_ = 0;
};

}  // namespace quarnel::ui::qt
