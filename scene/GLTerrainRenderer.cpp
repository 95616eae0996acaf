/*
 * Draws a height field as square tiles and finds where a ray meets it. Each frame, render walks
 * the cells in reach of the camera, gets their tiles through tileAt, picks a level of detail for
 * each, builds the meshes with matching edges, draws, and hands unused tiles back to the source.
 * Held tiles sit in hash buckets, each owning its patch through ObjectTag, and seen_ remembers
 * height ranges so that cells out of view need no fetch. Setters release the tiles or invalidate
 * the patches, and the next frame rebuilds what it needs.
 */
#include "scene/GLTerrainRenderer.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "foundation/Records.h"
#include "scenegraph/GLInc.h"
#include "scenegraph/HeightData.h"
#include "scenegraph/Scene.h"

namespace hx::scene {

using sg::THeightData;
using sg::THeightDataState;
using sg::THeightDataType;

TGLTerrainRenderer::TGLTerrainRenderer(const QString& name) : SceneObject(name) {}

// Tiles go back through their Owner, so the owner of any tile still held must be alive here.
TGLTerrainRenderer::~TGLTerrainRenderer() { ReleaseAllTiles(); }

// Unsigned arithmetic lets negative corners wrap without trouble, and the mask yields 0..511, one
// per bucket. Corner (16, 0) gives a = 176 and bucket 176 + 1 = 177. Different corners may share a
// bucket, so tileAt still compares the corners.
unsigned TGLTerrainRenderer::HashKey(int x, int y) {
    const uint32_t a = 11u * uint32_t(x), b = 7u * uint32_t(y);
    return (a + (a >> 7) + (a >> 13) + (a >> 23) - 4u * b - 32u * b - (b >> 11)) & 511u;
}

void TGLTerrainRenderer::SetHeightDataSource(sg::THeightDataSource* source) {
    if (source == source_)
        return;
    sg::THeightDataSource* old = source_;
    // The tiles must go back before the old source is cleared, while their pointers are still
    // good.
    ReleaseAllTiles();
    if (old)
        old->Clear();
    source_ = source;
    // The remembered height ranges describe the old source's data.
    seen_.clear();
    structureChanged();
}

// Rounds up to a power of two, at least 8: 20 runs through 8 and 16 to 32, and 5 gives 8.
void TGLTerrainRenderer::SetTileSize(int v) {
    int size = 8;
    if (v > 8)
        while (size < v)
            size *= 2;
    if (size == tileSize_)
        return;
    // tileAt matches a tile by corner alone, so tiles of the old size have to be gone before
    // tileSize_ changes. The keys in seen_ count in tiles and lose their meaning too.
    ReleaseAllTiles();
    seen_.clear();
    tileSize_ = size;
    structureChanged();
}

void TGLTerrainRenderer::SetTilesPerTexture(float v) {
    if (v == tilesPerTexture_)
        return;
    tilesPerTexture_ = v;
    structureChanged();
}

// The style decides whether a tile near the camera stays at level 0 or takes a level by screen
// error like the others.
void TGLTerrainRenderer::SetQualityStyle(TTerrainHighResStyle v) {
    if (v == qualityStyle_)
        return;
    qualityStyle_ = v;
    structureChanged();
}

// The value is the allowed screen error in fiftieths of a pixel, so 100 allows 2 pixels. It is
// kept at 1 or more because render coarsens by multiplying the tolerance, and zero would never
// grow.
void TGLTerrainRenderer::SetCLODPrecision(int v) {
    if (v <= 0)
        v = 1;
    if (v == clodPrecision_)
        return;
    clodPrecision_ = v;
    ReleaseAllTiles();
    structureChanged();
}

// Fields such as QualityDistance and ContourInterval can be changed without a call to
// structureChanged, so this hash is where their change shows. A missing SourceReady counts as
// ready, and the bounds are asked for only when the source is ready.
void TGLTerrainRenderer::hashState(sg::StateHash& h) const {
    SceneObject::hashState(h);
    h.add(static_cast<const void*>(source_));
    h.add(uint64_t(source_ ? source_->Changes() : 0));
    const bool ready = !SourceReady || SourceReady();
    h.add(ready);
    h.add(tileSize_), h.add(tilesPerTexture_), h.add(QualityDistance), h.add(qualityStyle_);
    h.add(MaxCLODTriangles), h.add(clodPrecision_), h.add(camRes_);
    h.add(static_cast<const void*>(MaterialLibrary)), h.add(ContourInterval);
    h.add(ContourRed), h.add(ContourGreen), h.add(ContourBlue), h.add(ContourLineWidth);
    if (WaterLevel)
        h.add(WaterLevel());
    if (ready && OnGetTerrainBounds) {
        float l = 0, t = 0, r = 0, b = 0;
        OnGetTerrainBounds(l, t, r, b);
        h.add(l), h.add(t), h.add(r), h.add(b);
    }
}

// Keeps the tiles and their heights and only makes the patches rebuild. Tiles that have no patch
// yet are skipped.
void TGLTerrainRenderer::structureChanged() {
    sg::markSceneChanged();
    for (auto& bucket : buckets_)
        for (THeightData* t : bucket)
            if (auto* p = static_cast<TGLROAMPatch*>(t->ObjectTag))
                p->Invalidate();
}

// Reached from giveBack, or from OnDestroy when the source frees the tile itself. The bucket is
// found from the tile's corner, which must therefore be the one tileAt asked for. Erasing the tile
// from secondTiles_ keeps no stale pointer there that a later tile at the same address could
// match.
void TGLTerrainRenderer::TileRelease(THeightData* tile) {
    if (!tile)
        return;
    delete static_cast<TGLROAMPatch*>(tile->ObjectTag);
    tile->ObjectTag = nullptr;
    secondTiles_.erase(tile);
    auto& bucket = buckets_[HashKey(tile->XLeft(), tile->YTop())];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), tile), bucket.end());
}

namespace {

// Hands a tile back to its source, detached from the renderer first so that a
// pooled tile never calls back into it.
void giveBack(THeightData* tile, TGLTerrainRenderer& r) {
    tile->OnDestroy = nullptr;
    r.TileRelease(tile);
    tile->Owner()->Release(tile);
}

} // namespace

void TGLTerrainRenderer::ReleaseAllTiles() {
    // Work from a copy, because giveBack erases from the bucket that would otherwise be walked.
    std::vector<THeightData*> all;
    for (auto& bucket : buckets_)
        all.insert(all.end(), bucket.begin(), bucket.end());
    for (THeightData* t : all)
        giveBack(t, *this);
}

int TGLTerrainRenderer::HeldTiles() const {
    int n = 0;
    for (const auto& b : buckets_)
        n += int(b.size());
    return n;
}

// Returns the held tile with this corner or asks the source for one, so source_ must be set. The
// tile may come without data, which the caller checks by DataState. It has one sample more per
// side than cells, since neighbours share their border samples: 17 for a size of 16.
THeightData* TGLTerrainRenderer::tileAt(int x, int y) {
    auto& bucket = buckets_[HashKey(x, y)];
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
        if ((*it)->XLeft() == x && (*it)->YTop() == y)
            return *it;
    THeightData* t = source_->GetData(x, y, tileSize_ + 1, THeightDataType::SmallInt);
    // The hook captures this renderer, which is why giveBack clears it before the tile returns to
    // its source.
    t->OnDestroy = [this](THeightData* d) { TileRelease(d); };
    bucket.push_back(t);
    return t;
}

// A WaterLevel callback is taken as it is, without the factor. Otherwise a height scale of 0
// counts as 1, so that it does not flatten the level to 0.
double TGLTerrainRenderer::waterLevel() const {
    if (WaterLevel)
        return WaterLevel();
    const double level = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : LakeRecord.SeaHeight;
    const int factor = HalvorixRecord.HeightScale != 0 ? HalvorixRecord.HeightScale : 1;
    return level * factor;
}

float TGLTerrainRenderer::HighResDistance() const {
    // Written as a negation so that NaN also turns full resolution off. Render takes a negative
    // distance as off.
    if (!(QualityDistance > 0))
        return -1.0f; // no full-resolution tiles
    const float zs = std::fabs(scale().z());
    const float T = float(tileSize_);
    // Half the diagonal of a tile's box, 256 high before scaling. With T = 16 and a z scale of 1
    // it is about 128.5, so a QualityDistance of 100 gives about 164, and the caps below cut in
    // only for larger values.
    const float radius = 0.5f * std::sqrt(T * T + T * T + (256 * zs) * (256 * zs));
    float d = QualityDistance + radius / 2;
    if (camRes_ == 2)
        d = std::min(d, 400.0f);
    else if (camRes_ == 3)
        d = std::min(d, 200.0f);
    return d;
}

float TGLTerrainRenderer::InterpolatedHeight(const QVector3D& p) const {
    if (!source_)
        return 0;
    const QVector3D local = absoluteMatrix().inverted().map(p);
    // The source answers in 1/128 of a local unit, so the height is divided by 128 before the
    // object's z scale is applied.
    return source_->InterpolatedHeight(local.x(), local.y()) * scale().z() / 128.0f;
}

namespace {

// Clip space keeps a point when -w <= x, y, z <= w. Each of the six conditions becomes a plane
// made of the last matrix row plus or minus another row, expressed in the space the matrix maps
// from.
struct Frustum {
    QVector4D planes[6];
    explicit Frustum(const QMatrix4x4& m) {
        const QVector4D r0 = m.row(0), r1 = m.row(1), r2 = m.row(2), r3 = m.row(3);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    // Tests for each plane the box corner lying furthest to its inner side; if even that one is
    // outside, the whole box is. A box beyond a frustum edge may still pass, which only costs some
    // drawing. The planes need no normalising because only the sign counts.
    bool boxVisible(const QVector3D& lo, const QVector3D& hi) const {
        for (const auto& p : planes) {
            const QVector3D v(p.x() >= 0 ? hi.x() : lo.x(), p.y() >= 0 ? hi.y() : lo.y(), p.z() >= 0 ? hi.z() : lo.z());
            if (p.x() * v.x() + p.y() * v.y() + p.z() * v.z() + p.w() < 0)
                return false;
        }
        return true;
    }
};

// Puts ix in the high and iy in the low 32 bits. The unsigned cast keeps a negative iy from
// borrowing from ix: (1, -1) gives 0x1FFFFFFFF, distinct from (2, 0), which gives 0x200000000.
long long key(int ix, int iy) { return (long long)ix * 0x100000000LL + (long long)(unsigned)iy; }

// One tile chosen for this frame. The pointers are borrowed, and level 0 is the finest, with each
// further level doubling the grid step.
struct Visible {
    THeightData* tile;
    TGLROAMPatch* patch;
    int ix, iy;
    float distance; // scene units, camera to the nearest point of the tile's box
    bool highRes;
    int level;
};

} // namespace

// The statistics are reset before the early returns, so a skipped frame reports zeros. Those
// returns also come before the cleanup at the end, so such a frame gives no tiles back through it.
void TGLTerrainRenderer::render(sg::RenderContext& ctx) {
    stats_ = {};
    lastFullRes_.clear();
    ++frame_;
    if (!source_ || !ctx.camera)
        return;
    // the frame never waits for the source: not ready means no tiles now
    if (SourceReady && !SourceReady())
        return;
    // and what it was ready with stays as it is until the draw is over
    struct DrawHold {
        sg::THeightDataSource* s;
        explicit DrawHold(sg::THeightDataSource* source) : s(source) { s->BeginDraw(); }
        ~DrawHold() { s->EndDraw(); }
    } hold(source_);
    // Asked again because the source may have stopped being ready between the first test and the
    // hold.
    if (SourceReady && !SourceReady())
        return;
    QElapsedTimer clock;
    clock.start();
    double tessMs = 0;

    const QMatrix4x4 M = ctx.modelMatrix;
    const QMatrix4x4 invM = M.inverted();
    const QVector3D camAbs = ctx.camera->absolutePosition();
    const QVector3D camLocal = invM.map(camAbs);
    const float sx = M.column(0).toVector3D().length(), sy = M.column(1).toVector3D().length();
    const float zs = M.column(2).toVector3D().length();
    // Dividing by the smaller scale makes the local radius large enough along both axes: a depth
    // of 1000 with scales 2 and 4 gives 500. The floor of 1e-6 prevents division by zero.
    const float radius = ctx.camera->depthOfView / std::max(1e-6f, std::min(sx, sy));
    const int T = tileSize_;

    // Practically unlimited until the callback narrows it; the camera's reach then clips it to a
    // finite square.
    float l = -1e9f, t = 1e9f, r = 1e9f, b = -1e9f;
    if (OnGetTerrainBounds)
        OnGetTerrainBounds(l, t, r, b);
    l = std::max(l, camLocal.x() - radius);
    r = std::min(r, camLocal.x() + radius);
    b = std::max(b, camLocal.y() - radius);
    t = std::min(t, camLocal.y() + radius);
    if (l > r || b > t)
        return;
    // tiles whose corner lies in the bounds; the last grid point of a tile is
    // its neighbour's first
    int tx0 = int(std::floor(l / T)), tx1 = int(std::floor(r / T));
    // Rounding down rather than towards zero matters left of and below the origin: with T = 16, -1
    // belongs to cell -1, not 0.
    int ty0 = int(std::floor(b / T)), ty1 = int(std::floor(t / T));
    // Above 255 x 255 cells the range is cut to at most 255 per axis, starting no more than 127
    // before the camera's cell. The product is taken in double so that it cannot overflow an int.
    if (double(tx1 - tx0 + 1) * double(ty1 - ty0 + 1) > 65025.0) {
        const int cx = int(std::floor(camLocal.x() / T)), cy = int(std::floor(camLocal.y() / T));
        tx0 = std::max(tx0, cx - 127), tx1 = std::min(tx1, tx0 + 254);
        ty0 = std::max(ty0, cy - 127), ty1 = std::min(ty1, ty0 + 254);
    }

    if (SecondView) {
        secondFrame_ = frame_;
        secondTiles_.clear();
    }
    // With the model matrix included, the planes are in local coordinates and tile boxes can be
    // tested untransformed.
    const Frustum frustum(ctx.projection * ctx.view * M);
    std::vector<Visible> vis;
    std::unordered_map<long long, size_t> byCell;
    // a second view is small: its levels follow its own screen error, with
    // no full-resolution tiles
    const float hr = SecondView ? -1.0f : HighResDistance();
    // A cell marked as without data is skipped outright, so the marks must be dropped now and then
    // for it to be asked for again.
    if (frame_ % 60 == 0)
        seen_.clear();
    for (int iy = ty0; iy <= ty1; ++iy)
        for (int ix = tx0; ix <= tx1; ++ix) {
            const int x = ix * T, y = iy * T;
            const long long k = key(ix, iy);
            // The full range of a 16-bit sample divided by 128, so a cell not yet seen is never
            // culled for its height.
            float zlo = -256, zhi = 256;
            if (auto it = seen_.find(k); it != seen_.end()) {
                if (it->second.noData)
                    continue;
                zlo = it->second.lo, zhi = it->second.hi;
            }
            // This first test runs before tileAt, so that a cell known to be out of view costs no
            // fetch.
            if (!frustum.boxVisible(QVector3D(float(x), float(y), zlo), QVector3D(float(x + T), float(y + T), zhi)))
                continue;
            THeightData* tile = tileAt(x, y);
            if (tile->Dirty()) {
                // heights changed somewhere: what was seen no longer holds
                seen_.clear();
                // Giving the tile back also deletes its patch, so the mesh is built anew from the
                // fresh heights.
                giveBack(tile, *this);
                tile = tileAt(x, y);
            }
            if (tile->DataState() != THeightDataState::Ready) {
                seen_[k] = SeenRange{0, 0, true}; // no data here (outside the source's window)
                continue;
            }
            auto* patch = static_cast<TGLROAMPatch*>(tile->ObjectTag);
            if (!patch) {
                patch = new TGLROAMPatch(tile, T, ContourStyle{ContourInterval, ContourLineWidth, ContourRed,
                                                               ContourGreen, ContourBlue});
                tile->ObjectTag = patch;
            }
            // The patch knows the real height range, which is usually tighter than the one assumed
            // above, so the box is tested again.
            const QVector3D lo(float(x), float(y), patch->HeightMin() / 128.0f);
            const QVector3D hi(float(x + T), float(y + T), patch->HeightMax() / 128.0f);
            seen_[k] = SeenRange{lo.z(), hi.z(), false};
            if (!frustum.boxVisible(lo, hi))
                continue; // not used: released below, and not fetched again while out of view
            // Marks the tile as used; the cleanup at the end of the frame looks for this number.
            tile->Tag2 = frame_;
            if (SecondView)
                secondTiles_.insert(tile);
            const QVector3D centre = M.map((lo + hi) / 2);
            const float dCentre = (centre - camAbs).length();
            // Clamping the camera position to the box gives the box's nearest point, or the camera
            // itself when it is inside. The distance is then 0, and the near plane replaces it
            // below to keep the division by distance finite.
            const QVector3D nearest(std::clamp(camLocal.x(), lo.x(), hi.x()), std::clamp(camLocal.y(), lo.y(), hi.y()),
                                    std::clamp(camLocal.z(), lo.z(), hi.z()));
            const float dNear = (M.map(nearest) - camAbs).length();
            Visible v{tile, patch, ix, iy, std::max(dNear, ctx.camera->nearPlane()), hr > 0 && dCentre < hr, 0};
            // An index is stored rather than a pointer because vis may move its elements as it
            // grows.
            byCell[k] = vis.size();
            vis.push_back(v);
        }

    // levels by screen error, coarsened until the triangle budget holds
    const float K = ctx.projection(1, 1) * float(ctx.viewport.height()) / 2;
    float tolerance = float(clodPrecision_) / 50.0f; // pixels
    // Each round allows half as much error again: 2, 3, 4.5 pixels. The limit of 40 rounds ends
    // the loop even when the coarsest levels exceed the budget.
    for (int round = 0; round < 40; ++round) {
        long long triangles = 0;
        for (auto& v : vis) {
            if (v.highRes && qualityStyle_ == TTerrainHighResStyle::hrsFullGeometry)
                continue;
            int level = 0;
            // Tries the coarsest level first and falls back to 0. With K = 500, a z scale of 1 and
            // a level error of 64 (0.5 units), a tile at distance 100 is off by 2.5 pixels and
            // fails a tolerance of 2, while at 250 it is off by 1 pixel and passes.
            for (int lv = v.patch->MaxLevel(); lv > 0; --lv)
                if (v.patch->LevelError(lv) / 128.0f * zs * K / v.distance <= tolerance) {
                    level = lv;
                    break;
                }
            v.level = level;
            // Full-resolution tiles stay outside the budget, since coarsening the others could not
            // reduce them.
            if (!v.highRes)
                triangles += v.patch->TriangleEstimate(level);
        }
        if (triangles <= MaxCLODTriangles)
            break;
        tolerance *= 1.5f;
    }
    tessMs += double(clock.nsecsElapsed()) * 1e-6;

    // material of the terrain
    sg::LibMaterial* lm = nullptr;
    // A library material that is found wins over the object's own. The same choice must be made
    // again after drawing, so that what was applied is also unapplied.
    if (!material().libMaterialName.isEmpty())
        lm = ctx.libMaterial(material().libMaterialName, MaterialLibrary);
    if (lm)
        lm->apply(ctx);
    else
        material().apply(ctx);

    // With T = 16 and 2 tiles per texture this is 1/32 per cell. Zero or less counts as one tile
    // per texture.
    const float texFactor = 1.0f / (float(T) * (tilesPerTexture_ > 0 ? tilesPerTexture_ : 1.0f));
    const double water = waterLevel();
    std::vector<TGLROAMPatch*> patches;
    std::vector<THeightData*> tiles;
    patches.reserve(vis.size());
    tiles.reserve(vis.size());
    // Neighbours in the order below, right, above, left; the entries of EdgeSteps follow it.
    const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
    // full-resolution tiles: their display lists hold fill and contours
    std::vector<const Visible*> tessellated;
    for (const auto& v : vis) {
        patches.push_back(v.patch);
        tiles.push_back(v.tile);
        ++stats_.tiles;
        if (!v.highRes) {
            tessellated.push_back(&v);
            continue;
        }
        int segments = 0;
        stats_.triangles += v.patch->RenderHighRes(water, texFactor, v.level, segments);
        stats_.contourSegments += segments;
        ++stats_.fullResTiles;
        lastFullRes_.push_back({v.tile->XLeft(), v.tile->YTop()});
    }
    // the others in one batch: fills (pushed back by the polygon offset when
    // contours are drawn), then every contour line at once
    QElapsedTimer build;
    build.start();
    for (const Visible* v : tessellated) {
        const int s = 1 << v->level;
        // Both tiles at a shared border take the larger step, so their border vertices coincide:
        // steps 2 and 8 both use 8. This needs all levels to be final. RenderHighRes is given no
        // edge steps, so next to such a tile the edge goes down to step 1. Without a visible
        // neighbour the tile keeps its own step.
        TGLROAMPatch::EdgeSteps edges{};
        for (int e = 0; e < 4; ++e) {
            auto it = byCell.find(key(v->ix + dx[e], v->iy + dy[e]));
            if (it == byCell.end()) {
                edges[size_t(e)] = s;
            } else {
                const Visible& n = vis[it->second];
                edges[size_t(e)] = n.highRes ? 1 : std::max(s, 1 << n.level);
            }
        }
        v->patch->PrepareTessellated(v->level, edges, water, texFactor);
    }
    tessMs += double(build.nsecsElapsed()) * 1e-6;
    if (!tessellated.empty()) {
        const hx::scene::ContourStyle& style = TGLROAMPatch::CurrentStyle();
        const bool contours = style.interval > 0;
        if (contours) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1, 1);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glNormal3f(0, 0, 1);
        for (const Visible* v : tessellated)
            stats_.triangles += v->patch->DrawTessellatedFill();
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        if (contours) {
            glDisable(GL_POLYGON_OFFSET_FILL);
            contourBatch_.clear();
            for (const Visible* v : tessellated) {
                const auto& c = v->patch->TessellatedContours();
                contourBatch_.insert(contourBatch_.end(), c.begin(), c.end());
            }
            // Two points make one segment.
            stats_.contourSegments += static_cast<long long>(contourBatch_.size() / 2);
            TGLROAMPatch::DrawContourLines(contourBatch_, style);
        }
    }
    if (lm)
        lm->unapply(ctx);
    else
        material().unapply(ctx);
    ctx.stats.triangles += stats_.triangles;
    stats_.tessellationMs = tessMs;

    // The callbacks run before unused tiles are given back and get plain pointers, which hold only
    // for the call, as a later frame may release the tiles.
    if (OnPatchPostRender)
        OnPatchPostRender(ctx, patches);
    if (OnHeightDataPostRender)
        OnHeightDataPostRender(ctx, tiles);

    // tiles not used in this frame go back to the source; a second view
    // gives back none, and its own stay while it draws now and then
    if (SecondView)
        return;
    // After 64 frames without a second view its tiles lose their protection and leave with the
    // other unused ones.
    if (frame_ - secondFrame_ > 64)
        secondTiles_.clear();
    std::vector<THeightData*> unused;
    for (auto& bucket : buckets_)
        for (THeightData* tile : bucket)
            if (tile->Tag2 != frame_ && !secondTiles_.count(tile))
                unused.push_back(tile);
    for (THeightData* tile : unused)
        giveBack(tile, *this);
}

// Marches along the ray in local space until it is within 0.1 of the surface, and fills in hit
// only on success. A matrix without an inverse gives no hit.
bool TGLTerrainRenderer::rayCastIntersect(const sg::Ray& ray, sg::RayHit& hit, const sg::Camera*) {
    if (!source_)
        return false;
    const QMatrix4x4 M = absoluteMatrix();
    bool ok = false;
    const QMatrix4x4 invM = M.inverted(&ok);
    if (!ok)
        return false;
    QVector3D p = invM.map(ray.origin);
    const QVector3D d = invM.mapVector(ray.direction).normalized();
    auto surface = [this](float x, float y) { return source_->InterpolatedHeight(x, y) / 128.0f; };
    float step = scale().x() + scale().y();
    float diff = p.z() - surface(p.x(), p.y());
    const bool startAbove = diff > 0;
    bool found = std::fabs(diff) < 0.1f;
    for (int i = 0; i < 1024 && !found; ++i) {
        const QVector3D q = p + d * step;
        const float qd = q.z() - surface(q.x(), q.y());
        if (std::fabs(qd) < 0.1f) {
            p = q;
            found = true;
            break;
        }
        // The test point is dropped and p stays on its starting side, so the next try goes half as
        // far from the same place. The step never grows again; once below 1e-6 the search ends
        // without a hit.
        if ((qd > 0) != startAbove) {
            // crossed the surface: undo and halve the step
            step /= 2;
            if (step < 1e-6f)
                break;
            continue;
        }
        p = q;
        // Beyond the possible height range and still moving away, the ray can no longer meet the
        // surface.
        if ((d.z() > 0 && p.z() > 256) || (d.z() < 0 && p.z() < -256))
            break;
    }
    if (!found)
        return false;
    p.setZ(surface(p.x(), p.y()));
    // Two surface points 0.1 further along x and y span the tangent plane, and their cross product
    // in this order points upwards.
    const QVector3D ax(p.x() + 0.1f, p.y(), surface(p.x() + 0.1f, p.y()));
    const QVector3D ay(p.x(), p.y() + 0.1f, surface(p.x(), p.y() + 0.1f));
    const QVector3D nLocal = QVector3D::crossProduct(ax - p, ay - p).normalized();
    hit.point = M.map(p);
    // The inverse transpose keeps the normal perpendicular to the surface when the axes are scaled
    // differently.
    hit.normal = invM.transposed().mapVector(nLocal).normalized();
    hit.distance = (hit.point - ray.origin).length();
    return true;
}

} // namespace hx::scene
