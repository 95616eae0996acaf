// The colour choice: named colours with their names, custom colours, and the
// change event only for the user's choices.
#include <gtest/gtest.h>


#include "controls/ColorBox.h"
#include "controls/tests/ControlsTestSupport.h"

namespace hx::testing {
namespace {

TEST(ColorBox, NamesCustomColoursAndUserChoices) {
  EnsureWidgetsApp();
  TColorBox withSystem(true), plain(false);
  EXPECT_EQ(plain.count(), 21);  // "Custom..." and 20 named colours
  EXPECT_EQ(withSystem.count(), 21 + 30);
  EXPECT_EQ(plain.itemText(1), "Black");
  EXPECT_EQ(plain.itemText(17), "Money Green");
  EXPECT_EQ(withSystem.findText("Btn Face") > 0, true);

  std::vector<TColor> changes;
  plain.OnChange = [&](TColor c) { changes.push_back(c); };
  plain.SetSelected(0xF0CAA6);
  EXPECT_EQ(plain.currentText(), "Sky Blue");
  EXPECT_EQ(plain.Selected(), 0xF0CAA6);
  plain.SetSelected(0x123456);  // no name: the custom entry
  EXPECT_EQ(plain.currentIndex(), 0);
  EXPECT_EQ(plain.Selected(), 0x123456);
  EXPECT_TRUE(changes.empty());

  // The user picks "Red", then a custom colour, then cancels the colour dialog.
  // (A choice in the list makes the entry current, then says so.)
  plain.setCurrentIndex(plain.findText("Red"));
  plain.activated(plain.currentIndex());
  TColor offered = 0;
  plain.PickCustom = [&](TColor& c) {
    offered = c;
    c = 0x00ABCD;
    return true;
  };
  plain.setCurrentIndex(0);
  plain.activated(0);
  EXPECT_EQ(offered, 0x123456);
  plain.PickCustom = [](TColor&) { return false; };
  plain.setCurrentIndex(0);
  plain.activated(0);
  EXPECT_EQ(changes, (std::vector<TColor>{0x0000FF, 0x00ABCD}));
  EXPECT_EQ(plain.Selected(), 0x00ABCD);
}

}  // namespace
}  // namespace hx::testing
