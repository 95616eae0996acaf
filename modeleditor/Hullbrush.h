#pragma once
// The boat model editor's window: the 3D view on the left, the five colours
// and the model buttons on the right, a status line below. Its decisions are
// HullbrushCore's; the form copies fields in and out.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modeleditor/HullbrushCore.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace hx {

class IBoatView;

// A round colour swatch.
class TShape : public QWidget {
 public:
  explicit TShape(QWidget* parent);
  void SetColour(int32_t colour);
  int32_t Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int32_t colour_ = 0;
};

class TfrmHullbrush : public QWidget {
 public:
  // viewWidget is the 3D view (the form takes it over); view is its model
  // side, usually the same object.
  TfrmHullbrush(const std::vector<std::string>& args, QWidget* viewWidget, IBoatView* view,
                std::function<void()> notify, QWidget* parent = nullptr);
  ~TfrmHullbrush() override;

  // The open dialog and the colour dialog, replaceable so that tests answer
  // them (messages go through the prompts).
  std::function<std::optional<std::string>(const std::string& folder)> ChooseModelFile;
  std::function<std::optional<int32_t>(int32_t initial)> ChooseColour;

  HullbrushCore& Core() { return *core_; }

  QWidget* GLSceneViewer1 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* lblInfo = nullptr;
  std::array<TShape*, 5> Shapes{};
  std::array<QPushButton*, 5> btnMats{};
  QLabel* lblCurrent = nullptr;
  QGroupBox* grpBoat = nullptr;
  QPushButton* btnLoadModel = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCustom = nullptr;
  QPushButton* btnCurrent = nullptr;
  QStatusBar* StatusBar1 = nullptr;

  void FormShow(int userLangId);
  void btnLoadModelClick();
  void btnMatClick(int k);
  void btnSaveClick();
  void btnResetClick();
  void btnCurrentClick();
  void btnCustomClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Guarded(const char* handler, const std::function<void()>& fn);
  void Sync();

  std::unique_ptr<HullbrushCore> core_;
  bool shown_ = false;
};

}  // namespace hx
