#pragma once
// The seabed terrain: square tiles from a height source, drawn at full
// resolution near the camera (compiled once) and by level of detail further
// out, with stitched edges so that tiles never show cracks, and contour
// lines over the water.
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scene/GLROAMPatch.h"
#include "scenegraph/SceneObject.h"

namespace hx::sg {
class THeightData;
class THeightDataSource;
class MaterialLibrary;
} // namespace hx::sg

namespace hx::scene {

enum class TTerrainHighResStyle { hrsFullGeometry, hrsTesselated };
enum class TTerrainOcclusionTesselate { totTesselateAlways, totTesselateIfVisible };

struct TTerrainStats {
    int tiles = 0;          // drawn
    int fullResTiles = 0;   // of them, compiled at full resolution
    long long triangles = 0;
    long long contourSegments = 0;
    double tessellationMs = 0; // choosing levels and building changed meshes
};

class TGLTerrainRenderer : public sg::SceneObject {
public:
    explicit TGLTerrainRenderer(const QString& name = {});
    ~TGLTerrainRenderer() override;

    // Properties (setters apply the rules; getters plain).
    sg::THeightDataSource* HeightDataSource() const { return source_; }
    void SetHeightDataSource(sg::THeightDataSource* source);
    int TileSize() const { return tileSize_; }
    void SetTileSize(int v);
    float TilesPerTexture() const { return tilesPerTexture_; }
    void SetTilesPerTexture(float v);
    float QualityDistance = 0;
    TTerrainHighResStyle QualityStyle() const { return qualityStyle_; }
    void SetQualityStyle(TTerrainHighResStyle v);
    int MaxCLODTriangles = 65536;
    int CLODPrecision() const { return clodPrecision_; }
    void SetCLODPrecision(int v);
    int OcclusionFrameSkip() const { return occlusionFrameSkip_; }
    void SetOcclusionFrameSkip(int v) { occlusionFrameSkip_ = v < 0 ? 0 : v; }
    TTerrainOcclusionTesselate OcclusionTesselate = TTerrainOcclusionTesselate::totTesselateIfVisible;
    sg::MaterialLibrary* MaterialLibrary = nullptr;
    double ContourInterval = 0;
    int CamRes() const { return camRes_; }
    void SetCamRes(int v) { camRes_ = v; }

    float ContourRed = 0, ContourGreen = 0, ContourBlue = 0;
    int ContourLineWidth = 1;
    void SetContourRed(float v) { ContourRed = v; }
    void SetContourGreen(float v) { ContourGreen = v; }
    void SetContourBlue(float v) { ContourBlue = v; }
    void SetContourLineWidth(int v) { ContourLineWidth = v; }

    // Events. Bounds are cells: left <= x <= right, bottom <= y <= top.
    std::function<void(float& left, float& top, float& right, float& bottom)> OnGetTerrainBounds;
    std::function<void(sg::RenderContext&, const std::vector<TGLROAMPatch*>&)> OnPatchPostRender;
    std::function<void(sg::RenderContext&, const std::vector<sg::THeightData*>&)> OnHeightDataPostRender;
    // Whether the source can deliver tiles now (a frame never waits for it).
    std::function<bool()> SourceReady;
    // Water level for contours in raster units; by default (lake altitude in
    // lake mode, else the sea height) x the depth factor.
    std::function<double()> WaterLevel;

    // Height (scene units) of the terrain under a scene position.
    float InterpolatedHeight(const QVector3D& scenePosition) const;
    // Run when a tile is freed: frees its patch, takes it out of its bucket.
    virtual void TileRelease(sg::THeightData* tile);
    // Releases every tile held (the next frame asks the source again).
    void ReleaseAllTiles();
    // Set while a second view (picture-in-picture) is drawn between the
    // main view's frames: it gives back none of the main view's tiles, and
    // the main view keeps the second view's tiles while it goes on drawing,
    // so that neither fetches and builds its tiles anew each time.
    bool SecondView = false;

    static unsigned HashKey(int x, int y);
    const TTerrainStats& LastStats() const { return stats_; }
    // Tiles held now (for tests).
    int HeldTiles() const;
    // Corners of the tiles drawn at full resolution in the last frame.
    const std::vector<std::array<int, 2>>& LastFullResTiles() const { return lastFullRes_; }
    // Distance within which tiles are at full resolution this frame, for a tile.
    float HighResDistance() const;

    void render(sg::RenderContext& ctx) override;
    bool rayCastIntersect(const sg::Ray& ray, sg::RayHit& hit, const sg::Camera* = nullptr) override;
    float boundingRadius() override { return 1e9f; }
    // Its settings, the source's marks and readiness and the bounds asked for.
    void hashState(sg::StateHash& h) const override;

private:
    sg::THeightData* tileAt(int x, int y);
    void structureChanged();
    double waterLevel() const;

    sg::THeightDataSource* source_ = nullptr;
    int tileSize_ = 16;
    float tilesPerTexture_ = 1.0f;
    TTerrainHighResStyle qualityStyle_ = TTerrainHighResStyle::hrsFullGeometry;
    int clodPrecision_ = 100;
    int occlusionFrameSkip_ = 0;
    int camRes_ = 2;
    std::array<std::vector<sg::THeightData*>, 512> buckets_;
    int frame_ = 0;
    int secondFrame_ = -1000000; // frame of the last second-view render
    std::unordered_set<sg::THeightData*> secondTiles_; // tiles it drew
    TTerrainStats stats_;
    std::vector<std::array<int, 2>> lastFullRes_;
    // Height range (local z) of tiles seen lately, by corner, so that tiles
    // out of view are not fetched; no entry: unknown. Cleared when a held
    // tile turns dirty and every 60 frames.
    struct SeenRange {
        float lo, hi;
        bool noData;
    };
    std::unordered_map<long long, SeenRange> seen_;
    std::vector<QVector3D> contourBatch_; // the batch's contour points, kept to avoid allocations
};

} // namespace hx::scene
