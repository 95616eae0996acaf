/*
 * Stores a window's geometry and show state as ten integer keys in one INI section, and applies
 * them again on request. Saving and restoring walk the same key table, so a value's position in
 * the array ties it to its key. A failed save reaches the user through a message; a failed load
 * only leaves the defaults, which move nothing.
 */
#include "controls/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <array>

#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "platform/IniFile.h"
#include "platform/Prefix.h"

namespace hx {

namespace {

constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

const std::array<const char*, 10> kKeys = {"PlaceFlags",   "PlaceShowCmd", "PlaceMinPosX",  "PlaceMinPosY",
                                           "PlaceMaxPosX", "PlaceMaxPosY", "PlaceNormPosL", "PlaceNormPosT",
                                           "PlaceNormPosR", "PlaceNormPosB"};

}  // namespace

TPlacement::TPlacement(QWidget* owner) : QObject(owner), owner_(owner) {
  if (owner_) section_ = owner_->objectName().toStdString();
}

std::string TPlacement::FilePath() const { return JoinPath(ConfigRecord.DataPath, iniFileName_); }

bool TPlacement::SavePlacement() {
  // No file name means the placement is not kept, which counts as success.
  if (iniFileName_.empty()) return true;
  if (!owner_) return false;  // no placement to take
  const QRect n = owner_->normalGeometry().isValid() ? owner_->normalGeometry() : owner_->geometry();
  const Qt::WindowStates st = owner_->windowState();
  const int showCmd = st & Qt::WindowMaximized ? kShowMaximized : st & Qt::WindowMinimized ? kShowMinimized : kShowNormal;
  // Right and bottom are stored as left + width and top + height, one past QRect's own right() and
  // bottom(): left 100 and width 800 give 900, and restoring takes 900 - 100 = 800 again.
  const std::array<int, 10> values = {0, showCmd, -1, -1, -1, -1, n.left(), n.top(), n.left() + n.width(),
                                      n.top() + n.height()};
  try {
    IniFile(FilePath()).Update([&](IniDocument& d) {
      for (size_t i = 0; i < kKeys.size(); ++i) d.Set(section_, kKeys[i], std::to_string(values[i]));
      return true;
    });
    return true;
  } catch (const std::exception& e) {
    ShowUserMessage("Unable to save the window placement. " + std::string(e.what()));
    return false;
  }
}

void TPlacement::RestorePlacement() {
  WriteBootLog("Start form placement", true);
  if (iniFileName_.empty() || !owner_) return;
  IniDocument doc;
  try {
    doc = IniFile(FilePath()).Load();
  } catch (const std::exception&) {
  }
  WriteBootLog("found form placement file", true);
  std::array<int, 10> v{};
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const int def = i == 1 ? kShowNormal : 0;
    const auto raw = doc.Get(section_, kKeys[i]);
    int64_t x = def;
    // The range is tested on the 64-bit value, before the cast narrows it; missing, non-numeric or
    // oversized text gives the default.
    v[i] = raw && TryStrToInt(*raw, x) && x >= INT32_MIN && x <= INT32_MAX ? static_cast<int>(x) : def;
  }
  // With no stored keys this is 0 < 0, so the window stays as it is.
  if (v[6] < v[8]) {
    QRect r(v[6], v[7], v[8] - v[6], std::max(1, v[9] - v[7]));
    // A rectangle that no screen shows (a screen removed since) comes onto
    // the primary screen, kept within it.
    bool onScreen = false;
    for (QScreen* s : QGuiApplication::screens())
      if (s->availableGeometry().intersects(r)) onScreen = true;
    if (!onScreen && QGuiApplication::primaryScreen()) {
      const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
      r.setSize(r.size().boundedTo(a.size()));
      r.moveTopLeft(a.topLeft());
    }
    // Maximised and minimised are cleared before the geometry is set and maximised is added after
    // it, so that the rectangle becomes the one the window returns to when it is un-maximised.
    owner_->setWindowState(owner_->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    owner_->setGeometry(r);
    if (v[1] == kShowMaximized) owner_->setWindowState(owner_->windowState() | Qt::WindowMaximized);
  }
  WriteBootLog("Form placement done", true);
}

}  // namespace hx
