/*
 * Moves a simulated position along a growing square, one fixed step per call, and reports the
 * quadrant. Reset restores the first leg, and Step advances it. The two free functions do the same
 * on one shared instance, so callers of StepSquareSpiral all push the same track forward.
 */
#include "logger/SimUtil.h"

namespace hx {

void SquareSpiral::Reset(double lat, double lon) {
  latitude = lat;
  longitude = lon;
  direction = 1;
  count = 0;
  leg = 5;
  step = 0.0001;
}

int SquareSpiral::Step() {
  ++count;
  const double n = count;
  const double L = leg;
  int quadrant = 1;
  switch (direction) {
    case 1:
      latitude += step;
      quadrant = n >= L / 3 ? 1 : 4;
      break;
    case 2:
      longitude -= step;
      quadrant = n >= L / 3 ? 2 : 1;
      break;
    case 3:
      latitude -= step;
      // South and east legs run evenly across the start point, so half the leg is the crossing: a
      // south leg of 20 starts 10 steps north, and step 10 already counts as quadrant 3.
      quadrant = n >= L / 2 ? 3 : 2;
      break;
    default:
      longitude += step;
      quadrant = n >= L / 2 ? 4 : 3;
      break;
  }
  // The leg grows only after west and east, which keeps legs in equal pairs.
  if (count == leg) {
    count = 0;
    if (direction == 2 || direction == 4) leg += 5;
    direction = direction == 4 ? 1 : direction + 1;
  }
  return quadrant;
}

namespace {
SquareSpiral g_spiral;
}

void ResetSquareSpiral(double latitude, double longitude) { g_spiral.Reset(latitude, longitude); }

void StepSquareSpiral(double& latitude, double& longitude, int& quadrant) {
  quadrant = g_spiral.Step();
  latitude = g_spiral.latitude;
  longitude = g_spiral.longitude;
}

}  // namespace hx
