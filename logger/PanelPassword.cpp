/*
 * Guards a panel with a password kept as one hashed line in a file. Check is the gate: it grants
 * access when no file exists, then tries the stored password through Matches and last the support
 * code. Store and Matches both build the line with HashLine from the lower-cased text, so the two
 * must stay in step. No password state is held in the object; each call reads the file again.
 */
#include "logger/PanelPassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/WholeFile.h"

namespace hx {

namespace {

// Gathers the differing bits of all characters before deciding, so the time taken does not tell
// where the first difference is. Unequal lengths return at once.
bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

PanelPassword::PanelPassword(std::string path) : path_(std::move(path)) {}

std::string PanelPassword::Path() const {
  return ResolveCase(path_.empty() ? JoinPath(ConfigRecord.DataPath, "wakrel.sys") : path_);
}

// Goes through QString so that letters beyond ASCII are lowered too.
std::string PanelPassword::Lower(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

std::string PanelPassword::HashLine(const std::string& lowered, const std::string& salt, int iterations) {
  // The line is scheme, iterations, salt and 32-byte key, joined by "$". Base64 never contains
  // "$", so Matches can split it into exactly four parts.
  const QByteArray saltBytes = QByteArray::fromStdString(salt);
  const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                            QByteArray::fromStdString(lowered), saltBytes,
                                                            iterations, 32);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + saltBytes.toBase64().toStdString() + "$" +
         key.toBase64().toStdString();
}

bool PanelPassword::Exists() const { return FileExistsCI(Path()); }

bool PanelPassword::ReadFirstLine(std::string& line, bool& hasLine) const {
  std::ifstream f(Path(), std::ios::binary);
  if (!f) return false;
  // An empty file is still a successful read; hasLine tells it apart.
  hasLine = static_cast<bool>(std::getline(f, line));
  if (f.bad()) return false;
  if (hasLine && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool PanelPassword::Matches(const std::string& entry) const {
  std::string line;
  bool hasLine = false;
  if (!ReadFirstLine(line, hasLine)) return false;
  const std::string lowered = Lower(entry);
  if (!hasLine) return lowered.empty();

  const std::string prefix = std::string(kScheme) + "$";
  if (line.rfind(prefix, 0) != 0) {
    // An older file: the password in clear text. Replace it by its hash.
    const bool ok = ConstantTimeEqual(Lower(line), lowered);
    // Store changes the file and no member, which is why a const method can call it. The empty
    // password is left out because Store refuses it.
    if (ok && !lowered.empty()) const_cast<PanelPassword*>(this)->Store(lowered);
    return ok;
  }
  const QStringList parts = QString::fromStdString(line).split('$');
  if (parts.size() != 4) return false;
  bool numOk = false;
  const int iterations = parts[1].toInt(&numOk);
  // The count comes from the file; the upper limit keeps a damaged one from stalling the
  // derivation.
  if (!numOk || iterations <= 0 || iterations > 10000000) return false;
  const std::string salt = QByteArray::fromBase64(parts[2].toLatin1()).toStdString();
  // Uses the salt and count of the stored line, so lines written with another count still match.
  return ConstantTimeEqual(HashLine(lowered, salt, iterations), line);
}

PanelAccess PanelPassword::Check(const std::string& entry, const std::string& supportCode) const {
  if (!Exists()) return PanelAccess::Granted;
  if (Matches(entry)) return PanelAccess::Granted;
  if (!supportCode.empty() && ConstantTimeEqual(Lower(entry), Lower(supportCode)))
    return PanelAccess::GrantedBySupportCode;
  return PanelAccess::Refused;
}

bool PanelPassword::Store(const std::string& password) {
  const std::string lowered = Lower(password);
  if (lowered.empty()) return false;
  QByteArray salt(16, '\0');
  // 16 salt bytes are filled as four 32-bit words. A new salt each time makes the same password
  // give a different line.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
  const std::string line = HashLine(lowered, salt.toStdString()) + "\r\n";

  // Whole or not at all, readable by its owner only.
  return WriteFileWhole(Path(), line, nullptr, true);
}

bool PanelPassword::Delete() {
  if (!Exists()) return false;
  return DeleteFileCI(Path()) && !Exists();
}

}  // namespace hx
