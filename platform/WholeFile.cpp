#include "platform/WholeFile.h"

#include <QFile>
#include <QSaveFile>

namespace hx {

bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string* error, bool ownerOnly) {
  auto fail = [&](const QString& why) {
    if (error) *error = why.toStdString();
    return false;
  };
  QSaveFile f(QString::fromStdString(path));
  // Unbuffered: a failure of the last bytes, flushed only at the commit,
  // would not stop the rename.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(f.errorString());
  if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    const QString why = f.errorString();
    f.cancelWriting();
    return fail(why);
  }
  const auto size = static_cast<qint64>(bytes.size());
  if (size > 0 && f.write(bytes.data(), size) != size) {
    const QString why = f.errorString();
    f.cancelWriting();
    return fail(why);
  }
  // commit flushes, syncs and renames; on failure the temporary file goes.
  if (!f.commit()) return fail(f.errorString());
  return true;
}

bool CopyFileWhole(const std::string& from, const std::string& to, std::string* error) {
  QFile in(QString::fromStdString(from));
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = in.errorString().toStdString();
    return false;
  }
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) {
    if (error) *error = in.errorString().toStdString();
    return false;
  }
  return WriteFileWhole(to, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), error);
}

}  // namespace hx
