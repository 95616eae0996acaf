#pragma once
// Latitude/longitude texts, UTM through PROJ, distances and bearings on the
// ellipsoid, integer micro-degrees for the database, and destination points.
#include <cstdint>
#include <string>

namespace hx {

// Degrees and minutes to degrees. A negative minutes value with 0 degrees
// marks south or west.
double DegMinToDegrees(double Degrees, double Minutes);
// DegText: the whole degrees; FracText: the digits after "." of Minutes / 60,
// at most 8.
void DegMinToDecimalParts(double Degrees, double Minutes, std::string& DegText, std::string& FracText);

// "N 57 30.0000"; "N/A" outside the range.
void LatLongToText(bool IsLatitude, std::string& Text, double Value);
// "57º 30.000'N"; "Bad Pos" outside the range.
void LatLongToDisplayText(bool IsLatitude, std::string& Text, double Value);
// Value rounded to 6 decimals, then whole degrees (signed when Signed) and the
// minutes "0.00". Signed and between -1 and 0: the minutes carry the sign.
void DegreesToDegMinText(bool Signed, std::string& DegText, std::string& MinText, double Value);
// As DegreesToDegMinText, the minutes rounded to 4 decimals.
void DegreesToDegMin(bool Signed, std::int32_t& Degrees, double& Minutes, double Value);

// UTM on WGS 84 through PROJ. Failures keep the PROJ error number and text,
// leave no projection set up, and print "error by init !" with the text.
void InitUtmProjection(int Zone, bool South);
void GetUtmZoneText(std::string& Text);  // "30 V"
int GetUtmZone();
int GetUtmErrorNumber();
std::string GetUtmErrorText();
// Northing (Northing true) or easting, "0.00". A Zone below 1 is taken from
// the longitude.
void LatLongToUtmText(bool Northing, int Zone, std::string& Text, double Lat, double Lon);
// Latitude or longitude in degrees, "0.0000".
void UtmToDegreesText(bool IsLatitude, bool South, int Zone, double Northing, double Easting,
                      std::string& Text);
void PositionToText(bool IsLatitude, bool UseUTM, int Zone, double Lat, double Lon, bool WithPrefix,
                    std::string& Text);

// Metres from point 1 to point 2, and the bearing in degrees at point 1
// (0 when the points coincide). Right across the 180th meridian.
double DistanceAndBearing(double& Bearing, double Lat1, double Lon1, double Lat2, double Lon2);
double DistanceBetween(double Lat1, double Lon1, double Lat2, double Lon2);
// Below 200 m "#,##0.0 m", else "#,###,##0.00 nm".
void NauticalDistanceText(std::string& Text, double Metres);
// Metric: below 1000 m "#,##0.0 m", else "#,###,##0.00 km"; otherwise nautical.
void DistanceText(bool Metric, std::string& Text, double Lat1, double Lon1, double Lat2, double Lon2);

// Micro-degrees: x 1000000, nearest, halves to even. The longitude of
// LatLongToMicro is taken 0 .. 360.
void LatLongToMicro(std::int32_t& MicroLat, std::int32_t& MicroLon, double Lat, double Lon);
std::int32_t DegreesToMicro(bool Wrap, double Value);
std::int32_t RoundMicroDegrees(double Value);
double MicroToDegrees(std::int32_t Micro, bool Unwrap);
void MicroToLatLongText(std::int32_t Micro, bool IsLongitude, std::string& Text);

// End point of the geodesic from (Lat1, Lon1) with the initial bearing and
// distance on WGS 84 (Vincenty's direct formula), rounded to 6 decimals.
// 0 on success; otherwise an error code and Lat2, Lon2 unchanged.
int DestinationPoint(std::int32_t Bearing, double& Lat2, double& Lon2, double Lat1, double Lon1,
                     double Distance);

}  // namespace hx
