// Marks, lines, groups and lakes: the module's writes and the rows of the
// lists the marks and lakes windows show.
#include "store/Marks.h"

#include <charconv>
#include <cmath>

#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "store/Q7TDataModule.h"

namespace hx {

// DeleteMark treats 100 to 103 as lines with node rows of their own, and the list query splits
// marks from lines at 100. A code without a case here, such as 5, shows as "Unknown".
std::string MarkTypeName(int32_t markType) {
  switch (markType) {
    case 1: return "Fish";
    case 2: return "Danger Sign";
    case 3: return "Sphere";
    case 4: return "Frustrum";
    case 6: return "Cone";
    case 7: return "Cube";
    case 100: return "Line";
    case 101: return "Boat Track";
    case 102: return "Net Track";
    case 103: return "Mooring Lines";
    default: return "Unknown";
  }
}

namespace {

// Shortest text of a single-precision column value ("-41.82484"), whatever
// the process locale.
std::string SingleText(double value) {
  // The narrowing to float matters. to_chars gives the fewest digits that read back to the same
  // value of the type it is given, so a double would bring out the rounding digits of the
  // single-precision column.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, float(value));
  return std::string(buf, res.ptr);
}

std::string Int(const fb::Value& v) { return IntToStr(v.AsInt64()); }

// The value for a key in the plot list; empty when there is none.
std::string GroupNameOf(const std::string& key) {
  // Keys are compared as text, so callers must make theirs with Int, as LoadGroupList does. The
  // first match wins.
  for (const auto& [k, name] : MarkGroupList)
    if (k == key) return name;
  return {};
}

// The order here is the order of ?P0 to ?P9 in UpdateMark's statement, with the key last; change
// both together. Positions go in as integer micro-degrees, and the text is cut to the 80
// characters of MLDESC.
fb::Params MarkParams(const TMarkRecord& m) {
  return {fb::Value::Int32(m.MarkType), fb::DateTime{m.MarkDate},    fb::Value::Int32(m.GroupId),
          fb::Value::Int32(DegreesToMicro(false, m.Lat)), fb::Value::Int32(DegreesToMicro(true, m.Lon)),
          fb::Value::Int32(m.Colour),  fb::Value::Int32(m.Locked),   Utf8Left(m.Text, 80),
          fb::Value::Int32(m.Height),  fb::Value::Int32(m.Key)};
}

}  // namespace

// Hands the record to the MarkValues overload. The key in the record has no effect on the insert:
// the database gives the new row its key, and that key is what comes back, or -1 on failure.
int32_t TQ7TDataModule::InsertMark(const TMarkRecord& mark) {
  MarkValues m;
  m.Key = mark.Key;
  m.MarkType = mark.MarkType;
  m.MarkDate = mark.MarkDate;
  m.GroupId = mark.GroupId;
  m.Lat = mark.Lat;
  m.Lon = mark.Lon;
  m.Height = mark.Height;
  m.Colour = mark.Colour;
  m.Locked = mark.Locked;
  m.Text = mark.Text;
  return InsertMark(m);
}

int32_t TQ7TDataModule::UpdateMark(const TMarkRecord& mark) {
  // Tested before the transaction starts, so a refused position leaves the database untouched.
  if (!ValidMarkPosition(mark.Lat, mark.Lon)) {
    LastError = "invalid position";
    return -1;
  }
  // The "returning" clause is what tells a stored change from a key that matched nothing, since an
  // update without a match is no error to the server.
  fb::RowSet rs;
  fb::Result r = MarkTransaction.Start();
  if (r)
    r = Run(MarkQuery,
            "update markline set MLType= ?P0, MLDate = ?P1, GRPID = ?P2, LAT = ?P3, LNG = ?P4,COLOUR =?P5, "
            "LOCKED=?P6, MLDESC =?P7, HEIGHT = ?P8 where mlKey = ?P9 returning mlKey",
            MarkParams(mark), &rs);
  if (r) r = MarkTransaction.Commit();
  if (!r) {
    MarkTransaction.Rollback();
    LastError = r.error;
    return -1;
  }
  // No row with the key: nothing was stored.
  if (rs.rows.empty() || rs.rows[0][0].IsNull()) {
    LastError = "no mark or line with key " + std::to_string(mark.Key);
    return -1;
  }
  return mark.Key;
}

bool TQ7TDataModule::DeleteMark(int32_t key, int32_t markType) {
  // Ends a transaction that an earlier call left open, so that the deletion starts on its own.
  if (!MarkTransaction.Commit()) MarkTransaction.Rollback();
  fb::Result r = MarkTransaction.Start();
  // Nodes first: LINENODES.LNFKEY may not become null.
  if (r && markType >= 100 && markType <= 103) {
    r = Run(MarkQuery, "Delete from linenodes where LNFKEY = ?P0", {fb::Value::Int32(key)});
    if (r) r = MarkTransaction.Commit();
  }
  // The mark row goes in a transaction of its own, after the commit that removed its nodes. For
  // types outside 100 to 103 the node step is passed over.
  if (r) r = MarkTransaction.Start();
  if (r) r = Run(MarkQuery, "Delete from markline where MLKEY = ?P0", {fb::Value::Int32(key)});
  // The commit is tried even when a step failed. Its own error is reported only if the steps went
  // well, so LastError names the first cause.
  fb::Result c = MarkTransaction.Commit();
  if (!c) MarkTransaction.Rollback();
  if (r && !c) r = c;
  if (!r) {
    LastError = "Error in DataModule.DeleteMark. Error=" + r.error;
    return false;
  }
  return true;
}

bool TQ7TDataModule::DeleteLake(int32_t lakeId) {
  if (!MarkTransaction.Commit()) MarkTransaction.Rollback();
  fb::Result r = MarkTransaction.Start();
  if (r) r = Run(MarkQuery, "Delete from lakes where lakeid = ?P0", {fb::Value::Int32(lakeId)});
  fb::Result c = MarkTransaction.Commit();
  if (!c) MarkTransaction.Rollback();
  if (r && !c) r = c;
  if (!r) {
    LastError = "Error in DataModule.DeleteLake. Error=" + r.error;
    return false;
  }
  return true;
}

// The common read path of the group, mark and lake lists. Rows reach onRow as they are fetched, so
// when a later fetch fails the caller's list keeps the rows added so far although the result is
// false.
bool TQ7TDataModule::ReadRows(const std::string& sql, const fb::Params& params,
                              const std::function<bool(const fb::Row&)>& onRow) {
  if (!AdhocTrans.Commit()) AdhocTrans.Rollback();
  fb::Result r = AdhocTrans.Start();
  if (r) r = AdhocQuery.Prepare(sql);
  if (r) r = AdhocQuery.Query(params, onRow);
  if (r) r = AdhocTrans.Commit();
  if (!r) {
    AdhocTrans.Rollback();
    LastError = r.error;
    return false;
  }
  return true;
}

bool TQ7TDataModule::LoadGroupList() {
  // Cleared before connecting: after a failure no names of an earlier load remain, and the mark
  // list then shows empty group names.
  MarkGroupList.clear();
  if (!Connect()) return false;
  return ReadRows("Select * from mlgroup", {}, [&](const fb::Row& row) {
    MarkGroupList.emplace_back(Int(row["GRPKEY"]), row["GRPDESC"].AsString());
    return true;
  });
}

bool TQ7TDataModule::FillMarkLineList(TListRows& list, bool marks, int32_t kind) {
  list.clear();
  if (!Connect()) return false;
  std::string sql;
  // Kind 0 takes everything on one side of 100, chosen by marks. Kinds 3 and 4 are listed
  // together. For other kinds marks plays no part and the type must match exactly, so 101 lists
  // boat tracks only.
  if (kind == 0 && marks)
    sql = "Select * from markline where MLTYPE < 100 order by grpid, lat";
  else if (kind == 0)
    sql = "Select * from markline where MLTYPE > 99 order by grpid, lat";
  else if (kind == 3 || kind == 4)
    sql = "Select * from markline where MLTYPE = 3 or MLTYPE = 4 order by grpid, lat";
  else
    sql = "Select * from markline where MLTYPE = ?P0 order by grpid, lat";

  const bool utm = HalvorixRecord.UseUTM != 0;
  const int zone = HalvorixRecord.AlwaysUTMZone;
  // A parameter is passed only for the one statement that has a place for it; the fixed statements
  // get an empty list.
  return ReadRows(sql, sql.find("?P0") != std::string::npos ? fb::Params{fb::Value::Int32(kind)} : fb::Params{},
                  [&](const fb::Row& row) {
    const int32_t type = row["MLTYPE"].AsInt();
    // Rows with a type of zero or less are left out; returning true keeps the reading going.
    if (type <= 0) return true;
    const int32_t latMicro = row["LAT"].AsInt();
    const int32_t lngMicro = row["LNG"].AsInt();
    const double lat = MicroToDegrees(latMicro, false);
    const double lon = MicroToDegrees(lngMicro, true);
    TListItem item;
    item.Caption = "N";
    // In the latitude/longitude form zoneText stays empty but still takes its place, so the
    // columns after it do not shift.
    std::string a, b, zoneText;
    if (utm) {
      PositionToText(true, true, zone, lat, lon, false, a);
      PositionToText(false, true, zone, lat, lon, false, b);
      GetUtmZoneText(zoneText);
    } else {
      MicroToLatLongText(latMicro, false, a);
      MicroToLatLongText(lngMicro, true, b);
    }
    const fb::Value& date = row["MLDATE"];
    const fb::Value& group = row["GRPID"];
    // The order is the column order. The last four entries repeat type, key and position in plain
    // numeric form, independent of the chosen display format.
    item.SubItems = {a,
                     b,
                     zoneText,
                     ColourName(row["COLOUR"].AsInt()),
                     MarkTypeName(type),
                     group.IsNull() ? std::string() : GroupNameOf(Int(group)),
                     row["MLDESC"].AsString(),
                     date.IsNull() ? std::string() : DateTimeToStr(date.AsDateTime()),
                     IntToStr(type),
                     Int(row["MLKEY"]),
                     FormatFloat("0.000000", lat),
                     FormatFloat("0.000000", lon)};
    list.push_back(std::move(item));
    return true;
  });
}

bool TQ7TDataModule::FillLakeList(TListRows& list) {
  list.clear();
  if (!Connect()) return false;
  return ReadRows("Select * from Lakes", {}, [&](const fb::Row& row) {
    const double lat = row["LAT"].AsDouble();
    const double lon = row["LNG"].AsDouble();
    TListItem item;
    item.Caption = row["LAKEDESC"].AsString();
    std::string latText, lonText;
    // The flag is true for latitude here, while MicroToDegrees and MicroToLatLongText above take
    // true for longitude.
    LatLongToDisplayText(true, latText, lat);
    LatLongToDisplayText(false, lonText, lon);
    // Altitude is stored with its sign reversed: the first lake's -625 is listed as 625. Lake
    // positions are held in degrees, not in micro-degrees as marks are.
    item.SubItems = {IntToStr(-row["ALTITUDE"].AsInt64()), latText, lonText, Int(row["LAKEID"]), SingleText(lat),
                     SingleText(lon)};
    list.push_back(std::move(item));
    return true;
  });
}

}  // namespace hx
