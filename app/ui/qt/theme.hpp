// The window's type scale, palette and motion as the QML singleton `Theme`: every product QML
// file binds its font sizes, common colours and animation lengths here instead of writing them
// as literals.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <cmath>

#include "app/shell/components.hpp"
#include "app/ui/qt/internal/look_property.hpp"

namespace quarnel::ui::qt {

// A spring of the motion looks as Qt Quick's SpringAnimation takes it, mapped once by
// shell::springSteps: `SpringAnimation { spring: Theme.tileSpring.spring; damping: Theme.tileSpring.damping }`.
struct SpringLook {
  // A gadget rather than a QObject, so QML receives a small value it can copy and read by property
  // name, with no object to own and no change signals. Being anonymous, the type can be read
  // through a property of Theme but not created by name in QML. The macro leaves the access level
  // private, which is why the fields need the public label below; the MEMBER properties read those
  // fields directly.
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(qreal spring MEMBER spring CONSTANT FINAL)
  Q_PROPERTY(qreal damping MEMBER damping CONSTANT FINAL)
  Q_PROPERTY(qreal response MEMBER response CONSTANT FINAL)
  Q_PROPERTY(qreal dampingFraction MEMBER dampingFraction CONSTANT FINAL)

 public:
  // These two are the converted numbers, the ones to bind to SpringAnimation. They start at zero
  // so that a default-made look is well defined, but such a look drives no spring motion: a usable
  // one comes from of().
  qreal spring = 0;
  qreal damping = 0;
  // The spring's own description, kept unconverted beside the result, for readers that need the
  // original terms. Binding these two to SpringAnimation's spring and damping would mix two
  // different scales.
  qreal response = 0;
  qreal dampingFraction = 0;

  // Builds a look from a shell spring, and is how each spring row in Theme gets its value. Since
  // all four numbers come from the same argument, the converted pair and the described pair agree
  // as long as looks are made here and not filled field by field.
  static SpringLook of(shell::Spring given) {
    // Both converted numbers are taken from one call, so they belong to the same conversion. The
    // arithmetic stays in the shell, and a change to it reaches every spring of Theme without an
    // edit here.
    const auto steps = shell::springSteps(given);
    // Aggregate initialisation goes by position, so this order must match the field declarations
    // above. All four are plain numbers: swapping two fields there would still compile and would
    // silently exchange, say, damping and response. Giving the struct a constructor or a private
    // field would stop this line from compiling.
    return {steps.spring, steps.damping, given.response, given.dampingFraction};
  }
};

// Holds no numbers of its own: each row below takes its value from a static member of the shell's
// look structs, so a size or colour is changed there, and a row here only gives it a QML name and
// a Qt type. As a QML singleton it is made by the engine on first use, one for each engine. The
// three private aliases keep the rows short: T for sizes and colours, A for the accent's channels,
// M for motion. Renaming a row breaks the QML that binds it, which the C++ compiler cannot notice.
class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  using T = shell::ThemeLooks;
  using A = shell::AccentLooks;
  using M = shell::MotionLooks;
  // Turns the shell's seconds into the whole milliseconds that QML durations take. Rounding
  // matters because a product of doubles can land just under the intended number: 249.9999999
  // becomes 250 here, where a bare cast would cut it to 249. A length under half a millisecond
  // becomes 0, as 0.0004 seconds gives 0.4 and then 0. Use it only on values held in seconds; the
  // spinner and tooltip rows ending in Ms pass theirs through unconverted, and would come out a
  // thousand times too long.
  static int ms(double seconds) { return static_cast<int>(std::lround(seconds * 1000)); }

  // Each row names the Qt type, the property as QML reads it, and the expression for its value.
  // The expression does whatever conversion the shell's plain types need: fromUtf8 for the font
  // family, colourOf for palette colours, ms for seconds, SpringLook::of for springs. The two
  // accent rows differ from the other colours because their shell struct keeps separate red, green
  // and blue numbers; fromRgbF takes these as fractions from 0 to 1 and, given no alpha, makes the
  // colour opaque. A new row must pick the conversion that fits its source's unit.
  QUARNEL_LOOK(qreal, largeTitleSize, T::largeTitleSize)
  QUARNEL_LOOK(QString, roundedFamily, QString::fromUtf8(T::roundedFamily))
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
  QUARNEL_LOOK(qreal, systemSpinnerSize, T::systemSpinnerSize)
  QUARNEL_LOOK(qreal, modalTitleSize, T::modalTitleSize)
  QUARNEL_LOOK(qreal, wordmarkSize, T::wordmarkSize)
  QUARNEL_LOOK(qreal, defaultSpacing, T::defaultSpacing)
  QUARNEL_LOOK(qreal, defaultPadding, T::defaultPadding)
  QUARNEL_LOOK(qreal, miniControlHeight, T::miniControlHeight)
  QUARNEL_LOOK(qreal, miniControlFontSize, T::miniControlFontSize)
  QUARNEL_LOOK(qreal, smallControlHeight, T::smallControlHeight)
  QUARNEL_LOOK(qreal, smallControlFontSize, T::smallControlFontSize)
  QUARNEL_LOOK(qreal, regularControlHeight, T::regularControlHeight)
  QUARNEL_LOOK(qreal, regularControlFontSize, T::regularControlFontSize)
  QUARNEL_LOOK(qreal, largeControlHeight, T::largeControlHeight)
  QUARNEL_LOOK(qreal, largeControlFontSize, T::largeControlFontSize)
  QUARNEL_LOOK(qreal, smallestSpinnerSize, T::smallestSpinnerSize)
  QUARNEL_LOOK(qreal, smallSpinnerSize, T::smallSpinnerSize)
  QUARNEL_LOOK(int, systemSpinnerFadeMs, T::systemSpinnerFadeMs)
  QUARNEL_LOOK(int, systemSpinnerTurnMs, T::systemSpinnerTurnMs)
  QUARNEL_LOOK(qreal, dividerThickness, T::dividerThickness)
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
  QUARNEL_LOOK(QColor, divider, colourOf(T::divider))
  QUARNEL_LOOK(QColor, edge, colourOf(T::edge))
  QUARNEL_LOOK(QColor, raisedFill, colourOf(T::raisedFill))
  QUARNEL_LOOK(QColor, selectedFill, colourOf(T::selectedFill))
  QUARNEL_LOOK(QColor, strongEdge, colourOf(T::strongEdge))
  QUARNEL_LOOK(QColor, sunkenFill, colourOf(T::sunkenFill))
  QUARNEL_LOOK(QColor, softShadow, colourOf(T::softShadow))
  QUARNEL_LOOK(QColor, shadow, colourOf(T::shadow))
  QUARNEL_LOOK(QColor, glassTint, colourOf(T::glassTint))
  QUARNEL_LOOK(QColor, glassLayer, colourOf(T::glassLayer))
  // The glass's blur (deviation in pixels) and frost, the share of the window its one blurred
  // copy is drawn at, and the thinnest translucent material's tint and its flat stand-in.
  QUARNEL_LOOK(qreal, glassBlurRadius, T::glassBlurRadius)
  QUARNEL_LOOK(QColor, glassFrost, colourOf(T::glassFrost))
  QUARNEL_LOOK(qreal, glassBackdropScale, T::glassBackdropScale)
  QUARNEL_LOOK(QColor, thinnestMaterial, colourOf(T::thinnestMaterial))
  QUARNEL_LOOK(QColor, thinnestMaterialFlat, colourOf(T::thinnestMaterialFlat))
  QUARNEL_LOOK(QColor, scrim, colourOf(T::scrim))
  QUARNEL_LOOK(QColor, backdrop, colourOf(T::backdrop))

  QUARNEL_LOOK(QColor, red, colourOf(T::red))
  QUARNEL_LOOK(QColor, green, colourOf(T::green))
  QUARNEL_LOOK(QColor, blue, colourOf(T::blue))
  QUARNEL_LOOK(QColor, orange, colourOf(T::orange))
  QUARNEL_LOOK(QColor, yellow, colourOf(T::yellow))
  QUARNEL_LOOK(QColor, mint, colourOf(T::mint))
  QUARNEL_LOOK(QColor, purple, colourOf(T::purple))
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
  QUARNEL_LOOK(QColor, fieldFill, colourOf(T::fieldFill))
  QUARNEL_LOOK(QColor, rowFill, colourOf(T::rowFill))
  QUARNEL_LOOK(QColor, alertPanelFill, colourOf(T::alertPanelFill))
  QUARNEL_LOOK(QColor, menuFill, colourOf(T::menuFill))
  QUARNEL_LOOK(QColor, warningBannerFill, colourOf(T::warningBannerFill))
  QUARNEL_LOOK(QColor, bannerText, colourOf(T::bannerText))
  QUARNEL_LOOK(QColor, neutral, colourOf(T::neutral))
  QUARNEL_LOOK(QColor, gray, colourOf(T::gray))
  QUARNEL_LOOK(QColor, indigo, colourOf(T::indigo))
  QUARNEL_LOOK(QColor, cyan, colourOf(T::cyan))
  QUARNEL_LOOK(QColor, teal, colourOf(T::teal))
  QUARNEL_LOOK(QColor, highlight, colourOf(T::highlight))
  QUARNEL_LOOK(QColor, accent, QColor::fromRgbF(A::red, A::green, A::blue))
  QUARNEL_LOOK(QColor, lightAccent, QColor::fromRgbF(A::lightRed, A::lightGreen, A::lightBlue))
  QUARNEL_LOOK(QColor, controlBackground, colourOf(T::controlBackground))
  QUARNEL_LOOK(qreal, groupBoxLabelGap, T::groupBoxLabelGap)
  QUARNEL_LOOK(qreal, groupBoxInset, T::groupBoxInset)
  QUARNEL_LOOK(qreal, groupBoxCornerRadius, T::groupBoxCornerRadius)
  QUARNEL_LOOK(QColor, groupBoxFill, colourOf(T::groupBoxFill))
  QUARNEL_LOOK(QColor, groupBoxEdge, colourOf(T::groupBoxEdge))

  // Motion: lengths in milliseconds, the scales views enter and leave at, the springs.
  QUARNEL_LOOK(int, instantMs, ms(M::instantSeconds))
  QUARNEL_LOOK(int, beatMs, ms(M::beatSeconds))
  QUARNEL_LOOK(int, pressMs, ms(M::pressSeconds))
  QUARNEL_LOOK(int, leadMs, ms(M::leadSeconds))
  QUARNEL_LOOK(int, dragSettleMs, ms(M::dragSettleSeconds))
  QUARNEL_LOOK(int, quickMs, ms(M::quickSeconds))
  QUARNEL_LOOK(int, scaffoldMs, ms(M::scaffoldSeconds))
  QUARNEL_LOOK(int, shortMs, ms(M::shortSeconds))
  QUARNEL_LOOK(int, layoutMs, ms(M::layoutSeconds))
  QUARNEL_LOOK(int, fadeOutMs, ms(M::fadeOutSeconds))
  QUARNEL_LOOK(int, rippleMs, ms(M::rippleSeconds))
  QUARNEL_LOOK(int, blinkMs, ms(M::blinkSeconds))
  QUARNEL_LOOK(int, breathMs, ms(M::breathSeconds))
  QUARNEL_LOOK(int, arrowDelayMs, ms(M::arrowDelaySeconds))
  QUARNEL_LOOK(int, dragTravelMs, ms(M::dragTravelSeconds))
  QUARNEL_LOOK(int, glowPulseMs, ms(M::glowPulseSeconds))
  QUARNEL_LOOK(qreal, entryScale, M::entryScale)
  QUARNEL_LOOK(qreal, layerEntryScale, M::layerEntryScale)
  QUARNEL_LOOK(qreal, exitScale, M::exitScale)
  QUARNEL_LOOK(qreal, pressedScale, M::pressedScale)
  QUARNEL_LOOK(qreal, symbolBounceScale, M::symbolBounceScale)
  QUARNEL_LOOK(qreal, symbolWiggleDegrees, M::symbolWiggleDegrees)
  QUARNEL_LOOK(qreal, symbolPulseOpacity, M::symbolPulseOpacity)
  QUARNEL_LOOK(SpringLook, windowSpring, SpringLook::of(M::windowSpring))
  QUARNEL_LOOK(SpringLook, tileSpring, SpringLook::of(M::tileSpring))
  QUARNEL_LOOK(SpringLook, orderSpring, SpringLook::of(M::orderSpring))
  QUARNEL_LOOK(SpringLook, labelSpring, SpringLook::of(M::labelSpring))
  QUARNEL_LOOK(SpringLook, liftSpring, SpringLook::of(M::liftSpring))
  QUARNEL_LOOK(SpringLook, followSpring, SpringLook::of(M::followSpring))
  QUARNEL_LOOK(SpringLook, glowFollowSpring, SpringLook::of(M::glowFollowSpring))
  QUARNEL_LOOK(SpringLook, layerSpring, SpringLook::of(M::layerSpring))
  QUARNEL_LOOK(SpringLook, pressSpring, SpringLook::of(M::pressSpring))
  QUARNEL_LOOK(SpringLook, touchSpring, SpringLook::of(M::touchSpring))
  QUARNEL_LOOK(SpringLook, fingerSpring, SpringLook::of(M::fingerSpring))
  QUARNEL_LOOK(SpringLook, cutoutSpring, SpringLook::of(M::cutoutSpring))
  QUARNEL_LOOK(SpringLook, stripSpring, SpringLook::of(M::stripSpring))
  QUARNEL_LOOK(SpringLook, footerSpring, SpringLook::of(M::footerSpring))
  QUARNEL_LOOK(SpringLook, noticeSpring, SpringLook::of(M::noticeSpring))
  QUARNEL_LOOK(SpringLook, dropCommitSpring, SpringLook::of(M::dropCommitSpring))
  QUARNEL_LOOK(SpringLook, dropCancelSpring, SpringLook::of(M::dropCancelSpring))
  QUARNEL_LOOK(qreal, springPixelEpsilon, M::springPixelEpsilon)
  QUARNEL_LOOK(qreal, springUnitEpsilon, M::springUnitEpsilon)

 public:
  // A palette colour at another opacity: the colour stays the palette's, only its alpha is
  // the component's.
  Q_INVOKABLE QColor at(const QColor& colour, qreal alpha) const {
    // The argument is a const reference, often to one of the palette's own colours, so the change
    // is made on a copy and the shared colour keeps its opacity.
    QColor made = colour;
    // The given alpha, from 0 to 1, replaces the colour's own and is not multiplied with it: a
    // colour already at 0.5 passed with 0.5 stays at 0.5 and does not drop to 0.25. The cast makes
    // the narrowing from qreal explicit, as Qt 6's setter takes a float.
    made.setAlphaF(static_cast<float>(alpha));
    return made;
  }

  // The parent must keep its default: with no static create function in this class, the QML engine
  // makes the singleton through a constructor it can call without arguments.
  explicit Theme(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace quarnel::ui::qt
