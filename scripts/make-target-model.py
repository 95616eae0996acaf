#!/usr/bin/env python3
"""Writes the radar target model the installation ships (data/models/target.3ds):
a plain vessel 20 long, 6 wide, with a wheelhouse and a mast, so that a target's
heading reads from any side. y up, bow towards +z, lengths in metres like the
boat models; the chart gives it the boat's scale and colours it.
Run it again after a change:
    python3 scripts/make-target-model.py data/models
"""
import importlib.util
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("netmodels", os.path.join(here, "make-net-models.py"))
netmodels = importlib.util.module_from_spec(spec)
spec.loader.exec_module(netmodels)

# Deck outline from the stern round the bow, counter-clockwise seen from above.
DECK = [(-3.0, -10.0), (3.0, -10.0), (3.0, 3.0), (2.2, 7.0), (0.0, 10.0), (-2.2, 7.0), (-3.0, 3.0)]


def prism(outline, y_top, y_bottom, shrink=1.0, bow_pull=0.0):
    """A closed solid between the outline at y_top and a narrower copy below."""
    n = len(outline)
    top = [(x, y_top, z) for x, z in outline]
    bottom = [(x * shrink, y_bottom, z - bow_pull if z > 0 else z) for x, z in outline]
    verts = top + bottom
    faces = []
    for i in range(n):
        j = (i + 1) % n
        faces += [(i, n + i, n + j), (i, n + j, j)]
    for i in range(1, n - 1):
        faces.append((0, i + 1, i))          # deck, facing up
        faces.append((n, n + i, n + i + 1))  # bottom, facing down
    return verts, faces


def box(x0, x1, y0, y1, z0, z1):
    return prism([(x0, z0), (x1, z0), (x1, z1), (x0, z1)], y1, y0)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "data/models"
    os.makedirs(root, exist_ok=True)
    hull = prism(DECK, 2.0, -1.5, shrink=0.45, bow_pull=2.0)
    house = box(-2.0, 2.0, 2.0, 5.0, -3.0, 2.5)
    mast = box(-0.2, 0.2, 5.0, 9.0, 0.8, 1.2)
    verts, faces = netmodels.merge([hull, house, mast])
    netmodels.write_3ds(os.path.join(root, "target.3ds"), [("target", verts, faces, "targetmat")],
                        [("targetmat", (1.0, 0.2, 0.1))])


if __name__ == "__main__":
    main()
