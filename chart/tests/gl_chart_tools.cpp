// The chart window's palette changes against the terrain's tiles, map
// packages made and managed from the Tools menu, and the net dialog's
// lengths through depth-unit changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

#include "ChartWindowFixture.h"
#include "chart/PaletteTools.h"
#include "controls/IASciEdit.h"
#include "foundation/UnitConversion.h"
#include "mapedit/KelpakFrm.h"
#include "mapedit/MessageDialogs.h"
#include "mapedit/NetFrm.h"
#include "mapedit/Thumbnail.h"
#include "platform/gui/Jpeg.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Material.h"
#include "store/Kelpak.h"

namespace {

// When the variable is unset, getenv returns null and the caller's folder is used, which in these
// tests is the data folder. The pictures are for people to look at; no test reads them back.
std::string ShotFolder(const std::string& fallback) {
  const char* dir = std::getenv("HX_TEST_SHOTS");
  return dir ? dir : fallback;
}

// Adds the one setup shared by the thumbnail and package tests, which need a drawn seabed. The
// palette and net tests skip it and create a bare window themselves.
class ChartToolsTest : public ChartWindowTest {
 protected:
  // A shown window over a surveyed slope around the boat.
  void SurveyedWindow(int width = 1024, int height = 768, bool follow = false) {
    // The stored setting and the first fix are in place before Create, so the window starts up
    // with them rather than having to pick them up later.
    RunMode(true);
    Database();
    Fix(kLat, kLon, 12);
    WriteUserSetting("Pal-DHigh", "i", int64_t(40));
    Create();
    window->resize(width, height);
    window->ShowClose->FormShow();
    for (int i = 1; i <= 25; ++i) {
      // The last argument climbs from 9 at the first step to 33 at the twenty-fifth while the
      // position moves north, which makes the slope. Each fix gets its own Pass and event round,
      // so they are taken in one by one.
      Fix(North(kLat, i * 2), kLon, 8 + i);
      Pass();
      QCoreApplication::processEvents();
    }
    if (follow) {
      window->chkFollow->setChecked(true);
      // Qt's setChecked does not emit clicked, so the handler is called directly to make the new
      // state take effect. The other tests here pair a control's setter with its handler in the
      // same way.
      window->Cameras->chkFollowClick();
    }
    FillRelief(*window);
    for (int i = 0; i < 3; ++i) {
      // update only schedules a repaint; the processEvents after it lets the repaint run.
      window->GLSceneViewer1->update();
      QCoreApplication::processEvents();
    }
  }
};

// Colour changes reach the terrain through its material; only a new contour
// interval (drawn into the tiles) rebuilds them.
TEST_F(ChartToolsTest, PaletteChangesKeepTheTilesAndOnlyANewContourIntervalRebuildsThem) {
  RunMode(true);
  Database();
  // The starting interval is 10, so the later step to 20 is a real change and applying 20 a second
  // time is not.
  WriteUserSetting("Pal-ContourInterval", "f", 10.0);
  Create();
  window->ShowClose->FormShow();
  QCoreApplication::processEvents();
  auto& source = *window->FHeightSource;
  // This tile is held through the steps as a probe: a step that invalidates the terrain marks it
  // dirty. Each GetData here is paired with a Release.
  sg::THeightData* tile = source.GetData(0, 0, 33, sg::THeightDataType::SmallInt);
  // One user action and whether it should dirty the held tile. The steps run in order on the same
  // window, so each starts from the state the previous one left.
  struct Step {
    const char* what;
    std::function<void(TView3Dfrm&)> act;
    bool rebuilds;
  };
  const Step steps[] = {
      {"another palette",
       [](TView3Dfrm& w) {
         w.Palettes->PaletteBox()->setCurrentIndex(2);
         w.Palettes->cbxPaletteClick();
       },
       false},
      {"another range",
       [](TView3Dfrm& w) {
         w.Palettes->MaxDepthBox()->setEditText("70");
         w.Palettes->btnApplyClick();
       },
       false},
      {"flat colours", [](TView3Dfrm& w) { w.Palettes->btnColorFlatClick(); }, false},
      {"night", [](TView3Dfrm& w) { w.Palettes->btnMoonClick(); }, false},
      {"day", [](TView3Dfrm& w) { w.Palettes->btnSunClick(); }, false},
      {"the automatic range", [](TView3Dfrm& w) { w.Palettes->mnuFullAreaClick(); }, false},
      {"interval 20",
       [](TView3Dfrm& w) {
         w.Palettes->ContourIntervalBox()->setCurrentText("20");
         w.Palettes->btnApplyClick();
       },
       true},
      {"interval 20 applied again", [](TView3Dfrm& w) { w.Palettes->btnApplyClick(); }, false},
      {"contours off",
       [](TView3Dfrm& w) {
         w.Palettes->ContoursButton()->setChecked(false);
         w.Palettes->btnContoursClick();
       },
       true},
      {"another palette with contours off",
       [](TView3Dfrm& w) {
         // With contours off, a palette change still has to leave the tile alone, so the switch
         // itself must not count as a pending rebuild.
         w.Palettes->PaletteBox()->setCurrentIndex(1);
         w.Palettes->cbxPaletteClick();
       },
       false},
      {"contours on",
       [](TView3Dfrm& w) {
         w.Palettes->ContoursButton()->setChecked(true);
         w.Palettes->btnContoursClick();
       },
       true},
  };
  for (const Step& s : steps) {
    s.act(*window);
    // Checks both directions: a needed rebuild that is missed fails, and so does a needless one.
    EXPECT_EQ(tile->Dirty(), s.rebuilds) << s.what;
    // The strip the legend shows is the one the terrain wears.
    sg::LibMaterial* texture = window->GLMaterialLibrary1->find("texture");
    // Comparing with the palette's own strip catches a step that recolours the legend but leaves
    // the terrain's material behind, which the dirty flag alone would not show.
    EXPECT_EQ(texture->texture().image(), window->FDepthPalette->Strip()) << s.what;
    if (tile->Dirty()) {
      // A dirty tile stays unusable as a probe for the next step, so it is given back and fetched
      // anew. The old pointer is not touched after the Release.
      source.Release(tile);
      tile = source.GetData(0, 0, 33, sg::THeightDataType::SmallInt);
    }
  }
  source.Release(tile);
  // The contour style still rebuilds when asked to.
  tile = source.GetData(0, 0, 33, sg::THeightDataType::SmallInt);
  // The tile was fetched just above, so a dirty flag now can only come from this call.
  window->ApplyContourStyle(true);
  EXPECT_TRUE(tile->Dirty());
  source.Release(tile);
}

TEST_F(ChartToolsTest, ViewThumbnailIsTheViewOnWhiteAtPreviewSize) {
  // A wide view: the picture fills the width, white bands above and below.
  SurveyedWindow(1260, 640);
  const std::string jpeg = window->ToolsMenu->SaveViewThumbnail();
  EXPECT_EQ(jpeg, data + "/Kelpak/tmp.jpg");
  // No intermediate bitmap may stay behind next to the finished JPEG.
  EXPECT_FALSE(std::filesystem::exists(data + "/Kelpak/tmp.bmp"));
  const QImage thumb = readJpeg(QString::fromStdString(jpeg));
  ASSERT_FALSE(thumb.isNull());
  EXPECT_EQ(thumb.size(), QSize(200, 150));
  const QSize view = window->GLSceneViewer1->size();
  const QRect drawn = ThumbnailRect(view.width(), view.height(), 200, 150);
  // Makes sure the white bands are deep enough for the samples at rows 1 and 148 to fall clear of
  // the picture's edge. A 2:1 view, for example, fills 200 by 100 pixels and leaves 25 rows above
  // and below.
  ASSERT_GT(drawn.top(), 4);
  // JPEG is lossy, so white may come back slightly off 255; anything above 235 in all three
  // channels counts.
  auto whiteish = [](QColor c) { return c.red() > 235 && c.green() > 235 && c.blue() > 235; };
  EXPECT_TRUE(whiteish(thumb.pixelColor(100, 1)));
  EXPECT_TRUE(whiteish(thumb.pixelColor(100, 148)));
  // The seabed in the middle is in the palette's colours, not white.
  EXPECT_FALSE(whiteish(thumb.pixelColor(100, 75)));
  thumb.scaled(400, 300).save(QString::fromStdString(ShotFolder(data) + "/kelpak_thumbnail.png"));
}

// Create a package of the area on screen, go elsewhere, then go back to it
// from the manage page: the chart takes the package's place and settings.
TEST_F(ChartToolsTest, PackageMadeFromTheViewAndGoneBackToFromTheManagePage) {
  SurveyedWindow(1024, 768, true);
  // Values chosen to be recognisable: they are expected in the create dialog, partly in the
  // package header, and again in the chart after going back.
  window->Palettes->MinDepthBox()->setEditText("2");
  window->Palettes->MaxDepthBox()->setEditText("45");
  window->Palettes->ExaggerationBox()->setValue(3);
  window->Palettes->ContourIntervalBox()->setCurrentText("5");
  window->Palettes->btnApplyClick();
  // Taken before the dialog runs, since the chart moves away later and both the header and the
  // return are measured against this centre.
  const double centreLat = window->FHeightSource->CentreLat, centreLon = window->FHeightSource->CentreLon;
  HalvorixRecord.EnableRH = 1;

  bool ran = false;
  // Stands in for the user: the callback gets the dialog in place of an interactive run. The ran
  // flag matters because the expectations inside would otherwise be skipped unnoticed if the
  // dialog never opened.
  window->Ctx.Dialogs.Run = TDialogRunner::As<TfrmKelpak>([&](TfrmKelpak& dlg) {
    ran = true;
    EXPECT_EQ(TdlgProgress::Current(), nullptr) << "the progress window closes before the package window";
    EXPECT_EQ(dlg.PageControl1->currentWidget(), dlg.tabCreate);
    EXPECT_EQ(dlg.PaletteFile, window->Palettes->PalettePath());
    EXPECT_EQ(dlg.PaletteName, window->Palettes->PaletteBox()->currentText().toStdString());
    EXPECT_EQ(dlg.MinDepth, 2);
    EXPECT_EQ(dlg.MaxDepth, 45);
    EXPECT_EQ(dlg.VerticalScale, 3);
    EXPECT_DOUBLE_EQ(dlg.ContourInterval, 5);
    EXPECT_EQ(dlg.CellSize, window->FHeightSource->CellSize);
    EXPECT_EQ(dlg.Header.Precision, 15);
    EXPECT_TRUE(dlg.RHAvailable);
    EXPECT_TRUE(dlg.chkRH->isEnabled() && dlg.chkRH->isChecked());
    EXPECT_FALSE(dlg.imgKelpak->pixmap().isNull()) << "the view's preview";
    dlg.resize(dlg.sizeHint().expandedTo(QSize(640, 480)));
    dlg.show();
    QCoreApplication::processEvents();
    dlg.grab().save(QString::fromStdString(ShotFolder(data) + "/kelpak_create.png"));
    dlg.edtTitle->setText("Bay survey");
    // The title becomes the package's file name, so "Bay survey" is looked for under the Kelpak
    // folder below.
    dlg.btnCreateClick();
    dlg.hide();
  });
  window->ToolsMenu->mnuKelpakCreateClick();
  ASSERT_TRUE(ran);
  // Making a package must leave the follow setting as the user had it.
  EXPECT_TRUE(window->chkFollow->isChecked());
  const std::string package = data + "/Kelpak/Bay survey";
  ASSERT_TRUE(std::filesystem::exists(package));
  const TKelpakHeader header = ReadKelpakHeader(package);
  EXPECT_NEAR(header.CentreLat, centreLat, 1e-9);
  EXPECT_NEAR(header.CentreLong, centreLon, 1e-9);
  EXPECT_EQ(header.MaxDepth, 45);
  EXPECT_EQ(header.VerticalScale, 3);
  HalvorixRecord.EnableRH = 0;

  // Elsewhere with other settings.
  window->chkFollow->setChecked(false);
  window->Cameras->chkFollowClick();
  window->Cameras->GoToPlace("37.9", "-122.6");
  window->Palettes->MinDepthBox()->setEditText("0");
  window->Palettes->MaxDepthBox()->setEditText("100");
  window->Palettes->ExaggerationBox()->setValue(1);
  window->Palettes->btnApplyClick();
  // The chart must really have left, or the later check of the centre would pass without any going
  // back.
  ASSERT_GT(std::fabs(window->FCentreLat - centreLat), 0.05);

  ran = false;
  window->Ctx.Dialogs.Run = TDialogRunner::As<TfrmKelpak>([&](TfrmKelpak& dlg) {
    ran = true;
    EXPECT_EQ(dlg.PageControl1->currentWidget(), dlg.tabManage);
    // A failed ASSERT returns from this lambda only, so the row is not selected and the go-to is
    // not clicked on a grid without exactly one package.
    ASSERT_EQ(dlg.gridManage->rowCount(), 1);
    dlg.gridManage->setCurrentCell(0, 0);
    dlg.resize(dlg.sizeHint().expandedTo(QSize(800, 520)));
    dlg.show();
    QCoreApplication::processEvents();
    dlg.grab().save(QString::fromStdString(ShotFolder(data) + "/kelpak_manage.png"));
    dlg.btnGotoClick();
  });
  window->ToolsMenu->mnuKelpakManageClick();
  ASSERT_TRUE(ran);
  // Minutes are shown to three decimals: within two metres.
  EXPECT_NEAR(window->FCentreLat, centreLat, 2e-5);
  // Rounding to 0.001 minute is off by at most 0.0005 / 60, about 0.0000083 degrees, so 0.00002
  // leaves some room.
  EXPECT_NEAR(window->FCentreLon, centreLon, 2e-5);
  EXPECT_EQ(window->Palettes->MinDepthBox()->currentText().toStdString(), "2");
  EXPECT_EQ(window->Palettes->MaxDepthBox()->currentText().toStdString(), "45");
  EXPECT_EQ(window->Palettes->ExaggerationBox()->value(), 3);
  EXPECT_EQ(window->Palettes->ContourIntervalBox()->currentText().toStdString(), "5");
  EXPECT_FALSE(window->chkFollow->isChecked());
  // The default of 0 cannot pass for the stored value, and 45 differs from the 100 applied while
  // elsewhere.
  EXPECT_EQ(ReadUserInt("Pal-DHigh", 0, false), 45) << "applied and saved";

  // Closing the manage page without a choice leaves the chart where it is.
  const double lat = window->FCentreLat;
  window->Ctx.Dialogs.Run = TDialogRunner::As<TfrmKelpak>([](TfrmKelpak&) {});
  window->ToolsMenu->mnuKelpakManageClick();
  // Compared exactly: even a move by rounding would count as a change.
  EXPECT_EQ(window->FCentreLat, lat);
}

TEST_F(ChartToolsTest, AFailedPreviewEndsTheCreateWithTheMessageAndFollowBoatAsItWas) {
  SurveyedWindow(1024, 768, true);
  // A file where the package folder should be.
  std::ofstream(data + "/Kelpak") << "not a folder";
  bool ran = false;
  window->Ctx.Dialogs.Run = TDialogRunner::As<TfrmKelpak>([&](TfrmKelpak&) { ran = true; });
  // Drops anything the setup reported, so the count of one below belongs to this create alone.
  prompts.messages.clear();
  window->ToolsMenu->mnuKelpakCreateClick();
  EXPECT_FALSE(ran);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_NE(prompts.messages[0].find("Could not prepare the Kelpak map."), std::string::npos) << prompts.messages[0];
  // The failure path has to close the progress window too, not just the successful one.
  EXPECT_EQ(TdlgProgress::Current(), nullptr);
  EXPECT_TRUE(window->chkFollow->isChecked());
}

// The net dialog shows its lengths in the depth unit, and back to metres
// without drifting by rounding.
TEST_F(ChartToolsTest, NetDialogLengthsFollowTheDepthUnit) {
  RunMode(true);
  Database();
  Create();
  TNetFrm net(*window);
  // The dialog lives on this test's stack and the window only points to it, so the pointer is
  // cleared at the end, before the dialog is destroyed.
  window->NetFrm = &net;
  window->spnWireOut->setValue(2000);
  net.SetWireOut(2000);
  net.Geometry.LateralOffset = 7;
  struct Length {
    TIASciEdit* edit;
    int metres;
  };
  const Length lengths[] = {{net.SweepEdit, 100}, {net.NetLength, 55}, {net.edtSpread, 120},
                            {net.edtOpening, 13}, {net.PortEdit, 0},    {net.StarEdit, 7}};
  for (const Length& l : lengths) {
    l.edit->SetSciIntegerValue(l.metres);
    l.edit->setText(QString::number(l.metres));
  }
  // These metre values match the table above, so the boxes and the settings behind them describe
  // the same net.
  window->FNetSettings.Sweep = 100;
  window->FNetSettings.NetLength = 55;
  window->FNetSettings.Spread = 120;
  window->FNetSettings.Opening = 13;
  struct UnitCase {
    void (TToolsMenuArea::*click)();
    const char* label;
  };
  // The order covers feet straight to fathoms, and then metres to fathoms and back twice over,
  // where repeated rounding would add up.
  const UnitCase units[] = {{&TToolsMenuArea::Feet1Click, "(ft)"},
                            {&TToolsMenuArea::Fathoms1Click, "(fm)"},
                            {&TToolsMenuArea::MetersClick, "(m)"},
                            {&TToolsMenuArea::Fathoms1Click, "(fm)"},
                            {&TToolsMenuArea::MetersClick, "(m)"}};
  for (const UnitCase& u : units) {
    (window->ToolsMenu.get()->*u.click)();
    for (QLabel* l : net.lblUnit) EXPECT_EQ(l->text().toStdString(), u.label);
    // Expected values come from the original metres each time. A sweep of 100 m shows as 55 fm;
    // converting that shown 55 back would give 100.58, hence 101 instead of 100.
    for (const Length& l : lengths)
      EXPECT_EQ(l.edit->GetSciIntegerValue(), int(std::lround(MetresToDepthUnit(float(l.metres))))) << u.label;
    EXPECT_EQ(window->spnWireOut->value(), int(std::lround(MetresToDepthUnit(2000)))) << u.label;
    EXPECT_EQ(net.WireEdit->GetSciIntegerValue(), window->spnWireOut->value());
  }
  // 2000 m in feet is beyond the box's maximum in metres: not clipped.
  window->ToolsMenu->Feet1Click();
  EXPECT_EQ(window->spnWireOut->value(), 6562);
  window->ToolsMenu->MetersClick();
  window->NetFrm = nullptr;
}

// "Apply net" made while the unit is feet shows the net in feet; a change to
// fathoms with the net in use converts the same dialog, and the window keeps
// its metres.
TEST_F(ChartToolsTest, TheApplyNetDialogShowsAndFollowsTheDepthUnit) {
  RunMode(true);
  Database();
  Create();
  window->ShowClose->FormShow();
  // The unit changes before the net dialog exists, so the dialog has to take it up when it is
  // opened.
  window->ToolsMenu->Feet1Click();
  ASSERT_EQ(DepthUnit, 2);
  window->FNetSettings.NetLength = 60;
  window->FNetSettings.Sweep = 100;
  window->BoatNet->btnNetOutClick();
  ASSERT_NE(window->NetFrm, nullptr);
  // The same object is checked through the later unit changes, so they must convert this dialog
  // rather than replace it.
  TNetFrm& net = *window->NetFrm;
  EXPECT_TRUE(net.isVisible());
  for (QLabel* l : net.lblUnit) EXPECT_EQ(l->text().toStdString(), "(ft)");
  EXPECT_EQ(net.NetLength->GetSciIntegerValue(), 197);  // 60 m
  EXPECT_EQ(net.SweepEdit->GetSciIntegerValue(), 328);  // 100 m
  net.cbxNetOpt->setCurrentIndex(0);
  net.WireEdit->SetSciIntegerValue(984);  // 300 m
  net.edtOpening->SetSciIntegerValue(39);
  net.edtSpread->SetSciIntegerValue(131);
  net.applyBtnClick();
  ASSERT_TRUE(window->FNetInUse);
  // The box shows 197 ft, which is 60.05 m, yet the setting must be 60: applying rounds to whole
  // metres. Likewise 39 ft is 11.89 m and becomes 12.
  EXPECT_FLOAT_EQ(window->FNetSettings.NetLength, 60);
  EXPECT_FLOAT_EQ(window->FNetSettings.Sweep, 100);
  EXPECT_FLOAT_EQ(window->FNetSettings.Opening, 12);  // 39 ft
  EXPECT_FLOAT_EQ(window->FNetSettings.Spread, 40);   // 131 ft

  window->ToolsMenu->Fathoms1Click();
  for (QLabel* l : net.lblUnit) EXPECT_EQ(l->text().toStdString(), "(fm)");
  EXPECT_EQ(net.NetLength->GetSciIntegerValue(), 33);   // 60 m
  EXPECT_EQ(net.SweepEdit->GetSciIntegerValue(), 55);   // 100 m
  EXPECT_EQ(net.WireEdit->GetSciIntegerValue(), 164);   // 300 m
  EXPECT_EQ(window->spnWireOut->value(), 164);
  // Applied again on the way, in metres as before.
  EXPECT_FLOAT_EQ(window->FNetSettings.NetLength, 60);
  EXPECT_FLOAT_EQ(window->FNetSettings.Sweep, 100);
  // An opening of 12 m shows as 7 fm, which read back would be 12.8 and round to 13. Staying at 12
  // shows that the rounded display does not feed the settings.
  EXPECT_FLOAT_EQ(window->FNetSettings.Opening, 12);
  // A tolerance is needed here because the wire was entered as 984 ft, which is 299.92 m.
  EXPECT_NEAR(net.Geometry.WireOut, 300, 0.5);
  window->ToolsMenu->MetersClick();
  EXPECT_EQ(net.NetLength->GetSciIntegerValue(), 60);
  EXPECT_EQ(net.WireEdit->GetSciIntegerValue(), 300);
}

}  // namespace
