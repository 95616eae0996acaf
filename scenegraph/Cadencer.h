#pragma once
// The scene clock: drives the frame loop from the Qt event loop, at most a
// given rate (60 a second by default), never re-entered.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace hx::sg {

class Scene;

class Cadencer : public QObject {
    Q_OBJECT
public:
    explicit Cadencer(QObject* parent = nullptr);
    Scene* scene = nullptr;          // its objects get progress calls
    QWidget* viewer = nullptr;       // repainted after a progress (a scene viewer: when its view changed)
    double minDeltaTime = 1.0 / 60.0;
    // The frame handler (deltaTime, newTime in seconds).
    std::function<void(double, double)> onProgress;
    // Clock in seconds; tests give their own.
    std::function<double()> clock;

    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    double currentTime() const { return lastTime_; }
    long long progressCount() const { return count_; }
    // One step: runs the frame when at least minDeltaTime has passed since
    // the last one; returns whether it ran.
    bool tick();

signals:
    void progress(double deltaTime, double newTime);

private:
    void schedule();
    QTimer timer_;
    QElapsedTimer elapsed_;
    bool enabled_ = false;
    bool inProgress_ = false;
    bool started_ = false;
    double lastTime_ = 0;
    long long count_ = 0;
};

} // namespace hx::sg
