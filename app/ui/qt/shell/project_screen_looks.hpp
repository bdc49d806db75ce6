// The project screen's looks and the account panel's texts as QML reads them
// (`projectScreen.looks.logoWidth`, `projectScreen.accountTexts.signOut`): typed gadgets, one
// line per look over the Qt-free constant it shows.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/projects/open_project_dialog.hpp"
#include "app/projects/project_manager_view_presentation.hpp"
#include "app/projects/project_screen_texts.hpp"
#include "app/ui/preview/preview_texts.hpp"
#include "app/ui/account/account_panel_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// The components are fractions of one, as fromRgbF expects, so a red of 0.5 is half intensity; the
// opacity becomes the alpha.
inline QColor colourOf(const projects::Color& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.opacity); }

// A look's weight on Qt's 100–900 scale.
constexpr int qtWeightOf(projects::FontWeight weight) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a weight is added.
  switch (weight) {
    case projects::FontWeight::thin: return 100;
    case projects::FontWeight::regular: return 400;
    case projects::FontWeight::medium: return 500;
    case projects::FontWeight::semibold: return 600;
    case projects::FontWeight::bold: return 700;
    case projects::FontWeight::heavy: return 800;
  }
  // Reached only by a value outside the cases above, which then reads as regular. The return also
  // keeps the function complete for every int an enum could hold.
  return 400;
}

// The icon itself decides its glyph colour, so this asks a temporary one on which only isCompact
// is set; every other field keeps its default. The two glyph colours below are thus fixed looks
// and do not follow the state of an icon on screen.
inline QColor glyphColourOf(bool compact) {
  projects::ProjectToolbarIcon icon;
  icon.isCompact = compact;
  return colourOf(icon.glyphColor());
}

// Each line gives the type QML sees, the property name and the expression behind it. The aliases
// only shorten those expressions. A new look needs one more line here, while a changed constant
// needs no edit unless its type changes.
struct ProjectScreenLooks {
  Q_GADGET
  QML_ANONYMOUS
  using P = projects::ProjectManagerViewPresentation;
  using Icon = projects::ProjectToolbarIcon;
  using Loading = projects::ProjectLoadingOverlay;
  using Open = projects::OpenProjectDialog;
  // Some lines below do more than copy. headerMs turns seconds into whole milliseconds, and the
  // added 0.5 makes the cast round: a duration of 0.35 gives 350, even if the product lands just
  // under it, where a bare cast would cut to 349. signInFormScale falls back to 1, which means no
  // scaling, when the transition names no scale. editorTint and openTint dereference an optional
  // tint without a check, so both panels must keep a tint; removing one means changing its line
  // here too.
  QUARNEL_LOOK(QColor, accent, colourOf(projects::kAccentColor))
  QUARNEL_LOOK(QColor, accentLight, colourOf(projects::kAccentLightColor))
  QUARNEL_LOOK(QColor, glow, colourOf(projects::kHoverGlowColor))
  QUARNEL_LOOK(qreal, bodySpacing, P::kBodySpacing)
  QUARNEL_LOOK(qreal, logoWidth, P::kLogoWidth)
  QUARNEL_LOOK(qreal, logoIdleOpacity, P::kLogoIdleOpacity)
  QUARNEL_LOOK(qreal, logoActiveOpacity, P::kLogoActiveOpacity)
  QUARNEL_LOOK(qreal, projectNameSize, P::kProjectNameFont.size)
  QUARNEL_LOOK(int, projectNameWeight, qtWeightOf(P::kProjectNameFont.weight))
  // The header's ease-in-out as the sign-in form comes and goes, scaling from this and fading.
  QUARNEL_LOOK(int, headerMs, static_cast<int>(P::kHeaderAnimation.duration * 1000 + 0.5))
  QUARNEL_LOOK(qreal, signInFormScale, P::kSignInFormTransition.scale.value_or(1))
  QUARNEL_LOOK(qreal, workRowSpacing, P::kWorkRowSpacing)
  QUARNEL_LOOK(qreal, editorRadius, P::kEditorPanel.cornerRadius)
  QUARNEL_LOOK(QColor, editorTint, colourOf(*P::kEditorPanel.tint))
  QUARNEL_LOOK(QString, newProjectTitle, qs(P::kNewProjectTitle))
  QUARNEL_LOOK(QString, newProjectPlaceholder, qs(P::kNewProjectPlaceholder))
  QUARNEL_LOOK(QString, newProjectButton, qs(P::kNewProjectButton))
  QUARNEL_LOOK(qreal, circleDiameter, Icon::circleDiameter)
  QUARNEL_LOOK(qreal, landingIconSize, Icon::landingIconSize)
  QUARNEL_LOOK(qreal, compactIconSize, Icon::compactIconSize)
  QUARNEL_LOOK(QColor, circleTint, colourOf(Icon::kCircleTint))
  QUARNEL_LOOK(QColor, landingGlyphColour, glyphColourOf(false))
  QUARNEL_LOOK(QColor, compactGlyphColour, glyphColourOf(true))
  QUARNEL_LOOK(int, glyphWeight, qtWeightOf(Icon::kGlyphWeight))
  QUARNEL_LOOK(qreal, hoverScale, Icon::kHover.liftScale)
  QUARNEL_LOOK(qreal, hoverIdleOpacity, Icon::kHover.idleOpacity)
  QUARNEL_LOOK(QColor, labelColour, colourOf(Icon::kLabelColor))
  QUARNEL_LOOK(qreal, loadingDimming, Loading::kDimmingOpacity)
  QUARNEL_LOOK(QColor, loadingCardFill, colourOf(Loading::kCardFill))
  QUARNEL_LOOK(QColor, loadingCardStroke, colourOf(Loading::kCardStroke))
  QUARNEL_LOOK(qreal, loadingRadius, Loading::kCornerRadius)
  QUARNEL_LOOK(qreal, loadingTextSize, Loading::kTextFont.size)
  QUARNEL_LOOK(qreal, loadingPaddingX, Loading::kHorizontalPadding)
  QUARNEL_LOOK(qreal, loadingPaddingY, Loading::kVerticalPadding)
  QUARNEL_LOOK(qreal, loadingSpinnerSize, Loading::kSpinnerSize)
  QUARNEL_LOOK(qreal, loadingSpacing, Loading::kCardSpacing)
  QUARNEL_LOOK(QString, openTitle, qs(Open::kTitle))
  QUARNEL_LOOK(QString, openPrompt, qs(Open::kPrompt))
  QUARNEL_LOOK(QString, openCancel, qs(Open::kCancelButton))
  QUARNEL_LOOK(QString, openButton, qs(Open::kOpenButton))
  QUARNEL_LOOK(QString, wordmark, qs(projects::ProjectScreenTexts::wordmark))
  QUARNEL_LOOK(QString, noDevice, qs(preview::PreviewTexts::noDevice))
  QUARNEL_LOOK(qreal, openWidth, Open::kWidth)
  QUARNEL_LOOK(qreal, openHeight, Open::kHeight)
  QUARNEL_LOOK(qreal, openMargin, shell::ThemeLooks::defaultPadding)
  QUARNEL_LOOK(qreal, popoverOffset, P::kPopoverOffset)
  QUARNEL_LOOK(qreal, openRowSpacing, Open::kRowSpacing)
  QUARNEL_LOOK(qreal, openRadius, Open::kPanel.cornerRadius)
  QUARNEL_LOOK(QColor, openTint, colourOf(*Open::kPanel.tint))
};

// Every property has the same name as the constant it shows, so QML and AccountPanelTexts can be
// searched with one word. Renaming a constant breaks the build here, but renaming a property shows
// up only in the QML that reads it.
struct AccountPanelTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = account::AccountPanelTexts;
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, signedInAs, qs(T::signedInAs))
  QUARNEL_LOOK(QString, loadingEmail, qs(T::loadingEmail))
  QUARNEL_LOOK(QString, accountActive, qs(T::accountActive))
  QUARNEL_LOOK(QString, supportTitle, qs(T::supportTitle))
  QUARNEL_LOOK(QString, supportMessage, qs(T::supportMessage))
  QUARNEL_LOOK(QString, agentsTitle, qs(T::agentsTitle))
  QUARNEL_LOOK(QString, agentsMessage, qs(T::agentsMessage))
  QUARNEL_LOOK(QString, configure, qs(T::configure))
  QUARNEL_LOOK(QString, usageTitle, qs(T::usageTitle))
  QUARNEL_LOOK(QString, usageMessage, qs(T::usageMessage))
  QUARNEL_LOOK(QString, viewUsage, qs(T::viewUsage))
  QUARNEL_LOOK(QString, signOut, qs(T::signOut))
};

}  // namespace quarnel::ui::qt
