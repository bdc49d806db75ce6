#!/usr/bin/python3
"""Trains the embedded-picture detector on composed screens and exports it to ONNX.

    /usr/bin/python3 tools/embedded_images/train.py --out app/vision/models/embedded_image_detector.onnx

The run is fixed by its seed: screen i of epoch e is composed from seed (seed, e, i), weights
start from the seed, and the loader hands screens over in order. The network is a small
anchor-free detector: a plain convolutional backbone to a stride of 32, a top-down path back
to stride 8 and one head there (with --head fine, a grid at stride 4: FineDetector; with --head
dual, a second head at stride 4 for the small pictures only: DualDetector). Each grid
cell answers how likely a picture's centre region covers it and its distances to the picture's
four edges. The network is convolutional only, so
it runs on an input of any size in multiples of 32: the screen fitted into 320 pixels on its
long side, each side rounded up to 32 (screens.letterbox). The exported graph answers the grid
as the program reads it, [1, 5, rows, columns]: each cell's score, then its distances to the
picture's left, top, right and bottom edges in input pixels, from the cell's centre. The program
reads the grid's stride off its size, so either grid runs there unchanged.
"""

import argparse
import os
import random
import sys
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screens  # noqa: E402

INPUT = 320  # the long side of the model's input
STRIDE = 8  # the grid's cell, in input pixels (the fine head's is 4)
UNIT = 8  # the distances' unit, in input pixels: 8 whatever the grid, so a fine head starts as the coarse one


def block(cin, cout, stride=1):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, stride, 1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class Detector(nn.Module):
    def __init__(self):
        super().__init__()
        self.stem = nn.Sequential(block(3, 16, 2), block(16, 32, 2), block(32, 48, 2), block(48, 48))  # /8
        self.c4 = nn.Sequential(block(48, 96, 2), block(96, 96))  # /16
        self.c5 = nn.Sequential(block(96, 128, 2), block(128, 128), block(128, 128))  # /32
        self.l5 = nn.Conv2d(128, 64, 1)
        self.l4 = nn.Conv2d(96, 64, 1)
        self.l3 = nn.Conv2d(48, 64, 1)
        self.head = nn.Sequential(block(64, 64), nn.Conv2d(64, 5, 1))
        nn.init.constant_(self.head[1].bias, 0.0)
        with torch.no_grad():
            self.head[1].bias[0] = -4.0  # few cells hold a picture: start with low scores

    stride = STRIDE

    def forward(self, x):
        c3 = self.stem(x)
        c4 = self.c4(c3)
        c5 = self.c5(c4)
        p4 = self.l4(c4) + F.interpolate(self.l5(c5), scale_factor=2.0, mode="nearest")
        p3 = self.l3(c3) + F.interpolate(p4, scale_factor=2.0, mode="nearest")
        return self.head(p3)  # [B, 5, rows, columns]: score logit, then log distances l, t, r, b


class FineDetector(Detector):
    """The plain network with its grid at a stride of 4: an avatar of 16 input pixels owns four
    cells there instead of one or two. The stride-8 head's features are brought up to stride 4,
    the stem's stride-4 features added (l2), and a light separable block (fine) reads them before
    the head's last convolution. l2 starts at zero and fine as an identity, so a model trained on
    from a stride-8 export starts by answering as that export did, each cell four times over."""

    stride = 4

    def __init__(self):
        super().__init__()
        self.l2 = nn.Conv2d(32, 64, 1)
        self.fine = separable(64, 64)
        with torch.no_grad():
            nn.init.zeros_(self.l2.weight)
            nn.init.zeros_(self.l2.bias)
            depthwise, _, _, pointwise = self.fine[0], self.fine[1], self.fine[2], self.fine[3]
            depthwise.weight.zero_()
            depthwise.weight[:, 0, 1, 1] = 1
            pointwise.weight.copy_(torch.eye(64).view(64, 64, 1, 1))
            for norm in (self.fine[1], self.fine[4]):
                norm.running_var.fill_(1 - norm.eps)  # an identity while training keeps the norms fixed

    def features(self, x):
        """The stride-8 head's features, and the stride-4 features read from them and the stem."""
        c2 = self.stem[1](self.stem[0](x))
        c3 = self.stem[3](self.stem[2](c2))
        c4 = self.c4(c3)
        c5 = self.c5(c4)
        p4 = self.l4(c4) + F.interpolate(self.l5(c5), scale_factor=2.0, mode="nearest")
        p3 = self.l3(c3) + F.interpolate(p4, scale_factor=2.0, mode="nearest")
        coarse = self.head[0](p3)
        return coarse, self.fine(F.interpolate(coarse, scale_factor=2.0, mode="nearest") + self.l2(c2))

    def forward(self, x):
        return self.head[1](self.features(x)[1])


class DualDetector(FineDetector):
    """The plain network with two heads: its stride-8 head for the pictures whose short side is
    --fine-below input pixels or more, and a stride-4 head (FineDetector's, with a last convolution
    of its own) for the smaller ones, so that an avatar owns four cells or more while a banner's
    many cells are read as before. In training it answers both grids; the export merges them into
    the one stride-4 grid the program reads (Exported)."""

    def __init__(self):
        super().__init__()
        self.fine_out = nn.Conv2d(64, 5, 1)
        with torch.no_grad():
            nn.init.constant_(self.fine_out.bias, 0.0)
            self.fine_out.bias[0] = -4.0

    def start_fine_as_coarse(self):
        """The small pictures' head starts from the trained stride-8 head's distances, but with
        low scores everywhere: started as that head's copy it would answer every big picture
        too, and unlearning those would swamp the loss."""
        with torch.no_grad():
            self.fine_out.weight.copy_(self.head[1].weight)
            self.fine_out.bias.copy_(self.head[1].bias)
            self.fine_out.weight[0].zero_()
            self.fine_out.bias[0] = -4.0

    def forward(self, x):
        coarse, fine = self.features(x)
        return self.head[1](coarse), self.fine_out(fine)


def coarse_onto_fine():
    """A transposed convolution that puts each stride-8 cell's answer (score and distances in
    input pixels, and a channel of ones) onto the first of its four stride-4 cells, the distances
    moved from the coarse cell's centre to that cell's, 2 pixels before it on either axis; the
    other three score 0. One cell each, not four: the program reduces the overlaps of every
    candidate, and a banner has hundreds."""
    up = nn.ConvTranspose2d(6, 5, 2, stride=2, bias=False)
    with torch.no_grad():
        up.weight.zero_()
        up.weight[0, 0, 0, 0] = 1
        for k in range(1, 5):
            up.weight[k, k] = 1
        for i in range(2):  # the fine cell's row within the coarse one
            for j in range(2):  # and its column
                dx, dy = 4 * j - 2, 4 * i - 2
                up.weight[5, 1:5, i, j] = torch.tensor([dx, dy, -dx, -dy], dtype=torch.float32)
    up.weight.requires_grad_(False)
    return up


def separable(cin, cout, stride=1, kernel=3):
    """A depthwise then a pointwise convolution: most of a full one's reach for a ninth of its work."""
    return nn.Sequential(nn.Conv2d(cin, cin, kernel, stride, kernel // 2, groups=cin, bias=False), nn.BatchNorm2d(cin),
                         nn.ReLU(inplace=True), nn.Conv2d(cin, cout, 1, bias=False), nn.BatchNorm2d(cout),
                         nn.ReLU(inplace=True))


class LightDetector(nn.Module):
    def __init__(self, width=1.0):
        super().__init__()
        c = [max(8, int(round(v * width / 8)) * 8) for v in (16, 32, 48, 96, 128, 48)]
        self.stem = nn.Sequential(block(3, c[0], 2), separable(c[0], c[1], 2), separable(c[1], c[2], 2),
                                  separable(c[2], c[2]))  # /8
        self.c4 = nn.Sequential(separable(c[2], c[3], 2), separable(c[3], c[3], kernel=5),
                                separable(c[3], c[3], kernel=5))  # /16
        self.c5 = nn.Sequential(separable(c[3], c[4], 2), separable(c[4], c[4], kernel=5),
                                separable(c[4], c[4], kernel=5))  # /32
        self.l5 = nn.Conv2d(c[4], c[5], 1)
        self.l4 = nn.Conv2d(c[3], c[5], 1)
        self.l3 = nn.Conv2d(c[2], c[5], 1)
        self.head = nn.Sequential(separable(c[5], c[5]), nn.Conv2d(c[5], 5, 1))
        nn.init.constant_(self.head[1].bias, 0.0)
        with torch.no_grad():
            self.head[1].bias[0] = -4.0

    stride = STRIDE
    forward = Detector.forward


class Exported(nn.Module):
    """The trained network with its scores made probabilities and its distances input pixels. A
    DualDetector's two grids become one at stride 4: each fine cell answers with whichever head
    scores it higher (coarse_onto_fine: the coarse answer on one of its four fine cells), so the
    program reads it as any other grid. Only element-wise operations, a transposed convolution
    and Relu, which OpenCV's DNN module runs."""

    def __init__(self, net):
        super().__init__()
        self.net = net
        self.dual = isinstance(net, DualDetector)
        if self.dual:
            self.up = coarse_onto_fine()

    @staticmethod
    def answer(out):
        return torch.cat([torch.sigmoid(out[:, 0:1]), torch.exp(out[:, 1:5]) * UNIT], 1)

    def forward(self, x):
        if not self.dual:
            return self.answer(self.net(x))
        coarse, fine = self.net(x)
        coarse = self.answer(coarse)
        fine = self.answer(fine)
        ones = coarse[:, 0:1] * 0 + 1
        coarse = self.up(torch.cat([coarse, ones], 1))
        gap = fine[:, 0:1] - coarse[:, 0:1]
        # 1 where the fine head scores higher, 0 where the coarse one does (a step of 1e-4 wide).
        step = gap * 1e4 + 0.5
        pick = F.relu(step) - F.relu(step - 1)
        pick = torch.cat([pick, pick, pick, pick], 1)
        score = coarse[:, 0:1] + F.relu(gap)
        boxes = coarse[:, 1:5] + pick * (fine[:, 1:5] - coarse[:, 1:5])
        return torch.cat([score, boxes], 1)


def targets(boxes, scale, pad_x, pad_y, rows, cols, stride=STRIDE):
    """Per cell: 1 where a picture's centre region covers the cell's centre, that picture's box in
    input pixels, and how many cells that picture owns (0 elsewhere). A cell inside two pictures
    belongs to the smaller."""
    score = np.zeros((rows, cols), np.float32)
    box = np.zeros((4, rows, cols), np.float32)
    area = np.full((rows, cols), np.inf, np.float32)
    owner = np.full((rows, cols), -1, np.int32)
    centres_x = (np.arange(cols, dtype=np.float32) + 0.5) * stride
    centres_y = (np.arange(rows, dtype=np.float32) + 0.5) * stride
    for index, (x0, y0, x1, y1) in enumerate(boxes):
        bx0, by0, bx1, by1 = x0 * scale + pad_x, y0 * scale + pad_y, x1 * scale + pad_x, y1 * scale + pad_y
        cx, cy, w, h = (bx0 + bx1) / 2, (by0 + by1) / 2, bx1 - bx0, by1 - by0
        # The centre region: half the box, but never less than one cell around the centre.
        rx, ry = max(w * 0.25, stride * 0.75), max(h * 0.25, stride * 0.75)
        rx, ry = min(rx, w / 2), min(ry, h / 2)
        inside_x = (centres_x >= cx - rx) & (centres_x <= cx + rx)
        inside_y = (centres_y >= cy - ry) & (centres_y <= cy + ry)
        cells = np.outer(inside_y, inside_x)
        if not cells.any():  # a tiny picture still owns the cell its centre falls in
            cells = np.zeros_like(cells)
            cells[min(rows - 1, int(cy // stride)), min(cols - 1, int(cx // stride))] = True
        take = cells & (w * h < area)
        score[take] = 1
        area[take] = w * h
        owner[take] = index
        for k, v in enumerate((bx0, by0, bx1, by1)):
            box[k][take] = v
    owned = np.bincount(owner[owner >= 0], minlength=len(boxes) + 1)
    cells = np.where(owner >= 0, owned[np.maximum(owner, 0)], 0).astype(np.float32)
    return score, box, cells


def short_side(box, scale):
    return min(box[2] - box[0], box[3] - box[1]) * scale


class Screens(torch.utils.data.Dataset):
    """fine_below: for a DualDetector, the short side in input pixels under which a picture is
    the stride-4 head's (and none of the stride-8 head's); each screen then has both grids'
    targets, the coarse ones first."""

    def __init__(self, seed, epoch, count, split, soften=False, soft_share=0.5, artwork_share=0.12,
                 every_shape=False, placeholder_share=0.12, stride=STRIDE, variety=None, fine_below=None,
                 small_share=0.0, small_decoy_share=0.0):
        self.stride, self.fine_below, self.small_share = stride, fine_below, small_share
        self.small_decoy_share = small_decoy_share
        self.variety = variety or {}  # more pictures and augmentation: picture_variety(args)
        self.seed, self.epoch, self.count, self.split, self.soften = seed, epoch, count, split, soften
        self.soft_share, self.artwork_share, self.every_shape = soft_share, artwork_share, every_shape
        self.placeholder_share = placeholder_share
        self.pool = None

    def __len__(self):
        return self.count

    def __getitem__(self, i):
        if self.pool is None:
            self.pool = screens.PicturePool(self.split, soften=self.soften, soft_share=self.soft_share,
                                            artwork_share=self.artwork_share, every_shape=self.every_shape,
                                            placeholder_share=self.placeholder_share, **self.variety)
            self.pool.small_share = self.small_share
            self.pool.small_decoy_share = self.small_decoy_share
        image, boxes = screens.compose("%d-%d-%d" % (self.seed, self.epoch, i), self.pool)
        array, (scale, pad_x, pad_y) = screens.letterbox(image, INPUT)
        x = torch.from_numpy(array).permute(2, 0, 1).float() / 255
        if self.fine_below is None:
            grids = [(boxes, self.stride)]
        else:
            small = [b for b in boxes if short_side(b, scale) < self.fine_below]
            big = [b for b in boxes if short_side(b, scale) >= self.fine_below]
            grids = [(big, STRIDE), (small, STRIDE // 2)]
        out = [x]
        for kept, stride in grids:
            score, box, cells = targets(kept, scale, pad_x, pad_y, array.shape[0] // stride, array.shape[1] // stride,
                                        stride)
            out += [torch.from_numpy(score), torch.from_numpy(box), torch.from_numpy(cells)]
        return tuple(out)


def add_variety_options(parser):
    parser.add_argument("--more-pictures", action="store_true",
                        help="also train on the pictures of screens.MORE_PICTURE_PACKAGES (their training groups)")
    parser.add_argument("--augment-share", type=float, default=0.0,
                        help="the share of training pictures varied by screens.augment (0: none, as the "
                        "first four models were trained)")
    parser.add_argument("--haze-share", type=float, default=0.0,
                        help="the share of training pictures made soft and low in contrast at once by "
                        "screens.haze (0: none)")


def picture_variety(args):
    """The PicturePool options of the pictures' variety, from add_variety_options' options."""
    return dict(more=args.more_pictures, augment_share=args.augment_share, haze_share=args.haze_share)


def by_shape(batch):
    """A batch as groups of screens whose inputs have one size (the phones' aspects give a few)."""
    groups = {}
    for item in batch:
        groups.setdefault(tuple(item[0].shape), []).append(item)
    return [tuple(torch.stack(parts) for parts in zip(*group)) for _, group in sorted(groups.items())]


def loss_of(out, score, box, cells, balance=0.0, stride=STRIDE):
    """balance: each positive cell counts by its picture's cell count to the power -balance (0:
    every cell alike, so a big photo's hundreds of cells outweigh an avatar's one or two; 1: every
    picture alike), scaled so that the positives' weights still sum to their count."""
    logits = out[:, 0]
    # Focal loss on the scores, over positives' count.
    p = torch.sigmoid(logits)
    ce = F.binary_cross_entropy_with_logits(logits, score, reduction="none")
    pt = p * score + (1 - p) * (1 - score)
    alpha = 0.25 * score + 0.75 * (1 - score)
    positives = score > 0.5
    n = positives.sum().clamp(min=1)
    weight = torch.ones_like(score)
    if balance and positives.any():
        raw = cells[positives].clamp(min=1) ** -balance
        weight[positives] = raw * positives.sum() / raw.sum()
    score_loss = (weight * alpha * (1 - pt) ** 2 * ce).sum() / n
    if not positives.any():
        return score_loss, score_loss.detach() * 0
    # GIoU of the positives' boxes.
    rows, cols = logits.shape[1:]
    ys, xs = torch.meshgrid(torch.arange(rows, dtype=torch.float32), torch.arange(cols, dtype=torch.float32),
                            indexing="ij")
    gx, gy = (xs + 0.5) * stride, (ys + 0.5) * stride
    d = torch.exp(out[:, 1:5].clamp(max=6)) * UNIT
    px0, py0, px1, py1 = gx - d[:, 0], gy - d[:, 1], gx + d[:, 2], gy + d[:, 3]
    tx0, ty0, tx1, ty1 = box[:, 0], box[:, 1], box[:, 2], box[:, 3]
    iw = (torch.min(px1, tx1) - torch.max(px0, tx0)).clamp(min=0)
    ih = (torch.min(py1, ty1) - torch.max(py0, ty0)).clamp(min=0)
    inter = iw * ih
    union = (px1 - px0) * (py1 - py0) + (tx1 - tx0) * (ty1 - ty0) - inter
    iou = inter / union.clamp(min=1e-6)
    hull = (torch.max(px1, tx1) - torch.min(px0, tx0)) * (torch.max(py1, ty1) - torch.min(py0, ty0))
    giou = iou - (hull - union) / hull.clamp(min=1e-6)
    box_loss = ((1 - giou) * weight)[positives].mean()
    return score_loss, box_loss


def load_exported(net, path):
    """Starts from the weights of an exported model of the plain network (a square one too: the
    grid's decoding after the head is not read; a dual one's merge neither) and answers which
    modules it set. The export folded each batch norm into the
    convolution before it; the folded weights go to the convolution, its bias to the batch
    norm's shift, and the norm is an identity that training then keeps fixed."""
    import onnx
    from onnx import numpy_helper
    model = onnx.load(path)
    weights = {t.name: numpy_helper.to_array(t) for t in model.graph.initializer}
    modules = dict(net.named_modules())
    convolutions = [n for n in model.graph.node if n.op_type == "Conv" and n.name.startswith("/net/")]
    # "/net/stem/stem.0/stem.0.0/Conv" is the module stem.0.0, "/net/l4/Conv" is l4.
    missing = sorted({n.name.split("/")[-2] for n in convolutions} - set(modules))
    if missing:
        sys.exit("%s has layers this network lacks (%s): train on from it with the --head it was made with"
                 % (path, ", ".join(missing)))
    loaded = set()
    for node in convolutions:
        path = node.name.split("/")[-2]
        conv = modules[path]
        loaded.add(path)
        with torch.no_grad():
            conv.weight.copy_(torch.from_numpy(weights[node.input[1]].copy()))
            bias = torch.from_numpy(weights[node.input[2]].copy())
            if conv.bias is not None:
                conv.bias.copy_(bias)
            else:
                norm = modules[path[:-1] + "1"]  # the block's batch norm after its convolution
                norm.weight.fill_(1)
                norm.bias.copy_(bias)
                norm.running_mean.zero_()
                norm.running_var.fill_(1 - norm.eps)
    return loaded


def keep_norms_fixed(net):
    for m in net.modules():
        if isinstance(m, nn.BatchNorm2d):
            m.eval()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="where the ONNX model is written")
    parser.add_argument("--seed", type=int, default=69)
    parser.add_argument("--epochs", type=int, default=24)
    parser.add_argument("--screens", type=int, default=1024, help="screens per epoch")
    parser.add_argument("--batch", type=int, default=32)
    parser.add_argument("--workers", type=int, default=5)
    parser.add_argument("--threads", type=int, default=6, help="PyTorch's threads (the machine is shared)")
    parser.add_argument("--net", choices=("plain", "light"), default="plain",
                        help="light: depthwise separable convolutions, a fifth of the plain network's work "
                        "(README.md gives both's figures; the committed model is plain)")
    parser.add_argument("--head", choices=("coarse", "fine", "dual"), default="coarse",
                        help="the plain network's grid: coarse, a stride of 8 (the committed model); fine, a "
                        "stride of 4 (FineDetector; --init may be a stride-8 export); dual, both, the stride-4 "
                        "one for small pictures only (DualDetector, exported as one stride-4 grid)")
    parser.add_argument("--fine-below", type=float, default=20,
                        help="with --head dual: the short side, in input pixels, under which a picture is the "
                        "stride-4 head's (20: 150 pixels of a 1080-wide screen)")
    parser.add_argument("--freeze-base", action="store_true",
                        help="with --head dual: train only the small pictures' head, so that the stride-8 head "
                        "answers exactly as the --init model did")
    parser.add_argument("--small-head-lr", type=float,
                        help="with --head dual: the small pictures' head's highest learning rate (--lr's by default)")
    parser.add_argument("--width", type=float, default=1.0, help="the light network's channels, times this")
    parser.add_argument("--soften", action="store_true",
                        help="also train on softened pictures and abstract artwork (screens.soften, screens.artwork)")
    parser.add_argument("--soft-share", type=float, default=0.5,
                        help="with --soften: the share of training pictures that are softened")
    parser.add_argument("--artwork-share", type=float, default=0.12,
                        help="with --soften: the share of training pictures drawn as abstract artwork")
    parser.add_argument("--every-shape", action="store_true",
                        help="train on every file of a picture group, not only its first (screens.PicturePool)")
    parser.add_argument("--placeholder-share", type=float, default=0.12,
                        help="the share of training's picture slots drawn as loading placeholders (not "
                        "pictures); held-out and check screens keep 0.12")
    parser.add_argument("--small-share", type=float, default=0.0,
                        help="the share of training screens laid out for small pictures (screens.SMALL_BLOCKS: "
                        "story avatars, chats with avatars, thumbnail rows, with initials, icons and "
                        "placeholders beside them)")
    parser.add_argument("--small-decoy-share", type=float, default=0.0,
                        help="with --small-share: the share of those screens' avatar and thumbnail slots "
                        "drawn as initials or icons of their size instead (not pictures; 0: as before)")
    parser.add_argument("--balance", type=float, default=0.0,
                        help="weigh small pictures' cells up: each picture's cells count by its cell count "
                        "to this power, negated (0: every cell alike, as the first two models were trained)")
    parser.add_argument("--checkpoint", help="also keep the trained weights here")
    parser.add_argument("--init", help="start from this exported model of the plain network and train on with its "
                        "batch norms fixed (README.md says which model the committed one started from)")
    parser.add_argument("--lr", type=float, default=3e-3, help="the highest learning rate")
    add_variety_options(parser)
    args = parser.parse_args()

    torch.manual_seed(args.seed)
    random.seed(args.seed)
    np.random.seed(args.seed)
    torch.set_num_threads(args.threads)
    if args.net == "light":
        net = LightDetector(args.width)
    else:
        net = {"coarse": Detector, "fine": FineDetector, "dual": DualDetector}[args.head]()
    dual = isinstance(net, DualDetector)
    if args.init:
        loaded = load_exported(net, args.init)
        if dual and "fine_out" not in loaded:  # a stride-8 export: its head has no small pictures' head yet
            net.start_fine_as_coarse()
    if args.freeze_base:
        if not dual:
            parser.error("--freeze-base trains only a dual network's small pictures' head (--head dual)")
        small_head = set(net.l2.parameters()) | set(net.fine.parameters()) | set(net.fine_out.parameters())
        for parameter in net.parameters():
            parameter.requires_grad_(parameter in small_head)
    trained = [p for p in net.parameters() if p.requires_grad]
    parameter_groups, rates = [trained], [args.lr]
    if dual and args.small_head_lr:
        # The small pictures' head is new where the rest was trained: it may learn faster.
        small_head = set(net.l2.parameters()) | set(net.fine.parameters()) | set(net.fine_out.parameters())
        split = [[p for p in trained if p not in small_head], [p for p in trained if p in small_head]]
        parameter_groups = [g for g in split if g]
        rates = [r for g, r in zip(split, (args.lr, args.small_head_lr)) if g]
    optimiser = torch.optim.AdamW([{"params": g, "lr": r} for g, r in zip(parameter_groups, rates)],
                                  weight_decay=1e-4)
    steps = args.epochs * ((args.screens + args.batch - 1) // args.batch)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=rates, total_steps=steps,
                                                   pct_start=0.15)
    started = time.time()
    for epoch in range(args.epochs):
        shots = Screens(args.seed, epoch, args.screens, "train", args.soften, args.soft_share, args.artwork_share,
                        args.every_shape, args.placeholder_share, net.stride, picture_variety(args),
                        args.fine_below if dual else None, args.small_share, args.small_decoy_share)
        loader = torch.utils.data.DataLoader(shots, batch_size=args.batch,
                                             shuffle=False, num_workers=args.workers, drop_last=False,
                                             collate_fn=by_shape)
        net.train()
        if args.init:
            keep_norms_fixed(net)
        totals = np.zeros(2)
        batches = 0
        for groups in loader:
            # Each group's losses count by its share of the batch.
            total = sum(len(group[0]) for group in groups)
            score_loss = box_loss = 0
            for x, *grids in groups:
                outs = net(x)
                if not dual:
                    outs = (outs,)
                strides = (STRIDE, STRIDE // 2) if dual else (net.stride,)
                for out, stride, k in zip(outs, strides, range(0, len(grids), 3)):
                    score, box, cells = grids[k:k + 3]
                    group_score, group_box = loss_of(out, score, box, cells, args.balance, stride)
                    score_loss = score_loss + group_score * len(x) / total
                    box_loss = box_loss + group_box * len(x) / total
            loss = score_loss + 2.0 * box_loss
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            schedule.step()
            totals += [score_loss.item(), box_loss.item()]
            batches += 1
        print("epoch %d: score loss %.4f, box loss %.4f, %.0f s" % (epoch + 1, totals[0] / batches,
                                                                  totals[1] / batches, time.time() - started),
              flush=True)
    if args.checkpoint:
        torch.save(net.state_dict(), args.checkpoint)
    export(net, args.out)
    print("trained in %.0f s; model written to %s (%d bytes)" % (time.time() - started, args.out,
                                                                os.path.getsize(args.out)))


def export(net, path):
    net.eval()
    model = Exported(net).eval()
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    torch.onnx.export(model, torch.zeros(1, 3, INPUT, INPUT // 2), path, input_names=["images"], output_names=["cells"],
                      dynamic_axes={"images": {2: "height", 3: "width"}, "cells": {2: "rows", 3: "columns"}},
                      opset_version=11, do_constant_folding=True)
    inline_shared_constants(path)


def inline_shared_constants(path):
    """The exporter makes equal folded constants (untrained batch norms' zeros) one, read through
    Identity nodes, which OpenCV's DNN module cannot load: give each reader its own copy."""
    import onnx
    from onnx import numpy_helper
    model = onnx.load(path)
    constants = {t.name: t for t in model.graph.initializer}
    for node in [n for n in model.graph.node if n.op_type == "Identity" and n.input[0] in constants]:
        model.graph.initializer.append(numpy_helper.from_array(numpy_helper.to_array(constants[node.input[0]]),
                                                               node.output[0]))
        model.graph.node.remove(node)
    onnx.save(model, path)


if __name__ == "__main__":
    main()
