// The authoring popover's, panels' and reasoning tile's looks as QML reads them: typed gadgets,
// one line per look over the Qt-free constant (app/ui/authoring/authoring_looks.hpp).
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/authoring/authoring_looks.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace authoring_looks_detail {
// AuthoringRgb carries no alpha, so the result is opaque, and translucent looks travel as separate
// opacity numbers such as fillOpacity. fromRgbF reads each channel as a fraction from 0 to 1, not
// 0 to 255: red 1, green 0.5, blue 0 is a full red with half green. It is inline because every
// source file that includes this header gets its own copy of the definition.
inline QColor colour(ui::authoring::AuthoringRgb rgb) { return QColor::fromRgbF(rgb.red, rgb.green, rgb.blue); }
}  // namespace authoring_looks_detail

// Only the fixed parts of the button are here. Its help text depends on how many sessions are
// under way, so that comes from AuthoringModel::buttonHelp instead. In each look line the first
// argument is the property's type, the second the name QML reads, and the third the constant
// behind it; strings pass through qs to become QString.
struct AuthorButtonLook {
  // A gadget is a plain value with no signals, so a QML binding can read a property but is never
  // told of a change. That fits here because the values are constants. QML_ANONYMOUS lets QML use
  // the type through a property while giving it no name to create one by.
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_LOOK(QString, symbol, qs(ui::authoring::AuthorButtonLooks::symbol))
  QUARNEL_LOOK(QString, title, qs(ui::authoring::AuthorButtonLooks::title))
  QUARNEL_LOOK(qreal, spacing, ui::authoring::AuthorButtonLooks::spacing)
  QUARNEL_LOOK(qreal, padX, ui::authoring::AuthorButtonLooks::padX)
  QUARNEL_LOOK(qreal, padY, ui::authoring::AuthorButtonLooks::padY)
  QUARNEL_LOOK(qreal, cornerRadius, ui::authoring::AuthorButtonLooks::cornerRadius)
  QUARNEL_LOOK(qreal, fillOpacity, ui::authoring::AuthorButtonLooks::fillOpacity)
  QUARNEL_LOOK(qreal, outlineWidth, ui::authoring::AuthorButtonLooks::outlineWidth)
};

// The wording here does not vary with state: title, instruction, placeholder, explanation and
// button titles. What does vary, such as the prompt and the startup error, reaches QML through
// AuthoringModel's own signals.
struct AuthoringPopoverLook {
  Q_GADGET
  QML_ANONYMOUS
  using P = ui::authoring::AuthoringPopoverLooks;
  // The alias is local to the struct, so each gadget can shorten its own constants class without
  // clashing with the others. QML finds these properties by name at run time, so renaming one here
  // means renaming it in the QML that reads it; the C++ build alone does not show a missed use.
  QUARNEL_LOOK(qreal, spacing, P::spacing)
  QUARNEL_LOOK(qreal, minWidth, P::minWidth)
  QUARNEL_LOOK(qreal, idealWidth, P::idealWidth)
  QUARNEL_LOOK(qreal, minHeight, P::minHeight)
  QUARNEL_LOOK(QString, headerSymbol, qs(P::headerSymbol))
  QUARNEL_LOOK(QString, title, qs(P::title))
  QUARNEL_LOOK(QString, instruction, qs(P::instruction))
  QUARNEL_LOOK(QString, placeholder, qs(P::placeholder))
  QUARNEL_LOOK(qreal, promptFontSize, P::promptFontSize)
  QUARNEL_LOOK(qreal, placeholderOpacity, P::placeholderOpacity)
  QUARNEL_LOOK(qreal, placeholderPadding, P::placeholderPadding)
  QUARNEL_LOOK(qreal, editorPadding, P::editorPadding)
  QUARNEL_LOOK(qreal, editorFillOpacity, P::editorFillOpacity)
  QUARNEL_LOOK(qreal, editorEdgeOpacity, P::editorEdgeOpacity)
  QUARNEL_LOOK(qreal, editorCornerRadius, P::editorCornerRadius)
  QUARNEL_LOOK(qreal, editorMinHeight, P::editorMinHeight)
  QUARNEL_LOOK(qreal, editorIdealHeight, P::editorIdealHeight)
  QUARNEL_LOOK(qreal, editorMaxHeight, P::editorMaxHeight)
  QUARNEL_LOOK(QString, explanation, qs(P::explanation))
  QUARNEL_LOOK(QString, errorSymbol, qs(P::errorSymbol))
  QUARNEL_LOOK(qreal, errorSpacing, P::errorSpacing)
  QUARNEL_LOOK(qreal, errorIconOpacity, P::errorIconOpacity)
  QUARNEL_LOOK(qreal, progressSpacing, P::progressSpacing)
  QUARNEL_LOOK(qreal, spinnerSize, P::spinnerSize)
  QUARNEL_LOOK(QString, progressText, qs(P::progressText))
  QUARNEL_LOOK(QString, cancelTitle, qs(P::cancelTitle))
  QUARNEL_LOOK(QString, startTitle, qs(P::startTitle))
};

// Its spinnerSize is read from AuthoringPanelLooks, while the popover and the reasoning tile read
// theirs from their own classes, so a spinner is resized per place.
struct AuthoringPanelLook {
  Q_GADGET
  QML_ANONYMOUS
  using Panel = ui::authoring::AuthoringPanelLooks;
  QUARNEL_LOOK(qreal, padX, Panel::padX)
  QUARNEL_LOOK(qreal, padY, Panel::padY)
  QUARNEL_LOOK(qreal, cornerRadius, Panel::cornerRadius)
  QUARNEL_LOOK(qreal, fillOpacity, Panel::fillOpacity)
  QUARNEL_LOOK(qreal, edgeOpacity, Panel::edgeOpacity)
  QUARNEL_LOOK(qreal, spinnerSize, Panel::spinnerSize)
  QUARNEL_LOOK(qreal, overlayPadX, Panel::overlayPadX)
  QUARNEL_LOOK(qreal, overlayPadTop, Panel::overlayPadTop)
};

// The stop button's symbol and help are fixed and stand here. The pause button's symbol and help,
// and the status symbol, change with the session's flags, so AuthoringSessionModel works them out.
// activityMaxLines is a count of lines, though it is carried as qreal like the sizes around it.
struct AuthoringHudLook {
  Q_GADGET
  QML_ANONYMOUS
  using Hud = ui::authoring::AuthoringHudLooks;
  QUARNEL_LOOK(qreal, spacing, Hud::spacing)
  QUARNEL_LOOK(qreal, iconSize, Hud::iconSize)
  QUARNEL_LOOK(qreal, iconTopPad, Hud::iconTopPad)
  QUARNEL_LOOK(qreal, textSpacing, Hud::textSpacing)
  QUARNEL_LOOK(qreal, buttonSpacing, Hud::buttonSpacing)
  QUARNEL_LOOK(qreal, goalFontSize, Hud::goalFontSize)
  QUARNEL_LOOK(qreal, goalOpacity, Hud::goalOpacity)
  QUARNEL_LOOK(qreal, activityFontSize, Hud::activityFontSize)
  QUARNEL_LOOK(qreal, activityOpacity, Hud::activityOpacity)
  QUARNEL_LOOK(qreal, activityMaxLines, Hud::activityMaxLines)
  QUARNEL_LOOK(qreal, buttonFontSize, Hud::buttonFontSize)
  QUARNEL_LOOK(qreal, buttonPadX, Hud::buttonPadX)
  QUARNEL_LOOK(qreal, buttonPadY, Hud::buttonPadY)
  QUARNEL_LOOK(qreal, buttonCornerRadius, Hud::buttonCornerRadius)
  QUARNEL_LOOK(qreal, buttonFillOpacity, Hud::buttonFillOpacity)
  QUARNEL_LOOK(qreal, buttonPressedFillOpacity, Hud::buttonPressedFillOpacity)
  QUARNEL_LOOK(qreal, buttonPressedOpacity, Hud::buttonPressedOpacity)
  QUARNEL_LOOK(qreal, pauseTintOpacity, Hud::pauseTintOpacity)
  QUARNEL_LOOK(qreal, stopTintOpacity, Hud::stopTintOpacity)
  QUARNEL_LOOK(qreal, statusIconOpacity, Hud::statusIconOpacity)
  QUARNEL_LOOK(QString, stopSymbol, qs(Hud::stopSymbol))
  QUARNEL_LOOK(QString, stopHelp, qs(Hud::stopHelp))
};

// The title, the build line and the connection row's symbol and tint are not looks:
// AuthoringSessionModel supplies them as the session moves. Only buildSymbol and cancelSymbol are
// fixed.
struct SetupBannerLook {
  Q_GADGET
  QML_ANONYMOUS
  using Banner = ui::authoring::SetupBannerLooks;
  QUARNEL_LOOK(qreal, spacing, Banner::spacing)
  QUARNEL_LOOK(qreal, titleSpacing, Banner::titleSpacing)
  QUARNEL_LOOK(qreal, rowSpacing, Banner::rowSpacing)
  QUARNEL_LOOK(qreal, titleFontSize, Banner::titleFontSize)
  QUARNEL_LOOK(qreal, lineFontSize, Banner::lineFontSize)
  QUARNEL_LOOK(qreal, lineOpacity, Banner::lineOpacity)
  QUARNEL_LOOK(qreal, symbolSize, Banner::symbolSize)
  QUARNEL_LOOK(qreal, symbolTopPad, Banner::symbolTopPad)
  QUARNEL_LOOK(qreal, lineMaxLines, Banner::lineMaxLines)
  QUARNEL_LOOK(QString, cancelHelp, qs(Banner::cancelHelp))
  QUARNEL_LOOK(QString, cancelSymbol, qs(Banner::cancelSymbol))
  QUARNEL_LOOK(qreal, cancelOpacity, Banner::cancelOpacity)
  QUARNEL_LOOK(QString, buildSymbol, qs(Banner::buildSymbol))
  QUARNEL_LOOK(qreal, buildSymbolOpacity, Banner::buildSymbolOpacity)
};

// The fill is the one look here not taken from ReasoningTileLooks: it comes from the shared
// AuthoringColours and needs the conversion to QColor. promptAnimationMs is a duration among
// lengths, so it must not be scaled along with them.
struct ReasoningTileLook {
  Q_GADGET
  QML_ANONYMOUS
  using Tile = ui::authoring::ReasoningTileLooks;
  QUARNEL_LOOK(qreal, spacing, Tile::spacing)
  QUARNEL_LOOK(qreal, inset, Tile::inset)
  QUARNEL_LOOK(qreal, minHeight, Tile::minHeight)
  QUARNEL_LOOK(qreal, cornerRadius, Tile::cornerRadius)
  QUARNEL_LOOK(qreal, edgeWidth, Tile::edgeWidth)
  QUARNEL_LOOK(qreal, headerSpacing, Tile::headerSpacing)
  QUARNEL_LOOK(qreal, spinnerSize, Tile::spinnerSize)
  QUARNEL_LOOK(qreal, iconSize, Tile::iconSize)
  QUARNEL_LOOK(qreal, titleFontSize, Tile::titleFontSize)
  QUARNEL_LOOK(qreal, bodyFontSize, Tile::bodyFontSize)
  QUARNEL_LOOK(qreal, bodyOpacity, Tile::bodyOpacity)
  QUARNEL_LOOK(qreal, promptAnimationMs, Tile::promptAnimationMs)
  QUARNEL_LOOK(QColor, fill, authoring_looks_detail::colour(ui::authoring::AuthoringColours::tileFill))
  QUARNEL_LOOK(QString, observedSymbol, qs(Tile::observedSymbol))
};

// Covers the frame around the notes only; the goal names and reasons shown inside it are the list
// AuthoringModel builds when a session finishes.
struct SessionEndLook {
  Q_GADGET
  QML_ANONYMOUS
  using End = ui::authoring::SessionEndLooks;
  QUARNEL_LOOK(qreal, width, End::width)
  QUARNEL_LOOK(qreal, spacing, End::spacing)
  QUARNEL_LOOK(qreal, noteSpacing, End::noteSpacing)
  QUARNEL_LOOK(qreal, gap, End::gap)
  QUARNEL_LOOK(QString, symbol, qs(End::symbol))
  QUARNEL_LOOK(qreal, symbolOpacity, End::symbolOpacity)
  QUARNEL_LOOK(QString, closeSymbol, qs(End::closeSymbol))
  QUARNEL_LOOK(QString, closeHelp, qs(End::closeHelp))
};

struct AuthoringLook {
  // The nested types below are written with their full namespace because moc records a property's
  // type as the text it is given, and a shortened name may not match the registered type. Their {}
  // is enough, since each gadget brings its own constants.
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_LOOK(QColor, accent, authoring_looks_detail::colour(ui::authoring::AuthoringColours::accent))
  QUARNEL_LOOK(QColor, lightAccent, authoring_looks_detail::colour(ui::authoring::AuthoringColours::lightAccent))
  QUARNEL_LOOK(QColor, windowFill, authoring_looks_detail::colour(ui::authoring::AuthoringColours::windowFill))
  QUARNEL_LOOK(quarnel::ui::qt::AuthorButtonLook, button, {})
  QUARNEL_LOOK(quarnel::ui::qt::AuthoringPopoverLook, popover, {})
  QUARNEL_LOOK(quarnel::ui::qt::AuthoringPanelLook, panel, {})
  QUARNEL_LOOK(quarnel::ui::qt::AuthoringHudLook, hud, {})
  QUARNEL_LOOK(quarnel::ui::qt::SetupBannerLook, banner, {})
  QUARNEL_LOOK(quarnel::ui::qt::ReasoningTileLook, tile, {})
  QUARNEL_LOOK(quarnel::ui::qt::SessionEndLook, endNotes, {})
};

}  // namespace quarnel::ui::qt
