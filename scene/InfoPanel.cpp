/*
 * Stores which rows the information panel shows and at what size, applies that to the panel, and
 * offers a dialog to change it. TInfoPanelOptions carries the choices between the user settings,
 * the dialog's controls and the panel. InitInfoPanel takes them from the settings, while
 * RunInfoPanelOptions shows the dialog and then updates the panel from it.
 */
#include "scene/InfoPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/Prompt.h"
#include "foundation/Settings.h"
#include "scene/GLKVXMenu.h"
#include "scenegraph/Text.h"

namespace hx::scene {

namespace {

// Every boolean key with its member, in the order Apply writes them.
struct BoolKey {
  const char* key;
  bool TInfoPanelOptions::*field;
};
// Read and Write both walk this table, so a key and its member are paired in one place. A new
// option also needs its row in ApplyInfoPanelRows and its check box in the dialog.
const BoolKey kBoolKeys[] = {
    {"DisplayInfoLL", &TInfoPanelOptions::LL},
    {"DisplayInfoSDepth", &TInfoPanelOptions::SDepth},
    {"DisplayInfoMDepth", &TInfoPanelOptions::MDepth},
    {"DisplayInfoBoatHeading", &TInfoPanelOptions::BoatHeading},
    {"DisplayInfoCamHeading", &TInfoPanelOptions::CamHeading},
    {"DisplayInfoCursor", &TInfoPanelOptions::Cursor},
    {"DisplayRHInfoCursor", &TInfoPanelOptions::RHCursor},
    {"DisplayInfoCursorPos", &TInfoPanelOptions::CursorPos},
    {"DisplayInfoSOG", &TInfoPanelOptions::SOG},
    {"DisplayInfoCOG", &TInfoPanelOptions::COG},
    {"DisplayInfoRH", &TInfoPanelOptions::RH},
    {"DisplayInfoRHDesc", &TInfoPanelOptions::RHDesc},
    {"DisplayInfoNetDepth", &TInfoPanelOptions::NetDepth},
    {"DisplayInfoNetHeight", &TInfoPanelOptions::NetHeight},
    {"DisplayInfoNetTemp", &TInfoPanelOptions::NetTemp},
    {"DisplayInfoNetSpread", &TInfoPanelOptions::NetSpread},
    {"DisplayInfoNetOpening", &TInfoPanelOptions::NetOpening},
    {"DisplayInfoNetWireout", &TInfoPanelOptions::NetWireout},
    {"DisplayInfoNetCatchSensor", &TInfoPanelOptions::NetCatchSensor},
    {"DisplayInfoTide", &TInfoPanelOptions::Tide},
};

}  // namespace

// Each member's initial value in a fresh object is passed as the default for its key, so the
// defaults live in the struct. The size defaults to 1, the small panel.
TInfoPanelOptions TInfoPanelOptions::Read() {
  TInfoPanelOptions o;
  o.Size = int(ReadUserInt("DisplayInfoPanelSize", 1, true));
  for (const BoolKey& k : kBoolKeys) o.*k.field = ReadUserBool(k.key, o.*k.field, true);
  return o;
}

void TInfoPanelOptions::Write() const {
  WriteUserSetting("DisplayInfoPanelSize", "i", int64_t(Size));
  for (const BoolKey& k : kBoolKeys) WriteUserSetting(k.key, "b", this->*k.field);
}

// Rows are addressed by fixed index, so the panel must already have at least 27 of them in this
// order. One option may drive several rows, and rows 3 and 21 also need utm. Row 0 is left alone;
// InitInfoPanel handles it.
void ApplyInfoPanelRows(TGLKVXMenu& p, const TInfoPanelOptions& o, bool utm) {
  auto* r = p.Rows;
  r[1].Visible = r[2].Visible = o.LL;
  r[3].Visible = utm && o.LL;
  r[4].Visible = o.SDepth;
  r[5].Visible = o.MDepth;
  r[6].Visible = o.Tide;
  r[7].Visible = o.BoatHeading;
  r[8].Visible = o.SOG;
  r[9].Visible = o.COG;
  r[10].Visible = o.CamHeading;
  r[11].Visible = o.NetWireout;
  r[12].Visible = o.NetDepth;
  r[13].Visible = o.NetHeight;
  r[14].Visible = o.NetTemp;
  r[15].Visible = o.NetSpread;
  r[16].Visible = o.NetOpening;
  r[17].Visible = o.RH;
  r[18].Visible = o.RHDesc;
  r[19].Visible = r[20].Visible = o.CursorPos;
  r[21].Visible = utm && o.CursorPos;
  r[22].Visible = r[23].Visible = r[24].Visible = o.Cursor;
  r[25].Visible = o.NetCatchSensor;
  r[26].Visible = o.RHCursor;
}

// Size 0 or less hides the panel, 1 is small and anything else gets the large measures, even while
// hidden. Only the small size depends on the window: a width of 1270 gives a title width of 148
// with 6 and 8 point text, and 1271 gives 155 with 8 and 10.
void SetInfoPanelSize(TGLKVXMenu& p, int size, int windowWidth, sg::BitmapFont* titleFont, sg::BitmapFont* valueFont) {
  p.IsVisible = size > 0;
  int title, caption, value;
  if (size == 1) {
    const bool narrow = windowWidth <= 1270;
    title = narrow ? 148 : 155;
    caption = narrow ? 6 : 8;
    value = narrow ? 8 : 10;
  } else {
    title = 190;
    caption = 10;
    value = 20;
  }
  p.SetTitleWidth(title);
  // The font is copied, resized and set again, which keeps its family and style. Either font may
  // be null and is then left out.
  if (titleFont) {
    QFont f = titleFont->font();
    f.setPointSize(caption);
    titleFont->setFont(f);
  }
  if (valueFont) {
    QFont f = valueFont->font();
    f.setPointSize(value);
    valueFont->setFont(f);
  }
}

void InitInfoPanel(TGLKVXMenu& p, bool utm, int windowWidth, sg::BitmapFont* titleFont, sg::BitmapFont* valueFont,
                   bool debugRow) {
  const TInfoPanelOptions o = TInfoPanelOptions::Read();
  SetInfoPanelSize(p, o.Size, windowWidth, titleFont, valueFont);
  ApplyInfoPanelRows(p, o, utm);
  // Only ever switches the row on; without debugRow its visibility stays as it was.
  if (debugRow) p.Rows[0].Visible = true;
}

// ---- the dialog -------------------------------------------------------------

TdlgInfoPanel::TdlgInfoPanel(QWidget* parent) : QDialog(parent) {
  setObjectName("dlgInfoPanel");
  setWindowTitle("Information Panel");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* top = new QVBoxLayout(this);
  auto* sizeBox = new QGroupBox("Display Size", this);
  sizeBox->setObjectName("rgpInfoPanel");
  auto* sizeRow = new QHBoxLayout(sizeBox);
  rgpGroup = new QButtonGroup(this);
  const char* const sizes[3] = {"Hide", "Small", "Large"};
  for (int i = 0; i < 3; ++i) {
    rgpInfoPanel[i] = new QRadioButton(sizes[i], sizeBox);
    // The button's id in the group is the stored size: 0 hide, 1 small, 2 large. Options reads it
    // back through checkedId.
    rgpGroup->addButton(rgpInfoPanel[i], i);
    sizeRow->addWidget(rgpInfoPanel[i]);
  }
  top->addWidget(sizeBox);
  auto* options = new QGroupBox("Display Options", this);
  auto* grid = new QGridLayout(options);
  int n = 0;
  // Creates one check box and places it in the next free cell, filling columns of ten from top to
  // bottom: the box with n = 13 goes to row 3 of column 1. The order of the calls below therefore
  // sets the layout, and the 20 boxes fill two columns.
  const auto box = [&](const char* name, const char* caption) {
    auto* c = new QCheckBox(caption, options);
    c->setObjectName(name);
    grid->addWidget(c, n % 10, n / 10);
    ++n;
    return c;
  };
  chkDisplayLL = box("chkDisplayLL", "Lat Long");
  chkDisplaySDepth = box("chkDisplaySDepth", "Sounder Depth");
  chkDisplaymdepth = box("chkDisplaymdepth", "Model Depth");
  chkDisplayBoatHeading = box("chkDisplayBoatHeading", "Boat Heading");
  chkDisplayTide = box("chkDisplayTide", "Tide");
  chkRHCursor = box("chkRHCursor", "RH at Cursor");
  chkDisplayCursor = box("chkDisplayCursor", "Details at Cursor");
  chkCursorPosition = box("chkCursorPosition", "Cursor Position");
  chkSOG = box("chkSOG", "SOG");
  chkCOG = box("chkCOG", "COG");
  chkRHVal = box("chkRHVal", "Hardness Roughness Value");
  chkRHDesc = box("chkRHDesc", "Hardness Roughness Desc");
  chkNetDepth = box("chkNetDepth", "Net Depth");
  chkNetHeight = box("chkNetHeight", "Net Height");
  chkNetTemp = box("chkNetTemp", "Net Temperature");
  chkNetSpread = box("chkNetSpread", "Net Spread");
  chkNetOpening = box("chkNetOpening", "Net Opening");
  chkNetWireOut = box("chkNetWireOut", "Net Wireout");
  chkCatchSensor = box("chkCatchSensor", "Net Catch Sensors");
  chkDisplayCamHeading = box("chkDisplayCamHeading", "Camera Heading");
  top->addWidget(options);
  btnCloseIP = new QPushButton("Apply", this);
  btnCloseIP->setObjectName("btnCloseIP");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCloseIP);
  top->addLayout(buttons);
  connect(btnCloseIP, &QPushButton::clicked, this, [this] { btnCloseIPClick(); });
}

// The stored settings are loaded before the base class handles the event, so a dialog that is
// shown again starts from them and not from its earlier state.
void TdlgInfoPanel::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TdlgInfoPanel::FormShow() { SetOptions(TInfoPanelOptions::Read()); }

// A stored size outside 0..2 has no button, so the current selection is left as it is. The check
// boxes are set in any case.
void TdlgInfoPanel::SetOptions(const TInfoPanelOptions& o) {
  if (o.Size >= 0 && o.Size <= 2) rgpInfoPanel[o.Size]->setChecked(true);
  chkDisplayLL->setChecked(o.LL);
  chkDisplaySDepth->setChecked(o.SDepth);
  chkDisplaymdepth->setChecked(o.MDepth);
  chkDisplayBoatHeading->setChecked(o.BoatHeading);
  chkDisplayTide->setChecked(o.Tide);
  chkRHCursor->setChecked(o.RHCursor);
  chkDisplayCursor->setChecked(o.Cursor);
  chkCursorPosition->setChecked(o.CursorPos);
  chkSOG->setChecked(o.SOG);
  chkCOG->setChecked(o.COG);
  chkRHVal->setChecked(o.RH);
  chkRHDesc->setChecked(o.RHDesc);
  chkNetDepth->setChecked(o.NetDepth);
  chkNetHeight->setChecked(o.NetHeight);
  chkNetTemp->setChecked(o.NetTemp);
  chkNetSpread->setChecked(o.NetSpread);
  chkNetOpening->setChecked(o.NetOpening);
  chkNetWireOut->setChecked(o.NetWireout);
  chkCatchSensor->setChecked(o.NetCatchSensor);
  chkDisplayCamHeading->setChecked(o.CamHeading);
}

TInfoPanelOptions TdlgInfoPanel::Options() const {
  TInfoPanelOptions o;
  // checkedId is -1 while no button is selected, which is turned into 0, the hidden panel.
  o.Size = std::max(rgpGroup->checkedId(), 0);
  o.LL = chkDisplayLL->isChecked();
  o.SDepth = chkDisplaySDepth->isChecked();
  o.MDepth = chkDisplaymdepth->isChecked();
  o.BoatHeading = chkDisplayBoatHeading->isChecked();
  o.Tide = chkDisplayTide->isChecked();
  o.RHCursor = chkRHCursor->isChecked();
  o.Cursor = chkDisplayCursor->isChecked();
  o.CursorPos = chkCursorPosition->isChecked();
  o.SOG = chkSOG->isChecked();
  o.COG = chkCOG->isChecked();
  o.RH = chkRHVal->isChecked();
  o.RHDesc = chkRHDesc->isChecked();
  o.NetDepth = chkNetDepth->isChecked();
  o.NetHeight = chkNetHeight->isChecked();
  o.NetTemp = chkNetTemp->isChecked();
  o.NetSpread = chkNetSpread->isChecked();
  o.NetOpening = chkNetOpening->isChecked();
  o.NetWireout = chkNetWireOut->isChecked();
  o.NetCatchSensor = chkCatchSensor->isChecked();
  o.CamHeading = chkDisplayCamHeading->isChecked();
  return o;
}

// The settings are written before the dialog closes, so that RunInfoPanelOptions finds the new
// size when it reads it back.
void TdlgInfoPanel::btnCloseIPClick() {
  Options().Write();
  accept();
}

// The rows follow the check boxes as they stand when the dialog closes, while the size is read
// from the stored settings, which the dialog writes only on Apply. The dialog must still exist
// when Options is called, as the values come straight from its controls.
void RunInfoPanelOptions(TGLKVXMenu& panel, bool utm, int windowWidth, sg::BitmapFont* titleFont,
                         sg::BitmapFont* valueFont, QWidget* parent) {
  TdlgInfoPanel dlg(parent);
  ExecModal(dlg);
  ApplyInfoPanelRows(panel, dlg.Options(), utm);
  SetInfoPanelSize(panel, int(ReadUserInt("DisplayInfoPanelSize", 1, true)), windowWidth, titleFont, valueFont);
}

}  // namespace hx::scene
