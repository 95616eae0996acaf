/*
 * Loads model files through Assimp into a list of parts, one per mesh in the file, and treats them
 * as one scene object. Loading copies vertices, triangles and colours into parts_ and their
 * bounding box into min_ and max_, all in the local frame. Drawing, ray casting and the bounding
 * radius then work from that copy. A part's material name ties it to materialLibrary when it is
 * drawn, with the file's own colours as the fallback.
 */
#include "scenegraph/FreeForm.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <QStringList>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <limits>

#include "scenegraph/GLInc.h"
#include "scenegraph/Scene.h"

namespace hx::sg {

void FreeForm::clear() {
    parts_.clear();
    min_ = max_ = {};
    markSceneChanged();
}

// Every failure returns before clear(), so a file that cannot be read leaves the previous geometry
// in place.
bool FreeForm::loadFromFile(const QString& path, QString* error) {
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("File not found: ") + path;
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    // Pre-transforming bakes the node transforms into the vertices, which is why the loop below
    // can walk mMeshes without visiting the node tree.
    const aiScene* scene = aiImportFile(native.constData(), aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                                                aiProcess_JoinIdenticalVertices |
                                                                aiProcess_PreTransformVertices);
    if (!scene || !scene->mRootNode) {
        if (error)
            *error = QString::fromUtf8(aiGetErrorString());
        if (scene)
            aiReleaseImport(scene);
        return false;
    }
    clear();
    // The box starts inside out so that the first vertex sets both corners. If no vertex comes, lo
    // stays above hi and the test after the loop gives a zero box.
    QVector3D lo(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    QVector3D hi = -lo;
    for (unsigned mi = 0; mi < scene->mNumMeshes; ++mi) {
        const aiMesh* am = scene->mMeshes[mi];
        Part part;
        if (am->mMaterialIndex < scene->mNumMaterials) {
            const aiMaterial* mat = scene->mMaterials[am->mMaterialIndex];
            aiString name;
            if (aiGetMaterialString(mat, AI_MATKEY_NAME, &name) == AI_SUCCESS)
                part.materialName = QString::fromUtf8(name.C_Str());
            aiColor4D c;
            if (aiGetMaterialColor(mat, AI_MATKEY_COLOR_DIFFUSE, &c) == AI_SUCCESS)
                part.fileMaterial.diffuse = Colour(c.r, c.g, c.b, c.a);
            if (aiGetMaterialColor(mat, AI_MATKEY_COLOR_AMBIENT, &c) == AI_SUCCESS)
                part.fileMaterial.ambient = Colour(c.r, c.g, c.b, c.a);
            if (aiGetMaterialColor(mat, AI_MATKEY_COLOR_SPECULAR, &c) == AI_SUCCESS)
                part.fileMaterial.specular = Colour(c.r, c.g, c.b, c.a);
            if (aiGetMaterialColor(mat, AI_MATKEY_COLOR_EMISSIVE, &c) == AI_SUCCESS)
                part.fileMaterial.emission = Colour(c.r, c.g, c.b, c.a);
        }
        for (unsigned v = 0; v < am->mNumVertices; ++v) {
            const aiVector3D& p = am->mVertices[v];
            const QVector3D n = am->mNormals ? QVector3D(am->mNormals[v].x, am->mNormals[v].y, am->mNormals[v].z)
                                             : QVector3D(0, 1, 0);
            float s = 0, t = 0;
            if (am->mTextureCoords[0]) {
                s = am->mTextureCoords[0][v].x;
                t = am->mTextureCoords[0][v].y;
            }
            const QVector3D q(p.x, p.y, p.z);
            part.mesh.addVertex(q, n, s, t);
            lo = QVector3D(std::min(lo.x(), q.x()), std::min(lo.y(), q.y()), std::min(lo.z(), q.z()));
            hi = QVector3D(std::max(hi.x(), q.x()), std::max(hi.y(), q.y()), std::max(hi.z(), q.z()));
        }
        for (unsigned f = 0; f < am->mNumFaces; ++f) {
            const aiFace& face = am->mFaces[f];
            // Triangulation leaves points and lines as faces with one or two indices; these are
            // dropped.
            if (face.mNumIndices == 3)
                part.mesh.addTriangle(face.mIndices[0], face.mIndices[1], face.mIndices[2]);
        }
        parts_.push_back(std::move(part));
    }
    aiReleaseImport(scene);
    if (parts_.empty() || lo.x() > hi.x()) {
        min_ = max_ = {};
    } else {
        min_ = lo;
        max_ = hi;
    }
    // All parts move by the same offset and so keep their places relative to each other. A box
    // from 2 to 6 on an axis has its centre at 4 and becomes -2 to 2.
    if (autoCentre) {
        const QVector3D c = (min_ + max_) / 2;
        for (auto& part : parts_)
            for (auto& p : part.mesh.positions)
                p -= c;
        min_ -= c;
        max_ -= c;
    }
    if (materialLibrary) {
        for (const auto& part : parts_) {
            // A name the library already has keeps its material, so settings made there survive
            // loading the file again.
            if (part.materialName.isEmpty() || materialLibrary->find(part.materialName))
                continue;
            materialLibrary->add(part.materialName)->material = part.fileMaterial;
        }
    }
    markSceneChanged();
    return true;
}

QStringList FreeForm::materialNames() const {
    QStringList names;
    for (const auto& part : parts_)
        if (!names.contains(part.materialName))
            names << part.materialName;
    return names;
}

// The object's own library material overrides those of all parts; without one, each part is looked
// up by its name. If the lookup gives nothing, the part's file colours are used.
void FreeForm::render(RenderContext& ctx) {
    for (auto& part : parts_) {
        LibMaterial* lm = nullptr;
        if (!material().libMaterialName.isEmpty())
            lm = ctx.libMaterial(material().libMaterialName, materialLibrary);
        else if (materialLibrary && !part.materialName.isEmpty())
            lm = materialLibrary->find(part.materialName);
        if (lm)
            lm->apply(ctx);
        else
            part.fileMaterial.apply(ctx);
        // Polygon mode is global OpenGL state: left at lines, it would turn later objects into
        // edges too, so it goes back to filled after each part.
        if (drawAsLines)
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        part.mesh.draw();
        if (drawAsLines)
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        if (lm)
            lm->unapply(ctx);
        else
            part.fileMaterial.unapply(ctx);
        ctx.stats.triangles += static_cast<long long>(part.mesh.triangleCount());
    }
}

// Casts in the local frame, where the meshes are stored, and maps the nearest hit back to world
// space. A matrix without an inverse, such as one with a zero scale, gives no hit.
bool FreeForm::rayCastIntersect(const Ray& ray, RayHit& hit, const Camera*) {
    const QMatrix4x4 abs = absoluteMatrix();
    bool ok = false;
    const QMatrix4x4 inv = abs.inverted(&ok);
    if (!ok)
        return false;
    const Ray local{inv.map(ray.origin), inv.mapVector(ray.direction)};
    bool found = false;
    float best = 0;
    QVector3D bestN;
    for (const auto& part : parts_) {
        float t;
        QVector3D n;
        if (part.mesh.rayCast(local, t, n) && (!found || t < best)) {
            best = t;
            bestN = n;
            found = true;
        }
    }
    if (!found)
        return false;
    hit.point = abs.map(local.origin + local.direction * best);
    // The inverse transpose keeps normals perpendicular under uneven scale: with scale (2, 1, 1),
    // a normal along (1, 1, 0) turns to (0.5, 1, 0) before normalizing.
    hit.normal = inv.transposed().mapVector(bestN).normalized();
    hit.distance = (hit.point - ray.origin).length();
    return true;
}

float FreeForm::boundingRadius() {
    const float r = std::max(min_.length(), max_.length());
    return r * std::max({std::fabs(scale().x()), std::fabs(scale().y()), std::fabs(scale().z())});
}

} // namespace hx::sg

namespace hx::sg {

// Covers the library's address and the number of parts, not their contents; new geometry is
// reported by markSceneChanged instead.
void FreeForm::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(static_cast<const void*>(materialLibrary)), h.add(drawAsLines), h.add(uint64_t(parts_.size()));
}

} // namespace hx::sg
