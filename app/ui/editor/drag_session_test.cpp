/*
 * Plays pointer drags through a DragSessionManager and checks both the resulting step lists and
 * what reaches the disk. The fixture joins a real DragDropViewModel and project file manager to a
 * manual executor and a temporary home, so work posted to the main executor waits until a test
 * runs it. A script begins a drag, reports frames by hand in place of the views, moves the
 * pointer, then finishes, cancels or resets. Order matters: frames count only during a drag, and
 * hit tests run on just some of the moves. The tests without the fixture cover pure rules:
 * frame-kind equality, the distance that starts a drag, and the cards fanned behind the ghost.
 */
#include "app/ui/editor/drag_session.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::editor {
namespace {

namespace fs = std::filesystem;
using model::ToolboxItemPtr;

ToolboxItemPtr sessionStep(const std::string& title) {
  auto item = model::ToolboxItem::make(title, std::make_shared<model::TapInteraction>());
  item->setPartOfTest(true);
  return item;
}

// A live preview puts a placeholder step into the list; printing it as "[gap]" lets one expected
// list show both the order and where the gap stands, whatever title the placeholder carries.
std::vector<std::string> sessionTitles(const model::ToolboxItems& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item->isDragSessionPlaceholder ? "[gap]" : item->title());
  return out;
}

// Two test columns side by side as the screen lays them out: A at x 0…300, B at x 400…700, rows
// 280 wide and 60 high from y 100 without gaps, each column's list visible from y 80 to 580.
class DragScript : public ::testing::Test {
 protected:
  // Row i spans 100 + 60i to 160 + 60i, so its middle is at 130 + 60i. The tests write that as 130
  // + n * kRowHeight: row 2 covers 220 to 280 and its middle is 250.
  static constexpr double kRowTop = 100;
  static constexpr double kRowHeight = 60;

  // The lambda reads home_ through this, so home_ has to be declared before files_. The view model
  // gets plain pointers to main_ and files_, and the session keeps a reference to main_.
  DragScript() : files_([this] { return home_.root() / "Projects"; }, nullptr) {
    model_ = DragDropViewModel::create({.mainExecutor = &main_, .files = &files_});
    folder_ = home_.root() / "Projects" / "Shop";
    fs::create_directories(folder_);
    model_->currentProject = projects::Project{base::Uuid::random(), "Shop", folder_, {}};
    a_ = model::Test::make(base::Uuid::random(), "A", {sessionStep("A1"), sessionStep("A2"), sessionStep("A3"), sessionStep("A4")}, 0);
    b_ = model::Test::make(base::Uuid::random(), "B", {sessionStep("B1"), sessionStep("B2")}, 1);
    model_->tests = {a_, b_};
    session_ = DragSessionManager::create(main_);
  }

  // Compares pointers, and takes whatever is not a_ for B.
  double columnLeft(const model::TestPtr& test) const { return test == a_ ? 0 : 400; }

  // What the columns report once a drag is under way.
  void reportFrames() {
    // Row frames come from the list as it stands at this call and are not sent again when a
    // preview reorders or adds a row. Slots in the tests therefore refer to the layout at the
    // press: four rows in A, two in B.
    for (const auto& test : {a_, b_}) {
      const double left = columnLeft(test);
      session_->registerFrame(test->id(), DragDropFrameKind::stack(), {left, 60, 300, 540});
      session_->registerFrame(test->id(), DragDropFrameKind::itemsScrollViewport(), {left, 80, 300, 500});
      for (std::size_t i = 0; i < test->toolboxItems().size(); ++i)
        session_->registerFrame(test->id(), DragDropFrameKind::rowRoot(static_cast<std::int64_t>(i)),
                                {left + 10, kRowTop + kRowHeight * static_cast<double>(i), 280, kRowHeight});
    }
  }

  // Presses the middle of a row and starts dragging it, as a step row's gesture does.
  void press(const model::TestPtr& test, std::size_t row) {
    // The grab offsets 140 and 30 are half of the 280 by 60 row, so the ghost starts exactly on
    // its row and its centre is the pointer. For row 1 of B the pointer is at (550, 190) and the
    // ghost's corner at (410, 160), the corner of that row's frame.
    const double x = columnLeft(test) + 150, y = kRowTop + kRowHeight * static_cast<double>(row) + 30;
    session_->beginDrag(test->toolboxItems()[row], test->id(), model_, std::nullopt, nullptr, {x, y}, 30, 140,
                        kRowHeight, 280);
    // Must follow beginDrag, since a session without a drag drops the frames it is given. The
    // ghost update after it is move 1 of the count that decides which moves are hit-tested.
    reportFrames();
    session_->updateGhostPosition(x, y);
  }

  void pressTile(std::size_t tile, double x, double y) {
    // The tile is dragged as a copy with neither a source test nor a source edit column, so there
    // is no list to restore or to remove a step from. It is grabbed 20 points down a height of 50,
    // which puts the ghost's centre 5 points below the pointer.
    session_->beginDrag(model_->toolboxItems()[tile]->copy(), std::nullopt, model_, std::nullopt, nullptr, {x, y}, 20,
                        100, 50, 200);
    reportFrames();
    session_->updateGhostPosition(x, y);
  }

  // Three pointer moves to one place: the last of them runs the hit test.
  void moveTo(double x, double y) {
    // With the press as move 1, three more moves end on move 4, the next ones on 7 and 10, and
    // those are the tested ones. A lone updateGhostPosition between two calls shifts this rhythm,
    // and the last move here would then no longer be a tested one.
    for (int i = 0; i < 3; ++i) session_->updateGhostPosition(x, y);
  }

  // Waits for the saves, then runs what they may have posted to the main executor, before looking.
  // It checks only that the test's folder exists, so after one save it stays true until the folder
  // is removed.
  bool savedOnDisk(const model::TestPtr& test) {
    model_->waitForPendingSaves();
    main_.runDue();
    return fs::exists(projects::testFolderURL(folder_, test->id()));
  }

  // Members are destroyed in reverse order: the session and the view model let go before the file
  // manager, executor and home directory they were built on. Keep these three first.
  testing::TemporaryHome home_;
  testing::ManualExecutor main_;
  projects::ProjectFileManager files_;
  std::shared_ptr<DragDropViewModel> model_;
  std::shared_ptr<DragSessionManager> session_;
  fs::path folder_;
  model::TestPtr a_;
  model::TestPtr b_;
};

// The release point is right of B's edge at x 700, so there is no slot to drop into. A click must
// leave no trace, which is why the disk is checked as well as both lists.
TEST_F(DragScript, AReleaseWithinFortyPointsOfThePressIsAClick) {
  pressTile(0, 1000, 100);  // in the toolbox, right of the columns
  moveTo(1020, 130);        // 36 points from the press, over no column
  session_->finishDrag(model_);
  EXPECT_FALSE(session_->isDragging());
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  EXPECT_EQ(sessionTitles(b_->toolboxItems()), (std::vector<std::string>{"B1", "B2"}));
  EXPECT_FALSE(savedOnDisk(a_));
  EXPECT_FALSE(savedOnDisk(b_));
}

TEST_F(DragScript, AStepDroppedFarOutsideEveryColumnIsDeletedAndATileIsIgnoredThere) {
  struct Case {
    const char* what;
    bool tile;
    std::vector<std::string> expected;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"a step leaves its test", false, {"A1", "A3", "A4"}, true},
      {"a toolbox tile is let go", true, {"A1", "A2", "A3", "A4"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases share one fixture. The first removes A2 and saves A, so the list is rebuilt and
    // the folder deleted here; otherwise the tile case would start from three steps and find the
    // earlier save.
    a_->setToolboxItems({sessionStep("A1"), sessionStep("A2"), sessionStep("A3"), sessionStep("A4")});
    fs::remove_all(projects::testFolderURL(folder_, a_->id()));
    if (c.tile) {
      pressTile(0, 150, 140);
    } else {
      press(a_, 1);
    }
    moveTo(700 + 200, 160);  // 200 points right of the last column
    EXPECT_FALSE(session_->insertionTarget());
    session_->finishDrag(model_);
    EXPECT_FALSE(session_->isDragging());
    EXPECT_EQ(sessionTitles(a_->toolboxItems()), c.expected);
    EXPECT_EQ(savedOnDisk(a_), c.saved);
  }
}

// Each end names itself, so that the ghost and the rows settle on its spring: a drop on a
// column commits, a click, Escape or a drop while a test runs cancels, and the edit column's own
// drop resets the session.
TEST_F(DragScript, EachEndOfADragNamesItself) {
  using End = DragSessionManager::End;
  EXPECT_EQ(session_->lastEnd(), End::none) << "before any drag";
  struct Case {
    const char* what;
    std::function<void()> end;
    End expected;
  };
  // Distance alone does not decide a click. The second case is released 0 points from its press
  // and still commits, because the press already gave it a slot in A; the tile after the loop
  // travels about 14 points over no column and cancels.
  const std::vector<Case> cases = {
      {"dropped on another test", [&] { moveTo(550, 130 + kRowHeight); session_->finishDrag(model_); }, End::commit},
      {"let go where it was pressed", [&] { session_->finishDrag(model_); }, End::commit},
      {"Escape", [&] { moveTo(550, 130); session_->cancelDrag(); }, End::cancel},
      {"the edit column's own drop", [&] { session_->resetSession(); }, End::reset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    press(a_, 1);
    c.end();
    // The drag has to be over before the next case presses, because a begin during a drag changes
    // nothing.
    EXPECT_FALSE(session_->isDragging());
    EXPECT_EQ(session_->lastEnd(), c.expected);
  }
  pressTile(0, 1000, 100);
  moveTo(1010, 110);
  session_->finishDrag(model_);
  EXPECT_EQ(session_->lastEnd(), End::cancel) << "a click that hits no column cancels";
}

TEST_F(DragScript, AStepMovesLiveInItsTestAndShowsAGapInAnotherThenDropsAsACopy) {
  press(a_, 2);  // A3
  ASSERT_TRUE(session_->insertionTarget());
  EXPECT_EQ(session_->insertionTarget()->insertionIndex, 2);
  // The order from before the drag is already held when the press returns. It is what puts A back
  // once the ghost moves over B.
  ASSERT_TRUE(session_->sourceOrderSnapshot());

  // The pointer is at y 310, the middle of row 3 (280 to 340). Over its own test the step itself
  // moves in the list, with no placeholder: A3 leaves slot 2 and goes in at 3, behind A4.
  moveTo(150, 130 + 3 * kRowHeight);  // over row 3 of its own test
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A1", "A2", "A4", "A3"}));
  EXPECT_FALSE(session_->ghostDisplayItem());
  // Read from slot 3 because the preview has really reordered A's list; below, after A is
  // restored, the same step is looked up in slot 2 again.
  const auto dragged = a_->toolboxItems()[3];
  EXPECT_TRUE(session_->hidesRow(a_->id(), dragged->id())) << "its own row is the gap where it would land";
  EXPECT_FALSE(session_->hidesRow(a_->id(), a_->toolboxItems()[0]->id()));

  moveTo(550, 130 + kRowHeight);  // over row 1 of B
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  EXPECT_EQ(sessionTitles(b_->toolboxItems()), (std::vector<std::string>{"B1", "[gap]", "B2"}));
  ASSERT_TRUE(session_->ghostDisplayItem());
  const auto copy = session_->ghostDisplayItem();
  EXPECT_NE(copy->id(), a_->toolboxItems()[2]->id());
  EXPECT_EQ(session_->activeTargetStackId(), b_->id());
  EXPECT_FALSE(session_->hidesRow(a_->id(), dragged->id())) << "shown again while the ghost is over another test";
  EXPECT_EQ(session_->ghostStep(), copy) << "the ghost draws the copy that would land";

  // Committing swaps the gap for the copy at the same index. A is back in its first order by then
  // and has nothing to write, so only B is saved.
  session_->finishDrag(model_);
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  EXPECT_EQ(sessionTitles(b_->toolboxItems()), (std::vector<std::string>{"B1", "A3", "B2"}));
  EXPECT_NE(b_->toolboxItems()[1]->id(), a_->toolboxItems()[2]->id());
  EXPECT_TRUE(savedOnDisk(b_));
  EXPECT_FALSE(savedOnDisk(a_));
  EXPECT_FALSE(session_->activeTargetStackId());
}

TEST_F(DragScript, HitTestsRunOnEveryThirdMove) {
  press(a_, 0);
  EXPECT_EQ(session_->insertionTarget()->insertionIndex, 0);
  // The press was move 1. Row 2 is two slots from row 0, so the twenty-point rule for adjacent
  // slots does not delay the change, and only the move count explains why the index stays 0 until
  // move 4.
  session_->updateGhostPosition(150, 130 + 2 * kRowHeight);  // move 2: the ghost moves only
  session_->updateGhostPosition(150, 130 + 2 * kRowHeight);  // move 3
  EXPECT_EQ(session_->insertionTarget()->insertionIndex, 0);
  session_->updateGhostPosition(150, 130 + 2 * kRowHeight);  // move 4: hit test
  EXPECT_EQ(session_->insertionTarget()->insertionIndex, 2);
  session_->cancelDrag();
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  EXPECT_EQ(session_->ghostPosition.value(), (CanvasPoint{0, 0}));
}

TEST_F(DragScript, AnAdjacentSlotNeedsTwentyPointsOfTravelFromTheLastChange) {
  press(a_, 0);
  // A jump of two slots takes effect at once and marks where the index changed (centre y 221).
  moveTo(150, 221);
  ASSERT_EQ(session_->insertionTarget()->insertionIndex, 2);
  struct Step {
    double centreY;
    std::int64_t expected;
  };
  // Back up towards slot 1: refused while the centre is within 20 points of the mark.
  const std::vector<Step> steps = {{219, 2}, {205, 2}, {202, 2}, {201, 1}};
  // The mark stays at 221 through the refusals: 202 is 19 points away and keeps slot 2, 201 is
  // exactly 20 away and gives it up. If a refused move shifted the mark, the last step would count
  // as 1 point and slot 1 would be refused too.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.centreY);
    moveTo(150, s.centreY);
    EXPECT_EQ(session_->insertionTarget()->insertionIndex, s.expected);
  }
  session_->cancelDrag();
}

TEST_F(DragScript, AutoScrollSpeedsFollowTheEdgeZone) {
  struct Case {
    const char* what;
    CanvasRect viewport;
    double centreY;
    double speed;
    bool scrolls;
  };
  // The zone is a fifth of the list's height but at least 24 points: 100 for 500, and 24 rather
  // than 12 for 60. Speed grows with the square of the depth into it: 50 of 100 is half, so 676 *
  // 0.25 = 169, negative towards the top. Beyond the edge it is the full 676 up to the 56-point
  // margin; 60 points out is past that and stops it.
  const std::vector<Case> cases = {
      {"50 points below the top of a 500-point list", {0, 80, 300, 500}, 130, -169, true},
      {"10 points above the top, inside the margin", {0, 80, 300, 500}, 70, -676, true},
      {"60 points above the top", {0, 80, 300, 500}, 20, 0, false},
      {"the middle of the list", {0, 80, 300, 500}, 330, 0, false},
      {"12 points above the bottom of a 60-point list: a 24-point zone", {0, 300, 300, 60}, 348, 169, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    press(a_, 0);
    // Replaces the 500-point viewport that the press has just reported, so it has to come after
    // the press and before the move that is measured.
    session_->registerFrame(a_->id(), DragDropFrameKind::itemsScrollViewport(), c.viewport);
    // The ghost is grabbed in its middle (60 high, offset 30): its centre is the pointer's y.
    moveTo(150, c.centreY);
    EXPECT_NEAR(session_->autoScrollSpeed(), c.speed, 1e-9);
    EXPECT_EQ(session_->autoScrollActiveStackId().has_value(), c.scrolls);
    session_->cancelDrag();
    EXPECT_EQ(session_->autoScrollSpeed(), 0);
    EXPECT_FALSE(session_->autoScrollActiveStackId());
  }
}

TEST_F(DragScript, DragsAreIgnoredWhileATestRunsAndADropDuringOneCancels) {
  // A test being healed counts as a run. The press still reports frames and moves the ghost after
  // its begin was refused, so those calls must also leave an idle session idle.
  model_->healingTest = a_;
  press(a_, 1);
  EXPECT_FALSE(session_->isDragging());
  model_->healingTest = nullptr;

  press(a_, 0);
  moveTo(150, 130 + 2 * kRowHeight);
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A2", "A3", "A1", "A4"}));
  // The run is on B while the drag is in A: any run blocks the drop, not just one of the dragged
  // step's own test. The live preview has already changed A's list, so cancelling has to restore
  // the order as well as skip the save.
  model_->healingTest = b_;  // a run starts during the drag
  session_->finishDrag(model_);
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  EXPECT_FALSE(session_->isDragging());
  EXPECT_FALSE(savedOnDisk(a_));
}

TEST_F(DragScript, ASecondBeginChangesNothingAndAnUnmeasuredTileIsTwoHundredThirtyWide) {
  // A size of 0.5 by 0.5 counts as not measured: the width falls back to 230 and the height stays
  // 0.
  session_->beginDrag(sessionStep("X"), std::nullopt, model_, std::nullopt, nullptr, {10, 10}, 0, 0, 0.5, 0.5);
  EXPECT_EQ(session_->draggedTileWidth(), 230);
  EXPECT_EQ(session_->draggedTileHeight(), 0);
  const auto first = session_->draggedItem();
  session_->beginDrag(sessionStep("Y"), a_->id(), model_, std::nullopt, nullptr, {50, 50}, 1, 1, 80, 80);
  EXPECT_EQ(session_->draggedItem(), first);
  EXPECT_EQ(session_->draggedTileWidth(), 230);
  session_->cancelDrag();
  // Frames reported outside a session are ignored.
  session_->registerFrame(a_->id(), DragDropFrameKind::stack(), {0, 0, 100, 100});
  // The pointer at (10, 10) lies inside the 100 by 100 frame reported while idle, so a kept frame
  // would give this drag a column to hit. Due work runs before the check, so that a target set by
  // a posted task would show.
  session_->beginDrag(sessionStep("Z"), std::nullopt, model_, std::nullopt, nullptr, {10, 10}, 0, 0, 40, 40);
  main_.runDue();
  EXPECT_FALSE(session_->insertionTarget());
  session_->cancelDrag();
}

// Kind, index and parent all have to match. Top-level row 0 and nested row 0 share an index, and
// row 0 under two parents shares kind and index, so leaving out a field would make different rows
// look the same.
TEST(DragDropFrameKindKey, EqualOnlyForTheSameKindAndRow) {
  const auto parentA = base::Uuid::random(), parentB = base::Uuid::random();
  struct Case {
    const char* what;
    DragDropFrameKind a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"the whole column", DragDropFrameKind::stack(), DragDropFrameKind::stack(), true},
      {"column and its viewport", DragDropFrameKind::stack(), DragDropFrameKind::itemsScrollViewport(), false},
      {"the same top-level row", DragDropFrameKind::rowRoot(2), DragDropFrameKind::rowRoot(2), true},
      {"two top-level rows", DragDropFrameKind::rowRoot(0), DragDropFrameKind::rowRoot(1), false},
      {"top-level and nested row 0", DragDropFrameKind::rowRoot(0), DragDropFrameKind::rowChild(parentA, 0), false},
      {"the same nested row", DragDropFrameKind::rowChild(parentA, 1), DragDropFrameKind::rowChild(parentA, 1), true},
      {"row 0 under two parents", DragDropFrameKind::rowChild(parentA, 0), DragDropFrameKind::rowChild(parentB, 0),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

TEST_F(DragScript, TheGhostIsHitTestedHalfAWidthLeftOfWhereItIsDrawn) {
  press(a_, 0);
  session_->updateGhostPosition(480, 260);
  // Drawn with its left edge at the pointer less the grab offset, hit-tested half its width
  // further left; as wide as the wider of the tile (280) and the row (300 here), at least 40 high.
  EXPECT_EQ(session_->ghostHitRect(300), (CanvasRect{480 - 140 - 150, 260 - 30, 300, 60}));
  // Half of the 280 by 60 tile equals the grab offsets, so the centre falls back on the pointer at
  // (480, 260).
  EXPECT_EQ(session_->ghostCenterPoint(), (CanvasPoint{480 - 140 + 140, 260 - 30 + 30}));
  session_->cancelDrag();
}

TEST_F(DragScript, AChildMovesOnlyAmongItsSiblingsOverItsOwnTest) {
  auto parent = a_->toolboxItems()[0];
  parent->setChildren({sessionStep("C1"), sessionStep("C2"), sessionStep("C3")});
  const double x = 150, y = 130;
  // Begun by hand because press() takes top-level rows only. No frame is known yet, so the target
  // checked below comes from the begin itself: the child's own list. The test's top-level order
  // cannot change in such a drag, hence no snapshot of it.
  session_->beginDrag(parent->children()[0], a_->id(), model_, std::nullopt, nullptr, {x, y}, 30, 140, kRowHeight, 280);
  ASSERT_TRUE(session_->dragChildListParentId());
  EXPECT_FALSE(session_->sourceOrderSnapshot());
  ASSERT_TRUE(session_->insertionTarget());
  EXPECT_EQ(session_->insertionTarget()->childListParentId, parent->id());
  session_->registerFrame(a_->id(), DragDropFrameKind::stack(), {0, 60, 300, 540});
  for (int i = 0; i < 3; ++i)
    session_->registerFrame(a_->id(), DragDropFrameKind::rowChild(parent->id(), i), {20, 400.0 + 60 * i, 260, 60});
  // Stands for the move that press() makes, so that the third move of moveTo is again a hit-tested
  // one.
  session_->updateGhostPosition(x, y);
  // The child rows start at 400, 460 and 520, so y 550 is the middle of the third. C1 leaves slot
  // 0 and goes in at 2, which gives C2, C3, C1.
  moveTo(150, 430 + 120);  // over the third child
  EXPECT_EQ(sessionTitles(parent->children()), (std::vector<std::string>{"C2", "C3", "C1"}));
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  session_->finishDrag(model_);
  EXPECT_EQ(sessionTitles(parent->children()), (std::vector<std::string>{"C2", "C3", "C1"}));
  EXPECT_TRUE(savedOnDisk(a_));
}

TEST_F(DragScript, WhereColumnsOverlapTheOneThatHeldThePointerLastKeepsTheTarget) {
  press(a_, 0);
  // B's frame now also covers A's left part: A held the pointer last, so A keeps winning.
  session_->registerFrame(b_->id(), DragDropFrameKind::stack(), {0, 60, 700, 540});
  // Frames are kept in a map ordered by random column ids, so taking the first one that contains
  // the pointer would give a different winner from run to run. Remembering the last holder makes
  // the choice steady.
  moveTo(150, 130 + 2 * kRowHeight);
  EXPECT_EQ(session_->activeTargetStackId(), a_->id());
  moveTo(550, 130);  // only B
  EXPECT_EQ(session_->activeTargetStackId(), b_->id());
  // As on the first move, both columns contain the pointer, yet the answer is the other one: the
  // time spent over B alone made B the last holder.
  moveTo(150, 130);  // both again: B held it last
  EXPECT_EQ(session_->activeTargetStackId(), b_->id());
  moveTo(2000, 130);  // outside every column: no target
  EXPECT_FALSE(session_->insertionTarget());
  session_->cancelDrag();
}

TEST_F(DragScript, AColumnWhoseViewIsGoneLeavesNoFrameBehind) {
  pressTile(0, 150, 130);
  EXPECT_EQ(session_->activeTargetStackId(), a_->id());
  // The strip moved B to where A stood and A's view was destroyed: only B's frames are there now.
  session_->unregisterStack(a_->id());
  session_->registerFrame(b_->id(), DragDropFrameKind::stack(), {0, 60, 300, 540});
  session_->registerFrame(b_->id(), DragDropFrameKind::rowRoot(0), {10, kRowTop, 280, kRowHeight});
  session_->registerFrame(b_->id(), DragDropFrameKind::rowRoot(1), {10, kRowTop + kRowHeight, 280, kRowHeight});
  moveTo(150, 135);
  ASSERT_TRUE(session_->insertionTarget());
  EXPECT_EQ(session_->insertionTarget()->testId, b_->id());
  // With B gone as well nothing is left where A's view last stood.
  session_->unregisterStack(b_->id());
  moveTo(150, 135);
  EXPECT_FALSE(session_->insertionTarget());
  EXPECT_FALSE(session_->autoScrollActiveStackId());
  // A view built again reports again, and is hit again.
  session_->registerFrame(a_->id(), DragDropFrameKind::stack(), {400, 60, 300, 540});
  moveTo(550, 135);
  EXPECT_EQ(session_->activeTargetStackId(), a_->id());
  // A has reported its column but no rows since it came back, so the tile goes in at slot 0, ahead
  // of the four steps A holds.
  session_->finishDrag(model_);
  EXPECT_EQ(sessionTitles(a_->toolboxItems()).front(), model_->toolboxItems()[0]->title());
}

TEST_F(DragScript, ADropOntoAnEditColumnGoesOnlyToItsSink) {
  const auto panel = base::Uuid::random();
  ToolboxItemPtr received;
  // Starts at -1 so that a received 0 proves the sink ran.
  std::int64_t receivedIndex = -1;
  std::vector<std::optional<std::int64_t>> hovers;
  // The sinks hold references to the locals above while session_ outlives the test body, so the
  // drag has to end inside the test.
  session_->registerEditColumn(
      panel, [&](const ToolboxItemPtr& item, std::int64_t index) { received = item, receivedIndex = index; },
      [&](std::optional<std::int64_t> index, const ToolboxItemPtr&) { hovers.push_back(index); });
  press(a_, 1);
  session_->registerFrame(panel, DragDropFrameKind::stack(), {800, 60, 300, 540});
  // The point is right of B, where a release over no column would delete A2. The panel's frame,
  // 800 to 1100, turns it into a drop on the panel instead, and A keeps its step. The panel
  // reports no rows, so the slot is 0.
  moveTo(950, 130);
  EXPECT_EQ(session_->activeTargetStackId(), panel);
  ASSERT_FALSE(hovers.empty());
  EXPECT_EQ(hovers.back(), 0);
  session_->finishDrag(model_);
  ASSERT_TRUE(received);
  EXPECT_EQ(receivedIndex, 0);
  EXPECT_EQ(sessionTitles(a_->toolboxItems()), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  EXPECT_EQ(sessionTitles(b_->toolboxItems()), (std::vector<std::string>{"B1", "B2"}));
}

TEST(DragStart, AStepDragsFromFourPointsOfTravelAndATileAtThePress) {
  struct Case {
    double dx, dy, minimum;
    bool begins;
  };
  constexpr double step = DragSessionManager::kStepDragMinimumDistance;
  constexpr double tile = DragSessionManager::kTileDragMinimumDistance;
  // Measured as a straight line: 3 across and 2 down is less than 4 even though the two add up
  // to more.
  for (const auto& c : std::vector<Case>{{3, 2, step, false}, {0, 3.9, step, false}, {0, 4, step, true},
                                         {2.9, 2.9, step, true}, {0, 0, tile, true}}) {
    // The limit itself counts: 4 points begin a step's drag and 0 begin a tile's. Travel of 2.9
    // both ways is about 4.1 along the line, so it begins although neither direction reaches 4.
    EXPECT_EQ(DragSessionManager::dragBegins({100, 100}, {100 + c.dx, 100 + c.dy}, c.minimum), c.begins)
        << c.dx << ", " << c.dy << " against " << c.minimum;
  }
}

TEST(DragGhost, AStepFansOutItsChildrenButARunTestOrUserDefinedStepIsItsTileAlone) {
  auto children = [] {
    return model::ToolboxItems{model::ToolboxItem::make("ONE", std::make_shared<model::TapInteraction>()),
                               model::ToolboxItem::make("TWO", std::make_shared<model::TapInteraction>())};
  };
  struct Case {
    std::string name;
    model::InteractionPtr interaction;
    std::size_t cards;
  };
  for (const auto& c : std::vector<Case>{{"a tap", std::make_shared<model::TapInteraction>(), 2},
                                         {"a run-test step", std::make_shared<model::RunTestInteraction>(), 0},
                                         {"a user-defined step", std::make_shared<model::UserDefinedInteraction>(), 0}}) {
    auto step = model::ToolboxItem::make("STEP", c.interaction);
    step->setChildren(children());
    // All three steps hold the same two children, so the number of cards depends on the
    // interaction alone.
    auto fan = DragSessionManager::ghostFan(*step);
    ASSERT_EQ(fan.size(), c.cards) << c.name;
    if (!fan.empty()) EXPECT_EQ(fan[0]->title(), "ONE") << "the first child in front";
  }
}

}  // namespace
}  // namespace quarnel::ui::editor
