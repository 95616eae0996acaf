// Reading a 2 x 2 degree area of a 15-second, 2-byte raw elevation grid
// (480 x 480 samples): TRawBinFile::ReadArea beside a plain loop over the same
// bytes (what the disk and the page cache allow) and one read per sample.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/testsupport/TempPrefix.h"
#include "store/RawBinFile.h"

namespace {

constexpr int kCells = 240;            // per degree
constexpr int kSide = 5 * kCells + 1;  // 5 x 5 degrees
constexpr double kWest = 1.0, kNorth = 45.0;
// The area: 2 x 2 degrees inside the file, on grid nodes.
constexpr double aWest = 2.0, aEast = 4.0, aNorth = 44.0, aSouth = 42.0;
constexpr int kRow0 = 1 * kCells, kCol0 = 1 * kCells, kRowsRead = 2 * kCells, kColsRead = 2 * kCells;

struct Grid {
  hx::testing::TempPrefix prefix;
  std::string path;
  Grid() {
    path = prefix.path() + "/N045E001015005005LLMI.pe12";
    std::vector<int16_t> row(kSide);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) row[c] = static_cast<int16_t>((r * 7 + c * 13) % 3000 - 500);
      std::fwrite(row.data(), 2, row.size(), f);
    }
    std::fclose(f);
  }
};

Grid& TheGrid() {
  static Grid g;
  return g;
}

void BM_ReadArea(benchmark::State& state) {
  const std::string& path = TheGrid().path;
  hx::TRawBinFile f;
  std::vector<hx::TRawBinPoint> pts;
  pts.reserve(kRowsRead * kColsRead);
  for (auto _ : state) {
    pts.clear();
    int32_t count = 0;
    f.ReadArea(path, pts, aWest, aEast, aSouth, aNorth, 2, count);
    benchmark::DoNotOptimize(pts.data());
    if (pts.size() != size_t(kRowsRead) * kColsRead) state.SkipWithError("wrong sample count");
  }
  state.SetItemsProcessed(state.iterations() * kRowsRead * kColsRead);
}
BENCHMARK(BM_ReadArea)->Unit(benchmark::kMillisecond);

// The same bytes, a row at a time, summed: the I/O limit.
void BM_PlainRowLoop(benchmark::State& state) {
  const int fd = ::open(TheGrid().path.c_str(), O_RDONLY);
  std::vector<int16_t> row(kColsRead);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int r = kRow0; r < kRow0 + kRowsRead; ++r) {
      if (::pread(fd, row.data(), kColsRead * 2, (int64_t(r) * kSide + kCol0) * 2) != kColsRead * 2) {
        state.SkipWithError("short read");
        break;
      }
      for (int16_t v : row) sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kRowsRead * kColsRead);
}
BENCHMARK(BM_PlainRowLoop)->Unit(benchmark::kMillisecond);

// One seek and read per sample.
void BM_ReadPerSample(benchmark::State& state) {
  const int fd = ::open(TheGrid().path.c_str(), O_RDONLY);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int r = kRow0; r < kRow0 + kRowsRead; ++r) {
      for (int c = kCol0; c < kCol0 + kColsRead; ++c) {
        int16_t v = 0;
        ::lseek(fd, (int64_t(r) * kSide + c) * 2, SEEK_SET);
        if (::read(fd, &v, 2) != 2) state.SkipWithError("short read");
        sum += v;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kRowsRead * kColsRead);
}
BENCHMARK(BM_ReadPerSample)->Unit(benchmark::kMillisecond);

}  // namespace
