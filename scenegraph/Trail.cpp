#include "scenegraph/Trail.h"

#include <algorithm>

#include "scenegraph/GLInc.h"
#include "scenegraph/Scene.h"

namespace hx::sg {

Trail::Trail(const QString& name) : SceneObject(name) {
    pickable = false;
    onProgress = [](SceneObject& o, double, double newTime) { static_cast<Trail&>(o).update(newTime); };
}

void Trail::update(double newTime) {
    while (!marks_.empty() && newTime - marks_.front().time > timeLimit)
        marks_.pop_front();
    if (!follow)
        return;
    // Measured from the last mark laid, so an object lying still lays no
    // more marks once the old ones have aged away.
    const QVector3D at = follow->absolutePosition();
    if (!laid_ || (at - lastLaid_).length() >= minDistance) {
        marks_.push_back({at, newTime});
        lastLaid_ = at;
        laid_ = true;
    }
    while (int(marks_.size()) > std::max(0, vertexLimit))
        marks_.pop_front();
}

void Trail::render(RenderContext& ctx) {
    if (marks_.empty())
        return;
    // Marks are kept in absolute coordinates; the frame on the stack is ours.
    const QMatrix4x4 toLocal = ctx.modelMatrix.inverted();
    QVector3D right(1, 0, 0), up(0, 1, 0);
    if (facingCamera) {
        // The view's right and up axes, taken back into the trail's frame.
        const QMatrix4x4 mv = ctx.view * ctx.modelMatrix;
        right = mv.row(0).toVector3D().normalized();
        up = mv.row(1).toVector3D().normalized();
    }
    const float h = markWidth / 2;
    const QVector3D r = right * h, u = up * h;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    const double newest = marks_.back().time;
    for (const Mark& m : marks_) {
        // Older smoke thins out.
        const double age = timeLimit > 0 ? (newest - m.time) / timeLimit : 0;
        glColor4f(colour.x(), colour.y(), colour.z(), colour.w() * float(1.0 - 0.8 * age));
        const QVector3D c = toLocal.map(m.at);
        for (const QVector3D& v : {c - r - u, c + r - u, c + r + u, c - r + u})
            glVertex3f(v.x(), v.y(), v.z());
    }
    glEnd();
    glPopAttrib();
    ctx.stats.triangles += 2 * static_cast<long long>(marks_.size());
}

} // namespace hx::sg

namespace hx::sg {

// Marks are only laid at the end and dropped at the front.
void Trail::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(static_cast<const void*>(follow)), h.add(markWidth), h.add(facingCamera), h.add(colour);
    h.add(uint64_t(marks_.size()));
    if (!marks_.empty()) {
        h.add(marks_.front().at), h.add(marks_.front().time);
        h.add(marks_.back().at), h.add(marks_.back().time);
    }
}

} // namespace hx::sg
