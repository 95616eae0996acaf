#pragma once
// The about box: product, version and build, the machine and user, the
// screen, the edition's logo and the libraries this program stands on.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace hx {

class TdlgKVXAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgKVXAboutBox(QWidget* owner = nullptr);

  // Shows the name in lblProductName and the caption "About " + name.
  void SetProductName(const std::string& name);
  const std::string& ProductName() const { return productName_; }

  // Adds the build and last update from the product's registry key.
  void ReadBuildInfo();

  QLabel* lblProductName = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblBuild = nullptr;
  QLabel* lblComp = nullptr;
  QLabel* lblName = nullptr;
  QLabel* lblRes = nullptr;
  QLabel* imgHalvorix = nullptr;
  QLabel* imgTerrik = nullptr;
  QLabel* lblLibraries = nullptr;
  QPushButton* OKButton = nullptr;

 private:
  void FormCreate();
  std::string productName_;
};

// The computer's name (at most 15 characters) and the logged-on user's name;
// empty when they cannot be read.
std::string ComputerNameText();
std::string UserNameText();

}  // namespace hx
