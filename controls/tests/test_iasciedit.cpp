// The validated numeric edit: a table of type, text, reactions and bounds
// against the value, the text, the colours, the message and the events.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <clocale>
#include <cmath>
#include <QLocale>
#include <limits>
#include <vector>

#include "controls/IASciEdit.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/UserMessage.h"

namespace {

using namespace hx;
using NN = TIASciReactionOnValueNotNumber;
using OB = TIASciReactionOnValueOutOfMinMax;

// Collects the messages and counts the events of one edit. The message handler is global, so the
// previous one is kept and put back at the end, and nested recorders must end in reverse order.
// The edit's events go on pointing at the recorder, so the edit must not be validated once the
// recorder is gone.
struct Recorder {
  std::vector<std::string> messages;
  int changes = 0, notNumber = 0, outOfBounds = 0;
  UserMessageHandler old;
  explicit Recorder(TIASciEdit& e) {
    old = SetUserMessageHandler([this](const std::string& t) { messages.push_back(t); });
    e.OnNumberChange = [this](TIASciEdit*) { ++changes; };
    e.OnNotNumber = [this](TIASciEdit*) { ++notNumber; };
    e.OnOutOfBounds = [this](TIASciEdit*) { ++outOfBounds; };
  }
  ~Recorder() { SetUserMessageHandler(old); }
};

// One row of the table: the set-up, the typed text, and the state and event counts expected after
// a single validation.
struct Case {
  const char* name;
  TIASciType type;
  std::string text;
  NN notNumber;
  OB outBounds;
  // Must lie within the default bounds, because the setters ignore a value outside them and the
  // row would then start from another number.
  double start;            // the value before the text is typed
  double value;            // after validation
  std::string shown;       // the text after validation
  bool errorColours;
  std::string message;
  int changes, notNumberEvents, outOfBoundsEvents;
};

TEST(TIASciEdit, ValidateTable) {
  hx::testing::EnsureWidgetsApp();
  const NN def = NN::iasrovnnSetDefault, must = NN::iasrovnnUserMustCorrect;
  const OB obDef = OB::iasrovoommSetDefault, near = OB::iasrovoommSetNearestBound, obMust = OB::iasrovoommUserMustcorrect;
  const auto F = TIASciType::iastFloat, I = TIASciType::iastInteger;
  // The rows use the edit's default bounds, -1e8 to 1e8 for floats and -127 to 128 for integers,
  // and the default value 0. Float text is padded to 12 characters, so 1.5 gives five blanks and
  // "1.50000". A change is counted only if the stored value really moves: "abc" with the default
  // reaction gives one change from 3 but none from 0. When the user must correct, value and text
  // both stay. An integer too long for 32 bits counts as out of bounds, whereas a float overflow
  // counts as no number.
  const std::vector<Case> cases = {
      {"float comma", F, "1,5", def, obDef, 0, 1.5, "     1.50000", false, "", 1, 0, 0},
      {"float point", F, "-2.25", def, obDef, 0, -2.25, "    -2.25000", false, "", 1, 0, 0},
      {"float integer text", F, " 42", def, obDef, 0, 42, "    42.00000", false, "", 1, 0, 0},
      {"float exponent", F, "1e3", def, obDef, 0, 1000, "  1000.00000", false, "", 1, 0, 0},
      {"float big shown in exponent form", F, "123456.7", def, obDef, 0, 123456.7, " 1.2346E+005", false, "", 1, 0, 0},
      {"float two commas", F, "1,5,2", def, obDef, 3, 0, "     0.00000", false, "The value is Not Number", 1, 1, 0},
      {"float letters default", F, "abc", def, obDef, 3, 0, "     0.00000", false, "The value is Not Number", 1, 1, 0},
      {"float letters default unchanged", F, "abc", def, obDef, 0, 0, "     0.00000", false, "The value is Not Number", 0, 1, 0},
      {"float letters must correct", F, "abc", must, obDef, 3, 3, "abc", true, "The value is Not Number", 0, 1, 0},
      {"float NaN is no number", F, "nan", must, obDef, 3, 3, "nan", true, "The value is Not Number", 0, 1, 0},
      {"float infinity is no number", F, "inf", must, obDef, 3, 3, "inf", true, "The value is Not Number", 0, 1, 0},
      {"float overflow is no number", F, "1e999", must, obDef, 3, 3, "1e999", true, "The value is Not Number", 0, 1, 0},
      {"float out of bounds default", F, "2e8", def, obDef, 3, 0, "     0.00000", false, "Out Of Bounds", 1, 0, 1},
      {"float out of bounds nearest", F, "-2e8", def, near, 3, -1e8, "-1.0000E+008", false, "Out Of Bounds", 1, 0, 1},
      {"float out of bounds must correct", F, "2e8", def, obMust, 3, 3, "2e8", true, "Out Of Bounds", 0, 0, 1},
      {"int blanks", I, "  42", def, obDef, 0, 42, "42", false, "", 1, 0, 0},
      {"int nearest", I, "200", def, near, 0, 128, "128", false, "Out Of Bounds", 1, 0, 1},
      {"int below nearest", I, "-300", def, near, 0, -127, "-127", false, "Out Of Bounds", 1, 0, 1},
      {"int default", I, "200", def, obDef, 5, 0, "0", false, "Out Of Bounds", 1, 0, 1},
      {"int default equal", I, "200", def, obDef, 0, 0, "0", false, "Out Of Bounds", 0, 0, 1},
      {"int beyond 32 bits", I, "99999999999", def, near, 0, 128, "128", false, "Out Of Bounds", 1, 0, 1},
      {"int float text", I, "1.5", must, obDef, 7, 7, "1.5", true, "The value is Not Number", 0, 1, 0},
      {"int letters default", I, "x", def, obDef, 7, 0, "0", false, "The value is Not Number", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIASciEdit e;
    // The type comes before the start value, which is then stored through the setter for that
    // type.
    e.SetSciType(c.type);
    e.SetSciReactNotNumber(c.notNumber);
    e.SetSciReactOutBounds(c.outBounds);
    if (c.type == I) e.SetSciIntegerValue(static_cast<int32_t>(c.start));
    else e.SetSciFloatValue(c.start);
    // Created after the start value is set, so that the change event of the set-up is not counted.
    Recorder r(e);
    e.setText(QString::fromStdString(c.text));
    e.Validate();
    if (c.type == I) EXPECT_EQ(e.StoredInteger(), static_cast<int32_t>(c.value));
    else EXPECT_DOUBLE_EQ(e.StoredFloat(), c.value);
    EXPECT_EQ(e.text().toStdString(), c.shown);
    EXPECT_EQ(e.ShowsErrorColours(), c.errorColours);
    const QColor base = e.palette().color(QPalette::Base), fg = e.palette().color(QPalette::Text);
    if (c.errorColours) {
      EXPECT_EQ(base, QColor(0, 0, 0));
      EXPECT_EQ(fg, QColor(255, 255, 255));
    } else {
      // The normal background comes from the palette in use, so the test can only say that it is
      // not the black of the error state.
      EXPECT_NE(base, QColor(0, 0, 0));
    }
    // An empty message in the row means that no message at all may appear, not that an empty one
    // is shown.
    EXPECT_EQ(r.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(r.changes, c.changes);
    EXPECT_EQ(r.notNumber, c.notNumberEvents);
    EXPECT_EQ(r.outOfBounds, c.outOfBoundsEvents);
  }
}

TEST(TIASciEdit, DecimalSeparatorOnlyRefusesTheComma) {
  hx::testing::EnsureWidgetsApp();
  TIASciEdit e;
  // The table shows "1,5" accepted as 1.5 with the default setting; this setting turns the same
  // text into no number.
  e.SetSciFloatPointType(TIASciDecimalPointType::iasdptDecimalSeparatorOnly);
  e.SetSciReactNotNumber(NN::iasrovnnUserMustCorrect);
  Recorder r(e);
  e.setText("1,5");
  e.Validate();
  EXPECT_EQ(r.notNumber, 1);
  EXPECT_TRUE(e.ShowsErrorColours());
  // A later valid entry brings the normal colours back.
  e.setText("1.5");
  // There is no Validate call here because reading the value through this getter validates the
  // typed text first, which also resets the colours.
  EXPECT_DOUBLE_EQ(e.GetSciFloatValue(), 1.5);
  EXPECT_FALSE(e.ShowsErrorColours());
}

// Tabbing through a box showing a rounded value keeps the stored value.
TEST(TIASciEdit, TheFormattedTextKeepsTheStoredValue) {
  hx::testing::EnsureWidgetsApp();
  TIASciEdit e;
  e.SetSciFloatMax(1e9);
  e.SetSciFloatValue(6543217.8);
  EXPECT_EQ(e.text().toStdString(), " 6.5432E+006");
  Recorder r(e);
  // The box shows a rounded value. Reading its text back would store 6543200 and raise a change
  // event, so text the edit wrote itself must not replace the stored number.
  e.Validate();
  EXPECT_DOUBLE_EQ(e.GetSciFloatValue(), 6543217.8);
  EXPECT_EQ(r.changes, 0);
  // Typed anew, the text is the value.
  e.setText("6.5432E+006");
  // The typed text lacks the leading blank of the formatted one, so it counts as a new entry and
  // the rounded number is now the value.
  EXPECT_DOUBLE_EQ(e.GetSciFloatValue(), 6543200);
  EXPECT_EQ(r.changes, 1);
}

TEST(TIASciEdit, SettersEventsAndFocusAndEnter) {
  hx::testing::EnsureWidgetsApp();
  TIASciEdit e;
  Recorder r(e);
  e.SetSciFloatValue(0);        // equal: nothing
  // The setter drops a value beyond the bounds without the reactions that typed text would cause,
  // so the change count stays at 0.
  e.SetSciFloatValue(2e8);      // out of bounds: ignored
  EXPECT_EQ(r.changes, 0);
  e.SetSciFloatValue(12.5);
  EXPECT_EQ(r.changes, 1);
  EXPECT_EQ(e.text().toStdString(), "    12.50000");
  e.SetSciFloatDefault(5e8);    // outside the bounds: ignored
  EXPECT_EQ(e.SciFloatDefault(), 0);
  e.SetSciNFixedAllDigits(0);   // ignored
  EXPECT_EQ(e.SciNFixedAllDigits(), 12);
  // Only the decimals change. The width remains 12, which gives seven blanks before "12.50", and
  // no change event is raised because the value is the same.
  e.SetSciNFixedPrecitionDigits(2);  // reformats
  EXPECT_EQ(e.text().toStdString(), "       12.50");

  // Enter validates after the key is handled.
  e.setText("7");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the result can be checked at once without
  // running the event loop.
  QCoreApplication::sendEvent(&e, &enter);
  // Reads the stored value directly. GetSciFloatValue would validate by itself and hide an Enter
  // key that did nothing.
  EXPECT_EQ(e.StoredFloat(), 7);
  // Leaving the box validates.
  e.setText("8");
  // The focus event is sent by hand, so the box need not be shown or own the focus.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(&e, &out);
  EXPECT_EQ(e.StoredFloat(), 8);
  // The three changes are 12.5, 7 and 8; the ignored settings and the new number of decimals added
  // none.
  EXPECT_EQ(r.changes, 3);

  // Integer mode with minimum digits; an empty message string shows nothing.
  e.SetSciType(TIASciType::iastInteger);
  e.SetSciNIntegerPrecitionDigits(3);
  e.SetSciOutBoundsString("");
  e.SetSciReactOutBounds(OB::iasrovoommSetNearestBound);
  e.setText("500");
  // 500 lies above the default upper bound of 128, so the nearest bound is stored.
  EXPECT_EQ(e.GetSciIntegerValue(), 128);
  EXPECT_EQ(e.text().toStdString(), "128");
  e.SetSciIntegerValue(5);
  // Three digits are the minimum, so 5 is filled up with zeros, while 128 above already had
  // enough.
  EXPECT_EQ(e.text().toStdString(), "005");
  EXPECT_TRUE(r.messages.empty());
}

TEST(TIASciEdit, AssignCopiesPropertiesButNotEvents) {
  hx::testing::EnsureWidgetsApp();
  TIASciEdit a, b;
  a.SetSciType(TIASciType::iastInteger);
  a.SetSciIntMin(0);
  // The upper bound must be raised before the value is set: with the default of 128 the setter
  // would ignore 2000.
  a.SetSciIntMax(10000);
  a.SetSciIntegerValue(2000);
  a.SetSciReactOutBounds(OB::iasrovoommSetNearestBound);
  a.SetSciErrorColor(clRed);
  int calls = 0;
  a.OnNumberChange = [&calls](TIASciEdit*) { ++calls; };
  b.Assign(a);
  EXPECT_EQ(b.SciType(), TIASciType::iastInteger);
  EXPECT_EQ(b.SciIntMax(), 10000);
  EXPECT_EQ(b.SciErrorColor(), clRed);
  EXPECT_EQ(b.text().toStdString(), "2000");
  EXPECT_FALSE(b.OnNumberChange);
  b.setText("20000");
  // Proves that both the bound and the reaction were copied. With the default reaction the result
  // would be 0, with the default bound 128.
  EXPECT_EQ(b.GetSciIntegerValue(), 10000);
}

// "." is the decimal mark whatever the locale says (a decimal-comma locale
// for the process and for Qt).
TEST(TIASciEdit, PointInEveryLocale) {
  hx::testing::EnsureWidgetsApp();
  const char* names[] = {"nb_NO.UTF-8", "nb_NO.utf8", "de_DE.UTF-8", "de_DE.utf8"};
  const char* set = nullptr;
  // Locale names differ between systems, so several spellings are tried. A failed setlocale
  // returns null and leaves the locale unchanged.
  for (const char* n : names)
    if (std::setlocale(LC_ALL, n)) {
      set = n;
      break;
    }
  // A default-constructed QLocale copies the current default, which is kept here to be restored
  // below.
  const QLocale oldQt;
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
  // Created after both locales are switched, so that formatting and parsing run entirely under the
  // decimal comma.
  TIASciEdit e;
  e.SetSciFloatValue(1.25);
  EXPECT_EQ(e.text().toStdString(), "     1.25000");
  e.setText("2.5");
  EXPECT_DOUBLE_EQ(e.GetSciFloatValue(), 2.5);
  e.setText("3,75");
  EXPECT_DOUBLE_EQ(e.GetSciFloatValue(), 3.75);
  // A typed comma is still understood, but the text is written back with a point.
  EXPECT_EQ(e.text().toStdString(), "     3.75000");
  // Both locales are global to the process and must be reset before the skip below, which leaves
  // the function; later tests would otherwise run with a decimal comma.
  QLocale::setDefault(oldQt);
  std::setlocale(LC_ALL, "C");
  // Comes last so that the checks have already run under Qt's Norwegian default. The skip only
  // reports that the C library part was not covered.
  if (!set) GTEST_SKIP() << "no decimal-comma locale installed; Qt's default locale was still Norwegian";
}

TEST(TIASciEdit, GrabsOfNormalAndErrorColours) {
  hx::testing::EnsureWidgetsApp();
  TIASciEdit e;
  // A fixed size keeps the sampled pixel (110, 11) inside the frame near the right edge, at half
  // the height.
  e.resize(120, 22);
  e.SetSciFloatValue(42.5);
  QImage normal = hx::testing::GrabKept(e, "iasciedit_normal");
  e.SetSciReactNotNumber(NN::iasrovnnUserMustCorrect);
  // Swallows the message that the bad text brings up; the previous handler is put back right after
  // validation.
  auto old = SetUserMessageHandler([](const std::string&) {});
  e.setText("abc");
  e.Validate();
  SetUserMessageHandler(old);
  QImage error = hx::testing::GrabKept(e, "iasciedit_error");
  // A solid area inside the frame, away from the text.
  EXPECT_EQ(QColor(error.pixel(110, 11)), QColor(0, 0, 0));
  EXPECT_NE(QColor(normal.pixel(110, 11)), QColor(0, 0, 0));
}

}  // namespace
