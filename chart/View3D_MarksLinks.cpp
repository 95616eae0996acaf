// The chart window's side of the marks, lines and bearings: it makes the
// area and answers what the area asks of the rest of the window.
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "chart/MarksArea.h"
#include "chart/View3D.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Text.h"

namespace hx::chart {

namespace {

// The marks area reaches the rest of the window through a needs object, and each call on it is
// handed on to the window's plotter, tracks, cameras or show/close part, or to the window itself.
// A go-to works by filling the position fields first and then clicking the accept button, so the
// move takes the same road as a position typed by hand. The link holds a plain reference, so it
// must not outlive the window.
QString Q(const std::string& s) { return QString::fromStdString(s); }

class TMarksLinks : public TMarksArea::TNeeds {
 public:
  explicit TMarksLinks(TView3Dfrm& w) : w_(w) {}

  void MakePlotterGroups() override { w_.Plotter->MakeSceneGroups(); }
  void WritePlotterMarks() override { w_.Plotter->WritePlotterMarks(false); }
  void WritePlotterLines() override { w_.Plotter->WritePlotterLines(false); }
  void UpdateTrackVisibility() override { w_.Tracks->UpdateTrackVisibility(); }
  void GoToPosition(double latitude, double longitude) override { w_.GoToPosition(latitude, longitude); }
  void PlaceBearingLabel() override { w_.Cameras->PlaceBearingLabel(); }
  void PlaceBearingStartLabel() override { w_.Cameras->PlaceBearingStartLabel(); }
  void SelectCamera(int number) override { w_.Cameras->SelectCamera(number); }
  void RunPlotterCommand(TPlotterCommand command) override { w_.Plotter->RunCommand(command); }
  void KeepPlotterSetupItem(QAction* item) override { w_.ShowClose->SetPlotterSetupItem(item); }
  // Keys start at 2, which is entry 0, so key 5 reads entry 3. A key below 2 would wrap round to a
  // huge index.
  std::pair<int32_t, int32_t> DropKey(int key) const override { return w_.FDropKeys[size_t(key - 2)]; }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeMarksArea() {
  // Made before the area, whose constructor takes a reference to it.
  FMarksNeeds = std::make_unique<TMarksLinks>(*this);
  Marks = std::make_unique<TMarksArea>(Ctx, *FMarksNeeds, qobject_cast<QBoxLayout*>(pnlTools->layout()));
}

void TView3Dfrm::GoToPosition(double latitude, double longitude) {
  // Checked before the fields are touched, so a refused go-to leaves them as they were.
  if (!Cameras->HasAcceptPos()) return;
  FillGoToFields(latitude, longitude);
  Cameras->ClickAcceptPos();
}

// The position fields are the window's (the cameras area reads them); the
// records dialog's go-to and the terrain modes fill them.
void TView3Dfrm::FillGoToFields(double latitude, double longitude) {
  int32_t d = 0;
  double m = 0;
  // The magnitude goes in without its sign, which the N/S box carries instead: -33.5 is split as
  // 33.5 and picks entry 1.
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
  // Zones are 6 degrees wide, counted from 180 west: longitude 5.3 gives floor(185.3 / 6) + 1 =
  // 31, list index 30. Longitude 180 gives 61, which the clamp brings back to the last entry. The
  // list must not be empty, since the clamp needs an upper bound of at least 0.
  const int zone = int(std::floor((longitude + 180.0) / 6.0)) + 1;
  cboZone->setCurrentIndex(std::clamp(zone - 1, 0, cboZone->count() - 1));
  cboNS->setCurrentIndex(latitude >= 0 ? 0 : 1);
}

}  // namespace hx::chart
