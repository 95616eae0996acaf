/*
 * Keeps images as ARGB at one fixed size and runs the change callbacks after each Add, Clear or
 * in-range Replace. Change and destruction callbacks draw their numbers from one counter, so
 * UnregisterChanges can erase a number from both maps without touching another user's entry.
 */
#include "controls/ImageList.h"

namespace hx {

TImageList::TImageList(int width, int height, QObject* parent) : QObject(parent), width_(width), height_(height) {}

TImageList::~TImageList() {
  // Moved out first, so a callback that calls UnregisterChanges does not erase from the map being
  // walked.
  auto gone = std::move(gone_);
  for (auto& [id, fn] : gone) fn();
}

int TImageList::Add(const QImage& image) {
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  // Scaling ignores the aspect ratio: a 32 x 16 image in a 16 x 16 list is squeezed to half its
  // width.
  if (img.size() != QSize(width_, height_)) img = img.scaled(width_, height_);
  images_.push_back(img);
  Changed();
  return Count() - 1;
}

void TImageList::Replace(int index, const QImage& image) {
  if (index < 0 || index >= Count()) return;
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  if (img.size() != QSize(width_, height_)) img = img.scaled(width_, height_);
  images_[static_cast<size_t>(index)] = img;
  Changed();
}

void TImageList::Clear() {
  images_.clear();
  Changed();
}

QImage TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[static_cast<size_t>(index)];
}

int TImageList::RegisterChanges(std::function<void()> fn) {
  links_[next_] = std::move(fn);
  return next_++;
}

void TImageList::UnregisterChanges(int link) {
  links_.erase(link);
  gone_.erase(link);
}

int TImageList::RegisterDestroyed(std::function<void()> fn) {
  gone_[next_] = std::move(fn);
  return next_++;
}

void TImageList::Changed() {
  auto links = links_;  // a link may unregister itself
  for (auto& [id, fn] : links) fn();
}

}  // namespace hx
