/*
 * Turns a square tile of heights into triangle meshes and underwater contour segments, and draws
 * them along two paths. The constructor copies the heights and measures the error of each detail
 * level. RenderHighRes compiles fill and contours into a display list once and replays it, while
 * PrepareTessellated refreshes cached arrays only when their inputs change, for
 * DrawTessellatedFill and DrawContourLines to draw. Both paths use BuildMesh and share the
 * contours_ buffer, so compiling a list invalidates the tessellated cache. The current contour
 * style is shared by all patches and used by the tessellated path, whereas the compiled path uses
 * the patch's own.
 */
#include "scene/GLROAMPatch.h"

#include <QOpenGLContext>
#include <algorithm>
#include <cmath>

#include "scenegraph/GLInc.h"
#include "scenegraph/HeightData.h"

namespace hx::scene {

namespace {

// The unit's current contour style: the one the last patch was given.
ContourStyle g_currentStyle;

// Rounds halves to the even neighbour (the default rounding mode).
long roundEven(double v) { return std::lrint(v); }

// Finds where a level meets the edge from p to q by linear interpolation. The test includes p's
// height and excludes q's, whichever is higher, so going round a triangle a level exactly at a
// vertex is counted once, by the edge that leaves it. A level that only touches a peak thus yields
// a single point, which the caller drops. Level edges never cross.
bool edgeCrossing(const TerrainVertex& p, const TerrainVertex& q, double level, QVector3D& out) {
    const bool firstHigher = p.h > q.h;
    const TerrainVertex& lo = p.h <= q.h ? p : q;
    const TerrainVertex& hi = p.h <= q.h ? q : p;
    const double zl = lo.h, zu = hi.h;
    const bool crosses = firstHigher ? (zl < level && level <= zu) : (zl <= level && level < zu);
    if (!crosses || zu == zl)
        return false;
    const double t = (level - zl) / (zu - zl);
    out = QVector3D(float(lo.x + (hi.x - lo.x) * t), float(lo.y + (hi.y - lo.y) * t), float(level / 128.0));
    return true;
}

} // namespace

int AddTriangleContours(const TerrainVertex& a, const TerrainVertex& b, const TerrainVertex& c, double interval,
                        double waterLevel, std::vector<QVector3D>& out) {
    // Written as a negation so that NaN is refused together with zero and negative intervals,
    // before the divisions below.
    if (!(interval > 0))
        return 0;
    const double zmin = std::min({a.h, b.h, c.h}), zmax = std::max({a.h, b.h, c.h});
    // no contours on land
    if (zmin > waterLevel || zmax > waterLevel)
        return 0;
    // Brackets the multiples of the interval that may matter. For heights 23 to 47 and interval
    // 10, lo is round(1.8) = 2 and hi is round(5.2) = 5; of the levels 20.1, 30.1, 40.1 and 50.1
    // the middle two cross the triangle, giving two segments.
    const long lo = roundEven(zmin / interval - 0.5), hi = roundEven(zmax / interval + 0.5);
    // The whole triangle lies between two neighbouring multiples, for instance 21 to 29 with
    // interval 10, so the loop is skipped.
    if (zmin > lo * interval && zmax <= (lo + 1) * interval)
        return 0;
    int added = 0;
    const TerrainVertex* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (long k = lo; k <= hi; ++k) {
        // The added 0.1 keeps heights that are exact multiples of the interval, such as 20, off
        // the level itself.
        const double level = k * interval + 0.1;
        QVector3D pts[2];
        int found = 0;
        for (int e = 0; e < 3 && found < 2; ++e)
            if (edgeCrossing(*edges[e][0], *edges[e][1], level, pts[found]))
                ++found;
        // only whole segments, so later ones keep their pairing
        if (found == 2) {
            out.push_back(pts[0]);
            out.push_back(pts[1]);
            ++added;
        }
    }
    return added;
}

const ContourStyle& TGLROAMPatch::CurrentStyle() { return g_currentStyle; }
void TGLROAMPatch::SetCurrentStyle(const ContourStyle& s) { g_currentStyle = s; }

// Heights are copied, so later changes to the tile do not reach the patch. A null or unready tile
// gives a flat patch at height 0. Constructing a patch also replaces the style shared by all
// tessellated drawing.
TGLROAMPatch::TGLROAMPatch(sg::THeightData* tile, int tileSize, const ContourStyle& style)
    : tile_(tile), x0_(tile ? tile->XLeft() : 0), y0_(tile ? tile->YTop() : 0), size_(tileSize), style_(style) {
    g_currentStyle = style;
    // There is one more sample than cells per side: a size of 32 needs 33 x 33 heights.
    heights_.assign(size_t((size_ + 1) * (size_ + 1)), 0.0f);
    if (tile && tile->DataState() == sg::THeightDataState::Ready) {
        // If the tile has fewer samples per side than the grid, the remaining heights stay 0.
        const int n = std::min(size_ + 1, tile->Size());
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                heights_[size_t(y * (size_ + 1) + x)] = tile->Height(x, y);
    }
    hmin_ = *std::min_element(heights_.begin(), heights_.end());
    hmax_ = *std::max_element(heights_.begin(), heights_.end());
    // Stops at the largest step not above half the size, so size 32 gives level 4 with step 16.
    // BuildMesh then still has one interior point to join its edge ring to.
    while ((1 << (maxLevel_ + 1)) <= size_ / 2)
        ++maxLevel_;
    computeErrors();
}

TGLROAMPatch::~TGLROAMPatch() {
    // Deleting a list requires a current GL context, so the call is skipped without one.
    if (displayList_ && QOpenGLContext::currentContext())
        glDeleteLists(displayList_, 1);
}

// These setters publish the patch's whole style, not just the changed field. A display list that
// is already compiled keeps its old contours until Invalidate.
void TGLROAMPatch::SetContourInterval(double v) { style_.interval = v; g_currentStyle = style_; }
void TGLROAMPatch::SetContourLineWidth(int v) { style_.lineWidth = v; g_currentStyle = style_; }
void TGLROAMPatch::SetContourRed(float v) { style_.red = v; g_currentStyle = style_; }
void TGLROAMPatch::SetContourGreen(float v) { style_.green = v; g_currentStyle = style_; }
void TGLROAMPatch::SetContourBlue(float v) { style_.blue = v; g_currentStyle = style_; }

// For each level, compares every grid height in a block with the two flat triangles that would
// replace it and keeps the largest gap. Level 0 uses all points and has error 0.
void TGLROAMPatch::computeErrors() {
    errors_.assign(size_t(maxLevel_ + 1), 0.0f);
    for (int l = 1; l <= maxLevel_; ++l) {
        const int s = 1 << l;
        float err = 0;
        for (int qy = 0; qy + s <= size_; qy += s)
            for (int qx = 0; qx + s <= size_; qx += s) {
                const float h00 = H(qx, qy), h10 = H(qx + s, qy), h01 = H(qx, qy + s), h11 = H(qx + s, qy + s);
                for (int y = 0; y <= s; ++y)
                    for (int x = 0; x <= s; ++x) {
                        const float fx = float(x) / float(s), fy = float(y) / float(s);
                        // The block is split along the same diagonal as in BuildMesh, from (0,0)
                        // to (1,1); a different split would measure another surface. With corners
                        // h00 = 0, h10 = 10 and h11 = 20, the midpoint is predicted as 10, so a
                        // real height of 14 gives an error of 4.
                        const float p = fx >= fy ? h00 + (h10 - h00) * fx + (h11 - h10) * fy
                                                 : h00 + (h11 - h01) * fx + (h01 - h00) * fy;
                        err = std::max(err, std::fabs(H(qx + x, qy + y) - p));
                    }
            }
        // Taking the previous level's error as a minimum keeps the errors from falling as the
        // level rises.
        errors_[size_t(l)] = std::max(err, errors_[size_t(l - 1)]);
    }
}

// Two triangles per cell: size 32 at level 2 has 8 x 8 cells and 128 triangles. BuildMesh agrees
// when the edges use the same step, with 72 inside and 14 along each edge.
int TGLROAMPatch::TriangleEstimate(int level) const {
    const int n = size_ >> level;
    return 2 * n * n;
}

// Builds a regular grid inside and a separate ring along each side, so each edge can take its own
// step, such as a neighbour's, without changing the interior. The step must be at least 1 and at
// most half the size, or the ring has no inner points to index.
void TGLROAMPatch::BuildMesh(int s, const EdgeSteps& edges, std::vector<TerrainVertex>& verts,
                             std::vector<unsigned>& indices) const {
    verts.clear();
    indices.clear();
    const int n = size_ + 1;
    // Maps a grid point to its vertex index, -1 until first used, so triangles share vertices and
    // unused points are never emitted.
    std::vector<int> map(size_t(n * n), -1);
    auto vertex = [&](int x, int y) -> unsigned {
        int& slot = map[size_t(y * n + x)];
        if (slot < 0) {
            slot = int(verts.size());
            verts.push_back({float(x0_ + x), float(y0_ + y), H(x, y)});
        }
        return unsigned(slot);
    };
    // interior at the patch's own step
    for (int y = s; y + s <= size_ - s; y += s)
        for (int x = s; x + s <= size_ - s; x += s) {
            const unsigned a = vertex(x, y), b = vertex(x + s, y), c = vertex(x + s, y + s), d = vertex(x, y + s);
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    // the ring along each edge, zipped between the edge's own step and the interior's
    const int T = size_;
    // u runs along the edge and v inwards. All four cases are pure rotations of the south side, so
    // one winding order in the zip below stays counter-clockwise on each side.
    auto mapUV = [T](int edge, int u, int v, int& x, int& y) {
        switch (edge) {
        case 0: x = u, y = v; break;         // south
        case 1: x = T - v, y = u; break;     // east
        case 2: x = T - u, y = T - v; break; // north
        default: x = v, y = T - u; break;    // west
        }
    };
    for (int edge = 0; edge < 4; ++edge) {
        // A step below 1 would keep the loop below from advancing.
        const int e = std::max(1, edges[size_t(edge)]);
        std::vector<int> A, B;
        for (int u = 0; u <= T; u += e)
            A.push_back(u);
        // If the step does not divide the size, the corner is added so that the ring still closes.
        if (A.back() != T)
            A.push_back(T);
        // The inner row starts and ends one step from the corners, where the neighbouring sides'
        // rows also end, so the four strips meet.
        for (int u = s; u <= T - s; u += s)
            B.push_back(u);
        auto idx = [&](int u, int v) {
            int x, y;
            mapUV(edge, u, v, x, y);
            return vertex(x, y);
        };
        size_t i = 0, j = 0;
        while (i + 1 < A.size() || j + 1 < B.size()) {
            // Advances the row whose next point comes first, the outer one on a tie. With size 8,
            // step 2 and edge step 4, A is 0, 4, 8 and B is 2, 4, 6: the order is outer, inner,
            // inner, outer, four triangles in all.
            if (j + 1 >= B.size() || (i + 1 < A.size() && A[i + 1] <= B[j + 1])) {
                indices.insert(indices.end(), {idx(A[i], 0), idx(A[i + 1], 0), idx(B[j], s)});
                ++i;
            } else {
                indices.insert(indices.end(), {idx(A[i], 0), idx(B[j + 1], s), idx(B[j], s)});
                ++j;
            }
        }
    }
}

// Runs while a display list is being compiled. glDrawElements reads the arrays at that moment, so
// the local buffer may be freed on return.
void TGLROAMPatch::drawGeometry(const std::vector<TerrainVertex>& v, const std::vector<unsigned>& idx,
                                float texFactor) const {
    std::vector<float> data;
    data.reserve(v.size() * 5);
    for (const auto& p : v) {
        data.insert(data.end(), {p.x, p.y, p.h / 128.0f, p.x * texFactor, p.y * texFactor});
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), data.data());
    glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), data.data() + 3);
    glNormal3f(0, 0, 1);
    glDrawElements(GL_TRIANGLES, GLsizei(idx.size()), GL_UNSIGNED_INT, idx.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

namespace {

void drawContourLines(const std::vector<QVector3D>& pts, const ContourStyle& st) {
    if (pts.empty())
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // Counts down so that texture unit 0 is left active, since the attribute groups saved above do
    // not include the active unit.
    for (int u = std::min(units, 8) - 1; u >= 0; --u) {
        glActiveTexture(GL_TEXTURE0 + GLenum(u));
        glDisable(GL_TEXTURE_2D);
    }
    glDisable(GL_LIGHTING);
    glLineWidth(float(st.lineWidth));
    glColor4f(st.red, st.green, st.blue, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(QVector3D), pts.data());
    glDrawArrays(GL_LINES, 0, GLsizei(pts.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
}

void contoursOf(const std::vector<TerrainVertex>& v, const std::vector<unsigned>& idx, double interval,
                double water, std::vector<QVector3D>& out) {
    out.clear();
    if (!(interval > 0))
        return;
    // from the end of the list, a triangle list stepping by 3
    for (size_t i = idx.size(); i >= 3; i -= 3)
        AddTriangleContours(v[idx[i - 3]], v[idx[i - 2]], v[idx[i - 1]], interval, water, out);
}

} // namespace

// The water level, texture factor and level matter only on the call that compiles the list; later
// calls replay it unchanged until Invalidate.
int TGLROAMPatch::RenderHighRes(double waterLevel, float texFactor, int level, int& contourSegments) {
    if (!displayList_) {
        std::vector<TerrainVertex> v;
        std::vector<unsigned> idx;
        // Edge steps of 1 keep every border point at any level, so patches compiled at different
        // levels meet without gaps.
        BuildMesh(1 << std::clamp(level, 0, maxLevel_), {1, 1, 1, 1}, v, idx);
        contoursOf(v, idx, style_.interval, waterLevel, contours_);
        displayList_ = glGenLists(1);
        glNewList(displayList_, GL_COMPILE);
        const bool offset = style_.interval > 0;
        if (offset) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pushes the fill slightly back in depth, so that contour lines lying on the surface
            // are not hidden by it.
            glPolygonOffset(1, 1);
        }
        drawGeometry(v, idx, texFactor);
        if (offset)
            glDisable(GL_POLYGON_OFFSET_FILL);
        drawContourLines(contours_, style_);
        glEndList();
        cachedStep_ = -1; // the tessellated cache no longer matches contours_
        // The counts are kept because later calls return them after the mesh and contour arrays
        // are gone.
        hrTriangles_ = int(idx.size() / 3);
        hrSegments_ = int(contours_.size() / 2);
        contours_.clear();
    }
    // GL_COMPILE only records, so the first call needs this replay as well.
    glCallList(displayList_);
    contourSegments = hrSegments_;
    return hrTriangles_;
}

// The mesh and contours depend on step, edge steps, interval and water level, and a change in one
// of them rebuilds both. Line width and colour are left out of the key because they are applied
// only when the lines are drawn.
bool TGLROAMPatch::PrepareTessellated(int level, const EdgeSteps& edges, double waterLevel, float texFactor) {
    const ContourStyle& st = g_currentStyle;
    const int s = 1 << std::clamp(level, 0, maxLevel_);
    bool built = false;
    if (s != cachedStep_ || edges != cachedEdges_ || st.interval != cachedInterval_ || waterLevel != cachedWater_) {
        BuildMesh(s, edges, verts_, indices_);
        contoursOf(verts_, indices_, st.interval, waterLevel, contours_);
        cachedStep_ = s;
        cachedEdges_ = edges;
        cachedInterval_ = st.interval;
        cachedWater_ = waterLevel;
        // No longer matches a normal texture factor, so the interleaved array is rebuilt from the
        // new vertices. A change of texture factor alone refreshes that array but still returns
        // false.
        cachedTex_ = -1;
        built = true;
    }
    if (texFactor != cachedTex_) {
        interleaved_.clear();
        interleaved_.reserve(verts_.size() * 5);
        for (const auto& p : verts_)
            interleaved_.insert(interleaved_.end(), {p.x, p.y, p.h / 128.0f, p.x * texFactor, p.y * texFactor});
        cachedTex_ = texFactor;
    }
    return built;
}

// Call after PrepareTessellated, with the vertex and texture coordinate client arrays already
// enabled: unlike drawGeometry, this sets only the pointers, so a batch of patches can share one
// enable.
int TGLROAMPatch::DrawTessellatedFill() const {
    glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), interleaved_.data());
    glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), interleaved_.data() + 3);
    glDrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_INT, indices_.data());
    return int(indices_.size() / 3);
}

void TGLROAMPatch::DrawContourLines(const std::vector<QVector3D>& pts, const ContourStyle& style) {
    drawContourLines(pts, style);
}

void TGLROAMPatch::Invalidate() {
    if (displayList_ && QOpenGLContext::currentContext())
        glDeleteLists(displayList_, 1);
    displayList_ = 0;
    // A real step is at least 1, so -1 forces PrepareTessellated to rebuild, just as the zeroed
    // list makes RenderHighRes compile again.
    cachedStep_ = -1;
}

} // namespace hx::scene
