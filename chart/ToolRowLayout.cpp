#include "chart/ToolRowLayout.h"

#include <QSpacerItem>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace hx::chart {

namespace {

// Controls that wrap together: a control marked so goes to the next row
// with the one before it (not across a spacing or a stretch).
constexpr const char* kKeepWithPrevious = "hxKeepWithPrevious";

// A run of controls that stays on one row, with the gap and the stretches
// that come before it.
struct Unit {
  std::vector<QLayoutItem*> items;
  std::vector<int> offsets;  // from the unit's left edge
  std::vector<int> widths;
  int width = 0;
  int height = 0;
  int leadGap = 0;       // fixed spacing before the unit
  int stretchBefore = 0;
};

struct Content {
  std::vector<Unit> units;
  int trailingStretch = 0;
};

// What the row holds, hidden controls left out. Controls keep their natural
// width: the row wraps instead of squeezing them.
Content Units(const QLayout& layout, int gap) {
  Content c;
  int pendingGap = 0, pendingStretch = 0;
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* it = layout.itemAt(i);
    if (!it) continue;
    if (QSpacerItem* s = it->spacerItem()) {
      if (s->expandingDirections() & Qt::Horizontal)
        ++pendingStretch;
      else
        pendingGap += s->sizeHint().width();
      continue;
    }
    if (it->isEmpty()) continue;
    const QSize hint = it->sizeHint().expandedTo(it->minimumSize()).boundedTo(it->maximumSize());
    const bool keep = it->widget() && it->widget()->property(kKeepWithPrevious).toBool();
    if (keep && !c.units.empty() && pendingStretch == 0 && pendingGap == 0) {
      Unit& u = c.units.back();
      const int at = u.width + gap + pendingGap;
      u.items.push_back(it);
      u.offsets.push_back(at);
      u.widths.push_back(hint.width());
      u.width = at + hint.width();
      u.height = std::max(u.height, hint.height());
    } else {
      Unit u;
      u.items = {it};
      u.offsets = {0};
      u.widths = {hint.width()};
      u.width = hint.width();
      u.height = hint.height();
      u.leadGap = pendingGap;
      u.stretchBefore = pendingStretch;
      c.units.push_back(std::move(u));
    }
    pendingGap = pendingStretch = 0;
  }
  c.trailingStretch = pendingStretch;
  return c;
}

}  // namespace

void ToolRowLayout::keepWithPrevious(QWidget* w) {
  if (w) w->setProperty(kKeepWithPrevious, true);
}

int ToolRowLayout::flow(const QRect& r, bool apply, int* rowCount) const {
  int left, top, right, bottom;
  getContentsMargins(&left, &top, &right, &bottom);
  const QRect area = r.adjusted(left, top, -right, -bottom);
  const int gap = std::max(0, spacing());
  const Content content = Units(*this, gap);

  struct Placed {
    const Unit* unit;
    int x;
    int stretches;  // stretches before it in its row
  };
  std::vector<Placed> row;
  int x = 0, rowHeight = 0, y = area.y(), rows = 0, stretches = 0;
  auto finishRow = [&](int trailing) {
    if (row.empty()) return;
    ++rows;
    if (apply) {
      // Free room goes to the row's stretches, so what follows one keeps to
      // the right-hand end, as in a single row.
      const int room = std::max(0, area.width() - x);
      const int total = stretches + trailing;
      for (const Placed& p : row) {
        const int shift = total > 0 ? room * p.stretches / total : 0;
        for (size_t i = 0; i < p.unit->items.size(); ++i) {
          const int w = std::min(p.unit->widths[i], area.width());
          p.unit->items[i]->setGeometry(QRect(area.x() + p.x + shift + p.unit->offsets[i], y, w, rowHeight));
        }
      }
    }
    y += rowHeight + gap;
    row.clear();
    x = rowHeight = stretches = 0;
  };
  for (const Unit& u : content.units) {
    int at = row.empty() ? 0 : x + gap + u.leadGap;
    if (!row.empty() && at + u.width > area.width()) {
      finishRow(0);
      at = 0;
    }
    stretches += u.stretchBefore;
    row.push_back({&u, at, stretches});
    x = at + u.width;
    rowHeight = std::max(rowHeight, u.height);
  }
  finishRow(content.trailingStretch);
  if (rowCount) *rowCount = rows;
  const int used = rows == 0 ? 0 : y - gap - area.y();
  return used + top + bottom;
}

void ToolRowLayout::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  flow(r, true);
}

int ToolRowLayout::heightForWidth(int width) const { return flow(QRect(0, 0, width, 0), false); }

int ToolRowLayout::rowsForWidth(int width) const {
  int rows = 0;
  flow(QRect(0, 0, width, 0), false, &rows);
  return rows;
}

QSize ToolRowLayout::sizeHint() const {
  int left, top, right, bottom;
  getContentsMargins(&left, &top, &right, &bottom);
  const int gap = std::max(0, spacing());
  int w = 0, h = 0;
  bool first = true;
  for (const Unit& u : Units(*this, gap).units) {
    w += (first ? 0 : gap + u.leadGap) + u.width;
    h = std::max(h, u.height);
    first = false;
  }
  return {w + left + right, h + top + bottom};
}

QSize ToolRowLayout::minimumSize() const {
  // As narrow as the widest run of controls that stays together.
  int left, top, right, bottom;
  getContentsMargins(&left, &top, &right, &bottom);
  int w = 0, h = 0;
  for (const Unit& u : Units(*this, std::max(0, spacing())).units) {
    w = std::max(w, u.width);
    h = std::max(h, u.height);
  }
  return {w + left + right, h + top + bottom};
}

}  // namespace hx::chart
