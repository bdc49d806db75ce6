#!/usr/bin/python3
"""Sorts the pictures a model misses on held-out composed screens by why and by kind.

    /usr/bin/python3 tools/embedded_images/misses.py MODEL [--screens 300]

A miss is "unscored" when no cell of the picture's centre region reaches the threshold (the
model does not see a picture there) and "misplaced" when one does but no kept box overlaps the
picture by IoU 0.5 (it sees it and draws the box wrong, or overlap reduction kept a wrong box).
Each picture is also sorted by its size on the 1080-wide screen, its aspect, its softness (the
mean gradient of its cut at the model's input scale), whether the bars clipped it, its shape and
its package group, so that the misses' share of each kind can be read against all pictures'.
"""

import argparse
import collections
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import evaluate  # noqa: E402
import screens  # noqa: E402


def recording_pictures():
    """Wraps Composer.picture so that each drawn picture's unclipped box, shape and group are kept."""
    drawn = []
    original = screens.Composer.picture

    def picture(self, x0, y0, x1, y1, shape="rect", radius=0):
        before = len(self.boxes)
        original(self, x0, y0, x1, y1, shape, radius)
        if len(self.boxes) > before:
            drawn.append((self.boxes[-1], "circle" if shape == "circle" else ("rounded" if radius else "rect"),
                          getattr(self.pool, "last_group", "?")))
    screens.Composer.picture = picture
    return drawn


def raw_grid(model, image):
    array, (scale, pad_x, pad_y) = screens.letterbox(image, evaluate.INPUT, square=model.square)
    model.net.setInput(cv2.dnn.blobFromImage(array, 1.0 / 255))
    return model.net.forward()[0], array, scale, pad_x, pad_y


def softness(array, box, scale, pad_x, pad_y):
    x0, y0, x1, y1 = [int(round(v * scale)) for v in box]
    x0, x1, y0, y1 = x0 + pad_x, x1 + pad_x, y0 + pad_y, y1 + pad_y
    cut = cv2.cvtColor(array[y0:y1, x0:x1], cv2.COLOR_RGB2GRAY).astype(np.float32)
    if cut.shape[0] < 3 or cut.shape[1] < 3:
        return 0.0
    gx, gy = cv2.Sobel(cut, cv2.CV_32F, 1, 0), cv2.Sobel(cut, cv2.CV_32F, 0, 1)
    return float(np.sqrt(gx ** 2 + gy ** 2)[1:-1, 1:-1].mean())


def bin_of(value, edges, names):
    for edge, name in zip(edges, names):
        if value < edge:
            return name
    return names[-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("model")
    parser.add_argument("--screens", type=int, default=300)
    parser.add_argument("--threshold", type=float, default=evaluate.CONFIDENCE,
                        help="the score threshold (the program's by default): a candidate's own, from its sweep")
    args = parser.parse_args()
    evaluate.CONFIDENCE = args.threshold
    model = evaluate.Model(args.model)
    drawn = recording_pictures()
    pool = screens.PicturePool("heldout")
    kinds = collections.defaultdict(lambda: [0, 0, 0])  # (kind) -> [pictures, unscored, misplaced]
    best_ious = []
    for i in range(args.screens):
        del drawn[:]
        image, truth = screens.compose("heldout-%d" % i, pool)
        found = evaluate.detect(model, image)
        grid, array, scale, pad_x, pad_y = raw_grid(model, image)
        stride = array.shape[0] / grid.shape[1]
        unit = image.size[0] / 1080
        # Which truths the evaluation's matching finds, in its own order.
        used = set()
        for f in found:
            best, best_iou = None, 0.5
            for k, t in enumerate(truth):
                if k not in used and evaluate.iou(f, t) >= best_iou:
                    best, best_iou = k, evaluate.iou(f, t)
            if best is not None:
                used.add(best)
        for k, t in enumerate(truth):
            full = next((d for d in drawn if d[0][0] == t[0] and d[0][2] == t[2] and d[0][1] < t[3]
                         and d[0][3] > t[1]), None)
            shape, group = (full[1], full[2]) if full else ("?", "?")
            clipped = "clipped" if full and (full[0][1] < t[1] or full[0][3] > t[3]) else "whole"
            w, h = (t[2] - t[0]) / unit, (t[3] - t[1]) / unit
            size = bin_of(min(w, h), (120, 200, 320, 600), ("side<120", "side<200", "side<320", "side<600",
                                                           "side>=600"))
            aspect = bin_of(w / h, (0.5, 0.8, 1.25, 2.0), ("tall<0.5", "tall<0.8", "square", "wide<2", "wide>=2"))
            soft = softness(array, t, scale, pad_x, pad_y)
            softbin = bin_of(soft, (10, 20, 40, 80), ("grad<10", "grad<20", "grad<40", "grad<80", "grad>=80"))
            why = None
            if k not in used:
                # The centre region of the picture, in input cells.
                bx0, by0, bx1, by1 = (t[0] * scale + pad_x, t[1] * scale + pad_y, t[2] * scale + pad_x,
                                      t[3] * scale + pad_y)
                cx, cy = (bx0 + bx1) / 2, (by0 + by1) / 2
                rx, ry = max((bx1 - bx0) * 0.25, stride * 0.75), max((by1 - by0) * 0.25, stride * 0.75)
                c0, c1 = int(max(0, (cx - rx) // stride)), int(min(grid.shape[2] - 1, (cx + rx) // stride))
                r0, r1 = int(max(0, (cy - ry) // stride)), int(min(grid.shape[1] - 1, (cy + ry) // stride))
                top = grid[0, r0:r1 + 1, c0:c1 + 1].max()
                why = "misplaced" if top >= evaluate.CONFIDENCE else "unscored"
                best_ious.append(max([evaluate.iou(f, t) for f in found] or [0]))
            for kind in ("all", size, aspect, softbin, clipped, shape, "group " + group):
                kinds[kind][0] += 1
                if why == "unscored":
                    kinds[kind][1] += 1
                elif why == "misplaced":
                    kinds[kind][2] += 1
    print("%-28s %8s %8s %9s %7s" % ("kind", "pictures", "unscored", "misplaced", "recall"))
    for kind in sorted(kinds, key=lambda k: (k != "all", k.startswith("group"), k)):
        n, unscored, misplaced = kinds[kind]
        print("%-28s %8d %8d %9d %7.3f" % (kind, n, unscored, misplaced, 1 - (unscored + misplaced) / n))
    ious = np.array(best_ious)
    print("misses' best IoU with a kept box: none %d, <0.3 %d, 0.3-0.5 %d" % (
        (ious == 0).sum(), ((ious > 0) & (ious < 0.3)).sum(), (ious >= 0.3).sum()))


if __name__ == "__main__":
    main()
