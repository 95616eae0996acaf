// The roughness/hardness classification editor driven through its widgets:
// boxes drawn with the mouse, the current line, the point overlay, the axis
// limits and the commands of its bottom panel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "controls/ColorBox.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/ColourText.h"
#include "foundation/Records.h"
#include "mapedit/MessageDialogs.h"
#include "mapedit/RHGrid.h"
#include "mapedit/tests/RHTestSupport.h"
#include "platform/testsupport/TempPrefix.h"
#include "store/BitmapHDS.h"

namespace hx::testing {
namespace {

using Axis = TRHPalette::Axis;
// The text a redraw gives when a bound does not parse. ClearLineKeepsWhatWasTypedInOtherRows
// expects it when clearing is refused, and it must match the palette's own wording letter for
// letter.
constexpr const char* kBadBoxes =
    "Please ensure all boxes have a valid value or first box in line is empty to ignore.";

// Member order matters here, because C++ destroys members in reverse: the dialog goes before the
// chart it points to, the prompt scope before the prompts it refers to, and the temporary folder
// last.
class RHGridTest : public ::testing::Test {
 protected:
  // The order is binding: Qt needs its application object before a widget is built, and DataPath
  // must be set before the dialog is constructed, since the checks at the end expect the palette
  // folder to have been derived from it by then.
  void SetUp() override {
    EnsureWidgetsApp();
    ResetRecords();
    AppClass.Title = "Halvorix";
    ConfigRecord.DataPath = prefix.path() + "/data";
    folder = ConfigRecord.DataPath + "/RHPalettes";
    dlg = std::make_unique<TdlgRHGrid>(&chart);
    // Button questions are answered from a queue instead of a modal dialog. An empty queue gives
    // -1, which stands for a question closed without a choice. Asked questions are kept so a test
    // can check caption, text and button labels.
    dlg->AskButtons = [this](const TButtonQuestion& q) {
      buttonQuestions.push_back(q);
      if (buttonAnswers.empty()) return -1;
      const int a = buttonAnswers.front();
      buttonAnswers.pop_front();
      return a;
    };
    EXPECT_EQ(dlg->Palette().PaletteFolder(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  // Calls recorded while the editor opens are dropped, so a test that compares chart.calls sees
  // just what its own actions caused.
  void Open() {
    dlg->ShowEditor();
    chart.calls.clear();
  }
  // The move through the midpoint makes the box grow in two steps, as in a real drag, before the
  // release ends it at the target.
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(dlg->Image1, Qt::LeftButton, {}, from);
    QTest::mouseMove(dlg->Image1, (from + to) / 2);
    QTest::mouseMove(dlg->Image1, to);
    QTest::mouseRelease(dlg->Image1, Qt::LeftButton, {}, to);
  }
  void Click(QPoint at) { QTest::mouseClick(dlg->Image1, Qt::LeftButton, {}, at); }
  // Edit counts from 1, four fields to a class in the order roughness minimum, roughness maximum,
  // hardness minimum, hardness maximum. Class n starts at 4 * (n - 1) + 1, so class 2 has 5 to 8
  // and class 30 has 117 to 120.
  std::string Text(int edit) const { return dlg->Edit[size_t(edit)]->text().toStdString(); }
  // The mask drops the alpha byte. The result is 0xRRGGBB, while palette colours carry red in the
  // low byte: class colour 0x0000FF reads back here as 0xFF0000.
  QRgb ChartPixel(int x, int y) const { return dlg->Palette().Chart().pixel(x, y) & 0xFFFFFFu; }
  // A saved palette with classes 1 and 2 in use.
  void SaveReef() {
    // Class 1 takes the low quarter of both axes and class 2 the high quarter. Class 2 gets no
    // description, which the legend check relies on. Saving alone is not enough: selecting the
    // file makes it the palette that hiding, reloading and discarding return to.
    auto& p = dlg->Palette();
    p.SetClassBounds(1, {0, 5000, 0, 5000}, 0x0000FF);
    p.SetClassBounds(2, {5000, 10000, 5000, 10000}, 0x00FF00);
    p.SetDescription(1, "Soft");
    ASSERT_TRUE(p.RedrawChart());
    ASSERT_TRUE(p.SavePaletteFile("Reef"));
    ASSERT_TRUE(dlg->SelectPalette("Reef.rh"));
  }

  TempPrefix prefix;
  std::string folder;
  ScriptedPrompts prompts;
  ScopedPrompts use{prompts};
  PaletteChart chart;
  std::unique_ptr<TdlgRHGrid> dlg;
  std::deque<int> buttonAnswers;
  std::vector<TButtonQuestion> buttonQuestions;
};

TEST_F(RHGridTest, ABoxDrawnWithTheMouseBecomesTheCurrentLine) {
  Open();
  EXPECT_EQ(dlg->CurrentLine(), 1);
  EXPECT_FALSE(dlg->btnSave->isEnabled());
  // The press at column 3, row 2 starts at the corner.
  Drag({3, 2}, {190, 190});
  // The press three columns and two rows from the corner snaps to it, so a box can reach the end
  // of an axis without pixel-exact aim.
  EXPECT_EQ(dlg->FDragAnchor, QPoint(0, 0));
  // A row y stands for (380 - y) / 380 of the roughness axis and a column x for (x + 1) / 380 of
  // the hardness axis. Row 190 gives 190 / 380 * 10000 = 5000, column 0 gives 26.316 and column
  // 190 gives 191 / 380 * 10000 = 5026.316.
  EXPECT_EQ(Text(1), "5000.000");    // roughness of row 190
  EXPECT_EQ(Text(2), "10000.000");   // row 0
  EXPECT_EQ(Text(3), "26.316");      // hardness of column 0
  EXPECT_EQ(Text(4), "5026.316");    // column 190
  EXPECT_TRUE(dlg->btnSave->isEnabled());
  EXPECT_EQ(ChartPixel(100, 100), 0x005F00u);  // class 1's default colour
  // ClassIndexAt takes hardness first, whereas ColourAt, ClassDescription and ShowValueMarker take
  // roughness first. The Hardness and Roughness wrappers make the order visible at the call.
  EXPECT_EQ(dlg->ClassIndexAt(Hardness(2000), Roughness(7000)), 1);
  EXPECT_EQ(dlg->lblPos->text().toStdString(), "Halvorix value: X: 5026.32 Y: 5000.00");

  // Line 2, drawn over line 1: line 1 stays on top where they overlap.
  dlg->ValueListEditor1->setCurrentCell(1, 1);
  EXPECT_EQ(dlg->CurrentLine(), 2);
  Drag({100, 100}, {300, 300});
  EXPECT_EQ(ChartPixel(150, 150), 0x005F00u);
  EXPECT_EQ(ChartPixel(250, 250), 0x007F00u);
  EXPECT_EQ(dlg->ClassIndexAt(Hardness(4000), Roughness(6000)), 1);
  EXPECT_EQ(dlg->ClassIndexAt(Hardness(6000), Roughness(3000)), 2);
  GrabKept(*dlg, "rh-editor-map");
}

TEST_F(RHGridTest, AClickSelectsTheHighestClassContainingIt) {
  auto& p = dlg->Palette();
  p.SetClassBounds(5, {0, 5000, 0, 5000}, 0x0000FF);
  p.SetClassBounds(9, {2000, 8000, 2000, 8000}, 0x00FF00);
  p.SetClassBounds(12, {9000, 10000, 9000, 10000}, 0xFF0000);
  dlg->RedrawChart();
  Open();
  // Column 113 is hardness 3000, row 266 roughness 3000: inside both.
  Click({113, 266});
  EXPECT_EQ(dlg->CurrentLine(), 9);
  EXPECT_EQ(dlg->ColorBox32->Selected(), 0x00FF00);
  EXPECT_EQ(ChartPixel(113, 266), 0xFF0000u);  // but the chart shows class 5 (red as RGB)
  EXPECT_EQ(dlg->ValueListEditor1->currentRow(), 8);
  // Exactly on class 12's edge (row 38 is roughness 9000): nothing, the line stays.
  Click({360, 38});
  EXPECT_EQ(dlg->CurrentLine(), 9);
  // Picking a line by clicking is not an edit, so Save stays disabled.
  EXPECT_FALSE(dlg->btnSave->isEnabled());
}

TEST_F(RHGridTest, BoundFieldsTakeDigitsAndPointsOnly) {
  Open();
  // The page is raised first because a widget on a hidden page does not take the focus.
  dlg->PageControl1->setCurrentWidget(dlg->TabSheet1);
  QLineEdit* e = dlg->Edit[5];
  e->setFocus();
  // The minus, blank, comma and x are dropped one by one while the rest is kept, so the typing
  // goes on to 125.5 instead of being refused as a whole. Field 5 is class 2's roughness minimum,
  // hence Bound[0] of class 2.
  QTest::keyClicks(e, "-1 2,5.5x");
  EXPECT_EQ(e->text().toStdString(), "125.5");
  EXPECT_EQ(dlg->Palette().Fields(2).Bound[0], "125.5");
  EXPECT_TRUE(dlg->btnSave->isEnabled());
}

TEST_F(RHGridTest, ClearLineKeepsWhatWasTypedInOtherRows) {
  SaveReef();
  Open();
  dlg->PageControl1->setCurrentWidget(dlg->TabSheet1);
  QLineEdit* e = dlg->Edit[8];  // class 2's hardness maximum
  e->selectAll();
  QTest::keyClicks(e, "9000");
  QTest::mouseClick(dlg->ClassLabel[1], Qt::LeftButton);
  EXPECT_EQ(dlg->cbxClear->currentText(), "1");
  dlg->btnClear->click();
  // The text is still 9000 and not 9000.000: clearing a line neither reloads nor reformats the
  // other rows.
  EXPECT_EQ(Text(8), "9000");
  EXPECT_EQ(Text(1), "");
  EXPECT_EQ(dlg->Palette().Fields(1).Description, "");
  EXPECT_EQ(dlg->Palette().Fields(1).Colour, 0x0000FF);  // the colour stays
  EXPECT_EQ(dlg->ClassIndexAt(Hardness(1000), Roughness(1000)), 0);
  // Clearing redraws with the typed maximum in force. Class 2 now ends at hardness 9000, so 8900
  // is inside, while 9500 in the next check was inside before and is not any more.
  EXPECT_EQ(dlg->ClassIndexAt(Hardness(8900), Roughness(6000)), 2);
  EXPECT_EQ(dlg->ClassIndexAt(Hardness(9500), Roughness(6000)), 0);

  // A bad text elsewhere is told and nothing is cleared.
  dlg->Palette().SetBoundText(2, TRHPalette::kHardMin, "5.0.0");
  dlg->btnClear2->click();
  EXPECT_EQ(prompts.LastMessage(), kBadBoxes);
}

TEST_F(RHGridTest, TopUpAndDownReorderTheClasses) {
  auto& p = dlg->Palette();
  for (int n = 1; n <= 4; ++n) {
    // Class n covers roughness n * 1000 to n * 1000 + 500. The boxes do not overlap, so a lookup
    // tells which row a class has moved to.
    p.SetClassBounds(n, {n * 1000.0, n * 1000.0 + 500, 0, 1000}, TRHPalette::DefaultColour(n));
    p.SetDescription(n, "C" + std::to_string(n));
  }
  dlg->RedrawChart();
  Open();
  auto order = [&] {
    std::string s;
    for (int n = 1; n <= 4; ++n) s += p.Fields(n).Description;
    return s;
  };
  dlg->ValueListEditor1->setCurrentCell(3, 1);
  dlg->btnTop->click();
  // Moving to the top shifts the rows above down by one and keeps their order; it is not a swap
  // with row 1. The current line follows the moved class.
  EXPECT_EQ(order(), "C4C1C2C3");
  EXPECT_EQ(dlg->CurrentLine(), 1);
  EXPECT_EQ(dlg->ColorBox32->Selected(), TRHPalette::DefaultColour(4));
  EXPECT_EQ(dlg->ValueListEditor1->item(0, 1)->text(), "C4");
  dlg->btnUp->click();  // row 1: nothing
  dlg->btnTop->click();
  EXPECT_EQ(order(), "C4C1C2C3");
  dlg->btnDown->click();
  EXPECT_EQ(order(), "C1C4C2C3");
  EXPECT_EQ(dlg->CurrentLine(), 2);
  dlg->ValueListEditor1->setCurrentCell(29, 1);
  dlg->btnDown->click();  // row 30: nothing
  EXPECT_EQ(dlg->CurrentLine(), 30);
  EXPECT_EQ(order(), "C1C4C2C3");
  // Roughness 4200 belongs to the class described as C4, now in row 2, so the bounds moved along
  // with the description.
  EXPECT_EQ(dlg->ClassIndexAt(Hardness(500), Roughness(4200)), 2);
}

TEST_F(RHGridTest, TwentyFiveThousandPointsAreOverlaidAndLookupsNeverSeeThem) {
  TKVTBitmapHDS source(64);
  // The values run from 0 to 9999. Both factors share no divisor with 10000, so the pairs repeat
  // after 10000 points; the count of 25000 below shows that repeated points are kept.
  for (int i = 0; i < 25000; ++i) source.RHPoints.Append(TRHPoint{0, 0, (i * 37) % 10000, (i * 91) % 10000});
  dlg->SetHeightSource(&source);
  SaveReef();
  Open();
  // The chart is copied before the overlay is switched on, to prove later that drawing the points
  // left it untouched.
  const QImage before = dlg->Palette().Chart().copy();
  const int32_t colour = dlg->ColourAt(Roughness(2500), Hardness(2500));
  dlg->chkShowPoints->click();
  EXPECT_EQ(dlg->FPointCount, 25000);
  EXPECT_EQ(dlg->Points().size(), 25000u);
  EXPECT_EQ(dlg->Points().capacity(), 30000u);  // two growth steps beyond the first 10000
  EXPECT_EQ(dlg->chkShowPoints->text(), "Show Points: 25000");
  EXPECT_TRUE(dlg->OverlayShown());
  EXPECT_EQ(source.RHPoints.Count(), 25000u);  // the list's lock was given back

  // The squares are on the screen, not in the chart the lookups read.
  const QImage shown = dlg->Image1->grab().toImage();
  const QPoint last = dlg->Points().back();  // drawn last, so nothing covers it
  // A point is a bordered square: two pixels up and left of its centre lies the green border, at
  // the centre the fill colour, converted from palette byte order to RGB.
  EXPECT_EQ(shown.pixel(last.x() - 2, last.y() - 2) & 0xFFFFFFu, 0x008000u);
  EXPECT_EQ(shown.pixel(last.x(), last.y()) & 0xFFFFFFu, ColourToRgb(dlg->FillColour()));
  EXPECT_EQ(dlg->Palette().Chart(), before);
  EXPECT_EQ(dlg->ColourAt(Roughness(2500), Hardness(2500)), colour);
  dlg->ShowValueMarker(Roughness(2500), Hardness(2500));
  EXPECT_TRUE(dlg->chkShowPoints->isChecked());
  GrabKept(*dlg, "rh-editor-points");

  dlg->chkShowPoints->click();
  EXPECT_FALSE(dlg->OverlayShown());
  // QImage's comparison also looks at the format, and a grab need not have the chart's. Both are
  // brought to one format so that just the pixels decide.
  EXPECT_EQ(dlg->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32),
            before.convertToFormat(QImage::Format_RGB32));
}

TEST_F(RHGridTest, TheMarkerSitsOnTheReading) {
  Open();
  struct Case {
    int r, h;
    // The expected position is the marker pixel plus a fixed (66, 20). A reading of 0 would fall
    // on row 380 and is held to 379; 99999 is held to the axis ends, column 379 and row 0.
    QPoint pos;
  } cases[] = {{5000, 5000, {190 + 66, 190 + 20}}, {0, 0, {66, 379 + 20}}, {99999, 99999, {379 + 66, 20}}};
  for (const auto& c : cases) {
    dlg->ShowValueMarker(Roughness(c.r), Hardness(c.h));
    EXPECT_EQ(dlg->Shape1->pos(), c.pos) << c.r;
  }
}

TEST_F(RHGridTest, AxisLimitsAreAskedForCheckedAndRescaleTheClasses) {
  auto& p = dlg->Palette();
  p.SetClassBounds(1, {2000, 4000, 0, 10000}, 0x0000FF);
  dlg->RedrawChart();
  Open();
  prompts.entries = {"5000"};
  dlg->btnMaxY->click();
  EXPECT_EQ(prompts.prompts.back(), "Roughness Max|Enter new max Roughness value");
  EXPECT_EQ(prompts.asked.back().value, "10000.00");  // prefilled with the field
  // Halving the roughness maximum from 10000 to 5000 halves the bounds of class 1, from 2000 and
  // 4000 to 1000 and 2000.
  EXPECT_EQ(dlg->edtE1Max->text(), "5000.00");
  EXPECT_EQ(Text(1), "1000.000");
  EXPECT_EQ(Text(2), "2000.000");
  EXPECT_TRUE(dlg->btnSave->isEnabled());

  // Refused entries ask again, prefilled with the field, until cancelled.
  prompts.entries = {"10000", "abc"};
  QTest::mouseClick(dlg->edtE1Min, Qt::LeftButton);
  EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Value must be less than max value",
                                                         "Invalid value. Please try again"}));
  EXPECT_EQ(prompts.prompts.size(), 4u);
  EXPECT_EQ(prompts.asked.back().value, "0.00");
  EXPECT_EQ(dlg->edtE1Min->text(), "0.00");

  prompts.entries = {"20000"};
  dlg->btnMaxX->click();
  EXPECT_EQ(dlg->edtE2Max->text(), "10000.00");  // held, unchanged: no rescale
  prompts.entries = {"0.001"};
  dlg->btnMaxY->click();  // rounds onto the minimum
  // 0.001 becomes 0.00 at two decimals before it is compared, which equals the minimum and is
  // refused.
  EXPECT_EQ(prompts.LastMessage(), "Value must be greater than min value");
  EXPECT_EQ(dlg->edtE1Max->text(), "5000.00");

  // Auto scale off: the bounds stay.
  dlg->chkAutoScale->click();
  prompts.entries = {"10000"};
  dlg->btnMaxY->click();
  // With scaling on, going from 5000 back to 10000 would have doubled this to 4000.000.
  EXPECT_EQ(Text(2), "2000.000");
}

TEST_F(RHGridTest, CreateNewThenDiscardReturnsToThePaletteBefore) {
  SaveReef();
  Open();
  // One queued answer is enough: declining the default values skips the question about the palette
  // type.
  buttonAnswers = {2};       // Roxann
  prompts.answers = {false};  // no default values
  dlg->btnCreateNew->click();
  ASSERT_EQ(buttonQuestions.size(), 1u);
  EXPECT_EQ(buttonQuestions[0].caption, "Palette Scale");
  EXPECT_EQ(buttonQuestions[0].text, "Select palette lookup scale to use.");
  EXPECT_EQ(buttonQuestions[0].layout, 1);
  EXPECT_EQ(prompts.LastQuestion(), "Do you wish to pre-load default values");
  EXPECT_FALSE(dlg->btnReload->isEnabled());
  EXPECT_EQ(dlg->edtE1Max->text(), "2.07");
  EXPECT_EQ(dlg->edtE2Max->text(), "2.07");
  EXPECT_TRUE(dlg->rbRoxannScale->isChecked());
  EXPECT_EQ(dlg->lblRHPalette->text(), "");
  // Thirty classes of four bounds make 120 fields. ASSERT stops at the first one that is not empty
  // instead of reporting a long run of them.
  for (int i = 1; i <= 120; ++i) ASSERT_EQ(Text(i), "") << i;
  EXPECT_EQ(dlg->Palette().Fields(1).Description, "");
  EXPECT_EQ(dlg->Palette().Fields(1).Colour, TRHPalette::DefaultColour(1));
  // Opposite corners share one colour because no class is left to paint over the background.
  EXPECT_EQ(ChartPixel(0, 0), ChartPixel(379, 379));
  EXPECT_TRUE(dlg->btnSave->isEnabled());

  // Closing: not saved, so the palette before comes back.
  prompts.answers = {false};
  dlg->btnExit->click();
  EXPECT_EQ(prompts.LastQuestion(), "Do you wish to save your changes?");
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->Palette().FPaletteFile, "Reef.rh");
  EXPECT_EQ(dlg->Palette().ScaleIndex(), 0);
  EXPECT_EQ(Text(2), "5000.000");
  EXPECT_EQ(dlg->ClassIndexAt(Hardness(1000), Roughness(1000)), 1);
  // The chart had been shown the abandoned palette's state, so discarding must refresh the texture
  // too, not just the editor's fields.
  EXPECT_NE(std::find(chart.calls.begin(), chart.calls.end(), "RefreshRHTexture"), chart.calls.end());
  EXPECT_FALSE(dlg->btnSave->isEnabled());
}

TEST_F(RHGridTest, TheScaleQuestionIsTheThreeButtonDialog) {
  TdlgRHGrid own(&chart);  // with its own question dialog
  own.ShowEditor();
  std::string caption, text, b1, b2;
  // Starts as true so that the check below also fails if the timer's code did not get as far as
  // reading the third button.
  bool thirdShown = true;
  // Queued before the click because the question is modal: click() does not return until the
  // dialog closes, so the answer must come from a timer that fires inside the dialog's own event
  // loop.
  QTimer::singleShot(0, [&] {
    auto* m = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget());
    ASSERT_NE(m, nullptr);
    caption = m->windowTitle().toStdString();
    text = m->lblMsg->text().toStdString();
    b1 = m->btnMsg1->text().toStdString();
    b2 = m->btnMsg2->text().toStdString();
    thirdShown = m->btnMsg3->isVisible();
    m->btnMsg2->click();
  });
  prompts.answers = {false};
  own.btnCreateNew->click();
  EXPECT_EQ(caption, "Palette Scale");
  EXPECT_EQ(text, "Select palette lookup scale to use.");
  EXPECT_EQ(b1, "Default");
  EXPECT_EQ(b2, "Roxann");
  EXPECT_FALSE(thirdShown);
  EXPECT_EQ(own.edtE1Max->text(), "2.07");
  EXPECT_TRUE(own.rbRoxannScale->isChecked());
  prompts.answers = {false};
  own.close();
}

TEST_F(RHGridTest, CreateNewWithDefaultGrids) {
  Open();
  struct Case {
    int scale, type;
    std::array<const char*, 4> class1, class30;
  } cases[] = {
      {1, 1, {"0.000", "1666.667", "0.000", "2000.000"}, {"8333.333", "10000.000", "8000.000", "10000.000"}},
      {2, 2, {"0.000", "0.069", "0.000", "2.070"}, {"2.001", "2.070", "0.000", "2.070"}},
      {1, 3, {"0.000", "10000.000", "0.000", "333.333"}, {"0.000", "10000.000", "9666.667", "10000.000"}},
  };
  for (const auto& c : cases) {
    // The scale is asked first and the palette type second, so the queue holds them in that order.
    buttonAnswers = {c.scale, c.type};
    prompts.answers = {true};
    dlg->btnCreateNew->click();
    EXPECT_EQ(buttonQuestions.back().caption, "Palette Type");
    // Qt takes a single & in a button text as a shortcut mark; the doubled one is shown as one &.
    EXPECT_EQ(buttonQuestions.back().buttons[0], "R && H Palette");
    for (int b = 0; b < 4; ++b) {
      // Type 1 splits roughness in six and hardness in five, 10000 / 6 = 1666.667 by 2000. Type 2
      // makes 30 roughness strips of 2.07 / 30 = 0.069, type 3 makes 30 hardness strips of
      // 333.333.
      EXPECT_EQ(Text(1 + b), c.class1[size_t(b)]) << c.type;
      EXPECT_EQ(Text(117 + b), c.class30[size_t(b)]) << c.type;
    }
    EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet2);
  }
  // The scale question closed: nothing more is asked and nothing changes.
  buttonAnswers.clear();
  const size_t asked = prompts.questions.size();
  dlg->btnCreateNew->click();
  EXPECT_EQ(prompts.questions.size(), asked);
  EXPECT_EQ(Text(117), "0.000");
}

TEST_F(RHGridTest, SavingUnderANewName) {
  SaveReef();
  Open();
  dlg->Palette().SetBoundText(1, TRHPalette::kRoughMax, "4000");
  prompts.entries = {"Deep"};
  // The bound was set on the palette directly and not through its field, so the button is enabled
  // by hand.
  dlg->btnSave->setEnabled(true);
  dlg->btnSave->click();
  EXPECT_EQ(prompts.prompts.back(), "Save Palette|Enter Palette Name (no file extention)");
  EXPECT_EQ(prompts.asked.back().value, "Reef");
  EXPECT_TRUE(std::filesystem::exists(folder + "/Deep.rh"));
  EXPECT_EQ(dlg->lblRHPalette->text(), "Deep.rh");
  EXPECT_EQ(PaletteRecord.RHPaletteName, "Deep.rh");
  EXPECT_EQ(chart.calls, (std::vector<std::string>{"RefreshRHTexture", "LoadRHPaletteList", "RefreshRHLegend"}));
  EXPECT_FALSE(dlg->btnSave->isEnabled());

  // Hiding re-reads the palette saved last, not the one selected before.
  dlg->hide();
  EXPECT_EQ(dlg->Palette().FPaletteFile, "Deep.rh");
  // Bounds are stored as the text that was entered, so 4000 comes back without added decimals.
  EXPECT_EQ(dlg->Palette().Fields(1).Bound[1], "4000");

  // Names that are paths are refused; an empty or cancelled name does nothing.
  Open();
  chart.calls.clear();
  for (std::vector<std::string> entries : {std::vector<std::string>{"../Deep"}, {"a\\b"}, {"  "}, {}}) {
    // A refused name adds a message; a blank or cancelled one must add none, which is seen by
    // comparing the count.
    const size_t before = prompts.messages.size();
    prompts.entries.assign(entries.begin(), entries.end());
    dlg->btnSave->setEnabled(true);
    dlg->btnSave->click();
    if (!entries.empty() && entries[0].find_first_of("/\\") != std::string::npos)
      EXPECT_EQ(prompts.LastMessage(), "A palette name cannot contain \"/\" or \"\\\"");
    else
      EXPECT_EQ(prompts.messages.size(), before);
  }
  // This is where ../Deep would have landed, one level above the palette folder.
  EXPECT_FALSE(std::filesystem::exists(prefix.path() + "/data/Deep.rh"));
  EXPECT_TRUE(chart.calls.empty());
}

TEST_F(RHGridTest, AFailedSaveIsToldAndKeepsTheOldFileAndTheEdits) {
  SaveReef();
  Open();
  const std::string before = [&] {
    std::ifstream f(folder + "/Reef.rh", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  dlg->Palette().SetBoundText(1, TRHPalette::kRoughMax, "4500");
  // Reef.rh itself stays writable; what is taken away is the right to create or replace entries in
  // the folder. Such permission bits bind an ordinary user but not root, so the failure depends on
  // who runs the test.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  prompts.entries = {"Reef"};
  dlg->btnSave->setEnabled(true);
  dlg->btnSave->click();
  // Restored before the checks, so that the file can be compared and the temporary folder removed
  // whatever the outcome.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // rfind with position 0 asks whether the message starts with this text. The rest comes from the
  // system and is not compared.
  EXPECT_EQ(prompts.LastMessage().rfind("Error in SavePaletteFile. Error = ", 0), 0u) << prompts.LastMessage();
  EXPECT_TRUE(dlg->btnSave->isEnabled());
  EXPECT_TRUE(dlg->Palette().Modified);
  EXPECT_TRUE(chart.calls.empty());
  std::ifstream f(folder + "/Reef.rh", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), before);
}

TEST_F(RHGridTest, UndoAfterANewPaletteWasBegunReadsThePaletteBefore) {
  SaveReef();
  Open();
  buttonAnswers = {};  // the scale question closed
  dlg->btnCreateNew->click();
  // Closing the question leaves the values alone, yet the palette has no file name from here on
  // and there is nothing to reload until the editor reads the earlier palette again.
  EXPECT_FALSE(dlg->btnReload->isEnabled());
  EXPECT_EQ(dlg->Palette().FPaletteFile, "");
  dlg->Palette().SetBoundText(1, TRHPalette::kRoughMin, "77");
  // Cleared so that hiding does not stop to ask about saving the 77 just entered.
  dlg->Palette().Modified = false;
  dlg->hide();  // hiding reads the palette again
  Open();
  EXPECT_TRUE(dlg->btnReload->isEnabled());
  EXPECT_EQ(dlg->Palette().FPaletteFile, "Reef.rh");
  EXPECT_EQ(Text(1), "0.000");
  dlg->Palette().SetBoundText(1, TRHPalette::kRoughMin, "88");
  dlg->btnReload->click();
  EXPECT_EQ(Text(1), "0.000");
  EXPECT_FALSE(dlg->btnSave->isEnabled());
}

TEST_F(RHGridTest, DescriptionsTypedInTheListGoIntoTheClassTable) {
  SaveReef();
  Open();
  dlg->ValueListEditor1->setFocus();
  dlg->ValueListEditor1->setCurrentCell(1, 1);
  EXPECT_EQ(dlg->CurrentLine(), 2);
  QTest::keyClick(dlg->ValueListEditor1, Qt::Key_Down);
  EXPECT_TRUE(dlg->btnSave->isEnabled());  // any key counts
  EXPECT_EQ(dlg->CurrentLine(), 3);
  // The edited row is 2 while the current line is 3: the text goes to the row it was typed in. It
  // reaches both the edit fields and the class table without a redraw.
  dlg->ValueListEditor1->item(1, 1)->setText("Shell sand");
  EXPECT_EQ(dlg->Palette().Fields(2).Description, "Shell sand");
  EXPECT_EQ(dlg->Palette().Class(2).Description, "Shell sand");
  EXPECT_EQ(dlg->ClassDescription(Roughness(7000), Hardness(7000)), "Shell sand");
}

TEST_F(RHGridTest, SelectingAPaletteRefreshesTheLegendAndMissingOnesAreTold) {
  SaveReef();
  // SaveReef has already selected the palette once, so its calls are cleared to count those of a
  // single selection.
  chart.calls.clear();
  EXPECT_TRUE(dlg->SelectPalette("Reef.rh"));
  EXPECT_EQ(chart.calls, (std::vector<std::string>{"RefreshRHLegend"}));
  EXPECT_EQ(dlg->lblRHPalette->text(), "Reef.rh");
  EXPECT_FALSE(dlg->SelectPalette("Gone.rh"));
  EXPECT_EQ(prompts.LastMessage(), "Missing RH palette Gone.rh");
  EXPECT_EQ(dlg->Palette().FPaletteFile, "Reef.rh");
  TLegendRows rows;
  dlg->FillLegend(rows);
  // A class in use gets its legend row even when its description is empty.
  EXPECT_EQ(rows, (TLegendRows{{"1", "Soft"}, {"2", ""}}));
}

TEST_F(RHGridTest, PagesForPeopleToLookAt) {
  SaveReef();
  // The thirty-class grid replaces Reef's two classes, so the grabbed pages show a full chart and
  // full tables.
  dlg->Palette().FillDefaultGrid(0);
  dlg->RedrawChart();
  Open();
  dlg->ShowValueMarker(Roughness(3000), Hardness(6000));
  GrabKept(*dlg, "rh-editor-map-default-grid");
  dlg->PageControl1->setCurrentWidget(dlg->TabSheet1);
  GrabKept(*dlg, "rh-editor-details");
  dlg->PageControl1->setCurrentWidget(dlg->TabSheet3);
  GrabKept(*dlg, "rh-editor-help");
}

}  // namespace
}  // namespace hx::testing
