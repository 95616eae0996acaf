#pragma once
// The trawl-net settings window: the net-sensor system or virtual net, the
// net type and its dimensions, the per-type net file, and the net's place
// behind the boat for the chart's frame loop. Modeless; closing hides it.
#include <QDialog>
#include <cstdint>
#include <string>

#include "mapedit/NetGeometry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace hx {

class IChartWindow;
class TIASciEdit;
class TScale;

class TNetFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TNetFrm(IChartWindow& chart, QWidget* parent = nullptr);

  TNetGeometry Geometry;  // sweep, wire out and lateral offset in metres
  bool SensorChosen = false;
  bool FirstShow = true;
  uint8_t NetType = 0;  // the remembered item of the net-type list

  TIASciEdit* WireEdit = nullptr;
  TIASciEdit* SweepEdit = nullptr;
  TIASciEdit* NetLength = nullptr;
  TIASciEdit* edtOpening = nullptr;
  TIASciEdit* edtSpread = nullptr;
  TIASciEdit* PortEdit = nullptr;
  TIASciEdit* StarEdit = nullptr;
  TIASciEdit* edtNetWidth = nullptr;
  QComboBox* cbxNetOpt = nullptr;
  QComboBox* cbxNettype = nullptr;
  QRadioButton* rbnNOFixed = nullptr;
  QRadioButton* rbnNODyn = nullptr;
  QWidget* pnlSpread = nullptr;
  QRadioButton* rbnSpFixed = nullptr;
  QRadioButton* rbnSpDyn = nullptr;
  QRadioButton* PortRBtn = nullptr;
  QRadioButton* StarRBtn = nullptr;
  QRadioButton* HeadLineRBtn = nullptr;
  QRadioButton* CodEndRBtn = nullptr;
  QCheckBox* DisplayDepthBox = nullptr;
  QCheckBox* chkSearchArea = nullptr;
  QLabel* lblNetStatus = nullptr;
  QLabel* lblUnit[7] = {};
  QLabel* lblTwin = nullptr;
  QLabel* lblTwin2 = nullptr;
  QLabel* Image1 = nullptr;  // the net from the side: wire, doors, sweep, net
  QLabel* Image2 = nullptr;  // the net from above: spread, doors, net
  QPushButton* applyBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;
  TScale* Scale1 = nullptr;

  void ApplySettings();
  NetOffset NetOffsetForDepth(float depth);
  NetOffset NetOffsetForWire(const NetWireInput& in) const { return Geometry.NetOffsetForWire(in); }
  void SetWireOut(float value);
  int32_t GetSpreadMetres();
  int32_t GetWireOutMetres();
  void CheckSensorChosen();
  bool LoadNetFile();
  void SaveNetFile();
  std::string NetFilePath() const;

  void FormShow();
  void applyBtnClick();
  void CancelBtnClick();
  void BitBtn1Click();
  void cbxNetOptChange();
  void cbxNetOptClick();
  void cbxNettypeChange();
  void cbxNettypeClick();
  void StarEditEnter();
  void PortEditEnter();
  void WireEditExit();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void FillTypeDefaults();
  void WireExchange();
  void SetSensorButtonsVisible(bool on);
  void FormClose();

  IChartWindow& chart_;
};

}  // namespace hx
