#pragma once
// Colours of the controls are Windows colour values (0x00BBGGRR, red in the
// low byte; system colours 0xFF000000 + index), as settings and files keep
// them; this is the one place that turns them into Qt colours, the system
// ones into the roles of the widget's palette.
#include <QColor>
#include <QPalette>
#include <cstdint>

namespace hx {

using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clDarkGrey = 0x3F3F3F;  // night panels
inline constexpr TColor clDarkGreen = 0x004000;

inline constexpr TColor SystemColour(int index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index)); }
inline constexpr TColor clWindowFrame = SystemColour(6);
inline constexpr TColor clWindowText = SystemColour(8);
inline constexpr TColor clWindow = SystemColour(5);
inline constexpr TColor clBtnFace = SystemColour(15);
inline constexpr TColor clBtnShadow = SystemColour(16);
inline constexpr TColor clBtnText = SystemColour(18);
inline constexpr TColor clBtnHighlight = SystemColour(20);
inline constexpr TColor cl3DDkShadow = SystemColour(21);
inline constexpr TColor cl3DLight = SystemColour(22);
inline constexpr TColor clNone = 0x1FFFFFFF;

inline bool IsSystemColour(TColor c) { return (static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u; }

// The palette role of a system colour (Button for one without a role).
QPalette::ColorRole PaletteRole(TColor systemColour);
// The colour to paint: a system colour from the palette (the application's
// when none is given), any other from its value.
QColor ToQColor(TColor c, const QPalette* palette = nullptr);
// The colour value of a Qt colour (alpha ignored).
TColor FromQColor(const QColor& c);

}  // namespace hx
