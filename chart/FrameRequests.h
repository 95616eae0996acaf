#pragma once
// What the areas of the chart window ask of the frame loop's next pass. Any
// area raises a request; the pass takes each at its own step, in the order
// below (a take answers whether it was raised and clears it), so a request is
// cleared in one place only. The one exception is the rescale, which the
// one-second supervision tick takes, as the boat and marks are sized at most
// once a second.

namespace hx::chart {

enum class TFrameRequest : unsigned {
  Height,      // a new raster or re-grid: the terrain, legend and map take it
  Contours,    // new contour lines
  OrbitEnded,  // a mouse orbit ended: the boat sits on the terrain, lines, plots and marks refresh
  Recentre,    // centre the sky on the boat once the raster around it is loaded
  View,        // draw the view again (position, model depth, net)
  Camera,      // the camera moved: the view is redrawn and the service level checked
  Rescale,     // size the boat, net and marks for the camera's distance (the supervision tick takes it)
};

class TFrameRequests {
 public:
  void Raise(TFrameRequest r) { bits_ |= Bit(r); }
  bool Raised(TFrameRequest r) const { return (bits_ & Bit(r)) != 0; }
  // The taker's, at its step: whether the request was raised; it is cleared.
  bool Take(TFrameRequest r) {
    const bool raised = Raised(r);
    bits_ &= ~Bit(r);
    return raised;
  }
  // Takes back what was asked before the taker saw it: "Follow Boat"
  // switched off withdraws the re-centre and the camera's follow, and the
  // window starts with no rescale asked.
  void Withdraw(TFrameRequest r) { bits_ &= ~Bit(r); }

 private:
  static unsigned Bit(TFrameRequest r) { return 1u << unsigned(r); }
  unsigned bits_ = 0;
};

}  // namespace hx::chart
