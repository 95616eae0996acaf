/*
 * Keeps a mutex-guarded set of the keys now down, filled and emptied by an application-wide event
 * filter and read by IsKeyDown.
 */
#include "platform/gui/KeyState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <mutex>
#include <set>

namespace hx {

namespace {

std::mutex g_mutex;
std::set<int> g_down;

class KeyStateFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      // Qt sends this before a key press, and a key taken by a shortcut may bring no KeyPress at
      // all; the set absorbs the double insert.
      case QEvent::ShortcutOverride: {
        const auto* k = static_cast<QKeyEvent*>(event);
        std::lock_guard lock(g_mutex);
        g_down.insert(k->key());
        break;
      }
      case QEvent::KeyRelease: {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Auto-repeat can send releases while the key is still held.
        if (!k->isAutoRepeat()) {
          std::lock_guard lock(g_mutex);
          g_down.erase(k->key());
        }
        break;
      }
      case QEvent::ApplicationDeactivate:
        // Called without the lock, since it takes g_mutex itself and std::mutex is not recursive.
        ReleaseAllKeys();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void InstallKeyStateTracker() {
  static KeyStateFilter* filter = nullptr;
  auto* app = QCoreApplication::instance();
  // Without an application nothing is recorded, so a later call can still install the filter.
  if (filter || !app) return;
  filter = new KeyStateFilter(app);
  app->installEventFilter(filter);
}

bool IsKeyDown(int key) {
  std::lock_guard lock(g_mutex);
  return g_down.count(key) != 0;
}

void ReleaseAllKeys() {
  std::lock_guard lock(g_mutex);
  g_down.clear();
}

}  // namespace hx
