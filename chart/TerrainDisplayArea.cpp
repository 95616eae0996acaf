// The terrain display area: the materials and their combiner by the card's
// texture units, the land, depth and seabed layers and how the terrain wears
// them, the light, and the handling of a changed raster and of new contours.
#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVector4D>
#include <cmath>
#include <optional>

#include "chart/TerrainDisplayArea.h"
#include "chart/TerrainLayers.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "mapedit/RHGrid.h"
#include "platform/CaseFs.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/HalvorixTexturing.h"
#include "scene/VerticalScale.h"
#include "scenegraph/Cadencer.h"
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

// A null source counts as not ready, so a caller that tests only this may use the pointer when the
// answer is true.
bool SourceReady(const TKVTBitmapHDS* s) { return s && s->LoaderState == 2; }

}  // namespace

TTerrainDisplayArea::TTerrainDisplayArea(TChartContext& ctx, TNeeds& needs) : ctx_(ctx), needs_(needs) {}

TTerrainDisplayArea::~TTerrainDisplayArea() = default;

// ---- materials ---------------------------------------------------------------------

void TTerrainDisplayArea::SetupTerrainMaterials(int textureUnits) {
  // The seven materials must already be in the library, since the pointers are used below without
  // a test.
  sg::LibMaterial* shader = ctx_.Materials->find("shader");
  sg::LibMaterial* palette = ctx_.Materials->find("texture");
  sg::LibMaterial* contrast = ctx_.Materials->find("contrast");
  sg::LibMaterial* detail = ctx_.Materials->find("detail");
  sg::LibMaterial* landtex = ctx_.Materials->find("landtex");
  sg::LibMaterial* rhtex = ctx_.Materials->find("RHtex");
  sg::LibMaterial* seatex = ctx_.Materials->find("seatex");
  shader->material.ignoreLighting = true;
  shader->material.diffuse = sg::Colour(1, 1, 1, 1);
  shader->texture().mode = sg::TextureMode::Replace;
  shader->texture().minFilter = sg::TextureFilter::Linear;
  shader->texture().wrap = false;
  palette->texture().mode = sg::TextureMode::Replace;
  palette->texture().wrap = false;
  // The coordinates come from each vertex's own position through planeS and planeT, which
  // MapPaletteStrip sets to follow the height.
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

  // Made once and kept: this method runs again whenever the wire frame is switched off, and the
  // names below are then set afresh.
  if (!GLTexCombineShader1) GLTexCombineShader1 = std::make_unique<sg::TexCombineShader>();
  GLTexCombineShader1->Material3Name = "texture";
  GLTexCombineShader1->Material4Name = "landtex";
  GLTexCombineShader1->TwoUnits = textureUnits < 4;
  // Detached before the choice below, so the one-unit case ends without a combiner and the other
  // cases attach it from a known state.
  sg::TexCombineShader::detach(*shader);
  if (textureUnits < 4 && ctx_.HeightSource) ctx_.HeightSource->SetShading(32);
  if (textureUnits <= 1) {
    // One unit: the terrain wears the land and depth layer alone.
    ctx_.Parts.TerrainRenderer1->material().libMaterialName = "landtex";
    // One unit has no room for a second texture, so a name left from an earlier setup is removed.
    shader->texture2Name.clear();
  } else if (textureUnits < 4) {
    // Two or three: the lit relief times the land and depth layer.
    ctx_.Parts.TerrainRenderer1->material().libMaterialName = "shader";
    shader->texture2Name = "landtex";
    // With two or three units the palette has no unit of its own. Its depth colours reach the
    // terrain inside the landtex picture, which RefreshTerrainTexture takes after the depth layer
    // is drawn.
    GLTexCombineShader1->Material3Name.clear();
    GLTexCombineShader1->Material4Name.clear();
    GLTexCombineShader1->attach(*shader);
  } else {
    ctx_.Parts.TerrainRenderer1->material().libMaterialName = "shader";
    // Four units are worn in this order: relief, contrast, palette strip, land.
    // RefreshTerrainTexture and ApplyRHTexture later exchange only the third and fourth.
    shader->texture2Name = "contrast";
    GLTexCombineShader1->attach(*shader);
  }
}

void TTerrainDisplayArea::LayerPlanes(int left, int bottom, int size, QVector4D& s, QVector4D& t) {
  // Terrain vertices sit on whole cells; the layer's pixel centres go there.
  const float n = float(std::max(1, size));
  // With left -512 and size 1024, the vertex at x = -512 gets s = 0.5 / 1024, the centre of the
  // first pixel, and x = 511 gets 1023.5 / 1024, the centre of the last.
  s = QVector4D(1 / n, 0, 0, (0.5f - float(left)) / n);
  t = QVector4D(0, 1 / n, 0, (0.5f - float(bottom)) / n);
}

void TTerrainDisplayArea::SetTerrainWireFrame(bool on) {
  sg::LibMaterial* shader = ctx_.Materials->find("shader");
  sg::LibMaterial* palette = ctx_.Materials->find("texture");
  if (!shader || !palette) return;
  const sg::PolygonMode mode = on ? sg::PolygonMode::Lines : sg::PolygonMode::Fill;
  // Set before anything else, because RefreshTerrainTexture looks at the shader's mode and skips
  // the choice of textures unless it is Fill.
  shader->material.polygonMode = palette->material.polygonMode = mode;
  if (on) {
    // Nothing of the textured state is remembered here. Switching the wire frame off builds it
    // anew from the settings through the two calls at the end.
    sg::TexCombineShader::detach(*shader);
    shader->texture2Name.clear();
    if (GLTexCombineShader1) GLTexCombineShader1->Material3Name = GLTexCombineShader1->Material4Name = QString();
    if (mnuWireFrame) mnuWireFrame->setChecked(true);
    return;
  }
  if (mnuWireFrame) mnuWireFrame->setChecked(false);
  SetupTerrainMaterials(ctx_.Settings->TextureUnits);
  RefreshTerrainTexture();
}

// ---- the layers ------------------------------------------------------------------------

double TTerrainDisplayArea::LayerWaterLevel() {
  const double level = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : LakeRecord.SeaHeight;
  // The layer renderers take this level together with the raster's heights, so it carries the same
  // HeightScale: a lake at 50 with a scale of 10 gives 500.
  return level * HalvorixRecord.HeightScale;
}

namespace {

// The land textures and the detail map are read once, on first use.
void FirstUseOfTextureSet(bool& loaded, sg::MaterialLibrary& lib) {
  if (loaded) return;
  // Set before the files are read, so a missing texture is logged once and not tried again at
  // every refresh.
  loaded = true;
  try {
    scene::LoadLandTextureSet(1);
  } catch (const std::exception& e) {
    WriteBootLog(std::string(e.what()) + "; land shows grey", true);
  }
  sg::LibMaterial* detail = lib.find("detail");
  // ResolveCase is there for file systems that tell upper from lower case, where the file on disk
  // may be spelled differently from this path.
  const std::string path = ResolveCase(ConfigRecord.InstallPath + "/textures/detailmap.jpg");
  QString why;
  if (detail && detail->texture().loadFromFile(QString::fromStdString(path), &why))
    detail->texture().enabled = true;
  else
    WriteBootLog("Cannot read texture " + path + (why.isEmpty() ? "" : ": " + why.toStdString()), true);
}

}  // namespace

// The pointer leads to the member itself: the next RenderMapLayer changes the picture behind it.
// Null means that nothing has been drawn yet.
const QImage* TTerrainDisplayArea::DepthMapImage() const { return landDepthLayer_.isNull() ? nullptr : &landDepthLayer_; }
const QImage* TTerrainDisplayArea::RHMapImage() const { return rhLayer_.isNull() ? nullptr : &rhLayer_; }

// Draws one layer into its picture: 0 land and 1 depth, both into landDepthLayer_, so callers draw
// 0 first and then 1; 7 seabed into rhLayer_. Other numbers draw nothing. The pictures reach the
// terrain only when a caller sets them as textures.
void TTerrainDisplayArea::RenderMapLayer(int layer, bool classifyRH) {
  if (!ctx_.HeightSource) return;
  WaitUntil([this] { return SourceReady(ctx_.HeightSource); });
  const double level = LayerWaterLevel();
  FirstUseOfTextureSet(FDetailLoaded, *ctx_.Materials);
  // Made on first use and then shared by the land and seabed drawings.
  if (!FLayerRandom) FLayerRandom = DefaultLayerRandom();
  try {
    // The read lock is held until the drawing ends, so that the heights are not replaced halfway
    // through a picture. The wait for the loader has to come before it.
    TReadGuard guard(ctx_.HeightSource->Lock);
    const TOpenIntArray& heights = ctx_.HeightSource->Heights;
    if (!heights.Allocated()) return;
    const int n = heights.Size();
    if (layer == 0) {
      TLandColours land(FLayerRandom);
      RenderLandLayer(landDepthLayer_, heights, level, land);
    } else if (layer == 1) {
      if (ctx_.DepthPalette) RenderDepthLayer(landDepthLayer_, heights, level, *ctx_.DepthPalette);
    } else if (layer == 7) {
      // With seabed data switched off the layer still gets a picture of the raster's size, all
      // black, so RHMapImage does not return null after this.
      if (!ctx_.Settings->EnableRH) {
        rhLayer_ = QImage(n, n, QImage::Format_RGB888);
        rhLayer_.fill(Qt::black);
        return;
      }
      // Only a missing or empty mask is built here; new soundings are added by ApplyRHTexture,
      // which calls BuildRHTrackMask before drawing.
      if (!FRHTrackMask || FRHTrackMask->Mask.isNull()) BuildRHTrackMask();
      TRHLayerInput in;
      in.Heights = &heights;
      in.Roughness = &ctx_.HeightSource->Roughness;
      in.Hardness = &ctx_.HeightSource->Hardness;
      in.WaterLevel = level;
      in.Interpolate = ctx_.Settings->RHInterpolate == 1;
      // With interpolation on, BuildRHTrackMask returns at once and there may be no mask, so null
      // has to be a valid input.
      in.TrackMask = FRHTrackMask ? &FRHTrackMask->Mask : nullptr;
      TdlgRHGrid* grid = needs_.SeabedClassEditor();
      // Without an editor each colour is 0. Mind the order of arguments: roughness comes first
      // here, while ClassIndexAt below takes hardness first.
      in.ColourAt = [grid](int32_t r, int32_t h) { return grid ? grid->ColourAt(Roughness(r), Hardness(h)) : 0; };
      // Classes are filled in only when the caller asks for it and both the editor and the class
      // raster exist; otherwise in.Classes keeps its default.
      if (classifyRH && grid && ctx_.HeightSource->RHClasses.Allocated()) {
        in.Classes = &ctx_.HeightSource->RHClasses;
        in.ClassIndexAt = [grid](int32_t h, int32_t r) { return grid->ClassIndexAt(Hardness(h), Roughness(r)); };
      }
      TLandColours land(FLayerRandom);
      RenderRHLayer(rhLayer_, in, land);
    }
  } catch (...) {
    // The previous pictures stay.
  }
}

void TTerrainDisplayArea::BuildRHTrackMask() {
  // The mask serves the uninterpolated picture only, so with any other setting the soundings are
  // not walked through at all.
  if (ctx_.Settings->RHInterpolate != 0 || !ctx_.HeightSource) return;
  try {
    if (!FRHTrackMask) FRHTrackMask = std::make_unique<TRHTrackMask>();
    // A source that is not ready gets one turn of the event loop, not a wait as in RenderMapLayer.
    if (!SourceReady(ctx_.HeightSource)) QApplication::processEvents();
    const int n = ctx_.HeightSource->GridSize();
    TMerc window(n, ctx_.HeightSource->BuildWest, ctx_.HeightSource->BuildEast, ctx_.HeightSource->BuildSouth,
                 ctx_.HeightSource->BuildNorth, n);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    window.PixelToMerc(0, 0, x0, y0);
    window.PixelToMerc(1024, 1024, x1, y1);
    FRHTrackMask->SetWindow(x0, y0, x1, y1);
    try {
      // The list stays locked while Update reads it, so no sounding is added in the middle; the
      // lock ends with this inner block.
      auto points = ctx_.HeightSource->RHPoints.Lock();
      FRHTrackMask->Update(*points, n);
    } catch (...) {
      // A list error leaves the mask as drawn so far.
    }
    // ProcessHeightChange sets this for a new raster window. It is cleared here so that the next
    // call does not begin from nothing again.
    FRHTrackMask->FullRebuild = false;
  } catch (...) {
  }
}

// ---- the terrain's textures ------------------------------------------------------------

void TTerrainDisplayArea::RefreshTerrainTexture() {
  if (!ctx_.HeightSource || !ctx_.Materials) return;
  FirstUseOfTextureSet(FDetailLoaded, *ctx_.Materials);
  WaitUntil([this] { return SourceReady(ctx_.HeightSource); });
  const int units = ctx_.Settings->TextureUnits;
  sg::LibMaterial* landtex = ctx_.Materials->find("landtex");
  sg::LibMaterial* shader = ctx_.Materials->find("shader");
  // The moment at which the texture takes the picture depends on the card. With four units it is
  // taken now, land only, as the palette strip colours the depths. With fewer it is taken after
  // the depth layer below, so that the depth colours are part of it.
  RenderMapLayer(0, false);
  if (units >= 4 && !landDepthLayer_.isNull()) {
    landtex->texture().setImage(landDepthLayer_);
    landtex->texture().enabled = true;
  }
  RenderMapLayer(1, false);
  if (units < 4 && !landDepthLayer_.isNull()) {
    landtex->texture().setImage(landDepthLayer_);
    landtex->texture().enabled = true;
  }
  // Comes after both layers, so the map is refreshed with the finished picture.
  ctx_.Map->RefreshMapView(TChartMap::kMapLayout);
  // The planes depend on the raster window. They are set at each refresh, since a new raster can
  // have another left and bottom edge.
  LayerPlanes(ctx_.HeightSource->WindowLeft, ctx_.HeightSource->WindowBottom, ctx_.HeightSource->GridSize(),
              landtex->texture().planeS, landtex->texture().planeT);
  landtex->texture().wrap = false;
  if (shader->material.polygonMode != sg::PolygonMode::Fill) return;  // wire frame: plain lines
  if (needs_.DepthView()) {
    if (units >= 4) {
      shader->texture2Name = "contrast";
      GLTexCombineShader1->Material3Name = "texture";
      // The fourth unit shows the land picture, or the detail map when the land is not to be
      // drawn.
      GLTexCombineShader1->Material4Name = ctx_.Settings->RenderLand ? "landtex" : "detail";
    } else if (units == 1) {
      ctx_.Parts.TerrainRenderer1->material().libMaterialName = "landtex";
    } else {
      shader->texture2Name = "landtex";
    }
  } else {
    // In the seabed view the third and fourth textures are chosen by ApplyRHTexture, which also
    // draws the seabed picture first.
    ApplyRHTexture();
  }
}

// Redraws the pictures and the map's colours but leaves the texture planes and the combiner's
// names as they are. A moved raster window needs RefreshTerrainTexture instead.
void TTerrainDisplayArea::RefreshDepthLayer() {
  if (!ctx_.HeightSource) return;
  FirstUseOfTextureSet(FDetailLoaded, *ctx_.Materials);
  WaitUntil([this] { return SourceReady(ctx_.HeightSource); });
  RenderMapLayer(0, false);
  if (sg::LibMaterial* landtex = ctx_.Materials->find("landtex"); landtex && !landDepthLayer_.isNull()) {
    landtex->texture().setImage(landDepthLayer_);
    landtex->texture().enabled = true;
  }
  // The depth goes onto the picture only after the texture has taken it; the map's palette update
  // follows, when both layers are drawn.
  RenderMapLayer(1, false);
  ctx_.Map->UpdateMapSecondPalette(1);
}

void TTerrainDisplayArea::ApplyRHTexture() {
  if (!ctx_.HeightSource) return;
  // Soundings since the last picture get their discs first.
  BuildRHTrackMask();
  RenderMapLayer(7, false);
  // The seabed picture is drawn in either view because the map is updated from here as well; the
  // terrain wears it only while the depth view is off.
  if (!needs_.DepthView() && !rhLayer_.isNull()) {
    sg::LibMaterial* rhtex = ctx_.Materials->find("RHtex");
    sg::LibMaterial* shader = ctx_.Materials->find("shader");
    rhtex->texture().setImage(rhLayer_);
    rhtex->texture().enabled = true;
    LayerPlanes(ctx_.HeightSource->WindowLeft, ctx_.HeightSource->WindowBottom, ctx_.HeightSource->GridSize(),
                rhtex->texture().planeS, rhtex->texture().planeT);
    rhtex->texture().wrap = false;
    const int units = ctx_.Settings->TextureUnits;
    if (units >= 4) {
      // The seabed colours take the palette strip's place and the detail map that of the land, so
      // depth and land colours are not mixed in.
      GLTexCombineShader1->Material3Name = "RHtex";
      GLTexCombineShader1->Material4Name = "detail";
    } else if (units == 1) {
      ctx_.Parts.TerrainRenderer1->material().libMaterialName = "RHtex";
    } else {
      shader->texture2Name = "RHtex";
    }
  }
  ctx_.Map->UpdateMapSecondPalette(2);
}

void TTerrainDisplayArea::ApplyReliefTexture() {
  sg::LibMaterial* shader = ctx_.Materials->find("shader");
  if (!shader || !ctx_.HeightSource) return;
  // The relief is the source's own picture, so the lock is held from the test for null until the
  // texture has taken it.
  TReadGuard g(ctx_.HeightSource->Lock);
  if (ctx_.HeightSource->ShadedRelief.isNull()) return;
  shader->texture().setImage(ctx_.HeightSource->ShadedRelief);
  shader->texture().enabled = true;
  // The relief's picture row i holds raster row i (north up the raster, down
  // the picture), the other way round from the layers; t runs from the
  // picture's bottom row, so it is turned over here: a vertex on cell (x, y)
  // takes s = (x - left) / N, t = 1 - (y - bottom) / N. Vertices sit between
  // two pixels, whose forward differences the linear filter averages into the
  // cell's central difference.
  const float n = float(ctx_.HeightSource->GridSize());
  // With N = 1024 and left = bottom = -512, the cell (-512, -512) gets s = 0 and t = 1, and (512,
  // 512) gets s = 1 and t = 0.
  shader->texture().scale = QVector3D(1, -1, 1);
  shader->texture().offset = QVector3D(-ctx_.HeightSource->WindowLeft / n, 1 + ctx_.HeightSource->WindowBottom / n, 0);
}

void TTerrainDisplayArea::RefreshRelief() {
  ApplyReliefTexture();
  // The tiles go only after the new picture and its offset are set, so those built next already
  // meet the new relief.
  ctx_.Parts.TerrainRenderer1->ReleaseAllTiles();
}

// ---- the palette's strip and the night contrast ----------------------------------------

namespace {

// The strip's texture coordinate along the terrain's heights: terrain
// vertices carry height / 128 on their local z.
QVector4D StripPlane(const TDepthPalette& p) {
  const double z0 = p.StripStart;
  // Without land colours the strip's own end is taken as its top. A span of zero becomes 1 below,
  // so the division holds.
  const double zt = p.LandTop > 0 ? p.LandTop : p.StripEnd;
  const double span = zt - z0 == 0 ? 1 : zt - z0;
  // With a start of -1000 and a land top of 280 the span is 1280, the factor 0.1 and the offset
  // 0.78125. Height -1000 has z = -7.8125 and gets 0; height 280 has z = 2.1875 and gets 1.
  return QVector4D(0, 0, float(128.0 / span), float(-z0 / span));
}

}  // namespace

void TTerrainDisplayArea::MapPaletteStrip() {
  const TDepthPalette* palette = ctx_.DepthPalette;
  sg::LibMaterial* texture = ctx_.Materials ? ctx_.Materials->find("texture") : nullptr;
  if (!palette || !texture || palette->Strip().isNull()) return;
  texture->texture().setImage(palette->Strip());
  texture->texture().enabled = true;
  texture->texture().planeS = StripPlane(*palette);
  // A constant 0.5 keeps each vertex on the middle line of the strip, so only the height decides
  // the colour.
  texture->texture().planeT = QVector4D(0, 0, 0, 0.5f);
}

bool TTerrainDisplayArea::WearsPaletteStrip() const {
  const TDepthPalette* palette = ctx_.DepthPalette;
  sg::LibMaterial* texture = ctx_.Materials ? ctx_.Materials->find("texture") : nullptr;
  // Without a palette or its material there is nothing to put on, so the answer is that nothing
  // needs to be done.
  if (!palette || !texture) return true;
  // The exact comparison of the planes works because both sides come from StripPlane. A palette
  // with the same picture but another height range still counts as not worn.
  return texture->texture().image() == palette->Strip() && texture->texture().planeS == StripPlane(*palette);
}

void TTerrainDisplayArea::SetTerrainContrast(bool night) {
  // The second texture of the combiner darkens the terrain at night.
  sg::LibMaterial* contrast = ctx_.Materials ? ctx_.Materials->find("contrast") : nullptr;
  if (!contrast) return;
  QImage pixel(1, 1, QImage::Format_RGB888);
  // Nearly black at night, white by day; as the picture is a single pixel, the whole terrain gets
  // the same value.
  const int g = night ? 3 : 255;
  pixel.fill(QColor(g, g, g));
  contrast->texture().setImage(pixel);
  contrast->texture().envColour = QVector4D(153 / 255.0f, 153 / 255.0f, 153 / 255.0f, 1);
}

void TTerrainDisplayArea::SetVerticalScale(double scale, bool apply) {
  // The value is kept even when it is not applied, so a later ApplyVerticalScale picks it up.
  FVerticalScale = scale;
  if (apply) ApplyVerticalScale();
}

// ---- light --------------------------------------------------------------------------

void TTerrainDisplayArea::ApplyLightDirection(int angle, bool addLightAngle) {
  int a = addLightAngle ? angle + ctx_.Settings->LightAngle : angle;
  // One turn is taken off at most: 300 plus a light angle of 90 gives 390 and then 30. Exactly 360
  // stays as it is, which means the same direction.
  if (a > 360) a -= 360;
  const double r = a * kPi / 180.0;
  if (LightVectorDummy) {
    // At 90 degrees the dummy stands at x = -500, z = 0 and looks along (1, 0, 0). Its height is
    // not changed.
    LightVectorDummy->setPosition(-std::trunc(kLightRadius * std::sin(r)), LightVectorDummy->position().y(),
                                  std::trunc(kLightRadius * std::cos(r)));
    // The dummy looks from its place on the ring towards the ring's middle,
    // where the boat is drawn from: the relief's light direction depends on
    // the angle alone, not on how far the boat has sailed from the scene's
    // origin. It lies in the horizon's plane.
    QVector3D d(float(std::sin(r)), 0, float(-std::cos(r)));
    d.normalize();
    LightVectorDummy->setDirection(d);
    // The diffuse colour carries the direction instead of a colour: x and z run from -1 to 1 and
    // are moved to 0 to 1 in red and green, so (1, 0, 0) becomes red 1 and green 0.5.
    if (sg::LibMaterial* shader = ctx_.Materials->find("shader"))
      shader->material.diffuse = sg::Colour(0.5f + 0.5f * d.x(), 0.5f + 0.5f * d.z(), 0.9f, 0);
  }
  // The light source stands across the ring from the dummy: 90 becomes 270, which puts it at x =
  // 500.
  int b = a + 180;
  if (b > 360) b -= 360;
  const double rb = b * kPi / 180.0;
  if (GLLightSource1)
    GLLightSource1->setPosition(-std::trunc(kLightRadius * std::sin(rb)), GLLightSource1->position().y(),
                                std::trunc(kLightRadius * std::cos(rb)));
}

float TTerrainDisplayArea::CompassHeading(const QVector3D& v) {
  // Along -z gives 0, along -x 90, along +z 180 and along +x 270. Before the correction the value
  // can lie below zero, down to -90, so one added turn is enough. The y part is ignored.
  float h = float(std::atan2(v.z(), -v.x()) * 180.0 / kPi) + 90;
  if (h < 0) h += 360;
  return h;
}

float TTerrainDisplayArea::CompassTilt(const QVector3D& v) {
  // Straight up gives 0, level along -z gives 90 and straight down 180. Values above 180 are
  // folded back: (0, -1, 1) first gives 225, then -135, and comes out as 135.
  float t = std::fabs(float(std::atan2(v.y(), -v.z()) * 180.0 / kPi) - 90);
  if (t > 180) t -= 360;
  return std::fabs(t);
}

// ---- scale, re-grid step, bounds ---------------------------------------------------------

double TTerrainDisplayArea::MetresToCells(double x) const {
  const double cell = ctx_.Settings->HeightSourceResolution;
  // With cells of 10 m, 50 m are 5 cells. A resolution that is not set leaves the value in metres
  // instead of dividing by zero.
  return cell > 0 ? x / cell : x;
}

void TTerrainDisplayArea::UpdateRegridStep() {
  if (!ctx_.HeightSource) return;
  const double span = ctx_.HeightSource->BuildEast - ctx_.HeightSource->BuildWest;
  const int size = ctx_.Settings->RegridSize;
  // Size 0 splits the raster's width into 64 steps, 1 into 32 and every other value into 16: a
  // span of 6400 gives 100, 200 or 400.
  ctx_.Settings->RegridStep = float(span / (size == 0 ? 64 : size == 1 ? 32 : 16));
}

// False both when there is no data module and when ForcedWrites gives anything other than 1.
bool TTerrainDisplayArea::GetForcedWrites() { return ctx_.Data && ctx_.Data->ForcedWrites() == 1; }

bool TTerrainDisplayArea::HeightSourceReadable() const {
  return ctx_.HeightSource && ctx_.HeightSource->RasterReadable();
}

void TTerrainDisplayArea::FocusView() {
  QWidget* const window = ctx_.Window;
  // Focus is taken only when the window is not minimised and the viewer can be seen.
  if (window && !window->isMinimized() && ctx_.Viewer && ctx_.Viewer->isVisible()) ctx_.Viewer->setFocus();
}

void TTerrainDisplayArea::TickFrame() {
  if (ctx_.Controls.FrameClock) ctx_.Controls.FrameClock->tick();
}

void TTerrainDisplayArea::TerrainRenderer1GetTerrainBounds(float& left, float& top, float& right, float& bottom) {
  if (!SourceReady(ctx_.HeightSource)) return;
  const int width = ctx_.HeightSource->WindowRight - ctx_.HeightSource->WindowLeft;
  // A window narrower than 500 or wider than 1025 cells is not passed on; the four references then
  // keep the caller's values, as they do while the source is not ready.
  if (width < 500 || width > 1025) return;
  left = float(ctx_.HeightSource->WindowLeft);
  top = float(ctx_.HeightSource->WindowTop);
  bottom = float(ctx_.HeightSource->WindowBottom);
  right = float(ctx_.HeightSource->WindowRight);
}

// ---- the height source's events ----------------------------------------------------------

void TTerrainDisplayArea::HeightChangedHandler() { ProcessHeightChange(); }
void TTerrainDisplayArea::ContoursChangedHandler() { ProcessContourChange(); }

void TTerrainDisplayArea::ProcessContourChange() {
  // New contours reach the map only once the source reports them as finished; an earlier event
  // changes nothing.
  if (ctx_.HeightSource && ctx_.HeightSource->ContoursDone) ctx_.Map->ShowMapContours();
}

void TTerrainDisplayArea::ProcessHeightChange() {
  if (!ctx_.HeightSource) return;
  // The legend, the textures and the new raster each refresh the 2D map;
  // it is done once, with all of them.
  std::optional<TMapRefreshHold> mapRefresh(std::in_place, *ctx_.Map);
  // What the loader's event would have done, here on the UI thread.
  UpdateRegridStep();
  ctx_.Requests.Raise(TFrameRequest::View);
  // A new raster window: the track mask is drawn afresh over it.
  if (!FRHTrackMask) FRHTrackMask = std::make_unique<TRHTrackMask>();
  // Raised before BuildRHTrackMask runs, and also while seabed data is off, so that a mask built
  // later starts afresh over this window.
  FRHTrackMask->FullRebuild = true;
  if (ctx_.Settings->EnableRH) BuildRHTrackMask();
  // The relief, the palettes and the terrain texture from the new raster.
  ApplyReliefTexture();
  // Comes before RefreshTerrainTexture because the depth layer is drawn with the palette; the
  // other way round, the picture would show the old colours.
  needs_.PalettesTakeNewRaster(ctx_.Requests.Raised(TFrameRequest::Recentre) || ctx_.Settings->AutoColour);
  RefreshTerrainTexture();
  // Every tile comes from the new raster.
  ctx_.Parts.TerrainRenderer1->ReleaseAllTiles();
  // The 2D map takes the new raster, once for all the steps above.
  ctx_.Map->RefreshMapView(TChartMap::kMapNewRaster | TChartMap::kMapLayout);
  // The hold ends here, after the last step that refreshes the map, and before the labels, which
  // do not need it.
  mapRefresh.reset();
  // Lake or sea.
  const QString green = ctx_.State.FNightScheme ? "color: rgb(0, 255, 0)" : "color: rgb(0, 128, 0)";
  if (LakeRecord.LakeMode) {
    needs_.ShowVersionText();
    if (txtLake) txtLake->setText("Lake: " + QString::fromStdString(LakeRecord.LakeName));
    if (txtAlt) txtAlt->setText(QString("Mode: Lake  Alt: %1m").arg(LakeRecord.LakeAltitude));
    if (txtLake) txtLake->setStyleSheet(green);
    if (txtAlt) txtAlt->setStyleSheet(green);
  } else {
    if (txtAlt) txtAlt->setText("Mode: Sea  Alt: Sealevel");
    if (txtAlt) txtAlt->setStyleSheet(QString());
    if (txtLake) txtLake->setStyleSheet(QString());
    // Sea mode takes its level from SeaHeight, so the altitude of a lake shown earlier is not
    // kept.
    LakeRecord.LakeAltitude = 0;
    needs_.ShowRoughSeaLabel();
  }
  ctx_.Calls.RecolourCheckBoxes();
  // Memory the build no longer needs goes back to the system.
  try {
    // glibc otherwise keeps freed memory for later requests; zero asks it to leave no spare room
    // at the top of the heap.
    malloc_trim(0);
    ++FWorkingSetTrims;
  } catch (...) {
  }
}

void TTerrainDisplayArea::ApplyVerticalScale() {
  // The cell size comes from the settings, else from the loaded raster, else it is 10, so the
  // division below always has a positive divisor.
  const double cell = ctx_.Settings->HeightSourceResolution > 0 ? ctx_.Settings->HeightSourceResolution
                      : ctx_.HeightSource && ctx_.HeightSource->CellSize > 0 ? ctx_.HeightSource->CellSize
                                                                      : 10;
  const double scale = ctx_.Settings->HeightScale > 0 ? ctx_.Settings->HeightScale : 1;
  const QVector3D s = ctx_.Parts.TerrainRenderer1->scale();
  // Vertices carry height / 128, which the 128 undoes. With a vertical scale of 2, cells of 10 and
  // a height scale of 1, z is 25.6: a height of 100 is stored as 0.78125 and stands 20 cells high,
  // twice its true 10.
  const float z = float(FVerticalScale * 128.0 / cell / scale);
  ctx_.Parts.TerrainRenderer1->setScale(QVector3D(s.x(), s.y(), z));
  // The marks and the scene get the same factor as the terrain; with another one, marks would
  // float above the ground or sink into it.
  needs_.SetMarksVerticalScale(z);
  scene::SetTerrainVerticalScale(z);
}

// ---- asked by ShowClose ------------------------------------------------------------------------

void TTerrainDisplayArea::ShowDepthDataTick(bool depth) {
  if (mnuDisplayDepth) mnuDisplayDepth->setChecked(depth);
  if (hudBoatDepth) hudBoatDepth->visible = depth;
}

void TTerrainDisplayArea::ShowLandLayerOnTerrain() {
  // Only the picture is exchanged. The texture's planes and its enabled state stay as the last
  // refresh left them.
  if (sg::LibMaterial* land = ctx_.Materials->find("landtex")) land->texture().setImage(landDepthLayer_);
}

}  // namespace hx::chart
