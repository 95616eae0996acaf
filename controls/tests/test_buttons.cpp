// The toolbar image button, the owner-drawn caption button and the colour
// button: state tables over real mouse events, and grabs of each look.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

#include "controls/ButtonComps.h"
#include "controls/ColorButton.h"
#include "controls/ImageList.h"
#include "controls/KVXTransBtn.h"
#include "controls/tests/ControlsTestSupport.h"
#include "foundation/UserMessage.h"

namespace {

using namespace hx;

void Mouse(QWidget& w, QEvent::Type t, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
  const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
  QMouseEvent e(t, at, w.mapToGlobal(at), t == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}
void Enter(QWidget& w) {
  QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&w, &e);
}
void Leave(QWidget& w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(&w, &e);
}
QColor At(const QImage& i, int x, int y) { return QColor(i.pixel(x, y)); }

// A 24 x 24 picture: a white ground with a solid red square in the middle.
QImage Picture() {
  QImage img(24, 24, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.fillRect(6, 6, 12, 12, QColor(200, 0, 0));
  return img;
}

TEST(TKVXTransparentButton, ImagesStatesAndFrames) {
  hx::testing::EnsureWidgetsApp();
  QWidget parent;
  parent.resize(60, 60);
  parent.setAutoFillBackground(true);
  QPalette pp = parent.palette();
  pp.setColor(QPalette::Window, QColor(0, 0, 160));
  parent.setPalette(pp);
  TImageList* list = new TImageList(24, 24);
  list->Add(Picture());
  TKVXTransparentButton b(&parent);
  EXPECT_EQ(b.size(), QSize(40, 40));
  EXPECT_EQ(b.FrameStyle(), TJvFrameStyle::fsExplorer);
  int clicks = 0, enters = 0, exits = 0;
  b.OnClick = [&clicks](TKVXTransparentButton*) { ++clicks; };
  b.OnMouseEnter = [&enters](TKVXTransparentButton*) { ++enters; };
  b.OnMouseExit = [&exits](TKVXTransparentButton*) { ++exits; };

  // No index yet: frame and caption only.
  b.SetActiveImage(list);
  EXPECT_TRUE(b.InternalImages().empty());
  b.SetActiveIndex(0);
  ASSERT_EQ(b.InternalImages().size(), 4u);
  // Grey: (30 x 200) / 100 = 60; disabled: the silhouette embossed.
  EXPECT_EQ(At(b.InternalImages()[3], 12, 12), QColor(60, 60, 60));
  EXPECT_EQ(At(b.InternalImages()[1], 12, 12), QColor(b.palette().color(QPalette::Dark).rgb()));
  EXPECT_EQ(At(b.InternalImages()[1], 2, 2), QColor(b.palette().color(QPalette::Button).rgb()));

  // Explorer with AutoGray: grey while the mouse is away (image at 8, 8).
  QImage away = hx::testing::GrabKept(b, "transbtn_explorer_away");
  EXPECT_EQ(At(away, 20, 20), QColor(60, 60, 60));
  EXPECT_EQ(At(away, 1, 1), QColor(0, 0, 160));  // transparent: the parent shows
  Enter(b);
  EXPECT_EQ(enters, 1);
  QImage hover = hx::testing::GrabKept(b, "transbtn_explorer_hover");
  EXPECT_EQ(At(hover, 20, 20), QColor(200, 0, 0));
  EXPECT_EQ(At(hover, 0, 20), QColor(b.palette().color(QPalette::Light).rgb()));   // raised frame
  EXPECT_EQ(At(hover, 39, 20), QColor(b.palette().color(QPalette::Dark).rgb()));

  // Press, drag out, come back, release inside: one click.
  Mouse(b, QEvent::MouseButtonPress, {20, 20});
  EXPECT_TRUE(b.Pressed());
  QImage pressed = hx::testing::GrabKept(b, "transbtn_pressed");
  EXPECT_EQ(At(pressed, 0, 20), QColor(b.palette().color(QPalette::Dark).rgb()));  // sunken
  EXPECT_EQ(At(pressed, 9, 9), QColor(255, 255, 255));               // shifted by one
  Mouse(b, QEvent::MouseMove, {80, 20});
  EXPECT_FALSE(b.Pressed());
  Mouse(b, QEvent::MouseMove, {20, 20});
  EXPECT_TRUE(b.Pressed());
  Mouse(b, QEvent::MouseButtonRelease, {20, 20});
  EXPECT_FALSE(b.Pressed());
  EXPECT_EQ(clicks, 1);
  // Released outside: no click, normal look.
  Mouse(b, QEvent::MouseButtonPress, {20, 20});
  Mouse(b, QEvent::MouseMove, {80, 20});
  Mouse(b, QEvent::MouseButtonRelease, {80, 20});
  EXPECT_FALSE(b.Pressed());
  EXPECT_EQ(clicks, 1);
  Leave(b);
  EXPECT_EQ(exits, 1);

  // Down latches the pressed look through a release; Down false releases it.
  b.SetDown(true);
  Mouse(b, QEvent::MouseButtonPress, {20, 20});
  Mouse(b, QEvent::MouseButtonRelease, {20, 20});
  EXPECT_TRUE(b.Pressed());
  QImage down = hx::testing::GrabKept(b, "transbtn_down");
  EXPECT_EQ(At(down, 0, 20), QColor(b.palette().color(QPalette::Dark).rgb()));
  b.SetDown(false);
  EXPECT_FALSE(b.Pressed());

  // Disabled without a disabled list: the embossed silhouette and caption.
  b.SetCaption("&Marks");
  b.SetTextAlign(TJvTextAlign::ttaBottom);
  b.resize(56, 56);
  b.setEnabled(false);
  QImage disabled = hx::testing::GrabKept(b, "transbtn_disabled");
  EXPECT_EQ(At(disabled, 28 - 12 + 12, 2 + 12), QColor(b.palette().color(QPalette::Active, QPalette::Dark).rgb()));
  Mouse(b, QEvent::MouseButtonPress, {20, 20});
  EXPECT_FALSE(b.Pressed());
  b.setEnabled(true);

  // The other frame styles, opaque, each kept as a picture.
  b.SetTransparent(false);
  b.SetColor(clSilver);
  const std::pair<TJvFrameStyle, const char*> styles[] = {
      {TJvFrameStyle::fsRegular, "regular"}, {TJvFrameStyle::fsIndent, "indent"}, {TJvFrameStyle::fsNone, "none"},
      {TJvFrameStyle::fsLight, "light"},     {TJvFrameStyle::fsDark, "dark"},     {TJvFrameStyle::fsMono, "mono"}};
  for (auto [style, name] : styles) {
    b.SetFrameStyle(style);
    QImage img = hx::testing::GrabKept(b, std::string("transbtn_") + name);
    EXPECT_EQ(At(img, 4, 30), QColor(192, 192, 192)) << name;  // opaque face
  }
  b.SetFrameStyle(TJvFrameStyle::fsLight);
  QImage light = b.grab().toImage();
  EXPECT_EQ(At(light, 0, 30), QColor(b.palette().color(QPalette::Light).rgb()));
  EXPECT_EQ(At(light, 55, 30), QColor(b.palette().color(QPalette::Dark).rgb()));

  // The list goes: the button forgets it and keeps its images until a rebuild.
  delete list;
  EXPECT_EQ(b.ActiveImage(), nullptr);
  EXPECT_EQ(b.InternalImages().size(), 4u);
  b.SetActiveIndex(-1);
  EXPECT_TRUE(b.InternalImages().empty());
}

TEST(TKVXTransparentButton, ListChangesRebuildAndGivenImagesWin) {
  hx::testing::EnsureWidgetsApp();
  TImageList active(24, 24), grey(24, 24);
  active.Add(Picture());
  QImage g(24, 24, QImage::Format_ARGB32);
  g.fill(QColor(0, 200, 0));
  grey.Add(g);
  TKVXTransparentButton b;
  b.SetActiveImage(&active);
  b.SetActiveIndex(0);
  b.SetGrayImage(&grey);
  b.SetGrayIndex(0);
  EXPECT_EQ(At(b.InternalImages()[3], 12, 12), QColor(0, 200, 0));
  QImage blue(24, 24, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 200));
  active.Replace(0, blue);  // the change link rebuilds
  EXPECT_EQ(At(b.InternalImages()[0], 12, 12), QColor(0, 0, 200));
  EXPECT_EQ(At(b.InternalImages()[2], 12, 12), QColor(0, 0, 200));  // down: the active one
}

// The image goes opposite its caption: a table of caption places against
// where the image lands in a 56 x 56 button (image 24 x 24, spacing 2).
TEST(TKVXTransparentButton, CaptionPlacesMoveTheImage) {
  hx::testing::EnsureWidgetsApp();
  TImageList list(24, 24);
  list.Add(Picture());
  TKVXTransparentButton b;
  b.resize(56, 56);
  b.SetActiveImage(&list);
  b.SetActiveIndex(0);
  b.SetAutoGray(false);
  b.SetCaption("Go");
  using A = TJvTextAlign;
  struct Row {
    A align;
    int left, top;
  };
  const Row rows[] = {{A::ttaTopLeft, 16, 30},    {A::ttaTop, 16, 30},    {A::ttaTopRight, 16, 30},
                      {A::ttaRight, 2, 16},       {A::ttaBottomRight, 16, 2}, {A::ttaBottom, 16, 2},
                      {A::ttaBottomLeft, 16, 2},  {A::ttaLeft, 30, 16},   {A::ttaCenter, 16, 16}};
  for (const Row& r : rows) {
    b.SetTextAlign(r.align);
    const QImage img = b.grab().toImage();
    SCOPED_TRACE(static_cast<int>(r.align));
    // The square's upper right, clear of a centred caption's letters.
    EXPECT_EQ(At(img, r.left + 16, r.top + 6), QColor(200, 0, 0));
    EXPECT_EQ(At(img, r.left + 1, r.top + 1), QColor(255, 255, 255)); // the picture's white ground
  }
  hx::testing::GrabKept(b, "transbtn_caption_center");
}

// With a popup menu the press shows the menu under the button; when it
// closes the press ends as a release. The caption's accelerator is a
// shortcut of the window.
TEST(TKVXTransparentButton, PopupMenuAndAccelerator) {
  hx::testing::EnsureWidgetsApp();
  QWidget parent;
  parent.resize(100, 100);
  parent.show();
  TKVXTransparentButton b(&parent);
  QMenu menu;
  menu.addAction("Sky");
  b.SetPopUpMenu(&menu);
  int clicks = 0;
  bool shown = false;
  b.OnClick = [&clicks](TKVXTransparentButton*) { ++clicks; };
  QTimer::singleShot(50, &menu, [&menu, &shown, &b] {
    shown = menu.isVisible();
    EXPECT_TRUE(b.Pressed());
    menu.close();
  });
  Mouse(b, QEvent::MouseButtonPress, {20, 20});
  EXPECT_TRUE(shown);
  EXPECT_FALSE(b.Pressed());
  EXPECT_EQ(clicks, 1);
  Mouse(b, QEvent::MouseButtonRelease, {20, 20});  // the late release changes nothing
  EXPECT_EQ(clicks, 1);

  b.SetCaption("&Marks");
  auto shortcuts = b.findChildren<QShortcut*>();
  ASSERT_EQ(shortcuts.size(), 1);
  EXPECT_EQ(shortcuts[0]->key(), QKeySequence(Qt::ALT | Qt::Key_M));
  emit shortcuts[0]->activated();
  EXPECT_EQ(clicks, 2);
  b.setEnabled(false);
  emit shortcuts[0]->activated();
  EXPECT_EQ(clicks, 2);
}

// A handler that fails never takes the program down: the user is told.
TEST(Controls, AFailingHandlerIsToldNotThrown) {
  hx::testing::EnsureWidgetsApp();
  std::vector<std::string> told;
  auto old = SetUserMessageHandler([&told](const std::string& t) { told.push_back(t); });
  TKVXTransparentButton b;
  b.OnClick = [](TKVXTransparentButton*) { throw std::runtime_error("disk full"); };
  Mouse(b, QEvent::MouseButtonPress, {20, 20});
  Mouse(b, QEvent::MouseButtonRelease, {20, 20});
  TXQVButton x;
  x.SetAction(1);
  x.OnClick = [](TXQVButton*) { throw std::runtime_error("no mark"); };
  Mouse(x, QEvent::MouseButtonPress, {10, 10});
  Mouse(x, QEvent::MouseButtonRelease, {10, 10});
  SetUserMessageHandler(old);
  EXPECT_EQ(told, (std::vector<std::string>{"Error in Click. Error = disk full", "Error in Click. Error = no mark"}));
}

TEST(TXQVButton, ActionHideCaptionAndPaint) {
  hx::testing::EnsureWidgetsApp();
  QWidget parent;
  parent.resize(200, 100);
  parent.show();
  TXQVButton b(&parent);
  EXPECT_EQ(b.size(), QSize(89, 23));
  EXPECT_EQ(b.Color(), 4144959);
  int clicks = 0;
  b.OnClick = [&clicks](TXQVButton*) { ++clicks; };

  struct Row {
    int32_t action;
    bool visible, enabled;
  };
  for (Row r : {Row{0, false, true}, Row{-1, true, false}, Row{5, true, true}}) {
    b.SetAction(r.action);
    EXPECT_EQ(b.isVisible(), r.visible) << r.action;
    EXPECT_EQ(b.isEnabled(), r.enabled) << r.action;
  }
  // Disabled: clicks are ignored.
  b.SetAction(-1);
  Mouse(b, QEvent::MouseButtonPress, {10, 10});
  Mouse(b, QEvent::MouseButtonRelease, {10, 10});
  EXPECT_EQ(clicks, 0);
  b.SetAction(1);
  Mouse(b, QEvent::MouseButtonPress, {10, 10});
  EXPECT_TRUE(b.IsDown());
  Mouse(b, QEvent::MouseButtonRelease, {10, 10});
  EXPECT_FALSE(b.IsDown());
  EXPECT_EQ(clicks, 1);

  // Hide clears the caption (and the setting); RaiseColor shows it again.
  b.SetCaption("Marks");
  b.SetSettingVal("On");
  b.SetHide(true);
  EXPECT_FALSE(b.isVisible());
  EXPECT_EQ(b.Caption(), "");
  EXPECT_EQ(b.SettingVal(), "");
  b.SetRaiseColor(clSilver);
  EXPECT_TRUE(b.isVisible());

  // A two-word caption wider than the button splits at the blank.
  b.SetCaption("Boat Track");
  EXPECT_EQ(b.CaptionLines(), (std::vector<std::string>{"Boat Track"}));
  b.resize(50, 40);
  EXPECT_EQ(b.CaptionLines(), (std::vector<std::string>{"Boat", "Track"}));
  QImage two = hx::testing::GrabKept(b, "xqvbutton_two_lines");
  EXPECT_EQ(At(two, 0, 20), QColor(0, 0, 0));         // frame
  EXPECT_EQ(At(two, 1, 20), QColor(192, 192, 192));   // raised left edge
  EXPECT_EQ(At(two, 48, 20), QColor(0, 0, 0));        // dark right edge
  EXPECT_EQ(At(two, 4, 36), QColor(63, 63, 63));      // face
  b.resize(89, 40);
  b.SetCaption("Depth");
  b.SetSettingVal("25m");
  QImage setting = hx::testing::GrabKept(b, "xqvbutton_setting");
  EXPECT_EQ(At(setting, 44, 40 - 8), QColor(192, 192, 192));  // the silver setting box
  b.SetColor(clMaroon);
  Mouse(b, QEvent::MouseButtonPress, {10, 10});
  QImage pressed = hx::testing::GrabKept(b, "xqvbutton_pressed");
  EXPECT_EQ(At(pressed, 20, 1), QColor(0, 0, 0));     // the pressed look's top line
  EXPECT_EQ(At(pressed, 2, 20), QColor(128, 0, 0));   // no raised edge
  Leave(b);
  EXPECT_FALSE(b.IsDown());
}

TEST(TColorButton, ColoursHoverAndDisabled) {
  hx::testing::EnsureWidgetsApp();
  TColorButton b("Classes");
  b.resize(90, 28);
  b.SetBackColor(clNavy);
  b.SetForeColor(clWhite);
  b.SetHoverColor(clYellow);
  QImage normal = hx::testing::GrabKept(b, "colorbutton_normal");
  EXPECT_EQ(At(normal, 6, 6), QColor(0, 0, 128));
  Enter(b);
  QImage hover = hx::testing::GrabKept(b, "colorbutton_hover");
  EXPECT_EQ(At(hover, 6, 6), QColor(255, 255, 0));
  EXPECT_EQ(b.BackColor(), clYellow);
  Leave(b);
  EXPECT_EQ(b.BackColor(), clNavy);
  EXPECT_EQ(At(b.grab().toImage(), 6, 6), QColor(0, 0, 128));
  b.setEnabled(false);
  QImage disabled = hx::testing::GrabKept(b, "colorbutton_disabled");
  EXPECT_EQ(At(disabled, 6, 6), QColor(0, 0, 128));
  b.setEnabled(true);
  Mouse(b, QEvent::MouseButtonPress, {10, 10});
  QImage pressed = hx::testing::GrabKept(b, "colorbutton_pressed");
  EXPECT_EQ(At(pressed, 6, 6), QColor(0, 0, 128));
  Mouse(b, QEvent::MouseButtonRelease, {10, 10});
}

}  // namespace
