/*
 * Checks how `TPeanoDataBase` takes a 64-bit cell key apart into a table name and a signed 32-bit
 * code, puts it together again, and writes the select texts for a range of keys. The top bits of a
 * key, as many as the level, are the table number, and the next 32 bits are the code. `SplitKey`
 * and the position methods leave the table in `CurrentTable`, and `CellKey` and `CellCentre` read
 * it from there, so they need such a call first. The variants ending in `In` are given the table
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cellkey/Tessdex.h"
#include "store/PeanoDataBase.h"

namespace hx {
namespace {

// The key of a cell code in a table number at a level.
uint64_t KeyOf(int level, uint64_t table, uint32_t pcode) {
  // At level 9 the table is shifted by 55 and the code by 23. The table must be below 2 to the
  // power of the level, or its upper bits are lost, and level 0 would shift by the full width,
  // which C++ leaves undefined.
  return (table << (64 - level)) | (uint64_t(pcode) << (32 - level));
}

TEST(PeanoDataBase, StartsWithoutATableAndTakesTheLetterFromTheLevel) {
  TPeanoDataBase p(15);
  EXPECT_EQ(p.Bits, 15);
  EXPECT_EQ(p.Letter, "I");
  // Far above 32767, the highest table number at level 15, so it cannot be confused with the table
  // of a real key.
  EXPECT_EQ(p.CurrentTable, 4026531839);
  p.SetBits(9);
  EXPECT_EQ(p.Letter, "Y");
  p.SetBits(15);
  EXPECT_EQ(p.Letter, "I");
}

TEST(PeanoDataBase, TableNamesForBothRunModes) {
  struct Case {
    int level;
    uint64_t table;
    const char* depth;
    const char* rough;
  };
  const Case cases[] = {{9, 7, "BATHY7", "ROUGHD7"},
                        {15, 12345, "BATHI12345", "ROUGHI12345"},
                        {9, 0, "BATHY0", "ROUGHD0"},
                        {9, 511, "BATHY511", "ROUGHD511"},
                        {15, 32767, "BATHI32767", "ROUGHI32767"}};
  for (const Case& c : cases) {
    TPeanoDataBase p(c.level);
    p.SplitKey(KeyOf(c.level, c.table, 0x1234));
    EXPECT_EQ(p.CurrentTable, int64_t(c.table));
    EXPECT_EQ(p.DepthTable, c.depth);
    EXPECT_EQ(p.RoughTable, c.rough);
  }
  // A letter set by hand (the logging service takes the module's).
  TPeanoDataBase p(9);
  p.Letter = "I";
  p.SplitKey(KeyOf(9, 45, 1));
  EXPECT_EQ(p.DepthTable, "BATHI45");
  EXPECT_EQ(p.RoughTable, "ROUGHI45");
}

TEST(PeanoDataBase, SplitAndRebuildKeysWithNegativeCodes) {
  for (int level : {9, 15}) {
    TPeanoDataBase p(level);
    // The codes sit on both sides of the sign bit, where a widening of the signed code without a
    // cast to unsigned would overwrite the table bits.
    for (uint32_t code : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
      const uint64_t key = KeyOf(level, 300, code);
      const int32_t pcode = p.SplitKey(key);
      EXPECT_EQ(pcode, int32_t(code));
      EXPECT_EQ(p.KeyToCell(key), int32_t(code));
      // Works only because `SplitKey` has just set the table to 300.
      EXPECT_EQ(p.CellKey(pcode), key);
      EXPECT_EQ(p.CellKeyIn(pcode, 300), key);
    }
  }
  TPeanoDataBase p(9);
  // Written as a difference because 2147483648 does not fit in an int, so negating it would give a
  // wider type.
  EXPECT_EQ(p.SplitKey(KeyOf(9, 1, 0x80000000u)), -2147483647 - 1);
}

TEST(PeanoDataBase, PositionToCellAndBackToItsCentre) {
  // Comes first because keys and centres depend on the range of the cell system.
  SetSuiteCellRange();
  // The worked example of the cell-key library: 47-bit key $70BB401F5CD60000.
  TPeanoDataBase p(15);
  std::string table;
  const int32_t pcode = p.PositionToDepthCell(12345678.9, 5432109.8, table);
  const uint64_t key = 0x70BB401F5CD60000ull;
  // 64 - 15 = 49 leaves the table number; 32 - 15 = 17 below brings the code down to the low 32
  // bits.
  EXPECT_EQ(p.CurrentTable, int64_t(key >> 49));
  EXPECT_EQ(table, "BATHI" + std::to_string(key >> 49));
  EXPECT_EQ(pcode, int32_t(uint32_t(key >> 17)));
  EXPECT_EQ(p.CellKey(pcode), key);
  double x = 0, y = 0;
  p.CellCentre(pcode, x, y);
  // The centre lies about 1.1 from the position put in, so this cannot pass by handing the input
  // back.
  EXPECT_NEAR(x, 12345680.001, 0.001);
  EXPECT_NEAR(y, 5432108.644, 0.001);
  double x2 = 0, y2 = 0;
  p.CellCentreIn(pcode, p.CurrentTable, x2, y2);
  // Compared exactly, since both calls must do the same arithmetic for the same table.
  EXPECT_EQ(x, x2);
  EXPECT_EQ(y, y2);

  std::string rough;
  EXPECT_EQ(p.PositionToRoughCell(12345678.9, 5432109.8, rough), pcode);
  EXPECT_EQ(rough, "ROUGHI" + std::to_string(key >> 49));

  // Through the program's instance.
  int32_t code = 0;
  PeanoDataBase.reset();
  // Without an instance the free functions must answer false and not follow the null pointer.
  EXPECT_FALSE(PositionToDepthCell(1, 1, code, table));
  PeanoDataBase = std::make_unique<TPeanoDataBase>(9);
  ASSERT_TRUE(PositionToDepthCell(12345678.9, 5432109.8, code, table));
  // The level 9 key is the level 15 key with its lowest 23 bits cleared, so the shifts are 32 - 9
  // = 23 and 64 - 9 = 55.
  EXPECT_EQ(code, int32_t(uint32_t(0x70BB401F5C800000ull >> 23)));
  EXPECT_EQ(table, "BATHY" + std::to_string(0x70BB401F5C800000ull >> 55));
  ASSERT_TRUE(PositionToRoughCell(12345678.9, 5432109.8, code, table));
  EXPECT_EQ(table, "ROUGHD" + std::to_string(0x70BB401F5C800000ull >> 55));
  PeanoDataBase.reset();
}

TEST(PeanoDataBase, SelectTexts) {
  struct Case {
    const char* what;
    uint32_t lo;      // code of the key
    uint32_t fillLo;  // free code bits of the range
    const char* depth;
    const char* rough;
  };
  // A range runs from `lo` to `lo + fillLo`, read as signed codes: 65536 + 65535 = 131071. Once it
  // crosses the sign bit its end is the smaller number, so the bounds are joined by "or": 0x100 +
  // 0x80000000 = 0x80000100, which is -2147483392. The texts are compared to the last blank, and
  // the "or" form has one blank fewer before "from".
  const Case cases[] = {
      {"whole table", 0, 0xFFFFFFFFu, "SELECT PCODE,DEPTH,ICOUNT  from BATHY7;", "SELECT PCODE,ROUGH,HARD  from ROUGHD7;"},
      {"positive block", 0x00010000u, 0xFFFFu,
       "SELECT PCODE,DEPTH,ICOUNT  from BATHY7 where pcode >= 65536 and pcode <= 131071 ;",
       "SELECT PCODE,ROUGH,HARD  from ROUGHD7 where pcode >= 65536 and pcode <= 131071 ;"},
      {"negative block", 0x80000000u, 0xFFFFu,
       "SELECT PCODE,DEPTH,ICOUNT  from BATHY7 where pcode >= -2147483648 and pcode <= -2147418113 ;",
       "SELECT PCODE,ROUGH,HARD  from ROUGHD7 where pcode >= -2147483648 and pcode <= -2147418113 ;"},
      // The last block of a table ends at code -1: only the negative codes
      // from the block's start belong to it, never the positive ones.
      {"last block", 0xFFFF0000u, 0xFFFFu,
       "SELECT PCODE,DEPTH,ICOUNT  from BATHY7 where pcode >= -65536 and pcode <= -1 ;",
       "SELECT PCODE,ROUGH,HARD  from ROUGHD7 where pcode >= -65536 and pcode <= -1 ;"},
      {"upper half", 0x80000000u, 0x7FFFFFFFu,
       "SELECT PCODE,DEPTH,ICOUNT  from BATHY7 where pcode >= -2147483648 and pcode <= -1 ;",
       "SELECT PCODE,ROUGH,HARD  from ROUGHD7 where pcode >= -2147483648 and pcode <= -1 ;"},
      {"single cell", 0x12345678u, 0, "SELECT PCODE,DEPTH,ICOUNT  from BATHY7 where pcode >= 305419896 and pcode <= 305419896 ;",
       "SELECT PCODE,ROUGH,HARD  from ROUGHD7 where pcode >= 305419896 and pcode <= 305419896 ;"},
      // A range that is no covering cell and runs over the sign bit.
      {"over the sign bit to the end", 0x70000000u, 0x8FFFFFFFu,
       "SELECT PCODE,DEPTH,ICOUNT from BATHY7 where pcode >= 1879048192 or pcode <= -1;",
       "SELECT PCODE,ROUGH,HARD from ROUGHD7 where pcode >= 1879048192 or pcode <= -1;"},
      {"over the sign bit", 0x00000100u, 0x80000000u,
       "SELECT PCODE,DEPTH,ICOUNT from BATHY7 where pcode >= 256 or pcode <= -2147483392;",
       "SELECT PCODE,ROUGH,HARD from ROUGHD7 where pcode >= 256 or pcode <= -2147483392;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPeanoDataBase p(9);
    const uint64_t key = KeyOf(9, 7, c.lo);
    // The free bits are moved to where the code sits in the key; the 23 bits below it stay zero.
    const uint64_t fill = uint64_t(c.fillLo) << (32 - 9);
    EXPECT_EQ(p.BuildSelects(key, fill), c.depth);
    // One call builds both texts: the depth select is returned and the rough one is left in the
    // object.
    EXPECT_EQ(p.RoughSelect, c.rough);
    EXPECT_EQ(p.CurrentTable, 7);
    EXPECT_EQ(p.DepthTable, "BATHY7");
  }
  // A cover wider than a table: the key's table as a whole.
  TPeanoDataBase p(15);
  const uint64_t key = KeyOf(15, 12344, 0);
  // A table at level 15 spans 2^49 keys, so this fill reaches over tables 12344 and 12345. Only
  // the table of the key itself is selected.
  EXPECT_EQ(p.BuildSelects(key, (uint64_t(1) << 50) - 1), "SELECT PCODE,DEPTH,ICOUNT  from BATHI12344;");
  EXPECT_EQ(p.RoughSelect, "SELECT PCODE,ROUGH,HARD  from ROUGHI12344;");
  EXPECT_EQ(p.CurrentTable, 12344);
}

}  // namespace
}  // namespace hx
