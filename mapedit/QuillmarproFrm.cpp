/*
 * Edits two plotter heights and a mark size held in HalvorixRecord. FormShow copies the record
 * into the controls and remembers the heights it found. After that a slider's signal runs through
 * its handler into SliderChange, which writes the new metres straight into the record and has the
 * chart reload its plots. The mark size stays in the combo box until OK, which writes the three
 * values to the user settings. Exit puts the remembered heights back, so FormShow has to run
 * before the buttons are used.
 */
#include "mapedit/QuillmarproFrm.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/ChartWindow.h"

namespace hx {
namespace {

constexpr int kMin = 10;
constexpr int kMax = 500;
constexpr int kSliderTop = 24;

// Builds one slider group and hands its widgets back through the reference parameters, which are
// the dialog's members. Qt's parent chain owns them. The marker and the shape get no position
// here; SliderChange places them from the slider's value.
QGroupBox* HeightGroup(QWidget* parent, const char* title, const char* slider, QSlider*& tb, QLabel*& value,
                       QLabel*& unit, QFrame*& shape, QFrame*& marker, QLabel*& image, bool round) {
  auto* g = new QGroupBox(title, parent);
  g->setFixedSize(170, 300);
  tb = new QSlider(Qt::Vertical, g);
  tb->setObjectName(slider);
  tb->setRange(kMin, kMax);
  tb->setInvertedAppearance(true);  // the smallest position at the top
  // Wheel up and Page Up now lower the position, which moves the handle up and raises the height.
  // Without this they would run against the picture.
  tb->setInvertedControls(true);
  tb->setGeometry(8, kSliderTop, 24, 250);
  value = new QLabel("0", g);
  value->setGeometry(120, kSliderTop, 44, 18);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  unit = new QLabel(" Metres", g);
  unit->setGeometry(112, kSliderTop + 18, 56, 18);
  image = new QLabel(g);
  image->setGeometry(40, 250, 80, 40);
  image->setStyleSheet("background-color: #8b6b3d; border-top: 3px solid #5a4020;");
  marker = new QFrame(g);
  marker->setStyleSheet("background-color: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #c0c0c0, stop:0.5 #808080, "
                        "stop:1 #c0c0c0);");
  shape = new QFrame(g);
  shape->setStyleSheet(round ? "background-color: red; border-radius: 8px;" : "background-color: blue;");
  // SliderChange tells the two kinds apart by this width: 16 for a mark, 60 for a line.
  if (round) shape->resize(16, 16);
  else shape->resize(60, 4);
  return g;
}

}  // namespace

TQuillmarproFrm::TQuillmarproFrm(IChartWindow& chart, QWidget* parent) : QDialog(parent), chart_(chart) {
  setObjectName("QuillmarproFrm");
  setWindowTitle("Quillmar Pro");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);

  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget(tabs);
  tabs->addTab(page, "Plotter");
  auto* row = new QHBoxLayout(page);
  row->addWidget(HeightGroup(page, "Default line height", "tbLineHeight", tbLineHeight, lblLineHeight, lblunit1,
                             shpLine, shpLineMarker, Image1, false));
  row->addWidget(HeightGroup(page, "Default mark height", "tbMarkHeight", tbMarkHeight, lblMarkHeight, lblunit2,
                             shpMark, shpMarkMarker, Image2, true));
  auto* size = new QGroupBox("Default mark size", page);
  cbxPMSize = new QComboBox(size);
  cbxPMSize->setObjectName("cbxPMSize");
  cbxPMSize->addItems({"Small", "Medium", "Large"});
  auto* sl = new QVBoxLayout(size);
  sl->addWidget(cbxPMSize);
  sl->addStretch();
  row->addWidget(size);

  btnPlotterOk = new QPushButton("OK", this);
  btnPlotterCancel = new QPushButton("Exit", this);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch();
  bottom->addWidget(btnPlotterOk);
  bottom->addWidget(btnPlotterCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(tabs);
  lay->addLayout(bottom);

  connect(tbLineHeight, &QSlider::valueChanged, this, [this] { tbLineHeightChange(); });
  connect(tbMarkHeight, &QSlider::valueChanged, this, [this] { tbMarkHeightChange(); });
  connect(btnPlotterOk, &QPushButton::clicked, this, [this] { btnPlotterOkClick(); });
  connect(btnPlotterCancel, &QPushButton::clicked, this, [this] { btnPlotterCancelClick(); });
}

void TQuillmarproFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous show comes from the window system, for instance after minimising. Running
  // FormShow then would take heights already moved by the sliders as the ones Exit goes back to.
  if (!e->spontaneous()) FormShow();
}

void TQuillmarproFrm::FormShow() {
  showing_ = true;
  openLineHeight_ = HalvorixRecord.PlotterLineHeight;
  openMarkHeight_ = HalvorixRecord.PlotterMarkHeight;
  {
    // The handlers are called by hand below instead, because a slider already at the right value
    // emits nothing and its label would keep an old text or unit.
    QSignalBlocker b1(tbLineHeight), b2(tbMarkHeight);
    // The slider clamps what it is given: a stored 600 m asks for position 510 - 600 = -90 and
    // gets 10, which stands for 500 m.
    tbLineHeight->setValue(MetresToPosition(openLineHeight_));
    tbMarkHeight->setValue(MetresToPosition(openMarkHeight_));
  }
  const char* unit = DepthUnit == 1 ? " Fathoms" : DepthUnit == 2 ? " Feet" : " Metres";
  lblunit1->setText(unit);
  lblunit2->setText(unit);
  tbMarkHeightChange();
  tbLineHeightChange();
  cbxPMSize->setCurrentIndex(HalvorixRecord.PlotterMarkSize);
  showing_ = false;
}

void TQuillmarproFrm::SliderChange(QSlider* slider, QLabel* label, QFrame* shape, QFrame* marker, QLabel* image,
                                   int32_t& height) {
  const int pos = slider->value();
  const int x = shape->width() > 20 ? 40 : 62;
  // Position 10 gives trunc(0.8) = 0 and y = 24 + 10 = 34; position 250 gives 20 and y = 54.
  shape->move(x, int(std::trunc(40.0 / kMax * pos)) + slider->y() + 10);
  // While opening, the height stays as it is (a stored height beyond the
  // slider's range is not cut to it unless the user moves the slider).
  const int32_t metres = showing_ ? height : PositionToMetres(pos);
  label->setText(QString::fromStdString(FormatFloat("0", MetresToDepthUnit(float(metres)))));
  const int top = shape->y() + shape->height();
  // A post from the underside of the shape to 10 pixels into the image, centred on the shape: 40 +
  // 30 - 4 and 62 + 8 - 4 both give x = 66.
  marker->setGeometry(shape->x() + shape->width() / 2 - 4, top, 8, std::max(0, image->y() + 10 - top));
  shape->raise();
  // The metres the position stands for, not the rounded text of the label.
  height = metres;
  chart_.LoadPlotterPlots(true);
}

void TQuillmarproFrm::tbLineHeightChange() {
  SliderChange(tbLineHeight, lblLineHeight, shpLine, shpLineMarker, Image1, HalvorixRecord.PlotterLineHeight);
}

void TQuillmarproFrm::tbMarkHeightChange() {
  SliderChange(tbMarkHeight, lblMarkHeight, shpMark, shpMarkMarker, Image2, HalvorixRecord.PlotterMarkHeight);
}

void TQuillmarproFrm::SavePlotterSettings() {
  WriteUserSetting("PlotterLineHeight", "i", int64_t{HalvorixRecord.PlotterLineHeight});
  WriteUserSetting("PlotterMarkHeight", "i", int64_t{HalvorixRecord.PlotterMarkHeight});
  WriteUserSetting("PlotterMarkSize", "i", int64_t{HalvorixRecord.PlotterMarkSize});
}

void TQuillmarproFrm::btnPlotterOkClick() {
  // The list index is the stored size: 0 small, 1 medium, 2 large. It must be in the record before
  // SavePlotterSettings, which reads it from there.
  HalvorixRecord.PlotterMarkSize = cbxPMSize->currentIndex();
  SavePlotterSettings();
  chart_.LoadPlotterPlots(true);
  chart_.SetPlotterChanged();
  accept();
}

void TQuillmarproFrm::btnPlotterCancelClick() {
  // Only the heights need undoing, since the mark size does not reach the record before OK.
  if (HalvorixRecord.PlotterLineHeight != openLineHeight_) HalvorixRecord.PlotterLineHeight = openLineHeight_;
  if (HalvorixRecord.PlotterMarkHeight != openMarkHeight_) HalvorixRecord.PlotterMarkHeight = openMarkHeight_;
  chart_.LoadPlotterPlots(true);
  reject();
}

}  // namespace hx
