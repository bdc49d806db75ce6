// The editor screen's looks: every size, colour, duration and text its QML draws, once, so the
// views bind to these values and the snapshot checks sample the same geometry.
#pragma once

#include <string>
#include <string_view>

#include "app/shell/theme.hpp"

namespace quarnel::ui::editor {

// sRGB components with an opacity.
struct Rgba {
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;
};

// One of the window's named colours (the dark appearance's system colours) at `opacity`.
constexpr Rgba themed(shell::Rgba colour, double opacity) { return {colour.red, colour.green, colour.blue, opacity}; }

struct EditorLooks {
  // The main row.
  double rowPadding = 12;
  double columnWidth = 300;
  // The main row's columns, the side columns among them: the platform's default spacing.
  double columnSpacing = shell::ThemeLooks::defaultSpacing;
  // The tests' strip: its columns apart and the padding around them.
  double stripSpacing = 20;
  double stripPadding = shell::ThemeLooks::defaultPadding;
  double toolboxExpandedWidth = 280;
  double toolboxCompactWidth = 160;
  double toolboxSwitchSeconds = 0.28;
  double toolboxFadeHeight = 12;
  double runHideSeconds = 0.3;
  double sideColumnSeconds = 0.25;
  double testListRadius = 20;
  double suiteBarSpacing = 12;
  double suiteBarMargin = 10;

  // Toolbox tiles (resting): compact squares, expanded rows.
  double compactTileSize = 60;
  double expandedTileHeight = 64;  // the least an expanded tile is high
  double tileRadius = 8;
  double tileSpacing = 8;           // the compact grid's columns and rows
  double expandedTileSpacing = 20;  // the expanded stack's tiles
  // The compact switch's symbol in the header.
  double compactSwitchSize = 13;
  // The search row: its backdrop and the insets inside and around it.
  Rgba searchFill{0, 0, 0, 0.3};
  double searchRadius = 8, searchPadX = 12, searchPadY = 8, searchMarginX = 12, searchMarginBottom = 12;
  Rgba restingFill{1, 1, 1, 0.06};
  Rgba restingStroke{1, 1, 1, 0.08};
  double tileMinimumBrightness = 0.6;
  std::string_view tileHelp = "Drag & Drop into test";
  std::string_view toolboxTitle = "Toolbox";
  std::string_view searchPlaceholderExpanded = "Search interactions...";
  std::string_view searchPlaceholderCompact = "Search…";
  // The compact switch's tooltip, by the mode it would leave.
  std::string_view compactSwitchHelpExpanded = "Narrow toolbox to make room for tests";
  std::string_view compactSwitchHelpCompact = "Expand toolbox";
  std::string_view noToolboxMatch = "No interactions found";
  std::string_view noToolboxMatchHint = "Try a different search term";
  double compactGhostInset = 32;  // a compact tile's ghost: the expanded width less this

  // The toolbox's USER DEFINED section: its heading between two rules, the "Project only"
  // switch, the note when the switch hides every match, and one tile per template.
  std::string_view userDefinedHeading = "USER DEFINED";
  double userDefinedSpacing = 12;
  double userDefinedSectionGap = 20;  // between the built-in tiles and the section
  double userDefinedHeadingSize = 12;
  double userDefinedHeadingSpacing = shell::ThemeLooks::defaultSpacing;  // the rules and the heading: the platform's default spacing
  Rgba userDefinedRule = themed(shell::ThemeLooks::gray, 0.5);
  std::string_view projectOnlyLabel = "Project only";
  double projectOnlyLabelSize = 11;
  Rgba projectOnlyTint{0.133, 0.827, 0.933, 1};
  std::string_view projectOnlyHelp =
      "Show only this project's reusable steps plus app-agnostic ones. Turn off to browse every project's UDIs.";
  std::string_view projectOnlyNoteBefore = "None for this project \u2014 ";
  std::string_view projectOnlyNoteAfter = " in other projects. Turn off \u201cProject only\u201d to show all.";
  double projectOnlyNoteSize = 11;
  std::string_view templateTileSymbol = "square.stack.3d.up";
  double templateTileSymbolSize = 17;
  double templateTileTextSize = 13;
  double templateTileSpacing = 8;
  double templateTileMinHeight = 64;
  double templateTilePaddingExpanded = 14;
  double templateTilePaddingCompact = 10;
  double templateTileMinimumScale = 0.8;
  // An expanded built-in tile's title: its size, and the least it shrinks to on its one line.
  double tileTitleSize = 13;
  double tileTitleMinimumScale = 0.8;
  double tileTitlePaddingX = 14;
  // The platform's default margin: around the toolbox's header and body, and around a step
  // editor's rows and again around the sheet's content (step_editor.hpp reads it from here).
  double defaultMargin = shell::ThemeLooks::defaultPadding;

  // Test column and its header.
  double headerPaddingX = 12;
  double headerPaddingY = 10;
  double headerRadius = 10;
  Rgba descriptionPopoverFill{0.16, 0.17, 0.2, 1};  // the test description's popover
  double rowSpacing = 12;
  // A step row that comes in grows from this size at its top; a scaffold step leaves shrinking to it.
  double rowEntryScale = 0.85;
  // How far past its ends a test's list keeps its rows built: all of them, as the column
  // scrolls the list and a drag hit-tests every row.
  double builtRowsBuffer = 100000;
  // An edit column's steps, its empty state and its Cancel and Save.
  double editRowSpacing = 12;
  // The steps' stack stands the platform's standard padding inside the list on every side.
  double editListInset = shell::ThemeLooks::defaultPadding;
  double editEmptySymbolSize = 40;
  double editEmptySpacing = 16;
  double editEmptyMargin = 40;
  double editEmptyHintOpacity = 0.7;
  // The header and the footer take the platform's standard padding on every side.
  double editHeaderPadding = shell::ThemeLooks::defaultPadding;
  double editHeaderSpacing = 4;
  double editFooterPadding = shell::ThemeLooks::defaultPadding;
  double editFooterSpacing = 16;
  // The scroll area's content: its 1-point "top" anchor, then 10 points, then the steps (or
  // the placeholder); the steps' list stands the platform's default padding inside it.
  double topAnchorSize = 1;
  double topAnchorGap = 10;
  double stepListMinimumHeight = 300;
  double stepListRadius = 20;
  Rgba stepListStroke = themed(shell::ThemeLooks::gray, 0.2);
  // The panel under a test's header: the glass panel's flat fill where the editor draws no glass.
  Rgba stepPanelFill{0, 0, 0, 0.4};
  // The header's shade: black at 70 % down to 70 % of its height, then fading out 20 points
  // below the header, behind the top of the panel.
  Rgba headerShade{0, 0, 0, 0.7};
  double headerShadeSolidShare = 0.7, headerShadeOverhang = 20;
  double childIndent = 26;
  double runButtonSize = 26;
  // Run in the system green, Stop in the system red.
  Rgba runColor = themed(shell::ThemeLooks::green, 1);
  Rgba stopColor = themed(shell::ThemeLooks::red, 1);

  // Step card.
  double cardRadius = 8;
  double cardPaddingTop = 8;
  double cardPaddingX = 12;
  double cardPaddingBottom = 12;
  double cardTitleSize = 12;
  double cardDescriptionSize = 14;
  double cardSpacing = 10;
  Rgba cardRimTop{1, 1, 1, 0.28};
  Rgba cardRimBottom{1, 1, 1, 0.06};
  // The card's corner buttons: opening a referenced test, editing a user defined step.
  Rgba openReferencedFill{0, 0, 0, 0.22};
  Rgba editUserDefinedFill{0, 0, 0, 0.35};
  double glowRadius = 9;
  // The glow's shadow, still and at the height of a pulse.
  double glowStillOpacity = 0.6, glowPulseOpacity = 1;
  // The title's shadow: blurred by one point, one point below it.
  Rgba cardTitleShadow{0, 0, 0, 0.6};
  double cardTitleShadowRadius = 1;
  double cardTitleShadowOffsetY = 1;
  // A healing round's reasoning card, in place of a step card.
  Rgba healingCardFill{0.17, 0.17, 0.17, 1};
  double glowPulseSeconds = 1.5;
  std::string_view waitToLoadTitleInTest = "WAIT";
  std::string_view emptyPromptInTest = "**Double-click** to edit";
  std::string_view emptyPromptOfTile = "**Drag & Drop** into test";

  // Run states' glow colours (none for a step that has not run).
  Rgba runningGlow{1, 1, 1, 1};
  Rgba successGlow = themed(shell::ThemeLooks::green, 1);
  Rgba warningGlow = themed(shell::ThemeLooks::yellow, 1);
  Rgba failedGlow = themed(shell::ThemeLooks::red, 1);

  // Branch badge and failure footer.
  std::string_view branchBadgeText = "⬤";
  double branchBadgeScale = 0.9;
  Rgba branchSucceeded = themed(shell::ThemeLooks::green, 0.95);
  Rgba branchFailed = themed(shell::ThemeLooks::red, 0.95);
  // The gap between a step's card and the footer or healing strip under it.
  double footerGap = 6;
  double footerRadius = 8;
  double footerPaddingX = 10;
  double footerPaddingY = 8;
  double footerTextSize = 12;
  double footerIconFrame = 16;
  Rgba footerFill = themed(shell::ThemeLooks::red, 0.08);
  Rgba footerStroke = themed(shell::ThemeLooks::red, 0.25);
  Rgba footerText = themed(shell::ThemeLooks::red, 0.95);
  Rgba footerIcon = themed(shell::ThemeLooks::red, 0.85);

  // Empty states.
  double placeholderWidth = 300;
  double placeholderMinimumHeight = 300;
  Rgba placeholderFill{0, 0, 0, 0.15};
  Rgba placeholderStroke = themed(shell::ThemeLooks::gray, 0.2);
  // The large create button: its circle lit from the top leading corner to the bottom trailing
  // one, its symbol brighter at the top than at the bottom.
  Rgba createCircleTop{1, 1, 1, 0.08};
  Rgba createCircleBottom{1, 1, 1, 0.03};
  Rgba createSymbolTop{1, 1, 1, 0.6};
  Rgba createSymbolBottom{1, 1, 1, 0.3};
  std::string_view noTestsTitle = "No Tests Yet";
  std::string_view noTestsHint = "Click + to add a new test";
  std::string_view noTestsOr = "or";
  std::string_view addTestHelp = "Add a new test";
  std::string_view addTestSymbol = "plus.circle";
  double addTestSymbolSize = 25;
  double addTestFrame = 30;
  // The new-test sheet.
  std::string_view newTestTitle = "Test name";
  std::string_view newTestPlaceholder = "Enter test name";
  std::string_view newTestButton = "Create";
  // The chip of a run-test step whose reference closes a cycle, and its popover.
  std::string_view cycleSymbol = "exclamationmark.triangle.fill";
  double cycleSymbolSize = 13;
  double cyclePadding = 6;
  double cycleRadius = 6;
  Rgba cycleChipFill{0, 0, 0, 0.22};
  std::string_view cycleTitle = "Cycle detected";
  std::string_view cycleNote = "This is allowed, but running may loop or fail depending on branch outcomes.";
  double cyclePopoverWidth = 360;
  double cyclePopoverSpacing = 10;
  Rgba emptyColumnFill{0, 0, 0, 0.3};
  Rgba emptyColumnStroke{1, 1, 1, 0.2};
  Rgba emptyColumnTargeted{1, 1, 1, 0.65};
  double emptyColumnTargetSeconds = 0.12;
  std::string_view emptyColumnText = "Drop interactions here to begin";
  std::string_view noResultsText = "No tests found";
  std::string_view noResultsSuiteHint = "Try selecting \"All\" or a different suite";
  std::string_view clearFilters = "Clear filters";
  double noResultsRadius = 12;
  Rgba noResultsStroke{1, 1, 1, 0.1};

  // Drag ghost and the gap the drop would open.
  double ghostOpacity = 0.92;
  double ghostScale = 1.05;
  // Two shadows under the lifted tile, far and near, and the rim of each child card fanned
  // out behind it.
  Rgba ghostFarShadow{0, 0, 0, 0.55};
  Rgba ghostNearShadow{0, 0, 0, 0.25};
  Rgba ghostFanStroke{1, 1, 1, 0.22};
  double dropMoveSeconds = 0.18;
  // How long the rows keep a drag end's spring (its drop's or its cancel's) after the drag ends:
  // the slower of the two settles within it.
  double dragEndSettleSeconds = 1;
  std::string_view removalSymbol = "trash.circle.fill";
  double removalBadgeSize = 80;       // the symbol's frame
  double removalDiscSize = 100;       // the dark disc behind it
  Rgba removalDiscFill{0, 0, 0, 0.55};
  Rgba removalRing = themed(shell::ThemeLooks::gray, 0.5);
  double removalRingWidth = 2;

  // The suite row over the columns and the toolbar under them with the search and status filter.
  double suiteRowPaddingTop = 10;
  double suiteRowPaddingBottom = 8;
  double suiteTabSpacing = 8;
  // The tab bar's own padding around each of its rows; the second row has none at its top.
  double suiteBarRowPaddingX = 12;
  double suiteBarRowPaddingY = 8;
  double suiteTabPaddingX = 14;
  double suiteTabPaddingY = 8;
  double suiteTabRadius = 10;
  double suiteTabTextSize = 13;
  double suiteTabDotSize = 10;
  // A tab's count in its pill, and the chevron of a suite with sub-suites.
  double suiteCountTextSize = 12;
  double suiteCountPaddingX = 6;
  double suiteCountPaddingY = 2;
  double suiteCountRadius = 8;
  double suiteChevronSize = 9;
  double suiteChevronOpacity = 0.7;
  double toolbarSpacing = 12;
  double toolbarPaddingTop = 8;
  double toolbarPadding = 10;  // leading, bottom and trailing
  double toolbarDividerHeight = 24;
  double filterBarSpacing = 10;
  double searchFieldMinimumWidth = 150;
  double searchFieldMaximumWidth = 250;
  double filterControlRadius = 8;
  double filterPaddingX = 10;
  double filterPaddingY = 6;
  double filterBadgeRadius = 10;
  double filterPopoverMinimumWidth = 400;
  double filterPopoverPadding = 20;
  double filterPopoverSpacing = 16;
  double filterChipMinimumWidth = 60;
  double filterTextSize = 13;
  std::string_view filtersTitle = "Filters";
  std::string_view statusHeading = "Status";
  std::string_view clearFilterButton = "Clear";
  std::string_view clearAllFilters = "Clear All";
  double clearFiltersRadius = 6;

  // The buttons of the toolbar that open panels: the analytics of the listed tests and a new
  // suite.
  std::string_view aggregateAnalyticsSymbol = "chart.xyaxis.line";
  double aggregateAnalyticsSize = 25;
  double aggregateAnalyticsFrame = 30;
  std::string_view aggregateAnalyticsHelp = "View analytics for filtered tests";
  double disabledOpacity = 0.5;
  std::string_view addSuiteSymbol = "folder.badge.plus";
  double addSuiteSymbolSize = 14;
  std::string_view addSuiteTitle = "Suite";
  double addSuiteTextSize = 12;
  double addSuiteSpacing = 4;
  Rgba addSuiteForeground{1, 1, 1, 0.8};
  double addSuitePaddingX = 10;
  double addSuitePaddingY = 6;
  Rgba addSuiteFill{1, 1, 1, 0.08};
  double addSuiteRadius = 8;
  std::string_view addSuiteHelp = "Create a new test suite";

  // The test header's analytics menu.
  double headerStackSpacing = 6;
  double actionRowSpacing = 8;
  double analyticsMenuHeight = 26;
  double analyticsMenuPaddingX = 8;
  double analyticsMenuSpacing = 3;
  double analyticsMenuRadius = 6;
  std::string_view analyticsMenuSymbol = "chart.xyaxis.line";
  double analyticsMenuSymbolSize = 13;
  std::string_view analyticsMenuChevron = "chevron.down";
  double analyticsMenuChevronSize = 8;
  double analyticsMenuFillOpacity = 0.12;
  std::string_view analyticsMenuHelp = "View analytics and run history";
  std::string_view analyticsItem = "Analytics";
  std::string_view analyticsItemSymbol = "chart.line.uptrend.xyaxis";
  std::string_view runHistoryItem = "Run History";
  std::string_view runHistoryItemSymbol = "clock.arrow.circlepath";

  // The test header's edit button, its title's menu, and the column's delete button.
  double editButtonFrame = 26;
  double editButtonRadius = 6;
  std::string_view editButtonSymbol = "pencil";
  double editButtonSymbolSize = 13;
  Rgba editButtonFill{1, 1, 1, 0.08};
  Rgba editButtonForeground{1, 1, 1, 0.7};
  std::string_view editButtonHelp = "Edit test name and parameters";
  std::string_view saveAsTemplateItem = "Save as User Defined";
  // The test header's suite menu and button, its description's popover, its self-healing
  // button ("Self-Healing: " and the mode's title) and a suite chip's tooltip.
  std::string_view addToSuiteMenuTitle = "Add to Suite";
  std::string_view addToSuiteHelp = "Add to suite";
  std::string_view descriptionHeading = "Description";
  std::string_view selfHealingPrefix = "Self-Healing: ";
  std::string_view filterToSuiteHelp = "Filter to this suite";
  std::string_view saveAsTemplateSymbol = "square.stack.3d.up";
  std::string_view deleteTestSymbol = "trash";
  double deleteTestSymbolSize = 15;
  double deleteTestPadding = 18;

  // The suite row's create button at the end of its first row.
  std::string_view createSuiteSymbol = "plus";
  double createSuiteSymbolSize = 12;
  std::string_view createSuiteTitle = "Suite";
  double createSuiteTextSize = 12;
  double createSuiteSpacing = 4;
  Rgba createSuiteForeground{1, 1, 1, 0.7};
  double createSuitePaddingX = 12;
  double createSuitePaddingY = 8;
  double createSuiteRadius = 10;
  Rgba createSuiteStroke{1, 1, 1, 0.3};
  double createSuiteDash = 4;  // drawn and gap, in points

  // The test header's drag handle, the preview that follows the pointer while a header is
  // dragged, and the outline of every header while a dragged one hovers over a header.
  std::string_view dragHandleSymbol = "line.horizontal.3";
  double dragHandleSize = 16;
  double dragHandlePadding = 8;
  Rgba dragHandleColour = themed(shell::ThemeLooks::gray, 1);
  double titleRowSpacing = 4;
  double testDragPreviewSymbolSize = 14;
  double testDragPreviewSpacing = 8;
  double testDragPreviewPaddingX = 16;
  double testDragPreviewPaddingY = 12;
  Rgba testDragPreviewFill{0, 0, 0, 0.9};
  double testDragPreviewRadius = 10;
  double reorderOutlineWidth = 3;
  double reorderOutlineRadius = 10;  // drawn in the system blue

  // The delete button's wiggle: once each time its test starts or stops awaiting the
  // confirmation; a turn either way and back, twice.
  double deleteWiggleDegrees = 14;
  double deleteWiggleSeconds = 0.5;

  // The placeholder of a test without steps that is being healed.
  double healingSpacing = 20;
  double healingRingSize = 52;
  double healingRingWidth = 2;
  Rgba healingRing{0.133, 0.827, 0.933, 0.1};
  double healingSpinnerSize = 18;
  Rgba healingSpinnerPrimary{0.133, 0.827, 0.933, 1};
  Rgba healingSpinnerSecondary{0.404, 0.91, 0.976, 1};
  double healingSpinnerArc = 0.3;
  double healingTextSpacing = 6;
  std::string_view healingTitle = "Quarnel analysing failure";
  double healingTitleSize = 13;
  Rgba healingTitleColour{1, 1, 1, 0.7};
  std::string_view healingHint = "Healing steps will appear here";
  double healingHintSize = 12;
  Rgba healingHintColour{1, 1, 1, 0.35};
  double healingPadding = 24;
  double healingDotsSeconds = 0.45;
  int healingDotsCycle = 4;  // 0, 1, 2, 3 full stops, then 0 again

  // The screen's alerts (the push, a template's delete, a test's delete): a card over a scrim.
  Rgba alertScrim{0, 0, 0, 0.5};
  double alertWidth = 420;
  double alertRadius = 12;
  double alertPadding = 20;
  double alertSpacing = 14;
  double alertButtonSpacing = 10;
  Rgba alertFill{0.16, 0.17, 0.2, 1};
  Rgba alertStroke{1, 1, 1, 0.1};
  double alertTitleSize = 15;
  double alertMessageSize = 13;
  Rgba alertMessageColour{1, 1, 1, 0.75};
  Rgba alertDestructive = themed(shell::ThemeLooks::red, 1);  // the confirming button of a delete
  // The alerts' buttons.
  std::string_view pushSkipButton = "Skip";
  std::string_view pushConfirmButton = "Push update";
  std::string_view alertOkButton = "OK";
  std::string_view alertCancelButton = "Cancel";
  std::string_view alertDeleteButton = "Delete";

  // Menus whose entries draw their own marks: a divider entry is this tall, the platform's divider across its middle.
  double menuDividerHeight = 9;

  // Referenced-test peek column.
  std::string_view referencedTestTitle = "Referenced test";
  std::string_view referencedCloseHelp = "Close";
  Rgba peekHeaderFill{0, 0, 0, 0.5};
  // The header block: the title row over the name, 4 apart, in the platform's default margin;
  // the title row's items the platform's default spacing apart.
  double peekHeaderSpacing = 4;
  double peekTitleRowSpacing = shell::ThemeLooks::defaultSpacing;
  double peekTitleMinimumGap = 8;
  Rgba peekTint{0, 0, 0, 0.4};

  // The repeat-until row of an edit column: white at 4 % under it, the switch in the accent.
  Rgba repeatRowFill{1, 1, 1, 0.04};
  Rgba repeatAccent{0.133, 0.827, 0.933, 1};
  double repeatRowPaddingX = shell::ThemeLooks::defaultPadding;  // the standard side padding
  double repeatRowPaddingY = 10;
  double repeatRowSpacing = 8;
  double repeatIconSize = 12;
  double repeatStepperSize = 16;
};

const EditorLooks& editorLooks();

// The healing placeholder's first line with `dots` full stops, and the count after a tick.
std::string healingAnalysingText(int dots);
int nextHealingDots(int dots);

}  // namespace quarnel::ui::editor
