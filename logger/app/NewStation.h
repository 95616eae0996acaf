#pragma once
// The new-station dialog (TfrmNewStation): writes a station offset file, a
// small XML file in the tide engine's data folder that defines a new station
// as an existing one with time and level offsets. Engine 0 reads the folder
// each time it is created, so the station is there at the next computation.
#include <QDialog>
#include <string>

#include "controls/Prompt.h"

class QLineEdit;
class QPushButton;

namespace hx {

struct NewStationFields {
  std::string station, newName, timeZone, latitude, longitude;
  std::string maxTime, maxMult, maxMetre, minTime, minMult, minMetre;
};

// The file's text (UTF-8, lines ended by CR LF), attribute values escaped.
std::string StationOffsetText(const NewStationFields& f);
// Why a name cannot be a station file name; empty when it can.
std::string StationNameProblem(const std::string& name);

class TfrmNewStation : public QDialog {
 public:
  TfrmNewStation(IPrompts& prompts, QWidget* parent = nullptr);
  ~TfrmNewStation() override;

  void btnCreateClick();
  void btnCloseClick();
  NewStationFields Fields() const;
  // The file the last "Create Station" wrote; empty until one was written.
  const std::string& WrittenPath() const { return written_; }

  QLineEdit* edtStation = nullptr;
  QLineEdit* edtNewName = nullptr;
  QLineEdit* edtTimeZone = nullptr;
  QLineEdit* edtLat = nullptr;
  QLineEdit* edtLong = nullptr;
  QLineEdit* edtMaxTime = nullptr;
  QLineEdit* edtMaxMult = nullptr;
  QLineEdit* edtMaxMetre = nullptr;
  QLineEdit* edtMinTime = nullptr;
  QLineEdit* edtMinMult = nullptr;
  QLineEdit* edtMinMetre = nullptr;
  QPushButton* btnCreate = nullptr;
  QPushButton* btnClose = nullptr;

 private:
  void Tell(PromptIcon icon, const std::string& text);
  IPrompts& prompts_;
  std::string written_;
};

}  // namespace hx
