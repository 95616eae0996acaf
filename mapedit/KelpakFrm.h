#pragma once
// The map-package window: makes a package file from the area on screen (its
// create page) and manages the packages of the catalogue (its manage page):
// lists them, shows the chosen one with its preview, deletes one or sends the
// chart to one. The caller reads the go-to results after the modal run.
#include <QByteArray>
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "store/BitmapHDS.h"  // TOpenIntArray, TOpenShortIntArray
#include "store/Kelpak.h"     // TKelpakHeader

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace hx {

class IChartWindow;
class TQ7TDataModule;

class TfrmKelpak : public QDialog {
  Q_OBJECT
 public:
  // The chart may be null (no language table, no roughness/hardness palette).
  TfrmKelpak(TQ7TDataModule& data, IChartWindow* chart, QWidget* parent = nullptr);
  ~TfrmKelpak() override;

  // ---- set by the caller before the modal run --------------------------
  void SetRHAvailable(bool on) { RHAvailable = on; }
  // Also the package folder (DataPath/Kelpak), made when missing.
  void SetDataFolder(const std::string& folder);
  void SetPaletteFile(const std::string& path) { PaletteFile = path; }
  void SetPaletteName(const std::string& name) { PaletteName = name; }
  void SetMaxDepth(int32_t v) { MaxDepth = v; }
  void SetMinDepth(int32_t v) { MinDepth = v; }
  void SetVerticalScale(int32_t v) { VerticalScale = v; }
  void SetContourInterval(double v) { ContourInterval = v; }
  void SetCellSize(int32_t v) { CellSize = v; }
  // Prepares the create page for a package of the current map. The grids
  // belong to the height source and are only read while the window is open.
  void SetupMap(const TOpenIntArray* heightGrid, const TOpenShortIntArray* classGrid, double centreLatitude,
                double centreLongitude, const std::vector<std::string>& marksText, int32_t gridSize,
                int32_t cellKeyLevel, const std::string& areaText, int32_t maximumDepth, int32_t minimumDepth,
                int32_t verticalScale, double contourInterval);
  // 0 the create page, 2 the manage page.
  void ShowPage(int page);

  // ---- results ---------------------------------------------------------
  bool GotoFlag = false;
  double GotoLatitude = 0, GotoLongitude = 0;
  int32_t GotoMinDepth = 0, GotoMaxDepth = 0, GotoVerticalScale = 0;
  double GotoContourInterval = 0;

  // ---- state -----------------------------------------------------------
  std::string DataFolder, PackageFolder, PackageFile, PaletteFile, PaletteName;
  int32_t MaxDepth = 0, MinDepth = 0, VerticalScale = 0, CellSize = 0;
  double ContourInterval = 0;
  bool RHAvailable = false;
  TKelpakHeader Header;
  double CentreLat = 0, CentreLong = 0;

  // The package file of a title: package folder + "/" + title, or empty when
  // the title is not a plain file name (a separator, control characters,
  // "." or ".."), so that no title reaches outside the package folder.
  std::string PackageFileFor(const std::string& title) const;
  // The seven sections of the package being made, in the container's form.
  // Empty with the reason in error when the palette cannot be read.
  QByteArray BuildPackage(bool withRH, std::string& error) const;

  // Controls, named as the form names them.
  QStackedWidget* PageControl1 = nullptr;
  QWidget* tabCreate = nullptr;
  QWidget* tabManage = nullptr;
  QWidget* pnlBot = nullptr;
  QLabel* lblPage = nullptr;
  QPushButton* btnExit = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblComment = nullptr;
  QLineEdit* edtTitle = nullptr;
  QLineEdit* edtComment = nullptr;
  QGroupBox* grpInfo = nullptr;
  QLabel* lblLat = nullptr;
  QLabel* lblLong = nullptr;
  QLabel* lblArea = nullptr;
  QLabel* lblResolution = nullptr;
  QLabel* lblID = nullptr;
  QLabel* imgKelpak = nullptr;
  QCheckBox* chkRH = nullptr;
  QPushButton* btnCreate = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnGoto = nullptr;
  QTableWidget* gridManage = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* imgMap = nullptr;

  // Handlers.
  void FormShow();
  void btnCreateClick();
  void btnExitClick();
  void btnDeleteClick();
  void btnGotoClick();
  void DataSource2DataChange();

  // The catalogue row the grid stands on; -1 for none.
  int CurrentRecord() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::string Tr(const std::string& name) const;
  void FillGrid(int current);
  void ApplyColumnVisibility();

  TQ7TDataModule& data_;
  IChartWindow* chart_ = nullptr;
  const TOpenIntArray* heightGrid_ = nullptr;
  const TOpenShortIntArray* classGrid_ = nullptr;
  std::vector<std::string> marksText_;
};

}  // namespace hx
