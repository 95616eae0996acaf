/*
 * Reads numbers out of text and writes numbers back as text. The parsers trim first, take the sign
 * off themselves, check the characters and store a result only on success, so a caller's variable
 * keeps its earlier value when they return false. The writers offer a shortest form and a
 * fixed-decimals form. No state is shared.
 */
#include "logger/LoggerText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace hx::logtext {

// Without the cast, bytes of 0x80 and above would be negative where char is signed, and accented
// letters would be trimmed as blanks.
static inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string TrimCopy(std::string_view s) { return std::string(Trim(s)); }

bool ParseNumber(std::string_view text, double& value) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t[0] == '+' || t[0] == '-') return false;
  // The grammar is checked here; from_chars would also take "inf" and "nan".
  char buf[64];
  // Each character is copied at most once, so this limit keeps the writes below inside buf.
  if (t.size() >= sizeof buf) return false;
  size_t n = 0, i = 0;
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      buf[n++] = c;
    } else if ((c == '.' || c == ',') && !point) {
      // Only the first separator is taken. In "1,234.5" the second one ends the loop and the
      // exponent test refuses the text.
      point = true;
      buf[n++] = '.';
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return false;
    buf[n++] = 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) buf[n++] = t[i++];
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      buf[n++] = t[i];
    }
  }
  if (!digits) return false;
  double v = 0;
  auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
  // A number too large for a double, such as "1e999", fails here.
  if (r.ec != std::errc() || r.ptr != buf + n) return false;
  value = neg ? -v : v;
  return true;
}

double NumberOrZero(std::string_view text) {
  double v = 0;
  return ParseNumber(text, v) ? v : 0.0;
}

bool ParseInt(std::string_view text, int64_t& value) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t[0] < '0' || t[0] > '9') return false;
  uint64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  // 9223372036854775808 passes only with a minus sign; the unsigned 0 - v then gives INT64_MIN
  // without signed overflow.
  if (v > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0)) return false;
  value = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

std::string ShortestFloat(double value) {
  if (value == 0) return "0";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

int64_t RoundEven(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18) return 0;
  return static_cast<int64_t>(std::nearbyint(value));
}

std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return value != value ? "NAN" : (value > 0 ? "INF" : "-INF");
  // Print the exact binary value with spare digits, then round half away
  // from zero on the decimal text.
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals + 30, std::fabs(value));
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return std::to_string(value);
  std::string s(buf, n);
  size_t dot = s.find('.');
  std::string keep = s.substr(0, dot + (decimals > 0 ? decimals + 1 : 0));
  // 1.005 is held as 1.00499..., so with two decimals the digit 4 leaves "1.00"; 0.125 is exact
  // and becomes "0.13".
  bool up = s[dot + decimals + 1] >= '5';
  if (up) {
    int i = static_cast<int>(keep.size()) - 1;
    for (; i >= 0; --i) {
      if (keep[i] == '.') continue;
      if (keep[i] == '9') {
        keep[i] = '0';
      } else {
        ++keep[i];
        break;
      }
    }
    // The carry ran past the first digit: 9.999 to two decimals is now "0.00" and needs the 1 for
    // "10.00".
    if (i < 0) keep.insert(keep.begin(), '1');
  }
  // A result of zeros gets no sign: -0.001 to two decimals is "0.00".
  bool zero = true;
  for (char c : keep)
    if (c >= '1' && c <= '9') zero = false;
  if (value < 0 && !zero) keep.insert(keep.begin(), '-');
  return keep;
}

}  // namespace hx::logtext
