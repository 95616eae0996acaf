// hxsurveycheck --ship: prints the ship record's position and depth.
// hxsurveycheck DATABASE: how well the depth cells of a database match the
// seabed of the survey recording that scripts/run.sh plays. Every cell whose
// centre lies in the survey's box is compared with the seabed function at
// that centre. Prints the counts; exits 0 when at least 20 cells lie in the
// box and nine in ten of them are within 3 m of the seabed (a cell averages
// soundings over its width, and the tide, when subtracted, moves it too).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ShipData.h"
#include "logger/tools/SimTracks.h"
#include "store/CellRangeReader.h"
#include "store/FbClient.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"
#include "store/SuiteGeometry.h"

int main(int argc, char** argv) {
  using namespace hx;
  if (argc != 2) {
    std::fprintf(stderr, "usage: hxsurveycheck DATABASE | --ship\n");
    return 2;
  }
  if (std::string(argv[1]) == "--ship") {
    TShipData ship;
    TDataRec rec;
    if (!ship.ReadDataRec(rec)) {
      std::fprintf(stderr, "hxsurveycheck: no ship record\n");
      return 1;
    }
    std::printf("%.6f %.6f %.2f\n", rec.Latitude, rec.Longitude, rec.Depth);
    return 0;
  }
  std::string error;
  if (!fb::PrepareFirebird(&error)) {
    std::fprintf(stderr, "hxsurveycheck: %s\n", error.c_str());
    return 2;
  }
  fb::Attachment att;
  att.SetPath(argv[1]);
  fb::Result r = att.Connect();
  std::vector<std::string> tables;
  if (r.ok) r = att.UserTables(tables);
  if (!r.ok) {
    std::fprintf(stderr, "hxsurveycheck: %s\n", r.error.c_str());
    return 2;
  }
  att.Disconnect();

  const OldMarkGeometry geometry = store::SuiteOldMarkGeometry();
  TCellRangeReader reader(argv[1], {}, 1);
  int inBox = 0, close = 0, cells = 0;
  double worst = 0;
  for (const std::string& t : tables) {
    if (t.size() < 6 || t.compare(0, 4, "BATH") != 0) continue;
    const char letter = t[4];
    if (letter != 'I' && letter != 'Y') continue;
    const int level = letter == 'I' ? 15 : 9;
    const double factor = letter == 'I' ? 10.0 : 1.0;
    const int64_t table = std::stoll(t.substr(5));
    const bool ok = reader.ReadDepthCells(t, INT32_MIN, INT32_MAX, [&](int32_t pcode, int16_t depth, int16_t) {
      ++cells;
      double x = 0, y = 0, lat = 0, lon = 0;
      if (!geometry.CellCentreIn(level, table, pcode, x, y)) return;
      geometry.EqualAreaToLatLong(x, y, lat, lon);
      if (lon > 180) lon -= 360;
      if (std::getenv("HX_SURVEYCHECK_TRACE")) std::printf("%s %d %.6f %.6f %d\n", t.c_str(), pcode, lat, lon, depth);
      double ex = 0, ey = 0;
      simtracks::ToLocal(lat, lon, simtracks::kSurveyLat, simtracks::kSurveyLon, ex, ey);
      if (std::fabs(ex) > 600 || std::fabs(ey) > 450) return;
      ++inBox;
      const double diff = std::fabs(std::fabs(depth / factor) - simtracks::SurveyDepth(lat, lon));
      worst = std::max(worst, diff);
      if (diff <= 3.0) ++close;
    });
    if (!ok) {
      std::fprintf(stderr, "hxsurveycheck: %s\n", reader.LastError.c_str());
      return 2;
    }
  }
  double lo = 0, hi = 0;
  simtracks::SurveyDepthRange(lo, hi);
  std::printf("cells %d, in the survey box %d, within 3 m of the seabed %d, largest difference %.2f m (seabed %.1f to %.1f m)\n",
              cells, inBox, close, worst, lo, hi);
  return inBox >= 20 && close * 10 >= inBox * 9 ? 0 : 1;
}
