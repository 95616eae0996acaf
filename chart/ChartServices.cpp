/*
 * Builds the chart window's menu bar on demand, gives the context its default clocks, and answers
 * for the follow box and the current camera. The box and the viewer are pointers set from
 * elsewhere, so both are tested for null at each use.
 */
#include "chart/ChartServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

#include "chart/ChartContext.h"
#include "foundation/DateTime.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

QMenu* TChartMenus::TopMenu(const QString& caption) {
  if (!bar_) {
    bar_ = new QMenuBar(ctx_->Window);
    bar_->setObjectName("MainMenu1");
    // The system's colours, not the black of the form around the 3D view.
    QPalette p = bar_->palette();
    const QPalette app = QApplication::palette();
    for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
      p.setColor(role, app.color(role));
    bar_->setPalette(p);
    bar_->setAutoFillBackground(true);
    if (auto* outer = qobject_cast<QVBoxLayout*>(ctx_->Window->layout())) outer->setMenuBar(bar_);
  }
  // Menus are matched by their exact caption, so areas asking for the same one share it.
  for (QAction* a : bar_->actions())
    if (a->menu() && a->text() == caption) return a->menu();
  return bar_->addMenu(caption);
}

TChartClock::TChartClock()
    : Seconds([] {
        // A steady clock never jumps when the system time is changed, so differences stay valid.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      }),
      LocalNow([] { return hx::Now(); }) {}

bool TFollowBoat::FollowingBoat() const { return Box && Box->isChecked(); }

void TFollowBoat::SetFollowBoatQuietly(bool on) {
  if (!Box) return;
  // Blocks the box's signals until the function returns, so no connected handler runs.
  const QSignalBlocker quiet(Box);
  Box->setChecked(on);
}

sg::Camera* TChartContext::CurrentCamera() const { return Viewer ? Viewer->camera : nullptr; }

}  // namespace hx::chart
