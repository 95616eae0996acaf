#pragma once
// Land textures: photographs-like images of sand, grass, rock and snow that
// colour land above the water level, one of two sets loaded from the
// installation's "textures" folder. The lookups remember which band was read
// last so that the chart's land colouring can make band borders ragged.
// UI thread only.
#include <QImage>
#include <QRgb>

namespace hx::scene {

// Frees the five textures (those not loaded are skipped).
void FreeLandTextures();
// Frees the textures and loads set 2, or set 1 for any other number, from
// InstallPath + "/textures". Throws std::runtime_error naming the file when
// one cannot be read; textures loaded before it stay loaded.
void LoadLandTextureSet(int SetNumber);

// The colour of the texture's pixel at (X mod width, Y mod height). B sets the
// B-last flag; C clears both flags; D sets the D-last flag. A texture that is
// not loaded answers a fixed mid grey.
QRgb LandTexturePixelA(int X, int Y);
QRgb LandTexturePixelB(int X, int Y);
QRgb LandTexturePixelC(int X, int Y);
QRgb LandTexturePixelD(int X, int Y);

bool LandTextureBLast();
bool LandTextureDLast();

// The loaded images (null when not loaded): 0 sand, 1..4 A..D.
const QImage& LandTexture(int index);

// The colour a band without a loaded texture answers.
constexpr QRgb kMissingLandTexture = 0xFF808080u;

}  // namespace hx::scene
