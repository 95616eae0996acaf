#pragma once
// A trail of marks left behind a moving object: a mark is laid wherever the
// followed object has moved far enough since the last one; marks older than
// the time limit, or beyond the vertex limit, are dropped. The marks face the
// camera, so the trail reads as a smoke ribbon from any side.
#include <deque>

#include "scenegraph/SceneObject.h"

namespace hx::sg {

class Trail : public SceneObject {
public:
    explicit Trail(const QString& name = {});

    struct Mark {
        QVector3D at; // absolute position
        double time = 0;
    };

    // The object the trail follows (not owned; the caller clears it before
    // the object goes).
    SceneObject* follow = nullptr;
    double timeLimit = 300;   // seconds a mark lives
    int vertexLimit = 300;    // marks kept at most
    float minDistance = 0.2f; // distance the object moves before a new mark
    float markWidth = 0.2f;   // side of a mark, scene units
    bool facingCamera = true;
    Colour colour{1, 1, 1, 1};
    void hashState(StateHash& h) const override;

    // Lays a mark when the object moved far enough and drops old ones; the
    // scene calls it every frame through onProgress.
    void update(double newTime);
    const std::deque<Mark>& marks() const { return marks_; }
    void clearMarks() { marks_.clear(); laid_ = false; }

    void render(RenderContext& ctx) override;
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }

private:
    std::deque<Mark> marks_;
    QVector3D lastLaid_;
    bool laid_ = false;
};

} // namespace hx::sg
