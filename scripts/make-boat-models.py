#!/usr/bin/env python3
"""Writes the boat models the installation ships (data/boats):

  fishingboats/lobster.obj, prawn.obj (+ .mtl, .col)  a lobster boat and a prawn
    trawler, in the same five materials
  fishingboats/trawler.obj (+ .mtl, .col)  a stern trawler in five recolourable
      materials: mat1 topsides, mat2 bottom, mat3 windows, mat4 wheelhouse,
      mat5 deck, gantry and mast
  recreationalboats/dayboat_tex.obj (+ .mtl, .png)  a small open boat painted
      by one texture

Models are y up, bow towards +z (so a view from abeam looks along x), lengths
in metres. Run it again after a change:
    python3 scripts/make-boat-models.py data/boats
"""
import math
import os
import struct
import sys
import zlib


class Mesh:
    def __init__(self):
        self.v = []      # (x, y, z)
        self.vt = []     # (u, v)
        self.groups = {}  # material -> [(vertex ids, uv ids or None)]
        self.order = []

    def vert(self, p):
        self.v.append(tuple(p))
        return len(self.v)

    def uv(self, t):
        self.vt.append(tuple(t))
        return len(self.vt)

    def face(self, mat, pts, uvs=None, out=None):
        # Faces turn their front (counter-clockwise) towards "out", so that
        # the normals the loader makes point out of the boat.
        if out is not None:
            a, b, c = pts[0], pts[1], pts[2]
            u = [b[i] - a[i] for i in range(3)]
            v = [c[i] - a[i] for i in range(3)]
            n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            if sum(n[i] * out[i] for i in range(3)) < 0:
                pts = list(reversed(pts))
                uvs = list(reversed(uvs)) if uvs else uvs
        ids = [self.vert(p) for p in pts]
        tids = [self.uv(t) for t in uvs] if uvs else None
        if mat not in self.groups:
            self.groups[mat] = []
            self.order.append(mat)
        self.groups[mat].append((ids, tids))

    def box(self, mat, lo, hi):
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        c = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
             (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
        centre = [(lo[i] + hi[i]) / 2 for i in range(3)]
        for q in ((0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (3, 7, 6, 2), (0, 4, 7, 3), (1, 2, 6, 5)):
            pts = [c[i] for i in q]
            mid = [sum(p[i] for p in pts) / 4 - centre[i] for i in range(3)]
            self.face(mat, pts, out=mid)

    def cylinder(self, mat, base, height, r, n=10):
        x, y, z = base
        for i in range(n):
            a0 = 2 * math.pi * i / n
            a1 = 2 * math.pi * (i + 1) / n
            p0 = (x + r * math.cos(a0), y, z + r * math.sin(a0))
            p1 = (x + r * math.cos(a1), y, z + r * math.sin(a1))
            self.face(mat, [p0, p1, (p1[0], y + height, p1[2]), (p0[0], y + height, p0[2])],
                      out=(p0[0] + p1[0] - 2 * x, 0, p0[2] + p1[2] - 2 * z))
        self.face(mat, [(x + r * math.cos(2 * math.pi * i / n), y + height, z + r * math.sin(2 * math.pi * i / n))
                        for i in range(n)], out=(0, 1, 0))

    def write(self, path, mtl_name):
        with open(path, "w", newline="\n") as f:
            f.write("# Written by scripts/make-boat-models.py\n")
            f.write("mtllib %s\n" % mtl_name)
            # Built along x; written turned about y so that the bow points to +z.
            for x, y, z in self.v:
                f.write("v %.4f %.4f %.4f\n" % (-z + 0.0, y, x))
            for t in self.vt:
                f.write("vt %.4f %.4f\n" % t)
            for mat in self.order:
                f.write("g %s\nusemtl %s\n" % (mat, mat))
                for ids, tids in self.groups[mat]:
                    if tids:
                        f.write("f " + " ".join("%d/%d" % (a, b) for a, b in zip(ids, tids)) + "\n")
                    else:
                        f.write("f " + " ".join(str(a) for a in ids) + "\n")


def hull(mesh, length, beam, sheer_aft, sheer_fwd, keel, top_mat, bottom_mat, deck_mat, uv=None, stations=24):
    """A hull lofted through cross-sections; returns the deck height at x."""
    half = length / 2

    def breadth(x):
        t = (x + half) / length  # 0 stern .. 1 bow
        if t < 0.55:
            return beam / 2 * (0.86 + 0.14 * math.sin(t / 0.55 * math.pi / 2))
        u = (t - 0.55) / 0.45
        return beam / 2 * math.sqrt(max(0.0, 1 - u ** 1.8))

    def sheer(x):
        t = (x + half) / length
        return sheer_aft + (sheer_fwd - sheer_aft) * t ** 2

    def keel_at(x):
        t = (x + half) / length
        return keel * (1 - 0.2 * t) if t < 0.85 else keel * 0.8 * (1 - (t - 0.85) / 0.15) + 0.3 * (t - 0.85) / 0.15

    # Section: keel, bilge, waterline, sheer (one side; z is the beam).
    def section(x, side):
        b = breadth(x)
        k = keel_at(x)
        return [(x, k, 0.0), (x, k * 0.55, side * b * 0.72), (x, 0.0, side * b * 0.97), (x, sheer(x), side * b)]

    xs = [-half + length * i / stations for i in range(stations + 1)]

    def tex(p, band):
        if not uv:
            return None
        u = (p[0] + half) / length
        if band == "deck":
            return (u, 0.5 * (p[2] / beam + 0.5))
        y = (p[1] - keel) / (sheer_fwd - keel)
        return (u, 0.5 + 0.5 * min(1.0, max(0.0, y)))

    for i in range(stations):
        x0, x1 = xs[i], xs[i + 1]
        for side in (1, -1):
            s0, s1 = section(x0, side), section(x1, side)
            for j in range(3):
                quad = [s0[j], s1[j], s1[j + 1], s0[j + 1]]
                if side < 0:
                    quad.reverse()
                mat = bottom_mat if j < 2 else top_mat
                mesh.face(mat, quad, [tex(p, "side") for p in quad] if uv else None, out=(0, 0, side))
        # Deck between the two sheer lines.
        d = [section(x0, 1)[3], section(x0, -1)[3], section(x1, -1)[3], section(x1, 1)[3]]
        mesh.face(deck_mat, d, [tex(p, "deck") for p in d] if uv else None, out=(0, 1, 0))
    # Transom.
    port, star = section(xs[0], 1), section(xs[0], -1)
    ring = port + list(reversed(star[1:]))
    centre = (xs[0], sum(p[1] for p in ring) / len(ring), 0.0)
    for a, b in zip(ring, ring[1:] + ring[:1]):
        tri = [centre, b, a]
        mesh.face(top_mat, tri, [tex(p, "side") for p in tri] if uv else None, out=(-1, 0, 0))
    return sheer


def write_mtl(path, materials):
    with open(path, "w", newline="\n") as f:
        f.write("# Written by scripts/make-boat-models.py\n")
        for name, (r, g, b), texture in materials:
            f.write("newmtl %s\nKa %.3f %.3f %.3f\nKd %.3f %.3f %.3f\nKs 0.1 0.1 0.1\nNs 10\n"
                    % (name, r * 0.3, g * 0.3, b * 0.3, r, g, b))
            if texture:
                f.write("map_Kd %s\n" % texture)
            f.write("\n")


def write_png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def trawler(folder):
    m = Mesh()
    sheer = hull(m, 20.0, 6.4, 2.2, 3.2, -1.8, "mat1", "mat2", "mat5")
    # Wheelhouse forward of midships, with windows all round its upper part.
    x0, x1, w = 1.5, 5.5, 2.2
    base = sheer(x1) - 0.05
    top = base + 2.6
    m.box("mat4", (x0, base, -w), (x1, top, w))
    m.box("mat4", (x0 - 0.2, top, -w - 0.2), (x1 + 0.3, top + 0.15, w + 0.2))
    m.box("mat3", (x1, top - 1.1, -w + 0.2), (x1 + 0.04, top - 0.3, w - 0.2))
    for side in (1, -1):
        z = side * (w + 0.02)
        m.box("mat3", (x0 + 0.3, top - 1.1, min(z, z + side * 0.04)), (x1 - 0.3, top - 0.3, max(z, z + side * 0.04)))
    # Mast on the roof, gantry at the stern, a net drum before it.
    m.cylinder("mat5", (3.0, top + 0.15, 0.0), 4.5, 0.12)
    m.box("mat5", (2.9, top + 3.2, -1.2), (3.1, top + 3.35, 1.2))
    for z in (-2.6, 2.6):
        m.box("mat5", (-9.6, sheer(-9.6) - 0.1, z - 0.15), (-9.3, sheer(-9.6) + 4.0, z + 0.15))
    m.box("mat5", (-9.6, sheer(-9.6) + 3.8, -2.75), (-9.3, sheer(-9.6) + 4.1, 2.75))
    m.cylinder("mat5", (-6.0, sheer(-6.0) - 0.05, 0.0), 1.4, 0.8, 14)
    m.write(os.path.join(folder, "trawler.obj"), "trawler.mtl")
    write_mtl(os.path.join(folder, "trawler.mtl"),
              [("mat1", (0.6, 0.1, 0.1), None), ("mat2", (0.1, 0.1, 0.5), None), ("mat3", (0.05, 0.05, 0.05), None),
               ("mat4", (0.9, 0.9, 0.9), None), ("mat5", (0.5, 0.5, 0.5), None)])
    with open(os.path.join(folder, "trawler.col"), "w", newline="\r\n") as f:
        f.write("clMaroon\nclNavy\nclBlack\nclWhite\nclGray\n")


def dayboat(folder):
    m = Mesh()
    sheer = hull(m, 6.0, 2.2, 0.8, 1.1, -0.45, "hull_tex", "hull_tex", "hull_tex", uv=True, stations=16)
    # A steering console painted from the deck half of the texture.
    x0, x1, w = -0.6, 0.2, 0.45
    base = sheer(x0) - 0.05
    pts = [(x0, base, -w), (x1, base, -w), (x1, base + 0.9, -w), (x0, base + 0.9, -w)]
    m.face("hull_tex", pts, [(0.1, 0.1), (0.2, 0.1), (0.2, 0.4), (0.1, 0.4)], out=(0, 0, -1))
    for side in (-w, w):
        q = [(x0, base, side), (x1, base, side), (x1, base + 0.9, side), (x0, base + 0.9, side)]
        m.face("hull_tex", q, [(0.1, 0.1), (0.2, 0.1), (0.2, 0.4), (0.1, 0.4)], out=(0, 0, side))
    q = [(x1, base, -w), (x1, base, w), (x1, base + 0.9, w), (x1, base + 0.9, -w)]
    m.face("hull_tex", q, [(0.1, 0.1), (0.2, 0.1), (0.2, 0.4), (0.1, 0.4)], out=(1, 0, 0))
    q = [(x0, base + 0.9, -w), (x1, base + 0.9, -w), (x1, base + 0.9, w), (x0, base + 0.9, w)]
    m.face("hull_tex", q, [(0.1, 0.1), (0.2, 0.1), (0.2, 0.4), (0.1, 0.4)], out=(0, 1, 0))
    m.write(os.path.join(folder, "dayboat_tex.obj"), "dayboat_tex.mtl")
    write_mtl(os.path.join(folder, "dayboat_tex.mtl"), [("hull_tex", (1.0, 1.0, 1.0), "dayboat_tex.png")])

    def pixel(x, y):
        # Texture rows from the top: v = 1 at row 0. Upper half: topsides,
        # white with a navy sheer stripe and a red boot-top; lower half: teak
        # deck planks.
        if y < 64:
            if y < 6:
                return (20, 30, 90)
            if 52 <= y < 58:
                return (170, 20, 20)
            if y >= 58:
                return (30, 50, 110)
            return (245, 245, 240)
        plank = ((y - 64) // 8) % 2
        seam = (y - 64) % 8 == 0
        if seam:
            return (50, 35, 20)
        return (150, 100, 55) if plank else (165, 112, 62)

    write_png(os.path.join(folder, "dayboat_tex.png"), 256, 128, pixel)


def lobster(folder):
    """A lobster boat: a long open deck aft and a small wheelhouse well forward."""
    m = Mesh()
    sheer = hull(m, 14.0, 4.6, 1.4, 2.4, -1.2, "mat1", "mat2", "mat5")
    x0, x1, w = 1.0, 4.0, 1.6
    base = sheer(x1) - 0.05
    top = base + 2.0
    m.box("mat4", (x0, base, -w), (x1, top, w))
    m.box("mat4", (x0 - 0.8, top, -w - 0.15), (x1 + 0.2, top + 0.12, w + 0.15))
    m.box("mat3", (x1, top - 0.9, -w + 0.2), (x1 + 0.04, top - 0.25, w - 0.2))
    # A pot hauler on the starboard rail and a stack of pots on the deck.
    m.cylinder("mat5", (-0.5, sheer(-0.5), -1.9), 1.0, 0.25)
    for i in range(3):
        m.box("mat3", (-5.5 + i * 1.2, sheer(-5.0) - 0.1, -1.0), (-4.6 + i * 1.2, sheer(-5.0) + 0.6, 0.2))
    m.write(os.path.join(folder, "lobster.obj"), "lobster.mtl")
    write_mtl(os.path.join(folder, "lobster.mtl"),
              [("mat1", (0.9, 0.9, 0.9), None), ("mat2", (0.1, 0.3, 0.1), None), ("mat3", (0.6, 0.3, 0.1), None),
               ("mat4", (0.9, 0.9, 0.8), None), ("mat5", (0.5, 0.5, 0.5), None)])
    with open(os.path.join(folder, "lobster.col"), "w", newline="\r\n") as f:
        f.write("clWhite\nclGreen\n$00205090\nclCream\nclGray\n")


def prawn(folder):
    """A prawn trawler: wheelhouse forward, outriggers either side of the mast."""
    m = Mesh()
    sheer = hull(m, 16.0, 5.2, 1.8, 2.8, -1.5, "mat1", "mat2", "mat5")
    x0, x1, w = 2.0, 5.0, 1.8
    base = sheer(x1) - 0.05
    top = base + 2.3
    m.box("mat4", (x0, base, -w), (x1, top, w))
    m.box("mat4", (x0 - 0.2, top, -w - 0.2), (x1 + 0.2, top + 0.12, w + 0.2))
    m.box("mat3", (x1, top - 1.0, -w + 0.2), (x1 + 0.04, top - 0.3, w - 0.2))
    m.cylinder("mat5", (0.5, sheer(0.5), 0.0), 6.0, 0.15)
    for side in (1, -1):
        z0, z1 = sorted((side * 0.2, side * 6.0))
        m.box("mat5", (0.4, sheer(0.5) + 4.0, z0), (0.6, sheer(0.5) + 4.15, z1))
    m.write(os.path.join(folder, "prawn.obj"), "prawn.mtl")
    write_mtl(os.path.join(folder, "prawn.mtl"),
              [("mat1", (0.1, 0.3, 0.6), None), ("mat2", (0.5, 0.1, 0.1), None), ("mat3", (0.05, 0.05, 0.05), None),
               ("mat4", (0.9, 0.9, 0.9), None), ("mat5", (0.5, 0.5, 0.5), None)])
    with open(os.path.join(folder, "prawn.col"), "w", newline="\r\n") as f:
        f.write("$00A05020\nclMaroon\nclBlack\nclWhite\nclGray\n")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "data/boats"
    for sub in ("fishingboats", "recreationalboats"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    trawler(os.path.join(root, "fishingboats"))
    lobster(os.path.join(root, "fishingboats"))
    prawn(os.path.join(root, "fishingboats"))
    dayboat(os.path.join(root, "recreationalboats"))


if __name__ == "__main__":
    main()
