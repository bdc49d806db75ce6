// The device preview's looks and words as QML reads them (`devicePreview.looks.cardRadius`,
// `devicePreview.texts.retry`): typed gadgets, one line per value over the Qt-free constant.
#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/shell/components.hpp"
#include "app/ui/preview/focus_veil.hpp"
#include "app/ui/preview/preview_panel_looks.hpp"
#include "app/ui/preview/preview_pane.hpp"
#include "app/ui/preview/preview_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "base/reference_date.hpp"

namespace quarnel::ui::qt {

// Carries the device preview's measurements, colours and words from plain C++ constants to QML.
// Each entry names a Qt type, the property QML reads and the expression behind it: numbers pass
// straight through, while colours and strings are converted first. DevicePreviewModel returns a
// default-constructed gadget for its CONSTANT properties `looks` and `texts`, so bindings on them
// get no change signal and the values must hold for the whole run. Two things are computed rather
// than looked up: the platform picker's list and the dash phase, which depends solely on the time
// QML passes in.
struct PreviewLook {
  // A gadget gets a meta-object, so QML can read its properties and call its invokables, without
  // the identity or signals of a QObject. It can therefore be returned by value.
  Q_GADGET
  QML_ANONYMOUS
  using P = preview::PreviewPanelLooks;
  using L = preview::PaneLooks;
  using V = preview::FocusVeilLooks;
  using B = preview::XcodeBannerLooks;
  // The second argument is the name QML binds to, so renaming it means changing the QML too, where
  // a stale name tends to show up as undefined at run time. Several constant sets share this one
  // flat list, hence the prefixes: `B::spacing` becomes `bannerSpacing`, and `V::blurRadius`
  // becomes `veilBlurRadius`.
  QUARNEL_LOOK(qreal, previewSize, L::previewSize)
  QUARNEL_LOOK(qreal, phoneWidth, L::phoneWidth)
  QUARNEL_LOOK(qreal, columnSpacing, L::columnSpacing)
  QUARNEL_LOOK(qreal, paneMargin, P::paneMargin)
  QUARNEL_LOOK(qreal, cardMaxWidth, L::cardMaxWidth)
  QUARNEL_LOOK(QColor, accent, colourOf(P::accent))
  QUARNEL_LOOK(QColor, lightAccent, colourOf(P::lightAccent))
  QUARNEL_LOOK(QColor, placeholderFill, colourOf(P::placeholderFill))
  QUARNEL_LOOK(QColor, cardFill, colourOf(P::cardFill))
  QUARNEL_LOOK(qreal, cardRadius, P::cardRadius)
  QUARNEL_LOOK(QColor, orange, colourOf(P::orange))
  QUARNEL_LOOK(QColor, green, colourOf(P::green))
  QUARNEL_LOOK(QColor, gray, colourOf(P::gray))
  QUARNEL_LOOK(QColor, red, colourOf(P::red))
  QUARNEL_LOOK(qreal, failureIconSize, P::failureIconSize)
  QUARNEL_LOOK(QColor, failureIconColor, colourOf(P::failureIconColor))
  QUARNEL_LOOK(qreal, unlockIconSize, P::unlockIconSize)
  QUARNEL_LOOK(qreal, statusTitleSize, P::statusTitleSize)
  QUARNEL_LOOK(QColor, statusTitleColor, colourOf(P::statusTitleColor))
  QUARNEL_LOOK(qreal, statusSubtitleSize, P::statusSubtitleSize)
  QUARNEL_LOOK(QColor, statusSubtitleColor, colourOf(P::statusSubtitleColor))
  QUARNEL_LOOK(qreal, statusSubtitleWidth, P::statusSubtitleWidth)
  QUARNEL_LOOK(QString, retryLine, qs(P::retryLine))
  QUARNEL_LOOK(QColor, retryLineColor, colourOf(P::retryLineColor))
  QUARNEL_LOOK(qreal, panelSpacing, P::panelSpacing)
  QUARNEL_LOOK(qreal, contentSpacing, P::contentSpacing)
  QUARNEL_LOOK(qreal, textSpacing, P::textSpacing)
  QUARNEL_LOOK(qreal, headerSymbolSize, P::headerSymbolSize)
  QUARNEL_LOOK(QColor, headerSymbolColor, colourOf(P::headerSymbolColor))
  QUARNEL_LOOK(qreal, headerTitleSize, P::headerTitleSize)
  QUARNEL_LOOK(QColor, headerTitleColor, colourOf(P::headerTitleColor))
  QUARNEL_LOOK(qreal, headerSubtitleSize, P::headerSubtitleSize)
  QUARNEL_LOOK(QColor, headerSubtitleColor, colourOf(P::headerSubtitleColor))
  QUARNEL_LOOK(qreal, headerSubtitleWidth, P::headerSubtitleWidth)
  QUARNEL_LOOK(qreal, bodySize, P::bodySize)
  QUARNEL_LOOK(QColor, sectionTitleColor, colourOf(P::sectionTitleColor))
  QUARNEL_LOOK(QColor, statusTextColor, colourOf(P::statusTextColor))
  QUARNEL_LOOK(qreal, circleSize, P::circleSize)
  QUARNEL_LOOK(qreal, refreshSize, P::refreshSize)
  QUARNEL_LOOK(qreal, captionSize, P::captionSize)
  QUARNEL_LOOK(qreal, switchWidth, P::switchWidth)
  QUARNEL_LOOK(qreal, switchHeight, P::switchHeight)
  QUARNEL_LOOK(QColor, switchOffFill, colourOf(P::switchOffFill))
  QUARNEL_LOOK(qreal, bannerSpacing, B::spacing)
  QUARNEL_LOOK(qreal, bannerTextSpacing, B::textSpacing)
  QUARNEL_LOOK(qreal, bannerPadding, B::padding)
  QUARNEL_LOOK(qreal, bannerRadius, B::radius)
  QUARNEL_LOOK(qreal, bannerFillOpacity, B::fillOpacity)
  QUARNEL_LOOK(qreal, bannerBorderOpacity, B::borderOpacity)
  QUARNEL_LOOK(qreal, bannerButtonIconSize, B::buttonIconSize)
  QUARNEL_LOOK(qreal, bannerButtonSpacing, B::buttonSpacing)
  QUARNEL_LOOK(qreal, bannerButtonPaddingH, B::buttonPaddingH)
  QUARNEL_LOOK(qreal, bannerButtonPaddingV, B::buttonPaddingV)
  QUARNEL_LOOK(qreal, bannerButtonRadius, B::buttonRadius)
  QUARNEL_LOOK(qreal, bannerButtonFillOpacity, B::buttonFillOpacity)
  QUARNEL_LOOK(qreal, bannerButtonBorderOpacity, B::buttonBorderOpacity)
  QUARNEL_LOOK(QColor, veilDim, colourOf(P::veilDim))
  QUARNEL_LOOK(qreal, dashOn, V::dashOn)
  QUARNEL_LOOK(qreal, dashOff, V::dashOff)
  QUARNEL_LOOK(qreal, marchSpeed, V::marchSpeed)
  QUARNEL_LOOK(qreal, marchFramesPerSecond, V::marchFramesPerSecond)
  QUARNEL_LOOK(qreal, veilScale, V::veilScale)
  QUARNEL_LOOK(qreal, veilBlurRadius, V::blurRadius)
  QUARNEL_LOOK(qreal, veilSaturation, V::saturation)
  QUARNEL_LOOK(qreal, featherRadius, V::featherRadius)
  QUARNEL_LOOK(QColor, focusAccent, colourOf(V::focusAccent))
  QUARNEL_LOOK(QColor, focusGlow, colourOf(V::focusGlow))
  QUARNEL_LOOK(QColor, focusHalo, colourOf(V::focusHalo))
  QUARNEL_LOOK(qreal, focusHaloRadius, V::haloRadius)
  QUARNEL_LOOK(qreal, outlineWidth, V::outlineWidth)
  QUARNEL_LOOK(qreal, outlineOpacity, V::outlineOpacity)
  QUARNEL_LOOK(qreal, outlineGlowOpacity, V::outlineGlowOpacity)
  QUARNEL_LOOK(qreal, outlineGlowRadius, V::outlineGlowRadius)
  QUARNEL_LOOK(qreal, cornerWidth, V::cornerWidth)
  QUARNEL_LOOK(qreal, cornerOpacity, V::cornerOpacity)
  QUARNEL_LOOK(qreal, cornerGlowOpacity, V::cornerGlowOpacity)
  QUARNEL_LOOK(qreal, cornerGlowRadius, V::cornerGlowRadius)
  // The platform picker's choices: {key, text, symbol}.
  QUARNEL_LOOK(QVariantList, platforms, platformChoices())

  // The marching outline's dash phase at `epochMilliseconds` (a JavaScript date's time).
  Q_INVOKABLE qreal marchingPhaseAt(double epochMilliseconds) const {
    // `marchingPhase` is handed seconds counted from the reference date, not from 1970. Dividing
    // by 1000.0 keeps the fraction of a second, without which the dashes would jump once a second.
    // A time 2,500 ms after the reference date gives 2.5, and an earlier time gives a negative
    // number.
    return preview::marchingPhase(epochMilliseconds / 1000.0 - static_cast<double>(base::kReferenceDateUnixSeconds));
  }

 private:
  // Builds a new list on each call from constants alone. Plain maps let QML read an entry's fields
  // by name without another registered type.
  static QVariantList platformChoices() {
    using W = shell::SmallWidgetLooks;
    // iOS comes first, then Android. The keys are literals kept apart from the titles, so
    // rewording a title leaves the key alone. Their case matters in comparisons: "iOS" is mixed
    // case, "android" all lower case.
    return {QVariantMap{{"key", QStringLiteral("iOS")}, {"text", qs(W::iosTitle)}, {"symbol", QStringLiteral("apple.logo")}},
            QVariantMap{{"key", QStringLiteral("android")}, {"text", qs(W::androidTitle)}, {"symbol", QStringLiteral("cpu")}}};
  }
};

// The button words, kept apart from the looks. The failure panel's `retryLine` is a separate
// string in `PreviewLook`, so changing `retry` here leaves it as it is.
struct PreviewTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = preview::PreviewTexts;
  // Being a gadget, this type inherits nothing from QObject, so a property called `disconnect`
  // hides no `QObject::disconnect`.
  QUARNEL_LOOK(QString, retry, qs(T::retry))
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, disconnect, qs(T::disconnect))
};

}  // namespace quarnel::ui::qt
