#pragma once
// What the model editor's logic asks of its 3D view: the boat model with its
// named materials and the camera that looks at it.
#include <cstdint>
#include <string>

namespace hx {

class IBoatView {
 public:
  virtual ~IBoatView() = default;
  // Replaces the model by the file's meshes and materials; false with the
  // reason in *error when the file cannot be read.
  virtual bool LoadModel(const std::string& path, std::string* error) = 0;
  // Removes the meshes and the material library.
  virtual void ClearModel() = 0;
  // Gives the named material (any letter case) the diffuse colour of its
  // front face (0xRRGGBB); false when the model has no such material.
  virtual bool SetMaterialDiffuse(const std::string& name, uint32_t rgb) = 0;
  // Frames the model: scene scale, distance and depth of view from its
  // bounding sphere, then a view from above and aside.
  virtual void FitCamera() = 0;
  // Scene scale 1, camera at (0, 0, 10), depth of view 100.
  virtual void ResetCamera() = 0;
  virtual void Redraw() = 0;
};

}  // namespace hx
