#pragma once
// A one-line text prompt with OK, Cancel and an optional Delete button.
#include <QDialog>

#include <functional>
#include <string>

#include "controls/Prompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace hx {

class TTxtInpFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TTxtInpFrm(QWidget* owner = nullptr);
  QLabel* inpLbl;
  QLineEdit* InfoEdit;
  QPushButton *OkBtn, *Cancelbtn, *DeleteBtn;
};

// The Delete member of the flags (third member of the set).
constexpr int kTextInputDelete = 4;

// Shows the prompt modally with the caption, prompt and text; Delete is
// shown only when flags has kTextInputDelete. text gets the edited text
// whatever the result. Returns 1 (OK), 2 (Cancel) or 7 (Delete).
int ShowTextInput(const std::string& caption, const std::string& prompt, std::string& text, int flags);

// Runs the dialog and returns its result; exec() unless a test replaces it.
extern std::function<int(TTxtInpFrm&)> RunTextInput;

}  // namespace hx
