/*
 * Builds the Firebird SQL texts that create the cell tables and the procedures that fold samples
 * into them; nothing is run here. A procedure names its table's columns and types, so the two
 * texts must change together. Each PCODE has one row with a running mean and the sample count
 * behind it. The procedures insert that row at the first sample, then average, replace or keep it
 * by the sign of ICOUNT and, in the UPDATE2 forms, by UMODE.
 */
#include "store/CellProcedures.h"

namespace hx::store {

std::string QuoteIdent(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    // An undoubled quote would end the identifier early, so A"B becomes "A""B". Firebird compares
    // quoted identifiers by case, so the name must match the stored one exactly.
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// DEPTH is NOT NULL, so a NULL CURDEPTH in the depth procedures can only mean that the cell has no
// row yet. The primary key keeps their SELECT ... INTO to a single row; more than one would raise
// an error.
std::string DepthTableSql(const std::string& table) {
  return "CREATE TABLE " + QuoteIdent(table) +
         " (PCODE INTEGER NOT NULL, DEPTH SMALLINT NOT NULL, ICOUNT SMALLINT, PRIMARY KEY (PCODE))";
}

std::string RHTableSql(const std::string& table) {
  return "CREATE TABLE " + QuoteIdent(table) +
         " (PCODE INTEGER NOT NULL, ROUGH SMALLINT DEFAULT 0, HARD SMALLINT DEFAULT 0, ICOUNT SMALLINT, "
         "PRIMARY KEY (PCODE))";
}

// A missing row is inserted whatever UMODE is. On an existing row UMODE 2 changes nothing, and
// UMODE 1 stores DEPTH with a count of 1, even over a count of 32767. Otherwise a negative ICOUNT
// replaces the depth (-5 stores DEPTH with count 5) and zero or more averages; both leave a row at
// 32767 untouched.
std::string DepthProcedureSql(const std::string& verb, const std::string& table, bool inshore) {
  const std::string t = QuoteIdent(table);
  // The test is strict, so a difference of exactly the limit is still averaged. With 50 stored
  // from 4 samples, one sample of 60 gives (50 * 4 + 60) / 5 = 52. One of 90 is 40 away: under
  // limit 30 the depth stays 50 though the count still goes to 5, under limit 100 it becomes 58.
  const std::string limit = inshore ? "100" : "30";
  // NEWCOUNT is INTEGER because two SMALLINT counts can add up past 32767: 32760 + 10 = 32770 is
  // stored as 32766, so averaging cannot turn a row into a fixed one.
  return verb + " PROCEDURE " + QuoteIdent("UPDATE2_" + table) +
         " (PCODE INTEGER, DEPTH SMALLINT, ICOUNT SMALLINT, UMODE SMALLINT)\n"
         "AS\n"
         "DECLARE VARIABLE CURDEPTH SMALLINT;\n"
         "DECLARE VARIABLE CURCOUNT SMALLINT;\n"
         "DECLARE VARIABLE NEWCOUNT INTEGER;\n"
         "DECLARE VARIABLE NEWDEPTH FLOAT;\n"
         "DECLARE VARIABLE XDEPTH SMALLINT;\n"
         "BEGIN\n"
         "  CURDEPTH = NULL;\n"
         "  SELECT DEPTH, ICOUNT FROM " + t + " WHERE PCODE = :PCODE WITH LOCK INTO :CURDEPTH, :CURCOUNT;\n"
         "  IF (CURDEPTH IS NULL) THEN\n"
         "  BEGIN\n"
         "    IF (ICOUNT < 0) THEN ICOUNT = -ICOUNT;\n"
         "    INSERT INTO " + t + " (PCODE, DEPTH, ICOUNT) VALUES (:PCODE, :DEPTH, :ICOUNT);\n"
         "    EXIT;\n"
         "  END\n"
         "  IF (UMODE = 2) THEN EXIT;\n"
         "  IF (UMODE = 1) THEN ICOUNT = -1;\n"
         "  IF (ICOUNT < 0) THEN\n"
         "  BEGIN\n"
         "    ICOUNT = -ICOUNT;\n"
         "    XDEPTH = DEPTH;\n"
         "  END\n"
         "  ELSE\n"
         "  BEGIN\n"
         "    IF (CURCOUNT < 0) THEN CURCOUNT = -CURCOUNT;\n"
         "    NEWDEPTH = ABS(CURDEPTH - DEPTH);\n"
         "    NEWCOUNT = CURCOUNT + ICOUNT;\n"
         "    IF (NEWCOUNT = 0) THEN\n"
         "      NEWDEPTH = CURDEPTH;\n"
         "    ELSE IF (CURCOUNT > 1 AND NEWDEPTH > " + limit + ") THEN\n"
         "      NEWDEPTH = CURDEPTH;\n"
         "    ELSE\n"
         "      NEWDEPTH = (CURDEPTH * CURCOUNT + DEPTH * ICOUNT) / NEWCOUNT;\n"
         "    IF (CURCOUNT = 32767) THEN\n"
         "      ICOUNT = 32767;\n"
         "    ELSE IF (NEWCOUNT > 32766) THEN\n"
         "      ICOUNT = 32766;\n"
         "    ELSE\n"
         "      ICOUNT = NEWCOUNT;\n"
         "    XDEPTH = NEWDEPTH;\n"
         "  END\n"
         "  IF (UMODE = 1) THEN\n"
         "    UPDATE " + t + " SET DEPTH = :XDEPTH, ICOUNT = :ICOUNT WHERE PCODE = :PCODE;\n"
         "  ELSE IF (CURCOUNT < 32767) THEN\n"
         "    UPDATE " + t + " SET DEPTH = :XDEPTH, ICOUNT = :ICOUNT WHERE PCODE = :PCODE;\n"
         "END";
}

// ROUGH and HARD are tested and averaged apart, each with a limit of 10, but share one count. With
// 40 and 60 stored from 3 samples, one sample of 44 and 80 gives roughness (40 * 3 + 44) / 4 = 41,
// keeps hardness at 60 and sets the count to 4. UTYPE 1 writes only ROUGH, 2 only HARD, other
// values both; an insert stores both regardless. Unlike the depth form, UMODE 1 leaves a row at
// 32767 alone.
std::string RHProcedureSql(const std::string& verb, const std::string& table) {
  const std::string t = QuoteIdent(table);
  return verb + " PROCEDURE " + QuoteIdent("UPDATE2_" + table) +
         " (PCODE INTEGER, ROUGH SMALLINT, HARD SMALLINT, ICOUNT SMALLINT, UMODE SMALLINT, UTYPE SMALLINT)\n"
         "AS\n"
         "DECLARE VARIABLE CURROUGH SMALLINT;\n"
         "DECLARE VARIABLE CURHARD SMALLINT;\n"
         "DECLARE VARIABLE CURCOUNT SMALLINT;\n"
         "DECLARE VARIABLE NEWCOUNT INTEGER;\n"
         "DECLARE VARIABLE NEWROUGH FLOAT;\n"
         "DECLARE VARIABLE NEWHARD FLOAT;\n"
         "DECLARE VARIABLE XROUGH SMALLINT;\n"
         "DECLARE VARIABLE XHARD SMALLINT;\n"
         "BEGIN\n"
         "  CURROUGH = NULL;\n"
         "  SELECT ROUGH, HARD, ICOUNT FROM " + t + " WHERE PCODE = :PCODE WITH LOCK INTO :CURROUGH, :CURHARD, :CURCOUNT;\n"
         "  IF (CURROUGH IS NULL) THEN\n"
         "  BEGIN\n"
         "    IF (ICOUNT < 0) THEN ICOUNT = -ICOUNT;\n"
         "    INSERT INTO " + t + " (PCODE, ROUGH, HARD, ICOUNT) VALUES (:PCODE, :ROUGH, :HARD, :ICOUNT);\n"
         "    EXIT;\n"
         "  END\n"
         "  IF (UMODE = 2) THEN EXIT;\n"
         "  IF (UMODE = 1) THEN ICOUNT = -1;\n"
         "  IF (ICOUNT < 0) THEN\n"
         "  BEGIN\n"
         "    ICOUNT = -ICOUNT;\n"
         "    XROUGH = ROUGH;\n"
         "    XHARD = HARD;\n"
         "  END\n"
         "  ELSE\n"
         "  BEGIN\n"
         "    NEWCOUNT = CURCOUNT + ICOUNT;\n"
         "    NEWROUGH = ABS(CURROUGH - ROUGH);\n"
         "    IF (NEWCOUNT = 0) THEN\n"
         "      NEWROUGH = CURROUGH;\n"
         "    ELSE IF (CURCOUNT > 1 AND NEWROUGH > 10) THEN\n"
         "      NEWROUGH = CURROUGH;\n"
         "    ELSE\n"
         "      NEWROUGH = (CURROUGH * CURCOUNT + ROUGH * ICOUNT) / NEWCOUNT;\n"
         "    NEWHARD = ABS(CURHARD - HARD);\n"
         "    IF (NEWCOUNT = 0) THEN\n"
         "      NEWHARD = CURHARD;\n"
         "    ELSE IF (CURCOUNT > 1 AND NEWHARD > 10) THEN\n"
         "      NEWHARD = CURHARD;\n"
         "    ELSE\n"
         "      NEWHARD = (CURHARD * CURCOUNT + HARD * ICOUNT) / NEWCOUNT;\n"
         "    IF (CURCOUNT = 32767) THEN\n"
         "      ICOUNT = 32767;\n"
         "    ELSE IF (NEWCOUNT > 32766) THEN\n"
         "      ICOUNT = 32766;\n"
         "    ELSE\n"
         "      ICOUNT = NEWCOUNT;\n"
         "    XROUGH = NEWROUGH;\n"
         "    XHARD = NEWHARD;\n"
         "  END\n"
         "  IF (CURCOUNT < 32767) THEN\n"
         "  BEGIN\n"
         "    IF (UTYPE = 1) THEN\n"
         "      UPDATE " + t + " SET ROUGH = :XROUGH, ICOUNT = :ICOUNT WHERE PCODE = :PCODE;\n"
         "    ELSE IF (UTYPE = 2) THEN\n"
         "      UPDATE " + t + " SET HARD = :XHARD, ICOUNT = :ICOUNT WHERE PCODE = :PCODE;\n"
         "    ELSE\n"
         "      UPDATE " + t + " SET ROUGH = :XROUGH, HARD = :XHARD, ICOUNT = :ICOUNT WHERE PCODE = :PCODE;\n"
         "  END\n"
         "END";
}

// Takes no row lock and has no UMODE. A negative ICOUNT replaces the depth, other values average,
// and the count saturates at 32767 with no value set apart for fixed cells.
std::string OldDepthProcedureSql(const std::string& verb, const std::string& table) {
  const std::string t = QuoteIdent(table);
  // BATHI may stand anywhere in the name, but only in capitals.
  const std::string limit = table.find("BATHI") != std::string::npos ? "5" : "30";
  return verb + " PROCEDURE " + QuoteIdent("UPDATE_" + table) +
         " (PCODE INTEGER, DEPTH SMALLINT, ICOUNT SMALLINT)\n"
         "AS\n"
         "DECLARE VARIABLE CURDEPTH SMALLINT;\n"
         "DECLARE VARIABLE CURCOUNT SMALLINT;\n"
         "DECLARE VARIABLE NEWCOUNT INTEGER;\n"
         "DECLARE VARIABLE NEWDEPTH FLOAT;\n"
         "DECLARE VARIABLE XDEPTH SMALLINT;\n"
         "BEGIN\n"
         "  CURDEPTH = NULL;\n"
         "  SELECT DEPTH, ICOUNT FROM " + t + " WHERE PCODE = :PCODE INTO :CURDEPTH, :CURCOUNT;\n"
         "  IF (CURDEPTH IS NULL) THEN\n"
         "  BEGIN\n"
         "    INSERT INTO " + t + " (PCODE, DEPTH, ICOUNT) VALUES (:PCODE, :DEPTH, :ICOUNT);\n"
         "    EXIT;\n"
         "  END\n"
         "  IF (ICOUNT < 0) THEN\n"
         "  BEGIN\n"
         "    ICOUNT = -ICOUNT;\n"
         "    XDEPTH = DEPTH;\n"
         "  END\n"
         "  ELSE\n"
         "  BEGIN\n"
         "    NEWDEPTH = ABS(CURDEPTH - DEPTH);\n"
         "    NEWCOUNT = CURCOUNT + ICOUNT;\n"
         "    IF (CURCOUNT > 1 AND NEWDEPTH > " + limit + ") THEN\n"
         "      NEWDEPTH = CURDEPTH;\n"
         "    ELSE\n"
         "      NEWDEPTH = (CURDEPTH * CURCOUNT + DEPTH * ICOUNT) / NEWCOUNT;\n"
         "    IF (NEWCOUNT > 32767) THEN\n"
         "      ICOUNT = 32767;\n"
         "    ELSE\n"
         "      ICOUNT = NEWCOUNT;\n"
         "    XDEPTH = NEWDEPTH;\n"
         "  END\n"
         "  UPDATE " + t + " SET DEPTH = :XDEPTH, ICOUNT = :ICOUNT WHERE PCODE = :PCODE;\n"
         "END";
}

}  // namespace hx::store
