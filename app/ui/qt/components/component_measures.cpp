/*
 * Adapts the shell's measure functions to QML: each method turns its Qt arguments into plain ones,
 * calls one rule and packs the answer into a Qt value. Nothing is stored between calls, so they
 * may come in any order. The gadgets are filled by position, so their braces must keep the
 * header's member order; swapping two qreal members would still compile.
 */
#include "app/ui/qt/components/component_measures.hpp"

#include "app/shell/components.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

QSizeF ComponentMeasures::modalPanelSize(const QString& sizing, qreal width, qreal height, qreal contentWidth,
                                         qreal contentHeight) const {
  auto rule = shell::modalPanelSizingNamed(sizing.toStdString()).value_or(shell::ModalPanelSizing::focused);
  auto size = shell::modalPanelSize(rule, {width, height}, {contentWidth, contentHeight});
  return {size.width, size.height};
}

SpinnerMeasuresValue ComponentMeasures::spinnerMeasures(qreal size) const {
  auto measures = shell::spinnerMeasures(size);
  return {measures.ringDiameter, measures.trackWidth, measures.arcWidth};
}

EnvRibbonValue ComponentMeasures::envRibbon(const QString& environment) const {
  // Lower-cased first, so the lookup does not depend on how the caller writes the name.
  auto content = shell::envRibbonContent(environment.toLower().toStdString());
  // The default value has `shown` false and empty texts.
  if (!content) return {};
  // The colour's channels belong to the environment, its opacity is shared by all ribbons.
  return {true, qs(content->shortName), qs(content->message), qs(content->accessibilityLabel),
          QColor::fromRgbF(content->red, content->green, content->blue, shell::SmallWidgetLooks::ribbonFillOpacity)};
}

QPointF ComponentMeasures::normalisedHover(qreal x, qreal y, qreal width, qreal height) const {
  auto n = shell::normalisedHover({x, y}, {width, height});
  return {n.x, n.y};
}

LogoGlowValue ComponentMeasures::logoGlow(qreal nx, qreal ny) const {
  auto glow = shell::logoGlow({nx, ny});
  return {glow.intensity,     glow.squashX,       glow.squashY,      glow.innerCentre.x,
          glow.innerCentre.y, glow.outerCentre.x, glow.outerCentre.y};
}

EdgeRampsValue ComponentMeasures::edgeRamps(qreal offset, qreal contentHeight, qreal containerHeight,
                                            qreal length) const {
  auto ramps = shell::scrollEdgeRamps(offset, contentHeight, containerHeight, length);
  return {ramps.top, ramps.bottom};
}

}  // namespace quarnel::ui::qt
