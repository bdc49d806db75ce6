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
# Training on from the committed model (as it was made: one stride-8 head, the more packages'
# pictures, augmented and hazy cuts, more placeholders) starts from its weights.
timeout 180 "$python" tools/embedded_images/train.py --out "$work/on.onnx" --epochs 1 --screens 32 --batch 16 \
  --workers 2 --threads 4 --init app/vision/models/embedded_image_detector.onnx --soften --balance 0.2 \
  --placeholder-share 0.4 --more-pictures --augment-share 0.3 --haze-share 0.35 --lr 3e-4 >"$work/on.log" 2>&1 ||
  { cat "$work/on.log" >&2; fail "training on from the committed model failed"; }
# The stride-4 grid, and the two heads (the stride-4 one for small pictures only, exported as one
# stride-4 grid), trained on from a stride-8 model.
timeout 180 "$python" tools/embedded_images/train.py --out "$work/fine.onnx" --epochs 1 --screens 16 --batch 16 \
  --workers 2 --threads 4 --init "$work/model.onnx" --head fine \
  >"$work/fine.log" 2>&1 || { cat "$work/fine.log" >&2; fail "training the stride-4 grid failed"; }
timeout 180 "$python" tools/embedded_images/train.py --out "$work/dual.onnx" --epochs 1 --screens 16 --batch 16 \
  --workers 2 --threads 4 --init "$work/model.onnx" --head dual --freeze-base \
  >"$work/dual.log" 2>&1 || { cat "$work/dual.log" >&2; fail "training the two heads failed"; }
# The pictures' variety: the more packages' pictures and the augmented cuts.
timeout 180 "$python" tools/embedded_images/train.py --out "$work/varied.onnx" --epochs 1 --screens 16 --batch 16 \
  --workers 2 --threads 4 --init "$work/model.onnx" --more-pictures --augment-share 0.5 \
  --haze-share 0.5 >"$work/varied.log" 2>&1 || { cat "$work/varied.log" >&2; fail "training on more and augmented pictures failed"; }
"$python" - <<'PY' ||
import sys
sys.path.insert(0, "tools/embedded_images")
import screens
# The default screens (the held-out ones the README's figures come from) never draw the more
# packages' pictures, and those pictures keep the groups (and so the split) the default gives.
plain, more = screens.picture_files(), screens.picture_files(more=True)
assert set(plain) <= set(more), "the more packages' pictures changed the default pictures' groups"
assert len({p for _, p in more}) == len(more), "a picture is listed twice"
# An augmented (and hazed) screen is its seed's alone.
pool = screens.PicturePool("train", limit=6, augment_share=1.0, haze_share=0.5)
first, again = (screens.compose("variety-%d" % i, pool) for i in (1, 1))
assert first[0].tobytes() == again[0].tobytes() and first[1] == again[1], "an augmented screen is not its seed's"
PY
  fail "the pictures' variety changed the default screens or is not reproducible"
"$python" - "$work/model.onnx" 8 "$work/on.onnx" 8 "$work/fine.onnx" 4 "$work/dual.onnx" 4 "$work/varied.onnx" 8 <<'PY' ||
import sys
import cv2
import numpy as np
for path, stride in zip(sys.argv[1::2], map(int, sys.argv[2::2])):
    net = cv2.dnn.readNetFromONNX(path)
    for height, width in ((320, 160), (160, 320)):
        net.setInput(np.zeros((1, 3, height, width), np.float32))
        out = net.forward()
        assert out.shape == (1, 5, height // stride, width // stride), (path, out.shape)
        assert np.isfinite(out).all()
        assert ((out[0, 0] >= 0) & (out[0, 0] <= 1)).all() and (out[0, 1:] > 0).all(), "scores or distances out of range"
PY
  fail "the exported model does not run in OpenCV's DNN module"
# Before training, the stride-4 grid answers as the stride-8 model it starts from, each cell four times.
"$python" - "$work/model.onnx" <<'PY' ||
import sys
import torch
sys.path.insert(0, "tools/embedded_images")
import train
coarse, fine = train.Detector(), train.FineDetector()
for net in (coarse, fine):
    train.load_exported(net, sys.argv[1])
    net.eval()
x = torch.rand(2, 3, 320, 160, generator=torch.Generator().manual_seed(1))
with torch.no_grad():
    expected = torch.nn.functional.interpolate(coarse(x), scale_factor=2.0, mode="nearest")
    assert torch.allclose(fine(x), expected, atol=1e-5), (fine(x) - expected).abs().max()
PY
  fail "the stride-4 grid does not start as the stride-8 model it is trained on from"
# The two heads' export answers each stride-4 cell with the head that scores it higher, the
# stride-8 head's answer on the first of its four cells with its distances moved to that cell's
# centre, and OpenCV reads it so.
"$python" - "$work/dual.onnx" "$work/merged.onnx" <<'PY' ||
import sys
import cv2
import numpy as np
import torch
sys.path.insert(0, "tools/embedded_images")
import train
net = train.DualDetector()
train.load_exported(net, sys.argv[1])
with torch.no_grad():  # a small pictures' head that disagrees with the other about half the cells
    noise = torch.randn(net.fine_out.weight.shape, generator=torch.Generator().manual_seed(2)) * 0.05
    net.fine_out.weight.copy_(net.head[1].weight + noise)
    net.fine_out.bias.copy_(net.head[1].bias)
net.eval()
x = torch.rand(1, 3, 320, 160, generator=torch.Generator().manual_seed(1))
with torch.no_grad():
    merged = train.Exported(net).eval()(x)[0].numpy()
    coarse, fine = (train.Exported.answer(out)[0].numpy() for out in net(x))
rows, cols = np.indices(merged.shape[1:])
up = coarse[:, rows // 2, cols // 2]
dx, dy = (cols % 2) * 4 - 2, (rows % 2) * 4 - 2
up[1:] += np.stack([dx, dy, -dx, -dy])
up[0] = np.where((rows % 2 == 0) & (cols % 2 == 0), up[0], 0)  # on the first of its four cells only
expected = np.where(fine[0] > up[0], fine, up)
picked = (fine[0] > up[0]).mean()
assert 0.05 < picked < 0.95, picked
clear = np.abs(fine[0] - up[0]) > 1e-3  # nearer scores blend the two answers
assert clear.mean() > 0.5, clear.mean()
assert np.allclose(merged[:, clear], expected[:, clear], rtol=1e-3, atol=1e-3), np.abs(merged - expected)[:, clear].max()
train.export(net, sys.argv[2])
cv = cv2.dnn.readNetFromONNX(sys.argv[2])
cv.setInput(x.numpy())
assert np.allclose(cv.forward()[0], merged, rtol=1e-3, atol=1e-3)
PY
  fail "the two heads' export does not answer each cell with the head that scores it higher"
echo "embedded images check: passed ($(tail -n 1 "$work/train.log"); $((SECONDS - started)) s)"
