#pragma once
// What the decoders show: the panel's labels, the status bar and the fields
// of the "Incoming Data" window. The window implements LoggerView; without
// one, TextLoggerView keeps the texts so the core runs (and is tested)
// headless.
#include <array>
#include <cstddef>
#include <string>

namespace hx {

// Each text slot is named after the control that shows it.
enum class LoggerText : int {
  lblLastStatus,     // panel
  StatusBarPanel1,   // status bar, panel 1
  lblArpaDataRaw,    // panel, radar page
  lblLastLat,        // panel
  lblLastLong,
  lblLastDateTime,
  lblLastDepth,
  lblLastFlag,
  lblWarning,        // Incoming Data window
  lblLLProgress,
  txtLat,
  txtLong,
  txtSOG,
  txtCOG,
  txtHeading,
  txtNetTemp,
  txtDate,
  txtTime,
  txtDepth,
  txtOffset,
  edtFlags,
  edtFlags2,
  edtTide,
  txtNetLat,         // "Data From Net"
  txtNetLong,
  txtNetSpread,
  txtNetheading,
  txtNetHeight,
  txtNetOpening,
  txtNetDepth,
  edtPortDoor,       // Notus door, clump and spread values
  edtStarbDoor,
  edtClump,
  edtInnerPort,
  edtInnerStarb,
  edtSpreadStarb,
  edtSpreadPort,
  edtRough,          // "Roughness Hardness"
  edtHardness,
  edtRoughDepth,
  edtRoughScaled,
  edtHardScaled,
  lblTalkers,        // "Available NMEA Talkers"
  lblArpaData,       // panel, radar page
  lblCountDown,      // panel, auto-detection count-down
  Count
};

class LoggerView {
 public:
  virtual ~LoggerView() = default;
  virtual void SetText(LoggerText which, const std::string& text) = 0;
  virtual std::string Text(LoggerText which) const = 0;
  // A message for the user (the support option "Display hidden exceptions").
  virtual void ShowMessage(const std::string& text) = 0;
  // The active depth source changed (radPrimaryDepth / radSecondaryDepth).
  virtual void DepthSourceChanged(bool primary) { (void)primary; }
  // NMEA source auto-detection started or ended: btnAutoDetect is disabled
  // while it runs and lblCountDown shown; at the end the settings model holds
  // the detected choices, which the panel's controls must show.
  virtual void AutoDetectChanged(bool running) { (void)running; }
};

class TextLoggerView : public LoggerView {
 public:
  void SetText(LoggerText which, const std::string& text) override {
    texts_[static_cast<size_t>(which)] = text;
    ++writes_[static_cast<size_t>(which)];
  }
  std::string Text(LoggerText which) const override { return texts_[static_cast<size_t>(which)]; }
  const std::string& Ref(LoggerText which) const { return texts_[static_cast<size_t>(which)]; }
  int Writes(LoggerText which) const { return writes_[static_cast<size_t>(which)]; }
  void ShowMessage(const std::string& text) override { lastMessage = text; }
  void DepthSourceChanged(bool primary) override { primarySource = primary; }
  void AutoDetectChanged(bool running) override { autoDetectRunning = running; }

  std::string lastMessage;
  bool primarySource = true;
  bool autoDetectRunning = false;

 private:
  std::array<std::string, static_cast<size_t>(LoggerText::Count)> texts_;
  std::array<int, static_cast<size_t>(LoggerText::Count)> writes_{};
};

}  // namespace hx
