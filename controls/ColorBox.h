#pragma once
// TColorBox: a drop-down list of named colours, each with its swatch: the
// standard and extended colours, optionally the system colours, and a custom
// colour the user picks in the colour dialog. Colours are Windows colour
// values (controls/Colors.h); a colour without a name shows as the custom one.
#include <QComboBox>
#include <functional>

#include "controls/Colors.h"

namespace hx {

class TColorBox : public QComboBox {
 public:
  explicit TColorBox(bool systemColours, QWidget* parent = nullptr);

  TColor Selected() const;
  // Selects the colour without raising OnChange.
  void SetSelected(TColor colour);
  // A colour the user chose (from the list or the colour dialog).
  std::function<void(TColor)> OnChange;
  // The colour dialog of "Custom..."; tests replace it. False when cancelled.
  std::function<bool(TColor& colour)> PickCustom;

 private:
  void SetCustom(TColor colour);
  void Chosen(int index);
  int last_ = 1;
};

}  // namespace hx
