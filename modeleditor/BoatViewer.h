#pragma once
// The model editor's 3D view on the scene graph: a camera aimed at a dummy
// that holds the boat model, a light riding on the camera, and the mouse
// handling that turns, moves and zooms.
#include <QPoint>
#include <memory>

#include "modeleditor/BoatView.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Viewer.h"

namespace hx {

// The view's camera moves, apart from the widget so that tests drive them
// without a display.
namespace boatcam {
// Frames a model of bounding radius r (nothing when r <= 0 but the final turn).
void FitCamera(sg::Camera& camera, float radius);
// Scene scale 1, position (0, 0, 10), depth of view 100.
void ResetCamera(sg::Camera& camera);
// The wheel: distance times 1.05^(delta / 120), depth of view from it.
void Wheel(sg::Camera& camera, int delta, float modelRadius);
// A left drag from (x0, y0) to (x, y): orbit, ten times slower with Shift.
void Orbit(sg::Camera& camera, QPoint from, QPoint to, bool slow);
// A right drag with X, Y or Z held: moves the model along that axis (0, 1, 2).
void Translate(sg::SceneObject& model, const sg::Camera& camera, int axis, QPoint from, QPoint to);
// A right drag without them: turns the model as seen from the camera.
void Rotate(sg::SceneObject& model, const sg::Camera& camera, QPoint from, QPoint to, bool slow);
}  // namespace boatcam

class TBoatViewer : public sg::SceneViewer, public IBoatView {
 public:
  explicit TBoatViewer(QWidget* parent = nullptr);
  ~TBoatViewer() override;

  bool LoadModel(const std::string& path, std::string* error) override;
  void ClearModel() override;
  bool SetMaterialDiffuse(const std::string& name, uint32_t rgb) override;
  void FitCamera() override;
  void ResetCamera() override;
  void Redraw() override { update(); }

  sg::Scene Scene;
  sg::MaterialLibrary GLMaterialLibrary1;
  sg::Dummy* GLDummyCube1 = nullptr;
  sg::Camera* GLCamera1 = nullptr;
  sg::LightSource* GLLightSource1 = nullptr;
  sg::FreeForm* GLFreeForm1 = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  QPoint last_;
  bool down_ = false;
};

}  // namespace hx
