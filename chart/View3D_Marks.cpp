// The chart window's marks, lines and bearings.
#include <QAction>
#include <QColorDialog>
#include <QBoxLayout>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <cmath>

#include "chart/PlotterLink.h"
#include "chart/View3D.h"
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

// Keeps one selected chart object in step with its stored record, its highlight colours and the
// marks panel. An object's tag is the key of its record in MarksLines: ShowSelectedMarkDetails
// loads the record into FSelectedMark and fills the panel, and the save functions write it back
// and redraw. A redraw may replace scene objects, so RefreshMarks and RefreshLines remember the
// tag and look the object up again. LoadMarkGroups has to run first, as it makes the scene nodes,
// menu actions and plot list used by the rest.
const sg::Colour kOrange(1.0f, 0.5f, 0.0f, 1.0f);
const sg::Colour kYellow(1.0f, 1.0f, 0.0f, 1.0f);

// Component order is x, y, z, w; FromArray reads the same order back, so a colour saved by
// HighlightSelection returns unchanged in ClearHighlight.
std::array<float, 4> ToArray(const sg::Colour& c) { return {c.x(), c.y(), c.z(), c.w()}; }
sg::Colour FromArray(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// Tracks are told apart by the name prefix alone. The test decides whether the line colour or the
// material is saved and restored, so a track named otherwise would be highlighted the wrong way.
// Null gives false.
bool IsTrack(const sg::SceneObject* o) { return o && o->name.startsWith("trk"); }

// Leaves out 101 and 102, which the panel calls tracklines; after a save those cause neither a
// line nor a mark redraw.
bool IsLineType(int32_t type) { return type == 100 || type == 103; }

}  // namespace

// ---- creation of the area's controls -----------------------------------------------

void TView3Dfrm::LoadMarkGroups() {
  // The guard lets this function run again to reload the groups without adding a second set of
  // nodes to the scene.
  if (!MarksCube) {
    sg::SceneObject& root = Scene->root();
    MarksCube = root.addNew<sg::Dummy>("MarksCube");
    LinesCube = root.addNew<sg::Dummy>("LinesCube");
    dcTargets = root.addNew<sg::Dummy>("dcTargets");
    hudTarget = root.addNew<sg::HUDText>("hudTarget");
    hudTarget->font = GLWindowsBitmapFont2.get();
    hudTarget->x = 10;
    hudTarget->y = 60;
  }
  if (!cbxPlots) {
    cbxPlots = new QComboBox(pnlTools ? pnlTools : this);
    cbxPlots->setObjectName("cbxPlots");
    cbxPlots->setToolTip("Show plot markers");
    // In the tool bar's row, not floating over its first controls.
    if (auto* row = pnlTools ? qobject_cast<QBoxLayout*>(pnlTools->layout()) : nullptr) row->insertWidget(0, cbxPlots);
    // activated fires on a user's choice only, not on setCurrentIndex, so FillPlotList can rebuild
    // the list without setting off a redraw.
    QObject::connect(cbxPlots, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cbxPlotsChange(); });
    // k runs 0 to 6 for F2 to F8: k = 0 gives the action actDropF2, the shortcut F2 and the call
    // actDropExecute(2).
    for (int k = 0; k < 7; ++k) {
      actDropF[k] = new QAction(this);
      actDropF[k]->setObjectName(QString("actDropF%1").arg(k + 2));
      actDropF[k]->setShortcut(QKeySequence(Qt::Key(Qt::Key_F2 + k)));
      // Without this, holding the key down would trigger the drop again and again.
      actDropF[k]->setAutoRepeat(false);
      QObject::connect(actDropF[k], &QAction::triggered, this, [this, k] { actDropExecute(k + 2); });
      addAction(actDropF[k]);
    }
    mnuCreateLine = new QAction("Create line from", this);
    mnuMarkDelete = new QAction("Delete Mark", this);
    mnuShowComment = new QAction("Show Comment", this);
    mnuDisplayOnPlotter = new QAction("Display On Plotter", this);
    mnuDisplayOnPlotter->setCheckable(true);
    mnuRemoveAll = new QAction("Remove all from Plotter", this);
    mnuRemoveAll->setEnabled(false);
    mnuTracking = new QAction("Display Arpa Targets", this);
    mnuTracking->setCheckable(true);
    mnuTracking->setChecked(ReadUserBool("DisplayArpa", false, false));
    if (tmrSaveMark) {
      tmrSaveMark->setSingleShot(true);
      QObject::connect(tmrSaveMark, &QTimer::timeout, this, [this] { tmrSaveMarkTimer(); });
    }
    BuildBearingObjects();
    BuildMarksMenus();
  }
  // The reload goes before FillPlotList, which builds its entries from MarkGroupList.
  if (dataModule_) dataModule_->LoadGroupList();
  FillPlotList();
  UpdateDropCaptions();
}

// ---- selection ------------------------------------------------------------------------

void TView3Dfrm::SetSelectedObject(sg::SceneObject* object) {
  if (object != FSelectedObject) FSelectedObject = object;
  // Always: a redraw may have replaced the object behind the same key.
  UpdateSectionLine();
}

// Searches the root's direct children only, not their descendants. If several carry the tag the
// last one wins; if none does the result is null, which callers take as "no longer shown".
sg::SceneObject* TView3Dfrm::FindSceneObjectByTag(int64_t tag) const {
  sg::SceneObject* found = nullptr;
  const sg::SceneObject& root = Scene->root();
  for (int i = 0; i < root.childCount(); ++i)
    if (root.child(i)->tag == tag) found = root.child(i);
  return found;
}

// Saves the present colours for ClearHighlight before painting over them. Run it once per
// selection: a second run would save the highlight itself as the original colours.
void TView3Dfrm::HighlightSelection() {
  if (!FSelectedObject) return;
  if (IsTrack(FSelectedObject)) {
    if (auto* l = dynamic_cast<sg::Lines*>(FSelectedObject)) {
      FSelectedColour = ToArray(l->lineColour);
      l->lineColour = kYellow;
    }
  } else if (!MarksLines || MarksLines->EditMode() != 4) {
    sg::Material& m = FSelectedObject->material();
    // The highlight below leaves ambient alone, but the redraw functions paint it orange too, so
    // it has to be saved for ClearHighlight.
    FSelectedAmbient = ToArray(m.ambient);
    FSelectedDiffuse = ToArray(m.diffuse);
    FSelectedColour = ToArray(m.emission);
    // A one-shot request: the colours are saved but not painted over, and the flag is reset below
    // so that the next selection is highlighted as usual.
    if (!FKeepNewColours) {
      m.emission = kOrange;
      m.diffuse = kOrange;
    }
  }
  FKeepNewColours = false;
  FViewChanged = true;
}

// Undoes HighlightSelection and then drops the selection; the colours must go back first, while
// the pointer is still set. FSelectedColour holds the line colour for a track and the emission for
// anything else, hence the same test as when saving.
void TView3Dfrm::ClearHighlight() {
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
  FViewChanged = true;
}

// ---- the marks panel ----------------------------------------------------------------------

void TView3Dfrm::ShowSelectedMarkDetails(bool showPanel) {
  if (!FSelectedObject || !MarksLines) return;
  MarksLines->GetMarkRecord(int32_t(FSelectedObject->tag), FSelectedMark);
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
  if (type == 103 && FHeightSource) {
    // Finds the line's far end: the last table entry with its key, stopping at the first key of
    // -1. With keys 7, 9, 7, -1 and a selected key of 7, last becomes 2. If no entry matches, the
    // length stays empty.
    int last = -1;
    for (int i = 0; i < kLineNodeTableSize && LineNodeTable[size_t(i)].Key != -1; ++i)
      if (LineNodeTable[size_t(i)].Key == FSelectedMark.Key) last = i;
    if (last >= 0) {
      const TLineNodeEntry& far = LineNodeTable[size_t(last)];
      int32_t x1, y1, x2, y2;
      FHeightSource->LatLongToCellIndex(FSelectedMark.Lat, FSelectedMark.Lon, x1, y1);
      FHeightSource->LatLongToCellIndex(far.Lat, far.Lon, x2, y2);
      const double length = MooringLineLength(std::abs(x2 - x1), std::abs(y2 - y1), FHeightSource->CellSize,
                                              FSelectedMark.Lat, std::abs(FSelectedMark.Height - far.Depth));
      p.Length = std::to_string(std::lround(length));
    }
  }
  // Must follow the length calculation, which needs the stored height; this call replaces Height
  // with the one taken from the scene object.
  UpdateMarkDepth();
  if (FHeightSource && TerrainRenderer1) {
    const QVector3D at = FSelectedObject->position();
    // Scene to cell: x is negated and divided by the x scale, while scene z goes with the scale's
    // y. At x = -200 and a scale of 2 the cell is 100. The result overwrites the record's stored
    // position.
    FHeightSource->CellToLatLong(-at.x() / TerrainRenderer1->scale().x(), at.z() / TerrainRenderer1->scale().y(),
                                 FSelectedMark.Lat, FSelectedMark.Lon);
  }
  SetMarksPanelRecord(FSelectedMark);
  SyncMarksPanel(true);
  if (showPanel) ShowMarksPanel(true);
}

void TView3Dfrm::SetMarksPanelRecord(const TMarkRecord& r) {
  TMarksPanelView& p = FMarksPanel;
  const bool utm = HalvorixRecord.UseUTM != 0;
  PositionToText(true, utm, 0, r.Lat, r.Lon, true, p.Lat);
  PositionToText(false, utm, 0, r.Lat, r.Lon, true, p.Long);
  GetGroupName(r.GroupId, p.Group);
  p.Date = FormatDateTime("dd-mmm-yy", r.MarkDate);
  p.Text = r.Text;
  // A record colour of -1 means none was set; the panel then shows 16777215, which is 0xFFFFFF,
  // white.
  p.Colour = r.Colour == -1 ? 16777215 : r.Colour;
}

void TView3Dfrm::UpdateMarkDepth() {
  if (!FSelectedObject || !TerrainRenderer1) return;
  const int32_t type = FSelectedMark.MarkType;
  // Tracklines have no single depth, so they leave here with their stored Height untouched.
  if (type == 101 || type == 102) {
    FMarksPanel.Depth = "n/a";
    return;
  }
  // Stores the negated scene depth as a whole number: a converted value of -42.6 becomes a Height
  // of 43.
  const long depth = std::lround(-SceneHeightToDepth(FSelectedObject->position().y()));
  FSelectedMark.Height = int32_t(depth);
  // The lake altitude goes into the displayed text only, never into the record. A Height of 43
  // with an altitude of 100 is shown as 143, converted to the depth unit.
  const double altitude = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : 0;
  FMarksPanel.Depth = Format("%.0f", {double(MetresToDepthUnit(float(double(depth) + altitude)))});
  SyncMarksPanel();
}

void TView3Dfrm::SaveSelectedMark() {
  if (!FSelectedObject || !MarksLines) return;
  try {
    // While the dialog exists its controls hold the newest text and colour, so they are read into
    // the panel view before the record is filled from it.
    if (dlgTBMarks) {
      FMarksPanel.Text = dlgTBMarks->mmoMark->toPlainText().toStdString();
      FMarksPanel.Colour = dlgTBMarks->shpColour->BrushColor();
    }
    const std::string text = Utf8Left(FMarksPanel.Text, 80);
    // A type 8 mark keeps its stored text when the panel's text is blank or only white space; for
    // other types a blank text clears it.
    const bool keepComment = FSelectedMark.MarkType == 8 && text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!keepComment) FSelectedMark.Text = text;
    FSelectedMark.Colour = FMarksPanel.Colour;
    UpdateMarkDepth();
    MarksLines->SaveMark(FSelectedMark, true);
    // Only what the type touches is redrawn: 100 and 103 redraw the lines, types below 100 the
    // marks. Both calls find the selected object again by its tag.
    if (IsLineType(FSelectedMark.MarkType))
      RefreshLines(true);
    else if (FSelectedMark.MarkType < 100)
      RefreshMarks();
  } catch (...) {
    // A failed save leaves the mark as it was; the panel keeps the text.
  }
}

void TView3Dfrm::tmrSaveMarkTimer() {
  tmrSaveMark->stop();
  SaveSelectedMark();
}

void TView3Dfrm::StoreMovedMark() {
  if (!MarksLines || !FSelectedObject) return;
  // The record follows the object where the mouse left it.
  if (FHeightSource && TerrainRenderer1) {
    const QVector3D at = FSelectedObject->position();
    FHeightSource->CellToLatLong(-at.x() / TerrainRenderer1->scale().x(), at.z() / TerrainRenderer1->scale().y(),
                                 FSelectedMark.Lat, FSelectedMark.Lon);
  }
  UpdateMarkDepth();
  MarksLines->SaveMark(FSelectedMark, true);
  if (IsLineType(FSelectedMark.MarkType))
    RefreshLines(true);
  else if (FSelectedMark.MarkType < 100)
    RefreshMarks();
  // Moving ends only after the record is saved; mode 0 is also what mnuCreateLineClick sets when
  // its line is finished.
  MarksLines->SetEditMode(0);
  WritePlotterMarks(false);
}

// ---- redrawing -------------------------------------------------------------------------

void TView3Dfrm::RefreshLines(bool reselect) {
  int64_t tag = 0;
  bool remembered = false;
  // The tag is kept, not the pointer, as ShowAllLines may replace the object. Without reselect, or
  // with nothing selected, the panel closes and the selection is dropped, even when the marks are
  // disabled and the function returns just below.
  if (reselect && FSelectedObject) {
    tag = FSelectedObject->tag;
    remembered = true;
  } else {
    ShowMarksPanel(false);
    SetSelectedObject(nullptr);
  }
  if (!FMarksEnabled || !MarksLines) return;
  // The plot filter has to be set before drawing, so that the redraw follows the choice made in
  // cbxPlotsChange.
  MarksLines->SetCurrentPlot(HalvorixRecord.SelectedGroup);
  MarksLines->ShowAllLines();
  if (remembered) {
    SetSelectedObject(FindSceneObjectByTag(tag));
    if (FSelectedObject) {
      sg::Material& m = FSelectedObject->material();
      // Painted directly and not through HighlightSelection, so the original colours saved there
      // are not overwritten with the highlight.
      m.emission = m.ambient = m.diffuse = kOrange;
    }
  }
  WritePlotterLines(false);
  Tracks->UpdateTrackVisibility();
  FRescaleRequest = true;
  FViewChanged = true;
}

void TView3Dfrm::RefreshMarks() {
  // The panel stays up only when its object comes back; it is not closed
  // and reopened around the redraw, which would flicker and take the focus
  // from the skipper's typing every time the text is saved.
  const int64_t tag = FSelectedObject ? FSelectedObject->tag : 0;
  // A separate flag is needed because a tag of 0 cannot be told from "nothing selected".
  const bool remembered = FSelectedObject != nullptr;
  if (!FMarksEnabled || !MarksLines) {
    ShowMarksPanel(false);
    return;
  }
  MarksLines->SetCurrentPlot(HalvorixRecord.SelectedGroup);
  MarksLines->ShowAllMarks();
  if (remembered) {
    SetSelectedObject(FindSceneObjectByTag(tag));
    if (FSelectedObject) {
      sg::Material& m = FSelectedObject->material();
      m.emission = m.ambient = m.diffuse = kOrange;
    }
  }
  // Checked after the lookup, so the panel also closes when the object did not return from the
  // redraw, for instance because the plot filter now hides it.
  if (!FSelectedObject) ShowMarksPanel(false);
  WritePlotterMarks(false);
  FRescaleRequest = true;
  FViewChanged = true;
}

// ---- plot filter -------------------------------------------------------------------------

void TView3Dfrm::FillPlotList() {
  if (!cbxPlots) return;
  // Read before clear(), which resets the index. It is restored if still in range, otherwise "All
  // Plots" is chosen: with three groups there are five entries, so a saved index of 5 falls back
  // to 0.
  const int index = cbxPlots->currentIndex();
  cbxPlots->clear();
  cbxPlots->addItem("All Plots");
  cbxPlots->addItem("No Plots");
  for (const auto& [key, name] : MarkGroupList) cbxPlots->addItem(QString::fromStdString(name));
  cbxPlots->setCurrentIndex(index >= 0 && index < cbxPlots->count() ? index : 0);
}

void TView3Dfrm::cbxPlotsChange() {
  const int index = cbxPlots ? cbxPlots->currentIndex() : -1;
  // -2 stands for all plots and -1 for none; otherwise it is the group's number. The two fixed
  // entries shift the groups by two, so index 3 reads MarkGroupList[1], and a key of "12" gives
  // 12. A key that is not a number falls back to all plots.
  int32_t filter = -2;
  if (index == 1)
    filter = -1;
  else if (index >= 2 && size_t(index - 2) < MarkGroupList.size())
    filter = int32_t(StrToIntDef(MarkGroupList[size_t(index - 2)].first, -2));
  HalvorixRecord.SelectedGroup = filter;
  RefreshMarks();
  RefreshLines(false);
}

// ---- adding marks and lines -----------------------------------------------------------------

bool TView3Dfrm::AddMarkClick(int32_t markType, int tag) {
  // Only prepares the next click on the terrain: colour, type, cursor and edit mode are set, and
  // nothing is placed yet. A colour of -1 from the tag asks for a custom one, and false means that
  // nothing was prepared.
  int32_t colour = ColourForMenuTag(tag);
  if (colour == -1) {
    colour = FSelectedMark.Colour;
    // The ChooseColour callback, when set, replaces the dialog. Cancelling either one returns
    // before the cursor or edit mode changes.
    const bool chosen = ChooseColour ? ChooseColour(colour) : [&] {
      const QColor c = QColorDialog::getColor(Qt::white, this, "Custom Colour");
      if (!c.isValid()) return false;
      // Red is in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
      // UpdateDropCaptions unpacks its colours in the same order.
      colour = c.red() | (c.green() << 8) | (c.blue() << 16);
      return true;
    }();
    if (!chosen) return false;
  }
  if (!MarksLines) return false;
  MarksLines->SetMarkColour(colour);
  MarksLines->SetMarkType(markType);
  setCursor(Qt::PointingHandCursor);
  MarksLines->SetEditMode(markType == 100 ? 3 : 1);
  return true;
}

bool TView3Dfrm::mnuRedFishClick(int tag) { return AddMarkClick(1, tag); }

void TView3Dfrm::mnuMkDanagerClick() { AddMarkClick(2, 3); }

bool TView3Dfrm::actLine1Click(int tag) { return AddMarkClick(100, tag); }

void TView3Dfrm::AddLineHelp1Click() {
  ShowInformation(
      "To add a line..\n1. Select \"Add Line\". Cursor now changes to a hand pointer.\n2. Click on terrain where you "
      "would like the line to start.\n3. Click on the terrain where you would like the line to end.\nFor a multiline "
      "hold down the left shift key while doing step 3, then continue clicking on the terrain to extend the line.");
}

// ---- drop keys -------------------------------------------------------------------------------

void TView3Dfrm::UpdateDropCaptions() {
  for (int k = 0; k < 7; ++k) {
    if (!actDropF[k]) continue;
    // The same lookup as in actDropExecute, so the caption names the kind that the key will drop.
    const TDropKind d = DropKindFor(FDropKeys[size_t(k)].second, k + 2);
    actDropF[k]->setText(d.Caption);
    // The swatch of the key's colour beside the caption.
    QPixmap swatch(16, 16);
    const int32_t c = FDropKeys[size_t(k)].first;
    swatch.fill(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    actDropF[k]->setIcon(QIcon(swatch));
  }
}

void TView3Dfrm::actDropExecute(int key) {
  // Keys 2 to 8 map to entries 0 to 6 of FDropKeys; the range check keeps the index inside the
  // table.
  if (!FDropReady || key < 2 || key > 8 || !MarksLines) return;
  const auto& [colour, kind] = FDropKeys[size_t(key - 2)];
  // Colour and type must be set before DropMarkAtBoat, as its CreateMark call is given neither.
  MarksLines->SetMarkColour(colour);
  MarksLines->SetMarkType(DropKindFor(kind, key).MarkType);
  DropMarkAtBoat();
}

void TView3Dfrm::DropMarkAtBoat() {
  if (!MarksLines || !BoatCube || !TerrainRenderer1) return;
  QVector3D at = BoatCube->absolutePosition();
  // The boat supplies only the place; the height is that of the terrain below it.
  at.setY(TerrainRenderer1->InterpolatedHeight(at));
  TMarkRecord record;
  MarksLines->CreateMark(0, 0, true, at, record);
  // Cleared even when no mark came back, so further drop keys do nothing until it is set again.
  FDropReady = false;
  if (record.Key <= 0) return;
  FSelectedMark = record;
  SetSelectedObject(FindSceneObjectByTag(record.Key));
  ShowSelectedMarkDetails(false);
  FRescaleRequest = true;
}

// ---- menu of a selected mark ---------------------------------------------------------------------

void TView3Dfrm::mnuChangeDescClick() {
  // The panel goes up first because the text box takes the focus only when it is visible and
  // enabled.
  ShowMarksPanel(true);
  if (dlgTBMarks && dlgTBMarks->mmoMark->isVisible() && dlgTBMarks->mmoMark->isEnabled()) {
    dlgTBMarks->mmoMark->setFocus();
    dlgTBMarks->mmoMark->selectAll();
  }
}

void TView3Dfrm::mnuShowCommentClick() {
  if (!FSelectedObject) return;
  // Flips between 0 and 1, any non-zero value becoming 0. StoreMovedMark then saves and redraws,
  // taking the position and depth from the object again.
  FSelectedMark.IsComment = FSelectedMark.IsComment ? 0 : 1;
  StoreMovedMark();
}

void TView3Dfrm::ppmMarkOptionsPopup() {
  if (!mnuShowComment) return;
  mnuShowComment->setVisible(FSelectedMark.MarkType != 8);
  mnuShowComment->setText(FSelectedMark.IsComment ? "Hide Comment" : "Show Comment");
}

void TView3Dfrm::mnuMarkDeleteClick() {
  if (!FSelectedObject) {
    ShowInformation("nothing selected to delete?");
    return;
  }
  if (!MarksLines) return;
  const int32_t type = FSelectedMark.MarkType;
  if (MarksLines->RemoveMark(int32_t(FSelectedObject->tag), type, true)) {
    // SetSelectedObject and not ClearHighlight, which would write the saved colours into the
    // object just removed. If RemoveMark fails, selection and panel stay as they are.
    SetSelectedObject(nullptr);
    FMarkGrabbed = false;
    ShowMarksPanel(false);
    if (type >= 100)
      WritePlotterLines(false);
    else
      WritePlotterMarks(false);
  }
}

void TView3Dfrm::mnuUnselectClick() {
  ClearHighlight();
  FMarkGrabbed = false;
  ShowMarksPanel(false);
}

void TView3Dfrm::mnuCreateLineClick() {
  // Works in two steps: the first call remembers the selected object as the start and renames the
  // menu item, the second joins it to the object selected by then. The start is held as a pointer,
  // not as a tag.
  if (!FCreateLineArmed) {
    if (mnuCreateLine) mnuCreateLine->setText("Create line to");
    FLineStartObject = FSelectedObject;
    FCreateLineArmed = true;
    return;
  }
  if (mnuCreateLine) mnuCreateLine->setText("Create line from");
  // The second step needs two different objects, both with a record of non-zero type; otherwise no
  // line is made and the command just returns to its first step.
  if (FLineStartObject && FSelectedObject && FLineStartObject != FSelectedObject && MarksLines) {
    TMarkRecord first, second;
    MarksLines->GetMarkRecord(int32_t(FLineStartObject->tag), first);
    MarksLines->GetMarkRecord(int32_t(FSelectedObject->tag), second);
    if (first.MarkType != 0 && second.MarkType != 0) {
      MarksLines->SetMarkColour(16777215);
      MarksLines->SetMarkType(103);
      sg::Pipe* pipe = nullptr;
      TMarkRecord line;
      MarksLines->CreateLine(0, 0, pipe, line);
      if (pipe && line.Key > 0) {
        // The line's record holds the start point, and the second mark is added as its node.
        // ShowSelectedMarkDetails measures the length between these two.
        line.Lat = first.Lat;
        line.Lon = first.Lon;
        line.Height = first.Height;
        pipe->setPosition(FLineStartObject->position());
        MarksLines->ApplyMarkRecord(line);
        MarksLines->AddLineNode(line.Key, second.Height, 103, 0, second.Lat, second.Lon);
        MarksLines->AddToNodeTable(line.Key, second.Height, second.Lat, second.Lon);
        // Has to come before the new selection, while FSelectedObject is still the second mark, so
        // that this mark gets its own colours back.
        ClearHighlight();
        FLineObject = pipe;
        SetSelectedObject(pipe);
        MarksLines->SetEditMode(0);
        MarkTable[0].MarkType = 2;
        // The line's own record is what gets stored: saving the second
        // mark's record here would write the line's depth into the mark.
        FSelectedMark = line;
        // SaveSelectedMark takes text and colour from the panel view, so the second mark's values
        // must not be left there.
        FMarksPanel.Text = line.Text;
        FMarksPanel.Colour = line.Colour;
        MarksLines->SaveMark(FSelectedMark, true);
        RefreshLines(true);
      }
    }
  }
  // Reached on each outcome of the second step, so the next use starts again with a new first
  // object.
  FLineStartObject = nullptr;
  FCreateLineArmed = false;
}

// ---- read-outs -------------------------------------------------------------------------------

double TView3Dfrm::CellsToMetres(double cells) const { return cells * (FHeightSource ? FHeightSource->CellSize : 0); }

// Returns the level distance in scene units, while the panel text is worked out from latitude and
// longitude. A result of 0 can also mean that something needed was missing or that the calculation
// threw.
float TView3Dfrm::UpdateRangeBearingToBoat() {
  sg::SceneObject* o = FSelectedObject;
  if (!o || !BoatCube || !FHeightSource || !TerrainRenderer1) {
    FMarksPanel.Range = "Range: ";
    FMarksPanel.Bearing = "Bearing: ";
    SyncMarksPanel();
    return 0;
  }
  try {
    const QVector3D boat = BoatCube->absolutePosition(), at = o->absolutePosition();
    // Height is left out: offsets of 3 in x and 4 in z give 5, whatever the depth.
    const float distance = std::hypot(boat.x() - at.x(), boat.z() - at.z());
    const float sx = TerrainRenderer1->scale().x(), sz = TerrainRenderer1->scale().y();
    double bLat, bLon, oLat, oLon;
    FHeightSource->CellToLatLong(-boat.x() / sx, boat.z() / sz, bLat, bLon);
    FHeightSource->CellToLatLong(-at.x() / sx, at.z() / sz, oLat, oLon);
    std::string text;
    DistanceText(HalvorixRecord.BearingMeas != 0, text, bLat, bLon, oLat, oLon);
    FMarksPanel.Range = "Range: " + text;
    FMarksPanel.Bearing = "Bearing: " + FormatFloat("0", SceneBearing(boat, at));
    SyncMarksPanel();
    return distance;
  } catch (...) {
    // An exception ends the selection, so the same object is not tried again on the next update.
    ClearHighlight();
    return 0;
  }
}

}  // namespace hx::chart
