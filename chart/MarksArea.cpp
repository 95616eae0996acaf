// The chart window's marks and lines: the selection, the panel's fields,
// redraws, the plot filter, adding and dropping marks, the marks' menu
// commands and the range and bearing to the boat.
#include <QAction>
#include <QColorDialog>
#include <QBoxLayout>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>

#include <cmath>

#include "chart/MarksArea.h"

#include "chart/NamedTimer.h"
#include "chart/PlotterLink.h"
#include "controls/KVXLED.h"
#include "mapedit/TBMarks.h"
#include "controls/Prompt.h"
#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/Settings.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "store/BitmapHDS.h"
#include "store/Q7TDataModule.h"

namespace hx::chart {

namespace {

const sg::Colour kOrange(1.0f, 0.5f, 0.0f, 1.0f);
const sg::Colour kYellow(1.0f, 1.0f, 0.0f, 1.0f);

std::array<float, 4> ToArray(const sg::Colour& c) { return {c.x(), c.y(), c.z(), c.w()}; }
sg::Colour FromArray(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// Tracks are told from marks by their name prefix alone. Null counts as no track.
bool IsTrack(const sg::SceneObject* o) { return o && o->name.startsWith("trk"); }

// Types 101 and 102 are left out on purpose of the callers here: they get the trackline wording in
// ShowSelectedMarkDetails, and SaveSelectedAndRedraw stores them without redrawing anything.
bool IsLineType(int32_t type) { return type == 100 || type == 103; }

}  // namespace

// ---- creation of the area's controls -----------------------------------------------

TMarksArea::TMarksArea(TChartContext& ctx, TNeeds& needs, QBoxLayout* toolRow)
    : ctx_(ctx), needs_(needs), toolRow_(toolRow), guard_(std::make_unique<QObject>()) {
  tmrSaveMark = NamedTimer(ctx_.Window, "tmrSaveMark", 2000);
}

TMarksArea::~TMarksArea() = default;

// The first call makes the combo box, drop keys, menu items and bearing objects, with cbxPlots
// serving as the sign that this is done. Later calls reload the groups and refresh the list and
// captions without connecting anything twice.
void TMarksArea::LoadMarkGroups() {
  needs_.MakePlotterGroups();
  // Context object for the connections below. The lambdas capture this, and Qt cuts the
  // connections when the guard is destroyed along with the area, so a late signal cannot reach a
  // dead object.
  QObject* guard = guard_.get();
  if (!cbxPlots) {
    QWidget* bar = toolRow_ && toolRow_->parentWidget() ? toolRow_->parentWidget() : ctx_.Window;
    cbxPlots = new QComboBox(bar);
    cbxPlots->setObjectName("cbxPlots");
    cbxPlots->setToolTip("Show plot markers");
    // In the tool bar's row, not floating over its first controls.
    if (toolRow_) toolRow_->insertWidget(0, cbxPlots);
    // activated fires on the user's choice and not on setCurrentIndex, so refilling the list in
    // FillPlotList does not run the filter again.
    QObject::connect(cbxPlots, QOverload<int>::of(&QComboBox::activated), guard, [this](int) { cbxPlotsChange(); });
    // k runs from 0 to 6 and stands for function keys F2 to F8: k = 0 gives actDropF2 on F2, k = 6
    // gives actDropF8 on F8. Elsewhere the key number is k + 2.
    for (int k = 0; k < 7; ++k) {
      actDropF[k] = new QAction(ctx_.Window);
      actDropF[k]->setObjectName(QString("actDropF%1").arg(k + 2));
      actDropF[k]->setShortcut(QKeySequence(Qt::Key(Qt::Key_F2 + k)));
      // Without this, holding the key down would trigger the drop again and again.
      actDropF[k]->setAutoRepeat(false);
      QObject::connect(actDropF[k], &QAction::triggered, guard, [this, k] { actDropExecute(k + 2); });
      // The window must own the action for its shortcut to work, as the action is not placed in a
      // menu or tool bar here.
      ctx_.Window->addAction(actDropF[k]);
    }
    mnuCreateLine = new QAction("Create line from", ctx_.Window);
    mnuMarkDelete = new QAction("Delete Mark", ctx_.Window);
    mnuShowComment = new QAction("Show Comment", ctx_.Window);
    mnuDisplayOnPlotter = new QAction("Display On Plotter", ctx_.Window);
    mnuDisplayOnPlotter->setCheckable(true);
    mnuRemoveAll = new QAction("Remove all from Plotter", ctx_.Window);
    mnuRemoveAll->setEnabled(false);
    mnuTracking = new QAction("Display Arpa Targets", ctx_.Window);
    mnuTracking->setCheckable(true);
    mnuTracking->setChecked(ReadUserBool("DisplayArpa", false, false));
    tmrSaveMark->setSingleShot(true);
    QObject::connect(tmrSaveMark, &QTimer::timeout, guard, [this] { tmrSaveMarkTimer(); });
    BuildBearingObjects();
    BuildMarksMenus();
  }
  // FillPlotList copies MarkGroupList as it stands, so the groups are loaded before it runs.
  if (ctx_.Data) ctx_.Data->LoadGroupList();
  FillPlotList();
  UpdateDropCaptions();
}

// ---- selection ------------------------------------------------------------------------

void TMarksArea::SetSelectedObject(sg::SceneObject* object) {
  // Moves the pointer but touches no colours. To change the selection visibly, call ClearHighlight
  // before it and HighlightSelection after it, as SelectObject does.
  if (object != FSelectedObject) FSelectedObject = object;
  // Always: a redraw may have replaced the object behind the same key.
  UpdateSectionLine();
}

// Looks at the root's direct children only, not deeper. When several share the tag the last one
// wins; null when none has it.
sg::SceneObject* TMarksArea::FindSceneObjectByTag(int64_t tag) const {
  sg::SceneObject* found = nullptr;
  const sg::SceneObject& root = ctx_.Scene->root();
  for (int i = 0; i < root.childCount(); ++i)
    if (root.child(i)->tag == tag) found = root.child(i);
  return found;
}

// Saves the object's own colours and then paints it, so ClearHighlight can put them back. Calling
// it twice without ClearHighlight between would save the highlight as the object's own colour. A
// track keeps its line colour in FSelectedColour, other objects their emission. In edit mode 4 a
// non-track object is neither saved nor painted.
void TMarksArea::HighlightSelection() {
  if (!FSelectedObject) return;
  if (IsTrack(FSelectedObject)) {
    if (auto* l = dynamic_cast<sg::Lines*>(FSelectedObject)) {
      FSelectedColour = ToArray(l->lineColour);
      l->lineColour = kYellow;
    }
  } else if (!ctx_.MarksLines || ctx_.MarksLines->EditMode() != 4) {
    sg::Material& m = FSelectedObject->material();
    FSelectedAmbient = ToArray(m.ambient);
    FSelectedDiffuse = ToArray(m.diffuse);
    FSelectedColour = ToArray(m.emission);
    // Set by PlaceMarkAt and StartLineAt: a newly placed object has its colours saved but is not
    // painted orange. The flag holds for one call and is cleared below.
    if (!FKeepNewColours) {
      m.emission = kOrange;
      m.diffuse = kOrange;
    }
  }
  FKeepNewColours = false;
  ctx_.Requests.Raise(TFrameRequest::View);
}

// Writes the saved colours back while the pointer still refers to the object, then drops the
// selection. It relies on HighlightSelection or StartLineAt having saved colours for this same
// object.
void TMarksArea::ClearHighlight() {
  if (FSelectedObject) {
    if (IsTrack(FSelectedObject)) {
      if (auto* l = dynamic_cast<sg::Lines*>(FSelectedObject)) l->lineColour = FromArray(FSelectedColour);
    } else {
      sg::Material& m = FSelectedObject->material();
      m.emission = FromArray(FSelectedColour);
      m.ambient = FromArray(FSelectedAmbient);
      m.diffuse = FromArray(FSelectedDiffuse);
    }
  }
  SetSelectedObject(nullptr);
  ctx_.Requests.Raise(TFrameRequest::View);
}

// ---- the marks panel ----------------------------------------------------------------------

void TMarksArea::ShowSelectedMarkDetails(bool showPanel) {
  // The object's tag is the key of its record. The record is loaded into FSelectedMark, the titles
  // are chosen by its type, then depth, position and text are filled in, and the panel is synced
  // last so that it shows them together.
  if (!FSelectedObject || !ctx_.MarksLines) return;
  ctx_.MarksLines->GetMarkRecord(int32_t(FSelectedObject->tag), FSelectedMark);
  TMarksPanelView& p = FMarksPanel;
  const int32_t type = FSelectedMark.MarkType;
  if (IsLineType(type)) {
    if (mnuMarkDelete) mnuMarkDelete->setText("Delete Line");
    p.Title = "Line Details";
    p.DepthHint = "Line Depth";
  } else if (type == 101 || type == 102) {
    if (mnuMarkDelete) mnuMarkDelete->setText("Delete Trackline");
    p.Title = "Trackline Details";
    p.DepthHint = "Line Depth";
  } else {
    if (mnuMarkDelete) mnuMarkDelete->setText("Delete Mark");
    p.Title = "Mark Details";
    p.DepthHint = "Mark Depth";
  }
  p.LengthShown = type == 103;
  p.Length.clear();
  if (type == 103 && ctx_.HeightSource) {
    int last = -1;
    for (int i = 0; i < kLineNodeTableSize && LineNodeTable[size_t(i)].Key != -1; ++i)
      if (LineNodeTable[size_t(i)].Key == FSelectedMark.Key) last = i;
    if (last >= 0) {
      const TLineNodeEntry& far = LineNodeTable[size_t(last)];
      int32_t x1, y1, x2, y2;
      ctx_.HeightSource->LatLongToCellIndex(FSelectedMark.Lat, FSelectedMark.Lon, x1, y1);
      ctx_.HeightSource->LatLongToCellIndex(far.Lat, far.Lon, x2, y2);
      // Combines the distance in cells along both axes with the height difference of the ends; a
      // start at 30 and a far end at 45 give 15.
      const double length = MooringLineLength(std::abs(x2 - x1), std::abs(y2 - y1), ctx_.HeightSource->CellSize,
                                              FSelectedMark.Lat, std::abs(FSelectedMark.Height - far.Depth));
      p.Length = std::to_string(std::lround(length));
    }
  }
  UpdateMarkDepth();
  if (ctx_.HeightSource && ctx_.Parts.TerrainRenderer1) {
    // Scene to raster cell: x is mirrored and divided by the x scale, and scene z is divided by
    // the terrain's y scale. With scales 2 and 3, an object at x = -10, z = 6 lies in cell (5, 2).
    // The result replaces the position read from the record.
    const QVector3D at = FSelectedObject->position();
    const QVector3D scale = ctx_.Parts.TerrainRenderer1->scale();
    ctx_.HeightSource->CellToLatLong(-at.x() / scale.x(), at.z() / scale.y(), FSelectedMark.Lat, FSelectedMark.Lon);
  }
  SetMarksPanelRecord(FSelectedMark);
  SyncMarksPanel(true);
  if (showPanel) ShowMarksPanel(true);
}

void TMarksArea::SetMarksPanelRecord(const TMarkRecord& r) {
  TMarksPanelView& p = FMarksPanel;
  const bool utm = ctx_.Settings->UseUTM != 0;
  PositionToText(true, utm, 0, r.Lat, r.Lon, true, p.Lat);
  PositionToText(false, utm, 0, r.Lat, r.Lon, true, p.Long);
  GetGroupName(r.GroupId, p.Group);
  p.Date = FormatDateTime("dd-mmm-yy", r.MarkDate);
  p.Text = r.Text;
  // -1 stands for no colour and is shown as white, 16777215 being 0xFFFFFF. The record itself
  // keeps its -1.
  p.Colour = r.Colour == -1 ? 16777215 : r.Colour;
}

// Works out the depth from the object's scene height, not from the stored value, and writes it
// both to FSelectedMark.Height and to the panel. Tracklines show "n/a" and keep their stored
// height.
void TMarksArea::UpdateMarkDepth() {
  if (!FSelectedObject || !ctx_.Parts.TerrainRenderer1) return;
  const int32_t type = FSelectedMark.MarkType;
  if (type == 101 || type == 102) {
    FMarksPanel.Depth = "n/a";
    return;
  }
  const long depth = std::lround(-ctx_.Heights->SceneHeightToDepth(FSelectedObject->position().y()));
  FSelectedMark.Height = int32_t(depth);
  // The lake's altitude goes into the displayed figure but not into the record. With a depth of 12
  // and an altitude of 100, Height stays 12 and the panel shows 112 metres in the chosen depth
  // unit.
  const double altitude = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : 0;
  FMarksPanel.Depth = Format("%.0f", {double(MetresToDepthUnit(float(double(depth) + altitude)))});
  SyncMarksPanel();
}

// The open panel's text and colour take precedence over what FMarksPanel holds, since the user may
// have edited them since the last sync. Without a panel the held values are stored.
void TMarksArea::SaveSelectedMark() {
  if (!FSelectedObject || !ctx_.MarksLines) return;
  try {
    if (dlgTBMarks) {
      FMarksPanel.Text = dlgTBMarks->mmoMark->toPlainText().toStdString();
      FMarksPanel.Colour = dlgTBMarks->shpColour->BrushColor();
    }
    const std::string text = Utf8Left(FMarksPanel.Text, 80);
    // A mark of type 8 is not emptied by a blank panel: text of nothing but spaces, tabs or line
    // breaks leaves its stored text alone. Other types accept the blank text.
    const bool keepComment = FSelectedMark.MarkType == 8 && text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!keepComment) FSelectedMark.Text = text;
    FSelectedMark.Colour = FMarksPanel.Colour;
    SaveSelectedAndRedraw();
  } catch (...) {
    // A failed save leaves the mark as it was; the panel keeps the text.
  }
}

// The selected mark's record, with its depth under it, stored; then its
// lines or marks drawn again.
void TMarksArea::SaveSelectedAndRedraw() {
  // Must come before SaveMark, because it puts the current depth into the record being stored.
  UpdateMarkDepth();
  ctx_.MarksLines->SaveMark(FSelectedMark, true);
  if (IsLineType(FSelectedMark.MarkType))
    RefreshLines(true);
  else if (FSelectedMark.MarkType < 100)
    RefreshMarks();
}

void TMarksArea::tmrSaveMarkTimer() {
  tmrSaveMark->stop();
  SaveSelectedMark();
}

void TMarksArea::StoreMovedMark() {
  if (!ctx_.MarksLines || !FSelectedObject) return;
  // The record follows the object where the mouse left it.
  if (ctx_.HeightSource && ctx_.Parts.TerrainRenderer1) {
    const QVector3D at = FSelectedObject->position();
    const QVector3D scale = ctx_.Parts.TerrainRenderer1->scale();
    ctx_.HeightSource->CellToLatLong(-at.x() / scale.x(), at.z() / scale.y(), FSelectedMark.Lat, FSelectedMark.Lon);
  }
  // The panel's text is not read on this path; the record goes out with the text and colour it
  // already has, unlike in SaveSelectedMark.
  SaveSelectedAndRedraw();
  ctx_.MarksLines->SetEditMode(0);
  needs_.WritePlotterMarks();
}

// ---- redrawing -------------------------------------------------------------------------

void TMarksArea::RefreshLines(bool reselect) {
  // The tag is copied out before the redraw because ShowAllLines may replace the scene objects,
  // after which the old pointer must not be used. Without reselect the panel is closed and the
  // selection dropped, and this happens even when marks are switched off, as the test for that
  // comes later.
  int64_t tag = 0;
  bool remembered = false;
  if (reselect && FSelectedObject) {
    tag = FSelectedObject->tag;
    remembered = true;
  } else {
    ShowMarksPanel(false);
    SetSelectedObject(nullptr);
  }
  if (!ctx_.State.FMarksEnabled || !ctx_.MarksLines) return;
  ctx_.MarksLines->SetCurrentPlot(ctx_.Settings->SelectedGroup);
  ctx_.MarksLines->ShowAllLines();
  if (remembered) ReselectByTag(tag);
  needs_.WritePlotterLines();
  needs_.UpdateTrackVisibility();
  ctx_.Requests.Raise(TFrameRequest::Rescale);
  ctx_.Requests.Raise(TFrameRequest::View);
}

// After a redraw: the object that was selected, found again by its tag, is
// selected and highlighted again.
void TMarksArea::ReselectByTag(int64_t tag) {
  // Null when the object did not come back, which leaves nothing selected; RefreshMarks then
  // closes the panel.
  SetSelectedObject(FindSceneObjectByTag(tag));
  if (FSelectedObject) {
    sg::Material& m = FSelectedObject->material();
    // Paints without saving. The colours stored by the earlier HighlightSelection stay in place,
    // so ClearHighlight still restores the object's own colours and not the orange.
    m.emission = m.ambient = m.diffuse = kOrange;
  }
}

void TMarksArea::RefreshMarks() {
  // The panel stays up only when its object comes back; it is not closed
  // and reopened around the redraw, which would flicker and take the focus
  // from the skipper's typing every time the text is saved.
  const int64_t tag = FSelectedObject ? FSelectedObject->tag : 0;
  // A tag of 0 could mean either no selection or an object tagged 0, so the flag tells them apart.
  const bool remembered = FSelectedObject != nullptr;
  if (!ctx_.State.FMarksEnabled || !ctx_.MarksLines) {
    // With marks switched off the panel closes, but the selection itself is left as it was.
    ShowMarksPanel(false);
    return;
  }
  ctx_.MarksLines->SetCurrentPlot(ctx_.Settings->SelectedGroup);
  ctx_.MarksLines->ShowAllMarks();
  if (remembered) ReselectByTag(tag);
  if (!FSelectedObject) ShowMarksPanel(false);
  needs_.WritePlotterMarks();
  ctx_.Requests.Raise(TFrameRequest::Rescale);
  ctx_.Requests.Raise(TFrameRequest::View);
}

// ---- plot filter -------------------------------------------------------------------------

void TMarksArea::FillPlotList() {
  if (!cbxPlots) return;
  // Read before clear(), which resets the current index.
  const int index = cbxPlots->currentIndex();
  cbxPlots->clear();
  cbxPlots->addItem("All Plots");
  cbxPlots->addItem("No Plots");
  for (const auto& [key, name] : MarkGroupList) cbxPlots->addItem(QString::fromStdString(name));
  // The choice is kept by its position in the list. On the first fill, or when the list has become
  // too short, it falls back to "All Plots".
  cbxPlots->setCurrentIndex(index >= 0 && index < cbxPlots->count() ? index : 0);
}

void TMarksArea::cbxPlotsChange() {
  const int index = cbxPlots ? cbxPlots->currentIndex() : -1;
  // -2 shows all plots and -1 none. Entries from index 2 on are groups, so index 3 takes the key
  // of MarkGroupList[1]. A missing list, an index out of range or a key that is not a number ends
  // up at -2.
  int32_t filter = -2;
  if (index == 1)
    filter = -1;
  else if (index >= 2 && size_t(index - 2) < MarkGroupList.size())
    filter = int32_t(StrToIntDef(MarkGroupList[size_t(index - 2)].first, -2));
  // Stored before the redraws, since both hand SelectedGroup to SetCurrentPlot.
  ctx_.Settings->SelectedGroup = filter;
  RefreshMarks();
  RefreshLines(false);
}

// ---- adding marks and lines -----------------------------------------------------------------

bool TMarksArea::AddMarkClick(int32_t markType, int tag) {
  // Places nothing itself: it sets the colour, type and edit mode, and the user's next click on
  // the terrain reaches PlaceAtClick, which does the work. False means that no mode was entered,
  // because the colour choice was cancelled or there is no MarksLines.
  int32_t colour = ColourForMenuTag(tag);
  // -1 means that the menu entry has no fixed colour and the user is asked for one.
  if (colour == -1) {
    colour = FSelectedMark.Colour;
    // A ChooseColour function, when set, takes the place of the Qt dialog and starts from the last
    // selected mark's colour.
    const bool chosen = ctx_.Dialogs.ChooseColour ? ctx_.Dialogs.ChooseColour(colour) : [&] {
      const QColor c = QColorDialog::getColor(Qt::white, ctx_.Window, "Custom Colour");
      if (!c.isValid()) return false;
      // Red goes in the low byte, so pure red is 255 and pure blue is 16711680.
      colour = c.red() | (c.green() << 8) | (c.blue() << 16);
      return true;
    }();
    if (!chosen) return false;
  }
  if (!ctx_.MarksLines) return false;
  ctx_.MarksLines->SetMarkColour(colour);
  ctx_.MarksLines->SetMarkType(markType);
  ctx_.Window->setCursor(Qt::PointingHandCursor);
  // Mode 3 waits for a line's first point, mode 1 for a single mark.
  ctx_.MarksLines->SetEditMode(markType == 100 ? 3 : 1);
  return true;
}

bool TMarksArea::mnuRedFishClick(int tag) { return AddMarkClick(1, tag); }

void TMarksArea::mnuMkDanagerClick() { AddMarkClick(2, 3); }

bool TMarksArea::actLine1Click(int tag) { return AddMarkClick(100, tag); }

void TMarksArea::AddLineHelp1Click() {
  ShowInformation(
      "To add a line..\n1. Select \"Add Line\". Cursor now changes to a hand pointer.\n2. Click on terrain where you "
      "would like the line to start.\n3. Click on the terrain where you would like the line to end.\nFor a multiline "
      "hold down the left shift key while doing step 3, then continue clicking on the terrain to extend the line.");
}

// ---- drop keys -------------------------------------------------------------------------------

void TMarksArea::UpdateDropCaptions() {
  for (int k = 0; k < 7; ++k) {
    // The actions do not exist until LoadMarkGroups has made them.
    if (!actDropF[k]) continue;
    const auto [c, kind] = needs_.DropKey(k + 2);
    const TDropKind d = DropKindFor(kind, k + 2);
    actDropF[k]->setText(d.Caption);
    // The swatch of the key's colour beside the caption.
    QPixmap swatch(16, 16);
    // The key's colour has red in its low byte: 255 gives a red swatch.
    swatch.fill(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    actDropF[k]->setIcon(QIcon(swatch));
  }
}

void TMarksArea::actDropExecute(int key) {
  // FDropReady limits the drops: DropMarkAtBoat clears it, and further key presses do nothing
  // until it is set again.
  if (!FDropReady || key < 2 || key > 8 || !ctx_.MarksLines) return;
  const auto [colour, kind] = needs_.DropKey(key);
  ctx_.MarksLines->SetMarkColour(colour);
  ctx_.MarksLines->SetMarkType(DropKindFor(kind, key).MarkType);
  DropMarkAtBoat();
}

void TMarksArea::DropMarkAtBoat() {
  if (!ctx_.MarksLines || !ctx_.Parts.BoatCube || !ctx_.Parts.TerrainRenderer1) return;
  QVector3D at = ctx_.Parts.BoatCube->absolutePosition();
  // Takes the terrain's height under the boat, so that the mark lies on the bottom and not at the
  // boat's own height.
  at.setY(ctx_.Parts.TerrainRenderer1->InterpolatedHeight(at));
  TMarkRecord record;
  ctx_.MarksLines->CreateMark(0, 0, true, at, record);
  FDropReady = false;
  // No key means that no mark was made. The selection stays as it was, though FDropReady is
  // already cleared by then.
  if (record.Key <= 0) return;
  // ShowSelectedMarkDetails works on the selected object, so the new mark is found by its key and
  // selected first. Passing false keeps the panel from being opened by a drop.
  FSelectedMark = record;
  SetSelectedObject(FindSceneObjectByTag(record.Key));
  ShowSelectedMarkDetails(false);
  ctx_.Requests.Raise(TFrameRequest::Rescale);
}

// ---- menu of a selected mark ---------------------------------------------------------------------

void TMarksArea::mnuChangeDescClick() {
  ShowMarksPanel(true);
  // Comes after ShowMarksPanel because the text field can take the focus only once it is visible.
  if (dlgTBMarks && dlgTBMarks->mmoMark->isVisible() && dlgTBMarks->mmoMark->isEnabled()) {
    dlgTBMarks->mmoMark->setFocus();
    dlgTBMarks->mmoMark->selectAll();
  }
}

// Flips the flag and stores it through StoreMovedMark, which also takes the position from the
// object again, returns to edit mode 0 and rewrites the plotter's marks.
void TMarksArea::mnuShowCommentClick() {
  if (!FSelectedObject) return;
  FSelectedMark.IsComment = FSelectedMark.IsComment ? 0 : 1;
  StoreMovedMark();
}

// Fits the comment item to the selected mark: it is hidden for type 8, and otherwise its caption
// names what a click would do.
void TMarksArea::ppmMarkOptionsPopup() {
  if (!mnuShowComment) return;
  mnuShowComment->setVisible(FSelectedMark.MarkType != 8);
  mnuShowComment->setText(FSelectedMark.IsComment ? "Hide Comment" : "Show Comment");
}

void TMarksArea::mnuMarkDeleteClick() {
  if (!FSelectedObject) {
    ShowInformation("nothing selected to delete?");
    return;
  }
  if (!ctx_.MarksLines) return;
  const int32_t type = FSelectedMark.MarkType;
  if (ctx_.MarksLines->RemoveMark(int32_t(FSelectedObject->tag), type, true)) {
    // Not ClearHighlight, which would write the saved colours into an object that has just been
    // removed.
    SetSelectedObject(nullptr);
    FMarkGrabbed = false;
    ShowMarksPanel(false);
    if (type >= 100)
      needs_.WritePlotterLines();
    else
      needs_.WritePlotterMarks();
  }
}

void TMarksArea::mnuUnselectClick() {
  ClearHighlight();
  FMarkGrabbed = false;
  ShowMarksPanel(false);
}

// Takes two calls. The first remembers the selected object as the start and changes the caption;
// the second joins it to the object selected by then with a line of type 103. The second call
// disarms the command whether or not a line was made, so the next one starts afresh.
void TMarksArea::mnuCreateLineClick() {
  if (!FCreateLineArmed) {
    if (mnuCreateLine) mnuCreateLine->setText("Create line to");
    FLineStartObject = FSelectedObject;
    FCreateLineArmed = true;
    return;
  }
  if (mnuCreateLine) mnuCreateLine->setText("Create line from");
  // Both ends must exist and differ; choosing the same object twice makes no line.
  if (FLineStartObject && FSelectedObject && FLineStartObject != FSelectedObject && ctx_.MarksLines) {
    TMarkRecord first, second;
    ctx_.MarksLines->GetMarkRecord(int32_t(FLineStartObject->tag), first);
    ctx_.MarksLines->GetMarkRecord(int32_t(FSelectedObject->tag), second);
    if (first.MarkType != 0 && second.MarkType != 0) {
      ctx_.MarksLines->SetMarkColour(16777215);
      ctx_.MarksLines->SetMarkType(103);
      sg::Pipe* pipe = nullptr;
      TMarkRecord line;
      ctx_.MarksLines->CreateLine(0, 0, pipe, line);
      if (pipe && line.Key > 0) {
        // The line's own record holds the first mark's position and height, while the second
        // mark's go into a node stored under the line's key.
        line.Lat = first.Lat;
        line.Lon = first.Lon;
        line.Height = first.Height;
        pipe->setPosition(FLineStartObject->position());
        ctx_.MarksLines->ApplyMarkRecord(line);
        ctx_.MarksLines->AddLineNode(line.Key, second.Height, 103, 0, second.Lat, second.Lon);
        // ShowSelectedMarkDetails searches this table for the far end, so without the entry the
        // panel would have no length to show.
        ctx_.MarksLines->AddToNodeTable(line.Key, second.Height, second.Lat, second.Lon);
        // Restores the second mark's colours while it is still the selected object; after
        // SetSelectedObject(pipe) they would be written to the pipe.
        ClearHighlight();
        FLineObject = pipe;
        SetSelectedObject(pipe);
        ctx_.MarksLines->SetEditMode(0);
        MarkTable[0].MarkType = 2;
        // The line's own record is what gets stored: saving the second
        // mark's record here would write the line's depth into the mark.
        FSelectedMark = line;
        FMarksPanel.Text = line.Text;
        FMarksPanel.Colour = line.Colour;
        ctx_.MarksLines->SaveMark(FSelectedMark, true);
        RefreshLines(true);
      }
    }
  }
  FLineStartObject = nullptr;
  FCreateLineArmed = false;
}

// ---- read-outs -------------------------------------------------------------------------------

double TMarksArea::CellsToMetres(double cells) const {
  // Gives 0 while there is no height source.
  return cells * (ctx_.HeightSource ? ctx_.HeightSource->CellSize : 0);
}

// Fills the panel's range and bearing and returns the distance in scene units. The range text is
// worked out separately from latitudes and longitudes, so the two figures are not in the same
// unit. 0 is also returned when something needed is absent or the calculation throws.
float TMarksArea::UpdateRangeBearingToBoat() {
  sg::SceneObject* o = FSelectedObject;
  if (!o || !ctx_.Parts.BoatCube || !ctx_.HeightSource || !ctx_.Parts.TerrainRenderer1) {
    FMarksPanel.Range = "Range: ";
    FMarksPanel.Bearing = "Bearing: ";
    SyncMarksPanel();
    return 0;
  }
  try {
    const QVector3D boat = ctx_.Parts.BoatCube->absolutePosition(), at = o->absolutePosition();
    // Horizontal distance: the height difference is left out. Offsets of 3 in x and 4 in z give 5.
    const float distance = std::hypot(boat.x() - at.x(), boat.z() - at.z());
    const float sx = ctx_.Parts.TerrainRenderer1->scale().x(), sz = ctx_.Parts.TerrainRenderer1->scale().y();
    double bLat, bLon, oLat, oLon;
    ctx_.HeightSource->CellToLatLong(-boat.x() / sx, boat.z() / sz, bLat, bLon);
    ctx_.HeightSource->CellToLatLong(-at.x() / sx, at.z() / sz, oLat, oLon);
    std::string text;
    DistanceText(ctx_.Settings->BearingMeas != 0, text, bLat, bLon, oLat, oLon);
    FMarksPanel.Range = "Range: " + text;
    FMarksPanel.Bearing = "Bearing: " + FormatFloat("0", SceneBearing(boat, at));
    SyncMarksPanel();
    return distance;
  } catch (...) {
    // A failed calculation also drops the selection, so callers must not assume that
    // FSelectedObject is still set afterwards.
    ClearHighlight();
    return 0;
  }
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TMarksArea::ApplyMarkLock() {
  if (dlgTBMarks) dlgTBMarks->SetMarkLock(ctx_.State.FMarkLock);
}

// ---- asked by the input area ---------------------------------------------------------------

void TMarksArea::SelectObject(sg::SceneObject* object) {
  // The order matters: the old object gets its colours back before the pointer moves, and the new
  // one is highlighted last. If the range update drops the selection, HighlightSelection finds
  // null and does nothing. FSelectedMark is not loaded here; ShowSelectedMarkDetails does that.
  ClearHighlight();
  SetSelectedObject(object);
  UpdateRangeBearingToBoat();
  HighlightSelection();
}

void TMarksArea::StartPanelTextFocus() {
  if (dlgTBMarks) dlgTBMarks->tmrFocus->start();
}

void TMarksArea::ShowMarkDepthSlider(int min, int max, int value, int increment) {
  TdlgTBMarks* panel = MarksPanel();
  if (!panel) return;
  panel->SetDepthSliderQuietly(min, max, value);
  panel->sldMarkDepth->setSingleStep(increment);
  panel->sldMarkDepth->setPageStep(increment * 10);
}

// Sets the plotter item from the selected record just before the menu is used, and disables it for
// tracks. Null until the menus have been built.
QMenu* TMarksArea::MarkMenuForSelection() {
  if (!ppmMarkOptions) return nullptr;
  if (mnuDisplayOnPlotter) {
    mnuDisplayOnPlotter->setChecked(FSelectedMark.OnPlotter != 0);
    mnuDisplayOnPlotter->setEnabled(!(FSelectedObject && FSelectedObject->name.startsWith("trk")));
  }
  return ppmMarkOptions;
}

// Carries out a terrain click according to the edit mode. Modes 1, 3 and 4 place marks and lines
// from the pixel x, y; modes 5 to 7 measure from the scene point at. True means that a mark was
// placed or a line finished, so starting or extending a line gives false. MarksLines must exist,
// as it is used without a test.
bool TMarksArea::PlaceAtClick(int x, int y, const QVector3D& at, bool shiftHeld) {
  bool created = false;
  switch (ctx_.MarksLines->EditMode()) {
    case 1:
      PlaceMarkAt(x, y);
      created = true;
      break;
    case 3:
      StartLineAt(x, y);
      break;
    case 4:
      if (LineBeingDrawn()) created = ExtendLineAt(x, y, shiftHeld);
      break;
    case 5:
      PlaceBearingPoint(at);
      break;
    case 6:
      PlacePointToPointStart(at);
      break;
    case 7:
      PlacePointToPointEnd(at);
      break;
    default:
      break;
  }
  return created;
}

void TMarksArea::PlaceMarkAt(int x, int y) {
  TMarkRecord record;
  ctx_.MarksLines->CreateMark(x, y, false, {}, record);
  FSelectedMark = record;
  // Makes the next HighlightSelection save the new mark's colours without painting over them.
  FKeepNewColours = true;
}

void TMarksArea::StartLineAt(int x, int y) {
  // Must come first: the colours saved below replace those of the old selection, which could then
  // no longer be restored.
  ClearHighlight();
  sg::Pipe* pipe = nullptr;
  TMarkRecord record;
  ctx_.MarksLines->CreateLine(x, y, pipe, record);
  FSelectedMark = record;
  FLineObject = pipe;
  if (pipe) {
    const sg::Material& m = pipe->material();
    FSelectedColour = {m.emission.x(), m.emission.y(), m.emission.z(), m.emission.w()};
    FSelectedAmbient = {m.ambient.x(), m.ambient.y(), m.ambient.z(), m.ambient.w()};
    FSelectedDiffuse = {m.diffuse.x(), m.diffuse.y(), m.diffuse.z(), m.diffuse.w()};
  }
  FKeepNewColours = true;
  // Shown while the line is being drawn; ExtendLineAt hides it when the line ends.
  if (auto* hud = ctx_.Scene->root().findChild("MouseInfoHUD")) hud->visible = true;
}

bool TMarksArea::ExtendLineAt(int x, int y, bool shiftHeld) {
  // A point added without shift ends the line. With shift the mode stays as it is and the next
  // click adds another point: two clicks with shift and one without give false, false, true.
  if (AddPipeNode(x, y) && !shiftHeld) {
    ctx_.MarksLines->SetEditMode(0);
    if (auto* hud = ctx_.Scene->root().findChild("MouseInfoHUD")) hud->visible = false;
  }
  // Judged by the mode and not by AddPipeNode's result, so a click that adds no point does not
  // count as a finished line.
  const bool made = ctx_.MarksLines->EditMode() == 0;
  SetSelectedObject(nullptr);
  needs_.WritePlotterLines();
  return made;
}

void TMarksArea::ShowDraggedMarkPosition(const std::string& lat, const std::string& lon) {
  FMarksPanel.Lat = lat;
  FMarksPanel.Long = lon;
  SyncMarksPanel();
}

// ---- asked by the tracks area ----------------------------------------------------------------

void TMarksArea::ShowTrackInMarksPanel(const std::string& title, const TMarkRecord& record, int target) {
  FMarksPanel.Title = title;
  // Fills the panel's fields from the track's record and leaves FSelectedMark untouched.
  SetMarksPanelRecord(record);
  ctx_.State.FMarksEditTarget = target;
  ShowMarksPanel(true);
}

void TMarksArea::MarksPanelStyle(int32_t& colour, std::string& text) {
  // The panel's swatch and text are what the skipper chose there.
  if (TdlgTBMarks* panel = dlgTBMarks) {
    FMarksPanel.Text = panel->mmoMark->toPlainText().toStdString();
    FMarksPanel.Colour = panel->shpColour->BrushColor();
  }
  // Without a panel these are the values last put into FMarksPanel.
  colour = FMarksPanel.Colour;
  text = FMarksPanel.Text;
}

// ---- the plotter link's items ----------------------------------------------------------

std::optional<bool> TMarksArea::RadarTargetsTicked() const {
  // An empty result means that the menu item has not been made yet, which is not the same as
  // unticked.
  if (!mnuTracking) return std::nullopt;
  return mnuTracking->isChecked();
}

// The new state is the opposite of the menu item's tick, or of the record's flag when there is no
// item. The flag is changed in the record held here and passed on to MarksLines under the object's
// key.
bool TMarksArea::ToggleSelectionOnPlotter(bool& line) {
  QAction* item = mnuDisplayOnPlotter;
  const bool on = item ? !item->isChecked() : !FSelectedMark.OnPlotter;
  if (item) item->setChecked(on);
  // Set before the early return, so the caller learns whether a line is meant even when the result
  // is false.
  line = FSelectedMark.MarkType >= 100;
  if (!FSelectedObject || !ctx_.MarksLines) return false;
  FSelectedMark.OnPlotter = on ? 1 : 0;
  const int32_t key = int32_t(FSelectedObject->tag);
  ctx_.MarksLines->SetShowOnPlotter(key, on);
  return ctx_.MarksLines->UpdatePlotterFlag(key, on);
}

// The result does not report success: it tells whether the last selected record is a line or
// trackline, types from 100 up.
bool TMarksArea::ClearPlotterFlags() {
  if (ctx_.MarksLines) ctx_.MarksLines->ClearPlotterFlags();
  return FSelectedMark.MarkType >= 100;
}

void TMarksArea::EnableRemoveAllFromPlotter(bool on) {
  if (mnuRemoveAll) mnuRemoveAll->setEnabled(on);
}

// ---- asked by BoatNet

void TMarksArea::SetMarkScale(float factor) {
  if (ctx_.MarksLines) ctx_.MarksLines->SetMarkScale(factor);
}

// ---- asked by Cameras

bool TMarksArea::DrawingShape() const {
  // Mode 3 waits for a line's first point and mode 4 for the following ones.
  return ctx_.MarksLines && (ctx_.MarksLines->EditMode() == 3 || ctx_.MarksLines->EditMode() == 4);
}

// The selection goes first, so that the pointer does not outlive the objects cleared next. The
// colours are not restored, as the objects are going anyway.
void TMarksArea::LeaveArea() {
  SetSelectedObject(nullptr);
  if (ctx_.MarksLines) {
    ctx_.MarksLines->ClearMarks();
    ctx_.MarksLines->ClearLines();
  }
  EndBearingMode();
  EndPointToPointMode();
}

// ---- asked by the palettes ------------------------------------------------------------------

void TMarksArea::RedrawMarksAndLines() {
  // Both redraws find the selected object again by its tag. RefreshLines(false) here would close
  // the panel and lose the selection that RefreshMarks has just restored.
  RefreshMarks();
  RefreshLines(true);
}

}  // namespace hx::chart
