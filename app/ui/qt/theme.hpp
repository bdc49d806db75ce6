// The window's type scale and palette as the QML singleton `Theme`: every product QML file
// binds its font sizes and common colours here instead of writing them as literals.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/shell/components.hpp"
#include "app/ui/qt/internal/look_property.hpp"

namespace quarnel::ui::qt {

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  using T = shell::ThemeLooks;
  using A = shell::AccentLooks;

  QUARNEL_LOOK(qreal, largeTitleSize, T::largeTitleSize)
  QUARNEL_LOOK(int, largeTitleWeight, T::largeTitleWeight)
  QUARNEL_LOOK(qreal, titleSize, T::titleSize)
  QUARNEL_LOOK(int, titleWeight, T::titleWeight)
  QUARNEL_LOOK(qreal, title2Size, T::title2Size)
  QUARNEL_LOOK(int, title2Weight, T::title2Weight)
  QUARNEL_LOOK(qreal, title3Size, T::title3Size)
  QUARNEL_LOOK(int, title3Weight, T::title3Weight)
  QUARNEL_LOOK(qreal, headlineSize, T::headlineSize)
  QUARNEL_LOOK(int, headlineWeight, T::headlineWeight)
  QUARNEL_LOOK(qreal, bodySize, T::bodySize)
  QUARNEL_LOOK(int, bodyWeight, T::bodyWeight)
  QUARNEL_LOOK(qreal, calloutSize, T::calloutSize)
  QUARNEL_LOOK(int, calloutWeight, T::calloutWeight)
  QUARNEL_LOOK(qreal, subheadlineSize, T::subheadlineSize)
  QUARNEL_LOOK(int, subheadlineWeight, T::subheadlineWeight)
  QUARNEL_LOOK(qreal, footnoteSize, T::footnoteSize)
  QUARNEL_LOOK(int, footnoteWeight, T::footnoteWeight)
  QUARNEL_LOOK(qreal, captionSize, T::captionSize)
  QUARNEL_LOOK(int, captionWeight, T::captionWeight)
  QUARNEL_LOOK(qreal, tinySize, T::tinySize)
  QUARNEL_LOOK(qreal, smallCaptionSize, T::smallCaptionSize)
  QUARNEL_LOOK(qreal, detailSize, T::detailSize)
  QUARNEL_LOOK(qreal, emphasisSize, T::emphasisSize)
  QUARNEL_LOOK(qreal, sheetTitleSize, T::sheetTitleSize)
  QUARNEL_LOOK(qreal, alertTitleSize, T::alertTitleSize)
  QUARNEL_LOOK(qreal, sectionTitleSize, T::sectionTitleSize)
  QUARNEL_LOOK(qreal, displaySize, T::displaySize)
  QUARNEL_LOOK(qreal, modalTitleSize, T::modalTitleSize)
  QUARNEL_LOOK(qreal, wordmarkSize, T::wordmarkSize)
  QUARNEL_LOOK(qreal, tooltipCornerRadius, T::tooltipCornerRadius)
  QUARNEL_LOOK(qreal, tooltipPadX, T::tooltipPadX)
  QUARNEL_LOOK(qreal, tooltipPadY, T::tooltipPadY)
  QUARNEL_LOOK(qreal, tooltipMaxWidth, T::tooltipMaxWidth)
  QUARNEL_LOOK(int, tooltipDelayMs, T::tooltipDelayMs)
  QUARNEL_LOOK(QColor, tooltipFill, colourOf(T::tooltipFill))
  QUARNEL_LOOK(QColor, tooltipEdge, colourOf(T::tooltipEdge))

  QUARNEL_LOOK(QColor, label, colourOf(T::label))
  QUARNEL_LOOK(QColor, prominentLabel, colourOf(T::prominentLabel))
  QUARNEL_LOOK(QColor, controlLabel, colourOf(T::controlLabel))
  QUARNEL_LOOK(QColor, tertiaryLabel, colourOf(T::tertiaryLabel))
  QUARNEL_LOOK(QColor, quaternaryLabel, colourOf(T::quaternaryLabel))
  QUARNEL_LOOK(QColor, faintLabel, colourOf(T::faintLabel))
  QUARNEL_LOOK(QColor, secondaryLabel, colourOf(T::secondaryLabel))
  QUARNEL_LOOK(QColor, onAccent, colourOf(T::onAccent))
  QUARNEL_LOOK(QColor, black, colourOf(T::black))

  QUARNEL_LOOK(QColor, subtleFill, colourOf(T::subtleFill))
  QUARNEL_LOOK(QColor, fill, colourOf(T::fill))
  QUARNEL_LOOK(QColor, separator, colourOf(T::separator))
  QUARNEL_LOOK(QColor, edge, colourOf(T::edge))
  QUARNEL_LOOK(QColor, raisedFill, colourOf(T::raisedFill))
  QUARNEL_LOOK(QColor, selectedFill, colourOf(T::selectedFill))
  QUARNEL_LOOK(QColor, strongEdge, colourOf(T::strongEdge))
  QUARNEL_LOOK(QColor, sunkenFill, colourOf(T::sunkenFill))
  QUARNEL_LOOK(QColor, softShadow, colourOf(T::softShadow))
  QUARNEL_LOOK(QColor, shadow, colourOf(T::shadow))
  QUARNEL_LOOK(QColor, glassTint, colourOf(T::glassTint))
  QUARNEL_LOOK(QColor, scrim, colourOf(T::scrim))
  QUARNEL_LOOK(QColor, backdrop, colourOf(T::backdrop))

  QUARNEL_LOOK(QColor, red, colourOf(T::red))
  QUARNEL_LOOK(QColor, green, colourOf(T::green))
  QUARNEL_LOOK(QColor, blue, colourOf(T::blue))
  QUARNEL_LOOK(QColor, orange, colourOf(T::orange))
  QUARNEL_LOOK(QColor, yellow, colourOf(T::yellow))
  QUARNEL_LOOK(QColor, mint, colourOf(T::mint))
  QUARNEL_LOOK(QColor, purple, colourOf(T::purple))
  QUARNEL_LOOK(QColor, markGreen, colourOf(T::markGreen))
  QUARNEL_LOOK(QColor, markRed, colourOf(T::markRed))
  QUARNEL_LOOK(QColor, destructive, colourOf(T::destructive))
  QUARNEL_LOOK(QColor, selection, colourOf(T::selection))
  QUARNEL_LOOK(QColor, windowFill, colourOf(T::windowFill))
  QUARNEL_LOOK(QColor, inkOnLight, colourOf(T::inkOnLight))
  QUARNEL_LOOK(QColor, groupedFill, colourOf(T::groupedFill))
  QUARNEL_LOOK(QColor, sheetFill, colourOf(T::sheetFill))
  QUARNEL_LOOK(QColor, popoverFill, colourOf(T::popoverFill))
  QUARNEL_LOOK(QColor, alertFill, colourOf(T::alertFill))
  QUARNEL_LOOK(QColor, dialogFill, colourOf(T::dialogFill))
  QUARNEL_LOOK(QColor, overlayPanelFill, colourOf(T::overlayPanelFill))
  QUARNEL_LOOK(QColor, progressPanelFill, colourOf(T::progressPanelFill))
  QUARNEL_LOOK(QColor, fieldFill, colourOf(T::fieldFill))
  QUARNEL_LOOK(QColor, rowFill, colourOf(T::rowFill))
  QUARNEL_LOOK(QColor, alertPanelFill, colourOf(T::alertPanelFill))
  QUARNEL_LOOK(QColor, menuFill, colourOf(T::menuFill))
  QUARNEL_LOOK(QColor, warningBannerFill, colourOf(T::warningBannerFill))
  QUARNEL_LOOK(QColor, bannerText, colourOf(T::bannerText))
  QUARNEL_LOOK(QColor, neutral, colourOf(T::neutral))
  QUARNEL_LOOK(QColor, gray, colourOf(T::gray))
  QUARNEL_LOOK(QColor, parameterBlue, colourOf(T::parameterBlue))
  QUARNEL_LOOK(QColor, highlight, colourOf(T::highlight))
  QUARNEL_LOOK(QColor, accent, QColor::fromRgbF(A::red, A::green, A::blue))
  QUARNEL_LOOK(QColor, lightAccent, QColor::fromRgbF(A::lightRed, A::lightGreen, A::lightBlue))

 public:
  // A palette colour at another opacity: the colour stays the palette's, only its alpha is
  // the component's.
  Q_INVOKABLE QColor at(const QColor& colour, qreal alpha) const {
    QColor made = colour;
    made.setAlphaF(static_cast<float>(alpha));
    return made;
  }

  explicit Theme(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace quarnel::ui::qt
