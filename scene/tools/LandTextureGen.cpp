// Writes the suite's own land textures (sand, grass, rock and snow in two
// sets), the detail map and the sea texture as JPEG files into the folder
// given: value noise over a few octaves from a fixed seed, coloured per
// material, so every build makes the same images. Usage: hxlandtexgen <folder>
#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/gui/Jpeg.h"

namespace {

// Tileable value noise: the lattice wraps at `period` so the texture repeats
// without a seam, as the land colouring wraps its lookups.
double Lattice(int x, int y, int period, uint32_t seed) {
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  uint32_t h = seed ^ (uint32_t(x) * 374761393u) ^ (uint32_t(y) * 668265263u);
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double Noise(double x, double y, int period, uint32_t seed) {
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Lattice(x0, y0, period, seed), b = Lattice(x0 + 1, y0, period, seed);
  const double c = Lattice(x0, y0 + 1, period, seed), d = Lattice(x0 + 1, y0 + 1, period, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double Fractal(int px, int py, int size, int baseCells, uint32_t seed) {
  double v = 0, amp = 0.5, total = 0;
  for (int o = 0, cells = baseCells; o < 5; ++o, cells *= 2, amp *= 0.5) {
    v += amp * Noise(double(px) * cells / size, double(py) * cells / size, cells, seed + uint32_t(o) * 101u);
    total += amp;
  }
  return v / total;
}

struct Material {
  const char* file;
  int r0, g0, b0;  // dark
  int r1, g1, b1;  // light
  int cells;       // coarseness
  uint32_t seed;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: hxlandtexgen <folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const Material materials[] = {
      {"sand2A.jpg", 176, 156, 112, 232, 214, 168, 8, 11},  {"grass1A.jpg", 58, 92, 34, 118, 150, 66, 6, 23},
      {"grass1B.jpg", 46, 78, 30, 96, 128, 54, 4, 37},      {"grass2B.jpg", 70, 96, 40, 140, 150, 84, 5, 41},
      {"rock1C.jpg", 84, 80, 74, 150, 144, 132, 4, 53},     {"rock2C.jpg", 96, 86, 72, 168, 152, 128, 5, 59},
      {"rock2D.jpg", 70, 68, 66, 132, 130, 126, 3, 67},     {"snow1D.jpg", 200, 206, 214, 250, 252, 255, 4, 71},
      // The terrain's detail map (near white: it modulates the colours
      // under it) and the sea surface.
      {"detailmap.jpg", 196, 196, 196, 255, 255, 255, 16, 83}, {"sea1.jpg", 24, 78, 128, 70, 128, 178, 6, 89},
  };
  const int size = 256;
  for (const Material& m : materials) {
    QImage img(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const double t = Fractal(x, y, size, m.cells, m.seed);
        img.setPixel(x, y, qRgb(int(m.r0 + (m.r1 - m.r0) * t), int(m.g0 + (m.g1 - m.g0) * t),
                                int(m.b0 + (m.b1 - m.b0) * t)));
      }
    QString error;
    if (!hx::writeJpeg(img, folder + "/" + m.file, 90, &error)) {
      std::fprintf(stderr, "hxlandtexgen: %s\n", error.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
