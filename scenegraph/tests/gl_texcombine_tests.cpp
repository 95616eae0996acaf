// The texture combiner on a real context: a normal-mapped plane lit by the
// colour of its material, the contrast texture mixed in by its environment
// colour, and two more textures modulated on units 2 and 3 (four units), or
// the lit relief times one texture (two units).
#include <gtest/gtest.h>

#include "scenegraph/Shapes.h"
#include "scenegraph/TexCombine.h"
#include "scenegraph/tests/GLTestApp.h"

using namespace hx::sg;
using hx::sg::testing::glApp;
using hx::sg::testing::shotPath;

namespace {

QImage Solid(QRgb c, int size = 4) {
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

struct CombinerScene {
    Scene scene;
    MaterialLibrary lib;
    Camera* cam;
    Plane* plane;
    TexCombineShader combiner;
    LibMaterial *shader, *contrast, *third, *fourth;
    CombinerScene() {
        scene.materials = &lib;
        auto* target = scene.root().addNew<Dummy>("t");
        cam = scene.root().addNew<Camera>("cam");
        cam->setPosition(0, 0, 10);
        cam->target = target;
        plane = scene.root().addNew<Plane>("plane");
        plane->width = plane->height = 8;
        plane->material().libMaterialName = "shader";
        shader = lib.add("shader");
        shader->material.ignoreLighting = true;
        // A flat normal map: every normal straight out of the plane.
        shader->texture().setImage(Solid(qRgb(128, 128, 255)));
        shader->texture().enabled = true;
        contrast = lib.add("contrast");
        contrast->texture().setImage(Solid(qRgb(255, 255, 255), 1));
        contrast->texture().enabled = true;
        contrast->texture().envColour = QVector4D(0.6f, 0.6f, 0.6f, 1);
        third = lib.add("strip");
        third->texture().setImage(Solid(qRgb(255, 128, 0)));
        third->texture().enabled = true;
        fourth = lib.add("land");
        fourth->texture().setImage(Solid(qRgb(255, 255, 128)));
        fourth->texture().enabled = true;
        combiner.Material3Name = "strip";
        combiner.Material4Name = "land";
        shader->texture2Name = "contrast";
        combiner.attach(*shader);
    }
    QRgb centre() {
        MemoryViewer mv(64, 64);
        const QImage img = mv.render(scene, *cam);
        return img.pixel(32, 32);
    }
};

// Dot3 of a light colour with the flat normal (0.5, 0.5, 1.0).
float Dot3(float r, float g, float b) { return 4 * ((0.5f - 0.5f) * (r - 0.5f) + 0 * (g - 0.5f) + 0.5f * (b - 0.5f)); }

TEST(TexCombine, FourUnitsLightMixModulateAndModulate) {
    glApp();
    CombinerScene s;
    // The light colour's alpha is no opacity: the plane stays opaque.
    s.shader->material.diffuse = Colour(0.5f, 0.5f, 0.9f, 0);
    const QRgb c = s.centre();
    ASSERT_EQ(s.combiner.LastUnits, 4);
    EXPECT_EQ(qAlpha(c), 255);
    // lit 0.8, mixed with white by 0.6: 0.88; then x strip x land
    const float lit = Dot3(0.5f, 0.5f, 0.9f) * 0.6f + 1.0f * 0.4f;
    EXPECT_NEAR(qRed(c), 255 * lit, 6);
    EXPECT_NEAR(qGreen(c), 255 * lit * (128 / 255.0f), 6);
    EXPECT_NEAR(qBlue(c), 0, 4);
    // At night the contrast texture is nearly black: the same view darkens.
    s.contrast->texture().setImage(Solid(qRgb(3, 3, 3), 1));
    const QRgb night = s.centre();
    EXPECT_NEAR(qRed(night), 255 * (Dot3(0.5f, 0.5f, 0.9f) * 0.6f + 0.4f * 3 / 255.0f), 6);
    EXPECT_LT(qRed(night), qRed(c) - 20);
}

TEST(TexCombine, TheLightColourTurnsTheReliefAndTwoUnitsModulateOneTexture) {
    glApp();
    CombinerScene s;
    // A normal tilted towards +x (red above the middle).
    s.shader->texture().setImage(Solid(qRgb(218, 128, 218)));
    s.combiner.Material3Name.clear();
    s.combiner.Material4Name.clear();
    s.shader->material.diffuse = Colour(1.0f, 0.5f, 0.9f, 1);  // light from +x
    const QRgb towards = s.centre();
    s.shader->material.diffuse = Colour(0.0f, 0.5f, 0.9f, 1);  // light from -x
    const QRgb away = s.centre();
    EXPECT_EQ(s.combiner.LastUnits, 2);
    EXPECT_GT(qRed(towards), qRed(away) + 60);
    // Two units: the lit relief times the second texture, no mixing.
    s.combiner.TwoUnits = true;
    s.shader->texture2Name = "land";
    s.shader->texture().setImage(Solid(qRgb(128, 128, 255)));
    s.shader->material.diffuse = Colour(0.5f, 0.5f, 0.9f, 1);
    const QRgb two = s.centre();
    EXPECT_EQ(s.combiner.LastUnits, 2);
    EXPECT_NEAR(qRed(two), 255 * 0.8f, 6);
    EXPECT_NEAR(qBlue(two), 255 * 0.8f * 128 / 255.0f, 6);
    // Detached: the material draws as it is (unit 0 replace of the normal map).
    TexCombineShader::detach(*s.shader);
    s.shader->texture2Name.clear();
    s.shader->texture().mode = TextureMode::Replace;
    const QRgb plain = s.centre();
    EXPECT_NEAR(qBlue(plain), 255, 4);
    EXPECT_NEAR(qRed(plain), 128, 4);
}

} // namespace
