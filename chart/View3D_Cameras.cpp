// The chart window's cameras and navigation: presets, camera resolution,
// position fields and the labels placed from the frame loop.
#include <QLineEdit>

#include "chart/View3D.h"
#include "foundation/Records.h"
#include "scenegraph/Camera.h"

namespace hx::chart {

void TView3Dfrm::SaveCameraPreset(int slot, const sg::Camera& camera) {
  if (slot < 1 || slot > 7) return;
  TCameraPreset& p = FCameraPresets[size_t(slot)];
  p.X = camera.position().x();
  p.Y = camera.position().y();
  p.Z = camera.position().z();
  p.DX = camera.direction().x();
  p.DY = camera.direction().y();
  p.DZ = camera.direction().z();
  p.SceneScale = camera.sceneScale;
  p.FocalLength = camera.focalLength;
}

void TView3Dfrm::SetCamRes(int camRes) {
  HalvorixRecord.CamRes = camRes;
  // Default depths of view until the camera depth table joins.
  for (sg::Camera* c : {FishingCamera, SkyCamera}) c->depthOfView = 4000;
  for (sg::Camera* c : {FromBoatCamera, UnderBoatCamera, AtBottomCamera, BehindCamera, NetCamera})
    c->depthOfView = 2048;
}

void TView3Dfrm::SetPositionFieldsReadOnly(bool readOnly) {
  for (QLineEdit* e : {Lat_1, Lat_2, Long_1, Long_2, edtNorthing, edtEasting}) e->setReadOnly(readOnly);
}

void TView3Dfrm::PlaceBearingLabel() {}
void TView3Dfrm::PlaceBearingStartLabel() {}
void TView3Dfrm::PlaceNetDepthLabel() {}
void TView3Dfrm::NorthTspClick() {}

void TView3Dfrm::KeepSkyOnBoat() {
  if (FKeepSkyOnBoat) SkyCube->setPosition(BoatCube->position());
}

}  // namespace hx::chart
