/*
 * Holds the choices and rules behind the dialogs that create, edit and delete suites, and behind
 * the picker for a parent. The forms fill their fields in `onAppear`, and nothing reaches the
 * service until `create` or `save` is called. The delete confirmation changes nothing itself: it
 * passes the user's choice to a callback.
 */
#include "app/suites/suite_sheets.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace quarnel::suites {

// Edit and delete carry the suite's id, so sheets for two different suites never share an
// identity. A new kind of sheet needs its own overload here or the visit does not compile.
std::string SuiteManagementSheet::id() const {
  struct Namer {
    std::string operator()(const Create&) const { return "create"; }
    std::string operator()(const Edit& edit) const { return "edit-" + edit.suite.id.string(); }
    std::string operator()(const Delete& remove) const { return "delete-" + remove.suite.id.string(); }
  };
  return std::visit(Namer{}, value);
}

// Only the ends are trimmed: "  My suite " becomes "My suite", and a name of blanks alone becomes
// empty, which both forms refuse.
std::string trimmedSuiteName(std::string_view typed) {
  return std::string(base::trimmed(typed, base::TrimSet::whitespaceAndNewlines));
}

namespace {

std::vector<ColourSwatch> swatchesSelecting(const std::function<bool(SuiteColor)>& isSelected) {
  std::vector<ColourSwatch> swatches;
  for (auto colour : kAllSuiteColors)
    swatches.push_back({colour, std::string(hex(colour)), std::string(displayName(colour)), isSelected(colour)});
  return swatches;
}

}  // namespace

// The colour is proposed from those in use at this moment, so suites made while the form is open
// do not alter it.
void CreateSuiteForm::onAppear(const SuiteService& suites, const std::function<void(std::string_view)>& trackView) {
  std::set<std::string> used;
  for (const auto& suite : suites.suites()) used.insert(suite.colorHex);
  selectedColor = nextAvailable(used);
  if (trackView) trackView(kScreenName);
}

std::optional<std::string> CreateSuiteForm::primaryButtonHex() const {
  if (!canCreate()) return std::nullopt;
  return std::string(hex(selectedColor));
}

// Unlike the button's colour, this one is there even while the form cannot be submitted.
std::string CreateSuiteForm::previewHex() const { return std::string(hex(selectedColor)); }

std::vector<ColourSwatch> CreateSuiteForm::swatches() const {
  return swatchesSelecting([this](SuiteColor colour) { return colour == selectedColor; });
}

bool CreateSuiteForm::create(SuiteService& suites) const {
  auto name = trimmedSuiteName(suiteName);
  if (name.empty()) return false;
  suites.createSuite(name, selectedColor, selectedParentId);
  return true;
}

void EditSuiteForm::onAppear() {
  suiteName = suite_.name;
  selectedColorHex = suite_.colorHex;
  selectedParentId = suite_.parentId;
}

std::optional<std::string> EditSuiteForm::primaryButtonHex() const {
  if (!canSave()) return std::nullopt;
  return selectedColorHex;
}

// Compares hex text, so a suite whose stored colour is outside the palette shows no swatch as
// selected, and saving keeps that colour unless another is picked.
std::vector<ColourSwatch> EditSuiteForm::swatches() const {
  return swatchesSelecting([this](SuiteColor colour) { return hex(colour) == selectedColorHex; });
}

bool EditSuiteForm::save(SuiteService& suites) const {
  auto name = trimmedSuiteName(suiteName);
  if (name.empty()) return false;
  suites.updateSuite(suite_.id, name, selectedColorHex);
  // A suite with sub-suites has to stay at the top level, so the chosen parent is not passed on
  // for it.
  if (!suites.hasSubSuites(suite_.id)) suites.setParent(suite_.id, selectedParentId);
  return true;
}

std::string DeleteSuiteConfirmation::toggleDetailText() const {
  if (deleteTests) return "\u26A0\uFE0F " + std::to_string(testCount_) + " tests will be permanently deleted";
  return "Tests will be moved to \"All\" (no suite)";
}

void DeleteSuiteConfirmation::confirm(const std::function<void(bool)>& onConfirm) const {
  // A choice left on counts only while its toggle is shown.
  if (onConfirm) onConfirm(showsDeleteTestsToggle() && deleteTests);
}

// Counts listed tests, not memberships: with A and B in the suite and A and C in the list, the
// result is 1. Tests held only by sub-suites are not counted.
std::int64_t deleteSheetTestCount(const SuiteService& suites, const base::Uuid& suiteId,
                                  const std::vector<model::TestPtr>& tests) {
  auto ids = suites.testIds(suiteId);
  return std::count_if(tests.begin(), tests.end(), [&](const auto& test) { return ids.contains(test->id()); });
}

std::vector<Suite> SuiteParentPicker::eligibleParents() const {
  auto parents = suites_.topLevelSuites();
  // Keeps the suite being edited from being offered as its own parent.
  if (excluding_) std::erase_if(parents, [&](const Suite& suite) { return suite.id == *excluding_; });
  return parents;
}

std::vector<SuiteParentPicker::Entry> SuiteParentPicker::entries(const std::optional<base::Uuid>& selectedParentId) const {
  // The entry for no parent comes first and is selected when none is chosen. A chosen parent that
  // is not eligible leaves every entry unselected.
  std::vector<Entry> entries{{std::nullopt, std::string(kNoneText), std::nullopt, !selectedParentId}};
  for (const auto& suite : eligibleParents())
    entries.push_back({suite.id, suite.name, suite.colorHex, selectedParentId == suite.id});
  return entries;
}

// Looks among all suites, not just eligible parents, and falls back to the text for none when the
// chosen suite no longer exists.
SuiteParentPicker::Label SuiteParentPicker::label(const std::optional<base::Uuid>& selectedParentId) const {
  if (selectedParentId)
    if (auto suite = suites_.suite(*selectedParentId)) return {suite->colorHex, suite->name};
  return {std::nullopt, std::string(kNoneText)};
}

}  // namespace quarnel::suites
