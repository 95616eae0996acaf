// The chart window's wrapping tool row, offscreen: groups that wrap
// together, the stretch that keeps the last control at the right-hand end,
// hidden controls that take no room, and the height a narrow bar needs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "chart/ToolRowLayout.h"

using hx::chart::ToolRowLayout;

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "chart_tool_row_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A bar of fixed-size controls: a, b, a gap, a group g1 g2 g3 that stays
// together, c, then a stretch and the version at the end.
struct Bar {
  std::unique_ptr<QWidget> bar = std::make_unique<QWidget>();
  ToolRowLayout* row = new ToolRowLayout(bar.get());
  QWidget *a, *b, *g1, *g2, *g3, *c, *hidden, *version;

  QWidget* Control(const char* name, int width) {
    auto* w = new QPushButton(name, bar.get());
    w->setObjectName(name);
    w->setFixedSize(width, 20);
    return w;
  }
  Bar() {
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    a = Control("a", 100);
    b = Control("b", 100);
    g1 = Control("g1", 60);
    g2 = Control("g2", 60);
    g3 = Control("g3", 60);
    c = Control("c", 80);
    hidden = Control("hidden", 500);
    version = Control("version", 50);
    for (QWidget* w : {a, b}) row->addWidget(w);
    row->addSpacing(12);
    for (QWidget* w : {g1, g2, g3}) row->addWidget(w);
    ToolRowLayout::keepWithPrevious(g2);
    ToolRowLayout::keepWithPrevious(g3);
    row->addWidget(c);
    row->addWidget(hidden);
    hidden->hide();
    row->addStretch(1);
    row->addWidget(version);
  }
  void Width(int w) {
    bar->resize(w, row->heightForWidth(w));
    row->setGeometry(QRect(0, 0, w, bar->height()));
  }
};

}  // namespace

TEST(ToolRow, WrapsByGroupsAndKeepsTheEndControlRight) {
  EnsureApp();
  Bar bar;
  // One row: 100+4+100 +4+12 +60+4+60+4+60 +4+80 +4+50 = 546.
  EXPECT_EQ(bar.row->sizeHint(), QSize(546, 20));
  EXPECT_EQ(bar.row->minimumSize(), QSize(188, 20));  // the group is the widest piece
  struct Case {
    int width;
    int rows;
    int groupRow;    // row of g1, g2 and g3
    int versionRow;
  } cases[] = {{800, 1, 0, 0}, {546, 1, 0, 0}, {545, 2, 0, 1}, {400, 2, 1, 1}, {250, 3, 1, 2}, {188, 4, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    bar.Width(c.width);
    EXPECT_EQ(bar.row->rowsForWidth(c.width), c.rows);
    EXPECT_EQ(bar.row->heightForWidth(c.width), c.rows * 20 + (c.rows - 1) * 4);
    for (QWidget* g : {bar.g1, bar.g2, bar.g3}) EXPECT_EQ(g->y(), c.groupRow * 24) << g->objectName().toStdString();
    EXPECT_LT(bar.g1->x(), bar.g2->x());
    EXPECT_LT(bar.g2->x(), bar.g3->x());
    EXPECT_EQ(bar.version->y(), c.versionRow * 24);
    EXPECT_EQ(bar.version->geometry().right(), c.width - 1) << "the stretch keeps it at the end";
    // Nothing squeezed, nothing out of the bar, nothing over anything else.
    const std::vector<QWidget*> shown{bar.a, bar.b, bar.g1, bar.g2, bar.g3, bar.c, bar.version};
    for (QWidget* w : shown) {
      EXPECT_EQ(w->width(), w->minimumWidth()) << w->objectName().toStdString();
      EXPECT_TRUE(QRect(0, 0, c.width, bar.bar->height()).contains(w->geometry())) << w->objectName().toStdString();
      for (QWidget* o : shown)
        if (o != w) EXPECT_FALSE(w->geometry().intersects(o->geometry()));
    }
  }
  // A control shown later takes its room, and the row wraps for it.
  bar.hidden->show();
  bar.Width(800);
  EXPECT_EQ(bar.row->rowsForWidth(800), 2);
  EXPECT_EQ(bar.hidden->width(), 500);
}
