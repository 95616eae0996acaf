#!/usr/bin/env python3
"""Writes the net models the installation ships (data/models), as 3DS files:

  net.3ds         midwater trawl: 90 long (z), mouth 20 wide and 20 high at +z
  Bottomnet.3ds   bottom trawl: 80 long, mouth 17 wide and 12 high, flat footrope
  doublenet.3ds   twin rig: two bottom nets side by side, 114 wide, 16 high, 184 long

The chart scales them from these sizes to the net's length and opening, and
draws the nets' triangles as lines (the mesh of the net). y up, the mouth
towards +z. Run it again after a change:
    python3 scripts/make-net-models.py data/models
"""
import math
import os
import struct
import sys


def chunk(cid, payload):
    return struct.pack("<HI", cid, 6 + len(payload)) + payload


def cstr(s):
    return s.encode("ascii") + b"\0"


def colour(rgb):
    return chunk(0x0011, bytes(int(round(c * 255)) for c in rgb))


def write_3ds(path, objects, materials):
    """objects: [(name, vertices, faces, material)]; materials: [(name, rgb)]."""
    editor = chunk(0x3D3E, struct.pack("<I", 3))
    for name, rgb in materials:
        editor += chunk(0xAFFF, chunk(0xA000, cstr(name)) + chunk(0xA010, colour([c * 0.3 for c in rgb])) +
                        chunk(0xA020, colour(rgb)))
    for name, verts, faces, mat in objects:
        vdata = struct.pack("<H", len(verts)) + b"".join(struct.pack("<3f", *v) for v in verts)
        fgroup = chunk(0x4130, cstr(mat) + struct.pack("<H", len(faces)) +
                       b"".join(struct.pack("<H", i) for i in range(len(faces))))
        fdata = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", a, b, c, 7) for a, b, c in faces)
        mesh = chunk(0x4110, vdata) + chunk(0x4120, fdata + fgroup)
        editor += chunk(0x4000, cstr(name) + chunk(0x4100, mesh))
    data = chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)) + chunk(0x3D3D, editor))
    with open(path, "wb") as f:
        f.write(data)


def funnel(length, width, height, flat_bottom, rings=12, around=16, x0=0.0, z0=0.0):
    """A net body: elliptic rings from the mouth (+z) narrowing to the cod end."""
    verts, faces = [], []
    for r in range(rings + 1):
        t = r / rings
        z = z0 + length / 2 - t * length
        # Wide for the first third, then narrowing to a tenth at the cod end.
        s = 1.0 if t < 0.3 else 1.0 - 0.9 * ((t - 0.3) / 0.7) ** 0.8
        for a in range(around):
            ang = 2 * math.pi * a / around
            x = math.cos(ang) * width / 2 * s
            y = math.sin(ang) * height / 2 * s
            if flat_bottom and y < 0:
                y *= 0.15  # the footrope runs along the seabed
            verts.append((x0 + x, y, z))
    for r in range(rings):
        for a in range(around):
            i0 = r * around + a
            i1 = r * around + (a + 1) % around
            j0, j1 = i0 + around, i1 + around
            faces += [(i0, j0, j1), (i0, j1, i1)]
    return verts, faces


def merge(parts):
    verts, faces = [], []
    for v, f in parts:
        base = len(verts)
        verts += v
        faces += [(a + base, b + base, c + base) for a, b, c in f]
    return verts, faces


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "data/models"
    os.makedirs(root, exist_ok=True)
    twine = [("netmat", (0.85, 0.85, 0.85))]
    v, f = funnel(90, 20, 20, False)
    write_3ds(os.path.join(root, "net.3ds"), [("net", v, f, "netmat")], twine)
    v, f = funnel(80, 17, 12, True)
    write_3ds(os.path.join(root, "Bottomnet.3ds"), [("bottomnet", v, f, "netmat")], twine)
    v, f = merge([funnel(184, 57, 16, True, x0=-28.5), funnel(184, 57, 16, True, x0=28.5)])
    write_3ds(os.path.join(root, "doublenet.3ds"), [("doublenet", v, f, "netmat")], twine)


if __name__ == "__main__":
    main()
