#pragma once
// TPlacement: keeps a window's placement (normal rectangle, show state) in a
// section of an INI file in the data folder, and puts the window back there.
// Neither operation runs by itself: the window calls RestorePlacement when it
// is shown and SavePlacement when it closes.
#include <QObject>
#include <string>

class QWidget;

namespace hx {

class TPlacement : public QObject {
 public:
  // Section: the owner's object name until set.
  explicit TPlacement(QWidget* owner);

  const std::string& IniFileName() const { return iniFileName_; }
  void SetIniFileName(const std::string& v) { iniFileName_ = v; }
  const std::string& Section() const { return section_; }
  void SetSection(const std::string& v) { section_ = v; }

  // Writes the placement keys. A file that cannot be written is told to the
  // user (the window still closes); false then.
  bool SavePlacement();
  // Reads the keys and, when the stored normal rectangle is not empty,
  // applies them: a rectangle on no screen moves onto the primary one, a
  // window saved minimised comes back normal.
  void RestorePlacement();

  std::string FilePath() const;

 private:
  QWidget* owner_;
  std::string iniFileName_;
  std::string section_;
};

}  // namespace hx
