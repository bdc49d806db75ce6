// The shared components' looks as QML reads them (`ComponentLooks.modal.backdrop`): one gadget
// per looks struct of shell/components.hpp, each property one typed line over the Qt-free
// constant, so the look is declared there once and nothing hand-maps it to names here.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/shell/components.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace looks_detail {
// A ready-mixed white: the opacity becomes the colour's alpha, so QML must not apply it a second
// time. It has to lie between 0 and 1, since QColor::fromRgbF answers an out-of-range alpha with
// an invalid colour instead of clamping it.
inline QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }
inline QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, opacity); }
// The accent without an alpha argument, so fully opaque. ComponentLooks.accent and the spinner's
// primary colour both come from here and cannot drift apart.
inline QColor accent() {
  using A = shell::AccentLooks;
  return QColor::fromRgbF(A::red, A::green, A::blue);
}
inline QColor lightAccent() {
  using A = shell::AccentLooks;
  return QColor::fromRgbF(A::lightRed, A::lightGreen, A::lightBlue);
}
}  // namespace looks_detail

// Backdrop, glass tint and shadow are the same black at three opacities. The panel's size is not
// among these constants because it depends on the window and the content:
// ComponentMeasures::modalPanelSize works it out.
struct ModalLook {
  // A gadget is a plain value without signals, which suits constants that never change.
  // QML_ANONYMOUS keeps QML from creating one by name, so it is reached through ComponentLooks,
  // which holds these structs by value and therefore has to be declared after them.
  Q_GADGET
  QML_ANONYMOUS
  using M = shell::ModalLooks;
  QUARNEL_LOOK(QColor, backdrop, looks_detail::black(M::backdropOpacity))
  QUARNEL_LOOK(qreal, backdropCornerRadius, M::backdropCornerRadius)
  QUARNEL_LOOK(QColor, glassTint, looks_detail::black(M::glassTintOpacity))
  QUARNEL_LOOK(QColor, shadow, looks_detail::black(M::shadowOpacity))
  QUARNEL_LOOK(qreal, shadowRadius, M::shadowRadius)
  QUARNEL_LOOK(qreal, shadowOffsetY, M::shadowOffsetY)
  QUARNEL_LOOK(qreal, enterScale, M::enterScale)
  QUARNEL_LOOK(int, dismissMs, M::dismissMs)
  QUARNEL_LOOK(qreal, headerLeft, M::headerLeft)
  QUARNEL_LOOK(qreal, headerRight, M::headerRight)
  QUARNEL_LOOK(qreal, headerTop, M::headerTop)
  QUARNEL_LOOK(qreal, headerBottom, M::headerBottom)
  QUARNEL_LOOK(QString, closeSymbol, qs(M::closeSymbol))
};

// Only `size` is given here, as the default. The ring's diameter and its stroke widths follow from
// whatever size is really used, through ComponentMeasures::spinnerMeasures.
struct SpinnerLook {
  Q_GADGET
  QML_ANONYMOUS
  using S = shell::SpinnerLooks;
  QUARNEL_LOOK(qreal, size, S::defaultSize)
  QUARNEL_LOOK(QColor, primary, looks_detail::accent())
  QUARNEL_LOOK(QColor, secondary, looks_detail::lightAccent())
  QUARNEL_LOOK(qreal, trackOpacity, S::trackOpacity)
  QUARNEL_LOOK(qreal, arcLength, S::arcLength)
  QUARNEL_LOOK(int, turnMs, S::turnMs)
};

// Both colours are translucent whites, so they lighten what lies behind them. Where two such
// whites overlap they add up: 0.1 over 0.1 covers 1 - 0.9 * 0.9 = 0.19 of the background.
struct SectionCardLook {
  Q_GADGET
  QML_ANONYMOUS
  using C = shell::SectionCardLooks;
  QUARNEL_LOOK(qreal, spacing, C::spacing)
  QUARNEL_LOOK(qreal, inset, C::inset)
  QUARNEL_LOOK(qreal, cornerRadius, C::cornerRadius)
  QUARNEL_LOOK(QColor, fill, looks_detail::white(C::fillOpacity))
  QUARNEL_LOOK(QColor, divider, looks_detail::white(C::dividerOpacity))
};

// What holds for the indicators in general; the kind, position and direction of a single gesture
// come from its row in TouchIndicatorList.
struct TouchLook {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_LOOK(qreal, dotSize, shell::TouchIndicatorLooks::dotSize)
  QUARNEL_LOOK(int, tapPressMs, shell::TouchIndicatorLooks::tapPressMs)
};

// The shadow has two states, each a set of colour, radius and vertical offset, so a change between
// hovered and idle has to move all three together. The glow's fade time comes from a second shell
// struct, while its shape and position follow the pointer through ComponentMeasures::logoGlow.
struct HoverLook {
  Q_GADGET
  QML_ANONYMOUS
  using H = shell::HoverLiftLooks;
  using G = shell::LogoGlowLooks;
  // A bare number, unlike the shadows below, whose opacity is already inside their colour: the
  // user of this one has to apply it.
  QUARNEL_LOOK(qreal, highlightOpacity, H::highlightOpacity)
  QUARNEL_LOOK(QColor, shadow, looks_detail::black(H::shadowOpacity))
  QUARNEL_LOOK(qreal, shadowRadius, H::shadowRadius)
  QUARNEL_LOOK(qreal, shadowOffsetY, H::shadowOffsetY)
  QUARNEL_LOOK(QColor, idleShadow, looks_detail::black(H::idleShadowOpacity))
  QUARNEL_LOOK(qreal, idleShadowRadius, H::idleShadowRadius)
  QUARNEL_LOOK(qreal, idleShadowOffsetY, H::idleShadowOffsetY)
  QUARNEL_LOOK(int, glowFadeMs, G::fadeMs)
};

// Fill and edge carry their own alpha, so an extra item opacity would fade them twice: an edge of
// 0.2 under an opacity of 0.5 shows at 0.1.
struct InputFieldLook {
  Q_GADGET
  QML_ANONYMOUS
  using I = shell::InputFieldLooks;
  QUARNEL_LOOK(qreal, padX, I::padX)
  QUARNEL_LOOK(qreal, padY, I::padY)
  QUARNEL_LOOK(qreal, cornerRadius, I::cornerRadius)
  QUARNEL_LOOK(qreal, edgeWidth, I::edgeWidth)
  QUARNEL_LOOK(QColor, fill, looks_detail::white(I::fillOpacity))
  QUARNEL_LOOK(QColor, edge, looks_detail::white(I::edgeOpacity))
};

// The size is fixed by constants here, not worked out from the content as for the modal panel.
// Cancel is the only text supplied; other wording has to come from the dialog's user.
struct NameDialogLook {
  Q_GADGET
  QML_ANONYMOUS
  using N = shell::NameDialogLooks;
  QUARNEL_LOOK(qreal, width, N::width)
  QUARNEL_LOOK(qreal, height, N::height)
  QUARNEL_LOOK(qreal, spacing, N::spacing)
  QUARNEL_LOOK(qreal, padding, N::padding)
  QUARNEL_LOOK(qreal, cornerRadius, N::cornerRadius)
  QUARNEL_LOOK(QColor, tint, looks_detail::black(N::tintOpacity))
  QUARNEL_LOOK(QString, cancelTitle, qs(N::cancelTitle))
};

// Panel, list and row each have their own corner radius, so changing one leaves the others as they
// are. The cancel title is read from this panel's own constant, not from NameDialogLook.
struct FolderPanelLook {
  Q_GADGET
  QML_ANONYMOUS
  using F = shell::FolderPanelLooks;
  QUARNEL_LOOK(qreal, width, F::width)
  QUARNEL_LOOK(qreal, height, F::height)
  QUARNEL_LOOK(qreal, padding, F::padding)
  QUARNEL_LOOK(qreal, spacing, F::spacing)
  QUARNEL_LOOK(qreal, cornerRadius, F::cornerRadius)
  QUARNEL_LOOK(qreal, rowHeight, F::rowHeight)
  QUARNEL_LOOK(qreal, rowCornerRadius, F::rowCornerRadius)
  QUARNEL_LOOK(qreal, listCornerRadius, F::listCornerRadius)
  QUARNEL_LOOK(QColor, listFill, looks_detail::white(F::listFillOpacity))
  QUARNEL_LOOK(QColor, hover, looks_detail::white(F::hoverOpacity))
  QUARNEL_LOOK(QString, folderSymbol, qs(F::folderSymbol))
  QUARNEL_LOOK(QString, upSymbol, qs(F::upSymbol))
  QUARNEL_LOOK(QString, newFolderTitle, qs(F::newFolderTitle))
  QUARNEL_LOOK(QString, newFolderPlaceholder, qs(F::newFolderPlaceholder))
  QUARNEL_LOOK(QString, cancelTitle, qs(F::cancelTitle))
};

// The failure colours take the channels of the theme's red and add their own opacity, so they
// follow a change of that red. The ribbon's fill is not here because it depends on the
// environment: ComponentMeasures::envRibbon returns it. `ackMs` turns seconds into whole
// milliseconds by cutting off the fraction: 1.5 becomes 1500, but 1.005 becomes 1004, as its
// product falls just below 1005.
struct SmallWidgetLook {
  Q_GADGET
  QML_ANONYMOUS
  using W = shell::SmallWidgetLooks;
  // The badge and tile opacities stay numbers, without a colour of their own, so QML has to
  // combine them with the colour it draws in.
  QUARNEL_LOOK(qreal, badgePadX, W::badgePadX)
  QUARNEL_LOOK(qreal, badgePadY, W::badgePadY)
  QUARNEL_LOOK(qreal, badgeFillOpacity, W::badgeFillOpacity)
  QUARNEL_LOOK(qreal, badgeEdgeOpacity, W::badgeEdgeOpacity)
  QUARNEL_LOOK(qreal, tileSize, W::tileSize)
  QUARNEL_LOOK(qreal, tileIconSize, W::tileIconSize)
  QUARNEL_LOOK(qreal, tileCornerRadius, W::tileCornerRadius)
  QUARNEL_LOOK(qreal, tileFillOpacity, W::tileFillOpacity)
  QUARNEL_LOOK(qreal, tileEdgeOpacity, W::tileEdgeOpacity)
  QUARNEL_LOOK(qreal, failureSpacing, W::failureSpacing)
  QUARNEL_LOOK(QColor, failureIcon, colourOf(shell::Rgba{shell::ThemeLooks::red.red, shell::ThemeLooks::red.green, shell::ThemeLooks::red.blue, W::failureIconOpacity}))
  QUARNEL_LOOK(QColor, failureText, colourOf(shell::Rgba{shell::ThemeLooks::red.red, shell::ThemeLooks::red.green, shell::ThemeLooks::red.blue, W::failureTextOpacity}))
  QUARNEL_LOOK(QString, failureSymbol, qs(W::failureSymbol))
  QUARNEL_LOOK(qreal, ribbonSpacing, W::ribbonSpacing)
  QUARNEL_LOOK(qreal, ribbonPadY, W::ribbonPadY)
  QUARNEL_LOOK(qreal, ribbonFontSize, W::ribbonFontSize)
  QUARNEL_LOOK(qreal, ribbonBadgePadX, W::ribbonBadgePadX)
  QUARNEL_LOOK(qreal, ribbonBadgePadY, W::ribbonBadgePadY)
  QUARNEL_LOOK(qreal, ribbonBadgeRadius, W::ribbonBadgeRadius)
  QUARNEL_LOOK(QColor, ribbonBadgeFill, looks_detail::black(W::ribbonBadgeOpacity))
  QUARNEL_LOOK(QColor, ribbonText, looks_detail::white(W::ribbonTextOpacity))
  QUARNEL_LOOK(QString, ackTitle, qs(W::ackTitle))
  QUARNEL_LOOK(int, ackMs, static_cast<int>(W::ackSeconds * 1000))
  QUARNEL_LOOK(QString, allPlatformsTitle, qs(W::allPlatformsTitle))
  QUARNEL_LOOK(QString, iosTitle, qs(W::iosTitle))
  QUARNEL_LOOK(QString, androidTitle, qs(W::androidTitle))
};

// Constants, like `Theme`, so a QML singleton: every component binds them without being handed a
// model for it.
class ComponentLooks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  QUARNEL_LOOK(QColor, accent, looks_detail::accent())
  QUARNEL_LOOK(ModalLook, modal, {})
  QUARNEL_LOOK(SpinnerLook, spinner, {})
  QUARNEL_LOOK(SectionCardLook, card, {})
  QUARNEL_LOOK(TouchLook, touch, {})
  QUARNEL_LOOK(HoverLook, hover, {})
  QUARNEL_LOOK(InputFieldLook, inputField, {})
  QUARNEL_LOOK(NameDialogLook, nameDialog, {})
  QUARNEL_LOOK(FolderPanelLook, folderPanel, {})
  QUARNEL_LOOK(SmallWidgetLook, widgets, {})
};

}  // namespace quarnel::ui::qt
