#pragma once
// The 3D view (a QOpenGLWidget in a compatibility context) and the
// off-screen viewer that renders a second camera into an image.
#include <QOpenGLWidget>
#include <functional>
#include <memory>

#include "scenegraph/Scene.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QSurface;

namespace hx::sg {

// Sets the default surface format (compatibility profile, depth buffer,
// samples) and shared contexts. Call before the application object exists.
void setDefaultGLFormat(int samples = 0);

class SceneViewer : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit SceneViewer(QWidget* parent = nullptr);
    ~SceneViewer() override;

    Scene* scene = nullptr;
    Camera* camera = nullptr;
    QVector4D background{0, 0, 0, 1};
    // Called inside the paint with the context current.
    std::function<void(SceneViewer&)> beforeRender;
    std::function<void(SceneViewer&)> afterRender;

    // Drawing on change. After each pass of the frame loop the cadencer asks
    // for a paint only when the key of what the view shows moved (the
    // scene's fingerprint, the camera, the background), a frame was
    // requested, or every pass is forced (movies, frame-rate figures, tests).
    // A hidden or minimised view is not painted; Qt paints resizes and
    // exposes itself.
    bool forceEveryPass = false;
    void requestFrame() { frameRequested_ = true; }
    uint64_t stateKey() const;
    // Asks for a paint when one is due; returns whether it asked.
    bool updateIfChanged();
    // Paints asked for by updateIfChanged.
    long long framesAsked() const { return asked_; }

    // Multisampling (0 or 1: none); takes effect before the widget is shown.
    void setMultisampling(int samples);
    const RenderStats& lastStats() const { return stats_; }
    long long framesRendered() const { return frames_; }
    // The last frame as an image (renders one when needed).
    QImage frameToImage();
    QSize viewportSize() const;
    Scene::Pick pick(const QPointF& pixel, float lineTolerance = 3) const;
    // Texture units of the context (1 before the first paint).
    int textureUnits() const { return textureUnits_; }
    QString rendererName() const { return renderer_; }
    QString glVersion() const { return version_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int, int) override {}

private:
    RenderStats stats_;
    long long frames_ = 0;
    long long asked_ = 0;
    uint64_t askedKey_ = 0;
    bool frameRequested_ = true;
    int textureUnits_ = 1;
    QString renderer_, version_;
};

// Renders a scene for a camera into an off-screen framebuffer of its own
// context (shared with the application's contexts).
class MemoryViewer {
public:
    MemoryViewer(int width, int height, int samples = 0);
    ~MemoryViewer();
    bool isValid() const { return valid_; }
    QSize size() const { return size_; }
    int samples() const { return samples_; }
    QVector4D background{0, 0, 0, 1};
    // Renders and returns the picture (null when no context could be made).
    QImage render(Scene& scene, Camera& camera, RenderStats* stats = nullptr);
    // Renders and waits for the card to finish, without reading the picture
    // back (for timing); false when no context could be made.
    bool draw(Scene& scene, Camera& camera, RenderStats* stats = nullptr);
    // Runs work with this viewer's context current (for GL set-up in tests and tools).
    void withContext(const std::function<void()>& work);
    const QImage& lastImage() const { return image_; }
    // Puts the last picture into a texture (the picture-in-picture view).
    void copyToTexture(Texture& texture) const { texture.setImage(image_); }

private:
    bool makeCurrent();
    void doneCurrent();
    QSize size_;
    int samples_ = 0;
    bool valid_ = false;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_, resolve_;
    QOpenGLContext* prevContext_ = nullptr;
    QSurface* prevSurface_ = nullptr;
    QImage image_;
};

} // namespace hx::sg
