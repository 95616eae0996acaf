/*
 * Checks the package format from single integers up to whole files. A package is an int16 version,
 * a table of int64 section sizes and then the sections in table order, so one wrong size shifts
 * whatever lies behind it. The file tests build the bytes in memory, write them through the
 * fixture and read them back by section, as a parsed header or as a thumbnail. Reads also leave
 * their results in the globals KelpakSizes and KelpakHeader, so a check on those must come right
 * after the read it is about. The remaining tests cover header parsing, name rules and ids without
 * a file.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <regex>
#include <string>
#include <vector>

#include "foundation/Format.h"
#include "platform/TextCodec.h"
#include "platform/gui/Jpeg.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/ProgressiveJpeg.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "store/Kelpak.h"

namespace hx {
namespace {

// Turns an exception into its text, so a test can compare the exact message. When nothing is
// thrown the placeholder comes back, and the comparison then fails with a readable value.
// Exceptions not derived from std::exception pass through.
std::string What(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(KelpakStream, IntegersAreLittleEndianAndShortReadsRaise) {
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::ReadWrite);
  WriteInt16(buf, -2);
  WriteInt64(buf, 0x0102030405060708LL);
  WriteInt64(buf, -5);
  // The low byte comes first and negatives are two's complement: -2 is FFFE, stored as fe ff, and
  // -5 is fb followed by seven ff. The literal is split by value: 2, 8 and 8 bytes.
  EXPECT_EQ(data.toHex().toStdString(), "feff" "0807060504030201" "fbffffffffffffff");
  buf.seek(0);
  EXPECT_EQ(ReadInt16(buf), -2);
  EXPECT_EQ(ReadInt64(buf), 0x0102030405060708LL);
  EXPECT_EQ(ReadInt64(buf), -5);

  QByteArray five("12345");
  QBuffer b5(&five);
  b5.open(QIODevice::ReadOnly);
  // Five bytes are there and eight are needed. The 64-bit read has a fixed message, while the
  // 16-bit read below counts the missing bytes.
  EXPECT_EQ(What([&] { ReadInt64(b5); }), "Not enough bytes read from stream");
  QByteArray one("1");
  QBuffer b1(&one);
  b1.open(QIODevice::ReadOnly);
  EXPECT_EQ(What([&] { ReadInt16(b1); }), "1 too few bytes read from stream");
  // The failed read before this one used up the single byte, so now both are missing. A short read
  // does not put the position back.
  EXPECT_EQ(What([&] { ReadInt16(b1); }), "2 too few bytes read from stream");
}

TEST(KelpakText, EncodesComplementedWithCrLfAndDecodesBack) {
  // Each text byte is complemented, 61 62 63 becoming 9e 9d 9c, but the closing CR LF is written
  // as it is.
  EXPECT_EQ(EncodeKelpakText({"abc"}).toHex().toStdString(), "9e9d9c0d0a");
  // The explicit length 3 is needed because the strings hold a zero byte, which would otherwise
  // end them early.
  EXPECT_EQ(InvertBytes(std::string("\x00\xFF\x0F", 3)), std::string("\xFF\x00\xF0", 3));

  // lines go in and back is what decoding must return. cp1252 tells which encoding the stored
  // bytes must have, since decoding alone would not show it.
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> back;
    bool cp1252;
  };
  const Case cases[] = {
      {{"Title", "Comment", "2026-12-17"}, {"Title", "Comment", "2026-12-17"}, true},
      // Norwegian and a dash fit Windows-1252.
      {{"Bømlo – Sælen Øst", "Ålesund"}, {"Bømlo – Sælen Øst", "Ålesund"}, true},
      // Cyrillic does not: the section is UTF-8.
      {{"Баренцево море", "Мурманск"}, {"Баренцево море", "Мурманск"}, false},
      // Blanks and empty lines at both ends of the whole text go.
      {{"  ", "  first", "middle  ", "", ""}, {"first", "middle"}, true},
      {{}, {}, true},
  };
  for (const Case& c : cases) {
    const QByteArray enc = EncodeKelpakText(c.lines);
    // An assertion that stops the test, because the code below cuts off two bytes on the strength
    // of it. It holds for an empty list too, which encodes to the bare line end.
    ASSERT_TRUE(enc.endsWith("\r\n"));
    EXPECT_EQ(DecodeKelpakText(enc), c.back);
    std::string joined;
    for (size_t i = 0; i < c.back.size(); ++i) joined += (i ? "\r\n" : "") + c.back[i];
    // Undoes the encoding by hand: drop the plain CR LF, then complement again. Comparing with the
    // joined expected lines shows that blanks at the ends are already gone in the stored bytes,
    // not just after decoding.
    const QByteArray plain = InvertBytes(enc.left(enc.size() - 2));
    const std::string want = c.cp1252 ? Utf8ToCp1252(joined) : joined;
    EXPECT_EQ(plain.toStdString(), want);
  }
}

// Values chosen so that a lost or swapped line shows up. Neighbouring numbers differ, OwnerId is
// empty to prove that a blank line in the middle survives, and SpareValue is 0 because a header
// without that line parses as 1.
TKelpakHeader SampleHeader() {
  TKelpakHeader h;
  h.Title = "Sørfjorden nord";
  h.Comment = "Trål 2026";
  h.Created = "2026-12-17 04:50:00";
  h.Resolution = 4;
  h.Precision = 15;
  h.MapId = 12;
  h.Area = "Hordaland";
  h.LatitudeText = "60º 10.000'N";
  h.LongitudeText = "006º 30.000'E";
  h.CentreLat = 60.1666666666667;
  h.CentreLong = 6.5;
  h.PackageId = "0123456789ABCDEF0123456789ABCDEF";
  h.OwnerId = "";
  h.MaxDepth = 400;
  h.MinDepth = 5;
  h.ContourInterval = 2.5;
  h.VerticalScale = 3;
  h.CellSize = 24;
  h.SpareValue = 0;
  return h;
}

// Uses EXPECT throughout, so one run reports every field that differs. Reserved is not compared
// here; a new header field needs a line here and a value in SampleHeader.
void ExpectSameHeader(const TKelpakHeader& a, const TKelpakHeader& b) {
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.Comment, b.Comment);
  EXPECT_EQ(a.Created, b.Created);
  EXPECT_EQ(a.Resolution, b.Resolution);
  EXPECT_EQ(a.Precision, b.Precision);
  EXPECT_EQ(a.MapId, b.MapId);
  EXPECT_EQ(a.Area, b.Area);
  EXPECT_EQ(a.LatitudeText, b.LatitudeText);
  EXPECT_EQ(a.LongitudeText, b.LongitudeText);
  EXPECT_DOUBLE_EQ(a.CentreLat, b.CentreLat);
  EXPECT_DOUBLE_EQ(a.CentreLong, b.CentreLong);
  EXPECT_EQ(a.PackageId, b.PackageId);
  EXPECT_EQ(a.OwnerId, b.OwnerId);
  EXPECT_EQ(a.MaxDepth, b.MaxDepth);
  EXPECT_EQ(a.MinDepth, b.MinDepth);
  EXPECT_DOUBLE_EQ(a.ContourInterval, b.ContourInterval);
  EXPECT_EQ(a.VerticalScale, b.VerticalScale);
  EXPECT_EQ(a.CellSize, b.CellSize);
  EXPECT_EQ(a.SpareValue, b.SpareValue);
}

// Red grows to the right and green downwards, each from 0 to 255, over a constant blue, so a
// flipped or swapped image is noticed at the corners. Both sides must be at least 2, since the
// code divides by w - 1 and h - 1.
QImage Gradient(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 128));
  return img;
}

class KelpakFile : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return prefix_.path() + "/" + name; }
  void Write(const std::string& name, const QByteArray& bytes) const {
    // toStdString copies by length, so zero bytes inside a package reach the file.
    testing::WriteFileText(Path(name), bytes.toStdString());
  }
  testing::TempPrefix prefix_;
};

TEST_F(KelpakFile, APackageReadsBackSectionBySection) {
  const QByteArray palette = "0 0 0 255 1000 0 255 255\n1000 0 255 255 2000 255 255 0\n";
  QByteArray heights;
  for (int i = 0; i < 16; ++i) {
    const int16_t v = static_cast<int16_t>(-100 * i);
    // Low byte first, as in the stream's integers: for i = 1 the value -100 is FF9C and goes in as
    // 9c ff. Sixteen values make the 32 bytes checked in KelpakSizes below.
    heights.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
  }
  const QByteArray rhPalette = "Class 1 mud\r\nClass 2 sand\r\n";
  const QByteArray rhGrid(16, '\x02');
  const QByteArray preview = hx::encodeJpeg(Gradient(64, 48), 90);
  // Makes sure the encoder produced an image; an empty preview would be a valid package and the
  // thumbnail checks would then fail for the wrong reason.
  ASSERT_GT(preview.size(), 100);
  const TKelpakHeader header = SampleHeader();
  const QByteArray headerText = EncodeKelpakText(KelpakHeaderLines(header));
  // The Cyrillic line makes this section UTF-8, while the header text fits Windows-1252, so one
  // package holds both encodings.
  const QByteArray marks = EncodeKelpakText({"1,Fish,60.1,6.5", "Линия 2", "Dummy"});

  const QByteArray pkg = BuildKelpakStream(palette, heights, rhPalette, rhGrid, preview, headerText, marks);
  // The 58 bytes before the sections are the version, 2, and seven sizes of 8 bytes each.
  ASSERT_EQ(pkg.size(), 58 + palette.size() + heights.size() + rhPalette.size() + rhGrid.size() + preview.size() +
                            headerText.size() + marks.size());
  Write("Sørfjorden nord", pkg);

  const std::string path = Path("Sørfjorden nord");
  const QByteArray sections[] = {palette, heights, rhPalette, rhGrid, preview, headerText, marks};
  // Section numbers start at 1, the array at 0.
  for (int s = 1; s <= 7; ++s) EXPECT_EQ(ReadKelpakSection(path, s), sections[s - 1]) << s;
  EXPECT_EQ(KelpakSizes.Version, 2);
  // Index 1 is section 2, the heights. The table is filled by the reads in the loop above.
  EXPECT_EQ(KelpakSizes.Sizes[1], 32);

  const TKelpakHeader back = ReadKelpakHeader(path);
  ExpectSameHeader(back, header);
  EXPECT_EQ(KelpakHeader.Title, "Sørfjorden nord");
  // SampleHeader does not set this field and ExpectSameHeader skips it, so its 64 blanks are
  // checked here.
  EXPECT_EQ(back.Reserved, std::string(64, ' '));
  EXPECT_EQ(DecodeKelpakText(ReadKelpakSection(path, ksMarks)),
            (std::vector<std::string>{"1,Fish,60.1,6.5", "Линия 2", "Dummy"}));

  const auto thumb = LoadKelpakThumbnail(path);
  ASSERT_TRUE(thumb.has_value());
  ASSERT_EQ(thumb->size(), QSize(64, 48));
  // The last pixel of the gradient, where red and green reach 255. JPEG is lossy, hence the
  // tolerance of 12 in the colour checks.
  const QColor corner = thumb->pixelColor(63, 47);
  EXPECT_NEAR(corner.red(), 255, 12);
  EXPECT_NEAR(corner.green(), 255, 12);
  EXPECT_NEAR(corner.blue(), 128, 12);
  const QColor origin = thumb->pixelColor(0, 0);
  EXPECT_NEAR(origin.red(), 0, 12);
  EXPECT_NEAR(origin.green(), 0, 12);
}

TEST_F(KelpakFile, WithoutRHDataOrPreviewTheSectionsAreEmpty) {
  const QByteArray headerText = EncodeKelpakText(KelpakHeaderLines(SampleHeader()));
  Write("plain", BuildKelpakStream("p", QByteArray(8, '\0'), {}, {}, {}, headerText, EncodeKelpakText({"Dummy"})));
  EXPECT_TRUE(ReadKelpakSection(Path("plain"), ksRHPalette).isEmpty());
  EXPECT_TRUE(ReadKelpakSection(Path("plain"), ksRHGrid).isEmpty());
  const auto thumb = LoadKelpakThumbnail(Path("plain"));
  ASSERT_TRUE(thumb.has_value());
  // An optional with a null image means the package was read but has no picture to show. A missing
  // file gives an empty optional instead, see MissingFiles.
  EXPECT_TRUE(thumb->isNull());
  EXPECT_EQ(ReadKelpakHeader(Path("plain")).MapId, 12);
}

TEST_F(KelpakFile, AVersionOneFileHasSixSizesAndNoMarks) {
  const QByteArray headerText = EncodeKelpakText(KelpakHeaderLines(SampleHeader()));
  // Put together by hand, as BuildKelpakStream writes version 2. All six sizes must precede the
  // first section's bytes, hence the two loops.
  QByteArray v1;
  QBuffer b(&v1);
  b.open(QIODevice::WriteOnly);
  WriteInt16(b, 1);
  const QByteArray secs[] = {"pal", "hhhh", "", "", "", headerText};
  for (const auto& s : secs) WriteInt64(b, s.size());
  for (const auto& s : secs) b.write(s);
  b.close();
  Write("old", v1);
  EXPECT_EQ(ReadKelpakSection(Path("old"), ksPalette), QByteArray("pal"));
  EXPECT_EQ(ReadKelpakSection(Path("old"), ksHeights), QByteArray("hhhh"));
  EXPECT_EQ(KelpakSizes.Version, 1);
  // The old table has no seventh entry, so the size of the marks has to read as 0 and not keep a
  // value from an earlier file.
  EXPECT_EQ(KelpakSizes.Sizes[6], 0);
  EXPECT_TRUE(ReadKelpakSection(Path("old"), ksMarks).isEmpty());
  ExpectSameHeader(ReadKelpakHeader(Path("old")), SampleHeader());
  QBuffer r(&v1);
  r.open(QIODevice::ReadOnly);
  EXPECT_EQ(ReadKelpakSizes(r), 1);
  // Reading the table leaves the stream at the first section: 2 + 6 * 8 = 50.
  EXPECT_EQ(r.pos(), 50);
}

TEST_F(KelpakFile, DamagedSizeTablesAreStreamErrors) {
  const QByteArray good = BuildKelpakStream("pal", "hh", {}, {}, "jpg", EncodeKelpakText({"a"}), {});
  auto withSize = [&](int section, int64_t size) {
    QByteArray d = good;
    // Overwrites one size in place, low byte first: section 2 has bytes 10 to 17. The cast to
    // unsigned makes the shifts well defined for negative sizes too.
    for (int i = 0; i < 8; ++i) d[2 + 8 * (section - 1) + i] = static_cast<char>(static_cast<uint64_t>(size) >> (8 * i));
    return d;
  };
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  // INT64_MAX added to the other sizes exceeds the 64-bit range, so a plain sum could turn
  // negative and look small. The table cut to 30 bytes ends in the middle of its fourth size.
  const Case cases[] = {
      {"negative size", withSize(1, -3)},
      {"section past the end", withSize(2, 1000)},
      {"huge size", withSize(5, int64_t(1) << 62)},
      {"sizes that wrap around", withSize(7, INT64_MAX)},
      {"table cut short", good.left(30)},
      {"empty file", QByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("bad", c.bytes);
    // The palette comes first and is itself intact in the cases that damage a later size, yet
    // reading it must fail: the whole table is checked before any section is returned.
    EXPECT_THROW(ReadKelpakSection(Path("bad"), ksPalette), EStreamError);
    EXPECT_THROW(ReadKelpakHeader(Path("bad")), EStreamError);
    EXPECT_THROW(LoadKelpakThumbnail(Path("bad")), EStreamError);
  }
  // A preview that is not a JPEG gives a null image and the program goes on.
  Write("notjpeg", good);
  const auto thumb = LoadKelpakThumbnail(Path("notjpeg"));
  ASSERT_TRUE(thumb.has_value());
  EXPECT_TRUE(thumb->isNull());
  // A JPEG start marker followed by rubbish fails inside the decoder, which
  // returns instead of ending the process.
  EXPECT_TRUE(hx::decodeJpeg(QByteArray("\xFF\xD8\xFF\xE0\x00\x10rubbish rubbish", 22)).isNull());
}

// A small real JPEG whose frame header claims width x height: the few
// bytes of data decode as whatever libjpeg makes of them, at the claimed size.
QByteArray JpegClaiming(int width, int height) {
  QImage small(16, 16, QImage::Format_RGB32);
  small.fill(QColor(40, 120, 200));
  return hx::testing::JpegClaimingSize(hx::encodeJpeg(small), width, height);
}

// A preview claiming a huge image is decoded scaled down to the preview cap,
// or refused beyond 8 times its side, at once and without memory of the
// claimed size.
TEST_F(KelpakFile, PreviewsClaimingHugeImagesAreScaledDownOrRefused) {
  const QByteArray headerText = EncodeKelpakText(KelpakHeaderLines(SampleHeader()));
  // The sizes follow from halving until the area is at most 2048 x 2048 pixels, at most down to
  // 1/8. 4096 x 4096 halves to exactly the cap. 16385 x 1024 halved is 8193 x 512, or 4194816
  // pixels, just over 4194304, so it goes to 1/4, with the width rounded up to 4097. 30000 x 20000
  // is still too large at 1/8.
  const struct {
    int width, height;
    QSize shown;  // empty: refused
  } cases[] = {
      {30000, 20000, QSize()},         {4000, 3000, QSize(2000, 1500)}, {4096, 4096, QSize(2048, 2048)},
      {16385, 1024, QSize(4097, 256)},      {200, 150, QSize(200, 150)},     {65500, 65500, QSize()},
  };
  for (const auto& c : cases) {
    const QByteArray jpeg = JpegClaiming(c.width, c.height);
    ASSERT_FALSE(jpeg.isEmpty());
    Write("big", BuildKelpakStream("p", "h", {}, {}, jpeg, headerText, {}));
    // The lambda answers with a number: 1 for no file, 2 for a picture that should have been
    // refused, 3 for a wrong size. The limit passed is 1 GiB, while 30000 x 20000 at four bytes a
    // pixel would take 2.4 GB.
    const int rc = hx::testing::RunBounded(
        [&] {
          const auto thumb = LoadKelpakThumbnail(Path("big"));
          if (!thumb) return 1;
          if (c.shown.isEmpty()) return thumb->isNull() ? 0 : 2;
          return thumb->size() == c.shown ? 0 : 3;
        },
        hx::testing::kPromptly, rlim_t(1) << 30);
    EXPECT_EQ(rc, 0) << c.width << " x " << c.height;
  }
  // A cap the caller gives: 1/8 of the claimed size fits it or is refused.
  QString error;
  // The cap counts pixels, not a side length. 65000 x 8 at 1/8 is 8125 x 1, within 10000; 65000 x
  // 800 becomes 8125 x 100, or 812500 pixels, and is refused although its width alone would fit.
  const QImage wide = hx::decodeJpeg(JpegClaiming(65000, 8), &error, 10000);
  EXPECT_EQ(wide.size(), QSize(8125, 1)) << error.toStdString();
  EXPECT_TRUE(hx::decodeJpeg(JpegClaiming(65000, 800), &error, 10000).isNull());
  EXPECT_NE(error.indexOf("too large"), -1) << error.toStdString();
}

// A progressive preview is gathered whole before it is scaled: one claiming
// a huge size is refused with the reason, at once and in little memory, and
// a real one still shows.
TEST_F(KelpakFile, ProgressivePreviewsClaimingHugeImagesAreRefusedWithTheReason) {
  const QByteArray headerText = EncodeKelpakText(KelpakHeaderLines(SampleHeader()));
  // 16384 is the largest square that 1/8 brings down to 2048 x 2048, so it is refused here for
  // being progressive, not for its size after scaling.
  for (const int side : {16384, 30000}) {
    Write("prog", BuildKelpakStream("p", "h", {}, {}, hx::testing::JpegClaimingSize(hx::testing::ProgressiveJpeg(), side, side),
                                    headerText, {}));
    // arg replaces both places marked %1 with the same side.
    const QString refusal = QStringLiteral("progressive JPEG image too large (%1 x %1)").arg(side);
    const int rc = hx::testing::RunBounded(
        [&] {
          QString error;
          const auto thumb = LoadKelpakThumbnail(Path("prog"), &error);
          if (!thumb) return 1;
          return thumb->isNull() && error == refusal ? 0 : 2;
        },
        std::chrono::seconds(2), rlim_t(512) << 20);
    EXPECT_EQ(rc, 0) << side;
  }
  Write("prog", BuildKelpakStream("p", "h", {}, {}, hx::testing::ProgressiveJpeg(), headerText, {}));
  QString error;
  const auto thumb = LoadKelpakThumbnail(Path("prog"), &error);
  ASSERT_TRUE(thumb.has_value());
  EXPECT_EQ(thumb->size(), QSize(8, 8)) << error.toStdString();
}

TEST_F(KelpakFile, MissingFiles) {
  EXPECT_FALSE(LoadKelpakThumbnail(Path("none")).has_value());
  // A file that cannot be opened has its own exception type, apart from the EStreamError of a
  // damaged one.
  EXPECT_THROW(ReadKelpakHeader(Path("none")), EKelpakFileError);
}

TEST(KelpakHeaderLines, ParseAsTheFieldsSay) {
  std::vector<std::string> lines = KelpakHeaderLines(SampleHeader());
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[9], "60.1666666666667");
  EXPECT_EQ(lines[18], "0");
  // A last line that is not blank keeps blank lines before it from being trimmed when the text is
  // encoded.
  EXPECT_EQ(lines[20], "Dummy");

  // A decimal comma in the centre position.
  auto comma = lines;
  comma[9] = "60,5";
  comma[10] = "-6,25";
  const TKelpakHeader c = ParseKelpakHeader(comma);
  EXPECT_DOUBLE_EQ(c.CentreLat, 60.5);
  EXPECT_DOUBLE_EQ(c.CentreLong, -6.25);
  EXPECT_EQ(FormatFloat("0.0", 1.5), "1.5");  // the program's separator stays "."

  // Without line 19 (or with a bad one) the spare value is 1.
  auto short18 = lines;
  short18.resize(18);
  EXPECT_EQ(ParseKelpakHeader(short18).SpareValue, 1);
  auto bad19 = lines;
  bad19[18] = "x";
  EXPECT_EQ(ParseKelpakHeader(bad19).SpareValue, 1);

  // Texts are cut to their capacities in characters.
  auto longer = lines;
  // 70 characters, of which the title keeps 60.
  longer[0] = std::string(30, 'a') + std::string(40, 'x');
  std::string cyr;
  for (int i = 0; i < 70; ++i) cyr += "Ж";
  longer[1] = cyr + cyr;  // 140 characters
  longer[6] = "Vesterålen nord";
  const TKelpakHeader l = ParseKelpakHeader(longer);
  EXPECT_EQ(l.Title.size(), 60u);
  // size() counts bytes, and each of these Cyrillic letters takes two in UTF-8: 120 characters are
  // 240 bytes. A cut by bytes would keep only half of them.
  EXPECT_EQ(l.Comment.size(), 120u * 2);
  EXPECT_EQ(l.Area, "Vesterålen");

  // A missing line among 1..18 or a bad number raises.
  auto missing = lines;
  missing.resize(15);
  EXPECT_THROW(ParseKelpakHeader(missing), EConvertError);
  auto badInt = lines;
  // Digits followed by a letter must raise and not be read as 512.
  badInt[3] = "512x";
  EXPECT_THROW(ParseKelpakHeader(badInt), EConvertError);
  auto badFloat = lines;
  badFloat[15] = "two";
  EXPECT_THROW(ParseKelpakHeader(badFloat), EConvertError);
}

TEST(KelpakNames, ValidCharactersForTitlesAndOtherTexts) {
  // title and other are the expected answers for the two modes. Neither mode contains the other: a
  // title may hold an apostrophe, plus, semicolon, equals sign or brackets but no colon or tab,
  // and the other texts the reverse. Both refuse the empty text. A title of one or two dots is
  // refused, while "...x" passes, so dots as such are allowed.
  struct Case {
    std::string text;
    bool title;
    bool other;
  };
  const Case cases[] = {
      {"North bank", true, true},
      {"North/bank", false, false},
      {"North bank 2", true, true},
      {"", false, false},
      {"a:b", false, true},
      {"a*b?", false, true},
      {"a<b>", false, false},
      {"a|b", false, false},
      {"a\\b", false, false},
      {"say \"x\"", false, false},
      {"it's", true, false},
      {"a+b", true, false},
      {"a;b", true, false},
      {"a=b", true, false},
      {"[a]", true, false},
      {".", false, true},
      {"..", false, true},
      {"...x", true, true},
      {"tab\there", false, true},
      {std::string("nul\0x", 5), false, true},
      {"Sørfjorden – øst", true, true},
      {"Баренцево море", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasOnlyValidChars(c.text, true), c.title) << c.text;
    EXPECT_EQ(HasOnlyValidChars(c.text, false), c.other) << c.text;
  }
}

TEST(KelpakNames, NewIdsAre32UpperCaseHexDigits) {
  const std::string a = NewKelpakId(), b = NewKelpakId();
  // regex_match has to cover the whole string, so this also fixes the length at 32 and rules out
  // braces and dashes.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{32}"))) << a;
  EXPECT_TRUE(std::regex_match(b, std::regex("[0-9A-F]{32}"))) << b;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace hx
