#!/usr/bin/env bash
# The picture detector's training still runs: one short epoch of tools/embedded_images/train.py
# on composed screens, exported to ONNX, and the export loads in OpenCV's DNN module (the one the
# program runs it with) and answers its grid of cells for inputs of a phone's and a landscape
# screen's shapes. That the committed model loads
# and finds the pictures of the committed screens is a unit test of the vision module
# (ShippedEmbeddedImageModel in app/vision/onnx_image_detector_test.cpp).
# scripts/setup-debian.sh installs what it needs (scripts/packages/embedded_images.txt).
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "embedded images check: $*" >&2
  exit 1
}

python=/usr/bin/python3
"$python" -c 'import torch, cv2, PIL, numpy' 2>/dev/null ||
  fail "PyTorch, OpenCV or Pillow for Python is missing (scripts/packages/embedded_images.txt lists them)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

started=$SECONDS
timeout 180 "$python" tools/embedded_images/train.py --out "$work/model.onnx" --epochs 1 --screens 64 --batch 16 \
  --workers 2 --threads 4 >"$work/train.log" 2>&1 || { cat "$work/train.log" >&2; fail "the short training run failed"; }
# Training on from the committed model (as it was made) starts from its weights.
timeout 180 "$python" tools/embedded_images/train.py --out "$work/on.onnx" --epochs 1 --screens 32 --batch 16 \
  --workers 2 --threads 4 --init app/vision/models/embedded_image_detector.onnx --soften --balance 0.25 \
  --placeholder-share 0.25 >"$work/on.log" 2>&1 ||
  { cat "$work/on.log" >&2; fail "training on from the committed model failed"; }
"$python" - "$work/model.onnx" "$work/on.onnx" <<'PY' || fail "the exported model does not run in OpenCV's DNN module"
import sys
import cv2
import numpy as np
for path in sys.argv[1:]:
    net = cv2.dnn.readNetFromONNX(path)
    for height, width in ((320, 160), (160, 320)):
        net.setInput(np.zeros((1, 3, height, width), np.float32))
        out = net.forward()
        assert out.shape == (1, 5, height // 8, width // 8), out.shape
        assert np.isfinite(out).all()
        assert ((out[0, 0] >= 0) & (out[0, 0] <= 1)).all() and (out[0, 1:] > 0).all(), "scores or distances out of range"
PY
echo "embedded images check: passed ($(tail -n 1 "$work/train.log"); $((SECONDS - started)) s)"
