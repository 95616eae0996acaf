// The seabed terrain at 1280 x 1024 on a fixed camera path over a 1024 x 1024
// synthetic seabed with the chart's renderer settings, contours off and on,
// beside the same raster drawn as one static full-resolution vertex buffer;
// the three are drawn turn about and timed in process CPU time.
// Run under a real X display, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_terrain
// and with two rasteriser threads: LP_NUM_THREADS=2 xvfb-run ... bench_terrain
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/ProcessTime.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/GLInc.h"
#include "scenegraph/HeightData.h"
#include "scenegraph/Viewer.h"

using namespace hx::sg;
using hx::scene::TGLTerrainRenderer;

namespace {

constexpr int kN = 1024;
constexpr float kZScale = 2;

// Heights in raster units (decimetres): a shelf falling to the west with
// banks, channels and a few islands.
std::vector<int16_t> makeSeabed() {
    std::vector<int16_t> h(size_t(kN) * kN);
    for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) {
            double v = -300 - 1.2 * x + 120 * std::sin(x * 0.013) * std::cos(y * 0.011) +
                       60 * std::sin(x * 0.051 + y * 0.037) + 25 * std::sin(x * 0.21) * std::sin(y * 0.17);
            for (auto [cx, cy, r] : {std::tuple{700.0, 300.0, 40.0}, {820.0, 760.0, 60.0}, {300.0, 820.0, 30.0}}) {
                const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r);
                if (d2 < 4)
                    v += 1800 * std::exp(-d2);
            }
            h[size_t(y) * kN + size_t(x)] = int16_t(std::clamp(v, -32000.0, 32000.0));
        }
    return h;
}

class RasterSource : public THeightDataSource {
public:
    explicit RasterSource(const std::vector<int16_t>& h) : h_(h) {}
    float InterpolatedHeight(float x, float y) override {
        const int ix = std::clamp(int(x), 0, kN - 1), iy = std::clamp(int(y), 0, kN - 1);
        return h_[size_t(iy) * kN + size_t(ix)];
    }

protected:
    void StartPreparingData(THeightData* t) override {
        const int x0 = t->XLeft(), y0 = t->YTop(), s = t->Size();
        if (x0 < 0 || y0 < 0 || x0 + s > kN || y0 + s > kN) {
            t->SetDataState(THeightDataState::None);
            return;
        }
        t->Allocate(THeightDataType::SmallInt);
        for (int i = 0; i < s; ++i)
            std::copy_n(&h_[size_t(y0 + i) * kN + size_t(x0)], s, t->SmallIntRow(i));
        THeightDataSource::StartPreparingData(t);
    }

private:
    const std::vector<int16_t>& h_;
};

// The baseline: every grid point in one static vertex buffer.
class BruteForceTerrain : public SceneObject {
public:
    explicit BruteForceTerrain(const std::vector<int16_t>& h) : h_(h) {}
    ~BruteForceTerrain() override {
        if (vbo_) {
            glDeleteBuffers(1, &vbo_);
            glDeleteBuffers(1, &ibo_);
        }
    }
    long long triangles() const { return count_ / 3; }
    void render(RenderContext& ctx) override {
        if (!vbo_)
            upload();
        material().apply(ctx);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), nullptr);
        glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glDrawElements(GL_TRIANGLES, GLsizei(count_), GL_UNSIGNED_INT, nullptr);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        material().unapply(ctx);
        ctx.stats.triangles += count_ / 3;
    }

private:
    void upload() {
        std::vector<float> v;
        v.reserve(size_t(kN) * kN * 5);
        const float tf = 1.0f / 32;
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x)
                v.insert(v.end(), {float(x), float(y), h_[size_t(y) * kN + size_t(x)] / 128.0f, x * tf, y * tf});
        std::vector<unsigned> idx;
        idx.reserve(size_t(kN - 1) * (kN - 1) * 6);
        for (int y = 0; y + 1 < kN; ++y)
            for (int x = 0; x + 1 < kN; ++x) {
                const unsigned a = unsigned(y * kN + x), b = a + 1, c = a + 1 + kN, d = a + kN;
                idx.insert(idx.end(), {a, b, c, a, c, d});
            }
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &ibo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(unsigned)), idx.data(), GL_STATIC_DRAW);
        count_ = static_cast<long long>(idx.size());
    }
    const std::vector<int16_t>& h_;
    unsigned vbo_ = 0, ibo_ = 0;
    long long count_ = 0;
};

struct World {
    std::vector<int16_t> heights = makeSeabed();
    RasterSource source{heights};
    Scene scene;
    MaterialLibrary lib;
    // The same raster through its own source for a second renderer that
    // draws contours: each renderer keeps its own tiles, so frames of the
    // two can be taken turn about without rebuilding any.
    RasterSource contouredSource{heights};
    TGLTerrainRenderer* terrain;
    TGLTerrainRenderer* contoured;
    BruteForceTerrain* brute;
    Camera* cam;
    Dummy* target;
    MemoryViewer viewer{1280, 1024};
    World() {
        scene.materials = &lib;
        // the chart's terrain material: a relief-like texture, replace mode, no lighting
        LibMaterial* shader = lib.add("shader");
        QImage relief(kN, kN, QImage::Format_RGB32);
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x) {
                const int v = heights[size_t(y) * kN + size_t(x)];
                relief.setPixel(x, kN - 1 - y, qRgb(std::clamp(128 + v / 20, 0, 255), 140, std::clamp(200 + v / 40, 0, 255)));
            }
        shader->texture().setImage(relief);
        shader->texture().enabled = true;
        shader->texture().mode = TextureMode::Replace;
        shader->texture().minFilter = TextureFilter::Linear;
        shader->texture().scale = QVector3D(32.0f / kN, 32.0f / kN, 1);
        shader->material.ignoreLighting = true;
        auto orient = [](SceneObject* o) {
            o->setDirection({0, 1, 0});
            o->setUp({0, 0, 1});
            o->setScale({1, 1, kZScale});
        };
        auto makeTerrain = [&](const char* name, RasterSource& src) {
            TGLTerrainRenderer* t = scene.root().addNew<TGLTerrainRenderer>(name);
            orient(t);
            t->SetTileSize(32);
            t->SetTilesPerTexture(1.0f);
            t->QualityDistance = 100;
            t->MaxCLODTriangles = 250000;
            t->material().libMaterialName = "shader";
            t->MaterialLibrary = &lib;
            t->SetHeightDataSource(&src);
            t->WaterLevel = [] { return 0.0; };
            t->SetContourRed(0.1f);
            t->SetContourGreen(0.1f);
            t->SetContourBlue(0.1f);
            t->OnGetTerrainBounds = [](float& l, float& t, float& r, float& b) {
                l = 0, b = 0, r = kN - 1, t = kN - 1;
            };
            return t;
        };
        terrain = makeTerrain("terrain", source);
        contoured = makeTerrain("contoured", contouredSource);
        contoured->ContourInterval = 50;
        contoured->visible = false;
        brute = scene.root().addNew<BruteForceTerrain>(heights);
        orient(brute);
        brute->material().libMaterialName = "shader";
        brute->visible = false;
        target = scene.root().addNew<Dummy>("target");
        cam = scene.root().addNew<Camera>("cam");
        cam->target = target;
        cam->focalLength = 40;
        cam->depthOfView = 2500;
    }
    // Position i of a 48-step path: the boat runs north-east across the
    // seabed with the camera behind and above it.
    void place(int i) {
        const double t = double(i % 48) / 48.0;
        const double bx = 200 + 600 * t, by = 150 + 650 * t;
        auto at = [&](double x, double y, double h) {
            return terrain->localToAbsolute(QVector3D(float(x), float(y), float(h / 128)));
        };
        target->setPosition(at(bx, by, source.InterpolatedHeight(float(bx), float(by))));
        cam->setPosition(at(bx - 90, by - 110, 0) + QVector3D(0, 90, 0));
    }
};

World& world() {
    static World* w = new World;
    return *w;
}


enum Drawn { kBrute, kOff, kOn };

void show(World& w, Drawn d) {
    w.brute->visible = d == kBrute;
    w.terrain->visible = d == kOff;
    w.contoured->visible = d == kOn;
}

// The three ways of drawing the seabed taken turn about at each position of
// the path (the vertex buffer, the terrain without contours, with contours),
// each frame timed in process CPU time (the renderer's rasteriser threads
// included), so that a machine busy with other work weighs on all three
// alike. Manual time: the three frames together. "off_ms", "on_ms" and
// "brute_ms" are the mean frame times, "on_vs_off" and "off_vs_brute" their
// ratios.
void BM_Terrain_BruteOffOn(benchmark::State& state) {
    World& w = world();
    // one untimed pass over the path each way: tiles and buffers made
    for (Drawn d : {kBrute, kOff, kOn}) {
        show(w, d);
        for (int i = 0; i < 48; ++i) {
            w.place(i);
            w.viewer.draw(w.scene, *w.cam);
        }
    }
    int i = 0;
    double seconds[3] = {0, 0, 0};
    double tess[2] = {0, 0}, tiles[2] = {0, 0}, full[2] = {0, 0}, tris[3] = {0, 0, 0}, segs = 0;
    long long frames = 0;
    for (auto _ : state) {
        w.place(i++);
        double all = 0;
        for (Drawn d : {kBrute, kOff, kOn}) {
            show(w, d);
            RenderStats st;
            const double c0 = hx::bench::ProcessSeconds();
            w.viewer.draw(w.scene, *w.cam, &st);
            const double dt = hx::bench::ProcessSeconds() - c0;
            seconds[d] += dt;
            all += dt;
            tris[d] += double(st.triangles);
            if (d != kBrute) {
                const auto& ts = (d == kOn ? w.contoured : w.terrain)->LastStats();
                tess[d - 1] += ts.tessellationMs;
                tiles[d - 1] += ts.tiles;
                full[d - 1] += ts.fullResTiles;
                if (d == kOn)
                    segs += double(ts.contourSegments);
            }
        }
        state.SetIterationTime(all);
        ++frames;
    }
    show(w, kOff);
    const double n = double(std::max<long long>(1, frames));
    state.counters["brute_ms"] = seconds[kBrute] / n * 1e3;
    state.counters["off_ms"] = seconds[kOff] / n * 1e3;
    state.counters["on_ms"] = seconds[kOn] / n * 1e3;
    state.counters["on_vs_off"] = seconds[kOff] > 0 ? seconds[kOn] / seconds[kOff] : 0;
    state.counters["off_vs_brute"] = seconds[kBrute] > 0 ? seconds[kOff] / seconds[kBrute] : 0;
    state.counters["triangles_off"] = tris[kOff] / n;
    state.counters["triangles_brute"] = tris[kBrute] / n;
    state.counters["tessellation_ms"] = tess[0] / n;
    state.counters["tiles"] = tiles[0] / n;
    state.counters["fullres_tiles"] = full[0] / n;
    state.counters["contour_segments"] = segs / n;
}

BENCHMARK(BM_Terrain_BruteOffOn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(96);

} // namespace

int main(int argc, char** argv) {
    setDefaultGLFormat(0);
    QApplication app(argc, argv);
    // HX_BENCH_SHOTS=<folder>: pictures of one path position, both ways, to look at
    if (const QString dir = qEnvironmentVariable("HX_BENCH_SHOTS"); !dir.isEmpty()) {
        World& w = world();
        w.terrain->ContourInterval = 50;
        w.place(20);
        w.viewer.render(w.scene, *w.cam).save(dir + "/bench_terrain_contours.png");
        w.terrain->visible = false;
        w.brute->visible = true;
        w.viewer.render(w.scene, *w.cam).save(dir + "/bench_terrain_bruteforce.png");
        w.terrain->visible = true;
        w.brute->visible = false;
        w.terrain->ContourInterval = 0;
        w.source.MarkDirty();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
