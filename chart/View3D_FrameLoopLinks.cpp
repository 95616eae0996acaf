// The chart window's side of the frame loop: it makes the area and answers
// the per-frame steps the pass asks of the rest of the window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "chart/DepthLegend.h"
#include "chart/FrameLoopArea.h"
#include "chart/View3D.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "mapedit/MapFrm.h"
#include "mapedit/RHGrid.h"
#include "mapedit/RHPalette.h"
#include "scenegraph/Material.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

class TFrameLoopLinks : public TFrameLoopArea::TNeeds {
 public:
  explicit TFrameLoopLinks(TView3Dfrm& w) : w_(w) {}

  void FadeSeaFlash(double deltaTime) override {
    if (!w_.TerrainDisplay->FSeaFlashing) return;
    sg::LibMaterial* sea = w_.GLMaterialLibrary1->find("seatex");
    float& alpha = sea->material.diffuse[3];
    sg::Plane* plane = w_.SeaPlane;
    if (alpha < 0.1f) {
      w_.TerrainDisplay->FSeaFlashing = false;
      const bool level = HalvorixRecord.SeaLevel != 0;
      alpha = level ? HalvorixRecord.SeaAlpha / 10.0f : 0.0f;
      plane->setPosition(plane->position().x(), level ? 0 : -400, plane->position().z());
    } else if (plane->visible) {
      alpha -= float(deltaTime * 0.3);
    } else {
      alpha = 1;
      plane->width = plane->height = float(ConfigRecord.GridSize);
      plane->structureChanged();
      plane->visible = true;
    }
  }
  void HoldMapRefresh() override { w_.ViewModes->HoldMapRefresh(); }
  void ApplyHeightChange() override { w_.TerrainDisplay->HeightChangedHandler(); }
  void TurnNorthUp() override { w_.Cameras->NorthTspClick(); }
  void ApplyLegend() override { w_.Palettes->LegendChanged(); }
  void ReleaseMapRefresh() override { w_.ViewModes->ReleaseMapRefresh(); }
  void RefreshTargets() override { w_.Plotter->RefreshTargets(); }
  void CheckCursorLeftView() override { w_.Plotter->CheckCursorLeftView(); }
  void TrackMapCursor() override {
    if (HalvorixRecord.GhostMapView)
      w_.ViewModes->ShowMapCursor();
    else if (w_.MapViewCursor->visible)
      w_.MapViewCursor->visible = false;
  }
  void ApplyContourChange() override { w_.TerrainDisplay->ContoursChangedHandler(); }
  void RefreshLines(bool reselect) override { w_.Marks->RefreshLines(reselect); }
  void ProcessKeys(double deltaTime, bool& refresh, bool& movedByKeys) override {
    w_.Input->ProcessKeys(deltaTime, refresh, movedByKeys);
  }
  void ShowRHStatus(bool invalid, bool haveValues) override { w_.Supervision->ShowRHStatus(invalid, haveValues); }
  void ShowFixCheck(TFixCheck check) override {
    using S = TSupervisionArea::TFixCheck;
    switch (check) {
      case TFixCheck::Accepted: w_.Supervision->ShowFixCheck(S::Accepted); break;
      case TFixCheck::Forced: w_.Supervision->ShowFixCheck(S::Forced); break;
      case TFixCheck::Jumped: w_.Supervision->ShowFixCheck(S::Jumped); break;
      case TFixCheck::NoData: w_.Supervision->ShowFixCheck(S::NoData); break;
    }
  }
  void UpdateDataStatus(int16_t status1, bool notFollowing, bool loggingSuspended, double depth) override {
    w_.Supervision->UpdateDataStatus(status1, notFollowing, loggingSuspended, depth);
  }
  void SyncRecordData(bool loggingSuspended) override { w_.Supervision->SyncRecordData(loggingSuspended); }
  bool RecordDataOn() const override { return w_.Supervision->RecordDataOn(); }
  void MarkDepthOnLegend(double v) override {
    TPalettesArea& p = *w_.Palettes;
    const long low = std::lround(p.minDepth->currentText().toDouble());
    const long high = std::lround(p.maxDepth->currentText().toDouble());
    // An empty legend range has no place for the marker.
    if (low == high || v < double(low) || v > double(high)) {
      p.shpDepth->hide();
      return;
    }
    const int top = int(std::nearbyint((p.DepthLegend->height() - 2) * (v - double(low)) / double(high - low))) +
                    p.DepthLegend->y() - 3;
    p.shpDepth->move(p.shpDepth->x(), top);
    p.shpDepth->show();
  }
  bool RHClassDescription(int32_t roughness, int32_t hardness, std::string& text) override {
    if (!w_.Palettes->FRHGrid) return false;
    text = w_.Palettes->FRHGrid->ClassDescription(Roughness(roughness), Hardness(hardness));
    return true;
  }
  void ShowRHValueMarker(int32_t roughness, int32_t hardness) override {
    if (w_.Palettes->FRHGrid) w_.Palettes->FRHGrid->ShowValueMarker(Roughness(roughness), Hardness(hardness));
  }
  bool KeepInViewTicked() const override { return w_.ViewModes->mnuKeepInView->isChecked(); }
  void KeepSkyOnBoat(bool on) override {
    w_.ViewModes->FKeepBoatInView = on;
    w_.Cameras->KeepSkyOnBoat(on);
  }
  bool RHLayerShown() const override {
    return (w_.Palettes->btnRoughHard && w_.Palettes->btnRoughHard->isChecked()) ||
           (w_.ViewModes->MapViewVisible() && w_.ViewModes->MapView->btnShowRH->isChecked());
  }
  bool MapExists() const override { return w_.ViewModes->MapView != nullptr; }
  void RefreshDepthLayer() override { w_.TerrainDisplay->RefreshDepthLayer(); }
  void MapSoundingPushed() override { w_.ViewModes->MapSoundingPushed(); }
  void ApplyReliefTexture() override { w_.TerrainDisplay->ApplyReliefTexture(); }
  void FollowAutoPaletteRange() override {
    // The whole terrain is coloured again only when the range moved.
    TPalettesArea& p = *w_.Palettes;
    if (!p.FLegendAuto) return;
    const QString low = p.minDepth->currentText(), high = p.maxDepth->currentText();
    p.AutoPaletteRange(2);
    if (low != p.minDepth->currentText() || high != p.maxDepth->currentText()) p.LegendChanged();
  }
  void ReadTargets() override { w_.Plotter->ReadTargets(); }
  void UpdateNetDisplay() override { w_.BoatNet->UpdateInfoHUD(); }
  void FeedCrossSection() override {
    if (w_.ViewModes->CrossSectionVisible()) w_.ViewModes->FeedCrossSection();
  }
  void ShowPositionFields(double lat, double lon) override {
    const double alat = std::fabs(lat), alon = std::fabs(lon);
    const double dlat = std::trunc(alat), dlon = std::trunc(alon);
    w_.Lat_1->setText(QString::number(int(dlat)));
    w_.Lat_2->setText(QString::fromStdString(FormatFloat("0.000", (alat - dlat) * 60)));
    w_.cbxN->setCurrentIndex(lat > 0 ? 0 : 1);
    w_.Long_1->setText(QString::number(int(dlon)));
    w_.Long_2->setText(QString::fromStdString(FormatFloat("0.000", (alon - dlon) * 60)));
    w_.cbxE->setCurrentIndex(lon > 0 ? 0 : 1);
    std::string northing, easting;
    LatLongToUtmText(true, 0, northing, lat, lon);
    LatLongToUtmText(false, 0, easting, lat, lon);
    w_.edtNorthing->setText(QString::fromStdString(northing));
    w_.edtEasting->setText(QString::fromStdString(easting));
    const int zone = int(std::floor((lon + 180.0) / 6.0)) + 1;
    w_.cboZone->setCurrentIndex(std::clamp(zone - 1, 0, 59));
    w_.cboNS->setCurrentIndex(lat >= 0 ? 0 : 1);
  }
  void MapShowBoat(double lat, double lon) override { w_.ViewModes->MapShowBoat(lat, lon); }
  void PlaceNetDepthLabel() override { w_.Cameras->PlaceNetDepthLabel(); }
  void MapShowHeadings() override { w_.ViewModes->MapShowHeadings(); }
  void ApplyLightDirection(int angle) override { w_.TerrainDisplay->ApplyLightDirection(angle); }
  void ClearSelection() override { w_.Marks->SetSelectedObject(nullptr); }
  void PlaceBearingLabels() override {
    w_.Cameras->PlaceBearingLabel();
    w_.Cameras->PlaceBearingStartLabel();
  }
  void UpdateNetInfoWindow() override { w_.BoatNet->UpdateNetInfoWindow(); }
  void CheckServiceLevel() override { w_.Supervision->CheckServiceLevel(); }
  bool DrawEveryPass() const override { return w_.Capture->FRecording || (w_.ViewModes->SpeedTimer && w_.ViewModes->SpeedTimer->isActive()); }
  void FinishOverlays() override {
    if (!w_.ViewModes->FFirstRenderDone) return;  // the first paint prepares itself
    w_.ViewModes->PrepareOverlays();
    // The inset is drawn after the view's frame and shown by the next one.
    // One left behind by a change (its draws are spaced by PinPFrameRate) is
    // drawn here at the first pass at which nothing changed any more; its new
    // picture then makes the view draw once.
    if (w_.GLSceneViewer1->forceEveryPass || !w_.ViewModes->FPinPHooked || !HalvorixRecord.PinPDisplay ||
        !w_.ViewModes->GLMemoryViewer1 || !w_.ViewModes->FPinPCamera) {
      w_.ViewModes->FPinPPassKey = 0;
      return;
    }
    const uint64_t key = w_.ViewModes->PinPKey();
    if (key != w_.ViewModes->FPinPDrawnKey && key == w_.ViewModes->FPinPPassKey && w_.GLSceneViewer1->isVisible() && !w_.isMinimized()) {
      w_.ViewModes->FPinPCatchUp = true;
      w_.ViewModes->RefreshPinP();
      w_.ViewModes->FPinPCatchUp = false;
    }
    w_.ViewModes->FPinPPassKey = key;
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeFrameLoopArea() {
  FFrameLoopNeeds = std::make_unique<TFrameLoopLinks>(*this);
  FrameLoop = std::make_unique<TFrameLoopArea>(Ctx, *FFrameLoopNeeds);
}

}  // namespace hx::chart
