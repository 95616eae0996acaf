// The information panel drawn by the scene graph under a real X display.
#include <gtest/gtest.h>

#include <QImage>

#include "scene/GLKVXMenu.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Text.h"
#include "scenegraph/tests/GLTestApp.h"

namespace hx::scene {
namespace {

using sg::testing::glApp;
using sg::testing::shotPath;

TEST(InfoPanelGL, DrawnInTheTopRightCorner) {
  glApp();
  sg::MemoryViewer mv(800, 600);
  ASSERT_TRUE(mv.isValid());
  mv.background = {0.1f, 0.3f, 0.5f, 1};
  sg::Scene scene;
  auto* cam = scene.root().addNew<sg::Camera>();
  cam->setPosition(0, 0, 10);
  sg::BitmapFont text(QFont("Arial", 10)), title(QFont("Arial", 8));
  auto* p = scene.root().addNew<TGLKVXMenu>("info");
  p->SetFont(&text);
  p->SetFontTitle(&title);
  p->SetSpacing(8);
  p->SetTitleWidth(148);
  p->BackColor = {1, 1, 1, 0.6f};
  p->InactiveColor = {0, 0, 0, 1};
  p->Rows[1].Value = "41 12.345 S";
  p->Rows[2].Value = "174 18.200 E";
  p->Rows[4].Value = "23.4 m";
  p->Rows[5].Value = "22.9 m";
  p->Rows[6].Value = "1.2 m";
  p->Rows[7].Value = "271";
  p->Rows[10].Value = "265";
  const TKVXMenuLayout l = p->Layout(800);
  QImage img = mv.render(scene, *cam);
  ASSERT_FALSE(img.isNull());
  img.save(shotPath("InfoPanel"));
  // The panel's background lightens its corner; left of it the scene stays.
  const QColor inside = img.pixelColor(l.Left() + 3, l.Top() + 3);
  const QColor outside = img.pixelColor(l.Left() - 10, l.Top() + 3);
  EXPECT_GT(inside.red(), 120);
  EXPECT_LT(outside.red(), 40);
  // Dark text inside the panel.
  int dark = 0;
  for (int y = l.Top(); y < l.Bottom(); ++y)
    for (int x = l.Left(); x < l.Right(); ++x)
      if (img.pixelColor(x, y).lightness() < 60) ++dark;
  EXPECT_GT(dark, 100);
  // Hidden: nothing drawn.
  p->IsVisible = false;
  QImage none = mv.render(scene, *cam);
  EXPECT_LT(none.pixelColor(l.Left() + 3, l.Top() + 3).red(), 40);
}

}  // namespace
}  // namespace hx::scene
