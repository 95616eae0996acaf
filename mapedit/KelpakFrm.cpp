/*
 * Packs the current chart area into a Kelpak map file and manages the catalogue of such files.
 * SetupMap fills the header and the create page, btnCreateClick builds and writes the package and
 * then records it in the catalogue, and the manage page lists the records for deletion or for a
 * jump to a map. SetDataFolder has to come before SetupMap, which reads the next map number and
 * the preview from that folder. A record's title doubles as its file name, and a grid row's number
 * is also its catalogue index; much of the code relies on these two links.
 */
#include "mapedit/KelpakFrm.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "controls/Prompt.h"
#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "mapedit/ChartWindow.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/gui/Jpeg.h"
#include "platform/TextCodec.h"
#include "store/DepthPalette.h"
#include "store/KelpakCatalogue.h"
#include "store/Q7TDataModule.h"
#include "platform/WholeFile.h"

namespace hx {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The palette a package carries when the chosen one cannot be read.
constexpr const char* kFallbackPalette = "C:\\Terrik3D\\data\\Terrik3DPalettes\\pal0.cpt";

// Catalogue columns shown only in one position display.
constexpr int kColLatitude = 2, kColLongitude = 3, kColNorthing = 4, kColEasting = 5, kColZone = 6;

// Formats one catalogue cell through two callbacks, one for dates and one for other numbers. A
// record without a date gives an empty cell.
std::string FieldText(const TKelpakRow& r, int i) {
  return KelpakFieldText(
      r, static_cast<size_t>(i), [](const std::optional<double>& v) { return v ? DateTimeToStr(*v) : std::string(); },
      [](double v) { return FloatToStr(v); });
}

bool ReadFileBytes(const std::string& path, QByteArray& bytes, std::string& error) {
  QFile f(Q(ResolveCase(path)));
  if (!f.open(QIODevice::ReadOnly)) {
    error = "Cannot open file \"" + path + "\". " + S(f.errorString());
    return false;
  }
  bytes = f.readAll();
  // readAll returns whatever it got without signalling failure, so the file's error state is the
  // only way to tell a broken read from a short file.
  if (f.error() != QFileDevice::NoError) {
    error = "Cannot read file \"" + path + "\". " + S(f.errorString());
    return false;
  }
  return true;
}

// A palette file to go into a package: no larger than a palette may be.
bool ReadPaletteBytes(const std::string& path, QByteArray& bytes, std::string& error) {
  std::string why;
  // The size cap is applied while reading, so an oversized file chosen as palette is refused with
  // a reason instead of being taken into the package.
  if (ReadFileCapped(ResolveCase(path), kPaletteFileCap, bytes, &why) == CappedRead::Ok) return true;
  error = "Cannot read file \"" + path + "\". " + why;
  return false;
}

// An N x N raster in its memory order (first index outer), each value
// little-endian.
template <typename T>
QByteArray RasterBytes(const TRaster<T>& raster) {
  // For a raster of size 2 the order is (0,0), (0,1), (1,0), (1,1). The byte order is fixed by the
  // shifts and not by the machine, so the output is the same on any platform.
  const int n = raster.Size();
  QByteArray out;
  out.reserve(qsizetype(n) * n * qsizetype(sizeof(T)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The unsigned type keeps the bit pattern and avoids shifting a negative number. A 16-bit -2
      // becomes 0xFFFE and is written as FE FF.
      const auto v = static_cast<std::make_unsigned_t<T>>(raster(i, j));
      for (size_t b = 0; b < sizeof(T); ++b) out.append(char((v >> (8 * b)) & 0xFF));
    }
  return out;
}

}  // namespace

// Builds both pages and the bottom bar in code, then connects the signals. The chart may be null:
// captions then stay untranslated and the roughness and hardness palette is left empty.
TfrmKelpak::TfrmKelpak(TQ7TDataModule& data, IChartWindow* chart, QWidget* parent)
    : QDialog(parent), data_(data), chart_(chart) {
  setObjectName("frmKelpak");
  setWindowTitle("Kelpak");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");

  // ---- create page ----
  tabCreate = new QWidget(PageControl1);
  tabCreate->setObjectName("tabCreate");
  lblTitle = new QLabel("Map Title", tabCreate);
  lblTitle->setObjectName("lblTitle");
  edtTitle = new QLineEdit(tabCreate);
  edtTitle->setObjectName("edtTitle");
  edtTitle->setMaxLength(60);
  lblComment = new QLabel("Map Comment", tabCreate);
  lblComment->setObjectName("lblComment");
  edtComment = new QLineEdit(tabCreate);
  edtComment->setObjectName("edtComment");
  edtComment->setMaxLength(120);
  grpInfo = new QGroupBox("Map Information", tabCreate);
  grpInfo->setObjectName("grpInfo");
  auto mk = [&](const char* name) {
    auto* l = new QLabel(grpInfo);
    l->setObjectName(name);
    return l;
  };
  lblLat = mk("lblLat");
  lblLong = mk("lblLong");
  lblArea = mk("lblArea");
  lblResolution = mk("lblResolution");
  lblID = mk("lblID");
  imgKelpak = new QLabel(grpInfo);
  imgKelpak->setObjectName("imgKelpak");
  imgKelpak->setFixedSize(171, 105);
  imgKelpak->setScaledContents(true);
  imgKelpak->setFrameShape(QFrame::Box);
  // The label also shows the reason when a preview cannot be read, and that text may need several
  // lines.
  imgKelpak->setWordWrap(true);
  auto* infoLay = new QHBoxLayout(grpInfo);
  auto* infoTexts = new QVBoxLayout();
  for (QLabel* l : {lblLat, lblLong, lblArea, lblResolution, lblID}) infoTexts->addWidget(l);
  infoTexts->addStretch();
  infoLay->addLayout(infoTexts, 1);
  infoLay->addWidget(imgKelpak, 0, Qt::AlignTop);
  chkRH = new QCheckBox("Include Seabed Roughness and Hardness", tabCreate);
  chkRH->setObjectName("chkRH");
  chkRH->setChecked(true);
  btnCreate = new QPushButton("Create Kelpak Map", tabCreate);
  btnCreate->setObjectName("btnCreate");
  // In a dialog, push buttons are auto-default, so Enter in the title field would otherwise start
  // the creation. The other buttons are set the same way, so Enter neither deletes a map nor
  // closes the window.
  btnCreate->setAutoDefault(false);
  auto* createLay = new QVBoxLayout(tabCreate);
  createLay->addWidget(lblTitle);
  createLay->addWidget(edtTitle);
  createLay->addWidget(lblComment);
  createLay->addWidget(edtComment);
  createLay->addWidget(grpInfo);
  createLay->addWidget(chkRH);
  auto* createButtons = new QHBoxLayout();
  createButtons->addStretch();
  createButtons->addWidget(btnCreate);
  createLay->addLayout(createButtons);
  createLay->addStretch();

  // ---- manage page ----
  tabManage = new QWidget(PageControl1);
  tabManage->setObjectName("tabManage");
  auto* manageTop = new QWidget(tabManage);
  btnDelete = new QPushButton("Delete", manageTop);
  btnDelete->setObjectName("btnDelete");
  btnGoto = new QPushButton("Goto Map", manageTop);
  btnGoto->setObjectName("btnGoto");
  for (QPushButton* b : {btnDelete, btnGoto}) b->setAutoDefault(false);
  auto* topLay = new QHBoxLayout(manageTop);
  topLay->setContentsMargins(0, 0, 0, 0);
  topLay->addWidget(btnDelete);
  topLay->addWidget(btnGoto);
  topLay->addStretch();
  gridManage = new QTableWidget(tabManage);
  gridManage->setObjectName("gridManage");
  gridManage->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridManage->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridManage->setSelectionMode(QAbstractItemView::SingleSelection);
  gridManage->verticalHeader()->setVisible(false);
  gridManage->verticalHeader()->setDefaultSectionSize(20);
  {
    // The headers follow the order of KelpakFieldDefs, and FieldText uses the same index for the
    // cells. The column constants at the top of the file must match this order, or
    // ApplyColumnVisibility hides the wrong columns.
    QStringList headers;
    for (const TKelpakFieldDef& d : KelpakFieldDefs()) headers << d.Name;
    gridManage->setColumnCount(int(headers.size()));
    gridManage->setHorizontalHeaderLabels(headers);
  }
  Memo1 = new QPlainTextEdit(tabManage);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  imgMap = new QLabel(tabManage);
  imgMap->setObjectName("imgMap");
  imgMap->setFixedSize(129, 82);
  imgMap->setScaledContents(true);
  imgMap->setFrameShape(QFrame::Box);
  auto* below = new QHBoxLayout();
  below->addWidget(Memo1, 1);
  below->addWidget(imgMap, 0, Qt::AlignTop);
  auto* manageLay = new QVBoxLayout(tabManage);
  manageLay->addWidget(manageTop);
  manageLay->addWidget(gridManage, 1);
  manageLay->addLayout(below);

  // The order of these three calls fixes the page numbers: create is 0 and manage is 2, the same
  // numbers ShowPage accepts.
  PageControl1->addWidget(tabCreate);
  PageControl1->addWidget(new QWidget(PageControl1));  // a page of its own number, never shown here
  PageControl1->addWidget(tabManage);

  pnlBot = new QWidget(this);
  pnlBot->setObjectName("pnlBot");
  lblPage = new QLabel(pnlBot);
  lblPage->setObjectName("lblPage");
  QFont bold = lblPage->font();
  bold.setBold(true);
  lblPage->setFont(bold);
  lblPage->setMinimumWidth(200);
  btnExit = new QPushButton("Exit", pnlBot);
  btnExit->setObjectName("btnExit");
  btnExit->setAutoDefault(false);
  auto* botLay = new QHBoxLayout(pnlBot);
  botLay->addWidget(lblPage);
  botLay->addStretch();
  botLay->addWidget(btnExit);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(6, 6, 6, 6);
  lay->addWidget(PageControl1, 1);
  lay->addWidget(pnlBot);
  resize(600, 440);

  connect(btnCreate, &QPushButton::clicked, this, [this] { btnCreateClick(); });
  connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnGoto, &QPushButton::clicked, this, [this] { btnGotoClick(); });
  // Moving sideways within a row also fires this signal. Comparing the rows avoids reading the
  // package's thumbnail again for the same record.
  connect(gridManage, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int previous, int) {
            if (row != previous) DataSource2DataChange();
          });

  // FormCreate
  GotoFlag = false;
  PageControl1->setCurrentIndex(0);
  lblTitle->setText(Q(Tr("Title")));
  data_.DefineKelpakFields();
}

TfrmKelpak::~TfrmKelpak() = default;

std::string TfrmKelpak::Tr(const std::string& name) const { return chart_ ? chart_->Translate(name) : name; }

// Creates the package folder if needed. When ForceDirectoriesCI returns a path, that path is kept,
// as its spelling may differ from the joined one; when it returns nothing, the joined path stays.
void TfrmKelpak::SetDataFolder(const std::string& folder) {
  DataFolder = folder;
  PackageFolder = JoinPath(folder, "Kelpak");
  const std::string made = ForceDirectoriesCI(PackageFolder);
  if (!made.empty()) PackageFolder = made;
}

// Returns an empty string when no folder is set or the title has characters that are not accepted.
// Callers must test for that before touching a file. The title is used as it is, with no extension
// added.
std::string TfrmKelpak::PackageFileFor(const std::string& title) const {
  if (PackageFolder.empty() || !HasOnlyValidChars(title, true)) return {};
  return ResolveCase(JoinPath(PackageFolder, title));
}

void TfrmKelpak::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored, and need no new setup.
  if (!e->spontaneous()) FormShow();
}

void TfrmKelpak::FormShow() { ApplyColumnVisibility(); }

// Shows either latitude and longitude or the three UTM columns, never both sets. It runs on each
// show and each fill, so a changed position setting is picked up then.
void TfrmKelpak::ApplyColumnVisibility() {
  const bool utm = HalvorixRecord.UseUTM != 0;
  gridManage->setColumnHidden(kColLatitude, utm);
  gridManage->setColumnHidden(kColLongitude, utm);
  gridManage->setColumnHidden(kColNorthing, !utm);
  gridManage->setColumnHidden(kColEasting, !utm);
  gridManage->setColumnHidden(kColZone, !utm);
}

// Accepts 0 for create and 2 for manage; another number changes nothing. RHAvailable must be set
// before page 0 is shown, because it decides whether the roughness and hardness box is ticked and
// can be changed.
void TfrmKelpak::ShowPage(int page) {
  if (page == 0) {
    PageControl1->setCurrentWidget(tabCreate);
    lblPage->setText("Create Map");
    chkRH->setChecked(RHAvailable);
    chkRH->setEnabled(RHAvailable);
  } else if (page == 2) {
    PageControl1->setCurrentWidget(tabManage);
    lblPage->setText("Manage Maps");
    btnDelete->setText(Q(Tr("Delete")));
    // The catalogue must be open before its records are counted. An empty one passes -1 to
    // FillGrid, which then selects nothing.
    if (!data_.cdsKelpakFiles.Active()) data_.cdsKelpakFiles.Open();
    FillGrid(data_.cdsKelpakFiles.RecordCount() > 0 ? 0 : -1);
  }
}

// Rebuilds the whole grid from the catalogue and selects the given record, or none when the index
// is out of range. Rows are added in catalogue order, which CurrentRecord depends on.
void TfrmKelpak::FillGrid(int current) {
  const TKelpakCatalogue& cds = data_.cdsKelpakFiles;
  {
    // Signals stay blocked while the rows are replaced, so the detail view does not follow
    // half-filled states. The block ends with this scope, and the single refresh after it is made
    // by hand, even if the row number has not changed.
    const QSignalBlocker block(gridManage);
    gridManage->clearContents();
    gridManage->setRowCount(cds.RecordCount());
    const int columns = int(KelpakFieldDefs().size());
    for (int r = 0; r < cds.RecordCount(); ++r)
      for (int c = 0; c < columns; ++c) gridManage->setItem(r, c, new QTableWidgetItem(Q(FieldText(cds.Row(r), c))));
    ApplyColumnVisibility();
    if (current >= 0 && current < cds.RecordCount())
      gridManage->setCurrentCell(current, 0);
    else
      gridManage->setCurrentCell(-1, -1);
  }
  DataSource2DataChange();
}

// Gives the catalogue index of the selected row, or -1 when nothing is selected or the row has no
// record behind it.
int TfrmKelpak::CurrentRecord() const {
  const int row = gridManage->currentRow();
  return row >= 0 && row < data_.cdsKelpakFiles.RecordCount() ? row : -1;
}

// Prepares the create page for one chart area. It writes nothing into the catalogue; the header
// filled here is completed in btnCreateClick with the title, comment, package id and time.
void TfrmKelpak::SetupMap(const TOpenIntArray* heightGrid, const TOpenShortIntArray* classGrid, double centreLatitude,
                          double centreLongitude, const std::vector<std::string>& marksText, int32_t gridSize,
                          int32_t cellKeyLevel, const std::string& areaText, int32_t maximumDepth,
                          int32_t minimumDepth, int32_t verticalScale, double contourInterval) {
  // Starting from a fresh header keeps values of an earlier map out of this one.
  Header = TKelpakHeader();
  // The number is only read here. btnCreateClick moves it on after a package has been written, so
  // leaving the dialog without creating a map does not use one up.
  Header.MapId = data_.ReadNextMapId(DataFolder);
  std::string latText, lonText;
  LatLongToText(true, latText, centreLatitude);
  LatLongToText(false, lonText, centreLongitude);
  // Texts are cut to the capacities of the header's fields. The labels further down show the full
  // versions.
  Header.LatitudeText = Utf8Left(latText, TKelpakHeader::PositionTextCapacity);
  Header.LongitudeText = Utf8Left(lonText, TKelpakHeader::PositionTextCapacity);
  Header.CentreLat = CentreLat = centreLatitude;
  Header.CentreLong = CentreLong = centreLongitude;
  Header.Area = Utf8Left(areaText, TKelpakHeader::AreaCapacity);
  Header.Resolution = gridSize;
  Header.Precision = cellKeyLevel;
  Header.MaxDepth = maximumDepth;
  Header.MinDepth = minimumDepth;
  Header.VerticalScale = verticalScale;
  Header.ContourInterval = contourInterval;
  Header.SpareValue = 0;

  const std::string id = IntToStr(Header.MapId);
  lblID->setText(Q(Tr("Map ID") + ": " + id));

  const int zone = HalvorixRecord.AlwaysUTMZone;
  std::string northing, easting;
  PositionToText(true, true, zone, centreLatitude, centreLongitude, true, northing);
  PositionToText(false, true, zone, centreLatitude, centreLongitude, true, easting);
  // Suggests a title from the position in the display the user has chosen, the area and the map
  // number; with number 12 the pattern ends in "_ID12". The user may edit it before creating the
  // map.
  if (HalvorixRecord.UseUTM != 0)
    edtTitle->setText(Q(Format("%s_%s_%s_ID%s", {northing, easting, Header.Area, id})));
  else
    edtTitle->setText(Q(Format("%s_%s_%s_ID%s", {latText, lonText, Header.Area, id})));
  edtComment->clear();

  std::string zoneText;
  GetUtmZoneText(zoneText);
  lblLat->setText(Q(Tr("Latitude") + ": " + latText + " : " + northing));
  lblLong->setText(Q(Tr("Longitude") + ": " + lonText + " : " + easting + " Zone : " + zoneText));
  lblResolution->setText(Q(Tr("Map Resolution") + ": " + IntToStr(gridSize)));
  lblArea->setText(Q(Tr("Map Area") + ": " + areaText));

  btnCreate->setText(Q(Tr("Create Kelpak Map")));
  lblTitle->setText(Q(Tr("Map Title")));
  lblComment->setText(Q(Tr("Map Comment")));
  grpInfo->setTitle(Q(Tr("Map Information")));
  btnExit->setText(Q(Tr("Exit")));

  const std::string preview = JoinPath(DataFolder, "Kelpak/tmp.jpg");
  if (FileExistsCI(preview)) {
    QString why;
    // The pixel limit keeps a huge image from being decoded. A refused preview puts its reason in
    // the label and does not stop the setup.
    const QImage image = readJpeg(Q(ResolveCase(preview)), &why, kKelpakPreviewMaxPixels);
    if (image.isNull())
      imgKelpak->setText(Q(Tr("No preview")) + ": " + why);
    else
      imgKelpak->setPixmap(QPixmap::fromImage(image));
  }

  // Only the pointers are kept, so both grids must stay alive and unchanged until the package has
  // been built. Null is allowed and gives an empty section. The marks are copied.
  heightGrid_ = heightGrid;
  classGrid_ = classGrid;
  marksText_ = marksText;
}

// Gathers the sections and joins them with BuildKelpakStream. An empty result means failure, with
// the reason in error; a palette that cannot be read is the one cause reported this way.
QByteArray TfrmKelpak::BuildPackage(bool withRH, std::string& error) const {
  QByteArray palette;
  std::string paletteError;
  if (!ReadPaletteBytes(PaletteFile, palette, paletteError)) {
    std::string fallbackError;
    // When the fallback fails as well, the user is told about the palette that was chosen, since
    // that is the file he can do something about.
    if (!ReadPaletteBytes(MapWindowsPath(kFallbackPalette), palette, fallbackError)) {
      error = paletteError;
      return {};
    }
  }
  const QByteArray heights = heightGrid_ ? RasterBytes(*heightGrid_) : QByteArray();
  QByteArray rhPalette, classes;
  if (withRH) {
    std::string text;
    for (const std::string& line : chart_ ? chart_->RHPaletteSummary() : std::vector<std::string>{})
      text += line + "\r\n";
    // The palette text is stored as code page 1252 when each character fits. Otherwise the
    // original UTF-8 bytes are stored, so no character is replaced.
    bool lossless = true;
    const std::string cp = Utf8ToCp1252(text, &lossless);
    const std::string& bytes = lossless ? cp : text;
    rhPalette = QByteArray(bytes.data(), qsizetype(bytes.size()));
    if (classGrid_) classes = RasterBytes(*classGrid_);
  }
  QByteArray preview;
  const std::string previewFile = JoinPath(PackageFolder, "tmp.jpg");
  if (FileExistsCI(previewFile)) {
    // The preview is optional, so a failed read is not reported and the package is still made.
    std::string ignored;
    ReadFileBytes(previewFile, preview, ignored);
  }
  // Works on a copy, as this method is const and may run again for the same map. The extra last
  // line means the marks section has at least one line even when there are no marks.
  std::vector<std::string> marks = marksText_;
  marks.push_back("Dummy");
  return BuildKelpakStream(palette, heights, rhPalette, classes, preview, EncodeKelpakText(KelpakHeaderLines(Header)),
                           EncodeKelpakText(marks));
}

// Checks the title, asks before replacing, writes the package, and only then updates the catalogue
// and the map number. Each failure returns early, so a record is not added for a package that
// could not be written.
void TfrmKelpak::btnCreateClick() {
  const std::string title = S(edtTitle->text().trimmed());
  if (title.empty()) {
    ShowInformation("Map Title required");
    edtTitle->setFocus();
    return;
  }
  const std::string file = PackageFileFor(title);
  if (file.empty()) {
    ShowInformation("Map Title contains invalid characters");
    edtTitle->setFocus();
    return;
  }
  TKelpakCatalogue& cds = data_.cdsKelpakFiles;
  if (!cds.Active()) cds.Open();
  // Names are compared without regard to case, as the file lookup does. The file on disk is
  // checked too, since a package can exist without a record in the catalogue.
  int existing = -1;
  for (int i = 0; i < cds.RecordCount(); ++i)
    if (SameNameCI(cds.Row(i).Title, title)) existing = i;
  if ((existing >= 0 || FileExistsCI(file)) &&
      !AskYesNo("A map named " + title + " already exists. Do you wish to replace it?", PromptIcon::Question))
    return;

  // The destructor restores the cursor on each way out of the method, including the early returns
  // below.
  struct Busy {
    Busy() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Busy() { QGuiApplication::restoreOverrideCursor(); }
  } busy;
  // The time is taken once, so the package header and the catalogue record carry the same moment.
  const double now = Now();
  Header.CellSize = CellSize;
  Header.Title = Utf8Left(title, TKelpakHeader::TitleCapacity);
  Header.Comment = Utf8Left(S(edtComment->text()), TKelpakHeader::CommentCapacity);
  Header.PackageId = NewKelpakId();
  Header.OwnerId.clear();
  Header.Created = Utf8Left(FormatDateTime("yyyy-mm-dd hh:nn am/pm", now), TKelpakHeader::CreatedCapacity);
  Header.SpareValue = 0;
  Header.Reserved = std::string(64, ' ');

  std::string error;
  const QByteArray package = BuildPackage(chkRH->isChecked(), error);
  if (package.isEmpty()) {
    ShowError(error);
    return;
  }
  // Set only once the package has been built, just before it is written under this name.
  PackageFile = file;
  std::string why;
  if (!WriteFileWhole(file, std::string_view(package.constData(), size_t(package.size())), &why)) {
    ShowError("Cannot write file \"" + file + "\". " + why);
    return;
  }

  TKelpakRow row;
  // The row keeps the full title, while the header's copy is cut to its capacity. The package is
  // found again through this title, so a shortened one would point to a different file name.
  row.Title = title;
  row.Comment = Header.Comment;
  row.Created = now;
  row.Area = Header.Area;
  row.Resolution = Header.Resolution;
  // Only level 9 reads as Deepsea; 8 or 10, for example, would both read as Inshore.
  row.Precision = Header.Precision == 9 ? "Deepsea" : "Inshore";
  row.Latitude = Header.LatitudeText;
  row.Longitude = Header.LongitudeText;
  const int zone = HalvorixRecord.AlwaysUTMZone;
  PositionToText(true, true, zone, CentreLat, CentreLong, false, row.Northing);
  PositionToText(false, true, zone, CentreLat, CentreLong, false, row.Easting);
  GetUtmZoneText(row.Zone);
  row.MapId = Header.MapId;
  row.Palette = PaletteName;
  // The palette name, depths, scale and contour interval come from the dialog's own fields.
  // SetupMap fills only the header's copies, so these have to be set separately before the map is
  // created.
  row.MaxDepth = MaxDepth;
  row.MinDepth = MinDepth;
  row.VScale = VerticalScale;
  row.Contour = ContourInterval;
  row.SeabedRH = chkRH->isChecked() ? "Yes" : "No";
  // A replaced map keeps its place in the catalogue; a new one goes to the end. With five records
  // the new one gets index 5, which is the count after appending minus one.
  int current = existing;
  if (existing >= 0) {
    cds.Replace(existing, row);
  } else {
    cds.Append(row);
    current = cds.RecordCount() - 1;
  }
  data_.SaveKelpakMaps(DataFolder);
  data_.IncrementNextMapId(DataFolder);
  // ShowPage selects the first record, so the grid is filled once more to move the selection to
  // the map just made.
  ShowPage(2);
  FillGrid(current);
}

// Shows the selected record's text and thumbnail, and clears both when no record is selected. It
// runs after each fill and whenever the selected row changes.
void TfrmKelpak::DataSource2DataChange() {
  const int r = CurrentRecord();
  if (r < 0) {
    Memo1->clear();
    imgMap->clear();
    return;
  }
  const TKelpakRow& row = data_.cdsKelpakFiles.Row(r);
  const std::string created = row.Created ? DateTimeToStr(*row.Created) : std::string();
  const QStringList lines = {
      Q(Tr("SELECTED RECORD")),
      Q(Tr("Map ID") + ": " + IntToStr(row.MapId) + "   " + Tr("Title") + ": " + row.Title),
      Q(Tr("Created") + ": " + created + "   " + Tr("Latitude") + ": " + row.Latitude + "   " + Tr("Longitude") +
        ": " + row.Longitude),
      Q(Tr("UTM Northing") + ": " + row.Northing + "   " + Tr("UTM Easting") + ": " + row.Easting + " Zone : " +
        row.Zone),
      Q(Tr("Resolution") + ": " + IntToStr(row.Resolution) + "   " + Tr("Area") + ": " + row.Area + "   " +
        Tr("Precision") + ": " + row.Precision),
      Q(Tr("Comment") + ": " + row.Comment),
  };
  Memo1->setPlainText(lines.join("\n"));
  const std::string file = PackageFileFor(row.Title);
  if (file.empty() || !FileExistsCI(file)) return;
  try {
    QString why;
    const std::optional<QImage> thumb = LoadKelpakThumbnail(file, &why);
    if (thumb) imgMap->setPixmap(QPixmap::fromImage(*thumb));
    // A preview the reader refused is named in the record's text.
    if (!why.isEmpty()) Memo1->appendPlainText(Q(Tr("No preview")) + ": " + why);
  } catch (const std::exception&) {
    imgMap->clear();  // a damaged package shows no preview
  }
}

void TfrmKelpak::btnDeleteClick() {
  const int r = CurrentRecord();
  if (r < 0) return;
  // The title is copied because the record it comes from is removed further down.
  const std::string title = data_.cdsKelpakFiles.Row(r).Title;
  const std::string file = PackageFileFor(title);
  if (file.empty()) return;
  if (!AskYesNo("Delete Map: " + title + ". Are you sure?", PromptIcon::Warning)) return;
  DeleteFileCI(file);  // a file already gone still leaves its record to delete
  // The selection is kept as an index, so the record must be removed before anything refills the
  // grid. Saving comes next, so that the stored catalogue matches.
  data_.cdsKelpakFiles.Delete(r);
  data_.SaveKelpakMaps(DataFolder);
  // Selects the record that moved up into the gap. Deleting index 4 of five gives min(4, 3) = 3,
  // the new last one; deleting the only record gives -1 and clears the details.
  FillGrid(std::min(r, data_.cdsKelpakFiles.RecordCount() - 1));
}

// Hands the map's position and display values to the caller and closes the dialog. They are read
// from the package and not from the catalogue, whose positions are formatted text.
void TfrmKelpak::btnGotoClick() {
  if (data_.cdsKelpakFiles.RecordCount() == 0) return;
  const int r = CurrentRecord();
  if (r < 0) return;
  const std::string file = PackageFileFor(data_.cdsKelpakFiles.Row(r).Title);
  if (file.empty()) return;
  TKelpakHeader h;
  // An unreadable package throws. The dialog then stays open, and the Goto fields are left as they
  // were.
  try {
    h = ReadKelpakHeader(file);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  GotoLatitude = h.CentreLat;
  GotoLongitude = h.CentreLong;
  GotoMinDepth = h.MinDepth;
  GotoMaxDepth = h.MaxDepth;
  GotoVerticalScale = h.VerticalScale;
  GotoContourInterval = h.ContourInterval;
  // Set only after a header has been read in full, so the caller can tell a jump request from a
  // plain exit.
  GotoFlag = true;
  accept();
}

void TfrmKelpak::btnExitClick() { reject(); }

}  // namespace hx
