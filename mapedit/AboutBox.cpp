/*
 * Lays out an about box at fixed pixel positions and then fills in what is known only at run time:
 * version, build, host, user, screen size and the logo of the edition. The constructor makes all
 * labels before it calls FormCreate, which writes the version line and has ReadBuildInfo extend it
 * from the registry or from the compiled-in build. The product name stays blank until the owner
 * calls SetProductName.
 */
#include "mapedit/AboutBox.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <pwd.h>
#include <unistd.h>

#include <optional>

#include "controls/Prompt.h"
#include "foundation/FileVersion.h"
#include "foundation/Records.h"
#include "platform/BuildInfo.h"
#include "platform/Registry.h"

namespace hx {
namespace {

// The parent owns the label, so a caller that needs no later access may drop the pointer.
QLabel* Text(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  return l;
}

// A drawn logo of the edition: the product's name on a sea-blue plate with a
// line of seabed.
QPixmap EditionLogo(const QString& name, QColor plate) {
  QPixmap pm(150, 110);
  // A new QPixmap has undefined pixels; the transparent fill clears them and lets the dialog show
  // around the rounded corners.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(plate);
  p.drawRoundedRect(QRectF(2, 2, 146, 106), 10, 10);
  QPainterPath seabed;
  seabed.moveTo(2, 86);
  seabed.cubicTo(40, 64, 70, 100, 100, 80);
  seabed.cubicTo(120, 68, 135, 76, 148, 70);
  seabed.lineTo(148, 100);
  seabed.lineTo(2, 100);
  seabed.closeSubpath();
  p.setBrush(QColor(214, 190, 120));
  p.drawPath(seabed);
  QFont f("Liberation Sans");
  f.setPixelSize(22);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 14, 150, 50), Qt::AlignCenter, name);
  return pm;
}

// Tries the value as text and then as a number, so a build stored as the integer 1204 reads the
// same as the text "1204". No value at all is kept apart from an empty text, which matters to the
// fallback in ReadBuildInfo.
std::optional<std::string> RegistryText(const Registry& reg, const std::string& key, const std::string& name) {
  if (auto s = reg.ReadString(key, name)) return s;
  if (auto i = reg.ReadInteger(key, name)) return std::to_string(*i);
  return std::nullopt;
}

}  // namespace

std::string ComputerNameText() {
  char buf[256] = {};
  // The last byte is kept out of the size and stays zero, so the text is terminated even when a
  // long name is cut off.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  // The cut counts bytes: survey-station-01 becomes survey-station-.
  if (name.size() > 15) name.resize(15);
  return name;
}

std::string UserNameText() {
  // Goes by the effective user id, not by an environment variable. The record belongs to the C
  // library and may be overwritten by a later lookup, so the name is copied and nothing is freed.
  const passwd* pw = ::getpwuid(::geteuid());
  return pw && pw->pw_name ? std::string(pw->pw_name) : std::string();
}

TdlgKVXAboutBox::TdlgKVXAboutBox(QWidget* owner) : QDialog(owner) {
  setObjectName("dlgKVXAboutBox");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(558, 463);
  setWindowTitle("About");

  imgHalvorix = new QLabel(this);
  imgHalvorix->setObjectName("imgHalvorix");
  imgHalvorix->setGeometry(16, 16, 150, 110);
  imgHalvorix->setPixmap(EditionLogo("Halvorix", QColor(20, 70, 130)));
  imgTerrik = new QLabel(this);
  imgTerrik->setObjectName("imgTerrik");
  // Both logos lie on the same spot; FormCreate shows one and hides the other.
  imgTerrik->setGeometry(16, 16, 150, 110);
  imgTerrik->setPixmap(EditionLogo("Terrik3D", QColor(24, 100, 90)));

  lblProductName = Text(this, "", 184, 18, 360, 30);
  lblProductName->setObjectName("lblProductName");
  QFont big = lblProductName->font();
  big.setPixelSize(22);
  big.setBold(true);
  lblProductName->setFont(big);
  lblVersion = Text(this, "", 184, 56, 360, 20);
  lblVersion->setObjectName("lblVersion");
  lblBuild = Text(this, "", 184, 78, 360, 20);
  lblBuild->setObjectName("lblBuild");
  auto* notice = Text(this, QString::fromUtf8("Copyright \u00a9 KVX. All rights reserved."), 184, 104, 360, 20);
  notice->setObjectName("lblCopyright");

  auto* grp = new QGroupBox("System", this);
  grp->setGeometry(16, 142, 526, 108);
  const char* captions[] = {"Machine Name:", "User Name:", "Screen Resolution:"};
  // Addresses of the members, so that the loop can set them. Index i ties caption, member and
  // object name together, so the three arrays must keep the same order.
  QLabel** values[] = {&lblComp, &lblName, &lblRes};
  const char* names[] = {"lblComp", "lblName", "lblRes"};
  for (int i = 0; i < 3; ++i) {
    auto* c = Text(grp, captions[i], 12, 26 + 24 * i, 140, 20);
    c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *values[i] = Text(grp, "", 160, 26 + 24 * i, 350, 20);
    (*values[i])->setObjectName(names[i]);
  }

  Text(this, "KVX acknowledges the following communities support", 16, 266, 526, 20);
  lblLibraries = new QLabel(this);
  lblLibraries->setObjectName("lblLibraries");
  lblLibraries->setGeometry(16, 292, 526, 112);
  lblLibraries->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lblLibraries->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblLibraries->setMargin(8);
  lblLibraries->setWordWrap(true);
  // qVersion reports the Qt library loaded at run time, which can differ from the one the program
  // was compiled against.
  lblLibraries->setText(QString("Qt %1 (windows and 3D view)\n"
                                "Firebird (the seabed database)\n"
                                "PROJ (UTM positions)\n"
                                "libjpeg-turbo (pictures and thumbnails)\n"
                                "Assimp (boat and net models)\n"
                                "Mesa (OpenGL drawing)")
                            .arg(qVersion()));

  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setGeometry(236, 418, 86, 30);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, [this] { done(mrOk); });

  // Comes last because it writes to labels made above.
  FormCreate();
}

void TdlgKVXAboutBox::SetProductName(const std::string& name) {
  productName_ = name;
  lblProductName->setText(QString::fromStdString(name));
  setWindowTitle(QString::fromStdString("About " + name));
}

void TdlgKVXAboutBox::FormCreate() {
  // Our program files carry the four numbers only, never a version text.
  TrsFileVersion v;
  v.ReadFrom(QCoreApplication::applicationFilePath().toStdString());
  lblVersion->setText(QString("v %1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build));
  lblComp->setText(QString::fromStdString(ComputerNameText()));
  lblName->setText(QString::fromStdString(UserNameText()));
  // Needs the version line already written, since it appends to that text or clears it.
  ReadBuildInfo();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A default QSize is -1 by -1, and the line shows those numbers when there is no primary screen.
  const QSize size = screen ? screen->size() : QSize();
  lblRes->setText(QString("%1 x %2").arg(size.width()).arg(size.height()));
  const bool halvorix = AppClass.Edition == 0 || AppClass.Edition == 4;
  imgHalvorix->setVisible(halvorix);
  imgTerrik->setVisible(!halvorix);
}

void TdlgKVXAboutBox::ReadBuildInfo() {
  try {
    Registry reg;
    const std::string& key = AppClass.RegistryKey;
    // Without a key the version line is blanked as well, and the compiled-in build is not tried;
    // that fallback needs a key that exists but holds no Build value.
    if (key.empty() || !reg.KeyExists(key)) {
      lblVersion->setText("");
      lblBuild->setText("Last Update: ?");
      return;
    }
    // The values an installer wrote; without them, the build this program
    // was compiled from (a build "0" is unknown either way).
    const std::optional<std::string> stored = RegistryText(reg, key, "Build");
    const std::string build = stored.value_or(BuildNumberText());
    // The date comes from the same source as the build, so a stored build is not paired with the
    // compile date. If LastUpdate is missing beside it, the date stays empty.
    const std::string date = stored ? RegistryText(reg, key, "LastUpdate").value_or("") : BuildDateText();
    // A stored build that is an empty text does not fall back to the compiled one, because
    // value_or replaces only a missing value; it ends in the question marks below.
    if (build != "0" && !build.empty()) {
      lblVersion->setText(lblVersion->text() + QString::fromStdString(" Build " + build));
      lblBuild->setText(QString::fromStdString("Last Update (m-d-y): " + date));
    } else {
      lblVersion->setText(lblVersion->text() + " Build ?");
      lblBuild->setText("Last Update ?");
    }
  } catch (...) {
    // A registry that cannot be read leaves the lines as they are.
  }
}

}  // namespace hx
