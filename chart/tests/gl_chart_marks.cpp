// Marks, lines and the plotter link of the chart window, on a real database,
// a real ship record and real plotter blocks: the test plays the plotter by
// writing the blocks under their mutexes and posting its cursor message.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QVector2D>
#include <cstring>
#include <limits>

#include "ChartWindowFixture.h"
#include "chart/PlotterLink.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "mapedit/LinesMarks.h"
#include "mapedit/TBMarks.h"
#include "platform/Messages.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Trail.h"
#include "store/FbClient.h"

namespace {

// How many pixels of the window's picture, inside the 3D view, are of a colour.
template <class Colour>
int CountInView(const QImage& shot, const TView3Dfrm& window, Colour is) {
  // The rectangle is in window coordinates because the picture is of the whole window, not of the
  // viewer alone. QRect's bottom and right are the last row and column inside it, so the strict
  // comparisons leave out a one pixel edge. That does not matter here, as the tests compare the
  // count only with a lower bound.
  const QRect view(window.GLSceneViewer1->mapTo(&window, QPoint(0, 0)), window.GLSceneViewer1->size());
  int n = 0;
  for (int y = view.top(); y < view.bottom(); ++y)
    for (int x = view.left(); x < view.right(); ++x) n += is(shot.pixel(x, y)) ? 1 : 0;
  return n;
}

// Gives a test three ways into the same state: the window itself, a second TShipData that stands
// for the plotter's side of the shared blocks, and a second database attachment for reading back
// what was stored. A test calls Start() itself instead of getting a window from SetUp, so that it
// can first put files in place, as the target model tests do.
class ChartMarksTest : public ChartWindowTest {
 protected:
  // The shared memory version is written as a setting and not into the record, so that it takes
  // the normal way in; Start checks that 2 arrived in HalvorixRecord.
  void SetUp() override {
    ChartWindowTest::SetUp();
    WriteAllUsersSetting("SharedMemoryVersion", "i", int64_t(2));
    HalvorixRecord.SharePlotter = 1;
    HalvorixRecord.GhostCursor = 1;
  }
  // The order matters. The database and a first fix come before Create, so the window finds both
  // when it is made, and the two sharing flags are set again just before it, whatever the earlier
  // steps left in the record. The plotter side and the reader connect last. An ASSERT that fails
  // here returns from Start alone, so look at the first failure in the output when a test breaks
  // further down.
  void Start() {
    RunMode(true);
    Database();
    Fix(kLat, kLon, 12.5);
    HalvorixRecord.SharePlotter = 1;
    HalvorixRecord.GhostCursor = 1;
    Create();
    ASSERT_TRUE(window->GLCadencer1->isEnabled());
    ASSERT_EQ(HalvorixRecord.SharedMemoryVersion, 2);
    ASSERT_TRUE(plotter.ConnectPlotterBlocks());
    ASSERT_TRUE(plotter.ConnectPlotterData());
    // The reader runs its own transactions on its own attachment, so it sees a row once the window
    // has committed it. A change the window made but left uncommitted would fail the tests that
    // use Select.
    reader.SetPath(ConfigRecord.DefaultDB);
    ASSERT_TRUE(reader.Connect());
    // The cursor message handler asks this function about the pointer. Answering false keeps the
    // real mouse, wherever it rests on the test machine, from deciding a result.
    window->Plotter->MouseOverView = [] { return false; };
  }
  // The plotter's side: every change to a block under its mutex.
  template <typename Fn>
  void WithMarks(Fn&& fn) {
    // The callback runs between Lock and Unlock, which are plain calls, so it must not throw. A
    // gtest ASSERT inside it is no problem, since it returns from the lambda and Unlock still
    // runs. Keep the callback short and do not keep the block reference after it.
    TPlotterMarks* v = nullptr;
    ASSERT_TRUE(plotter.GetPlotterMarks(v));
    ASSERT_TRUE(plotter.PlotterMarksBlock().Lock());
    fn(*v);
    plotter.PlotterMarksBlock().Unlock();
  }
  // The lines block has a mutex of its own, so a change to marks and a change to lines are two
  // separate steps.
  template <typename Fn>
  void WithLines(Fn&& fn) {
    TPlotterLines* v = nullptr;
    ASSERT_TRUE(plotter.GetPlotterLines(v));
    ASSERT_TRUE(plotter.PlotterLinesBlock().Lock());
    fn(*v);
    plotter.PlotterLinesBlock().Unlock();
  }
  // Entries count from 0, while the scene object made from an entry carries the entry plus one as
  // its tag: entry 4 becomes tag 5. Latitude and longitude both 0 mean an empty entry, which is
  // how a test clears one. Colours hold red in the low byte: 255 is red, 16711680 (0xFF0000) is
  // blue and 32768 (0x008000) is green.
  static void PutMark(TPlotterMarks& b, int entry, double lat, double lon, int32_t colour, uint8_t symbol = 65) {
    TPlotterMark m;
    m.Lat = lat;
    m.Lon = lon;
    m.Colour = colour;
    m.Symbol = symbol;
    m.Name = "P" + std::to_string(entry);
    EncodePlotterMark(b.Entries[entry], m);
  }
  // The slot is zeroed first because a point at 0, 0 ends a line; without that, points left from a
  // longer line would be joined to the new one. The caller must not pass more points than a slot
  // holds, as the loop does not check. The colour is fixed at 255, and a test that wants another
  // one writes the header again afterwards.
  static void PutLine(TPlotterLines& b, int slot, const std::vector<std::pair<double, double>>& points,
                      uint8_t style = 1) {
    TPlotterLine& l = b.Lines[slot];
    std::memset(&l, 0, sizeof l);
    SetPlotterLineHeader(l, style, 255);
    for (size_t i = 0; i < points.size(); ++i) WritePlotterPoint(l.Points[i], points[i].first, points[i].second);
  }
  // Each call opens a new transaction, so it sees what was committed up to that moment. The
  // failure check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value; callers therefore check the number of rows before they index into them.
  // Values in p are bound as ?P0, ?P1 and so on, in order.
  std::vector<fb::Row> Select(const std::string& sql, const fb::Params& p = {}) {
    fb::Transaction t(reader);
    fb::RowSet rs;
    fb::Result r = t.Execute(sql, p, &rs);
    EXPECT_TRUE(r) << sql << "\n" << r.error;
    t.Commit();
    return rs.rows;
  }
  // A mark dropped with a key at the boat, selected.
  int32_t Drop(int key) {
    // A drop uses up the ready flag, so it has to be set before every call or the second drop of a
    // test would be taken for a key held down. Keys 2 to 8 stand for entries 0 to 6 of FDropKeys.
    // The new mark becomes the selection, and its tag is the MLKEY of its row, which is why the
    // result can go straight into a query; 0 means nothing was selected.
    window->Marks->SetDropReady(true);
    window->Marks->actDropExecute(key);
    return window->Marks->SelectedObject() ? int32_t(window->Marks->SelectedObject()->tag) : 0;
  }

  // Connected to the same blocks as the window's own ship record, but a separate object, so what
  // one side writes reaches the other only through the shared memory.
  TShipData plotter;
  fb::Attachment reader;
};

// Follows the plotter's half of the blocks through four loads: the first one, one with nothing
// touched, one with the flag set but the same contents, and one with real changes. The build
// counters tell a kept object from one made again.
TEST_F(ChartMarksTest, PlotterMarksAndLinesAppearOnceAndBadEntriesDrawNothing) {
  Start();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  WithMarks([&](TPlotterMarks& b) {
    PutMark(b, 0, kLat + 0.001, kLon, 255);
    PutMark(b, 1, 0, 0, 255);         // an empty entry
    PutMark(b, 2, nan, kLon, 255);    // not a position
    PutMark(b, 3, 95, kLon, 255);     // out of range
    PutMark(b, 4, kLat, kLon + 0.002, 32768);
    // Header[0] is the plotter's changed flag. The plotter sets it after writing entries and the
    // window puts it back to 0 when it has taken them, which is checked further down. Header[1] is
    // the same flag for the other direction.
    b.Header[0] = 1;
  });
  WithLines([&](TPlotterLines& b) {
    PutLine(b, 0, {{kLat, kLon}, {kLat + 0.002, kLon + 0.002}, {kLat + 0.003, kLon}});
    PutLine(b, 1, {{kLat, kLon}, {0, 0}, {kLat + 0.002, kLon}});  // one point only
    PutLine(b, 2, {{nan, kLon}, {kLat, kLon}});
    // Across an ocean: clipped to the raster window.
    PutLine(b, 3, {{kLat, kLon}, {-40, 150}});
    b.Header[0] = 1;
  });
  window->LoadPlotterPlots(false);
  // Of the five entries, number 1 is empty, number 2 has a NaN latitude and number 3 a latitude of
  // 95, beyond 90. Entries 0 and 4 remain and keep tags 1 and 5, so the tag follows the entry and
  // not the position among the children.
  ASSERT_EQ(window->Plotter->MarksGroup()->childCount(), 2);
  EXPECT_EQ(window->Plotter->MarksGroup()->child(0)->tag, 1);
  EXPECT_EQ(window->Plotter->MarksGroup()->child(1)->tag, 5);
  auto* sprite = dynamic_cast<sg::Sprite*>(window->Plotter->MarksGroup()->child(0));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->material().texture().image().size(), QSize(24, 24));
  // Lines: the solid-three-point line, the ocean line; nothing for one point
  // or a NaN start.
  std::map<qint64, sg::Lines*> lines;
  // The lines are looked up by tag because slot 1, which has a single usable point, may either
  // have no object or an object without nodes; both count as drawing nothing. Going by child index
  // would tie the test to one of the two.
  for (int i = 0; i < window->Plotter->LinesGroup()->childCount(); ++i)
    lines[window->Plotter->LinesGroup()->child(i)->tag] = dynamic_cast<sg::Lines*>(window->Plotter->LinesGroup()->child(i));
  ASSERT_TRUE(lines.count(1));
  // Three points in slot 0 must give at least three nodes; the style 1 that PutLine writes shows
  // as the dashed pattern below.
  EXPECT_GT(lines[1]->nodes.size(), 2u);
  EXPECT_EQ(lines[1]->pattern, 0xCCCC);
  EXPECT_FALSE(lines.count(3));
  if (lines.count(2)) EXPECT_TRUE(lines[2]->nodes.empty());
  ASSERT_TRUE(lines.count(4));
  // The far end at 40 south, 150 east lies well off the raster. Two nodes per raster cell along
  // one side is the ceiling, so a line followed across the whole ocean would fail here.
  EXPECT_LE(lines[4]->nodes.size(), size_t(window->FHeightSource->GridSize()) * 2);
  // The y of a node is its height in the scene, so a bad height lookup along the line would show
  // up as a NaN or an infinity.
  for (const QVector3D& n : lines[1]->nodes) EXPECT_TRUE(std::isfinite(n.y()));
  // The changed flags were taken.
  WithMarks([](TPlotterMarks& b) { EXPECT_EQ(b.Header[0], 0); });
  WithLines([](TPlotterLines& b) { EXPECT_EQ(b.Header[0], 0); });

  // Nothing changed: nothing is rebuilt, even when the plotter flags a change.
  sg::SceneObject* first = window->Plotter->MarksGroup()->child(0);
  // The counters are read before the idle loads. A set flag only makes the window look; it then
  // compares contents, and equal contents must leave both counters and even the object's address
  // unchanged.
  const int64_t builds = window->Plotter->PlotterMarkBuilds(), lineBuilds = window->Plotter->PlotterLineBuilds();
  window->LoadPlotterPlots(false);
  WithMarks([](TPlotterMarks& b) { b.Header[0] = 1; });
  WithLines([](TPlotterLines& b) { b.Header[0] = 1; });
  window->LoadPlotterPlots(false);
  EXPECT_EQ(window->Plotter->PlotterMarkBuilds(), builds);
  EXPECT_EQ(window->Plotter->PlotterLineBuilds(), lineBuilds);
  EXPECT_EQ(window->Plotter->MarksGroup()->child(0), first);

  // One entry changes colour: only it is rebuilt; one is cleared: it goes.
  WithMarks([&](TPlotterMarks& b) {
    PutMark(b, 4, kLat, kLon + 0.002, 16711680);
    PutMark(b, 0, 0, 0, 0);
    b.Header[0] = 1;
  });
  window->LoadPlotterPlots(false);
  ASSERT_EQ(window->Plotter->MarksGroup()->childCount(), 1);
  EXPECT_EQ(window->Plotter->MarksGroup()->child(0)->tag, 5);
  // One more build for the recoloured entry 4 and none for entry 0, since taking an object away is
  // not a build. Entry 4 is now the first child but still has tag 5.
  EXPECT_EQ(window->Plotter->PlotterMarkBuilds(), builds + 1);
}

// The window's own entries start at 64 in the marks block and at slot 32 in the lines block. The
// test offers more than fits in both: 40 marks for the 32 entries 64 to 95, and a line of 150
// nodes for a slot of 100 points.
TEST_F(ChartMarksTest, FlaggedMarksAndLinesAreWrittenUpToTheBlocksEnds) {
  Start();
  // 40 flagged marks, a mark that stays off the plotter, and two lines: one
  // of 150 nodes crossing 180 degrees east.
  int i = 1;
  // The counter lives outside the loop because the records after it go on from there: 41 is the
  // mark that stays off the plotter, 42 the line and 43 the end of the table. Odd numbers become
  // type 1, the fish, and even ones type 3, the sphere.
  for (; i <= 40; ++i) {
    TMarkRecord& r = MarkTable[size_t(i)];
    r = {};
    r.Key = 1000 + i;
    r.MarkType = i % 2 ? 1 : 3;
    r.Colour = 32768;
    r.Lat = kLat;
    r.Lon = kLon + i * 1e-4;
    r.Height = 12;
    r.OnPlotter = 1;
  }
  // Resetting the record leaves OnPlotter at 0, and that alone keeps this mark out of the block.
  MarkTable[size_t(i)] = {};
  MarkTable[size_t(i)].MarkType = 7;
  MarkTable[size_t(i)].Lat = 1;
  ++i;
  MarkTable[size_t(i)] = {};
  MarkTable[size_t(i)].Key = 2000;
  MarkTable[size_t(i)].MarkType = 100;
  MarkTable[size_t(i)].OnPlotter = 1;
  MarkTable[size_t(i)].Colour = 255;
  MarkTable[size_t(i)].Lat = 10;
  MarkTable[size_t(i)].Lon = 200;
  ++i;
  // A type of -1 ends the mark table, as a key of -1 ends the line node table below. Without them
  // the writers would run on into whatever an earlier step left in the entries behind.
  MarkTable[size_t(i)].MarkType = -1;
  // Every node carries the key of the line record, 2000, which is what ties it to that line.
  // Latitudes run from 10.000 to 10.149 in steps of 0.001, so a point read back tells which node
  // it came from.
  for (int k = 0; k < 150; ++k) LineNodeTable[size_t(k)] = {2000, 10.0 + k * 0.001, 200.0, 5};
  LineNodeTable[150].Key = -1;
  window->Plotter->WritePlotterMarks(false);
  window->Plotter->WritePlotterLines(false);
  WithMarks([](TPlotterMarks& b) {
    EXPECT_EQ(b.Header[1], 1);
    // All 32 entries must be filled. Each mark has the same latitude and a height of 12, so one
    // check fits them all whichever marks were taken.
    for (int e = 64; e < 96; ++e) {
      const TPlotterMark m = DecodePlotterMark(b.Entries[e]);
      EXPECT_NEAR(m.Lat, kLat, 1e-9) << e;
      EXPECT_EQ(m.Depth, 12);
    }
    // Entry 64 is the first mark, number 1, a fish. It is written in 16711680 although its record
    // says 32768, while the sphere in the next entry keeps the colour of its record.
    const TPlotterMark fish = DecodePlotterMark(b.Entries[64]);
    EXPECT_EQ(fish.Symbol, 254);
    EXPECT_EQ(fish.Colour, 16711680);
    EXPECT_EQ(fish.Name, "PFish");
    const TPlotterMark sphere = DecodePlotterMark(b.Entries[65]);
    EXPECT_EQ(sphere.Symbol, 99);
    EXPECT_EQ(sphere.Colour, 32768);
    EXPECT_EQ(sphere.Name, "PSphere");
    // The plotter's own half is untouched.
    EXPECT_EQ(DecodePlotterMark(b.Entries[0]).Lat, 0);
  });
  WithLines([](TPlotterLines& b) {
    EXPECT_EQ(b.Header[1], 1);
    const TPlotterLine& l = b.Lines[32];
    EXPECT_EQ(PlotterLineStyle(l), 1);
    EXPECT_EQ(PlotterLineColour(l), 255);
    double lat, lon;
    ReadPlotterPoint(l.Points[0], lat, lon);
    // Longitude 200 is brought into the range -180 to 180 for the plotter: 200 - 360 = -160.
    EXPECT_EQ(lon, -160);
    // Point 0 is the line record's own position, so node k lands in point k + 1. The last point,
    // 99, is therefore node 98 with latitude 10 + 98 * 0.001 = 10.098, and nodes 99 to 149 are
    // left out. The check on slot 33 shows that they did not run over into the next line.
    ReadPlotterPoint(l.Points[99], lat, lon);
    EXPECT_NEAR(lat, 10.098, 1e-9);
    EXPECT_EQ(lon, -160);
    ReadPlotterPoint(b.Lines[33].Points[0], lat, lon);
    EXPECT_EQ(lat, 0);
  });
  // Clear only empties this program's entries.
  window->Plotter->WritePlotterMarks(true);
  WithMarks([](TPlotterMarks& b) { EXPECT_EQ(DecodePlotterMark(b.Entries[64]).Lat, 0); });
}

TEST_F(ChartMarksTest, CursorMessageShowsTheSpriteAndGotoPlotterMovesTheView) {
  Start();
  // The plotter posts its cursor to the chart's window.
  const double lat = kLat + 0.002, lon = kLon + 0.001;
  // The window is found by its class name and caption. A position travels in the two message
  // parameters as whole millionths of a degree, so 60.5 would be sent as 60500000. The message is
  // posted, not sent, and nothing happens until the event loop below runs.
  ASSERT_TRUE(PostMessageTo("TView3Dfrm", window->windowTitle().toStdString(), 12346,
                            int64_t(std::llround(lat * 1e6)), int64_t(std::llround(lon * 1e6))));
  QElapsedTimer t;
  t.start();
  while (!window->CursorSprite->visible && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(window->CursorSprite->visible);
  float cx, cy;
  window->FHeightSource->LatLongToCell(lat, lon, cx, cy);
  // Scene x runs against the raster's column number, hence the minus sign, while scene z follows
  // the row number. The same pair of signs returns wherever this file compares a scene position
  // with a cell.
  EXPECT_NEAR(window->CursorSprite->position().x(), -cx, 1e-2);
  EXPECT_NEAR(window->CursorSprite->position().z(), cy, 1e-2);
  // Both zero hides it (after the 100 ms spacing).
  window->Plotter->SetLastCursorMessageMs(window->Plotter->LastCursorMessageMs() - 1000);
  window->Plotter->CursorMessageReceiver(0, 0);
  EXPECT_FALSE(window->CursorSprite->visible);

  // A failure while placing the cursor is told and stays in the handler,
  // which still counts the message as handled.
  {
    auto over = window->Plotter->MouseOverView;
    window->Plotter->MouseOverView = []() -> bool { throw std::runtime_error("no pointer"); };
    window->Plotter->SetLastCursorMessageMs(window->Plotter->LastCursorMessageMs() - 1000);
    // Read after the stamp was moved back, so a larger value afterwards can only come from the
    // handler setting it in spite of the exception.
    const int64_t before = window->Plotter->LastCursorMessageMs();
    EXPECT_NO_THROW(window->Plotter->CursorMessageReceiver(int64_t(std::llround(lat * 1e6)), int64_t(std::llround(lon * 1e6))));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], "Error in CursorMessageReceiver. no pointer");
    EXPECT_GT(window->Plotter->LastCursorMessageMs(), before);
    window->Plotter->MouseOverView = over;
    // The next step expects exactly one message, so this one has to go.
    prompts.messages.clear();
  }

  // An unusable centre is refused with its message.
  TPlotterData* data = nullptr;
  ASSERT_TRUE(plotter.GetPlotterData(data));
  // Writes the same position as two latitude and longitude pairs, one after the other from byte
  // 129 to byte 160, so it makes no difference which pair the window reads. The offsets are not
  // multiples of 8, which is why the doubles are copied in as bytes and not through a pointer.
  auto centre = [&](double la, double lo) {
    ASSERT_TRUE(plotter.PlotterDataBlock().Lock());
    for (int off : {129, 145}) std::memcpy(data->Bytes + off, &la, 8);
    for (int off : {137, 153}) std::memcpy(data->Bytes + off, &lo, 8);
    plotter.PlotterDataBlock().Unlock();
  };
  centre(std::numeric_limits<double>::quiet_NaN(), kLon);
  const QVector3D before = window->BoatCube->position();
  window->Plotter->btnPlotterClick();
  ASSERT_EQ(prompts.messages.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this asks whether the message
  // starts with the text and leaves the coordinates after it open.
  EXPECT_EQ(prompts.messages[0].rfind("Invalid coordinates from Plotter. Lat:", 0), 0u);
  EXPECT_EQ(window->BoatCube->position(), before);

  // A good centre moves the boat model and the raster there.
  const double goLat = kLat + 0.05, goLon = kLon - 0.05;
  centre(goLat, goLon);
  window->Plotter->btnPlotterClick();
  t.restart();
  // The move is finished in the event loop, so both of its results are waited for, for at most 20
  // seconds. Comparing doubles with != works because the latitude passes through the block as the
  // same eight bytes. After a timeout the checks below report which of the two is missing.
  while (window->FViewLatitude != goLat || window->chkFollow->isChecked()) {
    if (t.elapsed() > 20000) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_EQ(window->FViewLatitude, goLat);
  EXPECT_FALSE(window->chkFollow->isChecked());
  // The cell is worked out again after the move, because the raster has moved too and the same
  // position now falls in another cell.
  window->FHeightSource->LatLongToCell(goLat, goLon, cx, cy);
  EXPECT_NEAR(window->BoatCube->position().x(), -cx, 1);
  EXPECT_NEAR(window->BoatCube->position().z(), cy, 1);
}

TEST_F(ChartMarksTest, DropKeysDropOneMarkEachWithTheirTypeAndColour) {
  Start();
  // Each pair is a colour and a kind, and the kind is turned into the stored mark type: 0 is a
  // fish, stored as 1; 1 a sphere, stored as 3; 2 a cone, stored as 6; 3 a cube, stored as 7; 4 a
  // danger sign, stored as 2. Key 6 reads entry 4, {16711680, 2}, and so must store type 6 in that
  // colour.
  window->FDropKeys = {{{255, 0}, {16711680, 0}, {32768, 1}, {255, 1}, {16711680, 2}, {32768, 3}, {16777215, 4}}};
  window->Marks->UpdateDropCaptions();
  EXPECT_EQ(window->Marks->DropItem(0)->text(), "Drop Fish");
  EXPECT_EQ(window->Marks->DropItem(4)->text(), "Drop Cone");
  EXPECT_EQ(window->Marks->DropItem(5)->text(), "Drop Cube");
  EXPECT_EQ(window->Marks->DropItem(6)->text(), "Drop Danger Sign");
  struct Case {
    int key;
    int32_t type, colour;
  };
  const Case cases[] = {{2, 1, 255},      {3, 1, 16711680}, {4, 3, 32768},   {5, 3, 255},
                        {6, 6, 16711680}, {7, 7, 32768},    {8, 2, 16777215}};
  for (const Case& c : cases) {
    const int32_t key = Drop(c.key);
    ASSERT_GT(key, 0) << c.key;
    auto rows = Select("select MLTYPE, COLOUR from markline where mlkey = ?P0", {fb::Value::Int32(key)});
    ASSERT_EQ(rows.size(), 1u) << c.key;
    EXPECT_EQ(rows[0][0].AsInt(), c.type) << c.key;
    EXPECT_EQ(rows[0][1].AsInt(), c.colour) << c.key;
  }
  // Held down: the key repeats without a release in between: one mark only.
  const size_t before = Select("select MLKEY from markline").size();
  // Set once for three calls: the first call uses the flag up and the other two find it cleared,
  // so the table grows by one row. ppmMarksChange sets it again, which lets the fourth call
  // through.
  window->Marks->SetDropReady(true);
  window->Marks->actDropExecute(2);
  window->Marks->actDropExecute(2);
  window->Marks->actDropExecute(2);
  EXPECT_EQ(Select("select MLKEY from markline").size(), before + 1);
  window->Marks->ppmMarksChange();
  window->Marks->actDropExecute(2);
  EXPECT_EQ(Select("select MLKEY from markline").size(), before + 2);
}

TEST_F(ChartMarksTest, SavedTextIsCutAtEightyCharactersAndCommentsKeepTheirText) {
  Start();
  const int32_t key = Drop(2);
  ASSERT_GT(key, 0);
  window->Marks->ShowSelectedMarkDetails(true);
  EXPECT_TRUE(window->Marks->PanelView().Visible);
  EXPECT_EQ(window->Marks->PanelView().Title, "Mark Details");
  // The skipper types into the real panel.
  TdlgTBMarks* panel = window->Marks->ExistingMarksPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->lblLineMark->text(), "Mark Details");
  // Setting the text raises the same change signal as typing does, and that starts the save timer
  // tested at the end. The earlier steps do not wait for it and save by a direct call.
  auto type = [&](const std::string& s) { panel->mmoMark->setPlainText(QString::fromStdString(s)); };
  std::string text;
  for (int i = 0; i < 50; ++i) text += "æø";  // 100 letters, 200 bytes
  type(text);
  panel->shpColour->SetBrushColor(32768);
  window->Marks->SaveSelectedMark();
  auto rows = Select("select MLDESC, COLOUR from markline where mlkey = ?P0", {fb::Value::Int32(key)});
  ASSERT_EQ(rows.size(), 1u);
  const QString saved = QString::fromStdString(rows[0][0].AsString());
  // The limit counts characters, not bytes. Each of these letters takes two bytes in UTF-8, so the
  // 80 saved letters are 160 bytes, where a cut at 80 bytes would leave 40. The next check also
  // shows that the cut did not fall inside a letter.
  EXPECT_EQ(saved.size(), 80);
  EXPECT_TRUE(QString::fromStdString(text).startsWith(saved));
  EXPECT_EQ(rows[0][1].AsInt(), 32768);
  // The redraw kept the selection by its key.
  ASSERT_NE(window->Marks->SelectedObject(), nullptr);
  EXPECT_EQ(window->Marks->SelectedObject()->tag, key);

  // An ordinary mark takes the empty text; a comment keeps its old one.
  type("");
  window->Marks->SaveSelectedMark();
  rows = Select("select MLDESC from markline where mlkey = ?P0", {fb::Value::Int32(key)});
  EXPECT_EQ(rows[0][0].AsString(), "");
  // Type 8 is the comment. Its row starts out with the text "Comment", which is what must still be
  // there after an attempt to save blanks; three spaces count as empty.
  window->MarksLines->SetMarkType(8);
  window->MarksLines->SetMarkColour(255);
  window->Marks->DropMarkAtBoat();
  ASSERT_NE(window->Marks->SelectedObject(), nullptr);
  const int32_t comment = int32_t(window->Marks->SelectedObject()->tag);
  type("   ");
  window->Marks->SaveSelectedMark();
  rows = Select("select MLDESC from markline where mlkey = ?P0", {fb::Value::Int32(comment)});
  EXPECT_EQ(rows[0][0].AsString(), "Comment");

  // Typing starts the save timer, which saves once, two seconds on, and stops.
  type("From the timer");
  EXPECT_TRUE(window->Marks->SaveMarkTimer()->isActive());
  EXPECT_TRUE(window->Marks->SaveMarkTimer()->isSingleShot());
  QElapsedTimer t;
  t.start();
  while (window->Marks->SaveMarkTimer()->isActive() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // A single-shot timer is already inactive while its slot runs, but processEvents returns only
  // after the slot is done. The row can therefore be read as soon as the loop ends.
  rows = Select("select MLDESC from markline where mlkey = ?P0", {fb::Value::Int32(comment)});
  EXPECT_EQ(rows[0][0].AsString(), "From the timer");
  EXPECT_FALSE(window->Marks->SaveMarkTimer()->isActive());
}

// The command works in two clicks on the same menu item: the first remembers the selected mark and
// changes the caption to "Create line to", the second takes the mark selected by then as the other
// end and puts the caption back.
TEST_F(ChartMarksTest, MooringLineJoinsTwoMarksAndNotAMarkToItself) {
  Start();
  const int32_t a = Drop(2);
  sg::SceneObject* first = window->Marks->SelectedObject();
  ASSERT_GT(a, 0);
  const size_t linesBefore = Select("select MLKEY from markline where mltype = 103").size();
  // From and to the same mark: nothing made, caption back.
  window->Marks->mnuCreateLineClick();
  EXPECT_EQ(window->Marks->CreateLineItem()->text(), "Create line to");
  window->Marks->mnuCreateLineClick();
  EXPECT_EQ(window->Marks->CreateLineItem()->text(), "Create line from");
  EXPECT_FALSE(window->Marks->CreateLineArmed());
  EXPECT_EQ(Select("select MLKEY from markline where mltype = 103").size(), linesBefore);

  // Two marks a little apart.
  window->Marks->SetSelectedObject(first);
  window->Marks->mnuCreateLineClick();
  window->BoatCube->setPosition(window->BoatCube->position() + QVector3D(-30, 0, 40));
  const int32_t b = Drop(3);
  ASSERT_GT(b, 0);
  TMarkRecord second;
  // The second mark's record is fetched before the line is made, to have something to compare with
  // afterwards.
  window->MarksLines->GetMarkRecord(b, second);
  window->Marks->mnuCreateLineClick();
  auto rows = Select("select MLKEY from markline where mltype = 103");
  ASSERT_EQ(rows.size(), linesBefore + 1);
  const int32_t line = rows.back()[0].AsInt();
  auto nodes = Select("select LNLAT, LNLNG from linenodes where lnfkey = ?P0", {fb::Value::Int32(line)});
  // A line of two ends has one row in linenodes: the first end is not among the nodes, and the one
  // that is there is the second mark. Coordinates are stored as whole millionths of a degree, so
  // the tolerance below is two units of the last place.
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_NEAR(nodes[0][0].AsInt() / 1e6, second.Lat, 2e-6);
  // The second mark kept its own record.
  auto mark = Select("select HEIGHT, MLTYPE from markline where mlkey = ?P0", {fb::Value::Int32(b)});
  EXPECT_EQ(mark[0][0].AsInt(), second.Height);
  EXPECT_EQ(mark[0][1].AsInt(), 1);
  // Its length: 50 cells of the cell size at this latitude, no depth difference.
  ASSERT_NE(window->Marks->SelectedObject(), nullptr);
  window->Marks->ShowSelectedMarkDetails(false);
  EXPECT_TRUE(window->Marks->PanelView().LengthShown);
  EXPECT_EQ(window->Marks->PanelView().Title, "Line Details");
  // A raster cell covers CellSize times the cosine of the latitude on the ground.
  const double expected = 50.0 * window->FHeightSource->CellSize * std::cos(kLat * 3.14159265358979 / 180);
  EXPECT_NEAR(std::stod(window->Marks->PanelView().Length), expected, 0.05 * expected);
}

TEST_F(ChartMarksTest, DeleteAndPlotFilter) {
  Start();
  // With nothing selected the command must tell the user and leave it at that; the one expected
  // message shows it did not go on silently.
  window->Marks->SetSelectedObject(nullptr);
  window->Marks->mnuMarkDeleteClick();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "nothing selected to delete?");
  const int32_t key = Drop(2);
  ASSERT_GT(key, 0);
  window->Marks->mnuMarkDeleteClick();
  EXPECT_EQ(window->Marks->SelectedObject(), nullptr);
  EXPECT_EQ(window->Marks->FindSceneObjectByTag(key), nullptr);

  const int32_t kept = Drop(3);
  ASSERT_GT(kept, 0);
  window->Marks->FillPlotList();
  ASSERT_GE(window->Marks->PlotsBox()->count(), 2);
  EXPECT_EQ(window->Marks->PlotsBox()->itemText(0), "All Plots");
  EXPECT_EQ(window->Marks->PlotsBox()->itemText(1), "No Plots");
  window->Marks->PlotsBox()->setCurrentIndex(1);
  window->Marks->cbxPlotsChange();
  // The filter is a number: -1 shows no plot and -2 shows all of them. It takes marks out of the
  // scene but not out of the database, which is why the same key is found again once "All Plots"
  // is chosen.
  EXPECT_EQ(window->PlotFilter(), -1);
  EXPECT_EQ(window->Marks->FindSceneObjectByTag(kept), nullptr);
  window->Marks->PlotsBox()->setCurrentIndex(0);
  window->Marks->cbxPlotsChange();
  EXPECT_EQ(window->PlotFilter(), -2);
  EXPECT_NE(window->Marks->FindSceneObjectByTag(kept), nullptr);
}

TEST_F(ChartMarksTest, AddItemsTakeTheirTagsColourAndCustomColourMayBeCancelled) {
  Start();
  struct Case {
    int tag;
    int32_t colour;
  };
  for (const Case& c : {Case{10, 255}, Case{11, 16711680}, Case{12, 16777215}, Case{13, 32768}}) {
    ASSERT_TRUE(window->Marks->mnuRedFishClick(c.tag));
    EXPECT_EQ(window->MarksLines->EditMode(), 1);
    // Back to 0 after every item, or the 1 left by one click would satisfy the check for the next.
    window->MarksLines->SetEditMode(0);
  }
  // Replaces the colour dialog, which would otherwise wait for a user. A false answer is a cancel:
  // the click reports false and the edit mode stays where it was, so no line is begun.
  window->ChooseColour = [](int32_t&) { return false; };
  window->MarksLines->SetEditMode(0);
  EXPECT_FALSE(window->Marks->actLine1Click(5));
  EXPECT_EQ(window->MarksLines->EditMode(), 0);
  window->ChooseColour = [](int32_t& c) {
    // The three bytes differ, so a mix-up of red and blue on the way to the database would be
    // stored as 0x563412 and fail the last check.
    c = 0x123456;
    return true;
  };
  EXPECT_TRUE(window->Marks->actLine1Click(5));
  EXPECT_EQ(window->MarksLines->EditMode(), 3);
  // The custom colour goes on the next mark.
  window->MarksLines->SetMarkType(3);
  window->Marks->DropMarkAtBoat();
  ASSERT_NE(window->Marks->SelectedObject(), nullptr);
  auto rows = Select("select COLOUR from markline where mlkey = ?P0",
                     {fb::Value::Int32(int32_t(window->Marks->SelectedObject()->tag))});
  EXPECT_EQ(rows[0][0].AsInt(), 0x123456);
}

TEST_F(ChartMarksTest, TargetsStandAtTheirDestinationPoints) {
  Start();
  window->Marks->TrackingItem()->setChecked(true);
  // After the first two values come range in nautical miles, bearing, heading, speed in knots,
  // closest approach in nautical miles and the time to it in minutes; the read-out further down
  // shows them in these roles. The scene object is named "Target" with the number behind it.
  ASSERT_TRUE(writer.AddTarget(7, 1, 0.5f, 90, 45, 10, 0.2f, 3));
  ASSERT_TRUE(writer.AddTarget(8, 1, 0.3f, 180, 0, 5, 0.1f, 1));
  window->Plotter->ReadTargets();
  ASSERT_EQ(window->Plotter->Targets()->childCount(), 2);
  sg::SceneObject* t7 = window->Plotter->Targets()->findChild("Target7", false);
  ASSERT_NE(t7, nullptr);
  EXPECT_EQ(t7->tag, 7);
  // Where the boat's position plus 0.5 nm east lies.
  const QVector3D boat = window->BoatCube->absolutePosition();
  double bLat, bLon;
  // Cell x is minus scene x, so the sign is turned on the way back as well. The boat's drawn
  // position is the starting point, not the fix, because that is where the targets are placed
  // from.
  window->FHeightSource->CellToLatLong(-boat.x(), boat.z(), bLat, bLon);
  double lat = 0, lon = 0;
  // The new position comes back through the second and third arguments, and a result of 0 means it
  // was found. The distance is in metres: 0.5 nm is 926 m.
  ASSERT_EQ(DestinationPoint(90, lat, lon, bLat, bLon, 0.5 * 1852), 0);
  float cx, cy;
  window->FHeightSource->LatLongToCell(lat, lon, cx, cy);
  EXPECT_NEAR(t7->position().x(), -cx, 0.05);
  EXPECT_NEAR(t7->position().z(), cy, 0.05);
  // The same number again moves the model instead of adding one, and the
  // shown target's read-out follows.
  window->Plotter->SelectTarget(t7);
  window->Plotter->mnuTargetDataClick();
  // Choosing the read-out does not fill it. The placeholder stays until the next ReadTargets
  // brings data for the shown target.
  EXPECT_EQ(window->Plotter->TargetLabel()->text, "waiting next update...");
  ASSERT_TRUE(writer.AddTarget(7, 1, 1.0f, 0, 90, 12.5f, 0.25f, 4));
  window->Plotter->ReadTargets();
  EXPECT_EQ(window->Plotter->Targets()->childCount(), 2);
  // Distances and times are shown with one decimal, so the closest approach of 0.25 reads 0.3.
  EXPECT_EQ(window->Plotter->TargetLabel()->text.toStdString(), "Spd:12.5kt Rng:1.0nm Brg:0 Hdg:90\n\r CPA:0.3nm CPAT:4.0m");
  // The target now bears 0 from the boat, and north is towards larger z.
  EXPECT_GT(t7->position().z(), boat.z());
  window->Plotter->mnuClearallTargetsClick();
  EXPECT_EQ(window->Plotter->Targets()->childCount(), 0);
  EXPECT_TRUE(window->Plotter->TargetLabel()->text.isEmpty());
}

}  // namespace

namespace {

TEST_F(ChartMarksTest, ScreenshotShowsPlotterMarksAndLinesOverTheSeabed) {
  Start();
  window->resize(1024, 768);
  window->ShowClose->FormShow();
  for (int i = 1; i <= 20; ++i) {
    Fix(North(kLat, i * 2), kLon, 8 + i);
    Pass();
    QCoreApplication::processEvents();
  }
  // A magenta line through the boat's area and a ring of marks around it.
  WithLines([&](TPlotterLines& b) {
    PutLine(b, 0, {{North(kLat, -60), kLon - 0.004}, {North(kLat, 80), kLon + 0.004}}, 0);
    // PutLine has already written a header with colour 255, so this one must come after it.
    // 0xFF00FF has equal outer bytes and is magenta whichever end holds red.
    SetPlotterLineHeader(b.Lines[0], 0, 0xFF00FF);
    b.Header[0] = 1;
  });
  WithMarks([&](TPlotterMarks& b) {
    for (int i = 0; i < 6; ++i)
      PutMark(b, i, North(kLat, 30 * std::sin(i)), kLon + 0.003 * std::cos(i), 255, uint8_t('A' + i));
    b.Header[0] = 1;
  });
  window->LoadPlotterPlots(false);
  ASSERT_EQ(window->Plotter->MarksGroup()->childCount(), 6);
  // Several passes and repaints, so that the picture is taken after the new objects have been
  // drawn.
  for (int i = 0; i < 5; ++i) {
    Pass();
    window->GLSceneViewer1->update();
    QCoreApplication::processEvents();
  }
  const QImage shot = GrabChartWindow(*window);
  const char* dir = std::getenv("HX_TEST_SHOTS");
  shot.save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_plotter.png"));
  // The limits are loose to allow for blending with the seabed at the line's edges. The marks are
  // plain red, so they fail the test on blue and do not add to the count.
  const int magenta =
      CountInView(shot, *window, [](QRgb c) { return qRed(c) > 150 && qBlue(c) > 150 && qGreen(c) < 90; });
  EXPECT_GT(magenta, 200);
}

}  // namespace

// ---- the marks panel, the records dialog, bearings, line drawing, trails -------

namespace {

// Adds conversions between the three kinds of coordinates used here: latitude and longitude,
// raster cells, and scene points. With them a test can name a place by its position and hand the
// window the point that a mouse click there would give.
class ChartMarksPanelTest : public ChartMarksTest {
 protected:
  // The scene point of a position, on the seabed.
  QVector3D ScenePoint(double lat, double lon) {
    float x = 0, z = 0;
    window->FHeightSource->LatLongToCell(lat, lon, x, z);
    // The terrain's own y axis lies along the scene's z, so z is scaled with s.y(), and s.z() is
    // left for the heights. The height is looked up last because it needs the finished x and z.
    const QVector3D s = window->TerrainRenderer1->scale();
    QVector3D p(-x * s.x(), 0, z * s.y());
    p.setY(window->Ctx.Heights->TerrainHeightAt(p.x(), p.z()));
    return p;
  }
  void BoatPosition(double& lat, double& lon) {
    // Taken from the boat model in the scene rather than from the last fix, so that expected
    // ranges start from the same point the window measures from.
    window->Marks->ScenePointToLatLong(window->BoatCube->absolutePosition(), lat, lon);
  }
  // Metres of a number of raster cells along a parallel or a meridian here.
  double CellMetres(double cells) {
    return cells * window->FHeightSource->CellSize * std::cos(kLat * 3.14159265358979 / 180);
  }
  // The number in a distance text ("79.3 m", "0.12 nm") in metres.
  static double Metres(const std::string& text) {
    const QString t = QString::fromStdString(text).remove(',');
    const double v = t.section(' ', 0, 0).toDouble();
    return t.endsWith("nm") ? v * 1852 : v;
  }
};

TEST_F(ChartMarksPanelTest, PanelShowsTheSelectionAndItsButtonsActOnIt) {
  Start();
  const int32_t key = Drop(2);  // a red fish
  ASSERT_GT(key, 0);
  // Called before the panel opens, so that the range text is there to be shown; the check on
  // "Range: " below depends on it.
  window->Marks->UpdateRangeBearingToBoat();
  window->Marks->ShowSelectedMarkDetails(true);
  TdlgTBMarks* panel = window->Marks->ExistingMarksPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  // What the window worked out is what the panel shows.
  const auto& view = window->Marks->PanelView();
  EXPECT_EQ(panel->lblLineMark->text().toStdString(), "Mark Details");
  EXPECT_EQ(panel->lblMkLat->text().toStdString(), view.Lat);
  EXPECT_FALSE(view.Lat.empty());
  EXPECT_EQ(panel->lblMkDepth->text().toStdString(), view.Depth);
  EXPECT_EQ(panel->lblMkDate->text().toStdString(), view.Date);
  EXPECT_EQ(panel->lblDistToBoat->text().toStdString().rfind("Range: ", 0), 0u);
  EXPECT_EQ(panel->shpColour->BrushColor(), 255);
  EXPECT_FALSE(panel->lblMkLength->isVisible());
  // Its plot list is the window's.
  ASSERT_EQ(panel->cbxPlots3->count(), window->Marks->PlotsBox()->count());
  EXPECT_EQ(panel->cbxPlots3->itemText(0), "All Plots");
  // At the screen's left edge.
  EXPECT_LE(panel->frameGeometry().left(), panel->screen()->availableGeometry().left() + 1);

  // A colour chosen in the panel recolours the mark and is stored.
  panel->ChooseColour = [](TColor& c) {
    // Must differ from the mark's first colour, 255, or the stored value would prove nothing.
    c = 0x00FF00;
    return true;
  };
  panel->btnColourSelectorClick();
  auto rows = Select("select COLOUR from markline where mlkey = ?P0", {fb::Value::Int32(key)});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsInt(), 0x00FF00);
  ASSERT_NE(window->Marks->SelectedObject(), nullptr);
  EXPECT_EQ(window->Marks->SelectedObject()->tag, key);

  // The panel's delete removes the mark through the window and closes.
  panel->btnDeleteMarkClick();
  // The row, the selection, the panel's window and the panel state kept by the chart have to go
  // together; one left behind would point to a mark that no longer exists.
  EXPECT_TRUE(Select("select MLKEY from markline where mlkey = ?P0", {fb::Value::Int32(key)}).empty());
  EXPECT_EQ(window->Marks->SelectedObject(), nullptr);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(window->Marks->PanelView().Visible);

  // "Unselect" on another mark closes the panel too.
  const int32_t other = Drop(3);
  window->Marks->ShowSelectedMarkDetails(true);
  ASSERT_TRUE(panel->isVisible());
  window->Marks->mnuUnselectClick();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_GT(other, 0);
}

TEST_F(ChartMarksPanelTest, RecordsDialogDeletesFromTheSceneAndSendsTheChartToARecord) {
  Start();
  window->Cameras->SetNavigationPauseMs(0);
  const int32_t a = Drop(2);
  // Keeps the second mark away from the first, so that going to its record is a real move with a
  // position of its own to check.
  window->BoatCube->setPosition(window->BoatCube->position() + QVector3D(-30, 0, 40));
  const int32_t b = Drop(3);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  TMarkRecord target;
  window->MarksLines->GetMarkRecord(b, target);
  ASSERT_NE(window->Marks->FindSceneObjectByTag(a), nullptr);

  int kind = 0;
  // Runs the dialog as the skipper would: picks the row of a key, then a button.
  auto run = [&](int32_t key, bool remove) {
    // The window creates the dialog and passes it to this function, which here plays the user. It
    // runs inside the actViewMarksExecute call below, so the window's own work after the dialog is
    // done by the time run returns.
    window->Ctx.Dialogs.Run = TDialogRunner::As<TdlgLinesMarks>([&, key, remove](TdlgLinesMarks& dlg) {
      kind = dlg.ListKind;
      dlg.show();
      // The list loads on the dialog's timer.
      QElapsedTimer t;
      t.start();
      while (dlg.lvLM->topLevelItemCount() == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QTreeWidgetItem* row = nullptr;
      for (int i = 0; i < dlg.lvLM->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = dlg.lvLM->topLevelItem(i);
        // Every row is set, to selected or not, so a selection the dialog made by itself cannot
        // leave a second row to be deleted.
        item->setSelected(item->text(TdlgLinesMarks::kPKey).toInt() == key);
        if (item->isSelected()) row = item;
      }
      ASSERT_NE(row, nullptr);
      if (remove)
        dlg.btnDeleteClick();
      else
        dlg.btnGoToClick();
    });
    window->Marks->actViewMarksExecute();
  };
  run(a, true);
  // The dialog is told what to list through ListKind: 1 for marks here, 100 for lines at the end
  // of the test.
  EXPECT_EQ(kind, 1);
  EXPECT_TRUE(Select("select MLKEY from markline where mlkey = ?P0", {fb::Value::Int32(a)}).empty());
  // The deleted mark is gone from the redrawn scene, the other stays.
  EXPECT_EQ(window->Marks->FindSceneObjectByTag(a), nullptr);
  EXPECT_NE(window->Marks->FindSceneObjectByTag(b), nullptr);

  // The chart goes to a record: the position fields, then the move.
  run(b, false);
  int32_t d = 0;
  double m = 0;
  // The fields hold no sign: degrees and minutes come from the absolute value, and the hemisphere
  // is a separate choice. 60.25 would be split into 60 and 15. The 0.006 of a minute allowed below
  // is about 11 m on the ground.
  DegreesToDegMin(false, d, m, std::fabs(target.Lat));
  EXPECT_EQ(window->Lat_1->text().toInt(), d);
  EXPECT_NEAR(window->Lat_2->text().toDouble(), m, 0.006);
  EXPECT_EQ(window->cbxE->currentIndex(), 1);  // west
  EXPECT_FALSE(window->edtNorthing->text().isEmpty());
  EXPECT_NEAR(window->FCentreLat, target.Lat, 1e-4);
  EXPECT_NEAR(window->FCentreLon, target.Lon, 1e-4);

  // The lines list.
  window->Ctx.Dialogs.Run = TDialogRunner::As<TdlgLinesMarks>([&](TdlgLinesMarks& dlg) { kind = dlg.ListKind; });
  window->Marks->actViewLinesExecute();
  EXPECT_EQ(kind, 100);
}

TEST_F(ChartMarksPanelTest, BearingFromTheBoatReadsRangeAndBearingAndEndsWhenTooFar) {
  Start();
  window->FNetInUse = false;
  double bLat, bLon;
  BoatPosition(bLat, bLon);
  // Turns 20 cells into degrees of longitude, with 111320 m to a degree on the equator. The cosine
  // in CellMetres and the one in the divisor cancel out, as a cell and a degree of longitude
  // shrink alike towards the pole.
  const double east = CellMetres(20) / (111320.0 * std::cos(kLat * 3.14159265358979 / 180));
  struct Case {
    const char* where;
    double lat, lon;
    const char* bearing;
  } cases[] = {
      {"north", North(bLat, 20), bLon, "0"},
      {"east", bLat, bLon + east, "90"},
      {"south", North(bLat, -20), bLon, "180"},
      {"west", bLat, bLon - east, "270"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Each round starts a new bearing while the last one is still shown, so this also checks that
    // the old marker is hidden first. Edit mode 5 waits for the point of a bearing from the boat.
    window->Marks->actBearingBoatExecute();
    EXPECT_EQ(window->MarksLines->EditMode(), 5);
    EXPECT_TRUE(window->Marks->BearingBoatItem()->isChecked());
    EXPECT_FALSE(window->Marks->BearingNetItem()->isChecked());
    EXPECT_FALSE(window->Marks->BearingMarker()->visible);
    window->Marks->PlaceBearingPoint(ScenePoint(c.lat, c.lon));
    ASSERT_TRUE(window->Marks->BearingMarker()->visible);
    const QStringList lines = window->Marks->BearingLabel()->text.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].toStdString(), std::string("Bearing: ") + c.bearing);
    ASSERT_TRUE(lines[0].startsWith("Range: "));
    // mid(7) skips "Range: ". The text is rounded for display, so the comparison allows 1.5 m.
    EXPECT_NEAR(Metres(lines[0].mid(7).toStdString()), DistanceBetween(bLat, bLon, c.lat, c.lon), 1.5);
    // The line runs from the marker back to the boat.
    EXPECT_LT((window->Marks->BearingMarker()->absolutePosition() + window->Marks->BearingLineObject()->nodes[1] -
               window->BoatCube->absolutePosition())
                  .length(),
              1e-3);
  }
  // The net variant needs the net; "Cancel Bearing" is there while a marker shows.
  window->Marks->ppmBearingPopup();
  EXPECT_FALSE(window->Marks->BearingNetItem()->isEnabled());
  EXPECT_TRUE(window->Marks->CancelBearingItem()->isEnabled());
  window->Marks->mnuCancelBearingClick();
  EXPECT_FALSE(window->Marks->BearingMarker()->visible);
  EXPECT_FALSE(window->Marks->BearingBoatItem()->isChecked());
  EXPECT_EQ(window->MarksLines->EditMode(), 0);
  window->Marks->ppmBearingPopup();
  EXPECT_FALSE(window->Marks->CancelBearingItem()->isEnabled());

  // A point farther than the raster reaches ends the mode instead of reading.
  window->Marks->actBearingBoatExecute();
  const double far = window->FHeightSource->GridSize() * 1.5;
  window->Marks->PlaceBearingPoint(ScenePoint(North(bLat, far), bLon));
  EXPECT_FALSE(window->Marks->BearingMarker()->visible);
  EXPECT_FALSE(window->Marks->BearingBoatItem()->isChecked());
  EXPECT_EQ(window->MarksLines->EditMode(), 0);
}

TEST_F(ChartMarksPanelTest, PointToPointIsMeasuredOverTheGround) {
  Start();
  double bLat, bLon;
  BoatPosition(bLat, bLon);
  // The edit mode leads through the two clicks: 6 waits for the start point, 7 for the end point,
  // and 0 means the leg is complete.
  window->Marks->mnuPointtoPointClick();
  EXPECT_EQ(window->MarksLines->EditMode(), 6);
  EXPECT_TRUE(window->Marks->PointToPointItem()->isChecked());
  window->Marks->PlacePointToPointStart(ScenePoint(bLat, bLon));
  EXPECT_EQ(window->MarksLines->EditMode(), 7);
  EXPECT_EQ(window->Marks->BearingStartLabel()->text, "Select end point");
  EXPECT_TRUE(window->Marks->BearingStartMarker()->visible);
  const double east = CellMetres(30) / (111320.0 * std::cos(kLat * 3.14159265358979 / 180));
  QVector3D end = ScenePoint(bLat, bLon + east);
  end.setY(end.y() + 40);  // a raised end point does not lengthen the leg
  window->Marks->PlacePointToPointEnd(end);
  EXPECT_EQ(window->MarksLines->EditMode(), 0);
  EXPECT_TRUE(window->Marks->BearingEndMarker()->visible);
  const double metres = window->Marks->PointToPointMetres();
  EXPECT_NEAR(metres, DistanceBetween(bLat, bLon, bLat, bLon + east), 0.02 * metres);
  EXPECT_EQ(window->Marks->BearingStartLabel()->text.toStdString(),
            "Range: " + PointToPointText(false, metres) + "  \nBearing: 90");
  // The leg ends at the end marker.
  EXPECT_LT((window->Marks->BearingStartMarker()->absolutePosition() + window->Marks->BearingStartLine()->nodes[1] -
             window->Marks->BearingEndMarker()->absolutePosition())
                .length(),
            1e-3);
  // A steeper vertical exaggeration leaves the distance as it was.
  QVector3D s = window->TerrainRenderer1->scale();
  // The z scale stretches heights only. A distance taken from scaled scene points with their
  // heights would grow with it, so the value has to come out equal, not just near.
  window->TerrainRenderer1->setScale({s.x(), s.y(), s.z() * 3});
  window->Marks->UpdatePointToPointReadout();
  EXPECT_DOUBLE_EQ(window->Marks->PointToPointMetres(), metres);
  // Metric read-out.
  HalvorixRecord.BearingMeas = 1;
  window->Marks->UpdatePointToPointReadout();
  EXPECT_TRUE(window->Marks->BearingStartLabel()->text.startsWith(QString::fromStdString("Range: " + PointToPointText(true, metres))));
  window->Marks->mnuCancelBearingClick();
  EXPECT_FALSE(window->Marks->BearingStartMarker()->visible);
  EXPECT_FALSE(window->Marks->BearingEndMarker()->visible);
  EXPECT_FALSE(window->Marks->PointToPointItem()->isChecked());
}

TEST_F(ChartMarksPanelTest, LineGrowsNodeByNodeAndTheCrossSectionGetsTheSelectedLine) {
  Start();
  HalvorixRecord.LineHeight = 10;
  // Keeps each object handed to the cross-section in order, null included, since a null is how it
  // is told that no line is selected.
  std::vector<sg::SceneObject*> handed;
  window->Marks->OnSectionLineChanged = [&](sg::SceneObject* line) { handed.push_back(line); };
  // No line being drawn: nothing to extend.
  EXPECT_FALSE(window->Marks->AddPipeNodeAt(window->BoatCube->absolutePosition()));

  // The first click makes the line (the mouse handler's part), at the boat.
  ASSERT_TRUE(window->Marks->actLine1Click(1));
  EXPECT_EQ(window->MarksLines->EditMode(), 3);
  sg::Pipe* pipe = nullptr;
  TMarkRecord line;
  // Gives back both the scene object and its database record. The two setters below then make them
  // the line being drawn; AddPipeNodeAt needs the object to add nodes to and the record's key to
  // store them under.
  window->MarksLines->CreateLine(0, 0, pipe, line);
  ASSERT_NE(pipe, nullptr);
  ASSERT_GT(line.Key, 0);
  double bLat, bLon;
  BoatPosition(bLat, bLon);
  const QVector3D start = ScenePoint(bLat, bLon);
  // The pipe is lifted 2 units off the seabed. Its nodes are relative to this position, so it has
  // to be set before any are added.
  pipe->setPosition(start + QVector3D(0, 2, 0));
  window->Marks->SetLineObject(pipe);
  window->Marks->SetSelectedRecord(line);

  // The next click 40 units east: a node every 8 units on the way.
  const double east = CellMetres(40) / (111320.0 * std::cos(kLat * 3.14159265358979 / 180));
  const QVector3D end = ScenePoint(bLat, bLon + east);
  const float length = QVector2D(end.x() - start.x(), end.z() - start.z()).length();
  ASSERT_NEAR(length, 40, 1);
  ASSERT_TRUE(window->Marks->AddPipeNodeAt(end));
  // A node every 8 units at most, the last at the click.
  EXPECT_NEAR(double(pipe->nodes.size()), 1 + length / 8, 1.5);
  // Spacing is measured in the horizontal plane, because the nodes also rise and fall with the
  // seabed; the extra 0.01 is for float rounding.
  for (size_t i = 1; i < pipe->nodes.size(); ++i)
    EXPECT_LE(QVector2D(pipe->nodes[i].x() - pipe->nodes[i - 1].x(), pipe->nodes[i].z() - pipe->nodes[i - 1].z()).length(),
              8.01f);
  const QVector3D last = pipe->localToAbsolute(pipe->nodes.back());
  EXPECT_NEAR(last.x(), end.x(), 1e-3);
  EXPECT_NEAR(last.z(), end.z(), 1e-3);
  EXPECT_GT(last.y(), end.y());  // above the seabed by the clearance
  auto nodes = Select("select LNLAT, LNLNG from linenodes where lnfkey = ?P0", {fb::Value::Int32(line.Key)});
  // One click stores one node. The nodes in between exist in the drawn pipe only, to make it
  // follow the seabed.
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_NEAR(nodes[0][0].AsInt() / 1e6, bLat, 2e-5);
  EXPECT_NEAR(nodes[0][1].AsInt() / 1e6 - 360, bLon + east, 2e-5);  // stored 0 .. 360
  bool inTable = false;
  // The table ends at a key of -1, and the size limit covers the case that it is full.
  for (int i = 0; i < kLineNodeTableSize && LineNodeTable[size_t(i)].Key != -1; ++i)
    inTable = inTable || LineNodeTable[size_t(i)].Key == line.Key;
  EXPECT_TRUE(inTable);

  // The line became the selection, and the cross-section has it.
  EXPECT_EQ(window->Marks->SelectedObject(), pipe);
  ASSERT_FALSE(handed.empty());
  EXPECT_EQ(handed.back(), pipe);
  EXPECT_EQ(window->Marks->SectionLine(), pipe);
  // A redraw replaces the object: the cross-section gets the new one.
  window->MarksLines->SetEditMode(0);
  // After this the old pipe pointer must not be used any more; the line is recognised by its key
  // in the tag.
  window->Marks->RefreshLines(true);
  ASSERT_NE(window->Marks->SelectedObject(), nullptr);
  EXPECT_EQ(window->Marks->SelectedObject()->tag, line.Key);
  EXPECT_EQ(handed.back(), window->Marks->SelectedObject());
  // A mark is no line for the cross-section; nothing selected hands nothing.
  Drop(2);
  EXPECT_EQ(handed.back(), nullptr);
  window->Marks->mnuUnselectClick();
  EXPECT_EQ(handed.back(), nullptr);
}

TEST_F(ChartMarksPanelTest, TargetModelAndItsSmokeTrailFollowTheTarget) {
  // The model has to be in the install folder before Start creates the window, so that it is there
  // when the first target is made.
  std::filesystem::create_directories(install + "/models");
  std::filesystem::copy_file(std::string(HX_SOURCE_DIR) + "/data/models/target.3ds", install + "/models/target.3ds");
  Start();
  window->Marks->TrackingItem()->setChecked(true);
  ASSERT_TRUE(writer.AddTarget(4, 1, 0.2f, 45, 90, 8, 0.1f, 2));
  window->Plotter->ReadTargets();
  auto* target = dynamic_cast<sg::FreeForm*>(window->Plotter->Targets()->findChild("Target4", false));
  ASSERT_NE(target, nullptr);
  EXPECT_GT(target->boundingRadius(), 0.5f);  // the model loaded
  // Its bow points along its heading (90: east, which is -x in the scene).
  EXPECT_NEAR(target->direction().x(), -1, 1e-3);
  EXPECT_NEAR(target->direction().z(), 0, 1e-3);

  window->Plotter->SelectTarget(target);
  window->Marks->mnuTrackTargetClick();
  window->Marks->mnuTrackTargetClick();  // one trail a target
  // Two children are the target and one trail, so the second click added nothing. The trail stands
  // beside its target, not under it, with "Trail" in front of the target's name.
  ASSERT_EQ(window->Plotter->Targets()->childCount(), 2);
  auto* trail = dynamic_cast<sg::Trail*>(window->Plotter->Targets()->findChild("TrailTarget4", false));
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->follow, target);
  EXPECT_EQ(trail->vertexLimit, 300);
  EXPECT_DOUBLE_EQ(trail->timeLimit, 300);
  // The target moves on; every frame of the scene lays the trail behind it.
  double t = 0;
  for (float range : {0.21f, 0.22f, 0.23f}) {
    ASSERT_TRUE(writer.AddTarget(4, 1, range, 45, 90, 8, 0.1f, 2));
    window->Plotter->ReadTargets();
    // The clock is raised before it is passed on, so each frame gets a later time than the one
    // before. Three frames with the target in three places give at least three marks, the newest
    // at the target.
    window->Scene->progress(0.1, t += 0.1);
  }
  ASSERT_GE(trail->marks().size(), 3u);
  EXPECT_NEAR(trail->marks().back().at.x(), target->absolutePosition().x(), 1e-3);
  window->Plotter->mnuClearallTargetsClick();
  EXPECT_EQ(window->Plotter->Targets()->childCount(), 0);
}

TEST_F(ChartMarksPanelTest, MenusCarryTheMarksBearingAndPlotterCommands) {
  Start();
  auto find = [](QMenu* menu, const QString& text) -> QAction* {
    // Searches depth first through the submenus and returns the first exact match, or null. The
    // std::function gives the lambda a name by which it can call itself.
    std::function<QAction*(QMenu*)> walk = [&](QMenu* m) -> QAction* {
      for (QAction* a : m->actions()) {
        if (a->text() == text) return a;
        if (a->menu())
          if (QAction* f = walk(a->menu())) return f;
      }
      return nullptr;
    };
    return walk(menu);
  };
  QMenu* marks = window->Ctx.Menus->TopMenu("Marks");
  QMenu* plotter = window->Ctx.Menus->TopMenu("Plotter");
  for (const char* t : {"Red Fish", "Add Danger Sign", "Add Red Line", "Add Line Help", "View Mark Records",
                        "View Line Records", "Bearing From Boat", "Bearing From Net", "Point to Point",
                        "Cancel Bearing", "Drop Fish"})
    EXPECT_NE(find(marks, t), nullptr) << t;
  for (const char* t : {"Goto Plotter", "Plotter Setup...", "Remove all from Plotter", "Display Arpa Targets",
                        "Refresh all targets"})
    EXPECT_NE(find(plotter, t), nullptr) << t;
  for (const char* t : {"Red Fish", "Bearing From Boat", "Point to Point", "Cancel Bearing"})
    EXPECT_NE(find(window->Marks->MarksMenu(), t), nullptr) << t;
  for (const char* t : {"Change Details", "Show Comment", "Create line from", "Display On Plotter", "Delete Mark",
                        "Unselect"})
    EXPECT_NE(find(window->Marks->MarkOptionsMenu(), t), nullptr) << t;
  EXPECT_NE(find(window->Marks->TargetMenu(), "Add Smoke Trail"), nullptr);

  // The items do what their handlers do.
  find(marks, "Blue Fish")->trigger();
  EXPECT_EQ(window->MarksLines->EditMode(), 1);
  QAction* boat = find(marks, "Bearing From Boat");
  boat->trigger();
  EXPECT_TRUE(boat->isChecked());
  EXPECT_EQ(window->MarksLines->EditMode(), 5);
  // Triggering a checkable action toggles it, so this click switches the tick off before the
  // handler runs; the handler has to set it again.
  boat->trigger();  // again: a fresh bearing, still armed
  EXPECT_TRUE(boat->isChecked());
  find(marks, "Cancel Bearing")->trigger();
  EXPECT_FALSE(boat->isChecked());
  EXPECT_EQ(window->MarksLines->EditMode(), 0);

  // "Plotter Setup..." opens the plotter page under the caption of the plotter kind.
  HalvorixRecord.PlotterKind = 1;
  QString title;
  // Trigger does not return while the setup dialog is open. The timer goes on firing in the
  // dialog's own event loop, reads the caption and closes it, so it must be started before the
  // trigger. Ticks without a dialog do nothing.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      title = d->windowTitle();
      d->reject();
    }
  });
  closer.start(50);
  find(plotter, "Plotter Setup...")->trigger();
  closer.stop();
  EXPECT_EQ(title, "Quillmar Setup");

  // The 3D view's menu: the mark options for a selection, showing its plotter flag.
  const int32_t key = Drop(2);
  ASSERT_GT(key, 0);
  window->Marks->SelectedRecord().OnPlotter = 1;
  window->Marks->PopupViewMenu(QPoint(200, 200));
  ASSERT_TRUE(window->Marks->MarkOptionsMenu()->isVisible());
  EXPECT_TRUE(window->Marks->DisplayOnPlotterItem()->isChecked());
  EXPECT_TRUE(window->Marks->DisplayOnPlotterItem()->isEnabled());
  window->Marks->MarkOptionsMenu()->hide();
  // With the closing time back at 0, the next popup comes as if long after the first menu was
  // closed. Without a selection the general marks menu opens instead of the mark options.
  window->Marks->SetViewMenuClosedMs(0);
  window->Marks->mnuUnselectClick();
  window->Marks->PopupViewMenu(QPoint(200, 200));
  EXPECT_TRUE(window->Marks->MarksMenu()->isVisible());
  window->Marks->MarksMenu()->hide();
}

TEST_F(ChartMarksPanelTest, ScreenshotsOfBearingModeAndTheMarksPanel) {
  std::filesystem::create_directories(install + "/models");
  std::filesystem::copy_file(std::string(HX_SOURCE_DIR) + "/data/models/target.3ds", install + "/models/target.3ds");
  Start();
  window->resize(1024, 768);
  window->ShowClose->FormShow();
  for (int i = 1; i <= 20; ++i) {
    Fix(North(kLat, i * 2), kLon, 8 + i);
    Pass();
    QCoreApplication::processEvents();
  }
  // Read after the passes above, as the fixes have moved the boat north and the points are placed
  // around where it is now.
  double bLat, bLon;
  BoatPosition(bLat, bLon);
  window->Marks->actBearingBoatExecute();
  const double east = CellMetres(25) / (111320.0 * std::cos(kLat * 3.14159265358979 / 180));
  window->Marks->PlaceBearingPoint(ScenePoint(North(bLat, 25), bLon + east));
  window->Marks->mnuPointtoPointClick();
  window->Marks->PlacePointToPointStart(ScenePoint(North(bLat, -10), bLon - east));
  window->Marks->PlacePointToPointEnd(ScenePoint(North(bLat, -30), bLon + east));
  // The bearing from the boat must survive the making of a point to point leg, as the picture is
  // to show both.
  ASSERT_TRUE(window->Marks->BearingMarker()->visible);
  for (int i = 0; i < 3; ++i) {
    Pass();
    QCoreApplication::processEvents();
  }
  // A radar target crossing ahead, with its smoke trail.
  window->Marks->TrackingItem()->setChecked(true);
  double t = 0;
  // The same target number with a growing range moves one model outward. Asking for the trail in
  // every round is harmless, as a target gets a single trail, and each frame then lays one more
  // piece of it.
  for (float range : {0.06f, 0.07f, 0.08f, 0.09f, 0.10f}) {
    ASSERT_TRUE(writer.AddTarget(3, 1, range, 300, 60, 9, 0.05f, 1));
    window->Plotter->ReadTargets();
    window->Plotter->SelectTarget(window->Plotter->Targets()->findChild("Target3", false));
    window->Marks->mnuTrackTargetClick();
    window->Scene->progress(0.1, t += 0.1);
  }
  for (int i = 0; i < 3; ++i) {
    // The labels are placed by hand before each repaint, so that they are in the picture at the
    // spot that fits the current view.
    window->Cameras->PlaceBearingLabel();
    window->Cameras->PlaceBearingStartLabel();
    window->GLSceneViewer1->update();
    QCoreApplication::processEvents();
  }
  const char* dir = std::getenv("HX_TEST_SHOTS");
  // The pictures go to the folder named in HX_TEST_SHOTS, so they can be kept and looked at, or
  // else to the test's own data folder.
  const std::string shots = dir ? dir : data;
  QImage shot = GrabChartWindow(*window);
  shot.save(QString::fromStdString(shots + "/chart_bearing.png"));
  const int yellow =
      CountInView(shot, *window, [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80; });
  EXPECT_GT(yellow, 100);

  // The panel of a dropped mark with its text.
  Drop(2);
  window->Marks->ShowSelectedMarkDetails(true);
  window->Marks->ExistingMarksPanel()->SetTextQuietly("Snag: lost a net here");
  window->Marks->UpdateRangeBearingToBoat();
  QCoreApplication::processEvents();
  // grab() paints the widget into a pixmap by itself, so another window lying over the panel does
  // not get into the picture.
  const QImage panel = window->Marks->ExistingMarksPanel()->grab().toImage();
  panel.save(QString::fromStdString(shots + "/chart_marks_panel.png"));
  EXPECT_EQ(panel.size(), window->Marks->ExistingMarksPanel()->size());
}

}  // namespace
