/*
 * Runs the installation check and its window against files made in a temporary prefix. A window
 * test lays out files with Touch, calls Init to set the paths, and shows a TfrmVerifyMain, whose
 * memo and faces reflect the files present at that moment. SetUp prepares the application object
 * and the global records first, since widgets need the one and the window reads the other. The
 * last test opens no window and looks at the configured database path instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "platform/testsupport/TempPrefix.h"
#include "verifier/VerifyCheck.h"
#include "verifier/VerifyMain.h"

namespace fs = std::filesystem;
using namespace hx;

namespace {

void EnsureApp() {
  // QApplication keeps references to argc and argv, so they are static and outlive this call. The
  // object is made once and shared by the tests that follow.
  static int argc = 1;
  static char name[] = "verifier_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Parent folders are made too, so touching "halvorix/x" leaves a folder named halvorix, which one
// case needs.
void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> out;
  // Splitting keeps empty parts, so blank lines count in the comparison.
  for (const QString& l : memo->toPlainText().split('\n')) out.push_back(l.toStdString());
  return out;
}

// Saves a picture of the window when HX_TEST_SHOTS names a folder.
void Screenshot(QWidget& w, const std::string& name) {
  if (const char* dir = std::getenv("HX_TEST_SHOTS")) w.grab().save(QString::fromStdString(std::string(dir) + "/" + name));
}

class Verifier : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    ResetRecords();
    SetVerifierAppClass();
    inst = prefix.driveC() + "/Halvorix3D";
    data = inst + "/data";
    fs::create_directories(data);
  }
  // Separate from SetUp, so a test can place files before the paths are looked up.
  void Init() { InitConfigPaths(inst); }

  hx::testing::TempPrefix prefix;
  std::string inst, data;
};

const std::vector<std::string> kSuccess = {
    " ",
    " ",
    "Installation was successful.",
    "",
    "Background data for your area may be available from your local distributor. See the Halvorix website "
    "for contact details.",
    "",
    "Click [Ok] to proceed"};

}  // namespace

TEST_F(Verifier, MissingFilesInOrderAndTheFaceThatGoesWithThem) {
  struct Case {
    std::vector<std::string> present;  // relative to the install folder
    std::vector<std::string> lines;    // empty: success
  };
  const std::string w = "Verify program detected the following warnings.";
  const Case cases[] = {
      {{"halvorix", "data/bathymetry.fdb", "KVXWakrel/kvxwakrel3d", "vardelog3d"}, {}},
      {{}, {w, "Missing Halvorix.exe", "Missing bathymetry.fdb", "Missing KVXWakrel3d.exe", "Missing Vardelog3d.exe",
            " ", " "}},
      {{"halvorix", "KVXWakrel/kvxwakrel3d", "vardelog3d"}, {w, "Missing bathymetry.fdb", " ", " "}},
      {{"data/bathymetry.fdb", "kvxwakrel/kvxwakrel3d"}, {w, "Missing Halvorix.exe", "Missing Vardelog3d.exe", " ", " "}},
      {{"halvorix", "data/bathymetry.fdb", "vardelog3d"}, {w, "Missing KVXWakrel3d.exe", " ", " "}},
      // Without the logger and the service in this installation, they are not asked for.
      {{"halvorix", "data/bathymetry.fdb", "vw32.dll"}, {}},
      {{"VW32.DLL"}, {w, "Missing Halvorix.exe", "Missing bathymetry.fdb", " ", " "}},
      // Names match without regard to case; a folder of that name is no file.
      {{"Halvorix", "data/Bathymetry.FDB", "kvxWakrel/KVXWakrel3D", "VardeLog3D"}, {}},
      {{"halvorix/x", "data/bathymetry.fdb", "KVXWakrel/kvxwakrel3d", "vardelog3d"},
       {w, "Missing Halvorix.exe", " ", " "}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case starts from an empty installation; a file left by the case before would hide a
    // missing one.
    fs::remove_all(inst);
    fs::create_directories(data);
    for (const auto& f : c.present) Touch(inst + "/" + f);
    Init();
    TfrmVerifyMain form;
    form.show();
    const bool ok = c.lines.empty();
    EXPECT_EQ(MemoLines(form.Memo1), ok ? kSuccess : c.lines) << "case " << n;
    // isVisibleTo tells whether the label itself was hidden within the panel, whatever the state
    // of the window.
    EXPECT_EQ(form.imgGlad->isVisibleTo(form.Panel1), ok) << "case " << n;
    EXPECT_EQ(form.imgSad->isVisibleTo(form.Panel1), !ok) << "case " << n;
    const QFont f = form.Memo1->font();
    EXPECT_EQ(f.bold(), ok) << "case " << n;
    if (ok) {
      EXPECT_EQ(f.pointSize(), 12);
    } else {
      EXPECT_EQ(f.pixelSize(), 11);
    }
    EXPECT_EQ(f.family(), "Arial");
    ++n;
  }
}

// Hides and shows one form again with the four files added in between. Init is not repeated,
// because the check takes only folder paths from ConfigRecord and looks for the files itself.
TEST_F(Verifier, EveryShowChecksAfresh) {
  Init();
  TfrmVerifyMain form;
  form.show();
  EXPECT_TRUE(form.imgSad->isVisibleTo(form.Panel1));
  form.hide();
  for (const char* f : {"halvorix", "data/bathymetry.fdb", "KVXWakrel/kvxwakrel3d", "vardelog3d"}) Touch(inst + "/" + f);
  form.show();
  EXPECT_EQ(MemoLines(form.Memo1), kSuccess);
  EXPECT_TRUE(form.imgGlad->isVisibleTo(form.Panel1));
  EXPECT_FALSE(form.imgSad->isVisibleTo(form.Panel1));
}

TEST_F(Verifier, WindowAndItsControls) {
  Init();
  TfrmVerifyMain form;
  form.show();
  EXPECT_EQ(form.objectName(), "frmVerifyMain");
  EXPECT_EQ(form.windowTitle(), "Halvorix Installation Verify");
  EXPECT_EQ(form.size(), QSize(360, 232));
  EXPECT_EQ(form.Button1->text(), "Ok");
  EXPECT_TRUE(form.Button1->font().bold());
  EXPECT_EQ(form.imgGlad->pixmap().size(), QSize(61, 60));
  EXPECT_EQ(form.imgSad->pixmap().size(), QSize(61, 60));
  Screenshot(form, "trevanta-missing.png");
  form.Button1->click();
  EXPECT_FALSE(form.isVisible());

  // The first form was shown with nothing installed; the four files make the second one show
  // success for its picture.
  for (const char* f : {"halvorix", "data/bathymetry.fdb", "KVXWakrel/kvxwakrel3d", "vardelog3d"}) Touch(inst + "/" + f);
  TfrmVerifyMain good;
  good.show();
  Screenshot(good, "trevanta-success.png");
}

// ConfigRecord gets the default database path even while the file is absent, but the stored
// setting appears only once it exists. Reading with the fallback "none" shows the difference: it
// comes back while nothing is stored, and the path replaces it after the second Init.
TEST_F(Verifier, PathDiscoveryStoresTheDatabaseOnlyWhenItExists) {
  // The installation's configuration file, as the install script writes it.
  const std::string config = data + "/.halvorix.config";
  Touch(config);
  Init();
  EXPECT_EQ(ConfigRecord.DefaultDB, data + "/bathymetry.fdb");
  EXPECT_EQ(ReadConfigString("DefaultDB", "none", false), "none");

  Touch(data + "/bathymetry.fdb");
  Init();
  EXPECT_EQ(ReadConfigString("DefaultDB", "none", false), data + "/bathymetry.fdb");
  EXPECT_EQ(AppClass.Title, "Halvorix 3D");
}
