#pragma once
// Number formatting and parsing shared by every program. Texts always use "."
// as decimal separator and "," for thousands, whatever the process locale;
// the pattern and format languages are the Delphi ones the programs were
// written against, so that displays and files keep their exact shape.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hx {

// Raised for a bad format text, an argument of the wrong kind, or a number
// that cannot be converted (Round of NaN, EncodeDate of 2023-02-30, ...).
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& what) : std::runtime_error(what) {}
};

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). Throws EConvertError for NaN, infinities and values outside
// the int64 range.
int64_t Round(double x);
// Towards zero; same errors as Round.
int64_t Trunc(double x);

// Pattern formatting: "0" digit, "#" optional digit, "." decimal point,
// "," anywhere turns on thousands separators, "E+00"/"E-00" exponent,
// "..." or '...' literal text, other characters copied; up to three
// sections "positive;negative;zero". Halves are rounded away from zero on
// the exact binary value (0.25 -> "0.3", 1.005 -> "1.00"). A value that
// rounds to zero never shows a minus sign. An empty pattern gives FloatToStr.
std::string FormatFloat(std::string_view pattern, double value);

// One argument of Format. Strings are held by reference: the argument list
// lives until the end of the full expression, which covers the call.
struct FormatArg {
    enum class Kind { Int32, Int64, Float, String };
    Kind kind;
    int64_t i = 0;
    double f = 0.0;
    std::string_view s;

    FormatArg(int v) : kind(Kind::Int32), i(v) {}
    FormatArg(long v) : kind(Kind::Int64), i(v) {}
    FormatArg(long long v) : kind(Kind::Int64), i(v) {}
    FormatArg(unsigned v) : kind(Kind::Int64), i(v) {}
    FormatArg(unsigned long v) : kind(Kind::Int64), i(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long long v) : kind(Kind::Int64), i(static_cast<int64_t>(v)) {}
    FormatArg(double v) : kind(Kind::Float), f(v) {}
    FormatArg(const char* v) : kind(Kind::String), s(v ? std::string_view(v) : std::string_view()) {}
    FormatArg(const std::string& v) : kind(Kind::String), s(v) {}
    FormatArg(std::string_view v) : kind(Kind::String), s(v) {}
};

// Delphi Format: "%" ["index:"] ["-"] [width] ["." precision] type, with
// type d u x e f g n m s in either case; "*" takes width or precision from
// the arguments; "%%" is a percent sign. %d/%u/%x take integers (precision =
// minimum digits, %x upper-case), %e %f %g %n %m take doubles (%f/%n/%m
// default 2 decimals, %e/%g 15 digits; %n and %m group thousands with ","),
// %s takes strings (precision = maximum characters). Throws EConvertError
// for a bad format, a missing argument or an argument of the wrong kind.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);

// 15 significant digits, shortest form: 0.1 -> "0.1", 1e20 -> "1E20",
// 1.5e-5 -> "1.5E-5"; "NAN", "INF", "-INF".
std::string FloatToStr(double value);
std::string IntToStr(int64_t value);

// Integers: blanks around, optional sign, decimal or hexadecimal with "$"
// or "0x" ("$FF", "-$10"). Overflow fails.
bool TryStrToInt(std::string_view text, int64_t& value);
int64_t StrToIntDef(std::string_view text, int64_t def);

// Reals, read leniently: blanks around, optional sign, "." or "," as the
// decimal separator (one of them, once), optional exponent ("1e3", "2,5E-2").
// No thousands separators, no "INF"/"NAN".
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloatDef(std::string_view text, double def);
// A text that is not a number reads as 0.
double NumberOrZero(std::string_view text);

}  // namespace hx
