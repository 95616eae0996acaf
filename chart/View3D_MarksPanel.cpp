// The chart window's side of the marks panel and of the records dialog:
// filling the panel from the selection, and what the two ask of the window.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "chart/View3D.h"
#include "controls/KVXTransBtn.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "mapedit/LinesMarks.h"
#include "mapedit/TBMarks.h"
#include "scene/MarksLines.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"
#include "store/Q7TDataModule.h"

namespace hx::chart {

namespace {

// The marks panel is a view of the FMarksPanel record: the window fills the record, SyncMarksPanel
// copies it into the dialog, and the dialog is made the first time it has to be shown. In the
// other direction the panel and the records dialog ask the window for marks, colours, timers and
// the plot list, and these small methods pass the request on or give a neutral answer when the
// part concerned does not exist. The records dialog hands back its results only after it has
// closed.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- the marks panel --------------------------------------------------------------------

void TView3Dfrm::MarksPanelDeleter::operator()(TdlgTBMarks* d) const { delete d; }

TdlgTBMarks* TView3Dfrm::MarksPanel() {
  if (!dlgTBMarks) {
    // The owner deletes the panel through its own deleter; dlgTBMarks is just a plain pointer to
    // the same object and must not be deleted.
    FMarksPanelOwner.reset(new TdlgTBMarks(this, this));
    dlgTBMarks = FMarksPanelOwner.get();
    // The lock as the window's show restored it; the window's copy follows
    // the skipper's clicks on the button.
    dlgTBMarks->SetMarkLock(FMarkLock);
    // The button's own handler is copied and wrapped, not replaced. A button without a handler is
    // left as it is, and the lock copy is then not updated from here.
    if (auto click = dlgTBMarks->btnMarkLock->OnClick)
      dlgTBMarks->btnMarkLock->OnClick = [this, click](TKVXTransparentButton* b) {
        // The panel's handler goes first, so that MarkLocked gives the state after the click.
        click(b);
        FMarkLock = dlgTBMarks->MarkLocked();
      };
    // Closed by its own button or its title bar: the window knows it is gone.
    connect(dlgTBMarks, &QDialog::finished, this, [this] { FMarksPanel.Visible = false; });
  }
  return dlgTBMarks;
}

// Copies the record into the panel. Without withText the description and the colour patch stay
// alone, so that a refresh does not overwrite what is being typed.
void TView3Dfrm::SyncMarksPanel(bool withText) {
  // A refresh never creates the panel; the record keeps the values until it is shown.
  if (!dlgTBMarks) return;
  TdlgTBMarks& d = *dlgTBMarks;
  const TMarksPanelView& p = FMarksPanel;
  d.SetDarkMode(Palettes->FNightScheme);
  // What the panel's Save applies to: a live track shown, else the selection.
  FMarksEditTarget = p.Title == "Boat Track" ? 1 : p.Title == "Net Track" ? 2 : 0;
  d.SetEditTarget(FMarksEditTarget);
  d.lblLineMark->setText(Q(p.Title));
  d.sldMarkDepth->setToolTip(Q(p.DepthHint));
  d.lblMkLat->setText(Q(p.Lat));
  d.lblMkLong->setText(Q(p.Long));
  d.lblMkGroup->setText(Q(p.Group));
  d.lblMkDate->setText(Q(p.Date));
  d.lblMkDepth->setText(Q(p.Depth));
  d.lblMkLength->setText(Q(p.Length));
  d.lblMkLength->setVisible(p.LengthShown);
  d.lblMkLengthCap->setVisible(p.LengthShown);
  d.lblDistToBoat->setText(Q(p.Range));
  d.lblBearing->setText(Q(p.Bearing));
  if (withText) {
    d.SetTextQuietly(Q(p.Text));
    d.shpColour->SetBrushColor(p.Colour);
  }
}

void TView3Dfrm::ShowMarksPanel(bool show) {
  // Set before the panel is touched, so the record is right even when hiding finds no panel.
  FMarksPanel.Visible = show;
  if (!show) {
    if (dlgTBMarks) dlgTBMarks->hide();
    return;
  }
  // The panel must exist before the sync, which does nothing without one.
  TdlgTBMarks* d = MarksPanel();
  SyncMarksPanel(true);
  // At the screen's left edge, level with the 3D view's top.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int top = GLSceneViewer1 ? GLSceneViewer1->mapToGlobal(QPoint(0, 0)).y() : area.top();
  // The inner max keeps the upper bound from falling below the lower one. With a screen area of 0
  // to 767, a panel 300 high may start at 467 at the lowest, so a view top at 600 gives 467; a
  // panel 900 high would give -133 and is put at 0.
  d->move(area.left(), std::clamp(top, area.top(), std::max(area.top(), area.bottom() - d->height())));
  d->show();
  d->raise();
  // Comes after show, because a widget in a hidden dialog does not count as visible.
  if (d->mmoMark->isVisible() && d->mmoMark->isEnabled()) d->mmoMark->setFocus();
}

// ---- what the panel asks of the window -------------------------------------------------------

void TView3Dfrm::GetMarkRecord(int32_t key, TMarkRecord& record) {
  if (MarksLines)
    MarksLines->GetMarkRecord(key, record);
  else
    record.MarkType = 0;
}

void TView3Dfrm::ApplyMarkRecord(const TMarkRecord& record) {
  if (MarksLines) MarksLines->ApplyMarkRecord(record);
}

void TView3Dfrm::DeleteFromMarkTable(int32_t key) { scene::DeleteFromMarkTable(key); }

void TView3Dfrm::SetSelectedObjectHeight(float y) {
  if (!FSelectedObject) return;
  const QVector3D p = FSelectedObject->position();
  FSelectedObject->setPosition(p.x(), y, p.z());
  FViewChanged = true;
}

// Recolours the selected object and replaces the remembered colours with it. Without the second
// part, clearing the highlight would bring the old colours back.
void TView3Dfrm::ApplySelectedColours(const TSelectedColours& c) {
  if (!FSelectedObject) return;
  auto vec = [](const TColourVector& v) { return sg::Colour(v[0], v[1], v[2], v[3]); };
  if (c.What == TSelectedColours::LineOnly) {
    // Line objects carry a colour of their own; other objects take it through their material.
    if (auto* l = dynamic_cast<sg::Lines*>(FSelectedObject))
      l->lineColour = vec(c.Line);
    else
      FSelectedObject->material().diffuse = vec(c.Line);
    // What the highlight gives back when the selection is cleared.
    FSelectedColour = c.Line;
    FSelectedDiffuse = c.RememberedDiffuse;
  } else {
    sg::Material& m = FSelectedObject->material();
    m.diffuse = vec(c.Diffuse);
    m.emission = vec(c.Emission);
    m.ambient = vec(c.Ambient);
    FSelectedDiffuse = c.RememberedDiffuse;
    // FSelectedColour serves two ends: the emission for solid objects, the line colour in the
    // branch above.
    FSelectedColour = c.RememberedEmission;
    FSelectedAmbient = c.RememberedAmbient;
  }
  FMarksPanel.Colour = c.Colour;
  FViewChanged = true;
}

// Without marks the answer is 0, the same as when no editing is under way.
int TView3Dfrm::MarksEditMode() const { return MarksLines ? MarksLines->EditMode() : 0; }

void TView3Dfrm::SetMarksEditMode(int mode) {
  if (MarksLines) MarksLines->SetEditMode(mode);
}

void TView3Dfrm::RestartSaveMarkTimer() {
  // Starting a running timer begins the wait anew, so it fires 2 seconds after the last call and a
  // run of quick changes leads to one save.
  if (tmrSaveMark) tmrSaveMark->start(2000);
}

void TView3Dfrm::StopSaveMarkTimer() {
  if (tmrSaveMark) tmrSaveMark->stop();
}

std::vector<std::string> TView3Dfrm::PlotListItems() const {
  std::vector<std::string> items;
  if (cbxPlots)
    for (int i = 0; i < cbxPlots->count(); ++i) items.push_back(cbxPlots->itemText(i).toStdString());
  return items;
}

// The value -1 means no choice, as Qt itself gives for an empty list.
int TView3Dfrm::PlotListIndex() const { return cbxPlots ? cbxPlots->currentIndex() : -1; }

void TView3Dfrm::SetPlotListIndex(int index) {
  if (cbxPlots) cbxPlots->setCurrentIndex(index);
}

// Only stores the choice; nothing is refilled here.
void TView3Dfrm::SetPlotFilter(int filter) { HalvorixRecord.SelectedGroup = filter; }

// ---- the records dialog ---------------------------------------------------------------------

void TView3Dfrm::FillGoToFields(double latitude, double longitude) {
  int32_t d = 0;
  double m = 0;
  DegreesToDegMin(false, d, m, std::fabs(latitude));
  Lat_1->setText(QString::number(d));
  Lat_2->setText(Q(FormatFloat("0.00", m)));
  cbxN->setCurrentIndex(latitude >= 0 ? 0 : 1);
  DegreesToDegMin(false, d, m, std::fabs(longitude));
  Long_1->setText(QString::number(d));
  Long_2->setText(Q(FormatFloat("0.00", m)));
  cbxE->setCurrentIndex(longitude >= 0 ? 0 : 1);
  std::string northing, easting;
  LatLongToUtmText(true, 0, northing, latitude, longitude);
  LatLongToUtmText(false, 0, easting, latitude, longitude);
  edtNorthing->setText(Q(northing));
  edtEasting->setText(Q(easting));
  // Western longitudes work without a special case: -122.4 gives floor(57.6 / 6) + 1 = 10, list
  // index 9.
  const int zone = int(std::floor((longitude + 180.0) / 6.0)) + 1;
  cboZone->setCurrentIndex(std::clamp(zone - 1, 0, cboZone->count() - 1));
  cboNS->setCurrentIndex(latitude >= 0 ? 0 : 1);
}

void TView3Dfrm::ShowMarksLinesDialog(int32_t kind) {
  if (!dataModule_) return;
  double lat = 0, lon = 0;
  bool changed = false;
  {
    // The inner block ends the dialog's life before the view moves, so its results are copied out
    // first.
    TdlgLinesMarks dlg(*dataModule_, this, this);
    dlg.SetListKind(kind);
    // A caller can set this hook to run the dialog in its own way instead of the modal loop.
    if (RunMarksLinesDialog)
      RunMarksLinesDialog(dlg);
    else
      ExecModal(dlg);
    lat = dlg.GotoLatitude;
    lon = dlg.GotoLongitude;
    changed = dlg.Changed;
  }
  // Lets waiting events, such as the repaint where the dialog stood, run before the chart moves.
  QApplication::processEvents();
  // A latitude of 0 is also the starting value and means that no go-to was chosen.
  if (lat != 0 && btnAcceptPos) {
    FillGoToFields(lat, lon);
    btnAcceptPos->click();
  }
  if (changed) {
    // The list is refilled before its change handler runs, so the handler sees the new entries.
    FillPlotList();
    cbxPlotsChange();
  }
}

}  // namespace hx::chart
