#!/usr/bin/env python3
"""Draws the characters and their clips into one picture, to look at them.

    python3 tools/content/preview_characters.py [out.png] [clip ...]

The bodies stand in a row, then the girl plays each clip at five moments,
seen from her right side (she faces right in the picture) and from the
front. It draws what make_characters.py builds, skinned the way the game
skins it (two joints a vertex at most), with nothing but the standard library.
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_characters as mc  # noqa: E402

CELL = 120        # pixels per figure
SCALE = 55.0      # pixels per metre
BACKGROUND = (236, 238, 242)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.rgb = bytearray(BACKGROUND * (w * h))
        self.depth = [float("inf")] * (w * h)

    def triangle(self, pts, colour):
        (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = pts
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if abs(area) < 1e-9:
            return
        lo_x, hi_x = max(0, int(min(x0, x1, x2))), min(self.w - 1, int(max(x0, x1, x2)) + 1)
        lo_y, hi_y = max(0, int(min(y0, y1, y2))), min(self.h - 1, int(max(y0, y1, y2)) + 1)
        for y in range(lo_y, hi_y + 1):
            for x in range(lo_x, hi_x + 1):
                px, py = x + 0.5, y + 0.5
                w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
                w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
                w2 = 1.0 - w0 - w1
                if w0 < 0 or w1 < 0 or w2 < 0:
                    continue
                z = w0 * z0 + w1 * z1 + w2 * z2
                i = y * self.w + x
                if z < self.depth[i]:
                    self.depth[i] = z
                    self.rgb[3 * i:3 * i + 3] = bytes(colour)

    def line(self, x0, y0, x1, y1, colour):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for k in range(n + 1):
            x = int(x0 + (x1 - x0) * k / n)
            y = int(y0 + (y1 - y0) * k / n)
            if 0 <= x < self.w and 0 <= y < self.h:
                self.rgb[3 * (y * self.w + x):3 * (y * self.w + x) + 3] = bytes(colour)

    def png(self, path):
        raw = b"".join(b"\0" + bytes(self.rgb[3 * y * self.w:3 * (y + 1) * self.w]) for y in range(self.h))

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def skin(mesh, local, hips_t):
    """World positions and normals of the mesh in a pose, blended by joint weights."""
    wp, wr = mc.forward_kinematics(local, hips_t)
    names = [b[0] for b in mc.BONES]
    pos, nrm = [], []
    for p, n, joints, weights in zip(mesh.pos, mesh.nrm, mesh.joint, mesh.weight):
        sp, sn = (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)
        for j, w in zip(joints, weights):
            if w <= 0.0:
                continue
            bone = names[j]
            moved = mc.add(wp[bone], mc.qrot(wr[bone], mc.sub(p, mc.rest_world(bone))))
            sp = mc.add(sp, mc.scale(moved, w))
            sn = mc.add(sn, mc.scale(mc.qrot(wr[bone], n), w))
        pos.append(sp)
        nrm.append(mc.norm(sn))
    return pos, nrm


def draw(canvas, mesh, local, hips_t, ox, oy, view):
    pos, nrm = skin(mesh, local, hips_t)
    light = mc.norm((-0.4, 0.7, 0.6) if view == "front" else (0.6, 0.8, 0.3))
    for t in range(0, len(mesh.idx), 3):
        ids = mesh.idx[t:t + 3]
        pts = []
        for i in ids:
            x, y, z = pos[i]
            if view == "front":   # looking at her face: her left (-x) on the picture's right
                sx, depth = -x, -z
            else:                 # from her right: forward (+z) to the picture's right
                sx, depth = z, x * -1.0
            pts.append((ox + sx * SCALE, oy - y * SCALE, depth))
        n = mc.norm(mc.add(mc.add(nrm[ids[0]], nrm[ids[1]]), nrm[ids[2]]))
        shade = 0.45 + 0.55 * max(0.0, mc.dot(n, light))
        c = mesh.col[ids[0]]
        canvas.triangle(pts, tuple(min(255, int(255 * ch * shade)) for ch in c))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "characters.png"
    wanted = sys.argv[2:] or [c[0] for c in mc.CLIPS]
    clips = {n: mc.sample(f, d) for n, d, f in mc.CLIPS if n in wanted}
    moments = [0.0, 0.25, 0.5, 0.75, 1.0]
    cols = 2 * len(moments)
    rows = 1 + len(clips)
    canvas = Canvas(CELL * cols, int(CELL * 1.1) * rows)
    row_h = int(CELL * 1.1)
    bodies = {k: mc.build_mesh(k) for k in ("girl", "boy", "enemy", "walker")}
    rest_local, rest_hips = mc.solve(mc.pose())
    for i, (kind, mesh) in enumerate(bodies.items()):
        draw(canvas, mesh, rest_local, rest_hips, CELL * i + CELL // 2, row_h - 10, "front")
        draw(canvas, mesh, rest_local, rest_hips, CELL * (i + 4) + CELL // 2, row_h - 10, "side")
    for r, (name, (times, frames)) in enumerate(clips.items(), start=1):
        base = row_h * (r + 1) - 10
        canvas.line(0, base, canvas.w, base, (180, 180, 190))
        for k, u in enumerate(moments):
            local, hips = frames[min(len(frames) - 1, int(round(u * (len(frames) - 1))))]
            draw(canvas, bodies["girl"], local, hips, CELL * k + CELL // 2, base, "side")
            draw(canvas, bodies["girl"], local, hips, CELL * (k + len(moments)) + CELL // 2, base, "front")
    canvas.png(out)
    print("%s: bodies, then %s" % (out, ", ".join(clips)))


if __name__ == "__main__":
    main()
