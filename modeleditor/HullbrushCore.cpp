/*
 * Keeps the model path, the five colours and the button states in plain fields, and drives the 3D
 * view through IBoatView. FormCreate comes first, as it settles the model and colour file paths;
 * FormShow then loads the model and applies its colours, and LoadModelFile does the same for
 * another model. ColourList holds the lines of the colour file, Swatch the colours on show. A
 * chosen colour stays out of ColourList until Save has written the file, which is what lets Reset
 * go back.
 */
#include "modeleditor/HullbrushCore.h"

#include <QString>
#include <filesystem>
#include <system_error>

#include "foundation/ColourText.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Settings.h"
#include "modeleditor/BoatView.h"
#include "platform/CaseFs.h"

namespace fs = std::filesystem;

namespace hx {

namespace {

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }
// Empty for a bare file name, which FormCreate checks before it makes a folder.
std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string Lower(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

}  // namespace

// Each argument is tested for all three, so a single "Terrik3D designer:" sets its flag. "classic"
// counts only with its colon, and a later "boat:" replaces an earlier one.
HullbrushArgs ReadHullbrushArgs(const std::vector<std::string>& args) {
  HullbrushArgs r;
  for (const auto& arg : args) {
    const std::string low = Lower(arg);
    if (low.find("classic:") != std::string::npos) r.Classic = true;
    if (low.find("terrik3d") != std::string::npos) r.Terrik3D = true;
    // "boat:" may stand anywhere; the path is everything after it.
    const QString q = QString::fromStdString(arg);
    const qsizetype at = q.indexOf(QLatin1String("boat:"), 0, Qt::CaseInsensitive);
    // 5 is the length of "boat:". In "--boat:/x/b.obj" it is found at 2, and the path starts at 7.
    // With nothing after it, BoatPath is set but empty.
    if (at >= 0) r.BoatPath = q.mid(at + 5).toStdString();
  }
  return r;
}

bool SameModelPath(const std::string& a, const std::string& b) {
  // An empty path equals nothing, not even another empty one, so having no model never counts as
  // showing the current boat.
  if (a.empty() || b.empty()) return false;
  auto resolved = [](const std::string& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(ResolveCase(p)), ec);
    // Accepts a path whose last parts do not exist. When it fails, the absolute path is tidied by
    // its text alone.
    fs::path canon = fs::weakly_canonical(abs, ec);
    return (ec ? abs.lexically_normal() : canon).string();
  };
  return QString::fromStdString(resolved(a)).compare(QString::fromStdString(resolved(b)), Qt::CaseInsensitive) == 0;
}

std::string ColourFileFor(const std::string& modelPath) {
  fs::path p(modelPath);
  p.replace_extension(".col");
  return p.string();
}

// The view is kept by reference and must outlive the core. Both callbacks are called without a
// test, so neither may be empty.
HullbrushCore::HullbrushCore(IBoatView& view, std::function<void(const std::string&)> message,
                             std::function<void()> notify)
    : view_(view), message_(std::move(message)), notify_(std::move(notify)) {}

std::string HullbrushCore::ColourButtonCaption(int k) const {
  return (UsEnglish ? "Color " : "Colour ") + std::to_string(k);
}

std::string HullbrushCore::ResetCaption() const { return UsEnglish ? "Reset Colors" : "Reset Colours"; }

std::string HullbrushCore::CurrentBoatPath() const {
  std::string path;
  GetBoatModelPath(Args.Classic, Args.Terrik3D, path);
  return path;
}

void HullbrushCore::UpdateCurrent() {
  CurrentVisible = SameModelPath(ModelPath, CurrentBoatPath());
  CurrentEnabled = !CurrentVisible;
}

// The order matters: CurrentBoatPath reads the flags in Args, and the textured state and the
// colour file derive from the final ModelPath. No model is loaded yet.
void HullbrushCore::FormCreate(const std::vector<std::string>& args) {
  ColourList.clear();
  Args = ReadHullbrushArgs(args);
  ModelPath = CurrentBoatPath();
  if (Args.BoatPath) ModelPath = *Args.BoatPath;
  SetTexturedState(ModelPath);
  ColourFilePath = ColourFileFor(ModelPath);
  // A "boat:" model need not be the current boat.
  UpdateCurrent();

  const std::string folder = FolderOf(ModelPath);
  if (!folder.empty()) {
    const std::string made = ForceDirectoriesCI(folder);
    InitialFolder = made.empty() ? folder : made;
    // Takes the error so that a folder that cannot be entered does not throw.
    std::error_code ec;
    fs::current_path(InitialFolder, ec);
  }
}

// ColourList keeps its lines when the file is missing or cannot be read. Lines go to a local list
// first, so a failed read leaves nothing half done.
void HullbrushCore::ReadColourFile() {
  if (!FileExistsCI(ColourFilePath)) return;
  std::vector<std::string> lines;
  std::string error;
  if (LoadTextLines(ColourFilePath, lines, &error, &kColourFileCap))
    ColourList = std::move(lines);
  else
    message_("Colour file " + ColourFilePath + " not read: " + error);
}

bool HullbrushCore::LoadModelIntoView() {
  std::string error;
  ModelShown = view_.LoadModel(ResolveCase(ModelPath), &error);
  if (!ModelShown) message_("Error loading " + ModelPath + ". Error = " + error);
  return ModelShown;
}

// A model file that does not exist is reported in the status line alone; one that fails to load
// also brings a message. The colours are applied either way, so the swatches are filled without a
// model.
void HullbrushCore::FormShow(int userLangId) {
  UsEnglish = userLangId == kLangUsEnglish;
  if (FileExistsCI(ModelPath)) {
    if (LoadModelIntoView()) {
      StatusText = "Model: " + FileNameOf(ModelPath) + "  use mouse to move boat, mouse wheel to zoom";
      BoatCaption = FileNameOf(ModelPath);
      view_.FitCamera();
    } else {
      StatusText = "Missing boat model " + ModelPath;
    }
  } else {
    ModelShown = false;
    StatusText = "Missing boat model " + ModelPath;
  }
  if (!Textured) ReadColourFile();
  ApplyColourList();
}

void HullbrushCore::SetTexturedState(const std::string& path) {
  // Looks through the whole path and heeds case: "my_tex_boat.obj" is textured, "MY_TEX.obj" is
  // not.
  Textured = path.find("_tex") != std::string::npos;
  ColourButtonsEnabled = !Textured;
  InfoText = Textured ? "Textured boat. Colours N/A" : "Select colours to apply";
}

// Turns ColourList into swatches and fills the list up to five lines. With "clYellow" and "clNavy"
// alone, passes 2 to 4 each append one default. A line that is no colour keeps its text in the
// list, and lines after the fifth stay.
void HullbrushCore::ApplyColourList() {
  if (Textured) return;
  bool completed = false;
  for (size_t k = 0; k < 5; ++k) {
    if (ColourList.size() <= k) {
      Swatch[k] = kDefaultColours[k];
      ColourList.push_back(ColourName(kDefaultColours[k]));
      completed = true;
    } else {
      // A line that is no colour leaves its swatch at the default.
      int32_t c = kDefaultColours[k];
      Swatch[k] = TryTextToColour(ColourList[k], c) ? c : kDefaultColours[k];
    }
  }
  // Completing a short file is a courtesy: when it cannot be written, the
  // colours still apply and nobody is bothered.
  if (completed && FileExistsCI(ModelPath)) SaveTextLines(ColourFilePath, ColourList);
  if (ModelShown) ApplyMaterialColours();
}

void HullbrushCore::ApplyMaterialColours() {
  if (Textured) return;
  for (int k = 1; k <= 5; ++k) {
    const std::string name = "mat" + std::to_string(k);
    // Swatch has red in the low byte (0x0000FF is clRed), hence the conversion. A missing material
    // is reported and the loop goes on with the next.
    if (!view_.SetMaterialDiffuse(name, ColourToRgb(Swatch[size_t(k - 1)]))) message_("missing " + name + " material");
  }
  view_.Redraw();
}

void HullbrushCore::LoadModelFile(const std::string& path) {
  // Clearing first means that a failed load leaves an empty view, not the previous boat under a
  // new name. ModelPath must be set before UpdateCurrent, and the textured state before
  // ApplyColourList, which does nothing for a textured model.
  view_.ClearModel();
  ModelShown = false;
  BoatCaption = FileNameOf(path);
  ModelPath = path;
  UpdateCurrent();
  view_.ResetCamera();
  SetTexturedState(ModelPath);
  LoadModelIntoView();
  StatusText = ModelShown ? "Model: " + FileNameOf(ModelPath) + "  use mouse to move boat, mouse wheel to zoom"
                          : "Missing boat model " + ModelPath;
  ColourFilePath = ColourFileFor(ModelPath);
  ReadColourFile();
  ApplyColourList();
  InitialFolder = FolderOf(ModelPath);
  if (ModelShown) view_.FitCamera();
}

// nullopt leaves the swatch as it is but still turns on Save and Reset. A k out of range changes
// nothing.
void HullbrushCore::ColourChosen(int k, std::optional<int32_t> colour) {
  if (k < 1 || k > 5) return;
  if (colour) Swatch[size_t(k - 1)] = *colour;
  // Without a model there are no materials to tell about.
  if (ModelShown) ApplyMaterialColours();
  SaveEnabled = true;
  ResetEnabled = true;
}

bool HullbrushCore::Save() {
  std::vector<std::string> lines = ColourList;
  // The list can be shorter than five for a textured model, since ApplyColourList returns before
  // filling it.
  if (lines.size() < 5) lines.resize(5);
  for (size_t k = 0; k < 5; ++k) lines[k] = ColourName(Swatch[k]);
  std::string error;
  if (!SaveTextLines(ColourFilePath, lines, &error)) {
    message_("Error in btnSaveClick. Error = " + error);
    return false;
  }
  // Replaced only after the write succeeded, so a failed save keeps the old lines and leaves both
  // buttons on.
  ColourList = std::move(lines);
  // Comes after the write, so that a chart window reloading its boat finds the new colours.
  notify_();
  ResetEnabled = false;
  SaveEnabled = false;
  return true;
}

void HullbrushCore::Reset() {
  ReadColourFile();
  ApplyColourList();
  ResetEnabled = false;
  SaveEnabled = false;
}

void HullbrushCore::MakeCurrent() {
  // Stored before the notification, because the chart window reloads its boat on receiving it.
  WriteAllUsersSetting("BoatModelPath", "s", ModelPath);
  notify_();
  CurrentVisible = true;
  CurrentEnabled = false;
}

std::string HullbrushCore::CustomBoatsText() {
  return "Custom boat models can be made to order, including boat name on side of vessel.\n"
         "All that is required is a photo from above of the deck and one from the side.\n"
         "To order, e-mail both photos to Halvorix support; the address is on the Halvorix website.";
}

}  // namespace hx
