/*
 * Generates the triangles of the solid and flat shapes, and draws and picks lines and sprites
 * without a mesh. Each buildMesh() receives an emptied mesh from SceneObject::mesh() and appends
 * to it through the quad, tube and disc helpers; the result is kept until structureChanged().
 * Lines and Sprite instead read their fields at each render() and have their own hit tests, in
 * screen space for lines and against a disc for sprites. The hashState() overrides add each
 * shape's fields after the base ones, so that a change in what is drawn reaches the key of the
 * frame.
 */
#include "scenegraph/Shapes.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

#include "scenegraph/GLInc.h"
#include "scenegraph/Scene.h"

namespace hx::sg {

namespace {

void addQuad(Mesh& m, const QVector3D& a, const QVector3D& b, const QVector3D& c, const QVector3D& d,
             const QVector3D& n, float s0 = 0, float t0 = 0, float s1 = 1, float t1 = 1) {
    // The corners must run counter-clockwise as seen from the side n points to. Mesh::rayCast()
    // takes its normal from the corner order, so a reversed quad would report a hit normal
    // opposite to the one used for lighting.
    const unsigned base = unsigned(m.positions.size());
    m.addVertex(a, n, s0, t0);
    m.addVertex(b, n, s1, t0);
    m.addVertex(c, n, s1, t1);
    m.addVertex(d, n, s0, t1);
    m.addTriangle(base, base + 1, base + 2);
    m.addTriangle(base, base + 2, base + 3);
}

// A tube section between two rings around an axis (y from y0 to y1 along axis frame).
void addFrustumSide(Mesh& m, const QVector3D& c0, const QVector3D& c1, float r0, float r1, const QVector3D& u,
                    const QVector3D& v, int slices) {
    // u, v and the axis must be right-handed (u x v along c1 - c0) for the triangles to face
    // outwards. As an example of the slant, r0 = 1, r1 = 0 and length 1 give a normal of radial +
    // axis, leaning 45 degrees.
    const QVector3D axis = c1 - c0;
    const float len = axis.length();
    const unsigned base = unsigned(m.positions.size());
    // The last pair of vertices repeats the first in place but has s = 1 instead of 0. Sharing
    // them would squeeze the whole texture backwards into the final slice.
    for (int i = 0; i <= slices; ++i) {
        const float a = 2 * float(M_PI) * float(i) / float(slices);
        const QVector3D radial = u * std::cos(a) + v * std::sin(a);
        // slant normal: radial tilted by the change of radius along the axis
        QVector3D n = radial * len + axis.normalized() * (r0 - r1);
        n.normalize();
        m.addVertex(c0 + radial * r0, n, float(i) / float(slices), 0);
        m.addVertex(c1 + radial * r1, n, float(i) / float(slices), 1);
    }
    for (int i = 0; i < slices; ++i) {
        // Even offsets lie on the c0 ring and odd ones on the c1 ring, so slice i uses the pairs
        // at 2i and 2i + 2.
        const unsigned k = base + unsigned(2 * i);
        m.addTriangle(k, k + 2, k + 1);
        m.addTriangle(k + 1, k + 2, k + 3);
    }
}

void addDisc(Mesh& m, const QVector3D& c, float rIn, float rOut, const QVector3D& u, const QVector3D& v,
             const QVector3D& n, int slices) {
    // Also guards the division by rOut below, and drops the cap where a cylinder narrows to a
    // point.
    if (rOut <= 0)
        return;
    const unsigned base = unsigned(m.positions.size());
    for (int i = 0; i <= slices; ++i) {
        const float a = 2 * float(M_PI) * float(i) / float(slices);
        const float ca = std::cos(a), sa = std::sin(a);
        const QVector3D radial = u * ca + v * sa;
        // The texture is laid flat over the disc, with its centre at (0.5, 0.5) and the outer rim
        // touching the edges. With rIn = 0 the inner vertices all fall on the centre, and one
        // triangle of each slice has no area.
        m.addVertex(c + radial * rIn, n, 0.5f + 0.5f * ca * rIn / rOut, 0.5f + 0.5f * sa * rIn / rOut);
        m.addVertex(c + radial * rOut, n, 0.5f + 0.5f * ca, 0.5f + 0.5f * sa);
    }
    // Callers may pass an n on either side of the u, v plane, as the two cylinder caps do, so the
    // corner order is chosen to face it.
    const bool facesUV = QVector3D::dotProduct(QVector3D::crossProduct(u, v), n) > 0;
    for (int i = 0; i < slices; ++i) {
        const unsigned k = base + unsigned(2 * i);
        if (facesUV) {
            m.addTriangle(k, k + 1, k + 3);
            m.addTriangle(k, k + 3, k + 2);
        } else {
            m.addTriangle(k, k + 3, k + 1);
            m.addTriangle(k, k + 2, k + 3);
        }
    }
}

void perpendicular(const QVector3D& axis, QVector3D& u, QVector3D& v) {
    const QVector3D a = axis.normalized();
    // The helper axis must not be nearly parallel to a, or the cross product would vanish. For
    // axis (0,0,5), u is (1,0,0) and v is (0,1,0), so u x v points along the axis as
    // addFrustumSide() needs.
    const QVector3D other = std::fabs(a.y()) < 0.9f ? QVector3D(0, 1, 0) : QVector3D(1, 0, 0);
    u = QVector3D::crossProduct(other, a).normalized();
    v = QVector3D::crossProduct(a, u).normalized();
}

} // namespace

void Cube::buildMesh(Mesh& m) {
    // The faces share no vertices: each corner needs three different normals, which keeps the
    // edges sharp under lighting.
    const float x = width / 2, y = height / 2, z = depth / 2;
    addQuad(m, {-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}, {0, 0, 1});
    addQuad(m, {x, -y, -z}, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}, {0, 0, -1});
    addQuad(m, {x, -y, z}, {x, -y, -z}, {x, y, -z}, {x, y, z}, {1, 0, 0});
    addQuad(m, {-x, -y, -z}, {-x, -y, z}, {-x, y, z}, {-x, y, -z}, {-1, 0, 0});
    addQuad(m, {-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}, {0, 1, 0});
    addQuad(m, {-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}, {0, -1, 0});
}

void Sphere::buildMesh(Mesh& m) {
    const int sl = std::max(3, slices), st = std::max(2, stacks);
    for (int j = 0; j <= st; ++j) {
        // Rows run from the south pole at -90 degrees to the north pole at +90, and each pole row
        // is a full ring of vertices at one point, so that every column keeps its own texture
        // coordinate.
        const float phi = float(M_PI) * float(j) / float(st) - float(M_PI) / 2;
        for (int i = 0; i <= sl; ++i) {
            const float th = 2 * float(M_PI) * float(i) / float(sl);
            const QVector3D n(std::cos(phi) * std::sin(th), std::sin(phi), std::cos(phi) * std::cos(th));
            m.addVertex(n * radius, n, float(i) / float(sl), float(j) / float(st));
        }
    }
    for (int j = 0; j < st; ++j)
        for (int i = 0; i < sl; ++i) {
            // A row holds sl + 1 vertices because the seam is doubled. With sl = 4, the vertex at
            // j = 1, i = 2 is number 7 and the one above it is 12.
            const unsigned a = unsigned(j * (sl + 1) + i), b = a + unsigned(sl + 1);
            m.addTriangle(a, a + 1, b + 1);
            m.addTriangle(a, b + 1, b);
        }
}

void Cylinder::buildMesh(Mesh& m) {
    const QVector3D c0(0, -height / 2, 0), c1(0, height / 2, 0);
    // z and x are taken in this order because z x x = y, the direction from c0 to c1; swapping
    // them would turn the side inwards.
    const QVector3D u(0, 0, 1), v(1, 0, 0);
    addFrustumSide(m, c0, c1, bottomRadius, topRadius, u, v, std::max(3, slices));
    if (caps) {
        addDisc(m, c0, 0, bottomRadius, u, v, {0, -1, 0}, std::max(3, slices));
        addDisc(m, c1, 0, topRadius, u, v, {0, 1, 0}, std::max(3, slices));
    }
}

void Frustum::buildMesh(Mesh& m) {
    // k is the share of the base width left at the cut. A height of 1 under an apexHeight of 4
    // gives 0.75; at or above the apex it is 0 and the top is a point; an apexHeight of 0 or less
    // gives straight sides.
    const float k = apexHeight > 0 ? std::clamp(1 - height / apexHeight, 0.0f, 1.0f) : 1;
    const float bx = baseWidth / 2, bz = baseDepth / 2, tx = bx * k, tz = bz * k;
    const float y0 = -height / 2, y1 = height / 2;
    const QVector3D b[4] = {{-bx, y0, bz}, {bx, y0, bz}, {bx, y0, -bz}, {-bx, y0, -bz}};
    const QVector3D t[4] = {{-tx, y1, tz}, {tx, y1, tz}, {tx, y1, -tz}, {-tx, y1, -tz}};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // The edge from base to top leans inwards with k, so the normal is taken from the real
        // corners and tilts upwards with the slope. It uses the base edge, which keeps its length
        // when the top shrinks to a point.
        const QVector3D n = QVector3D::crossProduct(b[j] - b[i], t[i] - b[i]).normalized();
        addQuad(m, b[i], b[j], t[j], t[i], n);
    }
    addQuad(m, b[3], b[2], b[1], b[0], {0, -1, 0});
    if (k > 0)
        addQuad(m, t[0], t[1], t[2], t[3], {0, 1, 0});
}

void Disk::buildMesh(Mesh& m) {
    addDisc(m, {0, 0, 0}, innerRadius, outerRadius, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, std::max(3, slices));
}

void Plane::buildMesh(Mesh& m) {
    const float x = width / 2, y = height / 2;
    // The texture coordinates run to xTiles and yTiles instead of 1, so a repeating texture shows
    // that many times across the plane.
    addQuad(m, {-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}, {0, 0, 1}, 0, 0, xTiles, yTiles);
}

void Pipe::buildMesh(Mesh& m) {
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        const QVector3D axis = nodes[i + 1] - nodes[i];
        // Coinciding nodes give no axis from which to build the ring, so that section is left out.
        // The others are separate open tubes, each with its own u and v.
        if (axis.lengthSquared() < 1e-12f)
            continue;
        QVector3D u, v;
        perpendicular(axis, u, v);
        addFrustumSide(m, nodes[i], nodes[i + 1], radius, radius, u, v, std::max(3, slices));
    }
}

void ArrowLine::buildMesh(Mesh& m) {
    // For height 1 and headStack 0.25 the tail runs from -0.5 to 0.25 and the head from there to
    // 0.5. The min() stops a long head from starting below the tail's end.
    const float z0 = -height / 2, z1 = height / 2, zh = z1 - std::min(headStack, height);
    const QVector3D u(1, 0, 0), v(0, 1, 0);
    addFrustumSide(m, {0, 0, z0}, {0, 0, zh}, tailRadius, tailRadius, u, v, std::max(3, slices));
    addDisc(m, {0, 0, z0}, 0, tailRadius, u, v, {0, 0, -1}, std::max(3, slices));
    addFrustumSide(m, {0, 0, zh}, {0, 0, z1}, headRadius, 0, u, v, std::max(3, slices));
    addDisc(m, {0, 0, zh}, 0, headRadius, u, v, {0, 0, -1}, std::max(3, slices));
}

void Lines::render(RenderContext& ctx) {
    if (nodes.empty())
        return;
    // These groups cover what is changed below: the enable switches, line width and stipple,
    // colour, point size and the blend function. The vertex array switch is client state, which
    // glPushAttrib() does not save, so it is turned off by hand before the pop.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(lineWidth);
    if (pattern != 0xFFFF) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, pattern);
    }
    if (antiAliased) {
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4f(lineColour.x(), lineColour.y(), lineColour.z(), lineColour.w());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(QVector3D), nodes.data());
    glDrawArrays(separateSegments ? GL_LINES : GL_LINE_STRIP, 0, GLsizei(nodes.size()));
    if (nodesVisible) {
        glPointSize(nodeSize);
        glDrawArrays(GL_POINTS, 0, GLsizei(nodes.size()));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
    (void)ctx;
}

bool Lines::pickScreen(const PickView& view, RayHit& hit) {
    if (nodes.empty())
        return false;
    const QMatrix4x4 abs = absoluteMatrix();
    float r2 = 0;
    for (const auto& p : nodes)
        r2 = std::max(r2, p.lengthSquared());
    // A cheap test of the sphere around the nodes comes first, so that lines far from the pixel
    // are not projected node by node.
    if (!view.mayReach(abs.column(3).toVector3D(), std::sqrt(r2) * largestScale(abs)))
        return false;
    // Every node to the screen once; a node behind the camera leaves out
    // the segments it ends.
    const QMatrix4x4 toClip = view.viewProjection * abs;
    const double w = view.viewport.width(), h = view.viewport.height();
    std::vector<QPointF> pixels(nodes.size());
    std::vector<char> shown(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const QVector4D c = toClip.map(QVector4D(nodes[i], 1));
        shown[i] = c.w() > 1e-9f;
        // Clip coordinates run from -1 to 1 with y upwards, while pixels count downwards from the
        // top. In an 800 x 600 viewport, (0.5, 0.5) after the division becomes pixel (600, 150).
        if (shown[i])
            pixels[i] = QPointF((c.x() / c.w() + 1) * 0.5 * w, (1 - c.y() / c.w()) * 0.5 * h);
    }
    const QPointF& px = view.pixel;
    float bestPix = view.tolerance;
    size_t bestA = 0, bestB = 0;
    double bestT = 0;
    bool found = false;
    auto consider = [&](size_t a, size_t b) {
        if (!shown[a] || !shown[b])
            return;
        const QPointF pa = pixels[a], ab = pixels[b] - pa;
        const double len2 = QPointF::dotProduct(ab, ab);
        // t is the nearest point's place along the segment, clamped to its ends. For a segment
        // from (0,0) to (10,0) and pixel (4,3), t is 0.4, the point is (4,0) and the distance is
        // 3. A segment without length counts as a point.
        double t = len2 > 0 ? QPointF::dotProduct(px - pa, ab) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const QPointF c = pa + ab * t;
        const double d = std::hypot(c.x() - px.x(), c.y() - px.y());
        // bestPix starts at the tolerance and only shrinks, so a segment exactly at the limit
        // still counts, and of two equally near ones the later wins.
        if (d <= bestPix) {
            bestPix = float(d);
            bestA = a;
            bestB = b;
            bestT = t;
            found = true;
        }
    };
    if (nodes.size() == 1)
        consider(0, 0);
    // Separate segments pair the nodes as 0-1, 2-3 and so on, matching GL_LINES, and an odd node
    // at the end is ignored. A strip joins each node to the next.
    const size_t step = separateSegments ? 2 : 1;
    for (size_t i = 0; i + 1 < nodes.size(); i += step)
        consider(i, i + 1);
    if (!found)
        return false;
    // The screen parameter is close enough to the world one for a pick point.
    const QVector3D a = abs.map(nodes[bestA]), b = abs.map(nodes[bestB]);
    hit.point = a + (b - a) * float(bestT);
    // A line has no surface of its own, so the normal is made to face back along the view.
    hit.normal = -view.camera.viewDirection();
    hit.distance = (hit.point - view.camera.absolutePosition()).length();
    return true;
}

float Lines::boundingRadius() {
    float r = 0;
    for (const auto& p : nodes)
        r = std::max(r, p.length());
    return r * std::max({scale().x(), scale().y(), scale().z()});
}

void Sprite::render(RenderContext& ctx) {
    // keep the translation and the scale of the frame, drop its rotation
    const QMatrix4x4 mv = ctx.view * ctx.modelMatrix;
    // The column lengths are the scale with the rotation taken out. They are never negative, so a
    // mirrored frame does not mirror the sprite.
    const float sx = mv.column(0).toVector3D().length(), sy = mv.column(1).toVector3D().length();
    QMatrix4x4 bill;
    bill.setColumn(3, mv.column(3));
    bill.scale(sx, sy, 1);
    bill.rotate(rotation, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    // This replaces the frame already on the stack instead of multiplying into it, which is why
    // bill has to contain the view as well.
    glLoadMatrixf(bill.constData());
    material().apply(ctx);
    const float w = width / 2, h = height / 2;
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex3f(-w, -h, 0);
    glTexCoord2f(1, 0), glVertex3f(w, -h, 0);
    glTexCoord2f(1, 1), glVertex3f(w, h, 0);
    glTexCoord2f(0, 1), glVertex3f(-w, h, 0);
    glEnd();
    material().unapply(ctx);
    ctx.stats.triangles += 2;
}

float Sprite::boundingRadius() {
    // Half the diagonal reaches the corners whatever the rotation: a sprite of 3 by 4 at scale 1
    // gives 2.5.
    return 0.5f * std::hypot(width, height) * std::max(std::fabs(scale().x()), std::fabs(scale().y()));
}

bool Sprite::rayCastIntersect(const Ray& ray, RayHit& hit, const Camera*) {
    // a sprite faces the viewer: test the disc it covers
    const QMatrix4x4 abs = absoluteMatrix();
    const QVector3D c = abs.map(QVector3D(0, 0, 0));
    const float sx = abs.column(0).toVector3D().length(), sy = abs.column(1).toVector3D().length();
    // The disc fits inside the shorter side, so a 4 by 2 sprite is hit within 1 of its centre and
    // its outer parts do not count.
    const float r = 0.5f * std::min(width * sx, height * sy);
    // With a unit direction, t is both the distance to the point on the ray nearest the centre and
    // the hit distance returned. A negative value puts the sprite behind the origin.
    const float t = QVector3D::dotProduct(c - ray.origin, ray.direction);
    if (t < 0)
        return false;
    const QVector3D p = ray.origin + ray.direction * t;
    if ((p - c).length() > r)
        return false;
    hit.point = p;
    hit.normal = -ray.direction;
    hit.distance = t;
    return true;
}

} // namespace hx::sg

namespace hx::sg {

// The shapes' own drawing fields, for the key of a frame.
void Cube::hashState(StateHash& h) const {
    // A new field that affects the drawing has to be added here too, or a change to it would leave
    // the key as it was.
    SceneObject::hashState(h);
    h.add(width), h.add(height), h.add(depth);
}
void Sphere::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    // The counts go in as set, not as clamped by buildMesh(), so slices of 1 and 3 build the same
    // sphere but add different values.
    h.add(radius), h.add(slices), h.add(stacks);
}
void Cylinder::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(bottomRadius), h.add(topRadius), h.add(height), h.add(slices), h.add(caps);
}
void Frustum::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    // The size of the top is not added, as it follows from these four fields.
    h.add(baseWidth), h.add(baseDepth), h.add(apexHeight), h.add(height);
}
void Disk::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(innerRadius), h.add(outerRadius), h.add(slices);
}
void Plane::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(width), h.add(height), h.add(xTiles), h.add(yTiles);
}
void Pipe::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(nodes), h.add(radius), h.add(slices);
}
void Lines::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(nodes);
    h.add(lineColour), h.add(lineWidth), h.add(unsigned(pattern)), h.add(antiAliased);
    // nodeSize goes in even while the nodes are hidden, so changing it then alters the key but not
    // the picture.
    h.add(nodesVisible), h.add(nodeSize), h.add(separateSegments);
}
void ArrowLine::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(height), h.add(tailRadius), h.add(headRadius), h.add(headStack), h.add(slices);
}
void Sprite::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(width), h.add(height), h.add(rotation);
}

} // namespace hx::sg
