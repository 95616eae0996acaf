#pragma once
// TIASciEdit: a one-line box holding an integer or a floating-point number.
// The text is checked when the box loses focus, when Enter is pressed and
// before the value is read; bad input gets the configured reaction (the
// default, the nearest bound, or error colours until the user corrects it),
// an optional message and an event. "." is the decimal mark in every locale.
#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/Colors.h"

namespace hx {

enum class TIASciType { iastFloat, iastInteger };
enum class TIASciReactionOnValueNotNumber { iasrovnnSetDefault, iasrovnnUserMustCorrect };
enum class TIASciReactionOnValueOutOfMinMax { iasrovoommSetDefault, iasrovoommSetNearestBound, iasrovoommUserMustcorrect };
enum class TIASciDecimalPointType { iasdptDecimalSeparatorOnly, iasdptPointAndCommaAreEqual };

class TIASciEdit : public QLineEdit {
 public:
  using Event = std::function<void(TIASciEdit* sender)>;

  explicit TIASciEdit(QWidget* owner = nullptr);

  // Copies every property (not the events) of another TIASciEdit.
  void Assign(const TIASciEdit& source);

  // Checks the text (see the class comment).
  void Validate();

  // Values: reading validates the text first. Setting ignores a value outside
  // the bounds or equal to the current one; else stores it, shows it and
  // raises OnNumberChange.
  int32_t GetSciIntegerValue();
  double GetSciFloatValue();
  void SetSciIntegerValue(int32_t value);
  void SetSciFloatValue(double value);
  // The stored values without validating.
  int32_t StoredInteger() const { return intValue_; }
  double StoredFloat() const { return floatValue_; }

  TIASciType SciType() const { return type_; }
  void SetSciType(TIASciType v);
  int32_t SciIntDefault() const { return intDefault_; }
  void SetSciIntDefault(int32_t v);  // ignored outside the bounds
  double SciFloatDefault() const { return floatDefault_; }
  void SetSciFloatDefault(double v);  // ignored outside the bounds
  int32_t SciIntMin() const { return intMin_; }
  void SetSciIntMin(int32_t v);
  int32_t SciIntMax() const { return intMax_; }
  void SetSciIntMax(int32_t v);
  double SciFloatMin() const { return floatMin_; }
  void SetSciFloatMin(double v);
  double SciFloatMax() const { return floatMax_; }
  void SetSciFloatMax(double v);
  TIASciReactionOnValueNotNumber SciReactNotNumber() const { return reactNotNumber_; }
  void SetSciReactNotNumber(TIASciReactionOnValueNotNumber v);
  TIASciReactionOnValueOutOfMinMax SciReactOutBounds() const { return reactOutBounds_; }
  void SetSciReactOutBounds(TIASciReactionOnValueOutOfMinMax v);
  const std::string& SciNotNumberString() const { return notNumberString_; }
  void SetSciNotNumberString(const std::string& v);
  const std::string& SciOutBoundsString() const { return outBoundsString_; }
  void SetSciOutBoundsString(const std::string& v);
  TColor SciErrorColor() const { return errorColor_; }
  void SetSciErrorColor(TColor v);
  TColor SciErrorFontColor() const { return errorFontColor_; }
  void SetSciErrorFontColor(TColor v);
  TIASciDecimalPointType SciFloatPointType() const { return pointType_; }
  void SetSciFloatPointType(TIASciDecimalPointType v);
  double SciFloatFixedMin() const { return fixedMin_; }
  void SetSciFloatFixedMin(double v);
  double SciFloatFixedMax() const { return fixedMax_; }
  void SetSciFloatFixedMax(double v);
  uint8_t SciNIntegerAllDigits() const { return nIntegerAll_; }
  void SetSciNIntegerAllDigits(uint8_t v);  // 0 ignored
  uint8_t SciNFloatAllDigits() const { return nFloatAll_; }
  void SetSciNFloatAllDigits(uint8_t v);  // 0 ignored
  uint8_t SciNFixedAllDigits() const { return nFixedAll_; }
  void SetSciNFixedAllDigits(uint8_t v);  // 0 ignored
  uint8_t SciNFloatPrecitionDigits() const { return nFloatPrec_; }
  void SetSciNFloatPrecitionDigits(uint8_t v);
  uint8_t SciNFixedPrecitionDigits() const { return nFixedPrec_; }
  void SetSciNFixedPrecitionDigits(uint8_t v);
  uint8_t SciNIntegerPrecitionDigits() const { return nIntegerPrec_; }
  void SetSciNIntegerPrecitionDigits(uint8_t v);

  // The normal colours (remembered when set from outside, not while the error
  // colours show).
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor c);
  bool ShowsErrorColours() const { return errorShown_; }

  Event OnNumberChange;
  Event OnNotNumber;
  Event OnOutOfBounds;

  // The text for a value, as the box shows it.
  std::string FormatValue(double value) const;
  std::string FormatValue(int32_t value) const;

 protected:
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Reformat();
  void ApplyColours(bool error);
  void Message(const std::string& text);
  void StoreFloat(double v, bool notify);
  void StoreInt(int32_t v, bool notify);

  TIASciType type_ = TIASciType::iastFloat;
  int32_t intValue_ = 0;
  double floatValue_ = 0;
  int32_t intDefault_ = 0;
  double floatDefault_ = 0;
  int32_t intMin_ = -127;
  int32_t intMax_ = 128;
  double floatMin_ = -100000000;
  double floatMax_ = 100000000;
  TIASciReactionOnValueNotNumber reactNotNumber_ = TIASciReactionOnValueNotNumber::iasrovnnSetDefault;
  TIASciReactionOnValueOutOfMinMax reactOutBounds_ = TIASciReactionOnValueOutOfMinMax::iasrovoommSetDefault;
  std::string notNumberString_ = "The value is Not Number";
  std::string outBoundsString_ = "Out Of Bounds";
  TColor errorColor_ = clBlack;
  TColor errorFontColor_ = clWhite;
  TIASciDecimalPointType pointType_ = TIASciDecimalPointType::iasdptPointAndCommaAreEqual;
  double fixedMin_ = -100000;
  double fixedMax_ = 100000;
  uint8_t nIntegerAll_ = 5;
  uint8_t nFloatAll_ = 12;
  uint8_t nFixedAll_ = 12;
  uint8_t nFloatPrec_ = 5;
  uint8_t nFixedPrec_ = 5;
  uint8_t nIntegerPrec_ = 0;
  TColor color_ = clWindow;
  TColor fontColor_ = clWindowText;
  bool errorShown_ = false;
  std::string formatted_;  // the text as last formatted
  bool validating_ = false;
};

}  // namespace hx
