// The create, edit and delete sheets of suites and the parent picker inside the first two, as
// form models: transient state, name validation, the default colour, the nesting rule seen from
// the edited suite, and the texts and sizes the interface shows. Every stored change goes
// through the suite service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/model/test.hpp"
#include "app/suites/suite_data.hpp"
#include "app/suites/suite_service.hpp"
#include "app/suites/suite_view_looks.hpp"

namespace quarnel::suites {

// Which sheet the editor shows; the suite is a copy taken when the value was set.
struct SuiteManagementSheet {
  struct Create {};
  struct Edit {
    Suite suite;
  };
  struct Delete {
    Suite suite;
    std::int64_t testCount = 0;
  };
  std::variant<Create, Edit, Delete> value;

  // "create", "edit-<SUITE ID>", "delete-<SUITE ID>".
  std::string id() const;
};

// The name as stored: leading and trailing white space and newlines removed.
std::string trimmedSuiteName(std::string_view typed);

// A swatch of the colour grid: 5 columns, 18 swatches in palette order.
struct ColourSwatch {
  SuiteColor colour;
  std::string hex;
  std::string help;  // the display name
  bool selected = false;
};

class CreateSuiteForm {
 public:
  static constexpr double kWidth = 350, kHeight = 580;
  static constexpr std::string_view kScreenName = "suite_management";

  std::string suiteName;
  SuiteColor selectedColor = SuiteColor::coral;
  std::optional<base::Uuid> selectedParentId;

  // Coming on screen: the first colour no suite uses, and the screen-view event.
  void onAppear(const SuiteService& suites, const std::function<void(std::string_view)>& trackView);
  bool canCreate() const { return !trimmedSuiteName(suiteName).empty(); }
  // The create button's fill: gray while the name is blank, else the chosen colour's hex.
  std::optional<std::string> primaryButtonHex() const;
  // The preview chip: the name as typed, or "Suite Name".
  std::string previewText() const { return suiteName.empty() ? "Suite Name" : suiteName; }
  // The preview chip's colour: the chosen one, also while the name is still blank.
  std::string previewHex() const;
  std::vector<ColourSwatch> swatches() const;
  // Creates the suite and reports whether the sheet closes; a blank name does nothing.
  bool create(SuiteService& suites) const;
};

class EditSuiteForm {
 public:
  static constexpr double kWidth = 350, kHeight = 540;
  static constexpr std::string_view kHasSubSuitesText = "Has sub-suites";
  static constexpr std::string_view kHasSubSuitesHelp = "A suite with sub-suites can't be nested under another suite.";

  explicit EditSuiteForm(Suite suite) : suite_(std::move(suite)) {}

  std::string suiteName;
  std::string selectedColorHex;
  std::optional<base::Uuid> selectedParentId;

  // Coming on screen: the suite's name, colour and parent.
  void onAppear();
  bool canSave() const { return !trimmedSuiteName(suiteName).empty(); }
  std::optional<std::string> primaryButtonHex() const;
  // A suite with sub-suites gets the "Has sub-suites" note instead of the picker.
  bool showsParentPicker(const SuiteService& suites) const { return !suites.hasSubSuites(suite_.id); }
  std::vector<ColourSwatch> swatches() const;
  // Stores name and colour, then the parent unless the suite has sub-suites; false (sheet stays)
  // for a blank name.
  bool save(SuiteService& suites) const;
  const Suite& suite() const { return suite_; }

 private:
  Suite suite_;
};

class DeleteSuiteConfirmation {
 public:
  static constexpr double kWidth = 380;

  DeleteSuiteConfirmation(Suite suite, std::int64_t testCount) : suite_(std::move(suite)), testCount_(testCount) {}

  bool deleteTests = false;

  double height() const { return testCount_ > 0 ? 340 : 260; }
  bool showsDeleteTestsToggle() const { return testCount_ > 0; }
  std::string countText() const { return "(" + std::to_string(testCount_) + " tests)"; }
  std::string toggleDetailText() const;
  Tint toggleDetailTint() const { return {deleteTests ? Tint::Colour::orange : Tint::Colour::secondary, 1}; }
  Tint toggleBlockBackground() const { return deleteTests ? Tint{Tint::Colour::orange, 0.1} : Tint{Tint::Colour::black, 0.05}; }
  std::string confirmTitle() const { return deleteTests ? "Delete Suite & Tests" : "Delete Suite"; }
  // Hands the answer over; only true when the toggle was shown and turned on.
  void confirm(const std::function<void(bool deleteTests)>& onConfirm) const;

 private:
  Suite suite_;
  std::int64_t testCount_;
};

// What the presenter puts in the delete sheet: the editor's tests in the suite's own membership.
std::int64_t deleteSheetTestCount(const SuiteService& suites, const base::Uuid& suiteId,
                                  const std::vector<model::TestPtr>& tests);

// The parent picker: "None (top-level)", then every top-level suite but the edited one.
class SuiteParentPicker {
 public:
  static constexpr std::string_view kNoneText = "None (top-level)";

  struct Entry {
    std::optional<base::Uuid> parentId;  // none: the top-level entry
    std::string title;
    std::optional<std::string> colorHex;
    bool checked = false;
  };
  struct Label {
    std::optional<std::string> colorHex;  // none: the secondary "None (top-level)"
    std::string text;
  };

  SuiteParentPicker(const SuiteService& suites, std::optional<base::Uuid> excludingSuiteId)
      : suites_(suites), excluding_(excludingSuiteId) {}

  std::vector<Suite> eligibleParents() const;
  // The open menu; a divider stands between the first entry and the rest when there is a rest.
  std::vector<Entry> entries(const std::optional<base::Uuid>& selectedParentId) const;
  bool hasDivider() const { return !eligibleParents().empty(); }
  Label label(const std::optional<base::Uuid>& selectedParentId) const;

 private:
  const SuiteService& suites_;
  std::optional<base::Uuid> excluding_;
};

}  // namespace quarnel::suites
