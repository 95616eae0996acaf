#pragma once
// Sphere projections of the suite: Mercator for drawing, the cylindrical
// equal-area projection whose metres feed the cell keys, and TMerc, a map
// window in Mercator with pixel conversions. Angles in degrees, x and y in
// metres on the sphere.
#include <atomic>
#include <string>

namespace hx {

// Sphere radius: half the circumference is 20000000.001 m.
inline constexpr double R = 6366197.724;
inline constexpr double CentralMeridian = 0.0;

// Longitudes run 0 .. 360 when set (false at start-up).
extern std::atomic<bool> Longitudes0To360;

void SetLongitudes0To360(bool flag);

// In 0 .. 360 mode a negative value gets 360 added; otherwise a value above
// 180 gets 360 subtracted.
double NormaliseLongitude(double Lon);

void LatLongToMerc(double& X, double& Y, double Lat, double Lon);
void MercToLatLong(double& Lat, double& Lon, double X, double Y);
// x takes the longitude 0 .. 360 whatever the mode; y = R sin(lat).
void LatLongToEqualArea(double& X, double& Y, double Lat, double Lon);
void EqualAreaToLatLong(double& Lat, double& Lon, double X, double Y);
void EqualAreaToMerc(double& MercX, double& MercY, double X, double Y);
void MercToEqualArea(double& X, double& Y, double MercX, double MercY);

// "04149.490,N": whole degrees "000", minutes "00.000", comma, hemisphere.
void DegreesToNmeaText(bool IsLatitude, std::string& Text, double Value);

// A map window in Mercator: longitudes west..east, latitudes south..north,
// drawn on Width x Height pixels.
class TMerc {
 public:
  TMerc(int Width, double West, double East, double South, double North, int Height);

  void SetBounds(double West, double East, double South, double North);
  void SetViewSize(int Width, int Height);
  void GetBounds(double& West, double& East, double& South, double& North) const;
  void ResetBounds();

  int LatToPixelY(double Lat) const;
  int LongToPixelX(double Lon) const;
  double PixelYToLat(double Y) const;
  double PixelXToLong(double X) const;
  void PixelToMerc(double X, double Y, double& MercX, double& MercY) const;

 private:
  void Derive();

  double west_, east_, south_, north_;
  double initWest_, initEast_, initSouth_, initNorth_;
  int width_, height_;
  double mercNorth_ = 0, mercSouth_ = 0, mercSpan_ = 0;  // in units of R
  double lonSpan_ = 0;
  double westMetres_ = 0, widthMetres_ = 0;
};

}  // namespace hx
