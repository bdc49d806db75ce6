#!/usr/bin/python3
"""Measures the exported detector the way the program runs it (OpenCV's DNN module, the same
letterbox, score threshold and overlap reduction) on screens it never saw.

    /usr/bin/python3 tools/embedded_images/evaluate.py MODEL [--screens 300] [--labelled DIR ...]
    /usr/bin/python3 tools/embedded_images/evaluate.py MODEL --write-fixtures DIR --count 4

Held-out screens are composed from seeds of their own with the pictures of the held-out split
(screens.split_of), which training never draws from. --labelled adds folders of PNG screens,
each with a JSON file of the same name holding {"pictures": [[x0, y0, x1, y1], ...]} in pixels.
A detection is right when its IoU with a picture not yet matched is at least 0.5.
"""

import argparse
import glob
import json
import os
import sys
import time

import cv2
import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screens  # noqa: E402

INPUT = 320
# The program's thresholds (app/vision/onnx_image_detector.cpp says why).
CONFIDENCE = 0.35
IOU = 0.45


def square_input(path):
    """Whether the model takes a fixed square input (the first models) rather than the screen
    fitted to the stride (a grid model of any input size)."""
    import onnx
    dims = onnx.load(path).graph.input[0].type.tensor_type.shape.dim
    return all(d.HasField("dim_value") for d in dims[2:])


class Model:
    def __init__(self, path):
        self.net = cv2.dnn.readNetFromONNX(path)
        self.square = square_input(path)


def detect(model, image):
    """As the program reads the model (app/vision/onnx_image_detector.cpp)."""
    array, (scale, pad_x, pad_y) = screens.letterbox(image, INPUT, square=model.square)
    model.net.setInput(cv2.dnn.blobFromImage(array, 1.0 / 255))  # RGB already
    out = model.net.forward()
    w, h = image.size
    if out.ndim == 4:  # [1, 5, rows, columns]: score, distances to the left, top, right, bottom
        grid = out[0]
        stride = array.shape[0] / grid.shape[1]
        rows, cols = np.nonzero(grid[0] >= CONFIDENCE)
        cx, cy = (cols + 0.5) * stride, (rows + 0.5) * stride
        d = grid[1:5, rows, cols]
        candidates = zip(cx - d[0], cy - d[1], cx + d[2], cy + d[3], grid[0, rows, cols])
    else:  # [1, 5, cells]: box centre, width, height, score
        rows = out[0][:, out[0][4] >= CONFIDENCE]
        candidates = ((cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2, s) for cx, cy, bw, bh, s in rows.T)
    boxes, scores = [], []
    for left, top, right, bottom, s in candidates:
        x0 = np.clip((left - pad_x) / scale, 0, w)
        x1 = np.clip((right - pad_x) / scale, 0, w)
        y0 = np.clip((top - pad_y) / scale, 0, h)
        y1 = np.clip((bottom - pad_y) / scale, 0, h)
        if x1 > x0 and y1 > y0:
            boxes.append([float(x0), float(y0), float(x1 - x0), float(y1 - y0)])
            scores.append(float(s))
    kept = cv2.dnn.NMSBoxes(boxes, scores, CONFIDENCE, IOU) if boxes else []
    return [(boxes[i][0], boxes[i][1], boxes[i][0] + boxes[i][2], boxes[i][1] + boxes[i][3])
            for i in np.array(kept).flatten()]


def iou(a, b):
    ix = max(0, min(a[2], b[2]) - max(a[0], b[0]))
    iy = max(0, min(a[3], b[3]) - max(a[1], b[1]))
    inter = ix * iy
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0


def match(found, truth):
    """(right detections, pictures found)"""
    used = set()
    right = 0
    for f in found:
        best, best_iou = None, 0.5
        for k, t in enumerate(truth):
            if k not in used and iou(f, t) >= best_iou:
                best, best_iou = k, iou(f, t)
        if best is not None:
            used.add(best)
            right += 1
    return right, len(used)


class Tally:
    def __init__(self, name):
        self.name, self.found, self.truth, self.right, self.hit, self.count = name, 0, 0, 0, 0, 0
        self.seconds = 0.0

    def add(self, found, truth, seconds):
        right, hit = match(found, truth)
        self.found += len(found)
        self.truth += len(truth)
        self.right += right
        self.hit += hit
        self.count += 1
        self.seconds += seconds

    def report(self):
        precision = self.right / self.found if self.found else 1.0
        recall = self.hit / self.truth if self.truth else 1.0
        print("%s: %d screens, %d pictures, %d detections; precision %.3f, recall %.3f; %.1f ms a screen"
              % (self.name, self.count, self.truth, self.found, precision, recall,
                 1000 * self.seconds / max(1, self.count)))
        return precision, recall


def main():
    global CONFIDENCE
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("model")
    parser.add_argument("--screens", type=int, default=300)
    parser.add_argument("--labelled", nargs="*", default=[])
    parser.add_argument("--write-fixtures")
    parser.add_argument("--count", type=int, default=4)
    parser.add_argument("--fixture-width", type=int, default=540)
    parser.add_argument("--sweep", action="store_true",
                        help="print precision and recall by score threshold on validation screens (seeds of "
                        "their own, training's pictures), where the program's threshold is chosen")
    parser.add_argument("--write-screens", help="also save the first --count held-out screens here, "
                        "full size, for the contour counts of bench/vision_bench.cpp")
    parser.add_argument("--threshold", type=float, default=CONFIDENCE,
                        help="the score threshold (the program's by default): a candidate model's own, "
                        "read off its validation --sweep where precision and recall meet")
    parser.add_argument("--more-pictures", action="store_true",
                        help="held-out and validation screens also from screens.MORE_PICTURE_PACKAGES' pictures "
                        "(other screens than the default's, which the README's first figures come from)")
    args = parser.parse_args()
    CONFIDENCE = args.threshold
    net = Model(args.model)

    if args.write_fixtures:
        write_fixtures(net, args)
        return
    if args.sweep:
        sweep(net, args.screens, args.more_pictures)
        return

    pool = screens.PicturePool("heldout", more=args.more_pictures)
    tally = Tally("held-out composed screens")
    if args.write_screens:
        os.makedirs(args.write_screens, exist_ok=True)
    for i in range(args.screens):
        image, truth = screens.compose("heldout-%d" % i, pool)
        if args.write_screens and i < args.count:
            name = os.path.join(args.write_screens, "heldout-%d" % i)
            image.save(name + ".png")
            with open(name + ".json", "w") as f:
                json.dump({"pictures": [list(b) for b in truth]}, f)
        started = time.perf_counter()
        found = detect(net, image)
        tally.add(found, truth, time.perf_counter() - started)
    results = [tally.report()]
    for folder in args.labelled:
        t = Tally(folder)
        for path in sorted(glob.glob(os.path.join(folder, "*.png"))):
            image = Image.open(path).convert("RGB")
            with open(os.path.splitext(path)[0] + ".json") as f:
                truth = [tuple(b) for b in json.load(f)["pictures"]]
            started = time.perf_counter()
            found = detect(net, image)
            t.add(found, truth, time.perf_counter() - started)
            print("  %s: %d pictures, %d found, %d right" % (os.path.basename(path), len(truth), len(found),
                                                             match(found, truth)[0]))
        results.append(t.report())
    if any(p < 0.9 or r < 0.9 for p, r in results):
        sys.exit(1)


def sweep(net, count, more=False):
    global CONFIDENCE
    pool = screens.PicturePool("train", more=more)
    shots = [screens.compose("validation-%d" % i, pool) for i in range(count)]
    for threshold in (0.2, 0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.7):
        CONFIDENCE = threshold
        t = Tally("validation, score >= %.2f" % threshold)
        for image, truth in shots:
            t.add(detect(net, image), truth, 0)
        t.report()


def write_fixtures(net, args):
    """Small held-out screens with their pictures' boxes, for the program's own check."""
    pool = screens.PicturePool("heldout")
    os.makedirs(args.write_fixtures, exist_ok=True)
    written, i = 0, 0
    while written < args.count:
        image, truth = screens.compose("fixture-%d" % i, pool, size=(1080, 2400))
        i += 1
        scale = args.fixture_width / image.size[0]
        small = image.resize((args.fixture_width, round(image.size[1] * scale)), Image.LANCZOS)
        truth = [[round(v * scale) for v in b] for b in truth]
        found = detect(net, small)
        right, hit = match(found, truth)
        # Screens the model reads exactly, with and without pictures, make a check that fails
        # only when the model or the program's reading of it changed.
        if right != len(found) or hit != len(truth) or (written == 0 and truth) or (written > 0 and not truth):
            continue
        name = os.path.join(args.write_fixtures, "screen-%d" % written)
        small.save(name + ".png", optimize=True)
        with open(name + ".json", "w") as f:
            json.dump({"pictures": truth}, f)
            f.write("\n")
        print(name, len(truth), "pictures")
        written += 1


if __name__ == "__main__":
    main()
