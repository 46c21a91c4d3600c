#!/usr/bin/env python3
"""Builds the game's characters and their clips as GLB files.

    python3 tools/content/make_characters.py [output folder]

Writes into assets/characters/ by default:
    girl.glb (the hero), boy.glb (Tom), enemy.glb and bully_b/c/d.glb (bullies),
    walker.glb and bystander.glb (people in the street), sam.glb, marlowe.glb,
    mum.glb, teacher.glb, coach.glb, pupil_a.glb, pupil_b.glb
                                               one skinned low-poly body each
    clips.glb                                  the shared skeleton and every clip

Only the standard library is used, and the output is the same on every run,
so the files can be rebuilt and diffed. Every clip is checked numerically
before anything is written (a punch must reach forward, a crouch must lower
the hips...): a clip that does not look like its name stops the script.

Axes are the engine's: x right, y up, z forward. Characters face +z, so their
left side is at -x. Read the files as they are; no axis conversion is needed.
Every bone's rest rotation is the identity (a T-pose), so a bone's rest world
rotation is the identity too and its inverse bind matrix a plain translation.
"""
import json
import math
import os
import struct
import sys

# --- Small math: vectors as tuples, quaternions as (x, y, z, w) ---------------


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def norm(a):
    n = length(a)
    return scale(a, 1.0 / n) if n > 1e-9 else (0.0, 0.0, 0.0)


def lerp(a, b, t):
    return a + (b - a) * t


def lerp3(a, b, t):
    return (lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t))


QI = (0.0, 0.0, 0.0, 1.0)


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def qconj(q):
    return (-q[0], -q[1], -q[2], q[3])


def qaxis(axis, degrees):
    h = math.radians(degrees) * 0.5
    s = math.sin(h)
    a = norm(axis)
    return (a[0] * s, a[1] * s, a[2] * s, math.cos(h))


def qeuler(e):
    """Degrees about x, y, z applied z, then x, then y (the engine's order)."""
    return qmul(qaxis((0, 1, 0), e[1]), qmul(qaxis((1, 0, 0), e[0]), qaxis((0, 0, 1), e[2])))


def qrot(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), qconj(q))
    return (p[0], p[1], p[2])


def qfromto(a, b):
    """Shortest rotation turning direction a into direction b."""
    a, b = norm(a), norm(b)
    d = dot(a, b)
    if d < -0.999999:
        axis = cross((1, 0, 0), a)
        if length(axis) < 1e-6:
            axis = cross((0, 1, 0), a)
        return qaxis(axis, 180.0)
    c = cross(a, b)
    q = (c[0], c[1], c[2], 1.0 + d)
    n = math.sqrt(sum(x * x for x in q))
    return tuple(x / n for x in q)


def qnorm(q):
    n = math.sqrt(sum(x * x for x in q))
    return tuple(x / n for x in q)


def direction(yaw, pitch):
    """A unit vector: yaw degrees from +z toward +x, pitch degrees up."""
    cy, sy = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    cp, sp = math.cos(math.radians(pitch)), math.sin(math.radians(pitch))
    return (sy * cp, sp, cy * cp)


# --- The shared skeleton -------------------------------------------------------

P = "mixamorig:"
# name, parent, offset from the parent in the rest pose (metres)
BONES = [
    ("Hips", None, (0.0, 0.92, 0.0)),
    ("Spine", "Hips", (0.0, 0.10, 0.0)),
    ("Spine1", "Spine", (0.0, 0.12, 0.0)),
    ("Spine2", "Spine1", (0.0, 0.12, 0.0)),
    ("Neck", "Spine2", (0.0, 0.15, 0.0)),
    ("Head", "Neck", (0.0, 0.08, 0.0)),
    ("LeftShoulder", "Spine2", (-0.04, 0.11, 0.0)),
    ("LeftArm", "LeftShoulder", (-0.11, 0.0, 0.0)),
    ("LeftForeArm", "LeftArm", (-0.25, 0.0, 0.0)),
    ("LeftHand", "LeftForeArm", (-0.23, 0.0, 0.0)),
    ("RightShoulder", "Spine2", (0.04, 0.11, 0.0)),
    ("RightArm", "RightShoulder", (0.11, 0.0, 0.0)),
    ("RightForeArm", "RightArm", (0.25, 0.0, 0.0)),
    ("RightHand", "RightForeArm", (0.23, 0.0, 0.0)),
    ("LeftUpLeg", "Hips", (-0.09, -0.05, 0.0)),
    ("LeftLeg", "LeftUpLeg", (0.0, -0.40, 0.0)),
    ("LeftFoot", "LeftLeg", (0.0, -0.40, 0.0)),
    ("LeftToeBase", "LeftFoot", (0.0, -0.06, 0.12)),
    ("RightUpLeg", "Hips", (0.09, -0.05, 0.0)),
    ("RightLeg", "RightUpLeg", (0.0, -0.40, 0.0)),
    ("RightFoot", "RightLeg", (0.0, -0.40, 0.0)),
    ("RightToeBase", "RightFoot", (0.0, -0.06, 0.12)),
]
BONE_INDEX = {b[0]: i for i, b in enumerate(BONES)}
OFFSET = {b[0]: b[2] for b in BONES}
PARENT = {b[0]: b[1] for b in BONES}
HIPS_REST = OFFSET["Hips"]


def rest_world(name):
    p = (0.0, 0.0, 0.0)
    while name:
        p = add(p, OFFSET[name])
        name = PARENT[name]
    return p


# Rest directions of the segments that poses aim (bone toward its child).
ARM_REST = {"L": (-1.0, 0.0, 0.0), "R": (1.0, 0.0, 0.0)}
LEG_REST = (0.0, -1.0, 0.0)
FOOT_REST = norm(OFFSET["LeftToeBase"])

# --- Poses ---------------------------------------------------------------------
# A pose names what an animator would set by hand: the hips' offset and turn,
# the bend of the spine and the neck, and where each limb segment points. Arm
# directions are in the chest's frame and leg directions in the hips' frame,
# so leaning or rolling the body carries the limbs along.

NEUTRAL = {
    "hips_pos": (0.0, 0.0, 0.0),
    "hips_rot": (0.0, 0.0, 0.0),
    "spine": (0.0, 0.0, 0.0),   # Euler degrees, spread over the three spine bones
    "head": (0.0, 0.0, 0.0),    # Euler degrees, spread over neck and head
    "L_arm": (-0.26, -0.97, 0.0), "L_fore": (-0.2, -0.96, 0.2), "L_hand": None,
    "R_arm": (0.26, -0.97, 0.0), "R_fore": (0.2, -0.96, 0.2), "R_hand": None,
    "L_thigh": (0.0, -1.0, 0.0), "L_shin": (0.0, -1.0, 0.0), "L_foot": None,
    "R_thigh": (0.0, -1.0, 0.0), "R_shin": (0.0, -1.0, 0.0), "R_foot": None,
}
VECTOR_KEYS = [k for k in NEUTRAL if k not in ("hips_pos", "hips_rot", "spine", "head")]


def pose(**changes):
    p = dict(NEUTRAL)
    for k, v in changes.items():
        if k not in NEUTRAL:
            raise KeyError(k)
        p[k] = v
    return p


def mix(a, b, t):
    """Poses in between: directions and angles move evenly."""
    out = {}
    for k in NEUTRAL:
        va, vb = a[k], b[k]
        if va is None and vb is None:
            out[k] = None
        elif k in VECTOR_KEYS:
            va = va if va is not None else vb
            vb = vb if vb is not None else va
            out[k] = norm(lerp3(va, vb, t))
        else:
            out[k] = lerp3(va, vb, t)
    return out


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3.0 - 2.0 * t)


def keyed(keys):
    """A clip from (time, pose) keys, eased between keys."""
    def at(t):
        if t <= keys[0][0]:
            return keys[0][1]
        for (t0, p0), (t1, p1) in zip(keys, keys[1:]):
            if t <= t1:
                return mix(p0, p1, smooth((t - t0) / (t1 - t0)))
        return keys[-1][1]
    return at


def leg(swing, knee, side_swing=0.0):
    """Thigh and shin directions: swing forward, knee bent backward, in degrees."""
    thigh = (math.sin(math.radians(side_swing)), -math.cos(math.radians(swing)), math.sin(math.radians(swing)))
    shin_angle = swing - knee
    shin = (math.sin(math.radians(side_swing)), -math.cos(math.radians(shin_angle)), math.sin(math.radians(shin_angle)))
    return norm(thigh), norm(shin)


def arm(side, swing, elbow, out=12.0):
    """Upper arm hanging and swinging forward by `swing` degrees, elbow bent forward."""
    sx = -1.0 if side == "L" else 1.0
    o = math.radians(out)
    upper = norm((sx * math.sin(o), -math.cos(math.radians(swing)) * math.cos(o), math.sin(math.radians(swing))))
    fa = swing + elbow
    fore = norm((sx * math.sin(o) * 0.8, -math.cos(math.radians(fa)), math.sin(math.radians(fa))))
    return upper, fore


def gait(period, stride, knee_max, arm_swing, elbow, bob, lean, side=0.0):
    """A walking or running cycle; the left leg leads at a quarter of the cycle."""
    def at(t):
        ph = 2.0 * math.pi * t / period
        p = dict(NEUTRAL)
        for name, shift in (("L", 0.0), ("R", math.pi)):
            s = math.sin(ph + shift)
            c = math.cos(ph + shift)
            # the knee bends most while the leg swings through, forward
            knee = 6.0 + knee_max * max(0.0, c) ** 1.5
            if side:
                p[name + "_thigh"], p[name + "_shin"] = leg(0.0, knee * 0.4, side * s)
            else:
                p[name + "_thigh"], p[name + "_shin"] = leg(stride * s, knee)
            # arms swing against the legs
            other = "R" if name == "L" else "L"
            p[other + "_arm"], p[other + "_fore"] = arm(other, arm_swing * s, elbow)
        p["hips_pos"] = (0.0, -bob * (0.5 + 0.5 * math.cos(2.0 * ph)), 0.0)
        p["spine"] = (lean, 4.0 * math.sin(ph), 0.0)
        p["hips_rot"] = (0.0, -5.0 * math.sin(ph), 0.0)
        return p
    return at


def crouched(depth, lean):
    a = math.degrees(math.acos(max(-1.0, min(1.0, (0.8 - depth) / 0.8))))
    th, sh = leg(a, 2.0 * a)
    return dict(hips_pos=(0.0, -depth, 0.0), spine=(lean, 0.0, 0.0),
                L_thigh=th, L_shin=sh, R_thigh=th, R_shin=sh)


def crouch_walk(period):
    base = crouched(0.32, 22.0)

    def at(t):
        ph = 2.0 * math.pi * t / period
        p = pose(**base)
        a = math.degrees(math.acos((0.8 - 0.32) / 0.8))
        for name, shift in (("L", 0.0), ("R", math.pi)):
            s = math.sin(ph + shift)
            p[name + "_thigh"], p[name + "_shin"] = leg(a + 18.0 * s, 2.0 * a + 10.0 * max(0.0, math.cos(ph + shift)))
        p["hips_pos"] = (0.0, -0.32 - 0.015 * (0.5 + 0.5 * math.cos(2.0 * ph)), 0.0)
        return p
    return at


# Arm poses reused by several clips.
AIM = dict(R_arm=(0.0, 0.05, 1.0), R_fore=(0.0, 0.05, 1.0), R_hand=(0.0, 0.05, 1.0),
           L_arm=(0.35, -0.25, 0.9), L_fore=(0.75, 0.15, 0.65), spine=(4.0, -8.0, 0.0), head=(0.0, 8.0, 0.0))
GUARD = dict(L_arm=(-0.3, -0.55, 0.6), L_fore=(0.25, 0.9, 0.35), R_arm=(0.3, -0.55, 0.6), R_fore=(-0.25, 0.9, 0.35))

CLIPS = [
    # name, duration, pose at time t
    ("idle", 2.0, lambda t: pose(hips_pos=(0.0, -0.005 * (1 - math.cos(math.pi * t)), 0.0),
                                 spine=(2.0 * math.sin(math.pi * t), 0.0, 0.0))),
    ("walk", 1.0, gait(1.0, 25.0, 35.0, 18.0, 15.0, 0.025, 3.0)),
    ("run", 0.7, gait(0.7, 42.0, 85.0, 35.0, 80.0, 0.05, 10.0)),
    ("sprint", 0.56, gait(0.56, 52.0, 100.0, 50.0, 90.0, 0.06, 18.0)),
    ("strafe_left", 0.9, gait(0.9, 0.0, 25.0, 8.0, 20.0, 0.02, 2.0, side=-14.0)),
    ("strafe_right", 0.9, gait(0.9, 0.0, 25.0, 8.0, 20.0, 0.02, 2.0, side=14.0)),
    ("crouch_idle", 2.0, lambda t: pose(**crouched(0.32 + 0.005 * math.sin(math.pi * t), 22.0))),
    ("crouch_walk", 1.2, crouch_walk(1.2)),
    ("jump", 0.6, keyed([
        (0.0, pose(**crouched(0.04, 5.0))),
        (0.15, pose(**crouched(0.2, 18.0), L_arm=(-0.3, -0.7, -0.6), R_arm=(0.3, -0.7, -0.6))),
        (0.3, pose(hips_pos=(0.0, 0.05, 0.0), L_arm=(-0.4, 0.8, 0.4), R_arm=(0.4, 0.8, 0.4),
                   L_fore=(-0.3, 0.9, 0.3), R_fore=(0.3, 0.9, 0.3), L_thigh=(0, -1, 0), R_thigh=(0, -0.95, -0.3))),
        (0.6, pose(hips_pos=(0.0, 0.08, 0.0), L_arm=(-0.8, 0.3, 0.3), R_arm=(0.8, 0.3, 0.3),
                   L_thigh=leg(50, 80)[0], L_shin=leg(50, 80)[1], R_thigh=leg(20, 60)[0], R_shin=leg(20, 60)[1])),
    ])),
    ("fall", 0.8, lambda t: pose(L_arm=norm((-0.85, 0.4 + 0.15 * math.sin(2.5 * math.pi * t), 0.2)),
                                 R_arm=norm((0.85, 0.4 - 0.15 * math.sin(2.5 * math.pi * t), 0.2)),
                                 L_fore=(-0.7, 0.7, 0.1), R_fore=(0.7, 0.7, 0.1),
                                 L_thigh=leg(30, 50)[0], L_shin=leg(30, 50)[1],
                                 R_thigh=leg(10, 30)[0], R_shin=leg(10, 30)[1], spine=(-6.0, 0.0, 0.0))),
    ("land", 0.45, keyed([
        (0.0, pose(**crouched(0.05, 4.0), L_arm=(-0.8, 0.3, 0.3), R_arm=(0.8, 0.3, 0.3))),
        (0.12, pose(**crouched(0.3, 25.0), L_arm=(-0.5, -0.5, 0.5), R_arm=(0.5, -0.5, 0.5))),
        (0.45, pose()),
    ])),
    ("roll", 0.9, lambda t: roll_pose(t / 0.9)),
    ("punch", 0.6, keyed([
        (0.0, pose(**GUARD)),
        (0.12, pose(**dict(GUARD, R_arm=(0.35, -0.6, -0.5), R_fore=(0.0, 0.4, 0.9)), spine=(0.0, 20.0, 0.0))),
        (0.25, pose(**dict(GUARD, R_arm=(-0.05, 0.08, 1.0), R_fore=(-0.05, 0.08, 1.0), R_hand=(-0.05, 0.08, 1.0)),
                    spine=(4.0, -25.0, 0.0))),
        (0.6, pose(**GUARD)),
    ])),
    ("kick", 0.8, keyed([
        (0.0, pose(**GUARD)),
        (0.2, pose(**GUARD, R_thigh=leg(80, 110)[0], R_shin=leg(80, 110)[1], spine=(-5.0, 0.0, 0.0))),
        (0.35, pose(**GUARD, R_thigh=norm((0.0, 0.05, 1.0)), R_shin=norm((0.0, 0.1, 1.0)), R_foot=(0.0, 0.2, 1.0),
                    spine=(-12.0, 0.0, 0.0), L_shin=leg(0, 10)[1])),
        (0.8, pose(**GUARD)),
    ])),
    ("bat_swing", 1.0, keyed([
        (0.0, pose(L_arm=(0.4, -0.6, 0.7), L_fore=(0.6, 0.2, 0.75), R_arm=(0.3, -0.7, 0.6), R_fore=(-0.2, 0.3, 0.9))),
        (0.35, pose(L_arm=(0.7, 0.1, 0.7), L_fore=(0.6, 0.75, 0.2), R_arm=(0.8, 0.2, -0.5), R_fore=(-0.2, 0.95, 0.2),
                    spine=(0.0, 45.0, 0.0))),
        (0.55, pose(L_arm=(-0.3, 0.0, 0.95), L_fore=(-0.3, 0.0, 0.95), R_arm=(-0.5, 0.0, 0.85), R_fore=(-0.6, 0.0, 0.8),
                    spine=(5.0, -30.0, 0.0))),
        (0.75, pose(L_arm=(-0.9, 0.0, 0.4), L_fore=(-0.7, 0.3, -0.4), R_arm=(-0.5, 0.2, 0.85), R_fore=(-0.9, 0.3, 0.2),
                    spine=(5.0, -65.0, 0.0))),
        (1.0, pose(L_arm=(0.4, -0.6, 0.7), L_fore=(0.6, 0.2, 0.75), R_arm=(0.3, -0.7, 0.6), R_fore=(-0.2, 0.3, 0.9))),
    ])),
    ("block", 1.0, lambda t: pose(**GUARD, spine=(8.0 + 1.5 * math.sin(2 * math.pi * t), 0.0, 0.0),
                                  head=(10.0, 0.0, 0.0))),
    ("aim_idle", 2.0, lambda t: pose(**dict(AIM, spine=(4.0 + 1.0 * math.sin(math.pi * t), -8.0, 0.0)))),
    ("shoot", 0.3, keyed([
        (0.0, pose(**AIM)),
        (0.05, pose(**dict(AIM, R_arm=(0.0, 0.25, 0.97), R_fore=(0.0, 0.3, 0.95), R_hand=(0.0, 0.35, 0.94),
                           spine=(0.0, -8.0, 0.0)))),
        (0.3, pose(**AIM)),
    ])),
    ("reload", 1.2, keyed([
        (0.0, pose(**AIM)),
        (0.25, pose(R_arm=(0.25, -0.9, 0.35), R_fore=(-0.3, 0.0, 0.95), L_arm=(-0.1, -0.9, 0.4), L_fore=(0.5, -0.3, 0.8),
                    spine=(12.0, 0.0, 0.0), head=(20.0, 0.0, 0.0))),
        (0.55, pose(R_arm=(0.25, -0.9, 0.35), R_fore=(-0.3, 0.0, 0.95), L_arm=(-0.3, -0.95, -0.1), L_fore=(-0.1, -1.0, 0.1),
                    spine=(12.0, 0.0, 0.0), head=(20.0, 0.0, 0.0))),
        (0.85, pose(R_arm=(0.25, -0.9, 0.35), R_fore=(-0.3, 0.0, 0.95), L_arm=(0.0, -0.9, 0.45), L_fore=(0.6, -0.2, 0.75),
                    spine=(12.0, 0.0, 0.0), head=(20.0, 0.0, 0.0))),
        (1.2, pose(**AIM)),
    ])),
    ("hit_reaction", 0.5, keyed([
        (0.0, pose()),
        (0.1, pose(spine=(-22.0, 10.0, 0.0), head=(-20.0, 0.0, 0.0), hips_pos=(0.0, -0.03, -0.05),
                   L_arm=(-0.6, -0.5, 0.6), R_arm=(0.6, -0.5, 0.6), L_fore=(-0.2, 0.5, 0.8), R_fore=(0.2, 0.5, 0.8))),
        (0.5, pose()),
    ])),
    ("dead", 1.2, keyed([
        (0.0, pose()),
        (0.25, pose(spine=(-25.0, 0.0, 0.0), head=(-20.0, 0.0, 0.0), hips_pos=(0.0, -0.1, -0.05),
                    L_arm=(-0.7, 0.3, 0.6), R_arm=(0.7, 0.3, 0.6), L_thigh=leg(15, 40)[0], L_shin=leg(15, 40)[1])),
        (0.8, pose(hips_rot=(-80.0, 0.0, 0.0), hips_pos=(0.0, -0.74, -0.45), spine=(-5.0, 0.0, 0.0),
                   L_arm=(-0.9, 0.2, 0.3), R_arm=(0.9, 0.3, 0.2), L_thigh=leg(20, 10)[0], R_thigh=leg(10, 5)[0])),
        (1.2, pose(hips_rot=(-88.0, 0.0, 0.0), hips_pos=(0.0, -0.8, -0.5), spine=(-2.0, 0.0, 0.0),
                   L_arm=(-0.95, 0.1, 0.2), R_arm=(0.95, 0.15, 0.1), L_fore=(-0.9, 0.1, 0.3), R_fore=(0.9, 0.2, 0.2),
                   L_thigh=leg(15, 5)[0], L_shin=leg(15, 5)[1], R_thigh=leg(5, 0)[0], R_shin=leg(5, 0)[1])),
    ])),
    ("walker_walk", 1.2, gait(1.2, 20.0, 28.0, 12.0, 10.0, 0.02, 5.0)),
    ("walker_hit", 0.8, keyed([
        (0.0, pose()),
        (0.12, pose(spine=(-15.0, -25.0, 8.0), head=(-15.0, -10.0, 0.0), hips_pos=(0.0, -0.04, -0.04),
                    L_arm=(-0.8, 0.3, 0.4), R_arm=(0.4, -0.2, 0.9), R_fore=(0.0, 0.8, 0.6), L_fore=(-0.6, 0.7, 0.2))),
        (0.4, pose(spine=(20.0, 0.0, 0.0), hips_pos=(0.0, -0.12, 0.0), L_arm=(-0.2, -0.9, 0.4), R_arm=(0.2, -0.9, 0.4),
                   **{k: v for k, v in crouched(0.12, 0.0).items() if k.endswith(("thigh", "shin"))})),
        (0.8, pose()),
    ])),
]


# Clips that play on repeat; the animator's states loop them.
LOOPS = ("idle", "walk", "run", "sprint", "strafe_left", "strafe_right", "crouch_idle", "crouch_walk", "fall",
         "block", "aim_idle", "walker_walk")


def roll_pose(u):
    """A forward roll: the body tucks, turns once about its right axis and stands."""
    tuck = smooth(min(1.0, u / 0.25)) * (1.0 - smooth((u - 0.75) / 0.25))
    turn = 360.0 * smooth((u - 0.1) / 0.8)
    th, sh = leg(lerp(0.0, 110.0, tuck), lerp(0.0, 140.0, tuck))
    arm_l = norm(lerp3(NEUTRAL["L_arm"], (-0.3, -0.3, 0.9), tuck))
    arm_r = norm(lerp3(NEUTRAL["R_arm"], (0.3, -0.3, 0.9), tuck))
    fore_l = norm(lerp3(NEUTRAL["L_fore"], (0.3, 0.3, 0.9), tuck))
    fore_r = norm(lerp3(NEUTRAL["R_fore"], (-0.3, 0.3, 0.9), tuck))
    return pose(hips_rot=(turn, 0.0, 0.0), hips_pos=(0.0, -0.38 * tuck, 0.0), spine=(60.0 * tuck, 0.0, 0.0),
                head=(35.0 * tuck, 0.0, 0.0), L_thigh=th, L_shin=sh, R_thigh=th, R_shin=sh,
                L_arm=arm_l, R_arm=arm_r, L_fore=fore_l, R_fore=fore_r)


# --- From a pose to local bone rotations ---------------------------------------


def solve(p):
    """Local rotation of every bone, and the hips' local translation."""
    world = {}
    local = {}

    def put(name, w):
        parent = PARENT[name]
        pw = world[parent] if parent else QI
        world[name] = w
        local[name] = qnorm(qmul(qconj(pw), w))

    hips = qeuler(p["hips_rot"])
    put("Hips", hips)
    sp = p["spine"]
    part = qeuler((sp[0] / 3.0, sp[1] / 3.0, sp[2] / 3.0))
    put("Spine", qmul(world["Hips"], part))
    put("Spine1", qmul(world["Spine"], part))
    put("Spine2", qmul(world["Spine1"], part))
    hd = p["head"]
    half = qeuler((hd[0] / 2.0, hd[1] / 2.0, hd[2] / 2.0))
    put("Neck", qmul(world["Spine2"], half))
    put("Head", qmul(world["Neck"], half))
    chest = world["Spine2"]
    for s, side in (("L", "Left"), ("R", "Right")):
        put(side + "Shoulder", chest)
        put(side + "Arm", qmul(chest, qfromto(ARM_REST[s], p[s + "_arm"])))
        put(side + "ForeArm", qmul(chest, qfromto(ARM_REST[s], p[s + "_fore"])))
        hand = p[s + "_hand"] or p[s + "_fore"]
        put(side + "Hand", qmul(chest, qfromto(ARM_REST[s], hand)))
        put(side + "UpLeg", qmul(hips, qfromto(LEG_REST, p[s + "_thigh"])))
        put(side + "Leg", qmul(hips, qfromto(LEG_REST, p[s + "_shin"])))
        if p[s + "_foot"]:
            put(side + "Foot", qmul(hips, qfromto(FOOT_REST, p[s + "_foot"])))
        else:
            put(side + "Foot", hips)
        put(side + "ToeBase", world[side + "Foot"])
    hips_t = add(HIPS_REST, p["hips_pos"])
    return local, hips_t


def forward_kinematics(local, hips_t):
    """World positions of every bone, as the engine will compute them."""
    wr, wp = {}, {}
    for name, parent, off in BONES:
        if parent is None:
            wr[name] = local[name]
            wp[name] = hips_t
        else:
            wr[name] = qnorm(qmul(wr[parent], local[name]))
            wp[name] = add(wp[parent], qrot(wr[parent], off))
    return wp, wr


# --- Checks: every clip must look like its name ----------------------------------

FPS = 20


def sample(clip_fn, duration):
    n = max(2, int(round(duration * FPS)) + 1)
    times = [duration * i / (n - 1) for i in range(n)]
    frames = []
    prev = None
    for t in times:
        local, hips_t = solve(clip_fn(t))
        if prev:
            # keep each key in the same hemisphere as the one before, for slerp
            for k, q in local.items():
                if sum(a * b for a, b in zip(q, prev[0][k])) < 0.0:
                    local[k] = tuple(-x for x in q)
        frames.append((local, hips_t))
        prev = (local, hips_t)
    return times, frames


def pos_at(clips, name, u):
    times, frames = clips[name]
    i = min(len(frames) - 1, int(round(u * (len(frames) - 1))))
    return forward_kinematics(*frames[i])[0]


def check_clips(clips):
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    rest = pos_at(clips, "idle", 0.0)
    for name in LOOPS:
        first, last = pos_at(clips, name, 0.0), pos_at(clips, name, 1.0)
        seam = max(length(sub(first[b], last[b])) for b in first)
        expect(seam < 0.005, name + ": a loop ends where it starts (seam %.3f m)" % seam)
    ground = rest["LeftToeBase"][1]
    for name, (times, frames) in clips.items():
        for local, hips_t in frames:
            for q in local.values():
                expect(all(math.isfinite(x) for x in q), name + ": finite rotations")

    def reach(p, side):   # hand ahead of the shoulder, in metres
        return p[side + "Hand"][2] - p[side + "Arm"][2]

    punch_peak = pos_at(clips, "punch", 0.25 / 0.6)
    expect(reach(punch_peak, "Right") > 0.4, "punch: the right hand reaches forward")
    expect(reach(pos_at(clips, "punch", 0.0), "Right") < 0.35, "punch: it starts from a guard")
    kick_peak = pos_at(clips, "kick", 0.35 / 0.8)
    expect(kick_peak["RightFoot"][2] > 0.55 and kick_peak["RightFoot"][1] > 0.6, "kick: the right foot kicks forward and up")
    for c in ("crouch_idle", "crouch_walk"):
        p = pos_at(clips, c, 0.5)
        expect(p["Hips"][1] < rest["Hips"][1] - 0.25, c + ": the hips are lower")
        expect(abs(p["LeftToeBase"][1] - ground) < 0.12, c + ": the feet stay on the ground")
    for c in ("walk", "run", "sprint", "walker_walk", "crouch_walk"):
        a, b = pos_at(clips, c, 0.25), pos_at(clips, c, 0.75)
        expect(a["LeftFoot"][2] - a["RightFoot"][2] > 0.15, c + ": the left foot leads at a quarter")
        expect(b["RightFoot"][2] - b["LeftFoot"][2] > 0.15, c + ": the right foot leads at three quarters")
    stride = {c: pos_at(clips, c, 0.25)["LeftFoot"][2] - pos_at(clips, c, 0.25)["RightFoot"][2] for c in ("walk", "run", "sprint")}
    expect(stride["walk"] < stride["run"] < stride["sprint"], "walk, run, sprint: longer strides")
    for c, sign in (("strafe_left", -1.0), ("strafe_right", 1.0)):
        a = pos_at(clips, c, 0.25)
        expect(sign * (a["LeftFoot"][0] - pos_at(clips, "idle", 0)["LeftFoot"][0]) > 0.05, c + ": the feet step sideways")
    roll_mid = pos_at(clips, "roll", 0.5)
    expect(roll_mid["Hips"][1] < 0.6, "roll: the body is low mid-roll")
    expect(roll_mid["Head"][1] < roll_mid["Hips"][1], "roll: head below the hips mid-roll")
    lowest = min(pos_at(clips, "roll", i / 20.0)["Head"][1] for i in range(21))
    expect(lowest > ground - 0.05, "roll: the head stays above the ground")
    expect(abs(pos_at(clips, "roll", 1.0)["Head"][1] - rest["Head"][1]) < 0.05, "roll: she stands up at the end")
    dead_end = pos_at(clips, "dead", 1.0)
    expect(dead_end["Head"][1] < 0.35 and dead_end["Hips"][1] < 0.3, "dead: lying on the ground")
    jump_load = pos_at(clips, "jump", 0.15 / 0.6)
    expect(jump_load["Hips"][1] < rest["Hips"][1] - 0.1, "jump: crouches to push off")
    expect(pos_at(clips, "jump", 1.0)["LeftFoot"][1] > ground + 0.3, "jump: knees tucked at the top")
    land_impact = pos_at(clips, "land", 0.12 / 0.45)
    expect(land_impact["Hips"][1] < rest["Hips"][1] - 0.2, "land: the knees give on impact")
    fall = pos_at(clips, "fall", 0.3)
    expect(fall["LeftHand"][1] > fall["LeftArm"][1], "fall: arms up")
    aim = pos_at(clips, "aim_idle", 0.5)
    expect(reach(aim, "Right") > 0.45 and abs(aim["RightHand"][1] - aim["RightArm"][1]) < 0.1, "aim_idle: right arm levelled forward")
    shot = pos_at(clips, "shoot", 0.05 / 0.3)
    expect(shot["RightHand"][1] > aim["RightHand"][1] + 0.05, "shoot: the gun kicks up")
    rl = pos_at(clips, "reload", 0.55 / 1.2)
    expect(rl["LeftHand"][1] < rl["Spine"][1] and rl["RightHand"][1] < aim["RightHand"][1] - 0.15, "reload: the gun comes down")
    swing_start, swing_hit, swing_end = (pos_at(clips, "bat_swing", u) for u in (0.35, 0.55, 0.75))
    expect(swing_start["RightHand"][0] > 0.15 and swing_end["RightHand"][0] < -0.1, "bat_swing: the hands cross from right to left")
    expect(swing_hit["RightHand"][2] > 0.3, "bat_swing: the hands sweep in front")
    blk = pos_at(clips, "block", 0.5)
    expect(blk["LeftHand"][1] > blk["Neck"][1] - 0.1 and blk["LeftHand"][2] > 0.1, "block: forearms up before the face")
    for c in ("hit_reaction", "walker_hit"):
        h = pos_at(clips, c, 0.12 / (0.5 if c == "hit_reaction" else 0.8))
        expect(h["Head"][2] < rest["Head"][2] - 0.08, c + ": the head is knocked back")
    idle_mid = pos_at(clips, "idle", 0.5)
    expect(idle_mid["LeftHand"][1] < idle_mid["Hips"][1] and abs(idle_mid["Hips"][1] - rest["Hips"][1]) < 0.02, "idle: standing, arms down")
    if failures:
        sys.exit("clips that do not look like their names:\n  " + "\n  ".join(failures))


# --- Bodies: low-poly parts, each weighted to a bone ------------------------------

SKIN, HAIR = (0.96, 0.80, 0.69), (0.25, 0.16, 0.10)


# The four first bodies, as they have always been made.
CLASSIC = {
    # kind: width, top, bottom, shoes, hair, extras
    "girl": (1.0, (0.95, 0.95, 0.98), (0.15, 0.18, 0.42), (0.12, 0.10, 0.10), HAIR, ("skirt", "ponytail", "bare_arms", "bare_legs")),
    "boy": (0.95, (0.35, 0.55, 0.85), (0.20, 0.22, 0.28), (0.85, 0.85, 0.85), (0.10, 0.08, 0.06), ()),
    "enemy": (1.25, (0.55, 0.10, 0.12), (0.12, 0.12, 0.14), (0.08, 0.08, 0.08), (0.05, 0.05, 0.05), ("hood",)),
    "walker": (1.05, (0.45, 0.60, 0.40), (0.40, 0.33, 0.25), (0.30, 0.20, 0.12), (0.55, 0.50, 0.45), ()),
}
# The rest of the cast: the same parts, their own colours and a few extras, so
# that a crowd of bullies or pupils is not a crowd of clones.
LOOKS = {
    "bully_b": (1.2, (0.20, 0.45, 0.25), (0.35, 0.35, 0.38), (0.9, 0.9, 0.9), (0.35, 0.22, 0.12), ("cap",)),
    "bully_c": (1.3, (0.15, 0.15, 0.18), (0.25, 0.35, 0.60), (0.6, 0.1, 0.1), (0.80, 0.65, 0.30), ("spiky",)),
    "bully_d": (1.15, (0.90, 0.50, 0.15), (0.15, 0.15, 0.20), (0.1, 0.1, 0.1), (0.20, 0.12, 0.08), ("bare_arms",)),
    "sam": (0.95, (0.95, 0.80, 0.25), (0.45, 0.32, 0.20), (0.3, 0.5, 0.9), (0.70, 0.30, 0.12), ("bare_arms", "bare_legs")),
    "marlowe": (0.98, (0.95, 0.50, 0.65), (0.45, 0.25, 0.60), (0.95, 0.95, 0.95), (0.90, 0.78, 0.45),
                ("skirt", "ponytail", "bare_arms", "bare_legs")),
    "mum": (1.05, (0.30, 0.62, 0.55), (0.30, 0.62, 0.55), (0.35, 0.20, 0.15), (0.35, 0.20, 0.12), ("long_skirt", "bun")),
    "teacher": (1.05, (0.60, 0.42, 0.30), (0.38, 0.38, 0.42), (0.15, 0.12, 0.10), (0.62, 0.60, 0.58), ("skirt", "bun")),
    "coach": (1.15, (0.80, 0.15, 0.15), (0.80, 0.15, 0.15), (0.95, 0.95, 0.95), (0.12, 0.10, 0.08), ("cap",)),
    "pupil_a": (0.95, (0.96, 0.96, 0.96), (0.40, 0.40, 0.44), (0.1, 0.1, 0.1), (0.45, 0.30, 0.15), ("bare_arms",)),
    "pupil_b": (0.95, (0.25, 0.35, 0.70), (0.40, 0.40, 0.44), (0.1, 0.1, 0.1), (0.12, 0.08, 0.06), ("skirt", "bare_legs")),
    "bystander": (1.1, (0.35, 0.45, 0.75), (0.70, 0.62, 0.45), (0.35, 0.22, 0.12), (0.45, 0.40, 0.36), ()),
}
KINDS = tuple(CLASSIC) + tuple(LOOKS)


def body_parts(kind):
    """(bone, shape, start, end, radius or half size, colour) in rest world space."""
    w, top, bottom, shoes, hair, extras = CLASSIC.get(kind) or LOOKS[kind]
    W = rest_world
    parts = [
        ("Hips", "box", W("Hips"), add(W("Hips"), (0, 0.08, 0)), (0.15 * w, 0.09, 0.10 * w), bottom),
        ("Spine", "box", W("Spine"), W("Spine1"), (0.14 * w, 0.0, 0.09 * w), top),
        ("Spine1", "box", W("Spine1"), W("Spine2"), (0.15 * w, 0.0, 0.095 * w), top),
        ("Spine2", "box", W("Spine2"), W("Neck"), (0.17 * w, 0.0, 0.10 * w), top),
        ("Neck", "cyl", W("Neck"), W("Head"), 0.045 * w, SKIN),
        ("Head", "ball", add(W("Head"), (0, 0.11, 0.01)), None, 0.115, SKIN),
        ("Head", "box", add(W("Head"), (0, 0.12, -0.06)), add(W("Head"), (0, 0.24, -0.06)), (0.12, 0.0, 0.07), hair),
    ]
    if "skirt" in extras:
        parts.append(("Hips", "cone", add(W("Hips"), (0, 0.02, 0)), add(W("Hips"), (0, -0.22, 0)), (0.16, 0.24), bottom))
    if "long_skirt" in extras:
        parts.append(("Hips", "cone", add(W("Hips"), (0, 0.02, 0)), add(W("Hips"), (0, -0.45, 0)), (0.17, 0.27), bottom))
    if "ponytail" in extras:
        parts.append(("Head", "cyl", add(W("Head"), (0, 0.18, -0.13)), add(W("Head"), (0, -0.02, -0.17)), 0.04, hair))
    if "bun" in extras:
        parts.append(("Head", "ball", add(W("Head"), (0, 0.2, -0.14)), None, 0.06, hair))
    if "hood" in extras:
        parts.append(("Head", "box", add(W("Head"), (0, 0.05, -0.02)), add(W("Head"), (0, 0.26, -0.02)), (0.135, 0.0, 0.13), top))
    if "cap" in extras:
        parts.append(("Head", "box", add(W("Head"), (0, 0.2, 0.0)), add(W("Head"), (0, 0.25, 0.0)), (0.125, 0.0, 0.125), top))
        parts.append(("Head", "box", add(W("Head"), (0, 0.2, 0.16)), add(W("Head"), (0, 0.21, 0.16)), (0.1, 0.0, 0.06), top))
    if "spiky" in extras:
        for dx in (-0.06, 0.0, 0.06):
            parts.append(("Head", "cone", add(W("Head"), (dx, 0.2, 0.0)), add(W("Head"), (dx, 0.3, -0.02)), (0.05, 0.005), hair))
    for side in ("Left", "Right"):
        sleeve = SKIN if "bare_arms" in extras else top
        legs = SKIN if "bare_legs" in extras else bottom
        parts += [
            (side + "Arm", "cyl", W(side + "Arm"), W(side + "ForeArm"), 0.05 * w, top),
            (side + "ForeArm", "cyl", W(side + "ForeArm"), W(side + "Hand"), 0.04 * w, sleeve),
            (side + "Hand", "box", W(side + "Hand"), add(W(side + "Hand"), ((-0.1 if side == "Left" else 0.1), 0, 0)),
             (0.0, 0.025, 0.045), SKIN),
            (side + "UpLeg", "cyl", W(side + "UpLeg"), W(side + "Leg"), 0.07 * w, legs),
            (side + "Leg", "cyl", W(side + "Leg"), W(side + "Foot"), 0.055 * w, legs),
            (side + "Foot", "box", add(W(side + "Foot"), (0, -0.06, -0.04)), add(W(side + "ToeBase"), (0, 0.0, 0.04)),
             (0.05, 0.04, 0.0), shoes),
        ]
    return parts


# Limb parts whose start ring bends half with the bone above.
SOFT_JOINTS = {"Neck": "Spine2"}
for _side in ("Left", "Right"):
    SOFT_JOINTS.update({_side + "Arm": _side + "Shoulder", _side + "ForeArm": _side + "Arm",
                        _side + "UpLeg": "Hips", _side + "Leg": _side + "UpLeg"})


def frame_for(axis):
    """Two unit vectors across `axis`."""
    a = norm(axis)
    ref = (0, 0, 1) if abs(a[2]) < 0.9 else (1, 0, 0)
    u = norm(cross(a, ref))
    return u, cross(a, u)


class Mesh:
    def __init__(self):
        self.pos, self.nrm, self.col, self.joint, self.weight, self.idx = [], [], [], [], [], []

    def vertex(self, p, n, c, bone, blend=None):
        """`blend` (other bone, its weight) shares the vertex with a second bone."""
        self.pos.append(p)
        self.nrm.append(norm(n))
        self.col.append(c)
        if blend:
            self.joint.append((BONE_INDEX[bone], BONE_INDEX[blend[0]]))
            self.weight.append((1.0 - blend[1], blend[1]))
        else:
            self.joint.append((BONE_INDEX[bone], 0))
            self.weight.append((1.0, 0.0))
        return len(self.pos) - 1

    def quad(self, a, b, c, d):
        self.idx += [a, b, c, a, c, d]

    def tri(self, a, b, c):
        self.idx += [a, b, c]

    def face(self, corners, n, c, bone):
        """A flat face; corners counter-clockwise seen from outside."""
        ids = [self.vertex(p, n, c, bone) for p in corners]
        if len(ids) == 4:
            self.quad(*ids)
        else:
            self.tri(*ids)

    def box(self, bone, a, b, half, c):
        if length(sub(b, a)) < 1e-6:
            centre, size = a, half
        else:
            centre = scale(add(a, b), 0.5)
            d = sub(b, a)
            size = (max(half[0], abs(d[0]) / 2), max(half[1], abs(d[1]) / 2), max(half[2], abs(d[2]) / 2))
        x, y, z = size
        cx, cy, cz = centre
        v = [(cx + sx * x, cy + sy * y, cz + sz * z) for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
        # index = 4*sx + 2*sy + sz with s in {0, 1}
        faces = [((1, 0, 0), (4, 6, 7, 5)), ((-1, 0, 0), (0, 1, 3, 2)), ((0, 1, 0), (2, 3, 7, 6)),
                 ((0, -1, 0), (0, 4, 5, 1)), ((0, 0, 1), (1, 5, 7, 3)), ((0, 0, -1), (0, 2, 6, 4))]
        for n, ids in faces:
            self.face([v[i] for i in ids], n, c, bone)

    def tube(self, bone, a, b, r0, r1, c, sides=8, start_blend=None, caps=True):
        """A cylinder from a to b; its start ring may bend half with the parent bone."""
        axis = sub(b, a)
        u, w = frame_for(axis)
        rings = []
        for p, r in ((a, r0), (b, r1)):
            ring = []
            for i in range(sides):
                t = 2 * math.pi * i / sides
                off = add(scale(u, math.cos(t)), scale(w, math.sin(t)))
                ring.append(self.vertex(add(p, scale(off, r)), off, c, bone, start_blend if p is a else None))
            rings.append(ring)
        for i in range(sides):
            j = (i + 1) % sides
            self.quad(rings[0][i], rings[0][j], rings[1][j], rings[1][i])
        if not caps:
            return
        for p, ring_r, n, flip in ((a, r0, scale(norm(axis), -1), True), (b, r1, norm(axis), False)):
            blend = start_blend if p is a else None
            centre = self.vertex(p, n, c, bone, blend)
            cap = []
            for i in range(sides):
                t = 2 * math.pi * i / sides
                off = add(scale(u, math.cos(t)), scale(w, math.sin(t)))
                cap.append(self.vertex(add(p, scale(off, ring_r)), n, c, bone, blend))
            for i in range(sides):
                j = (i + 1) % sides
                if flip:
                    self.tri(centre, cap[j], cap[i])
                else:
                    self.tri(centre, cap[i], cap[j])

    def ball(self, bone, centre, r, c, rings=5, sides=8):
        grid = []
        for i in range(rings + 1):
            phi = math.pi * i / rings
            row = []
            for j in range(sides):
                th = 2 * math.pi * j / sides
                n = (math.sin(phi) * math.sin(th), math.cos(phi), math.sin(phi) * math.cos(th))
                row.append(self.vertex(add(centre, scale(n, r)), n, c, bone))
            grid.append(row)
        for i in range(rings):
            for j in range(sides):
                k = (j + 1) % sides
                self.quad(grid[i][j], grid[i + 1][j], grid[i + 1][k], grid[i][k])


def fix_winding(mesh):
    """Turns every triangle so that it winds counter-clockwise seen from outside."""
    for t in range(0, len(mesh.idx), 3):
        a, b, c = mesh.idx[t:t + 3]
        pa, pb, pc = mesh.pos[a], mesh.pos[b], mesh.pos[c]
        n = cross(sub(pb, pa), sub(pc, pa))
        avg = add(add(mesh.nrm[a], mesh.nrm[b]), mesh.nrm[c])
        if dot(n, avg) < 0:
            mesh.idx[t + 1], mesh.idx[t + 2] = c, b


def build_mesh(kind, coarse=False):
    """`coarse`: the same body in fewer triangles, for people seen from afar."""
    sides = 5 if coarse else 8
    m = Mesh()
    for bone, shape, a, b, size, colour in body_parts(kind):
        if shape == "box":
            m.box(bone, a, b, size, colour)
        elif shape == "cyl":
            # joints bend smoothly: the start of a limb follows its parent half way
            # from afar a limb's ends, inside the part it joins, go without caps
            m.tube(bone, a, b, size, size, colour, sides=sides,
                   start_blend=(SOFT_JOINTS[bone], 0.5) if bone in SOFT_JOINTS else None,
                   caps=not (coarse and bone in SOFT_JOINTS))
        elif shape == "cone":
            m.tube(bone, a, b, size[0], size[1], colour, sides=sides)
        else:
            m.ball(bone, a, size, colour, rings=4 if coarse else 5, sides=6 if coarse else 8)
    fix_winding(m)
    return m


# --- GLB writing ---------------------------------------------------------------


class Glb:
    FLOAT, USHORT, UINT = 5126, 5123, 5125

    def __init__(self):
        self.bin = bytearray()
        self.gltf = {"asset": {"version": "2.0", "generator": "School Hero make_characters.py"},
                     "scene": 0, "scenes": [{"nodes": []}], "nodes": [], "buffers": [],
                     "bufferViews": [], "accessors": []}

    def view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        v = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            v["target"] = target
        self.bin += data
        self.gltf["bufferViews"].append(v)
        return len(self.gltf["bufferViews"]) - 1

    def accessor(self, values, kind, comp=FLOAT, target=None, bounds=False):
        width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        fmt = {self.FLOAT: "f", self.USHORT: "H", self.UINT: "I"}[comp]
        flat = []
        for v in values:
            flat.extend(v if isinstance(v, (tuple, list)) else (v,))
        data = struct.pack("<%d%s" % (len(flat), fmt), *flat)
        while len(data) % 4:
            data += b"\0"
        a = {"bufferView": self.view(data, target), "componentType": comp, "count": len(values), "type": kind}
        if bounds:
            cols = [flat[i::width] for i in range(width)]
            a["min"] = [min(c) for c in cols]
            a["max"] = [max(c) for c in cols]
        self.gltf["accessors"].append(a)
        return len(self.gltf["accessors"]) - 1

    def node(self, node):
        self.gltf["nodes"].append(node)
        return len(self.gltf["nodes"]) - 1

    def skeleton(self):
        """The bone nodes, with the hips as a root; returns the index of each bone's node."""
        ids = {}
        for name, parent, off in BONES:
            ids[name] = self.node({"name": P + name, "translation": [round(x, 6) for x in off]})
        for name, parent, off in BONES:
            if parent:
                self.gltf["nodes"][ids[parent]].setdefault("children", []).append(ids[name])
        return ids

    def write(self, path):
        self.gltf["buffers"] = [{"byteLength": len(self.bin)}]
        js = json.dumps(self.gltf, separators=(",", ":"), sort_keys=True).encode()
        while len(js) % 4:
            js += b" "
        while len(self.bin) % 4:
            self.bin.append(0)
        total = 12 + 8 + len(js) + 8 + len(self.bin)
        with open(path, "wb") as f:
            f.write(struct.pack("<III", 0x46546C67, 2, total))
            f.write(struct.pack("<II", len(js), 0x4E4F534A) + js)
            f.write(struct.pack("<II", len(self.bin), 0x004E4942) + bytes(self.bin))


def write_character(kind, path):
    g = Glb()
    bones = g.skeleton()
    meshes = []
    for name, m in ((kind + "_body", build_mesh(kind)), (kind + "_body_far", build_mesh(kind, coarse=True))):
        attrs = {
            "POSITION": g.accessor(m.pos, "VEC3", target=34962, bounds=True),
            "NORMAL": g.accessor(m.nrm, "VEC3", target=34962),
            "COLOR_0": g.accessor([c + (1.0,) for c in m.col], "VEC4", target=34962),
            "JOINTS_0": g.accessor([(j[0], j[1], 0, 0) for j in m.joint], "VEC4", comp=Glb.USHORT, target=34962),
            "WEIGHTS_0": g.accessor([(w[0], w[1], 0.0, 0.0) for w in m.weight], "VEC4", target=34962),
        }
        indices = g.accessor(m.idx, "SCALAR", comp=Glb.USHORT, target=34963)
        meshes.append({"name": name, "primitives": [{"attributes": attrs, "indices": indices, "material": 0}]})
    g.gltf["materials"] = [{"name": kind + "_body", "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1],
                                                                            "metallicFactor": 0.0, "roughnessFactor": 0.9}}]
    # The far cut is on no node: the loader keeps it with the body, drawn in
    # its place where the body is small on screen.
    g.gltf["meshes"] = meshes
    ibm = []
    for name, _, _ in BONES:
        p = rest_world(name)
        ibm.append((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p[0], -p[1], -p[2], 1))
    joints = [bones[b[0]] for b in BONES]
    g.gltf["skins"] = [{"name": kind + "_skin", "joints": joints, "skeleton": bones["Hips"],
                        "inverseBindMatrices": g.accessor(ibm, "MAT4")}]
    body = g.node({"name": kind + "_body", "mesh": 0, "skin": 0})
    root = g.node({"name": kind, "children": [bones["Hips"], body]})
    g.gltf["scenes"][0]["nodes"] = [root]
    g.write(path)
    far = build_mesh(kind, coarse=True)
    m = build_mesh(kind)
    return len(m.pos), len(m.idx) // 3, len(far.idx) // 3


def write_clips(clips, path):
    g = Glb()
    bones = g.skeleton()
    root = g.node({"name": "skeleton", "children": [bones["Hips"]]})
    g.gltf["scenes"][0]["nodes"] = [root]
    animations = []
    for name, (times, frames) in clips.items():
        samplers, channels = [], []
        t_acc = g.accessor([round(t, 6) for t in times], "SCALAR", bounds=True)
        for bname, _, _ in BONES:
            keys = [f[0][bname] for f in frames]
            if all(max(abs(a - b) for a, b in zip(k, QI)) < 1e-5 for k in keys):
                continue   # a bone that never leaves its rest pose needs no channel
            samplers.append({"input": t_acc, "output": g.accessor([tuple(round(x, 6) for x in k) for k in keys], "VEC4"),
                             "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": bones[bname], "path": "rotation"}})
        hips = [tuple(round(x, 6) for x in f[1]) for f in frames]
        if any(max(abs(a - b) for a, b in zip(h, HIPS_REST)) > 1e-5 for h in hips):
            samplers.append({"input": t_acc, "output": g.accessor(hips, "VEC3"), "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": bones["Hips"], "path": "translation"}})
        animations.append({"name": name, "samplers": samplers, "channels": channels})
    g.gltf["animations"] = animations
    g.write(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "characters")
    os.makedirs(out, exist_ok=True)
    clips = {}
    for name, duration, fn in CLIPS:
        clips[name] = sample(fn, duration)
    check_clips(clips)
    for kind in KINDS:
        v, t, far = write_character(kind, os.path.join(out, kind + ".glb"))
        print("%s.glb: %d vertices, %d triangles (%d from afar)" % (kind, v, t, far))
    write_clips(clips, os.path.join(out, "clips.glb"))
    print("clips.glb: %d clips" % len(clips))


if __name__ == "__main__":
    main()
