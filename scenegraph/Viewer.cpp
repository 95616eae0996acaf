/*
 * Draws a scene through a camera, either on screen in a widget or off screen into a framebuffer
 * that can be read back as an image. The widget hashes what it would show and asks Qt for a paint
 * only when that key moves or a frame is requested or forced; Qt later calls paintGL, which draws
 * between two hooks. The off-screen viewer borrows the thread's current context for each call and
 * hands back the one that was current before. It builds on the default format and the shared
 * global context, so setDefaultGLFormat has to come first.
 */
#include "scenegraph/Viewer.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include "platform/gui/GuardedWait.h"
#include "scenegraph/GLInc.h"
#include "scenegraph/StateHash.h"

namespace hx::sg {

void setDefaultGLFormat(int samples) {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    f.setAlphaBufferSize(8);
    if (samples > 1)
        f.setSamples(samples);
    QSurfaceFormat::setDefaultFormat(f);
    // Qt acts on this attribute while the application object is constructed. Without it there is
    // no global share context for MemoryViewer to join.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

SceneViewer::SceneViewer(QWidget* parent) : QOpenGLWidget(parent) {}

SceneViewer::~SceneViewer() = default;

void SceneViewer::setMultisampling(int samples) {
    QSurfaceFormat f = format();
    f.setSamples(samples > 1 ? samples : 0);
    setFormat(f);
}

void SceneViewer::initializeGL() {
    // Starts at 1 because glGetIntegerv leaves the variable untouched when the query fails.
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    textureUnits_ = units;
    renderer_ = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    version_ = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

uint64_t SceneViewer::stateKey() const {
    StateHash h;
    h.add(scene ? scene->fingerprint() : 0);
    // The camera's address is part of the key, so switching between two cameras with equal
    // settings also counts as a change. What the hooks draw is not in the key; such changes need
    // requestFrame().
    h.add(static_cast<const void*>(camera));
    if (camera) {
        // its frame and its target's, wherever they hang in the tree
        camera->hashState(h);
        h.add(camera->absolutePosition());
        h.add(camera->absoluteDirection());
        h.add(camera->absoluteUp());
        if (camera->target)
            h.add(camera->target->absolutePosition());
    }
    h.add(background);
    h.add(format().samples());
    return h.value();
}

bool SceneViewer::updateIfChanged() {
    // Leaves before the key and the request flag are touched, so a frame requested while the view
    // is hidden is still due once it shows again.
    if (!isVisible() || (window() && window()->isMinimized()))
        return false;
    const uint64_t key = stateKey();
    if (!forceEveryPass && !frameRequested_ && key == askedKey_)
        return false;
    // Records the key at the moment of asking, not of painting. Qt may merge several update()
    // calls into one paint, so framesAsked() can run ahead of framesRendered().
    askedKey_ = key;
    frameRequested_ = false;
    ++asked_;
    update();
    return true;
}

// Widget sizes are in logical pixels, GL works in device pixels: 400 x 300 at a ratio of 2 gives
// 800 x 600.
QSize SceneViewer::viewportSize() const { return size() * devicePixelRatio(); }

void SceneViewer::paintGL() {
    // drawing never waits for anything (a wait here would paint inside a paint)
    const hx::NoWaitZone noWait;
    if (beforeRender)
        beforeRender(*this);
    if (scene && camera) {
        if (format().samples() > 1)
            glEnable(GL_MULTISAMPLE);
        scene->render(*camera, viewportSize(), background, &stats_);
    } else {
        glClearColor(background.x(), background.y(), background.z(), background.w());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Counted before the hook, so afterRender already sees the frame just drawn in
    // framesRendered().
    ++frames_;
    if (afterRender)
        afterRender(*this);
}

QImage SceneViewer::frameToImage() { return grabFramebuffer(); }

Scene::Pick SceneViewer::pick(const QPointF& pixel, float tol) const {
    if (!scene || !camera)
        return {};
    return scene->pick(*camera, viewportSize(), pixel * devicePixelRatio(), tol);
}

// Any early return leaves valid_ false, and draw() and render() then refuse to work.
MemoryViewer::MemoryViewer(int width, int height, int samples) : size_(width, height), samples_(samples) {
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(QSurfaceFormat::defaultFormat());
    surface_->create();
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(QSurfaceFormat::defaultFormat());
    context_->setShareContext(QOpenGLContext::globalShareContext());
    if (!context_->create() || !makeCurrent())
        return;
    QOpenGLFramebufferObjectFormat f;
    f.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    if (samples > 1) {
        f.setSamples(samples);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(size_, f);
        if (!fbo_->isValid())
            fbo_.reset();
    }
    if (!fbo_) {
        // one sample where multisampled buffers are refused
        samples_ = 0;
        f.setSamples(0);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(size_, f);
    } else {
        // The driver may grant another sample count than the one asked for, so the real one is
        // read back. The second buffer has one sample per pixel; render() resolves into it before
        // reading the picture.
        samples_ = fbo_->format().samples();
        resolve_ = std::make_unique<QOpenGLFramebufferObject>(size_);
    }
    valid_ = fbo_->isValid();
    doneCurrent();
}

MemoryViewer::~MemoryViewer() {
    // The framebuffers are freed by hand here because their GL objects need this context to be
    // current.
    if (context_ && context_->isValid() && makeCurrent()) {
        fbo_.reset();
        resolve_.reset();
        doneCurrent();
    }
}

// Remembers what was current so that doneCurrent() can restore it. There is one slot for this, so
// each successful call needs its doneCurrent() before the next; nested pairs would lose the outer
// context.
bool MemoryViewer::makeCurrent() {
    prevContext_ = QOpenGLContext::currentContext();
    prevSurface_ = prevContext_ ? prevContext_->surface() : nullptr;
    return context_->makeCurrent(surface_.get());
}

void MemoryViewer::doneCurrent() {
    if (prevContext_ && prevSurface_ && prevContext_ != context_.get())
        prevContext_->makeCurrent(prevSurface_);
    else
        context_->doneCurrent();
    prevContext_ = nullptr;
    prevSurface_ = nullptr;
}

void MemoryViewer::withContext(const std::function<void()>& work) {
    if (!context_ || !context_->isValid() || !makeCurrent())
        return;
    work();
    doneCurrent();
}

bool MemoryViewer::draw(Scene& scene, Camera& camera, RenderStats* stats) {
    if (!valid_ || !makeCurrent())
        return false;
    const hx::NoWaitZone noWait;
    fbo_->bind();
    if (samples_ > 1)
        glEnable(GL_MULTISAMPLE);
    scene.render(camera, size_, background, stats);
    // Blocks until the card has finished, so a timer around draw() covers the drawing itself. In
    // render() a flush is enough, since reading the pixels waits anyway.
    glFinish();
    fbo_->release();
    doneCurrent();
    return true;
}

QImage MemoryViewer::render(Scene& scene, Camera& camera, RenderStats* stats) {
    if (!valid_ || !makeCurrent())
        return {};
    const hx::NoWaitZone noWait;
    fbo_->bind();
    if (samples_ > 1)
        glEnable(GL_MULTISAMPLE);
    scene.render(camera, size_, background, stats);
    glFlush();
    fbo_->release();
    if (resolve_) {
        QOpenGLFramebufferObject::blitFramebuffer(resolve_.get(), fbo_.get());
        // Kept for lastImage() and copyToTexture(). A render that fails returns a null image but
        // leaves the previous picture here.
        image_ = resolve_->toImage();
    } else {
        image_ = fbo_->toImage();
    }
    doneCurrent();
    return image_;
}

} // namespace hx::sg
