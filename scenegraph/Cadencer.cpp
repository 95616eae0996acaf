/*
 * Runs the frame loop on a single-shot timer that is armed again after each timeout. A tick passes
 * the step time to the scene, the handler and the signal in that order, and repaints last so the
 * picture shows their changes. The first tick reports a step of 0.
 */
#include "scenegraph/Cadencer.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/gui/GuardedWait.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Viewer.h"

namespace hx::sg {

Cadencer::Cadencer(QObject* parent) : QObject(parent) {
    elapsed_.start();
    clock = [this] { return double(elapsed_.nsecsElapsed()) * 1e-9; };
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        tick();
        schedule();
    });
}

void Cadencer::setEnabled(bool on) {
    enabled_ = on;
    if (on)
        schedule();
    else
        timer_.stop();
}

void Cadencer::schedule() {
    if (!enabled_)
        return;
    const double wait = started_ ? lastTime_ + minDeltaTime - clock() : 0;
    // Rounded up to whole milliseconds: a wait of 10.2 ms becomes 11, since waking early would
    // make tick refuse the frame.
    timer_.start(std::max(0, int(std::ceil(wait * 1000))));
}

bool Cadencer::tick() {
    // A handler that runs its own event loop could get here again through the timer.
    if (inProgress_)
        return false;
    const double now = clock();
    if (started_ && now - lastTime_ < minDeltaTime)
        return false;
    const double delta = started_ ? now - lastTime_ : 0;
    started_ = true;
    lastTime_ = now;
    inProgress_ = true;
    const hx::NoWaitZone noWait; // the frame loop never waits
    ++count_;
    if (scene)
        scene->progress(delta, now);
    if (onProgress)
        onProgress(delta, now);
    emit progress(delta, now);
    if (auto* sv = qobject_cast<SceneViewer*>(viewer))
        sv->updateIfChanged(); // drawn only when what it shows changed
    else if (viewer)
        viewer->update();
    inProgress_ = false;
    return true;
}

} // namespace hx::sg
