/*
 * Fills a combo box with colours, each item's data holding its value, and reserves item 0 for a
 * custom colour. SetSelected looks the value up and falls back to item 0, while a user's choice
 * arrives in Chosen, which may first ask PickCustom. Both record the accepted item in last_, so
 * that a cancelled dialog can return to it.
 */
#include "controls/ColorBox.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include "controls/Prompt.h"
#include "foundation/ColourText.h"

namespace hx {
namespace {

constexpr int kCustom = 0;

// "clMoneyGreen" -> "Money Green".
QString DisplayName(TColor c) {
  const std::string name = ColourName(c);
  if (name.rfind("cl", 0) != 0) return QString::fromStdString(name);
  QString out;
  for (size_t i = 2; i < name.size(); ++i) {
    const char ch = name[i];
    // A capital gets a blank before it unless it comes first or follows another capital, so
    // "clBtnFace" becomes "Btn Face".
    if (i > 2 && ch >= 'A' && ch <= 'Z' && !(name[i - 1] >= 'A' && name[i - 1] <= 'Z')) out += ' ';
    out += QChar(ch);
  }
  return out;
}

QIcon Swatch(TColor c) {
  QPixmap pm(14, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.setBrush(ToQColor(c));
  // With the one-pixel pen a 13 by 11 rectangle covers the whole 14 by 12 pixmap.
  p.drawRect(0, 0, 13, 11);
  return QIcon(pm);
}

}  // namespace

TColorBox::TColorBox(bool systemColours, QWidget* parent) : QComboBox(parent) {
  setIconSize(QSize(14, 12));
  addItem(Swatch(clBlack), QStringLiteral("Custom..."), QVariant::fromValue<qint64>(clBlack));
  static const TColor standard[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                    0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                    0xFFFF00, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};
  for (TColor c : standard) addItem(Swatch(c), DisplayName(c), QVariant::fromValue<qint64>(c));
  if (systemColours) {
    for (int i = 0; i <= 30; ++i) {
      if (i == 25) continue;
      const TColor c = SystemColour(i);
      addItem(Swatch(c), DisplayName(c), QVariant::fromValue<qint64>(c));
    }
  }
  setMaxVisibleItems(16);
  // Must agree with the initial last_, which is 1 as well.
  setCurrentIndex(1);
  // The colour is written only on acceptance, so a cancelled dialog leaves the caller's value as
  // it was.
  PickCustom = [this](TColor& colour) {
    QColorDialog dlg(ToQColor(colour), this);
    if (ExecModal(dlg) != QDialog::Accepted) return false;
    colour = FromQColor(dlg.selectedColor());
    return true;
  };
  // Qt emits activated for user choices only, even for the item already current. So SetSelected
  // stays silent, and choosing "Custom..." again reopens the dialog.
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { Chosen(i); });
}

TColor TColorBox::Selected() const { return TColor(currentData().value<qint64>()); }

void TColorBox::SetCustom(TColor colour) {
  setItemData(kCustom, QVariant::fromValue<qint64>(colour));
  setItemIcon(kCustom, Swatch(colour));
}

void TColorBox::SetSelected(TColor colour) {
  // Starts past the custom item, so a listed colour selects its named entry even when the custom
  // item holds the same value.
  for (int i = 1; i < count(); ++i) {
    if (TColor(itemData(i).value<qint64>()) == colour) {
      setCurrentIndex(i);
      last_ = i;
      return;
    }
  }
  SetCustom(colour);
  setCurrentIndex(kCustom);
  last_ = kCustom;
}

void TColorBox::Chosen(int index) {
  if (index == kCustom) {
    TColor c = TColor(itemData(kCustom).value<qint64>());
    if (!PickCustom || !PickCustom(c)) {
      // The box has already moved to item 0 by now, so a cancelled choice has to be undone.
      setCurrentIndex(last_);
      return;
    }
    SetCustom(c);
  }
  last_ = index;
  if (OnChange) OnChange(Selected());
}

}  // namespace hx
