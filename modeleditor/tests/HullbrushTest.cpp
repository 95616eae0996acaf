// The model editor's logic and window with a stand-in 3D view that knows the
// materials an OBJ file uses; the real view has its own tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/ColourText.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Language.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "modeleditor/BoatView.h"
#include "modeleditor/Hullbrush.h"
#include "modeleditor/HullbrushCore.h"
#include "modeleditor/Notify.h"
#include "modeleditor/tests/TestModels.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestPrograms.h"

namespace fs = std::filesystem;
using namespace hx;

namespace {

// Widgets need an application object. It is made once, shared by the tests and not deleted.
void EnsureApp() {
  // QApplication keeps references to argc and argv, so they must live as long as it does; hence
  // the statics.
  static int argc = 1;
  static char name[] = "modeleditor_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Reads in binary, so that CRLF and LF stay distinct in the comparisons. A missing file gives an
// empty string, which the wait for the helper's log relies on.
std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next step reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A view that "loads" the materials an OBJ file names.
class FakeView : public QWidget, public IBoatView {
 public:
  FakeView() {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    setPalette(p);
  }
  bool LoadModel(const std::string& path, std::string* error) override {
    // Counts attempts, failed ones too, so a test can show that no load was even tried.
    ++loads;
    std::ifstream f(path);
    if (!f) {
      if (error) *error = "cannot open " + path;
      return false;
    }
    materials.clear();
    std::string line;
    while (std::getline(f, line)) {
      // "usemtl " is 7 characters long, so "usemtl mat1" gives "mat1". The grey start value
      // differs from the colours the tests apply, so a material left uncoloured is noticed.
      if (line.rfind("usemtl ", 0) == 0) materials[line.substr(7)] = 0xCCCCCC;
      // A line "broken" stands for a file that opens but holds no model. The path in model is not
      // touched here; emptying it is ClearModel's work.
      if (line == "broken") {
        if (error) *error = "not a model";
        materials.clear();
        return false;
      }
    }
    model = path;
    return true;
  }
  void ClearModel() override {
    materials.clear();
    model.clear();
  }
  bool SetMaterialDiffuse(const std::string& name, uint32_t rgb) override {
    auto it = materials.find(name);
    // Refusing an unknown name is what makes the core report a missing material.
    if (it == materials.end()) return false;
    it->second = rgb;
    return true;
  }
  void FitCamera() override { ++fits; }
  void ResetCamera() override { ++resets; }
  void Redraw() override { ++redraws; }

  std::string model;
  std::map<std::string, uint32_t> materials;
  int loads = 0, fits = 0, resets = 0, redraws = 0;
};

class Keelcraft : public ::testing::Test {
 protected:
  // The records are global, so each test starts by resetting them and pointing the paths into its
  // own temporary prefix. The trawler is only named here; a test that wants the file writes it.
  void SetUp() override {
    EnsureApp();
    ResetRecords();
    AppClass = HalvorixAppClass();
    inst = prefix.driveC() + "/Halvorix3D";
    ConfigRecord.InstallPath = inst;
    ConfigRecord.DataPath = inst + "/data";
    fs::create_directories(ConfigRecord.DataPath);
    trawler = inst + "/boats/fishingboats/trawler.obj";
  }

  // The form with the stand-in view; messages and notifications collected.
  std::unique_ptr<TfrmHullbrush> Form(const std::vector<std::string>& args = {}, int lang = 2057) {
    // The form takes the view over, so this pointer is good only while the latest form lives. Each
    // call makes a fresh view with its counters at zero.
    view = new FakeView;
    auto f = std::make_unique<TfrmHullbrush>(args, view, view, [this] { ++notified; });
    // Called directly, without showing the window, so the model and colours are in place on return
    // and no timer is involved.
    f->FormShow(lang);
    return f;
  }

  std::string Current() const { return ReadAllUsersString("BoatModelPath", "", false); }

  hx::testing::TempPrefix prefix;
  std::string inst, trawler;
  FakeView* view = nullptr;
  hx::testing::ScriptedPrompts prompts;
  // Built from prompts and so declared after it: members are initialised in order of declaration
  // and destroyed in reverse.
  ScopedPrompts usePrompts{prompts};
  std::vector<std::string>& messages = prompts.messages;
  int notified = 0;
};

// Reads the widgets and not the core's Swatch, so the copying done by Sync is tested as well.
std::array<int32_t, 5> Swatches(const TfrmHullbrush& f) {
  std::array<int32_t, 5> s{};
  for (size_t k = 0; k < 5; ++k) s[k] = f.Shapes[k]->Colour();
  return s;
}

}  // namespace

// The table covers flags inside a longer argument and in another case, near misses such as
// "classic" without its colon, and two "boat:" arguments, of which the last wins.
TEST(KeelcraftArgs, FlagsAndBoatPath) {
  struct Case {
    std::vector<std::string> args;
    bool classic, terrik;
    std::optional<std::string> boat;
  } cases[] = {
      {{}, false, false, std::nullopt},
      {{"terrik3d"}, false, true, std::nullopt},
      {{"Terrik3D designer:"}, false, true, std::nullopt},
      {{"classic:"}, true, false, std::nullopt},
      {{"CLASSIC:", "TERRIK3D"}, true, true, std::nullopt},
      {{"boat:/x/My Boat.obj"}, false, false, "/x/My Boat.obj"},
      {{"BOAT:/x/A.3ds"}, false, false, "/x/A.3ds"},
      // "boat:" anywhere: the whole text after it is the path.
      {{"--boat:/x/b.obj"}, false, false, "/x/b.obj"},
      {{"boat:/x/a.obj", "boat:/y/b.obj"}, false, false, "/y/b.obj"},
      {{"boat:" + std::string(1200, 'a')}, false, false, std::string(1200, 'a')},
      {{"classic", "terrik"}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const HullbrushArgs a = ReadHullbrushArgs(c.args);
    EXPECT_EQ(a.Classic, c.classic) << c.args.size();
    EXPECT_EQ(a.Terrik3D, c.terrik);
    EXPECT_EQ(a.BoatPath, c.boat);
  }
}

TEST(KeelcraftArgs, ColourFileAndLanguage) {
  EXPECT_EQ(ColourFileFor("/b/trawler.obj"), "/b/trawler.col");
  // Only the last extension is replaced; the dot inside "my.boat" stays.
  EXPECT_EQ(ColourFileFor("/b/my.boat.3DS"), "/b/my.boat.col");
  // 1033 is the id that switches the captions to "Color"; the other two keep "Colour".
  EXPECT_EQ(LangIdForLocale("en_US"), 1033);
  EXPECT_EQ(LangIdForLocale("en_GB"), 2057);
  EXPECT_EQ(LangIdForLocale("nb_NO"), 1044);
}

// Each case goes through a whole session: start, choose colour 2, save. The file is compared after
// the start and after the save, because the start may complete a short file while Save rewrites
// its first five lines.
TEST_F(Keelcraft, ColourFilesGiveSwatchesAndAreCompletedAndSaved) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no colour file
    std::array<int32_t, 5> swatches;
    std::string afterStart;           // file bytes after the start
    std::string afterSave;            // after colour 2 := clLime and Save
  };
  const std::string defaults = "clRed\r\nclBlue\r\nclBlack\r\nclSilver\r\nclGray\r\n";
  // In the garbage case "nonsense" and "12.5" are no colours, so swatches 2 and 4 show the
  // defaults 0xFF0000 and 0xC0C0C0. The file has five lines and is left alone at the start; Save
  // then writes clLime and clSilver in their place. In the case of seven lines the last two
  // survive the save.
  const Case cases[] = {
      {"none", std::nullopt, {0xFF, 0xFF0000, 0, 0xC0C0C0, 0x808080}, defaults,
       "clRed\r\nclLime\r\nclBlack\r\nclSilver\r\nclGray\r\n"},
      {"two lines", "clYellow\r\nclNavy\r\n", {0xFFFF, 0x800000, 0, 0xC0C0C0, 0x808080},
       "clYellow\r\nclNavy\r\nclBlack\r\nclSilver\r\nclGray\r\n",
       "clYellow\r\nclLime\r\nclBlack\r\nclSilver\r\nclGray\r\n"},
      {"garbage", "clRed\r\nnonsense\r\n$00112233\r\n12.5\r\nclAqua\r\n", {0xFF, 0xFF0000, 0x112233, 0xC0C0C0, 0xFFFF00},
       "clRed\r\nnonsense\r\n$00112233\r\n12.5\r\nclAqua\r\n",
       "clRed\r\nclLime\r\n$00112233\r\nclSilver\r\nclAqua\r\n"},
      {"LF only", "clWhite\nclTeal\nclMaroon\nclPurple\nclOlive\n", {0xFFFFFF, 0x808000, 0x80, 0x800080, 0x8080},
       "clWhite\nclTeal\nclMaroon\nclPurple\nclOlive\n", "clWhite\r\nclLime\r\nclMaroon\r\nclPurple\r\nclOlive\r\n"},
      {"decimal", "255\r\n65280\r\n16711680\r\n0\r\n8421504\r\n", {0xFF, 0xFF00, 0xFF0000, 0, 0x808080},
       "255\r\n65280\r\n16711680\r\n0\r\n8421504\r\n", "clRed\r\nclLime\r\nclBlue\r\nclBlack\r\nclGray\r\n"},
      {"$ form", "$00ABCDEF\r\n$000000FF\r\n$00123456\r\n$00FFFFFF\r\n$00000001\r\n",
       {0xABCDEF, 0xFF, 0x123456, 0xFFFFFF, 1},
       "$00ABCDEF\r\n$000000FF\r\n$00123456\r\n$00FFFFFF\r\n$00000001\r\n",
       "$00ABCDEF\r\nclLime\r\n$00123456\r\nclWhite\r\n$00000001\r\n"},
      {"seven lines", "clRed\r\nclRed\r\nclRed\r\nclRed\r\nclRed\r\nclBlue\r\nextra\r\n", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "clRed\r\nclRed\r\nclRed\r\nclRed\r\nclRed\r\nclBlue\r\nextra\r\n",
       "clRed\r\nclLime\r\nclRed\r\nclRed\r\nclRed\r\nclBlue\r\nextra\r\n"},
  };
  const std::string col = inst + "/boats/fishingboats/trawler.col";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the colour file saved by the previous case would be read by this one.
    fs::remove_all(inst + "/boats");
    hx::testing::WriteBoxesObj(trawler);
    if (c.file) Put(col, *c.file);
    // The counter belongs to the fixture and would add up over the cases.
    notified = 0;
    auto form = Form();
    EXPECT_EQ(Swatches(*form), c.swatches);
    // A file with five lines or more keeps its bytes, LF endings included; a missing or short one
    // has been completed.
    EXPECT_EQ(Bytes(col), c.afterStart);
    EXPECT_TRUE(messages.empty());
    // The materials show the swatches.
    for (size_t k = 0; k < 5; ++k)
      EXPECT_EQ(view->materials["mat" + std::to_string(k + 1)], ColourToRgb(c.swatches[k]));

    // Set after construction, since the constructor installs the real dialogs.
    form->ChooseColour = [](int32_t) { return std::optional<int32_t>(0x00FF00); };
    form->btnMats[1]->click();
    // Index 1 is colour 2 and so mat2. Pure green is the same number whichever end red is on, so
    // it can be compared without conversion.
    EXPECT_EQ(view->materials["mat2"], 0x00FF00u);
    EXPECT_TRUE(form->btnSave->isEnabled());
    EXPECT_TRUE(form->btnReset->isEnabled());
    EXPECT_EQ(Bytes(col), c.afterStart);  // nothing written before Save
    form->btnSave->click();
    // Save writes names where a colour has one and ends lines with CRLF, so "255" comes back as
    // clRed.
    EXPECT_EQ(Bytes(col), c.afterSave);
    EXPECT_FALSE(form->btnSave->isEnabled());
    EXPECT_FALSE(form->btnReset->isEnabled());
    EXPECT_EQ(notified, 1);
  }
}

// A colour file beyond the colour-file cap is told and left out: the boxes
// show what they show without a file. One at the cap is read.
TEST_F(Keelcraft, AColourFileBeyondItsCapIsToldAndLeftOut) {
  hx::testing::WriteBoxesObj(trawler);
  const std::string colours = inst + "/boats/fishingboats/trawler.col";
  // Taken before a colour file exists, so these are the default colours. The temporary form is
  // gone at the end of the statement.
  const auto plain = Swatches(*Form());
  const std::string navy = "clNavy\r\nclNavy\r\nclNavy\r\nclNavy\r\nclNavy\r\n";
  // The five lines take 5 * 8 = 40 bytes, and 16344 line feeds fill the file to exactly 16384. The
  // empty lines come after the fifth and have no effect on the swatches.
  Put(colours, navy + std::string(kColourFileCap.bytes - navy.size(), '\n'));
  EXPECT_EQ(Swatches(*Form())[0], 0x800000);
  EXPECT_TRUE(messages.empty());
  // One line feed more makes 16385 bytes, the smallest size that is refused.
  Put(colours, navy + std::string(kColourFileCap.bytes + 1 - navy.size(), '\n'));
  // A new form starts with an empty ColourList, so a refused file leads to the defaults and no
  // navy remains.
  EXPECT_EQ(Swatches(*Form()), plain);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Colour file " + colours + " not read: the file holds 16385 bytes, more than a colour file's 16384");
}

TEST_F(Keelcraft, CancelledColourAndResetGoBackToTheFile) {
  hx::testing::WriteBoxesObj(trawler);
  Put(inst + "/boats/fishingboats/trawler.col", "clNavy\r\nclNavy\r\nclNavy\r\nclNavy\r\nclNavy\r\n");
  auto form = Form();
  form->ChooseColour = [](int32_t) { return std::nullopt; };
  form->btnMats[0]->click();
  // Navy is 0x800000 because blue sits in the high byte.
  EXPECT_EQ(form->Shapes[0]->Colour(), 0x800000);
  EXPECT_TRUE(form->btnSave->isEnabled());  // also after a cancelled dialog
  form->ChooseColour = [](int32_t) { return std::optional<int32_t>(0xFF); };
  form->btnMats[4]->click();
  EXPECT_EQ(form->Shapes[4]->Colour(), 0xFF);
  form->btnReset->click();
  // Red was only in the swatch, so the file still says navy and Reset reads it back.
  EXPECT_EQ(form->Shapes[4]->Colour(), 0x800000);
  EXPECT_EQ(view->materials["mat5"], ColourToRgb(0x800000));
  EXPECT_FALSE(form->btnSave->isEnabled());
  EXPECT_FALSE(form->btnReset->isEnabled());
  // The chart window is told on Save or Make Current, and neither was clicked.
  EXPECT_EQ(notified, 0);
}

TEST_F(Keelcraft, TexturedModelsKeepTheirColoursAndFile) {
  struct Case {
    std::string file;
    bool textured;
  } cases[] = {{"my_tex_boat.obj", true}, {"MY_TEX.obj", false}, {"boat.obj", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string model = inst + "/boats/other/" + c.file;
    fs::remove_all(inst + "/boats/other");
    // The model has a single material "hull", so none of mat1 to mat5 can be found.
    hx::testing::WriteBoxesObj(model, {"hull"});
    Put(ColourFileFor(model), "clLime\r\n");
    // An untextured case leaves five messages behind, which must not count for the next.
    messages.clear();
    auto form = Form({"boat:" + model});
    EXPECT_EQ(form->Core().Textured, c.textured);
    for (auto* b : form->btnMats) EXPECT_EQ(b->isEnabled(), !c.textured);
    EXPECT_EQ(form->lblInfo->text(), c.textured ? "Textured boat. Colours N/A" : "Select colours to apply");
    if (c.textured) {
      EXPECT_EQ(Bytes(ColourFileFor(model)), "clLime\r\n");  // neither read nor completed
      // 0xFF is the default red; had the file been read, this would be lime.
      EXPECT_EQ(form->Shapes[0]->Colour(), 0xFF);
      EXPECT_TRUE(messages.empty());
    } else {
      // The short file is completed although the model lacks the materials, since completion
      // depends on the model file being there.
      EXPECT_EQ(Bytes(ColourFileFor(model)), "clLime\r\nclBlue\r\nclBlack\r\nclSilver\r\nclGray\r\n");
      // A model without mat1..mat5: one message per missing material.
      EXPECT_EQ(messages, (std::vector<std::string>{"missing mat1 material", "missing mat2 material",
                                                    "missing mat3 material", "missing mat4 material",
                                                    "missing mat5 material"}));
    }
  }
}

TEST_F(Keelcraft, StartTextsAndMissingModel) {
  // No trawler has been written yet, so this form starts without a model.
  auto missing = Form();
  EXPECT_EQ(missing->StatusBar1->currentMessage().toStdString(), "Missing boat model " + trawler);
  // The caption changes only once a model has loaded at the start, so the initial text remains.
  EXPECT_EQ(missing->grpBoat->title(), "Fishingboat2");
  EXPECT_EQ(Swatches(*missing), (std::array<int32_t, 5>{0xFF, 0xFF0000, 0, 0xC0C0C0, 0x808080}));
  EXPECT_FALSE(fs::exists(inst + "/boats/fishingboats/trawler.col"));  // no model: not saved
  EXPECT_TRUE(fs::is_directory(inst + "/boats/fishingboats"));         // the model's folder is made
  // FormShow checks that the file exists before it asks the view, hence no attempt and no message.
  EXPECT_EQ(view->loads, 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Current(), trawler);  // the default is stored

  hx::testing::WriteBoxesObj(trawler);
  struct Case {
    int lang;
    const char* colour;
    const char* reset;
  } cases[] = {{1033, "Color ", "Reset Colors"}, {2057, "Colour ", "Reset Colours"}, {1044, "Colour ", "Reset Colours"}};
  for (const auto& c : cases) {
    auto form = Form({}, c.lang);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(form->btnMats[size_t(k)]->text().toStdString(), c.colour + std::to_string(k + 1));
    EXPECT_EQ(form->btnReset->text(), c.reset);
    EXPECT_EQ(form->StatusBar1->currentMessage(), "Model: trawler.obj  use mouse to move boat, mouse wheel to zoom");
    EXPECT_EQ(form->grpBoat->title(), "trawler.obj");
    // The form itself is never shown here, so isVisible would be false; isVisibleTo tells whether
    // the label would appear along with its form.
    EXPECT_TRUE(form->lblCurrent->isVisibleTo(form.get()));
    EXPECT_FALSE(form->btnCurrent->isEnabled());
    // Each form has its own view, so one fit per start is expected, not a running total.
    EXPECT_EQ(view->fits, 1);
  }
  EXPECT_EQ(Form({"classic:"})->Core().ModelPath, trawler);  // a stored boat wins over the classic default
}

TEST_F(Keelcraft, CurrentBoatComparesFullPathsWithoutCase) {
  hx::testing::WriteBoxesObj(trawler);
  // Shares its file name with the trawler, so comparing names without folders would wrongly call
  // it current.
  const std::string other = inst + "/boats/other/trawler.obj";
  hx::testing::WriteBoxesObj(other);
  hx::testing::WriteBoxesObj(inst + "/boats/other/Skiff.OBJ");
  struct Case {
    std::string chosen;
    bool current;
  } cases[] = {
      {trawler, true},
      {inst + "/BOATS/FishingBoats/TRAWLER.obj", true},
      {inst + "/boats/other/../fishingboats/trawler.obj", true},
      {other, false},  // same file name, another boat
      {inst + "/boats/other/Skiff.OBJ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    auto form = Form();
    form->ChooseModelFile = [&](const std::string& folder) {
      // The dialog must open in the folder of the model now shown.
      EXPECT_EQ(folder, inst + "/boats/fishingboats");
      return std::optional<std::string>(c.chosen);
    };
    form->btnLoadModel->click();
    EXPECT_EQ(form->lblCurrent->isVisibleTo(form.get()), c.current);
    EXPECT_EQ(form->btnCurrent->isEnabled(), !c.current);
    EXPECT_EQ(form->grpBoat->title().toStdString(), fs::path(c.chosen).filename().string());
    // Only a load from the dialog resets the camera; the start just fits it.
    EXPECT_EQ(view->resets, 1);
    EXPECT_FALSE(view->model.empty());
    // The view receives the path as ResolveCase spells it, which can differ in case from the
    // chosen one, so plain string equality would not do.
    EXPECT_TRUE(SameModelPath(view->model, c.chosen));
  }

  // A "boat:" model that is not the current boat can be made current at once.
  auto form = Form({"boat:" + other});
  EXPECT_FALSE(form->lblCurrent->isVisibleTo(form.get()));
  EXPECT_TRUE(form->btnCurrent->isEnabled());
  form->btnCurrent->click();
  EXPECT_EQ(Current(), other);
  EXPECT_TRUE(form->lblCurrent->isVisibleTo(form.get()));
  // Counts over the whole test: none of the loads above notified, only this click did.
  EXPECT_EQ(notified, 1);
}

TEST_F(Keelcraft, CancelledOpenKeepsTheModelAndALoadTakesItsColours) {
  hx::testing::WriteBoxesObj(trawler);
  auto form = Form();
  form->ChooseModelFile = [](const std::string&) { return std::nullopt; };
  form->btnLoadModel->click();
  EXPECT_EQ(view->model, trawler);
  EXPECT_EQ(form->grpBoat->title(), "trawler.obj");
  // All five materials are still there, so the cancelled dialog did not clear the view.
  EXPECT_EQ(view->materials.size(), 5u);

  const std::string skiff = inst + "/boats/other/skiff.obj";
  hx::testing::WriteBoxesObj(skiff);
  Put(ColourFileFor(skiff), "clAqua\nclAqua\nclAqua\nclAqua\nclAqua\n");
  form->ChooseModelFile = [&](const std::string&) { return std::optional<std::string>(skiff); };
  form->btnLoadModel->click();
  EXPECT_EQ(view->model, skiff);
  // Aqua is green and blue, 0xFFFF00 with blue in the high byte.
  EXPECT_EQ(form->Shapes[2]->Colour(), 0xFFFF00);
  EXPECT_EQ(view->materials["mat3"], ColourToRgb(0xFFFF00));
  EXPECT_EQ(form->Core().InitialFolder, inst + "/boats/other");
  EXPECT_EQ(form->StatusBar1->currentMessage(), "Model: skiff.obj  use mouse to move boat, mouse wheel to zoom");

  // A file that is no model: said so, the view stays empty.
  const std::string bad = inst + "/boats/other/bad.obj";
  Put(bad, "broken\n");
  messages.clear();
  form->ChooseModelFile = [&](const std::string&) { return std::optional<std::string>(bad); };
  form->btnLoadModel->click();
  // Exactly one message: with no model shown the colours are not sent to the view, so no missing
  // materials are reported on top.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("not a model"), std::string::npos);
  // The skiff was cleared before the load was tried, so a failure leaves nothing behind.
  EXPECT_TRUE(view->model.empty());
}

TEST_F(Keelcraft, ASaveThatFailsSaysWhyAndKeepsSaveEnabled) {
  hx::testing::WriteBoxesObj(trawler);
  const std::string col = inst + "/boats/fishingboats/trawler.col";
  // Two lines are too few, so the start tries to complete the file in a folder it cannot write to.
  Put(col, "clRed\r\nclRed\r\n");
  const std::string folder = inst + "/boats/fishingboats";
  ::chmod(folder.c_str(), 0555);
  auto form = Form();
  // Completing the short file failed quietly; the colours still apply.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Bytes(col), "clRed\r\nclRed\r\n");
  EXPECT_EQ(form->Shapes[1]->Colour(), 0xFF);
  EXPECT_EQ(form->Shapes[2]->Colour(), 0);

  form->ChooseColour = [](int32_t) { return std::optional<int32_t>(0xFFFFFF); };
  form->btnMats[0]->click();
  form->btnSave->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error in btnSaveClick. Error = ", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("read-only"), std::string::npos) << messages[0];
  // A failed save returns before it clears the flags, so the user can try again.
  EXPECT_TRUE(form->btnSave->isEnabled());
  EXPECT_TRUE(form->btnReset->isEnabled());
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(Bytes(col), "clRed\r\nclRed\r\n");

  ::chmod(folder.c_str(), 0755);
  form->btnSave->click();
  // The same form saves the colours it had kept: white from the dialog, red from the file and
  // three defaults from the completion.
  EXPECT_EQ(Bytes(col), "clWhite\r\nclRed\r\nclBlack\r\nclSilver\r\nclGray\r\n");
  EXPECT_EQ(notified, 1);
}

TEST_F(Keelcraft, SaveAndMakeCurrentTellTheChartWindowOnce) {
  hx::testing::WriteBoxesObj(trawler);
  // Nobody listening: nothing is sent and nothing said.
  EXPECT_FALSE(NotifyBoatChanged());

  // The helper program writes here, first "ready" and then a line for each message it receives.
  const std::string log = prefix.path() + "/peer.log";
  auto start = [&](const char* caption) {
    const DetachedLaunch l = LaunchDetached(hx::testing::TestProgram("hxtestpeer"), {"receive", "TView3Dfrm", caption, log});
    // Waits at most 400 * 25 ms = 10 seconds. Until the helper has created its log, Bytes returns
    // an empty string and the loop goes on.
    for (int i = 0; i < 400 && Bytes(log).find("ready") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return l.Pid;
  };
  start("Halvorix");
  ASSERT_NE(Bytes(log).find("ready"), std::string::npos);

  view = new FakeView;
  // Built by hand instead of through Form, so that a save sends the real notification and does not
  // just raise the counter.
  TfrmHullbrush form({}, view, view, [] { NotifyBoatChanged(); });
  form.FormShow(2057);
  EXPECT_EQ(Bytes(log), "ready\n");  // the start sends nothing
  form.ChooseColour = [](int32_t) { return std::optional<int32_t>(0x00FF00); };
  form.btnMats[0]->click();
  form.btnSave->click();
  // The log can be read straight after the click because the send waits until the other window has
  // handled the message. The line holds the message number and its two parameters.
  EXPECT_EQ(Bytes(log), "ready\n1104 1 1\n");

  const std::string skiff = inst + "/boats/other/skiff.obj";
  hx::testing::WriteBoxesObj(skiff);
  form.ChooseModelFile = [&](const std::string&) { return std::optional<std::string>(skiff); };
  form.btnLoadModel->click();
  // The skiff is not the current boat, so loading it has enabled this button.
  form.btnCurrent->click();
  // One more line in all: loading the skiff sent nothing, making it current sent one message.
  EXPECT_EQ(Bytes(log), "ready\n1104 1 1\n1104 1 1\n");
  EXPECT_EQ(Current(), skiff);
  EXPECT_TRUE(messages.empty());

  // The second edition's chart window is another window.
  AppClass = TerrikAppClass();
  // The helper is still running under the caption "Halvorix", but this edition looks for
  // "Terrik3D" and finds no window.
  EXPECT_FALSE(NotifyBoatChanged());
  // Asks the helper to close, as it was launched detached from the test.
  PostMessageTo("TView3Dfrm", "Halvorix", kMsgClose, 1, 1);
}

TEST_F(Keelcraft, WindowPicture) {
  hx::testing::WriteBoxesObj(trawler);
  auto form = Form();
  EXPECT_EQ(form->objectName(), "frmHullbrush");
  EXPECT_EQ(form->windowTitle(), "Boat Model Editor");
  EXPECT_EQ(form->lblCurrent->text(), "Current Halvorix Boat");
  EXPECT_EQ(form->btnCurrent->toolTip(), "This boat will be  the boat  loaded into Halvorix by default");
  EXPECT_EQ(form->btnCustom->text(), "Custom Boats ?");
  form->btnCustom->click();
  // The scripted prompts catch the information box, so the click returns without waiting for a
  // user.
  ASSERT_EQ(messages.size(), 1u);
  // rfind from position 0 gives 0 only when the message begins with this text; the last sentence
  // is left unchecked.
  EXPECT_EQ(messages[0].rfind("Custom boat models can be made to order, including boat name on side of vessel.\n"
                              "All that is required is a photo from above of the deck and one from the side.\n",
                              0),
            0u);
  // The picture is saved only when the variable names a folder. grab renders the form without its
  // being on the screen.
  if (const char* dir = std::getenv("HX_TEST_SHOTS"))
    form->grab().save(QString::fromStdString(std::string(dir) + "/keelcraft-form.png"));
}
