#pragma once
// A timer of the chart window under its design name (tests find it by name),
// stopped until its area starts it.
#include <QTimer>

namespace hx::chart {

inline QTimer* NamedTimer(QObject* owner, const char* name, int interval) {
  auto* t = new QTimer(owner);
  t->setObjectName(name);
  t->setInterval(interval);
  return t;
}

}  // namespace hx::chart
