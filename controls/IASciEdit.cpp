/*
 * A line edit that keeps an integer and a floating-point value beside its text and shows the one
 * its type selects. Typed text becomes a value in Validate, which runs on focus loss, on Return or
 * Enter and inside the value getters. It parses, checks the limits, and then stores the number,
 * puts in a substitute or shows the error colours, as the reaction settings say. Storing goes
 * through Reformat, which sets the text and formatted_ together; Validate compares the two to tell
 * an edited field from an untouched one.
 */
#include "controls/IASciEdit.h"

#include <QKeyEvent>
#include <cmath>
#include <limits>

#include "controls/Guarded.h"
#include "foundation/Format.h"
#include "foundation/UserMessage.h"

namespace hx {

namespace {

std::string TrimLeft(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

}  // namespace

TIASciEdit::TIASciEdit(QWidget* owner) : QLineEdit(owner) {
  ApplyColours(false);
  Reformat();
}

// Copies the fields directly, past the setters' range checks and without raising OnNumberChange.
// The callbacks are not copied, and text still unvalidated in the source is not taken over, just
// its last stored values.
void TIASciEdit::Assign(const TIASciEdit& s) {
  type_ = s.type_;
  intValue_ = s.intValue_;
  floatValue_ = s.floatValue_;
  intDefault_ = s.intDefault_;
  floatDefault_ = s.floatDefault_;
  intMin_ = s.intMin_;
  intMax_ = s.intMax_;
  floatMin_ = s.floatMin_;
  floatMax_ = s.floatMax_;
  reactNotNumber_ = s.reactNotNumber_;
  reactOutBounds_ = s.reactOutBounds_;
  notNumberString_ = s.notNumberString_;
  outBoundsString_ = s.outBoundsString_;
  errorColor_ = s.errorColor_;
  errorFontColor_ = s.errorFontColor_;
  pointType_ = s.pointType_;
  fixedMin_ = s.fixedMin_;
  fixedMax_ = s.fixedMax_;
  nIntegerAll_ = s.nIntegerAll_;
  nFloatAll_ = s.nFloatAll_;
  nFixedAll_ = s.nFixedAll_;
  nFloatPrec_ = s.nFloatPrec_;
  nFixedPrec_ = s.nFixedPrec_;
  nIntegerPrec_ = s.nIntegerPrec_;
  color_ = s.color_;
  fontColor_ = s.fontColor_;
  setFont(s.font());
  ApplyColours(false);
  Reformat();
}

// ---------------------------------------------------------------- formatting

std::string TIASciEdit::FormatValue(int32_t v) const { return Format("%.*d", {int(nIntegerPrec_), v}); }

std::string TIASciEdit::FormatValue(double v) const {
  // Values within the fixed range, bounds included, show in fixed notation, all others with an
  // exponent. With a width of 8 and 2 decimals, 3.14159 becomes "3.14" behind four blanks, which
  // Validate trims off again.
  if (v >= fixedMin_ && v <= fixedMax_) return Format("%*.*f", {int(nFixedAll_), int(nFixedPrec_), v});
  return Format("%*.*e", {int(nFloatAll_), int(nFloatPrec_), v});
}

// Replaces whatever is in the field, so typed text that has not been validated is lost. formatted_
// must change together with the text, or Validate would take the program's own text for an edit.
void TIASciEdit::Reformat() {
  formatted_ = type_ == TIASciType::iastInteger ? FormatValue(intValue_) : FormatValue(floatValue_);
  setText(QString::fromStdString(formatted_));
}

void TIASciEdit::ApplyColours(bool error) {
  errorShown_ = error;
  QPalette pal = palette();
  // System colours are looked up in a default palette, because the widget's own Base and Text may
  // already hold an error colour.
  const QPalette app = QPalette();
  pal.setColor(QPalette::Base, ToQColor(error ? errorColor_ : color_, &app));
  pal.setColor(QPalette::Text, ToQColor(error ? errorFontColor_ : fontColor_, &app));
  setPalette(pal);
}

void TIASciEdit::SetColor(TColor c) {
  color_ = c;
  // While the error colours show, the new colour is just stored; it appears when the error is
  // cleared.
  if (!errorShown_) ApplyColours(false);
}

void TIASciEdit::SetFontColor(TColor c) {
  fontColor_ = c;
  if (!errorShown_) ApplyColours(false);
}

void TIASciEdit::Message(const std::string& text) {
  // An empty text turns the message off.
  if (!text.empty()) ShowUserMessage(text);
}

// ------------------------------------------------------------------- values

void TIASciEdit::StoreFloat(double v, bool notify) {
  // Compared before the assignment below overwrites the old value. Reformat runs even for an equal
  // value, to bring the typed text into standard form, and the callback comes last so that it
  // finds value and text up to date.
  const bool changed = v != floatValue_;
  floatValue_ = v;
  Reformat();
  if (changed && notify && OnNumberChange) OnNumberChange(this);
}

void TIASciEdit::StoreInt(int32_t v, bool notify) {
  const bool changed = v != intValue_;
  intValue_ = v;
  Reformat();
  if (changed && notify && OnNumberChange) OnNumberChange(this);
}

void TIASciEdit::SetSciFloatValue(double v) {
  // Written as a negated range test so that NaN, which fails every comparison, is refused too. A
  // refused or equal value leaves the text alone and raises nothing.
  if (!(v >= floatMin_ && v <= floatMax_) || v == floatValue_) return;
  StoreFloat(v, true);
}

void TIASciEdit::SetSciIntegerValue(int32_t v) {
  if (v < intMin_ || v > intMax_ || v == intValue_) return;
  StoreInt(v, true);
}

int32_t TIASciEdit::GetSciIntegerValue() {
  // Reading can therefore show a message, change the text and raise callbacks. If the user must
  // correct the input, the last stored value is returned.
  Validate();
  return intValue_;
}

double TIASciEdit::GetSciFloatValue() {
  Validate();
  return floatValue_;
}

// ----------------------------------------------------------------- Validate

void TIASciEdit::Validate() {
  // A handler called from below may read the value, and a message may take the focus, both leading
  // back here. The inner call returns at once, and a getter then gives the stored value.
  if (validating_) return;
  validating_ = true;
  // Clears the flag on each return path and also when a handler throws; a flag left set would
  // switch validation off for good.
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{validating_};

  const std::string raw = text().toStdString();
  // The text as we formatted it stands for the stored value: a value shown
  // rounded (exponent form) must not be replaced by its rounding.
  if (raw == formatted_) {
    // Typing the stored value back exactly as it was shown ends the error state.
    if (errorShown_) ApplyColours(false);
    return;
  }
  std::string t = TrimLeft(raw);

  if (type_ == TIASciType::iastFloat) {
    bool isNumber = false;
    double v = 0;
    std::string s = t;
    if (pointType_ == TIASciDecimalPointType::iasdptPointAndCommaAreEqual) {
      const size_t p = s.find_first_of(".,");
      // Only the first separator is changed: "1,5" becomes "1.5", while "1.234,5" keeps its comma
      // and is rejected below.
      if (p != std::string::npos) s[p] = '.';
    }
    // "." is the decimal separator: a "," left over is no number.
    if (s.find(',') == std::string::npos) {
      // Text without a point or exponent is tried as an integer first; the float parser then gets
      // what that refuses, such as whole numbers beyond 64 bits.
      if (s.find_first_of(".eE") == std::string::npos) {
        int64_t i = 0;
        isNumber = TryStrToInt(s, i);
        v = static_cast<double>(i);
        if (!isNumber) isNumber = TryStrToFloat(s, v);
      } else {
        isNumber = TryStrToFloat(s, v);
      }
      // Infinity and NaN are treated as not a number, so they get that reaction and not the
      // out-of-bounds one.
      if (isNumber && !std::isfinite(v)) isNumber = false;
    }
    if (!isNumber) {
      Message(notNumberString_);
      // Either the default replaces the input, or the text stays for correction in error colours
      // and the stored value is unchanged. OnNotNumber runs after that, so it sees the outcome.
      if (reactNotNumber_ == TIASciReactionOnValueNotNumber::iasrovnnSetDefault) {
        ApplyColours(false);
        StoreFloat(floatDefault_, true);
      } else {
        ApplyColours(true);
      }
      if (OnNotNumber) OnNotNumber(this);
      return;
    }
    if (v >= floatMin_ && v <= floatMax_) {
      ApplyColours(false);
      StoreFloat(v, true);
      return;
    }
    Message(outBoundsString_);
    switch (reactOutBounds_) {
      case TIASciReactionOnValueOutOfMinMax::iasrovoommSetDefault:
        ApplyColours(false);
        StoreFloat(floatDefault_, true);
        break;
      case TIASciReactionOnValueOutOfMinMax::iasrovoommSetNearestBound:
        ApplyColours(false);
        // With limits 0 and 10, an input of 12 stores 10 and -3 stores 0.
        StoreFloat(v < floatMin_ ? floatMin_ : floatMax_, true);
        break;
      case TIASciReactionOnValueOutOfMinMax::iasrovoommUserMustcorrect:
        ApplyColours(true);
        break;
    }
    if (OnOutOfBounds) OnOutOfBounds(this);
    return;
  }

  // Parsed in 64 bits so that 3000000000 is reported as out of bounds instead of wrapping round in
  // 32 bits.
  int64_t i = 0;
  if (!TryStrToInt(t, i)) {
    Message(notNumberString_);
    if (reactNotNumber_ == TIASciReactionOnValueNotNumber::iasrovnnSetDefault) {
      ApplyColours(false);
      StoreInt(intDefault_, true);
    } else {
      ApplyColours(true);
    }
    if (OnNotNumber) OnNotNumber(this);
    return;
  }
  if (i >= intMin_ && i <= intMax_) {
    ApplyColours(false);
    // The limits are 32-bit values, so after the range test the cast loses nothing.
    StoreInt(static_cast<int32_t>(i), true);
    return;
  }
  Message(outBoundsString_);
  // The same three reactions as for floats; OnOutOfBounds follows in each case, after any
  // substitute has been stored.
  switch (reactOutBounds_) {
    case TIASciReactionOnValueOutOfMinMax::iasrovoommSetDefault:
      ApplyColours(false);
      StoreInt(intDefault_, true);
      break;
    case TIASciReactionOnValueOutOfMinMax::iasrovoommSetNearestBound:
      ApplyColours(false);
      StoreInt(i < intMin_ ? intMin_ : intMax_, true);
      break;
    case TIASciReactionOnValueOutOfMinMax::iasrovoommUserMustcorrect:
      ApplyColours(true);
      break;
  }
  if (OnOutOfBounds) OnOutOfBounds(this);
}

// Validated first, so that whoever hears editingFinished reads the new value.
void TIASciEdit::focusOutEvent(QFocusEvent* e) {
  Guarded("Validate", [this] { Validate(); });
  QLineEdit::focusOutEvent(e);
}

void TIASciEdit::keyPressEvent(QKeyEvent* e) {
  QLineEdit::keyPressEvent(e);
  // Validates while the field keeps the focus. Guarded turns an exception from a handler into a
  // message, so that none escapes into Qt's event loop.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) Guarded("Validate", [this] { Validate(); });
}

// ---------------------------------------------------------------- setters

#define HX_SCI_SETTER(Name, member)   \
  void TIASciEdit::Name(decltype(member) v) { \
    if (member == v) return;          \
    member = v;                       \
    Reformat();                       \
  }

// Each of these setters ignores an unchanged value and otherwise formats the field anew, dropping
// unvalidated text. The stored number is not checked against new limits: with 8 stored, lowering
// the maximum to 5 still leaves 8. Changing the type shows the other stored value, without
// converting between them.
HX_SCI_SETTER(SetSciType, type_)
HX_SCI_SETTER(SetSciIntMin, intMin_)
HX_SCI_SETTER(SetSciIntMax, intMax_)
HX_SCI_SETTER(SetSciFloatMin, floatMin_)
HX_SCI_SETTER(SetSciFloatMax, floatMax_)
HX_SCI_SETTER(SetSciReactNotNumber, reactNotNumber_)
HX_SCI_SETTER(SetSciReactOutBounds, reactOutBounds_)
HX_SCI_SETTER(SetSciFloatPointType, pointType_)
HX_SCI_SETTER(SetSciFloatFixedMin, fixedMin_)
HX_SCI_SETTER(SetSciFloatFixedMax, fixedMax_)
HX_SCI_SETTER(SetSciNFloatPrecitionDigits, nFloatPrec_)
HX_SCI_SETTER(SetSciNFixedPrecitionDigits, nFixedPrec_)
HX_SCI_SETTER(SetSciNIntegerPrecitionDigits, nIntegerPrec_)
#undef HX_SCI_SETTER

void TIASciEdit::SetSciNIntegerAllDigits(uint8_t v) {
  if (v == 0 || v == nIntegerAll_) return;
  nIntegerAll_ = v;
  Reformat();
}
void TIASciEdit::SetSciNFloatAllDigits(uint8_t v) {
  // A width of zero is ignored and the earlier one stays.
  if (v == 0 || v == nFloatAll_) return;
  nFloatAll_ = v;
  Reformat();
}
void TIASciEdit::SetSciNFixedAllDigits(uint8_t v) {
  if (v == 0 || v == nFixedAll_) return;
  nFixedAll_ = v;
  Reformat();
}

void TIASciEdit::SetSciNotNumberString(const std::string& v) { notNumberString_ = v; }
void TIASciEdit::SetSciOutBoundsString(const std::string& v) { outBoundsString_ = v; }

void TIASciEdit::SetSciIntDefault(int32_t v) {
  // Checked against the limits in force now, so set the limits before the default; a refused value
  // keeps the earlier default.
  if (v < intMin_ || v > intMax_) return;
  intDefault_ = v;
}

void TIASciEdit::SetSciFloatDefault(double v) {
  // The negated test refuses NaN as well.
  if (!(v >= floatMin_ && v <= floatMax_)) return;
  floatDefault_ = v;
}

void TIASciEdit::SetSciErrorColor(TColor v) {
  errorColor_ = v;
  // Repaints at once only if an error is showing; otherwise the colour waits for the next one.
  if (errorShown_) ApplyColours(true);
}

void TIASciEdit::SetSciErrorFontColor(TColor v) {
  errorFontColor_ = v;
  if (errorShown_) ApplyColours(true);
}

}  // namespace hx
