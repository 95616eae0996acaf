#include "controls/HintTime.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace hx {

namespace {

// Qt has no application-wide hint time, only a per-widget one: give it to
// each widget as its first hint is asked for, so widgets made later are
// covered too.
class HintTimeFilter : public QObject {
 public:
  explicit HintTimeFilter(QObject* parent) : QObject(parent) {}
  int msec = -1;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->toolTipDuration() < 0 || w->property(kMarker).toBool()) {
        w->setToolTipDuration(msec);
        w->setProperty(kMarker, true);
      }
    }
    return false;
  }
  static constexpr const char* kMarker = "hxApplicationHintTime";
};

}  // namespace

void SetApplicationHintDisplayTime(int msec) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  // One filter per application object; it goes with the application.
  static QPointer<HintTimeFilter> filter;
  if (!filter || filter->parent() != app) {
    filter = new HintTimeFilter(app);
    app->installEventFilter(filter);
  }
  filter->msec = msec;
}

}  // namespace hx
