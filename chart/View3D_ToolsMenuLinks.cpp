// The chart window's side of the tools and the menu bar: it makes the area
// and answers what the area asks of the rest of the window (the palettes'
// boxes and menu items, the net dialog's lengths in the depth unit, the
// marks, "Follow Boat", the go-to of a map package).
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "chart/DepthLegend.h"
#include "chart/ToolsMenuArea.h"
#include "chart/View3D.h"
#include "controls/IASciEdit.h"
#include "foundation/Format.h"
#include "foundation/UnitConversion.h"
#include "mapedit/NetFrm.h"
#include "scene/MarksLines.h"

namespace hx::chart {

class TToolsMenuLinks : public TToolsMenuArea::TNeeds {
 public:
  explicit TToolsMenuLinks(TView3Dfrm& w) : w_(w) {}

  TPaletteBoxes PaletteBoxes() const override {
    const TPalettesArea& p = *w_.Palettes;
    return {p.minDepth->currentText(), p.maxDepth->currentText(), p.cbxContourInterval->currentText()};
  }
  void ShowContourInterval(const std::string& interval, const std::string& suffix) override {
    TPalettesArea& p = *w_.Palettes;
    {
      const QSignalBlocker quiet(p.cbxContourInterval);
      p.cbxContourInterval->setCurrentText(QString::fromStdString(interval));
    }
    p.lblUnit->setText(QString::fromStdString(suffix));
  }
  void ShowPaletteRange(int32_t low, int32_t high, const std::string& unitHint) override {
    TPalettesArea& p = *w_.Palettes;
    {
      const QSignalBlocker q1(p.minDepth), q2(p.maxDepth);
      p.minDepth->setEditText(QString::number(low));
      p.maxDepth->setEditText(QString::number(high));
    }
    p.FMinDepthTag = low;
    if (p.IsPaletteRangeValid()) p.ApplyPaletteRange();
    p.DepthLegend->setToolTip(QString::fromStdString(unitHint));
  }
  void ApplyPackageView(int32_t minDepth, int32_t maxDepth, double contourInterval, int verticalScale) override {
    TPalettesArea& p = *w_.Palettes;
    p.minDepth->setEditText(QString::number(minDepth));
    p.maxDepth->setEditText(QString::number(maxDepth));
    p.cbxContourInterval->setCurrentText(QString::fromStdString(FloatToStr(contourInterval)));
    p.VEEdit->setValue(verticalScale);
    p.btnApply->click();
  }
  TPackagePalette PackagePalette() const override {
    const TPalettesArea& p = *w_.Palettes;
    return {p.FPalettePath, p.cbxPalette->currentText().toStdString(), p.VEEdit->value()};
  }
  void AddPaletteToolbarItem(QMenu& display) override {
    TPalettesArea* p = w_.Palettes.get();
    p->mnuPaletteToolbar = display.addAction("Palette Toolbar", &w_, [p] { p->mnuPaletteToolbarClick(); });
    p->mnuPaletteToolbar->setCheckable(true);
    p->mnuPaletteToolbar->setChecked(true);
  }
  void AddPaletteEditorItems(QMenu& tools) override {
    TPalettesArea* p = w_.Palettes.get();
    p->mnuPalette = tools.addAction("Colour Palette Editor", &w_, [p] { p->actPaletteEditorExecute(); });
    w_.actRHEditor = tools.addAction("RH Palette Editor", &w_, [p] { p->actRHEditorExecute(); });
  }
  void AddShadingItem(QMenu& debug) override {
    TPalettesArea* p = w_.Palettes.get();
    debug.addAction("Shading", &w_, [p] { p->Shading1Click(); });
  }

  // The net dialog's wire out and doors, in metres while the unit changes.
  // The window's own metres are taken where they match what the dialog
  // shows, so that switching back and forth does not drift by rounding.
  void KeepNetLengthsInMetres() override {
    TNetFrm* net = w_.NetFrm;
    if (!net) return;
    auto metresOf = [](TIASciEdit* edit, float kept) {
      const int32_t shownNow = edit->GetSciIntegerValue();
      if (kept != 0 && int32_t(Round(MetresToDepthUnit(kept))) == shownNow) return kept;
      return DepthUnitToMetres(float(shownNow));
    };
    TNetSettings& s = w_.FNetSettings;
    const float wireKept = net->Geometry.WireOut, offset = net->Geometry.LateralOffset;
    wireMetres_ = int32_t(Round(MetresToDepthUnit(wireKept))) == w_.spnWireOut->value()
                      ? wireKept
                      : DepthUnitToMetres(float(w_.spnWireOut->value()));
    portMetres_ = metresOf(net->PortEdit, offset < 0 ? -offset : 0);
    starMetres_ = metresOf(net->StarEdit, offset > 0 ? offset : 0);
    netLength_ = s.NetLength = metresOf(net->NetLength, s.NetLength);
    sweep_ = s.Sweep = metresOf(net->SweepEdit, s.Sweep);
    spread_ = s.Spread = metresOf(net->edtSpread, s.Spread);
    opening_ = s.Opening = metresOf(net->edtOpening, s.Opening);
  }
  void ShowNetLengthsInUnit(const std::string& suffix) override {
    // The wire-out box's maximum first, which the old one would clip;
    // quietly, as a clipped value is no wire out the skipper chose.
    {
      const QSignalBlocker quiet(w_.spnWireOut);
      w_.spnWireOut->setMaximum(int(Round(MetresToDepthUnit(3000))));
    }
    TNetFrm* net = w_.NetFrm;
    if (!net) return;
    auto shown = [](float metres) { return int32_t(Round(MetresToDepthUnit(metres))); };
    const QString label = QString::fromStdString("(" + suffix + ")");
    for (QLabel* l : net->lblUnit)
      if (l) l->setText(label);
    if (net->lblTwin2) net->lblTwin2->setText(label);
    {
      const QSignalBlocker quiet(w_.spnWireOut);
      w_.spnWireOut->setValue(shown(wireMetres_));
    }
    const std::pair<TIASciEdit*, float> lengths[] = {
        {net->WireEdit, wireMetres_}, {net->NetLength, netLength_}, {net->SweepEdit, sweep_},
        {net->edtSpread, spread_},     {net->edtOpening, opening_},  {net->PortEdit, portMetres_},
        {net->StarEdit, starMetres_}};
    for (const auto& [edit, metres] : lengths) {
      edit->SetSciIntegerValue(shown(metres));
      edit->setText(QString::number(shown(metres)));
    }
  }
  void ApplyNetLengths() override {
    // The net in use takes the converted wire out and lengths at once.
    if (!w_.NetFrm) return;
    w_.NetFrm->SetWireOut(float(w_.spnWireOut->value()));
    w_.NetFrm->ApplySettings();
    w_.ApplyNetSettings();
  }
  void UpdateRangeBearing() override { w_.Marks->UpdateRangeBearingToBoat(); }
  std::vector<std::string> MarksAsCsv() const override {
    return w_.MarksLines ? w_.MarksLines->ExportToCsv() : std::vector<std::string>{};
  }
  void RedrawPlotterPlots() override { w_.LoadPlotterPlots(true); }
  void ToggleFrameRate() override {
    if (w_.ViewModes->SpeedTimer->isActive())
      w_.ViewModes->SpeedTimer->stop();
    else
      w_.ViewModes->SpeedTimer->start();
  }
  std::string MapResolutionText() const override { return w_.cbxMapResolution->currentText().toStdString(); }
  void SetFollowBoat(bool on) override {
    w_.chkFollow->setChecked(on);
    w_.Cameras->chkFollowClick();
  }
  void GoToPosition(double latitude, double longitude) override {
    w_.FrameLoop->ShowPosition(latitude, longitude);
    w_.Cameras->FGoToArmed = true;
    // Pressed as the button is: the raster reloads around the place.
    w_.Cameras->btnAcceptposClick(true);
  }

 private:
  TView3Dfrm& w_;
  float wireMetres_ = 0, portMetres_ = 0, starMetres_ = 0;
  float netLength_ = 0, sweep_ = 0, spread_ = 0, opening_ = 0;
};

void TView3Dfrm::MakeToolsMenuArea() {
  FToolsMenuNeeds = std::make_unique<TToolsMenuLinks>(*this);
  ToolsMenu = std::make_unique<TToolsMenuArea>(Ctx, *FToolsMenuNeeds, qobject_cast<QBoxLayout*>(pnlTools->layout()));
  ToolsMenu->BuildToolsMenus();
}

}  // namespace hx::chart
