/*
 * Shows one boat model and turns mouse, wheel and keys into movements of the camera or of the
 * model. The functions in boatcam do the arithmetic; the viewer passes them its own camera and
 * model and then asks for a repaint. Model and scene share one material library, which loading
 * fills and recolouring searches by name. The camera aims at a dummy cube that holds the model, so
 * moving the model does not move the aim. The mouse handlers share the last position and a pressed
 * flag.
 */
#include "modeleditor/BoatViewer.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QQuaternion>
#include <QWheelEvent>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <cmath>

#include "foundation/Records.h"
#include "platform/gui/KeyState.h"

namespace hx {

namespace boatcam {

// Scales models with a radius below 1 up to 1: radius 0.25 gives scene scale 4 and d = 1. The
// distance is adjusted by a ratio, so the result builds on the current one: from 10 with radius 2
// it becomes 10 * 0.54 = 5.4 and the depth of view 1.5 * 5.4 + 4 = 12.1.
void FitCamera(sg::Camera& camera, float radius) {
  if (radius > 0) {
    float d;
    if (radius >= 1) {
      camera.sceneScale = 1;
      d = radius;
    } else {
      camera.sceneScale = 1 / radius;
      d = 1;
    }
    camera.adjustDistanceToTarget(0.27f * d);
    camera.depthOfView = 1.5f * camera.distanceToTarget() + 2 * d;
  }
  // Also relative, and done even for an empty model with radius 0.
  camera.moveAroundTarget(-45, 90);
}

// Undoes the enlargement of a small model and gives FitCamera's relative steps a known start.
void ResetCamera(sg::Camera& camera) {
  camera.sceneScale = 1;
  camera.setPosition(0, 0, 10);
  camera.depthOfView = 100;
}

// A usual wheel notch is 120, so one notch changes the distance by the factor 1.05 or 1 / 1.05,
// and finer wheels give fractions. The depth of view follows, so the far side of the model is not
// cut off: distance 10.5 and radius 3 give 27.
void Wheel(sg::Camera& camera, int delta, float modelRadius) {
  camera.adjustDistanceToTarget(float(std::pow(1.05, delta / 120.0)));
  camera.depthOfView = 2 * camera.distanceToTarget() + 2 * modelRadius;
}

// One pixel is one degree, or a tenth of it when slow.
void Orbit(sg::Camera& camera, QPoint from, QPoint to, bool slow) {
  const float f = slow ? 0.1f : 1.0f;
  camera.moveAroundTarget(float(from.y() - to.y()) * f, float(from.x() - to.x()) * f);
}

void Translate(sg::SceneObject& model, const sg::Camera& camera, int axis, QPoint from, QPoint to) {
  // One pixel is a hundredth of the camera distance, so the model keeps pace at any zoom. Right
  // and down both add: at distance 10, 3 right and 2 down give 0.5, while 3 right and 3 up cancel
  // out.
  const float step = 0.01f * camera.distanceToTarget() * float((to.x() - from.x()) + (to.y() - from.y()));
  QVector3D p = model.position();
  p[axis] += step;
  model.setPosition(p);
}

void Rotate(sg::SceneObject& model, const sg::Camera& camera, QPoint from, QPoint to, bool slow) {
  const float f = slow ? 0.1f : 1.0f;
  const float pitch = float(from.y() - to.y()) * f;
  const float turn = float(from.x() - to.x()) * f;
  // The camera's own axes, taken into the frame the model's orientation is in.
  const QVector3D viewDir = camera.viewDirection();
  QVector3D up = camera.absoluteUp();
  QVector3D right = QVector3D::crossProduct(viewDir, up);
  // Looking straight along the up vector leaves no cross product to normalize, so a fixed axis
  // steps in.
  if (right.lengthSquared() < 1e-10f) right = QVector3D(1, 0, 0);
  right.normalize();
  up = QVector3D::crossProduct(right, viewDir).normalized();
  QMatrix4x4 toLocal;
  if (model.parent()) toLocal = model.parent()->absoluteMatrix().inverted();
  const QVector3D r = toLocal.mapVector(right).normalized();
  const QVector3D u = toLocal.mapVector(up).normalized();
  // The right-hand factor acts first: pitch, then turn. Direction and up get the same rotation and
  // so keep their angle to each other.
  const QQuaternion q = QQuaternion::fromAxisAndAngle(u, turn) * QQuaternion::fromAxisAndAngle(r, pitch);
  model.setDirection(q.rotatedVector(model.direction()));
  model.setUp(q.rotatedVector(model.up()));
}

}  // namespace boatcam

TBoatViewer::TBoatViewer(QWidget* parent) : sg::SceneViewer(parent) {
  setObjectName("GLSceneViewer1");
  scene = &Scene;
  Scene.materials = &GLMaterialLibrary1;
  background = sg::colourFromWin(14737632);

  GLDummyCube1 = Scene.root().addNew<sg::Dummy>("GLDummyCube1");
  GLFreeForm1 = GLDummyCube1->addNew<sg::FreeForm>("GLFreeForm1");
  GLFreeForm1->materialLibrary = &GLMaterialLibrary1;
  GLCamera1 = Scene.root().addNew<sg::Camera>("GLCamera1");
  GLCamera1->target = GLDummyCube1;
  GLCamera1->setPosition(0, 0, 10);
  GLCamera1->depthOfView = 100;
  GLCamera1->focalLength = 50;
  GLLightSource1 = GLCamera1->addNew<sg::LightSource>("GLLightSource1");
  camera = GLCamera1;
  // The right-button drag asks for held X, Y and Z keys, which mouse events do not carry.
  InstallKeyStateTracker();
}

TBoatViewer::~TBoatViewer() {
  // GL resources (textures) go while the context is still there.
  makeCurrent();
  GLFreeForm1->clear();
  for (auto* m : GLMaterialLibrary1.materials()) GLMaterialLibrary1.remove(m->name);
  doneCurrent();
}

// Only an unreadable model makes this fail; a missing texture is logged and the load still
// succeeds. The error pointer may be null.
bool TBoatViewer::LoadModel(const std::string& path, std::string* error) {
  QString why;
  const QString file = QString::fromStdString(path);
  if (!GLFreeForm1->loadFromFile(file, &why)) {
    if (error) *error = why.toStdString();
    return false;
  }
  // Textures the model names are looked for in the model's folder.
  const QByteArray native = QFile::encodeName(file);
  // Reads the file a second time, just for material names and texture paths. If this read gives
  // nothing, the model stays untextured.
  if (const aiScene* s = aiImportFile(native.constData(), 0)) {
    for (unsigned i = 0; i < s->mNumMaterials; ++i) {
      aiString name, tex;
      if (aiGetMaterialString(s->mMaterials[i], AI_MATKEY_NAME, &name) != AI_SUCCESS) continue;
      if (aiGetMaterialTexture(s->mMaterials[i], aiTextureType_DIFFUSE, 0, &tex) != AI_SUCCESS) continue;
      sg::LibMaterial* m = GLMaterialLibrary1.find(QString::fromUtf8(name.C_Str()));
      if (!m) continue;
      // Keeps only the file name: "C:\boats\hull.png" becomes "hull.png". Backslashes are replaced
      // first, as QFileInfo does not split at them on every platform.
      const QString texName = QFileInfo(QString::fromUtf8(tex.C_Str()).replace('\\', '/')).fileName();
      sg::Texture& t = m->texture();
      const QString texFile = QFileInfo(file).absolutePath() + "/" + texName;
      QString why;
      if (t.loadFromFile(texFile, &why)) {
        t.enabled = true;
        t.mode = sg::TextureMode::Modulate;
        // Modulate multiplies the texture by this colour, so white shows it untinted.
        m->material.diffuse = sg::Colour(1, 1, 1, 1);
      } else {
        // The model shows in its colours; the log says why it has no texture.
        WriteBootLog("Texture " + texFile.toStdString() + " of " + path + " not read: " + why.toStdString(), true);
      }
    }
    aiReleaseImport(s);
  }
  update();
  return true;
}

void TBoatViewer::ClearModel() {
  makeCurrent();
  GLFreeForm1->clear();
  for (auto* m : GLMaterialLibrary1.materials()) GLMaterialLibrary1.remove(m->name);
  doneCurrent();
  // Dragging changes the position and rotation of this object, which stays for the next model;
  // without the reset that one would start displaced.
  GLFreeForm1->setPosition(0, 0, 0);
  GLFreeForm1->resetRotations();
  update();
}

// Red is in the high byte here: 0xFF8000 gives 1, 0.502 and 0. It asks for no repaint itself.
bool TBoatViewer::SetMaterialDiffuse(const std::string& name, uint32_t rgb) {
  sg::LibMaterial* m = GLMaterialLibrary1.find(QString::fromStdString(name));
  if (!m) return false;
  m->material.diffuse = sg::Colour(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                                   float(rgb & 0xFF) / 255.0f, 1.0f);
  return true;
}

void TBoatViewer::FitCamera() {
  boatcam::FitCamera(*GLCamera1, GLFreeForm1->boundingRadius());
  update();
}

void TBoatViewer::ResetCamera() {
  boatcam::ResetCamera(*GLCamera1);
  update();
}

void TBoatViewer::mousePressEvent(QMouseEvent* e) {
  last_ = e->position().toPoint();
  down_ = true;
}

void TBoatViewer::mouseReleaseEvent(QMouseEvent*) { down_ = false; }

void TBoatViewer::mouseMoveEvent(QMouseEvent* e) {
  if (!down_ || (e->buttons() == Qt::NoButton && e->modifiers() == Qt::NoModifier)) return;
  const QPoint p = e->position().toPoint();
  const bool slow = e->modifiers() & Qt::ShiftModifier;
  if (e->buttons() & Qt::LeftButton) {
    boatcam::Orbit(*GLCamera1, last_, p, slow);
  } else if (e->buttons() & Qt::RightButton) {
    // The first held key in the order X, Y, Z wins; Shift slows only rotation, not these shifts.
    if (IsKeyDown(Qt::Key_X)) {
      boatcam::Translate(*GLFreeForm1, *GLCamera1, 0, last_, p);
    } else if (IsKeyDown(Qt::Key_Y)) {
      boatcam::Translate(*GLFreeForm1, *GLCamera1, 1, last_, p);
    } else if (IsKeyDown(Qt::Key_Z)) {
      boatcam::Translate(*GLFreeForm1, *GLCamera1, 2, last_, p);
    } else {
      boatcam::Rotate(*GLFreeForm1, *GLCamera1, last_, p, slow);
    }
  }
  // Each event applies just the distance since the one before; without this the movement would add
  // up.
  last_ = p;
  update();
}

void TBoatViewer::wheelEvent(QWheelEvent* e) {
  if (!GLFreeForm1->parts().empty()) {
    boatcam::Wheel(*GLCamera1, e->angleDelta().y(), GLFreeForm1->boundingRadius());
    update();
  }
  // Accepted even without a model, so that the wheel does not scroll a parent widget.
  e->accept();
}

}  // namespace hx
