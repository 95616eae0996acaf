// The point editor over a height source and a real embedded database: picks
// from the map, sorting, updates, deletes and range deletes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "controls/tests/ControlsTestSupport.h"
#include "mapedit/MapFrm.h"
#include "mapedit/PointEdit.h"
#include "mapedit/tests/MapTestSupport.h"

namespace hx::testing {
namespace {

// Adds an editor to the database fixture. AddDepth puts a point where the editor must change it,
// in the in-memory list and in the stored cell, and InList and StoredDepth then check the two
// sides separately.
class PointEditTest : public MapDbTest {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    MapDbTest::SetUp();
    hds->LoadRasterAt(0, 0);
    ASSERT_EQ(hds->LoaderState.load(), 2);
    // Cleared after the load, so the editor starts with no reload pending whatever the load did to
    // the flag.
    HalvorixRecord.PointsReloaded = 0;
  }
  // A depth point of the list (at its head, counted) and its cell; depth in metres.
  TPickedPoint AddDepth(double lat, double lon, float metres) {
    double mx, my;
    LatLongToMerc(mx, my, lat, lon);
    TPickedPoint p;
    p.x = float(mx);
    p.y = float(my);
    // Points carry height, negative below sea level: 30 m at scale 1 becomes -30. The cell update
    // further down takes it positive again.
    p.depth = -metres * float(HalvorixRecord.HeightScale);
    {
      // The lock covers the list and its count together and ends with the block, before the cell
      // is written.
      auto l = hds->DepthPoints.Lock();
      l->push_front({p.x, p.y, p.depth});
      ++hds->DatabaseCells;
    }
    EXPECT_TRUE(hds->UpdateDepthCell(p.x, p.y, -p.depth));
    return p;
  }
  // Exact float comparison is enough, because the coordinates were copied from the same narrowed
  // values and not worked out again.
  bool InList(const TPickedPoint& p) {
    auto l = hds->DepthPoints.Lock();
    for (auto& d : *l)
      if (d.x == p.x && d.y == p.y) return true;
    return false;
  }
  // The mode is set before points are added and the rows are loaded last, from the finished
  // selection. Mode 1 edits depths, mode 2 roughness and hardness.
  std::unique_ptr<TdlgPointEdit> Editor(const std::vector<TPickedPoint>& points, int mode = 1) {
    auto e = std::make_unique<TdlgPointEdit>();
    e->SetHeightSource(hds.get());
    e->SetPointList(mode);
    for (auto& p : points) e->AddSelected(p);
    e->LoadPoints(mode);
    return e;
  }
  ScriptedPrompts prompts;
  ScopedPrompts usePrompts{prompts};
};

TEST_F(PointEditTest, RangeDeleteChecksAndDeletesOutsideTheRange) {
  // The points lie 0.001 degrees of latitude apart, about 111 m, and fall in separate cells, so
  // deleting one cannot hide another. The outer two miss the range 10 to 20 by only 0.1.
  const TPickedPoint a = AddDepth(63.0, 8.0, 9.9f), b = AddDepth(63.001, 8.0, 10.0f),
                     c = AddDepth(63.002, 8.0, 20.1f);
  auto e = Editor({a, b, c});
  EXPECT_EQ(e->windowTitle(), "Edit Depth Points");
  EXPECT_EQ(e->lblPoints->text(), "3");
  // Descending sort: the range boxes get the smallest and the largest value.
  e->cbxSortList->setCurrentIndex(1);
  // Setting the index from code does not stand for a user's choice, so the handler is called
  // directly.
  e->cbxSortListClick();
  EXPECT_EQ(e->ValueList->rows.front().text, "20.1");
  EXPECT_EQ(e->txtMin->text(), "9.9");
  EXPECT_EQ(e->txtMax->text(), "20.1");
  struct Case {
    const char* min;
    const char* max;
    const char* message;
  };
  // Limits are typed as positive depths, so -1 lies above the sea. Each case must give one message
  // and leave the rows alone.
  for (Case k : {Case{"10", "5", "Error: Min value larger than Max. Please try again."},
                 Case{"-1", "5", "Error: Min or Max value above sea level. Please try again."},
                 Case{"a", "5", "Error: Invalid Min or Max number entered. Please try again."}}) {
    prompts.messages.clear();
    e->txtMin->setText(k.min);
    e->txtMax->setText(k.max);
    e->btnDeleteRange->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], k.message);
  }
  EXPECT_EQ(e->ValueList->rows.size(), 3u);
  prompts.messages.clear();
  prompts.answers = {PromptAnswer::Ok};
  // The limits belong to the range: the point at exactly 10 stays, while 9.9 and 20.1 go from the
  // list and from the table.
  e->txtMin->setText("10");
  e->txtMax->setText("20");
  e->btnDeleteRange->click();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "2 data points deleted");
  EXPECT_EQ(e->ValueList->rows.size(), 1u);
  EXPECT_FALSE(InList(a));
  EXPECT_TRUE(InList(b));
  EXPECT_FALSE(InList(c));
  EXPECT_EQ(StoredDepth(63.0, 8.0), -1);
  EXPECT_EQ(StoredDepth(63.001, 8.0), 10);
  EXPECT_EQ(StoredDepth(63.002, 8.0), -1);
}

TEST_F(PointEditTest, DeleteAsksAndOneRowNeedsNoSelection) {
  const TPickedPoint a = AddDepth(63.0, 8.0, 30), b = AddDepth(63.001, 8.0, 40);
  auto e = Editor({a, b});
  prompts.messages.clear();
  // With two rows and nothing selected there is no clear target, so the editor asks for a
  // selection and deletes nothing.
  e->btnDelete->click();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Please select a point(s) to delete");
  // Cancel keeps everything.
  e->lvPoints->selectRow(0);
  prompts.answers = {PromptAnswer::Cancel};
  e->btnDelete->click();
  EXPECT_EQ(e->ValueList->rows.size(), 2u);
  // The selection outlives the Cancel, so the next click deletes the same row without selecting it
  // again. The count is taken here to show that one delete lowers it by exactly one.
  const int cells = hds->DatabaseCells;
  prompts.answers = {PromptAnswer::Ok};
  e->btnDelete->click();
  EXPECT_EQ(e->ValueList->rows.size(), 1u);
  EXPECT_EQ(hds->DatabaseCells, cells - 1);
  // One row left: no selection needed, still confirmed.
  e->lvPoints->clearSelection();
  prompts.answers = {PromptAnswer::Ok};
  e->btnDelete->click();
  EXPECT_TRUE(e->ValueList->rows.empty());
  EXPECT_FALSE(InList(a));
  EXPECT_FALSE(InList(b));
  EXPECT_EQ(StoredDepth(63.0, 8.0), -1);
  EXPECT_EQ(StoredDepth(63.001, 8.0), -1);
}

TEST_F(PointEditTest, UpdateWritesListAndCellAndRefusesAfterAReload) {
  const TPickedPoint a = AddDepth(63.0, 8.0, 30), b = AddDepth(63.001, 8.0, 40);
  auto e = Editor({a, b});
  // Row 0 of an ascending sort is the 30 m point: the head of nothing special.
  e->lvPoints->setCurrentIndex(e->ValueList->index(0, 1));
  e->lvPointsClick();
  EXPECT_EQ(e->edtDepth->text(), "30.0");
  EXPECT_TRUE(e->btnUpdate->isEnabled());
  e->edtDepth->setText("35");
  e->btnUpdate->click();
  EXPECT_EQ(StoredDepth(63.0, 8.0), 35);
  {
    auto l = hds->DepthPoints.Lock();
    bool found = false;
    // The list must hold the new depth as a height, -35, while the table holds it as 35.
    for (auto& d : *l)
      if (d.x == a.x && d.y == a.y) found = d.value == -35;
    EXPECT_TRUE(found);
  }
  EXPECT_FALSE(e->btnUpdate->isEnabled());
  EXPECT_EQ(e->CurrentSelIndex, -1);  // the sort cleared it
  // After the source reloaded its lists nothing is changed.
  e->lvPoints->setCurrentIndex(e->ValueList->index(1, 1));
  e->lvPointsClick();
  // Raised by hand in place of a real reload. From here the editor's points may no longer match
  // the source's lists, so it must refuse to write.
  HalvorixRecord.PointsReloaded = 1;
  e->edtDepth->setText("50");
  prompts.messages.clear();
  e->btnUpdate->click();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Data points have been reloaded please re-select data points to delete again");
  EXPECT_EQ(StoredDepth(63.001, 8.0), 40);
  // Deleting is held back by the same flag, even with every row selected and the question answered
  // with Ok.
  e->btnAllClick();
  prompts.answers = {PromptAnswer::Ok};
  e->btnDelete->click();
  EXPECT_TRUE(InList(b));
  EXPECT_EQ(e->ValueList->rows.size(), 2u);
}

TEST_F(PointEditTest, RoughnessIsClampedAndSortedByHardness) {
  // The fields are x, y, roughness and hardness. The point with the higher roughness has the lower
  // hardness, so sorting by the wrong one would put the other row first.
  TRHPoint p1{1.0e5f, 1.0e6f, 300, 900}, p2{1.1e5f, 1.0e6f, 500, 100};
  hds->RHPoints.InsertHead(p1);
  // Inserted last, so p2 is the head of the list, which is where the final checks look.
  hds->RHPoints.InsertHead(p2);
  auto e = Editor({TPickedPoint{p1.x, p1.y, 0, 300, 900}, TPickedPoint{p2.x, p2.y, 0, 500, 100}}, 2);
  EXPECT_EQ(e->windowTitle(), "Edit RH Points");
  e->cbxSortList->setCurrentIndex(2);  // hardness ascend
  e->cbxSortListClick();
  EXPECT_EQ(e->ValueList->rows.front().text, "100.0");
  e->lvPoints->setCurrentIndex(e->ValueList->index(0, 1));
  e->lvPointsClick();
  EXPECT_EQ(e->edtRough->text(), "500");
  // Above the upper limit: 12000 must be stored as 10000, with the hardness of 100 left alone.
  e->edtRough->setText("12000");
  e->btnUpdate->click();
  // Taken only after the click, because the lock is held until the test ends and the update has to
  // reach the list first.
  auto l = hds->RHPoints.Lock();
  EXPECT_EQ(l->front().rough, 10000);
  EXPECT_EQ(l->front().hard, 100);
}

TEST_F(PointEditTest, TheMapsEditToolFillsTheEditor) {
  FakeChart chart{source};
  // Rendered before the map is built, so that a depth image is there when the map asks for one.
  chart.RenderMapLayer(1, false);
  TMapFrm map(chart);
  // A fixed size settles how pixels map to positions; the point is placed from pixel 100, 100 and
  // clicked by pixel too.
  map.PaintBox1->setFixedSize(256, 256);
  map.SetHeightSource(hds.get());
  double lat, lon;
  map.PixelToLatLong(100, 100, lat, lon);
  const TPickedPoint a = AddDepth(lat, lon, 25);
  map.btnEditPoints->click();
  // Signals are blocked so that the box is checked without running whatever is connected to it.
  map.btnShowDepth->blockSignals(true);
  map.btnShowDepth->setChecked(true);
  map.btnShowDepth->blockSignals(false);
  // One pixel to the right of the point, so the pick has to find it by nearness and not by an
  // exact hit.
  map.Paintbox1MouseDown(Qt::LeftButton, false, 101, 100);
  map.Paintbox1MouseUp(101, 100);
  ASSERT_NE(map.PointEditor(), nullptr);
  EXPECT_EQ(map.PointEditor()->ValueList->rows.size(), 1u);
  EXPECT_EQ(map.PointEditor()->ValueList->rows[0].text, "25.0");
  // Equal to the last bit, so the editor holds the stored point's own coordinate and not the
  // clicked one.
  EXPECT_EQ(map.PointEditor()->Selection[0].x, a.x);
  map.PointEditor()->grab().save("mapedit-pointedit.png");
  // Choosing another tool hides the editor but does not destroy it, so the pointer can still be
  // used.
  map.btnRuler->click();
  EXPECT_TRUE(map.PointEditor()->isHidden());
}

}  // namespace
}  // namespace hx::testing
