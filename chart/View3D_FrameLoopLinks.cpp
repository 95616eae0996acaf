// The chart window's side of the frame loop: it makes the area and answers
// the per-frame steps the pass asks of the rest of the window.
#include <QCheckBox>

#include "chart/FrameLoopArea.h"
#include "chart/View3D.h"

namespace hx::chart {

namespace {

// Turns the per-frame steps of the frame loop area into calls on the window's other parts. The
// area knows only its TNeeds interface; each override here forwards to one part of the window and
// hands back that part's answer, if there is one. The links object holds no state of its own
// beyond a reference to the window. MakeFrameLoopArea builds it first and then gives it to the
// area, so control runs from the area through the links to the part.
class TFrameLoopLinks : public TFrameLoopArea::TNeeds {
 public:
  explicit TFrameLoopLinks(TView3Dfrm& w) : w_(w) {}

  void FadeSeaFlash(double deltaTime) override { w_.TerrainDisplay->SeaFlashFades(deltaTime); }
  void ApplyHeightChange() override { w_.TerrainDisplay->HeightChangedHandler(); }
  void ApplyLegend() override { w_.Palettes->LegendChanged(); }
  void RefreshTargets() override { w_.Plotter->RefreshTargets(); }
  void CheckCursorLeftView() override { w_.Plotter->CheckCursorLeftView(); }
  void ApplyContourChange() override { w_.TerrainDisplay->ContoursChangedHandler(); }
  void RefreshLines(bool reselect) override { w_.Marks->RefreshLines(reselect); }
  // Both flags are passed on by reference, so what the input area writes into them reaches the
  // frame loop without a copy step here.
  void ProcessKeys(double deltaTime, bool& refresh, bool& movedByKeys) override {
    w_.Input->ProcessKeys(deltaTime, refresh, movedByKeys);
  }
  void ShowRHStatus(bool invalid, bool haveValues) override { w_.Supervision->ShowRHStatus(invalid, haveValues); }
  void ShowFixCheck(TFixCheck check) override { w_.Supervision->ShowFixCheck(check); }
  void ShowFixStatus(int16_t status1, bool notFollowing, bool loggingSuspended, double depth,
                      bool recordSwitchOff) override {
    w_.Supervision->ShowFixStatus(status1, notFollowing, loggingSuspended, depth, recordSwitchOff);
  }
  void MarkDepthOnLegend(double v) override { w_.Palettes->MarkDepth(v); }
  bool RHClassDescription(int32_t roughness, int32_t hardness, std::string& text) override {
    return w_.Palettes->RHClassDescription(roughness, hardness, text);
  }
  void ShowRHValueMarker(int32_t roughness, int32_t hardness) override {
    w_.Palettes->ShowRHValueMarker(roughness, hardness);
  }
  bool KeepSkyOnBoat(bool skyFollowsBoat) override { return w_.ViewModes->KeepSkyOnBoat(skyFollowsBoat); }
  // The const covers only the links object; w_ is a reference, so the window's parts are still
  // reached as non-const.
  bool SeabedClassesShown() const override { return w_.Palettes->SeabedClassesShown(); }
  void RefreshDepthLayer() override { w_.TerrainDisplay->RefreshDepthLayer(); }
  void ApplyReliefTexture() override { w_.TerrainDisplay->ApplyReliefTexture(); }
  void FollowAutoPaletteRange() override { w_.Palettes->AutoRangeAfterRegrid(); }
  void ReadTargets() override { w_.Plotter->ReadTargets(); }
  void UpdateNetDisplay() override { w_.BoatNet->UpdateInfoHUD(); }
  void FeedCrossSection() override { w_.ViewModes->UpdateShownCrossSection(); }
  void ShowPositionFields(double lat, double lon) override { w_.Cameras->ShowPositionFields(lat, lon); }
  void PlaceNetDepthLabel() override { w_.Cameras->PlaceNetDepthLabel(); }
  void ApplyLightDirection(int angle) override { w_.TerrainDisplay->ApplyLightDirection(angle); }
  void ClearSelection() override { w_.Marks->SetSelectedObject(nullptr); }
  void PlaceBearingLabels() override { w_.Cameras->PlaceBearingLabels(); }
  void UpdateNetInfoWindow() override { w_.BoatNet->UpdateNetInfoWindow(); }
  void CheckServiceLevel() override { w_.Supervision->CheckServiceLevel(); }
  bool FrameRateShown() const override { return w_.ViewModes->CountingFrameRate(); }
  void FinishOverlays() override { w_.ViewModes->CatchUpOverlays(); }

 private:
  // Not owned. The parts are looked up through it at each call, so a part may be made after this
  // object but must exist before the first step that uses it.
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeFrameLoopArea() {
  // Made first because the next line dereferences it. The window owns both objects, and the links
  // have to live as long as the area that calls them.
  FFrameLoopNeeds = std::make_unique<TFrameLoopLinks>(*this);
  FrameLoop = std::make_unique<TFrameLoopArea>(Ctx, *FFrameLoopNeeds);
}

}  // namespace hx::chart
