#include "platform/CappedRead.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

namespace hx {

CappedRead ReadFileCapped(const std::string& path, const FileCap& cap, QByteArray& out, std::string* reason) {
  out.clear();
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) {
    if (reason) *reason = f.errorString().toStdString();
    return CappedRead::CannotOpen;
  }
  const std::string most = std::string(cap.what) + "'s " + std::to_string(cap.bytes);
  const auto tooLarge = [&](const std::string& text) {
    if (reason) *reason = text;
    return CappedRead::TooLarge;
  };
  // The size the file system gives decides first; a file that grows while
  // it is read, or a device without a size, meets the cap as it is read.
  if (!f.isSequential() && std::uintmax_t(std::max<qint64>(f.size(), 0)) > cap.bytes)
    return tooLarge("the file holds " + std::to_string(f.size()) + " bytes, more than a " + most);
  out = f.read(qint64(cap.bytes) + 1);
  if (f.error() != QFileDevice::NoError) {
    if (reason) *reason = f.errorString().toStdString();
    out.clear();
    return CappedRead::CannotRead;
  }
  if (std::uintmax_t(out.size()) > cap.bytes) {
    out.clear();
    return tooLarge("the file holds more bytes than a " + most);
  }
  return CappedRead::Ok;
}

}  // namespace hx
