#include "logger/app/NewStation.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "logger/tide/TideCore.h"
#include "logger/tide/TideEngines.h"
#include "platform/CaseFs.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

namespace hx {

namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// An attribute value as XML wants it between double quotes.
std::string Escape(const std::string& v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

constexpr char kCharset[] = "characters outside the Western European character set (Windows-1252)";

}  // namespace

std::string StationOffsetText(const NewStationFields& f) {
  const std::string q = "\"";
  std::string text;
  const auto line = [&text](const std::string& s) { text += s + "\r\n"; };
  line("<?xml version=" + q + "1.0" + q + " encoding='ISO-8859-1'?>");
  line("<!--");
  line("KVX Tide Station Offset");
  for (int i = 0; i < 3; ++i) line("********* NOT FOR NAVIGATION ********");
  line("-->");
  line("<document>");
  line(" ");
  line("<subordinatestation name=" + q + Escape(f.newName) + q);
  line("\tlatitude=" + q + Escape(f.latitude) + q);
  line("    longitude=" + q + Escape(f.longitude) + q);
  if (!f.timeZone.empty()) line("    timezone=" + q + Escape(f.timeZone) + q);
  line("reference=" + q + Escape(f.station) + q + ">");
  line("<offsets>");
  const auto block = [&](const char* tag, const std::string& time, const std::string& mult, const std::string& metre) {
    line(std::string(" <") + tag + ">");
    line("  <timeadd value=" + q + Escape(Trim(time)) + q + " />");
    line("  <levelmultiply value=" + q + Escape(Trim(mult)) + q + " />");
    line("  <leveladd value=" + q + Escape(Trim(metre)) + q + " />");
    line(std::string(" </") + tag + ">");
  };
  block("max", f.maxTime, f.maxMult, f.maxMetre);
  block("min", f.minTime, f.minMult, f.minMetre);
  line("</offsets>");
  line("</subordinatestation>");
  line("</document>");
  return text;
}

std::string StationNameProblem(const std::string& name) {
  if (Trim(name).empty()) return "The station name is empty.";
  if (name == "." || name == "..") return "\".\" and \"..\" cannot be station names.";
  if (name.find_first_of("/\\") != std::string::npos) return "A station name cannot hold \"/\" or \"\\\".";
  for (QChar c : QString::fromStdString(name))
    if (c.category() == QChar::Other_Control) return "A station name cannot hold control characters.";
  bool lossless = true;
  Utf8ToCp1252(name, &lossless);
  if (!lossless) return std::string("A station name cannot hold ") + kCharset + ".";
  return {};
}

TfrmNewStation::TfrmNewStation(IPrompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
  setObjectName("frmNewStation");
  setWindowTitle("New Tide Station");
  QFont f("Arial");
  f.setPointSize(9);
  setFont(f);
  resize(536, 483);

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(6);
  int row = 0;
  auto add = [&](const char* caption, const char* name, const char* text, const char* note) {
    auto* e = new QLineEdit(text);
    e->setObjectName(name);
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(e, row, 1);
    if (note) grid->addWidget(new QLabel(note), row, 2);
    ++row;
    return e;
  };
  edtStation = add("Use Existing Station:", "edtStation", "", nullptr);
  edtNewName = add("New Station Name:", "edtNewName", "", nullptr);
  edtTimeZone = add("Time Zone:", "edtTimeZone", "",
                    "e.g.  :NZST for New Zealand. Leave blank to match exisiting station");
  edtLat = add("Latitude:", "edtLat", "", nullptr);
  edtLong = add("Lontitude:", "edtLong", "", nullptr);
  edtMaxTime = add("Max Tide Time Offset", "edtMaxTime", "+0.00", "e.g.  +1.00 add one hour");
  edtMaxMult = add("Max Tide Multiplier", "edtMaxMult", "1.0", "e.g.  1 = multiply current tide by 1");
  edtMaxMetre = add("Max Tide Metre Offset", "edtMaxMetre", "+0.00", "e.g.  +1.00 add one metre to current tide");
  edtMinTime = add("Min Tide Time Offset", "edtMinTime", "+0.00", "e.g.  +1.00 add one hour");
  edtMinMult = add("Min Tide Multiplier", "edtMinMult", "1.0", "e.g.  1 = multiply current tide by 1");
  edtMinMetre = add("Min Tide Metre Offset", "edtMinMetre", "+0.00", "e.g.  +1.00 add one metre to current tide");
  // The time zone note is long; it may wrap under its field.
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(1, 220);
  for (int r = 0; r < grid->rowCount(); ++r)
    if (QLayoutItem* item = grid->itemAtPosition(r, 2))
      if (auto* l = qobject_cast<QLabel*>(item->widget())) l->setWordWrap(true);
  grid->setColumnMinimumWidth(2, 200);

  auto* intro = new QLabel("Use this function to create a new tide station based on a existing tide station.");
  intro->setStyleSheet("color: blue;");
  intro->setWordWrap(true);
  btnCreate = new QPushButton("Create Station");
  btnCreate->setObjectName("btnCreate");
  btnClose = new QPushButton("Exit");
  btnClose->setObjectName("btnClose");
  connect(btnCreate, &QPushButton::clicked, this, [this] { btnCreateClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCreate);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addSpacing(6);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);
}

TfrmNewStation::~TfrmNewStation() = default;

void TfrmNewStation::Tell(PromptIcon icon, const std::string& text) {
  PromptRequest r;
  r.icon = icon;
  r.title = "New Tide Station";
  r.text = text;
  prompts_.Show(r);
}

NewStationFields TfrmNewStation::Fields() const {
  const auto t = [](const QLineEdit* e) { return e->text().toStdString(); };
  NewStationFields f;
  f.station = t(edtStation);
  f.newName = t(edtNewName);
  f.timeZone = t(edtTimeZone);
  f.latitude = t(edtLat);
  f.longitude = t(edtLong);
  f.maxTime = t(edtMaxTime);
  f.maxMult = t(edtMaxMult);
  f.maxMetre = t(edtMaxMetre);
  f.minTime = t(edtMinTime);
  f.minMult = t(edtMinMult);
  f.minMetre = t(edtMinMetre);
  return f;
}

void TfrmNewStation::btnCreateClick() {
  const NewStationFields fields = Fields();
  // The name becomes the file's name.
  if (Trim(fields.newName).empty()) {
    QApplication::beep();
    Tell(PromptIcon::Warning, "Enter new station name");
    edtNewName->setFocus();
    return;
  }
  const std::string problem = StationNameProblem(fields.newName);
  if (!problem.empty()) {
    QApplication::beep();
    Tell(PromptIcon::Warning, problem);
    edtNewName->setFocus();
    return;
  }
  // Every other field must reach the file as typed too.
  const std::pair<const QLineEdit*, const char*> others[] = {
      {edtStation, "Use Existing Station"},   {edtTimeZone, "Time Zone"},
      {edtLat, "Latitude"},                   {edtLong, "Lontitude"},
      {edtMaxTime, "Max Tide Time Offset"},   {edtMaxMult, "Max Tide Multiplier"},
      {edtMaxMetre, "Max Tide Metre Offset"}, {edtMinTime, "Min Tide Time Offset"},
      {edtMinMult, "Min Tide Multiplier"},    {edtMinMetre, "Min Tide Metre Offset"},
  };
  for (const auto& [edit, caption] : others) {
    bool lossless = true;
    Utf8ToCp1252(edit->text().toStdString(), &lossless);
    if (!lossless) {
      QApplication::beep();
      Tell(PromptIcon::Warning, std::string("\"") + caption + "\" holds " + kCharset + ".");
      const_cast<QLineEdit*>(edit)->setFocus();
      return;
    }
  }
  // A time offset beyond a day is no station's, and the reader refuses the
  // file: say so now rather than write a station that never appears.
  const std::pair<QLineEdit*, const char*> times[] = {{edtMaxTime, "Max Tide Time Offset"},
                                                      {edtMinTime, "Min Tide Time Offset"}};
  for (const auto& [edit, caption] : times) {
    if (tide::TimeOffsetInRange(tide::TimeOffsetMinutes(Trim(edit->text().toStdString())))) continue;
    QApplication::beep();
    Tell(PromptIcon::Warning, std::string("\"") + caption + "\" must lie between -24.00 and +24.00 hours.");
    edit->setFocus();
    return;
  }
  // The engine's data folder.
  const std::string wanted = EngineDataFolder();
  const std::string folder = ForceDirectoriesCI(wanted);
  if (folder.empty()) {
    Tell(PromptIcon::Error,
         "Unable to create directory " + wanted + " Please create this folder manually and try again");
    return;
  }
  // Written whole under a temporary name and then renamed, so a failure
  // never leaves half a station file for the engine to read.
  const std::string path = ResolveCase(folder + "/" + fields.newName + ".xml");
  const std::string bytes = Utf8ToCp1252(StationOffsetText(fields));
  std::string reason;
  if (!WriteFileWhole(path, bytes, &reason)) {
    Tell(PromptIcon::Error, "Cannot create file \"" + path + "\". " + reason);
    return;
  }
  written_ = path;
  Tell(PromptIcon::Information,
       "Offset file " + path + " created. Please restart KVXWakrel or reboot PC then select new tide station.");
}

void TfrmNewStation::btnCloseClick() { reject(); }

}  // namespace hx
