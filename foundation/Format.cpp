/*
 * Turns numbers into text and text into numbers. For output, a double is expanded into its exact
 * decimal digits, rounded on those digits and then laid out as fixed, general, exponent or pattern
 * text. Format walks a '%' template and hands float arguments to these layouts. FormatFloat picks
 * a section of its pattern, scans it for placeholders and renders it in a second pass, which has
 * to classify the characters just as the scan did. The parsers trim blanks first and write their
 * output only on success; the Def variants turn a failure into a default.
 */
#include "foundation/Format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace hx {

namespace {

// A finite non-negative value as 0.digits x 10^exp; digits carries no
// leading or trailing zeros and is empty for zero.
struct Decimal {
    std::string digits;
    int exp = 0;
    bool IsZero() const { return digits.empty(); }
};

// Exact decimal expansion of the binary value: with as many decimals as the
// value has fractional bits, fixed notation is exact, so halves can be told
// from values just below or above them.
Decimal ExactDecimal(double a) {
    Decimal d;
    if (a == 0.0) return d;
    int e2 = 0;
    const double fr = std::frexp(a, &e2);
    // The fraction from frexp lies in [0.5, 1), so scaling by 2^53 gives an integer with no bits
    // lost. Dropping its trailing zero bits leaves a = odd x 2^e2, and a negative e2 is then the
    // count of fractional bits. For 0.375 = 3 x 2^-3 that asks for 3 decimals.
    auto mant = static_cast<uint64_t>(std::ldexp(fr, 53));
    e2 -= 53;
    if (mant != 0) e2 += __builtin_ctzll(mant);
    const int fracDigits = e2 < 0 ? -e2 : 0;
    // The longest texts are about 309 integer digits for the largest double and "0." plus 1074
    // decimals for the smallest, so the conversion cannot run out of room.
    char buf[1600];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, fracDigits);
    std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
    const size_t dot = s.find('.');
    std::string all(s.substr(0, dot));
    // The point position is counted from the start of the digits and moves left with each leading
    // zero removed: "0.00390625" starts at 1, loses three zeros and ends as digits "390625" with
    // exp -2.
    int pointPos = static_cast<int>(all.size());
    if (dot != std::string_view::npos) all.append(s.substr(dot + 1));
    const size_t lead = all.find_first_not_of('0');
    if (lead == std::string::npos) return d;
    all.erase(0, lead);
    pointPos -= static_cast<int>(lead);
    all.erase(all.find_last_not_of('0') + 1);
    d.digits = std::move(all);
    d.exp = pointPos;
    return d;
}

// Keeps n significant digits, halves away from zero (the digits are exact,
// so a '5' in the first dropped place means at least half).
void RoundDigits(Decimal& d, int n) {
    if (static_cast<int>(d.digits.size()) <= n) return;
    // A negative n means that the first digit lies at least two places beyond the last kept one,
    // so the value is below a tenth of that place and cannot round up to it.
    if (n < 0) {
        d = Decimal{};
        return;
    }
    const bool up = d.digits[static_cast<size_t>(n)] >= '5';
    d.digits.resize(static_cast<size_t>(n));
    if (up) {
        // The carry runs left over the nines. If it passes the first digit, a new '1' goes in
        // front and the point moves: "996" kept to 2 digits becomes "100", then "1" with exp one
        // higher. With n = 0 the same path turns 0.006 at two decimals into 0.01.
        int i = n - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    // Restores the rule that digits has no trailing zeros; an empty result is zero, whose exp is
    // 0.
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    if (d.digits.empty()) d.exp = 0;
}

// Extended precision of the original carried 18 significant digits.
constexpr int kMaxSignificant = 18;

Decimal RoundedFixed(double a, int decimals) {
    Decimal d = ExactDecimal(a);
    // With exp integer digits and the wanted decimals, exp + decimals is the number of significant
    // digits to keep: 1234.567 at two decimals keeps 4 + 2 = 6. The cap means that large values
    // may lose decimals, which later show as zeros.
    if (!d.IsZero()) RoundDigits(d, std::min(d.exp + decimals, kMaxSignificant));
    return d;
}

// Integer part without leading zeros ("" for none) and exactly `decimals`
// fraction digits.
void SplitFixed(const Decimal& d, int decimals, std::string& ip, std::string& fp) {
    ip.clear();
    // Starts as all zeros so that places without a digit need no handling: digits "125" with exp 1
    // and three decimals give ip "1" and fp "250".
    fp.assign(static_cast<size_t>(decimals), '0');
    const int len = static_cast<int>(d.digits.size());
    for (int i = 0; i < len; ++i) {
        const int place = d.exp - 1 - i;  // power of ten of this digit
        if (place >= 0) {
            ip.push_back(d.digits[static_cast<size_t>(i)]);
        } else if (-place <= decimals) {
            fp[static_cast<size_t>(-place - 1)] = d.digits[static_cast<size_t>(i)];
        }
    }
    // Trailing integer zeros are not stored in digits, so they are put back here: "12" with exp 4
    // is 1200.
    if (d.exp > len) ip.append(static_cast<size_t>(d.exp - len), '0');
}

std::string GroupThousands(const std::string& ip) {
    std::string out;
    const size_t n = ip.size();
    for (size_t i = 0; i < n; ++i) {
        out.push_back(ip[i]);
        // The comma depends on how many digits are still to come, so the groups count from the
        // right: 1234567 gives "1,234,567".
        const size_t rest = n - 1 - i;
        if (rest > 0 && rest % 3 == 0) out.push_back(',');
    }
    return out;
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

std::string ExponentDigits(int e, int minDigits) {
    // Gives the magnitude only; the callers write the sign, each by its own rule.
    std::string s = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, static_cast<size_t>(minDigits) - s.size(), '0');
    return s;
}

// Shortest of fixed and scientific with `precision` significant digits;
// scientific when the integer part would need more digits than that or the
// value is below 0.0001. The exponent shows "-" only.
std::string GeneralForm(double v, int precision, int minExpDigits) {
    if (!std::isfinite(v)) return NonFinite(v);
    Decimal d = ExactDecimal(std::fabs(v));
    // Rounding comes before the choice of form because a carry can raise exp and push the value
    // over the limit for fixed notation.
    RoundDigits(d, precision);
    // Returning before the sign is added makes negative zero show as plain "0".
    if (d.IsZero()) return "0";
    std::string out = std::signbit(v) ? "-" : "";
    const int len = static_cast<int>(d.digits.size());
    // As the value is 0.digits x 10^exp, 0.0001 has exp -3 and stays fixed, while 0.00001 has exp
    // -4 and gives "1E-5". At the upper end, with precision 15, 1E14 is still written out and 1E15
    // is not.
    if (d.exp > precision || d.exp < -3) {
        out.push_back(d.digits[0]);
        if (len > 1) {
            out.push_back('.');
            out.append(d.digits, 1);
        }
        out.push_back('E');
        if (d.exp - 1 < 0) out.push_back('-');
        out += ExponentDigits(d.exp - 1, minExpDigits);
    } else if (d.exp <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-d.exp), '0');
        out += d.digits;
    } else {
        out.append(d.digits, 0, static_cast<size_t>(std::min(d.exp, len)));
        if (d.exp > len) out.append(static_cast<size_t>(d.exp - len), '0');
        if (len > d.exp) {
            out.push_back('.');
            out.append(d.digits, static_cast<size_t>(d.exp));
        }
    }
    return out;
}

// "-d.ddddE+ddd" with `precision` significant digits.
std::string ExponentForm(double v, int precision, int minExpDigits) {
    if (!std::isfinite(v)) return NonFinite(v);
    Decimal d = ExactDecimal(std::fabs(v));
    RoundDigits(d, precision);
    std::string digits = d.digits;
    int e = d.IsZero() ? 0 : d.exp - 1;
    // Refills the zeros stripped by the rounding, and supplies all digits for a zero value. The
    // precision must be at least 1, since digits[0] is read next; Format clamps it.
    digits.resize(static_cast<size_t>(precision), '0');
    std::string out = (!d.IsZero() && std::signbit(v)) ? "-" : "";
    out.push_back(digits[0]);
    if (precision > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('E');
    out.push_back(e < 0 ? '-' : '+');
    out += ExponentDigits(e, minExpDigits);
    return out;
}

// "-ddd.dd", optionally with thousands separators.
std::string FixedForm(double v, int decimals, bool thousands) {
    if (!std::isfinite(v)) return NonFinite(v);
    // From here on the integer part would need more than the 18 significant digits kept, so the
    // general form takes over and the requested decimals and separators are ignored.
    if (std::fabs(v) >= 1e18) return GeneralForm(v, 15, 0);
    const Decimal d = RoundedFixed(std::fabs(v), decimals);
    std::string ip, fp;
    SplitFixed(d, decimals, ip, fp);
    if (ip.empty()) ip = "0";
    // The sign is decided after rounding, so -0.001 at two decimals gives "0.00" and not "-0.00".
    std::string out = (!d.IsZero() && std::signbit(v)) ? "-" : "";
    out += thousands ? GroupThousands(ip) : ip;
    if (decimals > 0) {
        out.push_back('.');
        out += fp;
    }
    return out;
}

// ---- FormatFloat ----

std::vector<std::string_view> SplitSections(std::string_view pattern) {
    // The views point into the pattern, which must outlive them. Semicolons inside quotes do not
    // split, and the final push means that even an empty pattern yields one section.
    std::vector<std::string_view> out;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            out.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(pattern.substr(start));
    return out;
}

bool IsExponentAt(std::string_view s, size_t i) {
    // A sign must follow the letter; otherwise the E is ordinary text.
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

struct SectionInfo {
    // Placeholders ('0' and '#') are numbered from 0 across the whole section, and decimalIndex is
    // how many stand before the first dot. For "#,##0.00" digitCount is 6, decimalIndex 4,
    // firstZero 3 and lastZero 5, so at least one integer digit and exactly two decimals are
    // shown.
    int digitCount = 0;
    int decimalIndex = -1;
    int firstZero = INT_MAX;
    int lastZero = -1;
    bool thousands = false;
    bool scientific = false;

    int IntPlaces() const { return decimalIndex; }
    int MinInt() const { return firstZero < decimalIndex ? decimalIndex - firstZero : 0; }
    int MaxDec() const { return digitCount - decimalIndex; }
    int MinDec() const { return lastZero >= decimalIndex ? lastZero - decimalIndex + 1 : 0; }
};

SectionInfo ScanSection(std::string_view s) {
    SectionInfo info;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            const size_t close = s.find(c, i + 1);
            // An unclosed quote takes the rest of the section as literal text, here and in
            // RenderSection.
            i = close == std::string_view::npos ? s.size() : close;
        } else if (c == '0' || c == '#') {
            if (c == '0') {
                info.firstZero = std::min(info.firstZero, info.digitCount);
                info.lastZero = info.digitCount;
            }
            ++info.digitCount;
        } else if (c == '.') {
            if (info.decimalIndex < 0) info.decimalIndex = info.digitCount;
        } else if (c == ',') {
            info.thousands = true;
        } else if (!info.scientific && IsExponentAt(s, i)) {
            info.scientific = true;
            // Skips the sign and the zeros after it: they set the width of the exponent and must
            // not be counted as digit placeholders.
            i += 1;
            while (i + 1 < s.size() && s[i + 1] == '0') ++i;
        }
    }
    // Without a dot, all placeholders belong to the integer part.
    if (info.decimalIndex < 0) info.decimalIndex = info.digitCount;
    return info;
}

Decimal RoundForSection(const SectionInfo& info, double a) {
    if (info.scientific) {
        Decimal d = ExactDecimal(a);
        // In scientific sections the placeholders on both sides of the dot together set the
        // significant digits, so "0.00E+00" keeps three.
        RoundDigits(d, std::clamp(info.digitCount, 1, kMaxSignificant));
        return d;
    }
    return RoundedFixed(a, info.MaxDec());
}

std::string RenderSection(std::string_view s, const SectionInfo& info, const Decimal& d, bool minus) {
    std::string ip, fp;
    int exponent = 0;
    const int places = info.IntPlaces();
    if (info.scientific) {
        if (!d.IsZero()) {
            std::string digits = d.digits;
            const int sig = std::clamp(info.digitCount, 1, kMaxSignificant);
            // The integer placeholders take the first digits and the exponent makes up for the
            // shift. With "0.00E+00", 1234.5 is rounded to digits "123", exp 4; one integer place
            // gives "1" and "23", exponent 3, and the text "1.23E+03".
            digits.resize(static_cast<size_t>(std::max(sig, places)), '0');
            ip = digits.substr(0, static_cast<size_t>(places));
            fp = digits.substr(static_cast<size_t>(places));
            exponent = d.exp - places;
        } else {
            fp.assign(static_cast<size_t>(info.MaxDec()), '0');
        }
    } else {
        SplitFixed(d, info.MaxDec(), ip, fp);
    }
    // Trailing fraction zeros go only as far as the last '0' placeholder allows: 1.5 shows as
    // "1.5" with "0.0#" but as "1.50" with "0.00".
    const size_t minDec = static_cast<size_t>(info.MinDec());
    while (fp.size() > minDec && fp.back() == '0') fp.pop_back();
    const size_t minInt = static_cast<size_t>(info.MinInt());
    if (ip.size() < minInt) ip.insert(0, minInt - ip.size(), '0');

    std::string out = minus ? "-" : "";
    const int L = static_cast<int>(ip.size());
    const int F = static_cast<int>(fp.size());
    int nextInt = 0;
    // Writes the integer digits that stand rightPos or more places from the right. The first
    // placeholder thus also takes any surplus digits, and literals keep their place among the
    // others: 12345 with "00-00" gives "123-45".
    auto emitIntDownTo = [&](int rightPos) {
        while (nextInt < L && L - 1 - nextInt >= rightPos) {
            out.push_back(ip[static_cast<size_t>(nextInt)]);
            const int rest = L - 1 - nextInt;
            if (info.thousands && rest > 0 && rest % 3 == 0) out.push_back(',');
            ++nextInt;
        }
    };
    int placeholder = 0;
    bool dotDone = false;
    bool expDone = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            const size_t close = s.find(c, i + 1);
            const size_t end = close == std::string_view::npos ? s.size() : close;
            out.append(s.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '0' || c == '#') {
            if (placeholder < places) {
                emitIntDownTo(places - 1 - placeholder);
            } else {
                const int k = placeholder - places;
                if (k < F) out.push_back(fp[static_cast<size_t>(k)]);
            }
            ++placeholder;
        } else if (c == '.') {
            if (!dotDone) {
                dotDone = true;
                // Has work to do only when no placeholder stands before the dot: 12.5 with ".00"
                // still gives "12.50".
                emitIntDownTo(0);
                // The dot disappears with the fraction, so 3 with "0.##" is "3" and not "3.".
                if (F > 0) out.push_back('.');
            }
        } else if (c == ',') {
            // the separators go between the digits
        } else if (info.scientific && !expDone && IsExponentAt(s, i)) {
            expDone = true;
            out.push_back(c);
            const char sign = s[i + 1];
            i += 1;
            int zeros = 0;
            while (i + 1 < s.size() && s[i + 1] == '0') {
                ++i;
                ++zeros;
            }
            // A plus appears only if the pattern has "E+"; a minus appears with either sign.
            if (exponent < 0) {
                out.push_back('-');
            } else if (sign == '+') {
                out.push_back('+');
            }
            out += ExponentDigits(exponent, std::min(zeros, 4));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// ---- Format ----

[[noreturn]] void InvalidFormat(std::string_view fmt) {
    throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void MissingArgument(std::string_view fmt) {
    throw EConvertError("No argument for format '" + std::string(fmt) + "'");
}

size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The first `chars` characters of a UTF-8 text.
std::string_view Utf8Prefix(std::string_view s, size_t chars) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Cuts just before the lead byte of the first surplus character, so no character is
            // split.
            if (n == chars) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

std::string PadDigits(std::string digits, int minDigits) {
    // A minDigits of -1, the value Format passes when no precision was given, adds nothing.
    if (minDigits > 0 && digits.size() < static_cast<size_t>(minDigits))
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    return digits;
}

std::string UnsignedText(uint64_t v, int base, int minDigits) {
    // Enough for the bases used here: 64 bits take at most 20 decimal or 16 hexadecimal digits.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, base);
    std::string s(buf, res.ptr);
    if (base == 16)
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return PadDigits(std::move(s), minDigits);
}

std::string_view Trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

}  // namespace

int64_t Round(double x) {
    if (std::isfinite(x)) {
        double r = std::floor(x);
        const double diff = x - r;
        // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor
        // -3, which is odd, so it gives -2. The text functions differ, as they round halves away
        // from zero.
        if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
        // The upper bound is exclusive because 2^63 is exact as a double but one above the largest
        // int64_t; converting an out-of-range double would be undefined.
        if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) return static_cast<int64_t>(r);
    }
    throw EConvertError("Cannot round " + FloatToStr(x) + " to an integer");
}

int64_t Trunc(double x) {
    if (std::isfinite(x)) {
        const double r = std::trunc(x);
        if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) return static_cast<int64_t>(r);
    }
    throw EConvertError("Cannot truncate " + FloatToStr(x) + " to an integer");
}

std::string FormatFloat(std::string_view pattern, double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    const std::vector<std::string_view> sections = SplitSections(pattern);
    const double a = std::fabs(value);
    const bool negative = std::signbit(value);

    const SectionInfo info0 = ScanSection(sections[0]);
    // Without a usable first section, or for values too large for fixed digits, the pattern is
    // dropped altogether, other sections included.
    if (sections[0].empty() || (!info0.scientific && a >= 1e18)) return FloatToStr(value);
    Decimal d = RoundForSection(info0, a);

    size_t index = 0;
    // The section is chosen by the value as rounded for the first section, so -0.001 with
    // "0.00;(0.00)" counts as zero and gives "0.00". An empty or absent section falls back to the
    // first.
    if (d.IsZero()) {
        if (sections.size() >= 3 && !sections[2].empty()) index = 2;
    } else if (negative) {
        if (sections.size() >= 2 && !sections[1].empty()) index = 1;
    }
    if (index == 0) return RenderSection(sections[0], info0, d, negative && !d.IsZero());

    const SectionInfo info = ScanSection(sections[index]);
    // Rounds again from the full value because the chosen section may have other decimals. It gets
    // no minus sign; its own literals show it, as in "(5)" for -5 with "0;(0)".
    d = RoundForSection(info, a);
    return RenderSection(sections[index], info, d, false);
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
    const FormatArg* argv = args.begin();
    const size_t argc = args.size();
    size_t argIndex = 0;
    std::string out;
    out.reserve(fmt.size() + 16);

    auto nextArg = [&]() -> const FormatArg& {
        if (argIndex >= argc) MissingArgument(fmt);
        return argv[argIndex++];
    };
    auto intArg = [&]() -> int {
        const FormatArg& a = nextArg();
        if (a.kind != FormatArg::Kind::Int32 && a.kind != FormatArg::Kind::Int64) InvalidFormat(fmt);
        // Leaving out INT_MIN as well keeps the negation of a negative width from overflowing.
        if (a.i > INT_MAX || a.i < -INT_MAX) InvalidFormat(fmt);
        return static_cast<int>(a.i);
    };

    size_t i = 0;
    const size_t n = fmt.size();
    while (i < n) {
        const char c = fmt[i];
        if (c != '%') {
            const size_t next = fmt.find('%', i);
            const size_t end = next == std::string_view::npos ? n : next;
            out.append(fmt.substr(i, end - i));
            i = end;
            continue;
        }
        ++i;
        if (i >= n) InvalidFormat(fmt);
        if (fmt[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        auto readDigits = [&](int& v) {
            long long acc = 0;
            while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
                acc = acc * 10 + (fmt[i] - '0');
                if (acc > INT_MAX) InvalidFormat(fmt);
                ++i;
            }
            v = static_cast<int>(acc);
        };
        // Argument index "n:"
        {
            // Looks ahead before consuming anything, since the digits are an index only if ':'
            // follows; in "%10d" they are the width.
            size_t j = i;
            while (j < n && fmt[j] >= '0' && fmt[j] <= '9') ++j;
            if (j > i && j < n && fmt[j] == ':') {
                int idx = 0;
                readDigits(idx);
                ++i;  // ':'
                // Later specifiers without an index go on from here: after "%1:s" a plain "%s"
                // takes argument 2. An index past the end is caught in nextArg.
                argIndex = static_cast<size_t>(idx);
            }
        }
        bool left = false;
        if (i < n && fmt[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1;
        if (i < n && fmt[i] == '*') {
            // Arguments given by '*' are taken in the order written, width, then precision, then
            // the value itself. A negative width means left alignment.
            width = intArg();
            ++i;
            if (width < 0) {
                left = true;
                width = -width;
            }
        } else if (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
            readDigits(width);
        }
        int prec = -1;
        if (i < n && fmt[i] == '.') {
            ++i;
            if (i < n && fmt[i] == '*') {
                prec = intArg();
                ++i;
                // A negative precision counts as none given, so the default of the type applies.
                if (prec < 0) prec = -1;
            } else {
                prec = 0;
                readDigits(prec);
            }
        }
        if (i >= n) InvalidFormat(fmt);
        const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(fmt[i])));
        ++i;

        std::string text;
        switch (type) {
        case 'D':
        case 'U':
        case 'X': {
            const FormatArg& a = nextArg();
            if (a.kind != FormatArg::Kind::Int32 && a.kind != FormatArg::Kind::Int64) InvalidFormat(fmt);
            if (type == 'D') {
                // Negating in unsigned arithmetic also works for the smallest int64_t, whose
                // magnitude does not fit the signed type.
                const uint64_t mag = a.i < 0 ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i);
                text = (a.i < 0 ? "-" : "") + UnsignedText(mag, 10, prec);
            } else {
                // A 32-bit argument is cut to 32 bits first, so -1 prints as FFFFFFFF and not as
                // sixteen F digits.
                const uint64_t u = a.kind == FormatArg::Kind::Int32
                                       ? static_cast<uint64_t>(static_cast<uint32_t>(a.i))
                                       : static_cast<uint64_t>(a.i);
                text = UnsignedText(u, type == 'U' ? 10 : 16, prec);
            }
            break;
        }
        case 'E':
        case 'F':
        case 'G':
        case 'N':
        case 'M': {
            const FormatArg& a = nextArg();
            if (a.kind != FormatArg::Kind::Float) InvalidFormat(fmt);
            if (type == 'E') {
                // The precision counts significant digits here, not decimals: "%.4e" of 1234.5
                // gives "1.235E+003".
                text = ExponentForm(a.f, std::clamp(prec < 0 ? 15 : prec, 1, kMaxSignificant), 3);
            } else if (type == 'G') {
                text = GeneralForm(a.f, std::clamp(prec < 0 ? 15 : prec, 1, kMaxSignificant), 3);
            } else {
                // For these types the precision counts decimals, two by default. N and M add
                // separators, so 1234.5 gives "1,234.50" where F gives "1234.50".
                text = FixedForm(a.f, std::clamp(prec < 0 ? 2 : prec, 0, kMaxSignificant), type != 'F');
            }
            break;
        }
        case 'S': {
            const FormatArg& a = nextArg();
            if (a.kind != FormatArg::Kind::String) InvalidFormat(fmt);
            text = prec >= 0 ? std::string(Utf8Prefix(a.s, static_cast<size_t>(prec))) : std::string(a.s);
            break;
        }
        default:
            InvalidFormat(fmt);
        }
        // The width counts characters rather than bytes, which keeps columns with accented letters
        // aligned. Padding is with blanks even for "%05d"; leading zeros come from the precision,
        // as in "%.5d".
        const size_t len = Utf8Length(text);
        if (width > 0 && len < static_cast<size_t>(width)) {
            const std::string pad(static_cast<size_t>(width) - len, ' ');
            out += left ? text + pad : pad + text;
        } else {
            out += text;
        }
    }
    return out;
}

std::string FloatToStr(double value) { return GeneralForm(value, 15, 0); }

std::string IntToStr(int64_t value) { return std::to_string(value); }

bool TryStrToInt(std::string_view text, int64_t& value) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (!s.empty() && s[0] == '$') {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t acc = 0;
    if (hex) {
        // Up to 64 bits, taken as two's complement ("$FFFFFFFFFFFFFFFF" = -1).
        for (const char c : s) {
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return false;
            // Checked before the shift: if any of the top four bits is set, one more digit would
            // push it out. Leading zeros may therefore be of any number.
            if (acc > (UINT64_MAX >> 4)) return false;
            acc = (acc << 4) | static_cast<uint64_t>(digit);
        }
    } else {
        // The negative side reaches one further, so the smallest int64_t can be read.
        const uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
        for (const char c : s) {
            if (c < '0' || c > '9') return false;
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            // Tests acc * 10 + digit <= limit without computing a product that could overflow.
            if (acc > (limit - digit) / 10) return false;
            acc = acc * 10 + digit;
        }
    }
    value = static_cast<int64_t>(negative ? 0 - acc : acc);
    return true;
}

int64_t StrToIntDef(std::string_view text, int64_t def) {
    int64_t v;
    return TryStrToInt(text, v) ? v : def;
}

bool TryStrToFloat(std::string_view text, double& value) {
    const std::string_view s = Trim(text);
    size_t i = 0;
    const size_t n = s.size();
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The number is rebuilt without its sign and with '.' as the separator, the form from_chars
    // expects. A comma is a decimal separator and not a grouping sign: "1,234" is 1.234, and
    // "1,234.5" fails at the second separator.
    std::string buf;
    buf.reserve(n + 1);
    int intDigits = 0;      // integer digits after leading zeros
    int leadFracZeros = 0;  // zeros right after the separator when the integer part is zero
    bool anyDigit = false, separator = false, nonZeroSeen = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (!separator) {
                if (c != '0' || nonZeroSeen) ++intDigits;
            } else if (!nonZeroSeen && c == '0') {
                ++leadFracZeros;
            }
            if (c != '0') nonZeroSeen = true;
            buf.push_back(c);
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
            buf.push_back('.');
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    long exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        buf.push_back('e');
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            buf.push_back(s[i]);
            ++i;
        }
        const size_t expStart = i;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
            buf.push_back(s[i]);
            // Stops growing after six digits, which is far beyond the range of a double and keeps
            // long exponents from overflowing.
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (i == expStart) return false;
        if (expNegative) exponent = -exponent;
    }
    if (i != n) return false;
    double v = 0.0;
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general);
    if (res.ptr != buf.data() + buf.size()) return false;
    if (res.ec == std::errc::result_out_of_range) {
        // Too small reads as zero, too large fails.
        const long magnitude = (intDigits > 0 ? intDigits : -leadFracZeros) + exponent;
        if (magnitude > 0) return false;
        v = 0.0;
    } else if (res.ec != std::errc()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

double StrToFloatDef(std::string_view text, double def) {
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

// Empty or malformed text counts as 0, so the caller cannot tell it from a real zero.
double NumberOrZero(std::string_view text) { return StrToFloatDef(text, 0.0); }

}  // namespace hx
