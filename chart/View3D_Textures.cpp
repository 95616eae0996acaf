// The chart window's terrain display: the materials and their combiner by
// the card's texture units, the land, depth and seabed layers and how the
// terrain wears them, the light, and the handling of a changed raster and of
// new contours.
#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <cmath>
#include <optional>

#include "chart/TerrainLayers.h"
#include "chart/View3D.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "mapedit/MapFrm.h"
#include "mapedit/RHGrid.h"
#include "platform/CaseFs.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/HalvorixTexturing.h"
#include "scene/MarksLines.h"
#include "scene/VerticalScale.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/TexCombine.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DepthPalette.h"
#include "store/Q7TDataModule.h"

namespace hx::chart {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kLightRadius = 500;

bool SourceReady(const TKVTBitmapHDS* s) { return s && s->LoaderState == 2; }

}  // namespace

// ---- materials ---------------------------------------------------------------------

void TView3Dfrm::SetupTerrainMaterials(int textureUnits) {
  sg::LibMaterial* shader = GLMaterialLibrary1->find("shader");
  sg::LibMaterial* palette = GLMaterialLibrary1->find("texture");
  sg::LibMaterial* contrast = GLMaterialLibrary1->find("contrast");
  sg::LibMaterial* detail = GLMaterialLibrary1->find("detail");
  sg::LibMaterial* landtex = GLMaterialLibrary1->find("landtex");
  sg::LibMaterial* rhtex = GLMaterialLibrary1->find("RHtex");
  sg::LibMaterial* seatex = GLMaterialLibrary1->find("seatex");
  shader->material.ignoreLighting = true;
  shader->material.diffuse = sg::Colour(1, 1, 1, 1);
  shader->texture().mode = sg::TextureMode::Replace;
  shader->texture().minFilter = sg::TextureFilter::Linear;
  shader->texture().wrap = false;
  palette->texture().mode = sg::TextureMode::Replace;
  palette->texture().wrap = false;
  palette->texture().mapping = sg::TextureMapping::ObjectLinear;
  palette->texture().minFilter = sg::TextureFilter::Linear;
  contrast->texture().minFilter = contrast->texture().magFilter = sg::TextureFilter::Nearest;
  contrast->texture().mode = sg::TextureMode::Replace;
  // Its 1 x 1 day or night picture comes with the colour scheme.
  contrast->texture().enabled = true;
  detail->texture().mode = sg::TextureMode::Modulate;
  detail->texture().mapping = sg::TextureMapping::ObjectLinear;
  // The detail map repeats every 16 cells.
  detail->texture().planeS = QVector4D(1 / 16.0f, 0, 0, 0);
  detail->texture().planeT = QVector4D(0, 1 / 16.0f, 0, 0);
  for (sg::LibMaterial* layer : {landtex, rhtex}) {
    layer->texture().mode = sg::TextureMode::Modulate;
    layer->texture().rgbOnly = true;
    layer->texture().mapping = sg::TextureMapping::ObjectLinear;
    layer->texture().wrap = false;
    layer->texture().minFilter = sg::TextureFilter::Linear;
    // Worn alone (one unit) the layer shows its own colours.
    layer->material.ignoreLighting = true;
    layer->material.diffuse = sg::Colour(1, 1, 1, 1);
  }
  seatex->material.blending = sg::BlendingMode::Transparency;
  seatex->texture().imageAlpha = sg::ImageAlpha::TopLeftTransparent;
  seatex->texture().mode = sg::TextureMode::Modulate;

  if (!GLTexCombineShader1) GLTexCombineShader1 = std::make_unique<sg::TexCombineShader>();
  GLTexCombineShader1->Material3Name = "texture";
  GLTexCombineShader1->Material4Name = "landtex";
  GLTexCombineShader1->TwoUnits = textureUnits < 4;
  sg::TexCombineShader::detach(*shader);
  if (textureUnits < 4 && FHeightSource) FHeightSource->SetShading(32);
  if (textureUnits <= 1) {
    // One unit: the terrain wears the land and depth layer alone.
    TerrainRenderer1->material().libMaterialName = "landtex";
    shader->texture2Name.clear();
  } else if (textureUnits < 4) {
    // Two or three: the lit relief times the land and depth layer.
    TerrainRenderer1->material().libMaterialName = "shader";
    shader->texture2Name = "landtex";
    GLTexCombineShader1->Material3Name.clear();
    GLTexCombineShader1->Material4Name.clear();
    GLTexCombineShader1->attach(*shader);
  } else {
    TerrainRenderer1->material().libMaterialName = "shader";
    shader->texture2Name = "contrast";
    GLTexCombineShader1->attach(*shader);
  }
}

void TView3Dfrm::LayerPlanes(int left, int bottom, int size, QVector4D& s, QVector4D& t) {
  // Terrain vertices sit on whole cells; the layer's pixel centres go there.
  const float n = float(std::max(1, size));
  s = QVector4D(1 / n, 0, 0, (0.5f - float(left)) / n);
  t = QVector4D(0, 1 / n, 0, (0.5f - float(bottom)) / n);
}

void TView3Dfrm::SetTerrainWireFrame(bool on) {
  sg::LibMaterial* shader = GLMaterialLibrary1->find("shader");
  sg::LibMaterial* palette = GLMaterialLibrary1->find("texture");
  if (!shader || !palette) return;
  const sg::PolygonMode mode = on ? sg::PolygonMode::Lines : sg::PolygonMode::Fill;
  shader->material.polygonMode = palette->material.polygonMode = mode;
  if (on) {
    sg::TexCombineShader::detach(*shader);
    shader->texture2Name.clear();
    if (GLTexCombineShader1) GLTexCombineShader1->Material3Name = GLTexCombineShader1->Material4Name = QString();
    if (mnuWireFrame) mnuWireFrame->setChecked(true);
    return;
  }
  if (mnuWireFrame) mnuWireFrame->setChecked(false);
  SetupTerrainMaterials(HalvorixRecord.TextureUnits);
  RefreshTerrainTexture();
}

// ---- the layers ------------------------------------------------------------------------

double TView3Dfrm::LayerWaterLevel() {
  const double level = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : LakeRecord.SeaHeight;
  return level * HalvorixRecord.HeightScale;
}

namespace {

// The land textures and the detail map are read once, on first use.
void FirstUseOfTextureSet(bool& loaded, sg::MaterialLibrary& lib) {
  if (loaded) return;
  loaded = true;
  try {
    scene::LoadLandTextureSet(1);
  } catch (const std::exception& e) {
    WriteBootLog(std::string(e.what()) + "; land shows grey", true);
  }
  sg::LibMaterial* detail = lib.find("detail");
  const std::string path = ResolveCase(ConfigRecord.InstallPath + "/textures/detailmap.jpg");
  if (detail && detail->texture().loadFromFile(QString::fromStdString(path)))
    detail->texture().enabled = true;
  else
    WriteBootLog("Cannot read texture " + path, true);
}

}  // namespace

const QImage* TView3Dfrm::DepthMapImage() const { return LandDepthLayer.isNull() ? nullptr : &LandDepthLayer; }
const QImage* TView3Dfrm::RHMapImage() const { return RHLayer.isNull() ? nullptr : &RHLayer; }

void TView3Dfrm::RenderMapLayer(int layer, bool classifyRH) {
  if (!FHeightSource) return;
  WaitUntil([this] { return SourceReady(FHeightSource.get()); });
  const double level = LayerWaterLevel();
  FirstUseOfTextureSet(FDetailLoaded, *GLMaterialLibrary1);
  if (!FLayerRandom) FLayerRandom = DefaultLayerRandom();
  try {
    TReadGuard guard(FHeightSource->Lock);
    const TOpenIntArray& heights = FHeightSource->Heights;
    if (!heights.Allocated()) return;
    const int n = heights.Size();
    if (layer == 0) {
      TLandColours land(FLayerRandom);
      RenderLandLayer(LandDepthLayer, heights, level, land);
    } else if (layer == 1) {
      if (FDepthPalette) RenderDepthLayer(LandDepthLayer, heights, level, *FDepthPalette);
    } else if (layer == 7) {
      if (!HalvorixRecord.EnableRH) {
        RHLayer = QImage(n, n, QImage::Format_RGB888);
        RHLayer.fill(Qt::black);
        return;
      }
      if (!FRHTrackMask || FRHTrackMask->Mask.isNull()) BuildRHTrackMask();
      Palettes->CreateRHEditor();
      TRHLayerInput in;
      in.Heights = &heights;
      in.Roughness = &FHeightSource->Roughness;
      in.Hardness = &FHeightSource->Hardness;
      in.WaterLevel = level;
      in.Interpolate = HalvorixRecord.RHInterpolate == 1;
      in.TrackMask = FRHTrackMask ? &FRHTrackMask->Mask : nullptr;
      TdlgRHGrid* grid = Palettes->FRHGrid.get();
      in.ColourAt = [grid](int32_t r, int32_t h) { return grid ? grid->ColourAt(Roughness(r), Hardness(h)) : 0; };
      if (classifyRH && grid && FHeightSource->RHClasses.Allocated()) {
        in.Classes = &FHeightSource->RHClasses;
        in.ClassIndexAt = [grid](int32_t h, int32_t r) { return grid->ClassIndexAt(Hardness(h), Roughness(r)); };
      }
      TLandColours land(FLayerRandom);
      RenderRHLayer(RHLayer, in, land);
    }
  } catch (...) {
    // The previous pictures stay.
  }
}

void TView3Dfrm::BuildRHTrackMask() {
  if (HalvorixRecord.RHInterpolate != 0 || !FHeightSource) return;
  try {
    if (!FRHTrackMask) FRHTrackMask = std::make_unique<TRHTrackMask>();
    if (!SourceReady(FHeightSource.get())) QApplication::processEvents();
    const int n = FHeightSource->GridSize();
    TMerc window(n, FHeightSource->BuildWest, FHeightSource->BuildEast, FHeightSource->BuildSouth,
                 FHeightSource->BuildNorth, n);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    window.PixelToMerc(0, 0, x0, y0);
    window.PixelToMerc(1024, 1024, x1, y1);
    FRHTrackMask->SetWindow(x0, y0, x1, y1);
    try {
      auto points = FHeightSource->RHPoints.Lock();
      FRHTrackMask->Update(*points, n);
    } catch (...) {
      // A list error leaves the mask as drawn so far.
    }
    FRHTrackMask->FullRebuild = false;
  } catch (...) {
  }
}

// ---- the terrain's textures ------------------------------------------------------------

void TView3Dfrm::RefreshTerrainTexture() {
  if (!FHeightSource || !GLMaterialLibrary1) return;
  FirstUseOfTextureSet(FDetailLoaded, *GLMaterialLibrary1);
  WaitUntil([this] { return SourceReady(FHeightSource.get()); });
  const int units = HalvorixRecord.TextureUnits;
  sg::LibMaterial* landtex = GLMaterialLibrary1->find("landtex");
  sg::LibMaterial* shader = GLMaterialLibrary1->find("shader");
  RenderMapLayer(0, false);
  if (units >= 4 && !LandDepthLayer.isNull()) {
    landtex->texture().setImage(LandDepthLayer);
    landtex->texture().enabled = true;
  }
  RenderMapLayer(1, false);
  if (units < 4 && !LandDepthLayer.isNull()) {
    landtex->texture().setImage(LandDepthLayer);
    landtex->texture().enabled = true;
  }
  ViewModes->RefreshMapView(TViewModesArea::kMapLayout);
  LayerPlanes(FHeightSource->WindowLeft, FHeightSource->WindowBottom, FHeightSource->GridSize(),
              landtex->texture().planeS, landtex->texture().planeT);
  landtex->texture().wrap = false;
  if (shader->material.polygonMode != sg::PolygonMode::Fill) return;  // wire frame: plain lines
  if (Palettes->DepthView) {
    if (units >= 4) {
      shader->texture2Name = "contrast";
      GLTexCombineShader1->Material3Name = "texture";
      GLTexCombineShader1->Material4Name = HalvorixRecord.RenderLand ? "landtex" : "detail";
    } else if (units == 1) {
      TerrainRenderer1->material().libMaterialName = "landtex";
    } else {
      shader->texture2Name = "landtex";
    }
  } else {
    ApplyRHTexture();
  }
}

void TView3Dfrm::RefreshDepthLayer() {
  if (!FHeightSource) return;
  FirstUseOfTextureSet(FDetailLoaded, *GLMaterialLibrary1);
  WaitUntil([this] { return SourceReady(FHeightSource.get()); });
  RenderMapLayer(0, false);
  if (sg::LibMaterial* landtex = GLMaterialLibrary1->find("landtex"); landtex && !LandDepthLayer.isNull()) {
    landtex->texture().setImage(LandDepthLayer);
    landtex->texture().enabled = true;
  }
  RenderMapLayer(1, false);
  if (ViewModes->MapView) ViewModes->MapView->UpdateSecondPalette(1);
}

void TView3Dfrm::ApplyRHTexture() {
  if (!FHeightSource) return;
  // Soundings since the last picture get their discs first.
  BuildRHTrackMask();
  RenderMapLayer(7, false);
  if (!Palettes->DepthView && !RHLayer.isNull()) {
    sg::LibMaterial* rhtex = GLMaterialLibrary1->find("RHtex");
    sg::LibMaterial* shader = GLMaterialLibrary1->find("shader");
    rhtex->texture().setImage(RHLayer);
    rhtex->texture().enabled = true;
    LayerPlanes(FHeightSource->WindowLeft, FHeightSource->WindowBottom, FHeightSource->GridSize(),
                rhtex->texture().planeS, rhtex->texture().planeT);
    rhtex->texture().wrap = false;
    const int units = HalvorixRecord.TextureUnits;
    if (units >= 4) {
      GLTexCombineShader1->Material3Name = "RHtex";
      GLTexCombineShader1->Material4Name = "detail";
    } else if (units == 1) {
      TerrainRenderer1->material().libMaterialName = "RHtex";
    } else {
      shader->texture2Name = "RHtex";
    }
  }
  if (ViewModes->MapView) ViewModes->MapView->UpdateSecondPalette(2);
}

void TView3Dfrm::ApplyReliefTexture() {
  sg::LibMaterial* shader = GLMaterialLibrary1->find("shader");
  if (!shader || !FHeightSource) return;
  TReadGuard g(FHeightSource->Lock);
  if (FHeightSource->ShadedRelief.isNull()) return;
  shader->texture().setImage(FHeightSource->ShadedRelief);
  shader->texture().enabled = true;
  // The relief's picture row i holds raster row i (north up the raster, down
  // the picture), the other way round from the layers; t runs from the
  // picture's bottom row, so it is turned over here: a vertex on cell (x, y)
  // takes s = (x - left) / N, t = 1 - (y - bottom) / N. Vertices sit between
  // two pixels, whose forward differences the linear filter averages into the
  // cell's central difference.
  const float n = float(FHeightSource->GridSize());
  shader->texture().scale = QVector3D(1, -1, 1);
  shader->texture().offset = QVector3D(-FHeightSource->WindowLeft / n, 1 + FHeightSource->WindowBottom / n, 0);
}

void TView3Dfrm::ApplyShading(int) {}

// ---- light --------------------------------------------------------------------------

void TView3Dfrm::ApplyLightDirection(int angle, bool addLightAngle) {
  int a = addLightAngle ? angle + HalvorixRecord.LightAngle : angle;
  if (a > 360) a -= 360;
  const double r = a * kPi / 180.0;
  if (LightVectorDummy) {
    LightVectorDummy->setPosition(-std::trunc(kLightRadius * std::sin(r)), LightVectorDummy->position().y(),
                                  std::trunc(kLightRadius * std::cos(r)));
    // The dummy looks from its place on the ring towards the ring's middle,
    // where the boat is drawn from: the relief's light direction depends on
    // the angle alone, not on how far the boat has sailed from the scene's
    // origin. It lies in the horizon's plane.
    QVector3D d(float(std::sin(r)), 0, float(-std::cos(r)));
    d.normalize();
    LightVectorDummy->setDirection(d);
    if (sg::LibMaterial* shader = GLMaterialLibrary1->find("shader"))
      shader->material.diffuse = sg::Colour(0.5f + 0.5f * d.x(), 0.5f + 0.5f * d.z(), 0.9f, 0);
  }
  int b = a + 180;
  if (b > 360) b -= 360;
  const double rb = b * kPi / 180.0;
  if (GLLightSource1)
    GLLightSource1->setPosition(-std::trunc(kLightRadius * std::sin(rb)), GLLightSource1->position().y(),
                                std::trunc(kLightRadius * std::cos(rb)));
}

float TView3Dfrm::CompassHeading(const QVector3D& v) {
  float h = float(std::atan2(v.z(), -v.x()) * 180.0 / kPi) + 90;
  if (h < 0) h += 360;
  return h;
}

float TView3Dfrm::CompassTilt(const QVector3D& v) {
  float t = std::fabs(float(std::atan2(v.y(), -v.z()) * 180.0 / kPi) - 90);
  if (t > 180) t -= 360;
  return std::fabs(t);
}

// ---- scale, re-grid step, bounds ---------------------------------------------------------

double TView3Dfrm::MetresToCells(double x) const {
  const double cell = HalvorixRecord.HeightSourceResolution;
  return cell > 0 ? x / cell : x;
}

void TView3Dfrm::UpdateRegridStep() {
  if (!FHeightSource) return;
  const double span = FHeightSource->BuildEast - FHeightSource->BuildWest;
  const int size = HalvorixRecord.RegridSize;
  HalvorixRecord.RegridStep = float(span / (size == 0 ? 64 : size == 1 ? 32 : 16));
}

bool TView3Dfrm::GetForcedWrites() { return dataModule_ && dataModule_->ForcedWrites() == 1; }

void TView3Dfrm::TerrainRenderer1GetTerrainBounds(float& left, float& top, float& right, float& bottom) {
  if (!SourceReady(FHeightSource.get())) return;
  const int width = FHeightSource->WindowRight - FHeightSource->WindowLeft;
  if (width < 500 || width > 1025) return;
  left = float(FHeightSource->WindowLeft);
  top = float(FHeightSource->WindowTop);
  bottom = float(FHeightSource->WindowBottom);
  right = float(FHeightSource->WindowRight);
}

// ---- the height source's events ----------------------------------------------------------

void TView3Dfrm::HeightChangedHandler() { ProcessHeightChange(); }
void TView3Dfrm::ContoursChangedHandler() { ProcessContourChange(); }

void TView3Dfrm::ProcessContourChange() {
  if (ViewModes->MapView && ViewModes->MapView->isVisible() && FHeightSource && FHeightSource->ContoursDone)
    ViewModes->MapView->SetContourLines(&FHeightSource->Contours);
  FContoursChanged = false;
}

void TView3Dfrm::ProcessHeightChange() {
  if (!FHeightSource) return;
  // The legend, the textures and the new raster each refresh the 2D map;
  // it is done once, with all of them.
  auto mapRefresh = std::make_optional<TMapRefreshHold>(*ViewModes);
  // What the loader's event would have done, here on the UI thread.
  UpdateRegridStep();
  Palettes->FStarting = false;
  FViewChanged = true;
  // 1. A new raster window: the track mask is drawn afresh over it.
  if (!FRHTrackMask) FRHTrackMask = std::make_unique<TRHTrackMask>();
  FRHTrackMask->FullRebuild = true;
  if (HalvorixRecord.EnableRH) BuildRHTrackMask();
  FHeightChanged = false;
  // 2. - 3.
  ApplyReliefTexture();
  if (FRecentreOnBoat || HalvorixRecord.AutoColour)
    Palettes->AutoPaletteRange(2);
  else if (Palettes->IsPaletteRangeValid())
    Palettes->ApplyPaletteRange();
  Palettes->LegendChanged();
  RefreshTerrainTexture();
  // Every tile comes from the new raster.
  TerrainRenderer1->ReleaseAllTiles();
  // 4. The 2D map takes the new raster, once for all the steps above.
  ViewModes->RefreshMapView(TViewModesArea::kMapNewRaster | TViewModesArea::kMapLayout);
  mapRefresh.reset();
  // 5. Lake or sea.
  const QString green = Palettes->FNightScheme ? "color: rgb(0, 255, 0)" : "color: rgb(0, 128, 0)";
  if (LakeRecord.LakeMode) {
    lblVersion->setText(QString::fromStdString(FVersionText));
    txtLake->setText("Lake: " + QString::fromStdString(LakeRecord.LakeName));
    txtAlt->setText(QString("Mode: Lake  Alt: %1m").arg(LakeRecord.LakeAltitude));
    txtLake->setStyleSheet(green);
    txtAlt->setStyleSheet(green);
  } else {
    txtAlt->setText("Mode: Sea  Alt: Sealevel");
    txtAlt->setStyleSheet(QString());
    txtLake->setStyleSheet(QString());
    LakeRecord.LakeAltitude = 0;
    UpdateRoughSeaLabel();
  }
  // 6.
  UpdateCheckBoxColours();
  // Memory the build no longer needs goes back to the system.
  try {
    malloc_trim(0);
    ++FWorkingSetTrims;
  } catch (...) {
  }
}

void TView3Dfrm::ApplyVerticalScale() {
  const double cell = HalvorixRecord.HeightSourceResolution > 0 ? HalvorixRecord.HeightSourceResolution
                      : FHeightSource && FHeightSource->CellSize > 0 ? FHeightSource->CellSize
                                                                      : 10;
  const double scale = HalvorixRecord.HeightScale > 0 ? HalvorixRecord.HeightScale : 1;
  const QVector3D s = TerrainRenderer1->scale();
  const float z = float(FVerticalScale * 128.0 / cell / scale);
  TerrainRenderer1->setScale(QVector3D(s.x(), s.y(), z));
  if (MarksLines) MarksLines->SetVerticalScale(z);
  scene::SetTerrainVerticalScale(z);
}

}  // namespace hx::chart
