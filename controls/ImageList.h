#pragma once
// TImageList: a list of same-sized images that buttons draw from; whoever
// uses it registers a change link and hears every change.
#include <QImage>
#include <QObject>
#include <functional>
#include <map>
#include <vector>

namespace hx {

class TImageList : public QObject {
 public:
  TImageList(int width, int height, QObject* parent = nullptr);
  ~TImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  // Images are kept as ARGB of the list's size (scaled when they differ).
  int Add(const QImage& image);
  void Replace(int index, const QImage& image);
  void Clear();
  QImage Image(int index) const;  // null outside the list

  // Change links: fn runs after every change; Unregister before the owner goes.
  int RegisterChanges(std::function<void()> fn);
  void UnregisterChanges(int link);
  // Called when the list is destroyed, so users forget it.
  int RegisterDestroyed(std::function<void()> fn);

 private:
  void Changed();
  int width_, height_;
  std::vector<QImage> images_;
  std::map<int, std::function<void()>> links_;
  std::map<int, std::function<void()>> gone_;
  int next_ = 1;
};

}  // namespace hx
