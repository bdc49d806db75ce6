#include "app/ui/qt/components/continuous_rectangle.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>
#include <algorithm>
#include <array>
#include <cmath>

namespace quarnel::ui::qt {

namespace continuous_corners {
namespace {

// A corner's line end and its three cubics (two controls and an end each), as offsets from the
// corner in radii: along the edge that arrives at the corner (backwards) and along the edge that
// leaves it.
struct Offset {
  qreal along;
  qreal across;
};
constexpr std::array<std::array<Offset, 3>, 3> kCubics{{
    {{{1.08849323, 0}, {0.86840689, 0}, {0.63149399, 0.07491100}}},
    {{{0.37282392, 0.16905000}, {0.16905000, 0.37282392}, {0.07491100, 0.63149399}}},
    {{{0, 0.86840689}, {0, 1.08849323}, {0, kReach}}},
}};

// The corners clockwise from the top trailing one: their point, the direction of the edge that
// arrives at them and the direction of the edge that leaves them.
struct Corner {
  QPointF at;
  QPointF arriving;
  QPointF leaving;
  QPointF point(Offset o) const { return at - arriving * o.along + leaving * o.across; }
};
std::array<Corner, 4> cornersOf(qreal x, qreal y, qreal w, qreal h) {
  return {{{{x + w, y}, {1, 0}, {0, 1}},
           {{x + w, y + h}, {0, 1}, {-1, 0}},
           {{x, y + h}, {-1, 0}, {0, -1}},
           {{x, y}, {0, -1}, {1, 0}}}};
}

// One corner's line end and cubics, in points from the corner.
struct CornerShape {
  Offset lineEnd;
  std::array<std::array<Offset, 3>, 3> cubics;
};

CornerShape scaled(qreal reach, const std::array<std::array<Offset, 3>, 3>& unit, qreal by) {
  CornerShape shape{{reach * by, 0}, {}};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) shape.cubics[i][j] = {unit[i][j].along * by, unit[i][j].across * by};
  return shape;
}

// A quarter circle of unit radius in the same form: three cubics of 30 degrees each.
std::array<std::array<Offset, 3>, 3> circleCubics() {
  const qreal k = 4.0 / 3.0 * std::tan(M_PI / 24);
  auto at = [](qreal a) { return Offset{1 - std::sin(a), 1 - std::cos(a)}; };
  auto tangent = [](qreal a) { return Offset{-std::cos(a), std::sin(a)}; };
  std::array<std::array<Offset, 3>, 3> cubics{};
  for (int i = 0; i < 3; ++i) {
    const qreal a0 = i * M_PI / 6, a1 = (i + 1) * M_PI / 6;
    const Offset p0 = at(a0), p1 = at(a1), t0 = tangent(a0), t1 = tangent(a1);
    cubics[i] = {{{p0.along + k * t0.along, p0.across + k * t0.across},
                  {p1.along - k * t1.along, p1.across - k * t1.across},
                  p1}};
  }
  return cubics;
}

// The corner of a w x h rectangle asked for radius r. Where its curve fits within half the
// shorter side it is the continuous corner of that radius. A larger radius (a capsule's) would
// not fit: the corner then keeps that half side as its reach and turns from the continuous
// corner that just fits towards a circle of the half side, which it becomes at a capsule's
// radius, so that a capsule keeps its round ends.
CornerShape cornerShape(qreal w, qreal h, qreal r) {
  const qreal half = std::max<qreal>(0, std::min(w, h) / 2);
  const qreal radius = std::max<qreal>(0, std::min(r, half));
  if (kReach * radius <= half) return scaled(kReach, kCubics, radius);
  const CornerShape smooth = scaled(kReach, kCubics, half / kReach);
  const CornerShape round = scaled(1, circleCubics(), half);
  const qreal s = (half - radius) / (half - half / kReach);
  auto mix = [s](Offset a, Offset b) {
    return Offset{a.along + (b.along - a.along) * s, a.across + (b.across - a.across) * s};
  };
  CornerShape shape{mix(round.lineEnd, smooth.lineEnd), {}};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) shape.cubics[i][j] = mix(round.cubics[i][j], smooth.cubics[i][j]);
  return shape;
}

QPointF cubicAt(QPointF p0, QPointF p1, QPointF p2, QPointF p3, qreal t) {
  const qreal u = 1 - t;
  return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

}  // namespace

qreal fittedRadius(qreal w, qreal h, qreal r) {
  return std::max<qreal>(0, std::min(r, std::min(w, h) / 2));
}

std::vector<QPointF> outline(qreal x, qreal y, qreal w, qreal h, qreal r, int segments) {
  std::vector<QPointF> points;
  if (!(w > 0) || !(h > 0)) return points;
  const CornerShape shape = cornerShape(w, h, r);
  segments = std::max(1, segments);
  points.reserve(4 * (1 + 3 * segments));
  for (const auto& corner : cornersOf(x, y, w, h)) {
    QPointF from = corner.point(shape.lineEnd);
    points.push_back(from);
    for (const auto& cubic : shape.cubics) {
      const QPointF c1 = corner.point(cubic[0]), c2 = corner.point(cubic[1]), to = corner.point(cubic[2]);
      for (int i = 1; i <= segments; ++i) points.push_back(cubicAt(from, c1, c2, to, qreal(i) / segments));
      from = to;
    }
  }
  return points;
}

QPainterPath path(qreal x, qreal y, qreal w, qreal h, qreal r) {
  QPainterPath drawn;
  if (!(w > 0) || !(h > 0)) return drawn;
  if (fittedRadius(w, h, r) <= 0) {
    drawn.addRect(x, y, w, h);
    return drawn;
  }
  const CornerShape shape = cornerShape(w, h, r);
  const auto corners = cornersOf(x, y, w, h);
  drawn.moveTo(corners[3].point(shape.cubics[2][2]));
  for (const auto& corner : corners) {
    drawn.lineTo(corner.point(shape.lineEnd));
    for (const auto& cubic : shape.cubics)
      drawn.cubicTo(corner.point(cubic[0]), corner.point(cubic[1]), corner.point(cubic[2]));
  }
  drawn.closeSubpath();
  return drawn;
}

QString svgPath(qreal x, qreal y, qreal w, qreal h, qreal r) {
  const QPainterPath drawn = path(x, y, w, h, r);
  auto number = [](qreal v) { return QString::number(std::round(v * 1000) / 1000, 'g', 12); };
  QString d;
  for (int i = 0; i < drawn.elementCount(); ++i) {
    const auto e = drawn.elementAt(i);
    const QString point = number(e.x) + QLatin1Char(' ') + number(e.y);
    if (e.isMoveTo()) {
      d += QLatin1Char('M') + point;
    } else if (e.isLineTo()) {
      d += QLatin1Char('L') + point;
    } else if (e.isCurveTo()) {
      const auto c2 = drawn.elementAt(i + 1), to = drawn.elementAt(i + 2);
      d += QLatin1Char('C') + point + QLatin1Char(' ') + number(c2.x) + QLatin1Char(' ') + number(c2.y) +
           QLatin1Char(' ') + number(to.x) + QLatin1Char(' ') + number(to.y);
      i += 2;
    }
  }
  return d.isEmpty() ? d : d + QLatin1Char('Z');
}

}  // namespace continuous_corners

QString ContinuousCorners::svgPath(qreal x, qreal y, qreal w, qreal h, qreal r) const {
  return continuous_corners::svgPath(x, y, w, h, r);
}

qreal ContinuousCorners::fittedRadius(qreal w, qreal h, qreal r) const {
  return continuous_corners::fittedRadius(w, h, r);
}

void ContinuousPen::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit changed();
}

void ContinuousPen::setWidth(qreal width) {
  if (width == width_) return;
  width_ = width;
  emit changed();
}

namespace {

// What one frame draws, taken from the item while the scene graph syncs.
struct Look {
  qreal width = 0;
  qreal height = 0;
  qreal radius = 0;
  QColor fill;
  QColor border;
  qreal borderWidth = 0;
  qreal devicePixelRatio = 1;
};

// The border's inside edge: the drawn corner drawn in by the border's width.
qreal innerRadius(const Look& look) {
  return std::max<qreal>(0, continuous_corners::fittedRadius(look.width, look.height, look.radius) - look.borderWidth);
}

QSGGeometry::ColoredPoint2D vertex(QPointF p, const QColor& c) {
  QSGGeometry::ColoredPoint2D v;
  // The vertex colour material takes premultiplied colours.
  const auto premultiplied = [a = c.alphaF()](qreal channel) {
    return static_cast<uchar>(std::lround(std::clamp<qreal>(channel * a, 0, 1) * 255));
  };
  v.set(static_cast<float>(p.x()), static_cast<float>(p.y()), premultiplied(c.redF()), premultiplied(c.greenF()),
        premultiplied(c.blueF()), static_cast<uchar>(std::lround(c.alphaF() * 255)));
  return v;
}

// The border's ink laid over the fill, where the two overlap.
QColor over(const QColor& top, const QColor& under) {
  const qreal ta = top.alphaF(), ua = under.alphaF() * (1 - ta), a = ta + ua;
  if (a <= 0) return Qt::transparent;
  auto mix = [&](qreal t, qreal u) { return (t * ta + u * ua) / a; };
  return QColor::fromRgbF(static_cast<float>(mix(top.redF(), under.redF())),
                          static_cast<float>(mix(top.greenF(), under.greenF())),
                          static_cast<float>(mix(top.blueF(), under.blueF())), static_cast<float>(a));
}

// The outward directions of a convex outline's points, long enough at a sharp corner that an
// offset along them moves both of its edges by the same distance. Points that repeat (the
// corners of a radius of 0) take the directions of their distinct neighbours.
std::vector<QPointF> miters(const std::vector<QPointF>& points) {
  const auto n = static_cast<int>(points.size());
  std::vector<QPointF> out(points.size());
  auto same = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6; };
  auto normal = [](QPointF from, QPointF to) {
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    return QPointF(d.y() / length, -d.x() / length);
  };
  for (int i = 0; i < n; ++i) {
    int before = (i + n - 1) % n, after = (i + 1) % n;
    while (before != i && same(points[before], points[i])) before = (before + n - 1) % n;
    while (after != i && same(points[after], points[i])) after = (after + 1) % n;
    if (before == i || after == i) continue;
    const QPointF n1 = normal(points[before], points[i]), n2 = normal(points[i], points[after]);
    QPointF m = n1 + n2;
    const qreal length = std::hypot(m.x(), m.y());
    if (length < 1e-9) continue;
    m /= length;
    out[i] = m / std::max<qreal>(0.25, QPointF::dotProduct(m, n1));
  }
  return out;
}

// Enough lines per curve that the outline strays from the curve by about a tenth of a pixel.
int segmentsFor(qreal radiusInPixels) {
  return std::clamp(static_cast<int>(std::ceil(0.75 * std::sqrt(std::max<qreal>(0, radiusInPixels)))), 1, 16);
}

void fillGeometry(QSGGeometry& geometry, const Look& look) {
  const qreal half = 0.5 / look.devicePixelRatio;
  const int segments = segmentsFor(continuous_corners::fittedRadius(look.width, look.height, look.radius) *
                                   look.devicePixelRatio);
  const auto outer = continuous_corners::outline(0, 0, look.width, look.height, look.radius, segments);
  const auto outerMiters = miters(outer);
  const bool bordered = look.borderWidth > 0;
  const QColor edge = bordered ? over(look.border, look.fill) : look.fill;
  QColor clear = edge;
  clear.setAlpha(0);

  // Rings of the outline's points, outside in; the last one's inside is filled from its centre.
  struct Ring {
    std::vector<QPointF> points;
    QColor color;
  };
  std::vector<Ring> rings;
  auto offset = [](const std::vector<QPointF>& points, const std::vector<QPointF>& along, qreal by) {
    std::vector<QPointF> moved(points.size());
    for (size_t i = 0; i < points.size(); ++i) moved[i] = points[i] + along[i] * by;
    return moved;
  };
  rings.push_back({offset(outer, outerMiters, half), clear});
  rings.push_back({offset(outer, outerMiters, -half), edge});
  if (bordered) {
    const qreal w = look.borderWidth;
    const auto inner =
        continuous_corners::outline(w, w, look.width - 2 * w, look.height - 2 * w, innerRadius(look), segments);
    if (inner.size() == outer.size()) {
      const auto innerMiters = miters(inner);
      rings.push_back({offset(inner, innerMiters, half), edge});
      rings.push_back({offset(inner, innerMiters, -half), look.fill});
    }
  }
  // A border as thick as half the rectangle leaves no inside: its ink runs to the centre.
  const QColor centreColor = rings.back().color;
  const bool centre = centreColor.alpha() > 0;

  const auto count = static_cast<int>(outer.size());
  const int vertices = static_cast<int>(rings.size()) * count + (centre ? 1 : 0);
  const int indices = (static_cast<int>(rings.size()) - 1) * count * 6 + (centre ? count * 3 : 0);
  geometry.allocate(vertices, indices);
  auto* v = geometry.vertexDataAsColoredPoint2D();
  auto* index = geometry.indexDataAsUShort();
  int k = 0;
  for (const auto& ring : rings)
    for (const auto& p : ring.points) v[k++] = vertex(p, ring.color);
  if (centre) v[k++] = vertex({look.width / 2, look.height / 2}, centreColor);
  int j = 0;
  for (int r = 0; r + 1 < static_cast<int>(rings.size()); ++r) {
    const int a = r * count, b = (r + 1) * count;
    for (int i = 0; i < count; ++i) {
      const int next = (i + 1) % count;
      for (int q : {a + i, a + next, b + i, b + i, a + next, b + next}) index[j++] = static_cast<quint16>(q);
    }
  }
  if (centre) {
    const int last = (static_cast<int>(rings.size()) - 1) * count, middle = vertices - 1;
    for (int i = 0; i < count; ++i)
      for (int q : {middle, last + i, last + (i + 1) % count}) index[j++] = static_cast<quint16>(q);
  }
  geometry.markVertexDataDirty();
  geometry.markIndexDataDirty();
}

// The mesh for the renderers with shaders.
class MeshNode : public QSGGeometryNode {
 public:
  MeshNode() : geometry_(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedShortType) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&geometry_);
    setMaterial(&material_);
  }
  void update(const Look& look) {
    fillGeometry(geometry_, look);
    markDirty(QSGNode::DirtyGeometry);
  }

 private:
  QSGGeometry geometry_;
  QSGVertexColorMaterial material_;
};

// The software renderer's form: the same outline painted, smoothed by QPainter.
class PaintedNode : public QSGRenderNode {
 public:
  explicit PaintedNode(QQuickWindow* window) : window_(window) {}
  void update(const Look& look) {
    look_ = look;
    shape_ = continuous_corners::path(0, 0, look.width, look.height, look.radius);
    ring_ = QPainterPath();
    if (look.borderWidth > 0) {
      const qreal w = look.borderWidth;
      ring_ = shape_;
      ring_.addPath(continuous_corners::path(w, w, look.width - 2 * w, look.height - 2 * w, innerRadius(look)));
      ring_.setFillRule(Qt::OddEvenFill);
    }
    markDirty(QSGNode::DirtyMaterial);
  }
  void render(const RenderState* state) override {
    auto* painter = static_cast<QPainter*>(
        window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
    if (!painter) return;
    const QRegion* clip = state->clipRegion();
    if (clip && !clip->isEmpty()) painter->setClipRegion(*clip, Qt::ReplaceClip);
    painter->setTransform(matrix()->toTransform());
    painter->setOpacity(inheritedOpacity());
    painter->setRenderHint(QPainter::Antialiasing);
    if (look_.fill.alpha() > 0) painter->fillPath(shape_, look_.fill);
    if (!ring_.isEmpty()) painter->fillPath(ring_, look_.border);
  }
  StateFlags changedStates() const override { return {}; }
  RenderingFlags flags() const override { return BoundedRectRendering; }
  QRectF rect() const override { return {0, 0, look_.width, look_.height}; }

 private:
  QQuickWindow* window_;
  Look look_;
  QPainterPath shape_;
  QPainterPath ring_;
};

}  // namespace

ContinuousRectangle::ContinuousRectangle(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  connect(&border_, &ContinuousPen::changed, this, [this] { update(); });
}

void ContinuousRectangle::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  emit colorChanged();
}

void ContinuousRectangle::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  changed();
  emit radiusChanged();
}

qreal ContinuousRectangle::drawnRadius() const { return continuous_corners::fittedRadius(width(), height(), radius_); }

qreal ContinuousRectangle::borderWidth() const {
  if (!(border_.width() > 0) || border_.color().alpha() == 0) return 0;
  return std::min(border_.width(), std::min(width(), height()) / 2);
}

void ContinuousRectangle::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) changed();
}

void ContinuousRectangle::changed() {
  update();
  const qreal drawn = drawnRadius();
  if (drawn == lastDrawnRadius_) return;
  lastDrawnRadius_ = drawn;
  emit drawnRadiusChanged();
}

QSGNode* ContinuousRectangle::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const qreal border = borderWidth();
  if (!(width() > 0) || !(height() > 0) || (color_.alpha() == 0 && border == 0)) {
    delete old;
    return nullptr;
  }
  const Look look{width(), height(), radius_, color_, border_.color(), border, window()->effectiveDevicePixelRatio()};
  if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
    auto* node = static_cast<PaintedNode*>(old);
    if (!node) node = new PaintedNode(window());
    node->update(look);
    return node;
  }
  auto* node = static_cast<MeshNode*>(old);
  if (!node) node = new MeshNode;
  node->update(look);
  return node;
}

}  // namespace quarnel::ui::qt
