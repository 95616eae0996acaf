#pragma once
// What the control panel keeps for the tide: the cycle's flags, the
// position, range and time of the last live computation and of a lookup,
// the engines, the lookup's results, and the controls of the two tide pages.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "logger/tide/TideEngines.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace hx {

class TfrmLookup;
class TfrmTideGraph;

struct TideCycleState {
  bool wanted = false;     // the all-users "UseTide" is 1
  bool running = false;    // tide adjustment started
  bool busy = false;       // a computation runs
  int32_t stationRange = 0;
  float vesselLat = 0, vesselLon = 0;
  std::string lookupLat, lookupLon;
  int32_t lookupRange = 40000;
  TDateTime lookupTime = 0;  // UTC
  TDateTime fixTime = 0;     // UTC
  std::vector<std::string> results;
  std::optional<std::vector<std::string>> stations;
  std::unique_ptr<TKVX_Tide> engine0;
  std::string engineError;  // why engine 0 last could not start; logged once
  std::unique_ptr<TTotalTide> engine1;
  // How the engine 1 server is made; the in-process server when empty.
  TTotalTide::Factory engine1Factory;
  // The open-file dialog of "..." (tests answer it); empty text: cancelled.
  std::function<std::string()> chooseDataFile;
  // The "Lookup" and "Graph" pages and their windows, made when first shown.
  QWidget* tabLookup = nullptr;
  QWidget* tabGraph = nullptr;
  TfrmLookup* lookup = nullptr;
  TfrmTideGraph* graph = nullptr;

  QTabWidget* pgcTide = nullptr;
  QWidget* tabCurrentTide = nullptr;
  QWidget* tabSetup = nullptr;
  QGroupBox* grpStatus = nullptr;
  QCheckBox* chkTideActive = nullptr;
  QCheckBox* chkTideCorrectionLogging = nullptr;
  QButtonGroup* rgpTideEngine = nullptr;
  QGroupBox* grpHalvorixTide = nullptr;
  QGroupBox* grpProudman = nullptr;
  QRadioButton* rbnStation1 = nullptr;
  QRadioButton* rbnStation2 = nullptr;
  QLineEdit* edtStationToUse = nullptr;
  QPushButton* btnSet = nullptr;
  QLineEdit* edtStationR = nullptr;
  QPushButton* btnUpdateSR = nullptr;
  QLineEdit* edtDatafile = nullptr;
  QComboBox* cbxCompute = nullptr;
  QSpinBox* spnTimeOffset = nullptr;
  QLineEdit* edtDatum = nullptr;
};

// "40000m or 22nm": metres, then nautical miles to the nearest whole (halves
// to even).
std::string RangeText(int32_t metres);

}  // namespace hx
