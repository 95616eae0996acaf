#pragma once
// A height source over an analytic seabed: a round basin and an island, on
// an N x N raster window starting at cell (0, 0). Heights in raster units.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenegraph/HeightData.h"

namespace hx::scene::testing {

struct Basin {
    double cx = 96, cy = 128, radius = 80, depth = -1000, rim = -200;
    double ix = 200, iy = 128, islandRadius = 30, islandTop = 300;
    double operator()(double x, double y) const {
        double h = rim;
        const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (radius * radius);
        if (r2 < 1)
            h = rim + (depth - rim) * (1 - r2);
        const double d2 = ((x - ix) * (x - ix) + (y - iy) * (y - iy)) / (islandRadius * islandRadius);
        if (d2 < 1)
            h = std::max(h, rim + (islandTop - rim) * (1 - d2));
        return h;
    }
};

class BasinSource : public sg::THeightDataSource {
public:
    explicit BasinSource(int n, Basin b = {}) : basin(b), n_(n), raster_(size_t(n) * size_t(n)) {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                raster_[size_t(y) * size_t(n) + size_t(x)] = int16_t(std::lround(basin(x, y)));
    }
    int N() const { return n_; }
    Basin basin;
    std::atomic<int> tilesAsked{0};
    std::atomic<bool> ready{true};
    // A read outside the raster is a fault of the fixture, not garbage.
    int16_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= n_ || y >= n_)
            throw std::out_of_range("BasinSource::at(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        return raster_[size_t(y) * size_t(n_) + size_t(x)];
    }

    // The same triangle interpolation as the chart's source. The cell is
    // clamped as an integer: n - 2 + 0.999999 rounds to n - 1 in a float.
    float InterpolatedHeight(float x, float y) override {
        const float rx = std::clamp(x, 0.0f, float(n_ - 1)), ry = std::clamp(y, 0.0f, float(n_ - 1));
        const int ix = std::min(int(rx), n_ - 2), iy = std::min(int(ry), n_ - 2);
        const float fx = rx - float(ix), fy = ry - float(iy);
        if (fx + fy <= 1)
            return at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx + (at(ix, iy + 1) - at(ix, iy)) * fy;
        return at(ix + 1, iy + 1) + (at(ix, iy + 1) - at(ix + 1, iy + 1)) * (1 - fx) +
               (at(ix + 1, iy) - at(ix + 1, iy + 1)) * (1 - fy);
    }

protected:
    void StartPreparingData(sg::THeightData* tile) override {
        ++tilesAsked;
        const int x0 = tile->XLeft(), y0 = tile->YTop(), s = tile->Size();
        if (x0 < 0 || y0 < 0 || x0 + s - 1 > n_ - 1 || y0 + s - 1 > n_ - 1) {
            tile->SetDataState(sg::THeightDataState::None);
            return;
        }
        tile->Allocate(sg::THeightDataType::SmallInt);
        for (int i = 0; i < s; ++i) {
            int16_t* row = tile->SmallIntRow(i);
            for (int j = 0; j < s; ++j)
                row[j] = at(x0 + j, y0 + i);
        }
        sg::THeightDataSource::StartPreparingData(tile);
    }

private:
    int n_;
    std::vector<int16_t> raster_;
};

} // namespace hx::scene::testing
