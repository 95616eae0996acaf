#pragma once
// The boat model editor without its widgets: which model is shown, its five
// colours and their file, the current boat, and what each button does. The
// form copies this state into its controls after every call.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hx {

class IBoatView;

// Language id of US English, whose users read "Color" for "Colour".
inline constexpr int kLangUsEnglish = 1033;

// The flags and model path of the command line (arguments after the program).
struct HullbrushArgs {
  bool Classic = false;
  bool Terrik3D = false;
  std::optional<std::string> BoatPath;
};
HullbrushArgs ReadHullbrushArgs(const std::vector<std::string>& args);

// Same model file: both paths resolved (case-insensitive names, "." and "..")
// and compared without regard to case.
bool SameModelPath(const std::string& a, const std::string& b);

// The model path with its extension changed to ".col".
std::string ColourFileFor(const std::string& modelPath);

class HullbrushCore {
 public:
  // message: a box with OK. notify: tells the running chart window to reload
  // its boat (nothing when it does not run).
  HullbrushCore(IBoatView& view, std::function<void(const std::string&)> message, std::function<void()> notify);

  static constexpr std::array<int32_t, 5> kDefaultColours = {0x0000FF, 0xFF0000, 0x000000, 0xC0C0C0, 0x808080};

  // State the form shows.
  std::string ModelPath;
  std::string ColourFilePath;
  bool Textured = false;
  std::vector<std::string> ColourList;
  HullbrushArgs Args;
  std::array<int32_t, 5> Swatch = kDefaultColours;
  bool ColourButtonsEnabled = true;
  bool SaveEnabled = false;
  bool ResetEnabled = false;
  bool CurrentEnabled = false;
  bool CurrentVisible = true;
  bool UsEnglish = false;
  std::string InfoText = "Select colours to apply";
  std::string StatusText;
  std::string BoatCaption = "Fishingboat2";
  std::string InitialFolder;  // the open dialog's folder
  bool ModelShown = false;

  std::string ColourButtonCaption(int k) const;  // k = 1..5
  std::string ResetCaption() const;

  // Program start: flags, model path (current boat or "boat:"), textured
  // state, colour file, the model's folder made and made current.
  void FormCreate(const std::vector<std::string>& args);
  // First show: captions for the language, the model and its colours.
  void FormShow(int userLangId);

  void SetTexturedState(const std::string& path);
  void ApplyColourList();
  void ApplyMaterialColours();

  // A model chosen in the open dialog (a cancelled dialog changes nothing).
  void LoadModelFile(const std::string& path);
  // Colour button k (1..5) after its dialog; nullopt when cancelled.
  void ColourChosen(int k, std::optional<int32_t> colour);
  // "Save Changes": false (and the message shown) when the file cannot be written.
  bool Save();
  void Reset();
  void MakeCurrent();

  static std::string CustomBoatsText();

 private:
  std::string CurrentBoatPath() const;
  void UpdateCurrent();
  bool LoadModelIntoView();
  // The colour file's lines into ColourList when it exists; a file that
  // cannot be read or is larger than a colour file is told and left out.
  void ReadColourFile();

  IBoatView& view_;
  std::function<void(const std::string&)> message_;
  std::function<void()> notify_;
};

}  // namespace hx
