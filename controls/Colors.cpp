/*
 * Converts Windows colour values to Qt colours and back. A system colour goes through PaletteRole
 * to a palette entry, any other is unpacked byte by byte. The way back yields a plain value, so a
 * system colour does not survive a round trip as one.
 */
#include "controls/Colors.h"

#include <QGuiApplication>

namespace hx {

QPalette::ColorRole PaletteRole(TColor c) {
  // The low byte is the system index; the marker in the top byte is dropped.
  switch (static_cast<uint32_t>(c) & 0xFFu) {
    case 5: return QPalette::Base;          // window
    case 6: return QPalette::WindowText;    // window frame
    case 8: return QPalette::Text;          // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;       // button face
    case 16: return QPalette::Dark;         // button shadow
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;        // button highlight
    case 21: return QPalette::Shadow;       // 3D dark shadow
    case 22: return QPalette::Midlight;     // 3D light
    case 4: return QPalette::Window;        // menu
    case 7: return QPalette::WindowText;    // menu text
    default: return QPalette::Button;
  }
}

QColor ToQColor(TColor c, const QPalette* palette) {
  if (IsSystemColour(c)) {
    const QPalette pal = palette ? *palette : QGuiApplication::palette();
    return pal.color(PaletteRole(c));
  }
  const uint32_t v = static_cast<uint32_t>(c);
  // 0xF0CAA6 gives red 0xA6 = 166, green 0xCA = 202 and blue 0xF0 = 240. The top byte is ignored,
  // so clNone would paint white.
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                             (static_cast<uint32_t>(c.blue()) << 16));
}

}  // namespace hx
