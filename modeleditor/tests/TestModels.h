/*
 * Produces the same row of boxes in two model formats. Both writers take corners from BoxCorner
 * and faces from BoxTriangles, so a test can call BoxCorner itself to work out where a box must
 * appear. The OBJ writer streams text, while the 3DS writer nests byte strings from the inside
 * out, because a chunk states its length ahead of its body, and writes them in one go at the end.
 * Either one creates the target folder first.
 */
#pragma once
// Small models the tests write: boxes side by side along x, box k in material
// "mat<k>" (or the names given), as OBJ (with its .mtl) or as 3DS.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hx::testing {

inline std::vector<std::string> FiveMaterials() { return {"mat1", "mat2", "mat3", "mat4", "mat5"}; }

// Corner k (0..7) of box i: boxes are 1 wide, 0.5 apart, centred on x = 0.
inline void BoxCorner(size_t i, size_t n, int k, float out[3]) {
  // With n = 5, box 0 starts at -3.75 + 0.25 = -3.5 and box 4 ends at 3.5; a single box spans -0.5
  // to 0.5.
  const float x0 = -0.75f * float(n) + 0.25f + 1.5f * float(i);
  // The bits of k pick the side, 1 for x, 2 for y and 4 for z, so corner 0 has the lowest
  // coordinates and corner 7 the highest.
  out[0] = x0 + ((k & 1) ? 1.0f : 0.0f);
  out[1] = (k & 2) ? 0.5f : -0.5f;
  out[2] = (k & 4) ? 0.5f : -0.5f;
}

// The twelve triangles of a box over its corners 0..7.
inline const int (&BoxTriangles())[12][3] {
  // Corners run counter-clockwise seen from outside: 0, 2, 3 gives a normal along -z, away from
  // the box.
  static const int t[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                               {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  return t;
}

inline void WriteBoxesObj(const std::string& path, const std::vector<std::string>& materials = FiveMaterials()) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(path).parent_path());
  const std::string mtl = fs::path(path).replace_extension(".mtl").string();
  {
    std::ofstream m(mtl);
    for (const auto& name : materials) m << "newmtl " << name << "\nKd 0.8 0.8 0.8\nKa 0.2 0.2 0.2\n\n";
  }
  std::ofstream o(path);
  o << "mtllib " << fs::path(mtl).filename().string() << "\n";
  const size_t n = materials.size();
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 8; ++k) {
      float c[3];
      BoxCorner(i, n, k, c);
      o << "v " << c[0] << " " << c[1] << " " << c[2] << "\n";
    }
  }
  for (size_t i = 0; i < n; ++i) {
    o << "o box" << i + 1 << "\nusemtl " << materials[i] << "\n";
    // OBJ numbers vertices from 1 through the whole file, so corner 0 of the second box is 8 + 0 +
    // 1 = 9.
    for (const auto& t : BoxTriangles())
      o << "f " << 8 * i + size_t(t[0]) + 1 << " " << 8 * i + size_t(t[1]) + 1 << " " << 8 * i + size_t(t[2]) + 1 << "\n";
  }
}

namespace detail {

inline void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void PutFloat(std::string& s, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(s, v);
}
inline std::string Chunk(uint16_t id, const std::string& body) {
  std::string s;
  Put16(s, id);
  // The length includes the 6 header bytes: a 3-byte body gives 9, and a chunk wrapped around that
  // one gives 15.
  Put32(s, uint32_t(body.size() + 6));
  return s + body;
}
// The terminator is added as a counted string, because appending the literal "\0" would add
// nothing.
inline std::string CString(const std::string& t) { return t + std::string(1, '\0'); }

}  // namespace detail

inline void WriteBoxes3ds(const std::string& path, const std::vector<std::string>& materials = FiveMaterials()) {
  using namespace detail;
  std::string edit;
  Put32(edit, 3);
  edit = Chunk(0x3D3E, edit);  // mesh version
  for (const auto& name : materials) {
    std::string rgb;
    // 204 and 51 are 0.8 and 0.2 of 255, matching Kd and Ka in the OBJ material.
    rgb.push_back(char(204)), rgb.push_back(char(204)), rgb.push_back(char(204));
    const std::string diffuse = Chunk(0xA020, Chunk(0x0011, rgb));
    const std::string ambient = Chunk(0xA010, Chunk(0x0011, std::string(3, char(51))));
    edit += Chunk(0xAFFF, Chunk(0xA000, CString(name)) + ambient + diffuse);
  }
  const size_t n = materials.size();
  for (size_t i = 0; i < n; ++i) {
    std::string verts;
    Put16(verts, 8);
    for (int k = 0; k < 8; ++k) {
      float c[3];
      BoxCorner(i, n, k, c);
      // 3DS is z up: the model's y (up) goes to z.
      PutFloat(verts, c[0]);
      PutFloat(verts, -c[2]);
      PutFloat(verts, c[1]);
    }
    std::string faces;
    Put16(faces, 12);
    for (const auto& t : BoxTriangles()) {
      Put16(faces, uint16_t(t[0])), Put16(faces, uint16_t(t[2])), Put16(faces, uint16_t(t[1]));
      Put16(faces, 7);
    }
    // Faces refer to their material by name, so this must equal a name written in the material
    // loop above.
    std::string group = CString(materials[i]);
    Put16(group, 12);
    for (uint16_t f = 0; f < 12; ++f) Put16(group, f);
    faces += Chunk(0x4130, group);
    const std::string mesh = Chunk(0x4100, Chunk(0x4110, verts) + Chunk(0x4120, faces));
    edit += Chunk(0x4000, CString("box" + std::to_string(i + 1)) + mesh);
  }
  std::string version;
  Put32(version, 3);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string file = Chunk(0x4D4D, Chunk(0x0002, version) + Chunk(0x3D3D, edit));
  std::ofstream(path, std::ios::binary) << file;
}

}  // namespace hx::testing
