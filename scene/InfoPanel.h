#pragma once
// The information panel's options: the "DisplayInfo" keys of the per-user
// profile, the options dialog, and the chart window's calls that apply them
// to the panel.
#include <QDialog>

namespace hx::sg {
class BitmapFont;
}
class QCheckBox;
class QPushButton;
class QRadioButton;
class QButtonGroup;

namespace hx::scene {

class TGLKVXMenu;

// The stored choices; the defaults are those of a profile without the keys.
struct TInfoPanelOptions {
  int Size = 1;  // 0 hidden, 1 small, 2 large
  bool LL = true, SDepth = true, MDepth = false, Tide = true, BoatHeading = false;
  bool SOG = false, COG = false, CamHeading = false, NetWireout = false;
  bool NetDepth = false, NetHeight = false, NetTemp = false, NetSpread = false, NetOpening = false;
  bool RH = false, RHDesc = false, CursorPos = false, Cursor = false, NetCatchSensor = false, RHCursor = false;

  // Reads every key; a missing key is written back with its default.
  static TInfoPanelOptions Read();
  // Writes every key, in the order the dialog's Apply writes them.
  void Write() const;
};

// Row visibility from the options (row 3 and 21 only with UTM display).
void ApplyInfoPanelRows(TGLKVXMenu& panel, const TInfoPanelOptions& options, bool utm);
// The panel's size: 0 hides it; 1 small (narrower fonts on a window at most
// 1270 pixels wide); any other value large. The fonts take the point sizes.
void SetInfoPanelSize(TGLKVXMenu& panel, int size, int windowWidth, sg::BitmapFont* titleFont,
                      sg::BitmapFont* valueFont);
// At window show: size and rows from the keys; with render mode 1 the debug
// row shows too.
void InitInfoPanel(TGLKVXMenu& panel, bool utm, int windowWidth, sg::BitmapFont* titleFont, sg::BitmapFont* valueFont,
                   bool debugRow);

class TdlgInfoPanel : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgInfoPanel(QWidget* parent = nullptr);

  // Fills the controls from the keys.
  void FormShow();
  // "Apply": writes the keys and closes.
  void btnCloseIPClick();
  // The ticks as they stand.
  TInfoPanelOptions Options() const;
  void SetOptions(const TInfoPanelOptions& o);

  QRadioButton* rgpInfoPanel[3] = {};
  QButtonGroup* rgpGroup = nullptr;
  QCheckBox *chkDisplayLL, *chkDisplaySDepth, *chkDisplaymdepth, *chkDisplayBoatHeading, *chkDisplayTide,
      *chkRHCursor, *chkDisplayCursor, *chkCursorPosition, *chkSOG, *chkCOG, *chkRHVal, *chkRHDesc, *chkNetDepth,
      *chkNetHeight, *chkNetTemp, *chkNetSpread, *chkNetOpening, *chkNetWireOut, *chkCatchSensor,
      *chkDisplayCamHeading;
  QPushButton* btnCloseIP = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The Display menu's "Information Panel Options...": the dialog modally,
// then its ticks on the rows (Apply pressed or not) and the stored size.
void RunInfoPanelOptions(TGLKVXMenu& panel, bool utm, int windowWidth, sg::BitmapFont* titleFont,
                         sg::BitmapFont* valueFont, QWidget* parent);

}  // namespace hx::scene
