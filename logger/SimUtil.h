#pragma once
// The virtual simulator's track: a square spiral around a start point in
// steps of 0.0001 degree, legs of 5, 5, 10, 10, 15, 15, ... steps heading
// north, west, south and east, with the quadrant the boat is in.
namespace hx {

struct SquareSpiral {
  double latitude = 0;
  double longitude = 0;
  int direction = 1;  // 1 north, 2 west, 3 south, 4 east
  int count = 0;      // steps taken in the current leg
  int leg = 5;        // steps of the current leg
  double step = 0.0001;

  void Reset(double lat, double lon);
  // One step; returns the quadrant (1..4).
  int Step();
};

// The module-wide spiral of the controlled simulator.
void ResetSquareSpiral(double latitude, double longitude);
void StepSquareSpiral(double& latitude, double& longitude, int& quadrant);

}  // namespace hx
