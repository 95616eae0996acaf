/*
 * Checks number formatting and number parsing against tables of exact results. The rounding and
 * formatting tests compare integers or whole texts, so a single differing digit, sign or blank
 * fails. The parsing tests send the same text through the Try and default-value functions, which
 * therefore have to agree on what counts as a number. Another test feeds FloatToStr output back
 * into TryStrToFloat. The locale test changes process-wide state and resets it as its last step.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "foundation/Format.h"

using namespace hx;

namespace {

// NaN compares unequal to everything, itself included, so the tables below check its text or
// expect a throw instead of comparing values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Ties go to the even integer: 2.5 gives 2 and 3.5 gives 4. The large rows guard against rounding
// by adding 0.5: 4503599627370497 is 2^52 + 1, where that sum is itself rounded up to the next
// even double. The last row is exactly -2^63, the lowest result that fits.
TEST(FormatRound, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double x;
        int64_t expected;
    } cases[] = {
        {2.5, 2},   {3.5, 4},    {-2.5, -2}, {-3.5, -4}, {0.5, 0},
        {1.5, 2},   {-0.5, 0},   {2.6, 3},   {-2.6, -3}, {2.4999999999, 2},
        {0.0, 0},   {-0.0, 0},   {1e15 + 0.5, 1000000000000000},
        {4503599627370497.0, 4503599627370497}, {-9.2233720368547758e18, INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(Round(c.x), c.expected) << c.x;
}

// The fraction is dropped on both sides of zero, so -0.99 gives 0 where a floor would give -1.
TEST(FormatRound, TruncGoesTowardsZero) {
    struct Case {
        double x;
        int64_t expected;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {0.99, 0}, {-0.99, 0}, {7.0, 7}};
    for (const auto& c : cases) EXPECT_EQ(Trunc(c.x), c.expected) << c.x;
}

TEST(FormatRound, NonNumbersAndOverflowThrow) {
    // 9.2233720368547758e18 is exactly 2^63, one above INT64_MAX, and has to throw, although its
    // negative is accepted by Round above. The range check therefore cannot be symmetric.
    for (double x : {kNaN, kInf, -kInf, 1e19, -1e19, 9.2233720368547758e18}) {
        EXPECT_THROW(Round(x), EConvertError) << x;
        EXPECT_THROW(Trunc(x), EConvertError) << x;
    }
}

// Ties are treated differently here than in Round: 2.5 becomes 3, not 2. What counts as a tie is
// decided on the stored binary value, so 1.005, held slightly below its decimal form, prints as
// 1.00, while 1.125 is exact and goes up to 1.13.
TEST(FormatFloat, Patterns) {
    struct Case {
        // Semicolons split a pattern into positive, negative and zero sections, except inside
        // quotes. The value is rounded before the section is chosen: -0.04 with one decimal
        // becomes zero and prints "zero", or "0.0" if there is no third section. An empty negative
        // section falls back to the first one with a minus sign, so -2 gives "-2.0".
        const char* pattern;
        double value;
        // A carry can change the shape of the result. With "0.0E+0", 9.96 rounds to 10.0 and is
        // scaled again to 1.0E+1; with "#,##0.0", 999.95 gains a digit and a separator. 1e20
        // ignores the pattern "0.00" and prints in general form.
        const char* expected;
    } cases[] = {
        // halves away from zero on the binary value
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.5, "1"},
        {"0.0", 0.25, "0.3"},
        {"0.0", -0.25, "-0.3"},
        {"0.00", 1.005, "1.00"},  // 1.00499999999999989...
        {"0.00", 1.125, "1.13"},
        {"0.0", 0.35, "0.3"},     // 0.34999999999999997...
        {"0.0", 0.45, "0.5"},     // 0.45000000000000001...
        {"0.00", 2.675, "2.67"},  // 2.67499999999999982...
        // integer and decimal placeholders
        {"000", 7, "007"},
        {"000", 359.6, "360"},
        {"000", 1234, "1234"},
        {"0.00", 3, "3.00"},
        {"00.00", 5.5, "05.50"},
        {"00.000", 7.12345, "07.123"},
        {"0.0##", 1.5, "1.5"},
        {"0.0##", 1.23456, "1.235"},
        {"0.0##", 2, "2.0"},
        {"#.##", 0.5, ".5"},
        {"#.##", 1, "1"},
        {"#.##", 0, ""},
        {"#", 42.4, "42"},
        {"#", 0.4, ""},
        {"0.000", -0.0004, "0.000"},  // no minus sign on a rounded zero
        {"0", -0.4, "0"},
        // thousands
        {"#,##0.0", 1234567.891, "1,234,567.9"},
        {"#,##0.0", 999.95, "1,000.0"},
        {"#,##0.0", 12.34, "12.3"},
        {"#,##0.0", -1234.56, "-1,234.6"},
        {"#,###,##0.00", 1234567.891, "1,234,567.89"},
        {"#,###,##0.00", 0.5, "0.50"},
        // literals
        {"0.0m", 12.34, "12.3m"},
        {"0.0kt", 3.25, "3.3kt"},
        {"\"Depth \"0.0", 7.5, "Depth 7.5"},
        {"'#'0", 5, "#5"},
        {"0\"m;x\"", 4, "4m;x"},
        // sections
        {"0.0;(0.0)", -1.5, "(1.5)"},
        {"0.0;(0.0)", 1.5, "1.5"},
        {"0.0;(0.0);\"zero\"", 0, "zero"},
        {"0.0;(0.0);\"zero\"", -0.04, "zero"},
        {"0.0;(0.0)", -0.04, "0.0"},
        {"0.0;;\"nil\"", -2, "-2.0"},
        {"0.0;;\"nil\"", 0, "nil"},
        // exponent forms
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E-00", 1234.5, "1.23E03"},
        {"0.0E+0", 9.96, "1.0E+1"},
        // large values, non-numbers, empty pattern
        {"0.00", 1e20, "1E20"},
        {"0.0", kNaN, "NAN"},
        {"0.0", kInf, "INF"},
        {"0.0", -kInf, "-INF"},
        {"", 0.1, "0.1"},
    };
    // Many rows share a pattern, so the value is printed too, to identify the failing one.
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
}

// Precision pads an integer with zeros before width pads with blanks: "%6.3d" turns 7 into 007 and
// then into three blanks and 007. The minus sign does not count as a digit, hence -0007. Hex
// length follows the argument type: -1 gives eight F as int and sixteen as int64_t.
TEST(Format, Conversions) {
    // Passed as a std::string, next to rows that pass literals and a string_view. Precision 2 cuts
    // it to "ab".
    const std::string s = "abcdef";
    struct Case {
        // Filled while the table is being built, so an exception from one Format call ends the
        // test before any row is compared. An explicit index also moves the position for what
        // follows: in "%1:s %0:s %s" the last specifier continues after index 0 and prints
        // argument 1. A star takes its number from the list ahead of the value.
        std::string got;
        const char* expected;
    } cases[] = {
        {Format("%3D", {5}), "  5"},
        {Format("%3d", {5}), "  5"},
        {Format("%d", {-42}), "-42"},
        {Format("%.4d", {7}), "0007"},
        {Format("%.4d", {-7}), "-0007"},
        {Format("%6.3d", {7}), "   007"},
        {Format("%d", {int64_t{INT64_MIN}}), "-9223372036854775808"},
        {Format("%d", {3000000000u}), "3000000000"},
        {Format("%d", {size_t{12}}), "12"},
        {Format("%u", {-1}), "4294967295"},
        {Format("%x", {255}), "FF"},
        {Format("%X", {255}), "FF"},
        {Format("%.4x", {255}), "00FF"},
        {Format("%x", {-1}), "FFFFFFFF"},
        {Format("%x", {int64_t{-1}}), "FFFFFFFFFFFFFFFF"},
        {Format("%.1f", {2.25}), "2.3"},
        {Format("%.1f", {-2.25}), "-2.3"},
        {Format("%.1f", {0.35}), "0.3"},
        {Format("%.0f", {2.5}), "3"},
        {Format("%.1f", {-0.04}), "0.0"},
        {Format("%f", {1.0}), "1.00"},
        {Format("%5.1f", {3.14159}), "  3.1"},
        {Format("%-6.1f|", {3.14159}), "3.1   |"},
        {Format("%.5f", {59.123456789}), "59.12346"},
        {Format("%8.1f", {-1234.56}), " -1234.6"},
        {Format("%.1f", {kNaN}), "NAN"},
        {Format("%n", {1234567.891}), "1,234,567.89"},
        {Format("%.0n", {-1234567.5}), "-1,234,568"},
        {Format("%m", {1234.5}), "1,234.50"},
        {Format("%e", {1234.5}), "1.23450000000000E+003"},
        {Format("%.3e", {-0.00012345}), "-1.23E-004"},
        {Format("%g", {0.1}), "0.1"},
        {Format("%g", {1e20}), "1E020"},
        {Format("%.3g", {1234.5}), "1.23E003"},
        {Format("%s", {"text"}), "text"},
        {Format("%-5s|", {"ab"}), "ab   |"},
        {Format("%5s|", {"ab"}), "   ab|"},
        {Format("%.2s", {s}), "ab"},
        {Format("%S", {std::string_view("sv")}), "sv"},
        {Format("%3s", {"\xC2\xBA"}), "  \xC2\xBA"},  // width counts characters
        {Format("%s", {static_cast<const char*>(nullptr)}), ""},
        {Format("%*d", {5, 42}), "   42"},
        {Format("%-*d|", {4, 7}), "7   |"},
        {Format("%.*f", {2, 3.14159}), "3.14"},
        {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
        {Format("%0:s-%0:s", {"x"}), "x-x"},
        {Format("100%%", {}), "100%"},
        {Format("Total: %s, Leg: %s ", {"1.0 m", "2.0 m"}), "Total: 1.0 m, Leg: 2.0 m "},
        {Format("%.1f FPS - %d", {59.94, 12000}), "59.9 FPS - 12000"},
        {Format("H:%.4d  R:%.4d", {12, 345}), "H:0012  R:0345"},
        {Format("%3D %3D %3D", {0, 128, 255}), "  0 128 255"},
        {Format("%d x %d", {1920, 1080}), "1920 x 1080"},
        {Format("no arguments", {}), "no arguments"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, BadFormatsAndArgumentsThrow) {
    struct Case {
        std::string fmt;
        std::initializer_list<FormatArg> args;
        const char* message;
    };
    // Catches by hand because the wording matters as well as the type. Another exception type is
    // not caught here and fails the test as a whole.
    auto expectError = [](std::string_view fmt, std::initializer_list<FormatArg> args, const std::string& message) {
        try {
            Format(fmt, args);
            // Records a failure without throwing or returning, so the remaining expectations still
            // run.
            ADD_FAILURE() << "no error for " << fmt;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), message) << fmt;
        }
    };
    // Arguments are not converted between kinds: a real is refused for %d, and the integer 5 is
    // refused for %.1f.
    expectError("%d", {1.5}, "Format '%d' invalid or incompatible with argument");
    expectError("%x", {"text"}, "Format '%x' invalid or incompatible with argument");
    expectError("%.1f", {5}, "Format '%.1f' invalid or incompatible with argument");
    expectError("%s", {5}, "Format '%s' invalid or incompatible with argument");
    expectError("%q", {1}, "Format '%q' invalid or incompatible with argument");
    expectError("50%", {}, "Format '50%' invalid or incompatible with argument");
    expectError("%5", {1}, "Format '%5' invalid or incompatible with argument");
    // The star needs an integer, so the text "5" is refused even though it reads as a number.
    expectError("%*d", {"5", 1}, "Format '%*d' invalid or incompatible with argument");
    expectError("%d %d", {1}, "No argument for format '%d %d'");
    // Indexes count from zero, so with two arguments index 2 is already past the end.
    expectError("%2:d", {1, 2}, "No argument for format '%2:d'");
    expectError("%s", {}, "No argument for format '%s'");
    // The error type is a runtime_error for callers that catch broadly.
    EXPECT_THROW(Format("%d", {"x"}), std::runtime_error);
}

TEST(FloatToStr, GeneralForm) {
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1e20, "1E20"},
        {1.5e-5, "1.5E-5"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-0.00012, "-0.00012"},
        {100, "100"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {-1.5e-300, "-1.5E-300"},
        {0.0, "0"},
        {-0.0, "0"},
        {kNaN, "NAN"},
        {kInf, "INF"},
        {-kInf, "-INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.expected;
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-123), "-123");
    // Nineteen digits are more than a double can hold; a detour through one would end in 808
    // instead of 807.
    EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
}

// A sign may precede the hex prefix, so "-$10" is -16. Hex digits fill all 64 bits, which makes
// sixteen F equal -1, and a value needing a 65th bit is refused. Decimal text is held to the
// signed range: 9223372036854775808 is accepted only with a minus sign.
TEST(ParseNumbers, Integers) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"42", true, 42},
        {"  42  ", true, 42},
        {"\t42\r\n", true, 42},
        {"+42", true, 42},
        {"-42", true, -42},
        {"007", true, 7},
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"-$10", true, -16},
        {"0x1F", true, 31},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"$10000000000000000", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"1.0", false, 0},
        {"$G1", false, 0},
        {"--1", false, 0},
    };
    for (const auto& c : cases) {
        // Matches no expected value, so a call that reports success without storing a result is
        // noticed.
        int64_t v = 12345;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        // The default -99 is not a value in the table, so falling back cannot be mistaken for a
        // parsed number.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
    }
}

// Point and comma both serve as decimal separator, but only one may occur. "1,234.5" is therefore
// refused, and grouped output of FormatFloat in that form cannot be read back. Too small a number
// becomes 0, too large a one is an error. The words inf and nan and hex input are refused,
// although strtod would take them.
TEST(ParseNumbers, RealsAreReadLeniently) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5},
        {"1,5", true, 1.5},
        {" -2.25 ", true, -2.25},
        {"\t7\r\n", true, 7},
        {"+3", true, 3},
        {".5", true, 0.5},
        {",5", true, 0.5},
        {"5.", true, 5},
        {"0.1", true, 0.1},
        {"1e3", true, 1000},
        {"2,5E-2", true, 0.025},
        {"1E+2", true, 100},
        {"-0", true, 0},
        {"5812.3456", true, 5812.3456},
        {"1e-400", true, 0},
        {"1e400", false, 0},
        {"1,234.5", false, 0},
        {"1.2.3", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {".", false, 0},
        {"e5", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"0x10", false, 0},
        {"12 34", false, 0},
        {"--1", false, 0},
        {"1.5m", false, 0},
    };
    for (const auto& c : cases) {
        double v = 123.0;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            // Compared without tolerance: parsing has to give the same double as the literal in
            // the table.
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(StrToFloatDef(c.text, -99.0), c.ok ? c.value : -99.0) << c.text;
        // Bad text and a real zero look the same to callers of NumberOrZero.
        EXPECT_EQ(NumberOrZero(c.text), c.ok ? c.value : 0.0) << c.text;
    }
}

TEST(ParseNumbers, FormattedTextsReadBack) {
    // Each value has at most fifteen significant digits, the number FloatToStr keeps. 1.0 / 3.0
    // would not survive the trip.
    for (double v : {0.1, -1234.5678, 1e-7, 6366197.724, 59.999999}) {
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(v), back)) << v;
        EXPECT_DOUBLE_EQ(back, v);
    }
}

TEST(FormatLocale, CommaLocaleDoesNotChangeTexts) {
    // Locale names vary between systems, so several spellings are tried; setlocale returns null
    // for one that is not installed.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "nb_NO.UTF-8", "fr_FR.UTF-8"};
    const char* chosen = nullptr;
    for (const char* n : names)
        if (std::setlocale(LC_ALL, n)) {
            chosen = n;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(FormatFloat("#,##0.0", 1234.56), "1,234.6");
    EXPECT_EQ(Format("%.2f", {1.5}), "1.50");
    EXPECT_EQ(FloatToStr(0.5), "0.5");
    // In a comma locale the C library's own parser would stop at the point and return 2.
    EXPECT_EQ(StrToFloatDef("2.5", 0), 2.5);
    // The locale belongs to the whole process and would affect later tests. The checks above do
    // not abort on failure, so this line is still reached.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
