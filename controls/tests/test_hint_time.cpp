// The application's hint time reaches every widget that did not choose its own.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QPushButton>
#include <memory>

#include "controls/HintTime.h"
#include "controls/tests/ControlsTestSupport.h"

namespace {

TEST(HintTime, WidgetsWithoutTheirOwnTimeTakeTheApplicationsWhenAHintIsAsked) {
  hx::testing::EnsureWidgetsApp();
  auto ask = [](QWidget& w) {
    QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&w, &e);
  };
  QPushButton plain("plain"), own("own");
  plain.setToolTip("Incoming GPS status");
  own.setToolTip("Database Server");
  own.setToolTipDuration(500);
  hx::SetApplicationHintDisplayTime(10000);
  // A widget made after the call is covered as well.
  auto later = std::make_unique<QPushButton>("later");
  later->setToolTip("VardeLog");
  for (QWidget* w : {static_cast<QWidget*>(&plain), static_cast<QWidget*>(&own), static_cast<QWidget*>(later.get())})
    ask(*w);
  EXPECT_EQ(plain.toolTipDuration(), 10000);
  EXPECT_EQ(later->toolTipDuration(), 10000);
  EXPECT_EQ(own.toolTipDuration(), 500);
  // A second call changes the time of widgets it gave a time before, not of those with their own.
  hx::SetApplicationHintDisplayTime(4000);
  ask(plain);
  ask(own);
  EXPECT_EQ(plain.toolTipDuration(), 4000);
  EXPECT_EQ(own.toolTipDuration(), 500);
  hx::SetApplicationHintDisplayTime(-1);
}

}  // namespace
