// The map-package window: packages made and read back with the container's
// reader, titles as file names, replacing, a crafted catalogue, go-to and
// delete, and the letterboxed previews.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <filesystem>

#include "controls/testsupport/ScriptedPrompts.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/Records.h"
#include "mapedit/KelpakFrm.h"
#include "mapedit/Thumbnail.h"
#include "mapedit/tests/MarksTestSupport.h"
#include "platform/Prefix.h"
#include "platform/gui/Jpeg.h"
#include "platform/testsupport/ProgressiveJpeg.h"
#include "platform/testsupport/TempPrefix.h"
#include "store/Q7TDataModule.h"

namespace hx::testing {
namespace {

namespace fs = std::filesystem;

// Makes map packages through the window's own fields and buttons, then checks the files on disk
// with the container's section and header readers. The fixture builds a data folder with a
// palette, a preview and two small grids; OpenCreate() opens the window on its create page,
// OpenManage() on its manage page, and Create() fills in the title and presses the button. Both
// openings load the catalogue into the shared data module, dm, so packages made in one window can
// be managed in the next. Other tests cover refused titles, replacing, deleting, go-to and preview
// scaling.
QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const std::string& path, const QByteArray& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  QFile f(QString::fromStdString(path));
  // A failed ASSERT returns from this helper only, and the calling test carries on. The macro also
  // requires the function to return void.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// dlg is declared after dm and chart, which the window is built from, so it is destroyed before
// them. prompts precedes use for the same reason.
class KelpakFrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    ResetRecords();
    data = prefix.path() + "/data";
    fs::create_directories(data);
    ConfigRecord.DataPath = data;
    palette = data + "/UserPalettes/coast.cpt";
    WriteAll(palette, "0 255 255 255 50 0 0 255\r\n50 0 0 255 500 0 0 64\r\n");
    heights.Allocate(8);
    classes.Allocate(8);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        // Every cell differs, and the values run from -349 to 400. Swapped indexes, a lost sign or
        // a dropped high byte would each show when the grid is read back.
        heights(i, j) = int16_t(i * 100 - j * 7 - 300);
        classes(i, j) = uint8_t(i * 8 + j);
      }
    // The preview the chart makes before the window opens.
    QImage shot(320, 200, QImage::Format_RGB32);
    shot.fill(QColor(20, 90, 160));
    // Saving an image does not create folders, so this one must exist first. The thumbnail is then
    // made from the saved bitmap.
    fs::create_directories(data + "/Kelpak");
    ASSERT_TRUE(shot.save(QString::fromStdString(data + "/Kelpak/tmp.bmp"), "BMP"));
    MakeThumbnailJpeg(data + "/Kelpak/tmp.bmp", data + "/Kelpak/tmp.jpg", 200, 150, 0xFFFFFF);
    chart.rhSummary = {"1,Mud,$00808080", "2,Sand,$0000FFFF"};
    marks = {"\"MarksLines\",\"7\",\"1\",\"cod here\"", "\"LineNodes\",\"9\",\"-41.5\",\"174.25\""};
  }
  void TearDown() override {
    // The window goes before the records are reset, so it never runs on records that have been
    // emptied beneath it.
    dlg.reset();
    ResetRecords();
  }

  // The window as the chart opens it to make a package.
  void OpenCreate(bool rh = true) {
    dlg = std::make_unique<TfrmKelpak>(dm, &chart);
    dlg->SetRHAvailable(rh);
    dlg->SetDataFolder(data);
    dlg->SetPaletteFile(palette);
    dlg->SetPaletteName("coast");
    dlg->SetMaxDepth(250);
    dlg->SetMinDepth(10);
    dlg->SetVerticalScale(3);
    dlg->SetContourInterval(12.5);
    // Loaded again on every opening. After one package has been made, a second OpenCreate() shows
    // "Map ID: 2".
    dm.LoadKelpakCatalogue(data);
    dlg->SetCellSize(20);
    // These arguments return in the header checks: 8 is the resolution, 9 the precision, then the
    // area, maximum depth, minimum depth, vertical scale and contour interval.
    dlg->SetupMap(&heights, &classes, -41.5, 174.25, marks, 8, 9, "2 km", 250, 10, 3, 12.5);
    dlg->ShowPage(0);
    dlg->show();
  }
  // The window as the chart opens it to manage packages.
  void OpenManage() {
    dlg = std::make_unique<TfrmKelpak>(dm, &chart);
    dlg->SetDataFolder(data);
    dm.LoadKelpakCatalogue(data);
    dlg->ShowPage(2);
    dlg->show();
  }
  // A successful creation moves the window to its manage page, so tests that make another package
  // call ShowPage(0) first. If the title is already in use the window asks a question, and
  // prompts.answers has to be filled beforehand.
  void Create(const std::string& title, const std::string& comment = "Good ground") {
    dlg->edtTitle->setText(QString::fromStdString(title));
    dlg->edtComment->setText(QString::fromStdString(comment));
    dlg->btnCreate->click();
  }
  std::string Package(const std::string& title) const { return data + "/Kelpak/" + title; }
  std::vector<std::string> FilesInPackageFolder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data + "/Kelpak")) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted. The order is by byte: capitals come
    // before small letters, which the expected lists follow.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Counter() const {
    const QByteArray b = ReadAll(data + "/KelpakSystem.dat");
    // The first line holds the next map id: "1" before anything is made and "2" after the first
    // package.
    return b.left(b.indexOf('\r')).toStdString();
  }

  TempPrefix prefix;
  std::string data, palette;
  TOpenIntArray heights;
  TOpenShortIntArray classes;
  std::vector<std::string> marks;
  ScriptedPrompts prompts;
  ScopedPrompts use{prompts};
  MarksChart chart;
  TQ7TDataModule dm;
  std::unique_ptr<TfrmKelpak> dlg;
};

TEST_F(KelpakFrmTest, APackageReadsBackWithTheContainersReader) {
  OpenCreate();
  EXPECT_EQ(dlg->lblID->text(), "Map ID: 1");
  EXPECT_EQ(dlg->lblResolution->text(), "Map Resolution: 8");
  EXPECT_TRUE(dlg->chkRH->isChecked());
  // The spaces around the title are there to be trimmed; the file, the header and the row must all
  // carry the bare name.
  Create("  Reef North  ");
  ASSERT_TRUE(prompts.messages.empty()) << prompts.LastMessage();
  const std::string file = Package("Reef North");
  ASSERT_TRUE(fs::exists(file));

  // Sections one by one.
  EXPECT_EQ(ReadKelpakSection(file, ksPalette), ReadAll(palette));
  const QByteArray grid = ReadKelpakSection(file, ksHeights);
  ASSERT_EQ(grid.size(), 2 * 8 * 8);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const int at = 2 * (i * 8 + j);
      // Row by row, two bytes a cell, low byte first. Cell (3,5) lies at 2 * 29 = 58 and holds
      // -35, stored as DD FF. The casts to uint8_t stop a byte above 7F from being extended as a
      // negative char.
      const int16_t v = int16_t(uint8_t(grid[at]) | (uint8_t(grid[at + 1]) << 8));
      ASSERT_EQ(v, heights(i, j)) << i << "," << j;
    }
  EXPECT_EQ(ReadKelpakSection(file, ksRHPalette), QByteArray("1,Mud,$00808080\r\n2,Sand,$0000FFFF\r\n"));
  const QByteArray cls = ReadKelpakSection(file, ksRHGrid);
  ASSERT_EQ(cls.size(), 64);
  // Classes take one byte each, so cell (3,5) is byte 29, and its value is 29 as well.
  EXPECT_EQ(uint8_t(cls[8 * 3 + 5]), classes(3, 5));
  EXPECT_EQ(ReadKelpakSection(file, ksPreview), ReadAll(data + "/Kelpak/tmp.jpg"));
  EXPECT_EQ(KelpakSizes.Version, 2);

  const QByteArray headerBytes = ReadKelpakSection(file, ksHeader);
  // Looks at the raw bytes, since the header reader undoes the inversion. The line below shows
  // that the closing line break is stored plain, outside the inverted text.
  EXPECT_TRUE(headerBytes.startsWith(InvertBytes(QByteArray("Reef North"))));
  EXPECT_TRUE(headerBytes.endsWith(InvertBytes(QByteArray("Dummy")) + "\r\n"));
  const TKelpakHeader h = ReadKelpakHeader(file);
  EXPECT_EQ(h.Title, "Reef North");
  EXPECT_EQ(h.Comment, "Good ground");
  // The clock cannot be predicted, so only the form of the date is tested. The package id below is
  // treated likewise: 32 hex digits of any value.
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d (am|pm)$")
                  .match(QString::fromStdString(h.Created))
                  .hasMatch())
      << h.Created;
  EXPECT_EQ(h.Resolution, 8);
  EXPECT_EQ(h.Precision, 9);
  EXPECT_EQ(h.MapId, 1);
  EXPECT_EQ(h.Area, "2 km");
  // -41.5 degrees is 41 degrees 30 minutes south, and 174.25 is 174 degrees 15 minutes east.
  EXPECT_EQ(h.LatitudeText, "S 41 30.0000");
  EXPECT_EQ(h.LongitudeText, "E 174 15.0000");
  EXPECT_DOUBLE_EQ(h.CentreLat, -41.5);
  EXPECT_DOUBLE_EQ(h.CentreLong, 174.25);
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(QString::fromStdString(h.PackageId)).hasMatch());
  EXPECT_EQ(h.OwnerId, "");
  EXPECT_EQ(h.MaxDepth, 250);
  EXPECT_EQ(h.MinDepth, 10);
  EXPECT_DOUBLE_EQ(h.ContourInterval, 12.5);
  EXPECT_EQ(h.VerticalScale, 3);
  EXPECT_EQ(h.CellSize, 20);
  EXPECT_EQ(h.SpareValue, 0);
  std::vector<std::string> expectMarks = marks;
  // The marks section ends with an extra "Dummy" line, as the header does, and the decoder hands
  // it back with the rest.
  expectMarks.push_back("Dummy");
  EXPECT_EQ(DecodeKelpakText(ReadKelpakSection(file, ksMarks)), expectMarks);

  // The catalogue, saved, and the next id.
  TQ7TDataModule other;
  // A separate data module has no rows of its own, so whatever it finds was saved to disk and is
  // not left over in dm.
  ASSERT_TRUE(other.LoadKelpakCatalogue(data));
  ASSERT_EQ(other.cdsKelpakFiles.RecordCount(), 1);
  const TKelpakRow& row = other.cdsKelpakFiles.Row(0);
  EXPECT_EQ(row.Title, "Reef North");
  EXPECT_EQ(row.MapId, 1);
  EXPECT_EQ(row.SeabedRH, "Yes");
  EXPECT_EQ(row.Precision, "Deepsea");
  EXPECT_EQ(row.Latitude, "S 41 30.0000");
  EXPECT_EQ(row.Palette, "coast");
  // Longitude 174.25 falls in the last six-degree zone, 174 to 180, which is 60; latitude -41.5
  // lies in band G, from 48 to 40 south.
  EXPECT_EQ(row.Zone, "60 G");
  EXPECT_EQ(row.MaxDepth, 250);
  EXPECT_EQ(row.VScale, 3);
  EXPECT_DOUBLE_EQ(row.Contour, 12.5);
  EXPECT_TRUE(row.Created.has_value());
  EXPECT_EQ(Counter(), "2");

  // The window moved to its manage page with the new package chosen.
  EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->tabManage);
  EXPECT_EQ(dlg->CurrentRecord(), 0);
  const QStringList memo = dlg->Memo1->toPlainText().split('\n');
  // Six lines when the preview can be shown. A refused preview adds a seventh with the reason, as
  // a later test checks.
  ASSERT_EQ(memo.size(), 6);
  EXPECT_EQ(memo[0], "SELECTED RECORD");
  EXPECT_EQ(memo[1], "Map ID: 1   Title: Reef North");
  EXPECT_TRUE(memo[2].endsWith("   Latitude: S 41 30.0000   Longitude: E 174 15.0000"));
  EXPECT_EQ(memo[4], "Resolution: 8   Area: 2 km   Precision: Deepsea");
  EXPECT_EQ(memo[5], "Comment: Good ground");
  ASSERT_NE(dlg->imgMap->pixmap().toImage().size(), QSize(0, 0));
  EXPECT_EQ(dlg->imgMap->pixmap().size(), QSize(200, 150));
  GrabKept(*dlg, "kelpak_manage");
}

TEST_F(KelpakFrmTest, WithoutRoughnessAndHardnessTheirSectionsAreEmpty) {
  OpenCreate(false);
  EXPECT_FALSE(dlg->chkRH->isChecked());
  EXPECT_FALSE(dlg->chkRH->isEnabled());
  Create("Flat");
  // The package is made all the same, with these two sections empty. The second half gets the same
  // result when the data is present but the box is unticked.
  EXPECT_EQ(ReadKelpakSection(Package("Flat"), ksRHPalette).size(), 0);
  EXPECT_EQ(ReadKelpakSection(Package("Flat"), ksRHGrid).size(), 0);
  EXPECT_EQ(dm.cdsKelpakFiles.Row(0).SeabedRH, "No");

  // With the data present but the box unticked, the same.
  OpenCreate(true);
  EXPECT_EQ(dlg->lblID->text(), "Map ID: 2");
  dlg->chkRH->setChecked(false);
  Create("Flat two");
  EXPECT_EQ(ReadKelpakSection(Package("Flat two"), ksRHGrid).size(), 0);
  EXPECT_EQ(dm.cdsKelpakFiles.Row(1).SeabedRH, "No");
  EXPECT_EQ(dm.cdsKelpakFiles.Row(1).MapId, 2);
}

TEST_F(KelpakFrmTest, TitlesBecomeFileNamesOnlyAsPlainNames) {
  struct Case {
    std::string typed;
    const char* message;  // null: made
    std::string file;
  };
  // Refused are blank titles, path separators, names made only of dots, a question mark and a
  // control character. Dots inside a name pass, as "a..b" shows, and outer spaces are trimmed.
  const Case cases[] = {
      {"", "Map Title required", ""},
      {"   ", "Map Title required", ""},
      {"a/b", "Map Title contains invalid characters", ""},
      {"..", "Map Title contains invalid characters", ""},
      {".", "Map Title contains invalid characters", ""},
      {"../../bathymetry", "Map Title contains invalid characters", ""},
      {"back\\slash", "Map Title contains invalid characters", ""},
      {"what?", "Map Title contains invalid characters", ""},
      {"tab\there", "Map Title contains invalid characters", ""},
      {"a..b", nullptr, "a..b"},
      {" Hauraki Gulf ", nullptr, "Hauraki Gulf"},
      {std::string(60, 'T'), nullptr, std::string(60, 'T')},
  };
  OpenCreate();
  int made = 0;
  for (const Case& c : cases) {
    // Cleared for each case, so that the last message cannot come from an earlier title.
    prompts.messages.clear();
    Create(c.typed);
    if (c.message) {
      EXPECT_EQ(prompts.LastMessage(), c.message) << c.typed;
      EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->tabCreate) << c.typed;
      EXPECT_EQ(int(dm.cdsKelpakFiles.RecordCount()), made) << c.typed;
    } else {
      EXPECT_TRUE(prompts.messages.empty()) << c.typed << ": " << prompts.LastMessage();
      EXPECT_TRUE(fs::exists(Package(c.file))) << c.typed;
      ++made;
      dlg->ShowPage(0);
    }
  }
  // Nothing landed outside the package folder.
  EXPECT_EQ(FilesInPackageFolder(),
            (std::vector<std::string>{"Hauraki Gulf", std::string(60, 'T'), "a..b", "tmp.bmp", "tmp.jpg"}));
  EXPECT_FALSE(fs::exists(data + "/bathymetry"));
  // Three titles were accepted, so the next id is 4: a refused title does not use one up.
  EXPECT_EQ(Counter(), "4");
}

TEST_F(KelpakFrmTest, ATitleInUseIsReplacedOnlyAfterAQuestionAndKeepsOneRow) {
  OpenCreate();
  Create("Canyon", "first");
  const QByteArray first = ReadAll(Package("Canyon"));
  dlg->ShowPage(0);
  prompts.answers = {false};
  // Differs from the existing title only in case and must still count as the same package. After
  // the "no", the old file, its row and the counter stay as they were.
  Create("canyon", "second");  // the same file whatever the case
  EXPECT_EQ(prompts.LastQuestion(), "A map named canyon already exists. Do you wish to replace it?");
  EXPECT_EQ(ReadAll(Package("Canyon")), first);
  EXPECT_EQ(dm.cdsKelpakFiles.RecordCount(), 1);
  EXPECT_EQ(Counter(), "2");

  prompts.answers = {true};
  Create("Canyon", "second");
  EXPECT_NE(ReadAll(Package("Canyon")), first);
  EXPECT_EQ(ReadKelpakHeader(Package("Canyon")).Comment, "second");
  ASSERT_EQ(dm.cdsKelpakFiles.RecordCount(), 1);
  EXPECT_EQ(dm.cdsKelpakFiles.Row(0).Comment, "second");
  // Replacing leaves neither a second file under the other spelling nor a temporary one beside the
  // package.
  EXPECT_EQ(FilesInPackageFolder(), (std::vector<std::string>{"Canyon", "tmp.bmp", "tmp.jpg"}));
}

TEST_F(KelpakFrmTest, ACraftedCatalogueCannotReachOutsideThePackageFolder) {
  const std::string database = data + "/bathymetry.fdb";
  WriteAll(database, "the skipper's soundings");
  // No catalogue has been loaded here, so the columns have to be defined before rows can be added.
  dm.DefineKelpakFields();
  // From the package folder, the first title resolves to the database file written above. The
  // others are the parent folder itself and an absolute path.
  for (const char* title : {"../bathymetry.fdb", "..", "/etc/passwd"}) {
    TKelpakRow r;
    r.Title = title;
    r.MapId = 5;
    dm.cdsKelpakFiles.Append(r);
  }
  ASSERT_TRUE(dm.SaveKelpakMaps(data));
  OpenManage();
  // Loading keeps all three rows as they are; the title is checked when a button uses it.
  ASSERT_EQ(dm.cdsKelpakFiles.RecordCount(), 3);
  for (int r = 0; r < 3; ++r) {
    dlg->gridManage->setCurrentCell(r, 0);
    // A "yes" is ready on purpose. Should the window ask after all, the deletion would go ahead
    // and the database check below would catch it.
    prompts.answers = {true};
    dlg->btnDelete->click();
    dlg->btnGoto->click();
    EXPECT_FALSE(dlg->GotoFlag) << r;
    EXPECT_EQ(dlg->result(), 0) << r;
  }
  // Both buttons do nothing at all for such a row: no question, no message, and the window stays
  // open.
  EXPECT_TRUE(prompts.questions.empty());
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(ReadAll(database), "the skipper's soundings");
  EXPECT_EQ(dm.cdsKelpakFiles.RecordCount(), 3);
}

TEST_F(KelpakFrmTest, GoToAndDeleteWorkOnTheChosenPackage) {
  OpenCreate();
  Create("North");
  // Making "North" moved the window to its manage page, so it is brought back before the next
  // title is typed.
  dlg->ShowPage(0);
  Create("South");
  OpenManage();
  ASSERT_EQ(dm.cdsKelpakFiles.RecordCount(), 2);
  dlg->gridManage->setCurrentCell(1, 0);
  EXPECT_TRUE(dlg->Memo1->toPlainText().contains("Title: South"));

  // Deleting asks first.
  prompts.answers = {false};
  dlg->btnDelete->click();
  EXPECT_EQ(prompts.LastQuestion(), "Delete Map: South. Are you sure?");
  EXPECT_TRUE(fs::exists(Package("South")));
  prompts.answers = {true};
  dlg->btnDelete->click();
  EXPECT_FALSE(fs::exists(Package("South")));
  EXPECT_TRUE(fs::exists(Package("North")));
  TQ7TDataModule other;
  // Read from disk by another module, which shows that deleting a package also saves the shortened
  // catalogue.
  ASSERT_TRUE(other.LoadKelpakCatalogue(data));
  ASSERT_EQ(other.cdsKelpakFiles.RecordCount(), 1);
  EXPECT_EQ(other.cdsKelpakFiles.Row(0).Title, "North");

  // A package whose file is gone: the open error, no go-to.
  fs::rename(Package("North"), data + "/North.moved");
  dlg->gridManage->setCurrentCell(0, 0);
  dlg->btnGoto->click();
  EXPECT_NE(prompts.LastMessage().find("Cannot open file"), std::string::npos) << prompts.LastMessage();
  EXPECT_FALSE(dlg->GotoFlag);
  EXPECT_TRUE(dlg->isVisible());

  fs::rename(data + "/North.moved", Package("North"));
  // The same row works once the file is back. This window was never given a position or depths, so
  // the go-to values checked below can only come from stored data.
  dlg->btnGoto->click();
  EXPECT_TRUE(dlg->GotoFlag);
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(dlg->GotoLatitude, -41.5);
  EXPECT_DOUBLE_EQ(dlg->GotoLongitude, 174.25);
  EXPECT_EQ(dlg->GotoMaxDepth, 250);
  EXPECT_EQ(dlg->GotoMinDepth, 10);
  EXPECT_EQ(dlg->GotoVerticalScale, 3);
  EXPECT_DOUBLE_EQ(dlg->GotoContourInterval, 12.5);
}

// A preview the JPEG reader refuses (a progressive one claiming a huge
// size) leaves its reason where the picture would be, on both pages.
TEST_F(KelpakFrmTest, ARefusedPreviewSaysWhy) {
  // Has to replace the preview that SetUp() made before the window opens, since the window shows
  // it on opening and packs it into the file.
  WriteAll(data + "/Kelpak/tmp.jpg", hx::testing::JpegClaimingSize(hx::testing::ProgressiveJpeg(), 30000, 30000));
  const QString why = "No preview: progressive JPEG image too large (30000 x 30000)";
  OpenCreate();
  EXPECT_TRUE(dlg->imgKelpak->pixmap().isNull());
  EXPECT_EQ(dlg->imgKelpak->text(), why);
  GrabKept(*dlg, "kelpak_refused_preview_create");
  Create("Reef North");
  // A preview that cannot be shown does not stop the package from being made; only the picture is
  // missing.
  ASSERT_TRUE(prompts.messages.empty()) << prompts.LastMessage();
  EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->tabManage);
  const QStringList memo = dlg->Memo1->toPlainText().split('\n');
  ASSERT_EQ(memo.size(), 7);
  EXPECT_EQ(memo[6], why);
  GrabKept(*dlg, "kelpak_refused_preview");
}

TEST_F(KelpakFrmTest, AnEmptyCatalogueShowsNothingAndGoesNowhere) {
  OpenManage();
  EXPECT_EQ(dlg->lblPage->text(), "Manage Maps");
  // With no rows there is no current record, and -1 says so. Go-to and delete then return without
  // asking anything.
  EXPECT_EQ(dlg->CurrentRecord(), -1);
  EXPECT_TRUE(dlg->Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(dlg->imgMap->pixmap().isNull());
  dlg->btnGoto->click();
  dlg->btnDelete->click();
  EXPECT_FALSE(dlg->GotoFlag);
  EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(KelpakFrmTest, DefaultTitlesInBothPositionDisplays) {
  OpenCreate();
  EXPECT_EQ(dlg->edtTitle->text(), "S 41 30.0000_E 174 15.0000_2 km_ID1");
  EXPECT_EQ(dlg->lblPage->text(), "Create Map");
  EXPECT_TRUE(dlg->lblLat->text().startsWith("Latitude: S 41 30.0000 : N_"));
  EXPECT_TRUE(dlg->lblLong->text().contains(" Zone : 60 G"));
  EXPECT_FALSE(dlg->imgKelpak->pixmap().isNull());
  GrabKept(*dlg, "kelpak_create");
  // Set before the window is built, so that its default title and labels are made in the other
  // position display.
  HalvorixRecord.UseUTM = 1;
  OpenCreate();
  EXPECT_TRUE(dlg->edtTitle->text().startsWith("N_")) << dlg->edtTitle->text().toStdString();
  EXPECT_TRUE(dlg->edtTitle->text().endsWith("_2 km_ID1"));
  // The grid shows UTM columns instead of latitude and longitude.
  OpenManage();
  // Column 2 belongs to the latitude and longitude display and column 4 to the UTM one, so each
  // display hides the columns of the other.
  EXPECT_TRUE(dlg->gridManage->isColumnHidden(2));
  EXPECT_FALSE(dlg->gridManage->isColumnHidden(4));
}

TEST_F(KelpakFrmTest, APaletteThatCannotBeReadStopsTheCreation) {
  OpenCreate();
  dlg->SetPaletteFile(data + "/UserPalettes/missing.cpt");
  Create("No palette");
  EXPECT_NE(prompts.LastMessage().find("missing.cpt"), std::string::npos) << prompts.LastMessage();
  EXPECT_FALSE(fs::exists(Package("No palette")));
  EXPECT_EQ(dm.cdsKelpakFiles.RecordCount(), 0);
  // The failure comes before an id is taken, so the next package can still be number 1.
  EXPECT_EQ(Counter(), "1");
  // The suite's fixed palette stands in when it is there.
  const std::string fallback = MapWindowsPath("C:\\Terrik3D\\data\\Terrik3DPalettes\\pal0.cpt");
  // The window still points at the missing palette, so the only thing that changes is that the
  // fixed one now exists. The package must hold its exact bytes.
  WriteAll(fallback, "0 0 0 0 10 255 255 255\r\n");
  prompts.messages.clear();
  Create("Fallback");
  EXPECT_TRUE(prompts.messages.empty()) << prompts.LastMessage();
  EXPECT_EQ(ReadKelpakSection(Package("Fallback"), ksPalette), ReadAll(fallback));
}

TEST_F(KelpakFrmTest, ThumbnailsAreLetterboxedAtEveryAspect) {
  struct Case {
    int w, h;
    // The picture keeps its shape and is centred. 300 x 100 scales to 200 x 66.7, rounded to 67,
    // and the spare 83 rows put its top at 41. 100 x 400 becomes 37.5 wide, rounded to 38, with
    // its left edge at 81.
    QRect picture;  // in the 200 x 150 result
  };
  const Case cases[] = {
      {400, 300, QRect(0, 0, 200, 150)},
      {300, 300, QRect(25, 0, 150, 150)},
      {300, 100, QRect(0, 41, 200, 67)},
      {500, 300, QRect(0, 15, 200, 120)},  // wider than 4:3 but by less than 1:1 would say
      {350, 300, QRect(12, 0, 175, 150)},  // wider than high, narrower than 4:3: bands left and right
      {100, 400, QRect(81, 0, 38, 150)},
  };
  const std::string src = data + "/src.bmp", dst = data + "/out.jpg";
  for (const Case& c : cases) {
    // The computed rectangle is tested by itself first; the pixels below then show that the
    // picture was really drawn there.
    EXPECT_EQ(ThumbnailRect(c.w, c.h, 200, 150), c.picture) << c.w << "x" << c.h;
    QImage img(c.w, c.h, QImage::Format_RGB32);
    img.fill(QColor(200, 0, 0));
    ASSERT_TRUE(img.save(QString::fromStdString(src), "BMP"));
    MakeThumbnailJpeg(src, dst, 200, 150, 0xFFFFFF);
    const QImage out = readJpeg(QString::fromStdString(dst));
    ASSERT_EQ(out.size(), QSize(200, 150));
    auto isWhite = [&](int x, int y) {
      const QColor p = out.pixelColor(x, y);
      // JPEG does not keep colours exactly, so white and red are recognised by limits and not by
      // equality.
      return p.red() > 225 && p.green() > 225 && p.blue() > 225;
    };
    auto isRed = [&](int x, int y) {
      const QColor p = out.pixelColor(x, y);
      return p.red() > 160 && p.green() < 50 && p.blue() < 50;
    };
    const QRect r = c.picture;
    const int cx = r.center().x(), cy = r.center().y();
    EXPECT_TRUE(isRed(cx, cy)) << c.w << "x" << c.h;
    // Two pixels inside each edge is picture; two outside is band.
    EXPECT_TRUE(isRed(r.left() + 2, cy) && isRed(r.right() - 2, cy)) << c.w << "x" << c.h;
    EXPECT_TRUE(isRed(cx, r.top() + 2) && isRed(cx, r.bottom() - 2)) << c.w << "x" << c.h;
    // The test runs only where there is a band; a picture that fills the width has no pixel three
    // to the left. For 300 x 300 the picture spans columns 25 to 174, and columns 22 and 177 must
    // be white.
    if (r.left() >= 3) EXPECT_TRUE(isWhite(r.left() - 3, cy) && isWhite(r.right() + 3, cy)) << c.w << "x" << c.h;
    if (r.top() >= 3) EXPECT_TRUE(isWhite(cx, r.top() - 3) && isWhite(cx, r.bottom() + 3)) << c.w << "x" << c.h;
  }

  // Sizes that are not positive: an error and no file; width first.
  const struct {
    int w, h;
    const char* message;
  } bad[] = {{0, 150, "Invalid Width"}, {-5, 0, "Invalid Width"}, {200, 0, "Invalid Height"}, {200, -1, "Invalid Height"}};
  for (const auto& b : bad) {
    const std::string none = data + "/none.jpg";
    try {
      MakeThumbnailJpeg(src, none, b.w, b.h, 0xFFFFFF);
      // Reached only if the call did not throw, which would otherwise pass unnoticed.
      ADD_FAILURE() << b.w << "x" << b.h << " made a thumbnail";
    } catch (const EThumbnailError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
    EXPECT_FALSE(fs::exists(none));
  }
  EXPECT_THROW(MakeThumbnailJpeg(data + "/nothing.bmp", dst, 200, 150, 0xFFFFFF), EThumbnailError);
}

}  // namespace
}  // namespace hx::testing
