#pragma once
// One terrain tile's mesh: its level-of-detail errors, the geometry drawn
// for it (compiled once for full-resolution tiles) and its contour lines.
#include <QVector3D>
#include <array>
#include <cstdint>
#include <vector>

namespace hx::sg {
class THeightData;
}

namespace hx::scene {

// A terrain vertex in the renderer's local frame: grid x, y and the height in
// raster units (drawn at z = height / 128).
struct TerrainVertex {
    float x, y, h;
};

// Contour crossings of one triangle, appended to out as pairs of points
// (x, y, level / 128). A level is k * interval + 0.1; a triangle with a
// vertex above waterLevel adds nothing; a level meeting only one edge adds
// nothing, so the list always holds whole segments. Returns the segments added.
int AddTriangleContours(const TerrainVertex& a, const TerrainVertex& b, const TerrainVertex& c, double interval,
                        double waterLevel, std::vector<QVector3D>& out);

struct ContourStyle {
    double interval = 0;
    int lineWidth = 1;
    float red = 0, green = 0, blue = 0;
};

class TGLROAMPatch {
public:
    // Takes the renderer's current contour style.
    TGLROAMPatch(sg::THeightData* tile, int tileSize, const ContourStyle& style);
    ~TGLROAMPatch();
    TGLROAMPatch(const TGLROAMPatch&) = delete;
    TGLROAMPatch& operator=(const TGLROAMPatch&) = delete;

    sg::THeightData* HeightData() const { return tile_; }
    int XLeft() const { return x0_; }
    int YTop() const { return y0_; }
    int TileSize() const { return size_; }
    float HeightMin() const { return hmin_; }
    float HeightMax() const { return hmax_; }

    // The patch's contour style; setting one also sets the unit's current
    // style, which the tessellated path draws with.
    double ContourInterval() const { return style_.interval; }
    int ContourLineWidth() const { return style_.lineWidth; }
    float ContourRed() const { return style_.red; }
    float ContourGreen() const { return style_.green; }
    float ContourBlue() const { return style_.blue; }
    void SetContourInterval(double v);
    void SetContourLineWidth(int v);
    void SetContourRed(float v);
    void SetContourGreen(float v);
    void SetContourBlue(float v);
    static const ContourStyle& CurrentStyle();
    static void SetCurrentStyle(const ContourStyle& s);

    // Levels 0 .. MaxLevel(): level l keeps every 2^l-th grid point.
    int MaxLevel() const { return maxLevel_; }
    // Largest height difference (raster units) between the tile and its
    // level-l simplification.
    float LevelError(int level) const { return errors_.at(size_t(level)); }

    // Edge steps in grid cells: south, east, north, west.
    using EdgeSteps = std::array<int, 4>;

    // High-resolution drawing, compiled into a display list at first use
    // with this patch's own contour style: full geometry at level 0, else
    // that level's mesh with full-resolution edges. Returns triangles drawn.
    int RenderHighRes(double waterLevel, float texFactor, int level, int& contourSegments);
    // Tessellated drawing at a level with stitched edges, in two steps so
    // that a batch of patches draws its fills and then all its contour lines
    // (in the unit's current style) at once. Prepare builds what changed;
    // returns whether it had to.
    bool PrepareTessellated(int level, const EdgeSteps& edges, double waterLevel, float texFactor);
    // Draws the prepared fill; returns triangles drawn.
    int DrawTessellatedFill() const;
    // The prepared contour segments (pairs of points in the local frame).
    const std::vector<QVector3D>& TessellatedContours() const { return contours_; }
    // Triangles the tessellated geometry has at a level (edges at the level).
    int TriangleEstimate(int level) const;
    // Drops compiled geometry (texture factor or style of drawing changed).
    void Invalidate();
    bool Compiled() const { return displayList_ != 0; }

    // Builds the mesh for a level and edge steps (grid points, CCW from above).
    void BuildMesh(int step, const EdgeSteps& edges, std::vector<TerrainVertex>& verts,
                   std::vector<unsigned>& indices) const;

    int frameUsed = -1;   // renderer's bookkeeping
    int lastLevel = 0;

private:
    float H(int x, int y) const { return heights_[size_t(y * (size_ + 1) + x)]; }
    void computeErrors();
public:
    // Draws contour segments in a style (texturing and lighting off; the
    // line width stays set, the colour is restored).
    static void DrawContourLines(const std::vector<QVector3D>& pts, const ContourStyle& style);

private:
    void drawGeometry(const std::vector<TerrainVertex>& v, const std::vector<unsigned>& idx, float texFactor) const;

    sg::THeightData* tile_;
    int x0_, y0_, size_, maxLevel_ = 0;
    std::vector<float> heights_;
    std::vector<float> errors_;
    float hmin_ = 0, hmax_ = 0;
    ContourStyle style_;
    unsigned displayList_ = 0;
    // cached tessellated geometry
    int cachedStep_ = -1;
    EdgeSteps cachedEdges_{};
    double cachedInterval_ = -1, cachedWater_ = 0;
    float cachedTex_ = -1;
    std::vector<TerrainVertex> verts_;
    std::vector<unsigned> indices_;
    std::vector<QVector3D> contours_;
    std::vector<float> interleaved_;
    int hrTriangles_ = 0, hrSegments_ = 0;
};

} // namespace hx::scene
