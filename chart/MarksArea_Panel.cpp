// The marks area's side of the marks panel and of the records dialog:
// filling the panel from the selection, and what the two ask of the chart.
#include "chart/MarksArea.h"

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

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- the marks panel --------------------------------------------------------------------

void TMarksArea::MarksPanelDeleter::operator()(TdlgTBMarks* d) const { delete d; }

// Makes the panel on first use and returns the same one afterwards. FMarksPanelOwner owns it, and
// dlgTBMarks is a plain pointer to it.
TdlgTBMarks* TMarksArea::MarksPanel() {
  if (!dlgTBMarks) {
    FMarksPanelOwner.reset(new TdlgTBMarks(ctx_.Face, ctx_.Window));
    dlgTBMarks = FMarksPanelOwner.get();
    // The lock as the window's show restored it; the window's copy follows
    // the skipper's clicks on the button.
    dlgTBMarks->SetMarkLock(ctx_.State.FMarkLock);
    // The panel's own handler is kept and wrapped. It has to run first, so that MarkLocked gives
    // the state after the click.
    if (auto click = dlgTBMarks->btnMarkLock->OnClick)
      dlgTBMarks->btnMarkLock->OnClick = [this, click](TKVXTransparentButton* b) {
        click(b);
        ctx_.State.FMarkLock = dlgTBMarks->MarkLocked();
      };
    // Closed by its own button or its title bar: the window knows it is gone.
    QObject::connect(dlgTBMarks, &QDialog::finished, guard_.get(), [this] { FMarksPanel.Visible = false; });
  }
  return dlgTBMarks;
}

// Copies FMarksPanel into the dialog, and does nothing if the dialog was never made. With withText
// false the text and colour are left alone, so an edit under way is not overwritten.
void TMarksArea::SyncMarksPanel(bool withText) {
  if (!dlgTBMarks) return;
  TdlgTBMarks& d = *dlgTBMarks;
  const TMarksPanelView& p = FMarksPanel;
  d.SetDarkMode(ctx_.State.FNightScheme);
  // What the panel's Save applies to: a live track shown, else the selection.
  const int target = p.Title == "Boat Track" ? 1 : p.Title == "Net Track" ? 2 : 0;
  // The title decides this by exact match: "Boat Track" gives 1, "Net Track" 2 and anything else
  // 0. Window and dialog are given the same value.
  ctx_.State.FMarksEditTarget = target;
  d.SetEditTarget(target);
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

void TMarksArea::ShowMarksPanel(bool show) {
  // Recorded even when there is no dialog yet; hiding does not create one.
  FMarksPanel.Visible = show;
  if (!show) {
    if (dlgTBMarks) dlgTBMarks->hide();
    return;
  }
  TdlgTBMarks* d = MarksPanel();
  SyncMarksPanel(true);
  // At the screen's left edge, level with the 3D view's top.
  QScreen* own = ctx_.Window ? ctx_.Window->screen() : nullptr;
  // Falls back to the primary screen, and below to a fixed area if there is no screen at all.
  const QScreen* screen = own ? own : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int top = ctx_.Viewer ? ctx_.Viewer->mapToGlobal(QPoint(0, 0)).y() : area.top();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. On an area from 0 to 767, a panel 500 high goes no lower than 267, and one 900 high
  // gives -133, raised to 0.
  d->move(area.left(), std::clamp(top, area.top(), std::max(area.top(), area.bottom() - d->height())));
  d->show();
  d->raise();
  if (d->mmoMark->isVisible() && d->mmoMark->isEnabled()) d->mmoMark->setFocus();
}

// ---- what the panel asks of the window -------------------------------------------------------

void TMarksArea::GetMarkRecord(int32_t key, TMarkRecord& record) {
  if (ctx_.MarksLines)
    ctx_.MarksLines->GetMarkRecord(key, record);
  else
    record.MarkType = 0;
}

void TMarksArea::ApplyMarkRecord(const TMarkRecord& record) {
  if (ctx_.MarksLines) ctx_.MarksLines->ApplyMarkRecord(record);
}

// The scene:: prefix matters: without it the method would call itself without end.
void TMarksArea::DeleteFromMarkTable(int32_t key) { scene::DeleteFromMarkTable(key); }

void TMarksArea::SetSelectedObjectHeight(float y) {
  if (!FSelectedObject) return;
  // Only the height changes; x and z are written back as they were.
  const QVector3D p = FSelectedObject->position();
  FSelectedObject->setPosition(p.x(), y, p.z());
  ctx_.Requests.Raise(TFrameRequest::View);
}

void TMarksArea::ApplySelectedColours(const TSelectedColours& c) {
  if (!FSelectedObject) return;
  auto vec = [](const TColourVector& v) { return sg::Colour(v[0], v[1], v[2], v[3]); };
  if (c.What == TSelectedColours::LineOnly) {
    // Line objects carry their own colour; anything else gets the line colour through its
    // material.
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
    // The remembered colours are kept apart from those just applied. FSelectedColour holds the
    // emission here, but the line colour in the branch above.
    FSelectedDiffuse = c.RememberedDiffuse;
    FSelectedColour = c.RememberedEmission;
    FSelectedAmbient = c.RememberedAmbient;
  }
  // Only the panel's data changes here; the dialog takes it over at the next SyncMarksPanel with
  // text.
  FMarksPanel.Colour = c.Colour;
  ctx_.Requests.Raise(TFrameRequest::View);
}

int TMarksArea::MarksEditMode() const { return ctx_.MarksLines ? ctx_.MarksLines->EditMode() : 0; }

void TMarksArea::SetMarksEditMode(int mode) {
  if (ctx_.MarksLines) ctx_.MarksLines->SetEditMode(mode);
}

void TMarksArea::RestartSaveMarkTimer() {
  // Starting a running timer begins its 2 seconds again, so a series of calls puts off the timeout
  // until 2 seconds after the last.
  if (tmrSaveMark) tmrSaveMark->start(2000);
}

void TMarksArea::StopSaveMarkTimer() {
  if (tmrSaveMark) tmrSaveMark->stop();
}

std::vector<std::string> TMarksArea::PlotListItems() const {
  std::vector<std::string> items;
  if (cbxPlots)
    for (int i = 0; i < cbxPlots->count(); ++i) items.push_back(cbxPlots->itemText(i).toStdString());
  return items;
}

// -1 stands for no list as well as for a list with nothing chosen.
int TMarksArea::PlotListIndex() const { return cbxPlots ? cbxPlots->currentIndex() : -1; }

void TMarksArea::SetPlotListIndex(int index) {
  if (cbxPlots) cbxPlots->setCurrentIndex(index);
}

// Only stores the setting; the plot list is not refilled here.
void TMarksArea::SetPlotFilter(int filter) { ctx_.Settings->SelectedGroup = filter; }

// ---- the records dialog ---------------------------------------------------------------------

void TMarksArea::ShowMarksLinesDialog(int32_t kind) {
  if (!ctx_.Data) return;
  double lat = 0, lon = 0;
  bool changed = false;
  {
    // The block destroys the dialog before the chart moves or the list is refilled, so its answers
    // are copied out first.
    TdlgLinesMarks dlg(*ctx_.Data, ctx_.Face, ctx_.Window);
    dlg.SetListKind(kind);
    // A runner set in Dialogs takes the place of the plain modal call.
    if (ctx_.Dialogs.Run)
      ctx_.Dialogs.Run(dlg);
    else
      ExecModal(dlg);
    lat = dlg.GotoLatitude;
    lon = dlg.GotoLongitude;
    changed = dlg.Changed;
  }
  // Lets waiting events, such as repaints after the dialog has closed, run before the work below.
  QApplication::processEvents();
  // A latitude of 0 is taken as no position chosen.
  if (lat != 0) needs_.GoToPosition(lat, lon);
  if (changed) {
    // The list is filled first, so that the change handler works on the new entries.
    FillPlotList();
    cbxPlotsChange();
  }
}

}  // namespace hx::chart
