"""Composes app screens with pictures on them, and the pictures' boxes as labels.

A screen is a phone-sized page laid out from the blocks that app screens are made of: a status
bar, a title bar, search fields, text, buttons, list rows, cards, galleries, banners, chat
bubbles and a tab bar, drawn flat in DejaVu Sans like the project's screen renderer draws its
test screens. Pictures are cut from real photographs and illustrations that Debian packages
ship (README.md says which); flat colour blocks, gradients, initials in circles and the icon
theme's icons are drawn too, and are not pictures: the detector must learn to leave them.

Every screen is made from its own seed alone, so a data set is its seed and its size.
"""

import glob
import hashlib
import io
import os
import random
import re
from dataclasses import dataclass, field

import numpy as np
from PIL import Image, ImageDraw, ImageEnhance, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# The packages' pictures. Each path is a folder searched for photographs and illustrations.
PICTURE_FOLDERS = [
    "/usr/share/backgrounds/mate",   # mate-backgrounds
    "/usr/share/backgrounds/gnome",  # gnome-backgrounds
    "/usr/share/desktop-base",       # desktop-base
]
# More packages' pictures, which training may add (`more=True`). They are read from the packages'
# own file lists, as some of them put their pictures straight into /usr/share/backgrounds beside
# the folders above, and /usr/share/wallpapers also holds other packages' pictures. The held-out
# screens that the README's figures come from use the folders above alone, so they stay the same
# screens whether these packages are installed or not.
MORE_PICTURE_PACKAGES = [
    "ukui-wallpapers",
    "lomiri-wallpapers", "lomiri-wallpapers-16.04", "lomiri-wallpapers-20.04",
    "sway-backgrounds",
    "plasma-workspace-wallpapers",
]
DPKG_INFO = "/var/lib/dpkg/info"
ICON_FOLDER = "/usr/share/icons/Adwaita"  # adwaita-icon-theme: icons, never pictures
PICTURE_EXTENSIONS = (".jpg", ".jpeg", ".png", ".webp")

SIZES = [(1080, 2400), (1170, 2532), (1080, 1920), (1284, 2778), (720, 1600), (1440, 3120), (1242, 2688)]

WORDS = ("home search profile settings account photos gallery music video news sports weather travel "
         "food recipes shop cart order checkout payment wallet friends messages chat inbox sent drafts "
         "calendar today tomorrow events tickets movies books library recent favourites saved share "
         "follow like comment reply edit delete archive download upload camera notifications privacy "
         "security language theme display sound storage battery network wifi bluetooth help about "
         "sign in out create new open close continue cancel done next back more less show hide all "
         "lunch dinner coffee beach mountain city garden flowers sunset morning evening summer winter "
         "price total free sale offer best popular trending nearby open now closed reviews stars "
         "delivery pickup minutes hours ago yesterday week month year report details overview").split()

PALETTES = [
    # background, surface, text, secondary text, accent, divider
    dict(bg=(255, 255, 255), surface=(246, 246, 248), text=(20, 20, 24), muted=(110, 110, 120),
         accent=(0, 122, 255), line=(224, 224, 228)),
    dict(bg=(242, 242, 247), surface=(255, 255, 255), text=(10, 10, 10), muted=(128, 128, 134),
         accent=(52, 199, 89), line=(210, 210, 216)),
    dict(bg=(18, 18, 20), surface=(36, 36, 40), text=(240, 240, 245), muted=(150, 150, 160),
         accent=(255, 149, 0), line=(60, 60, 66)),
    dict(bg=(250, 247, 240), surface=(255, 255, 255), text=(40, 30, 20), muted=(120, 105, 90),
         accent=(200, 60, 60), line=(230, 220, 205)),
    dict(bg=(0, 0, 0), surface=(28, 28, 30), text=(255, 255, 255), muted=(142, 142, 147),
         accent=(94, 92, 230), line=(56, 56, 58)),
]


def usable_picture(path):
    name = os.path.basename(path)
    if not name.lower().endswith(PICTURE_EXTENSIONS) or "logo" in path or "emblem" in path:
        return False
    return "/plymouth/" not in path or name.startswith("background")  # not a boot theme's spinners, dots


def package_pictures(package, info=DPKG_INFO):
    """The usable pictures a package installed, from dpkg's list of its files; none if it is not
    installed. Links to a file the list also holds are left out (one picture, two names)."""
    lists = sorted(glob.glob(os.path.join(info, package + ".list")) +
                   glob.glob(os.path.join(info, package + ":*.list")))
    paths = []
    for listed in lists:
        with open(listed) as f:
            paths += [line.strip() for line in f if usable_picture(line.strip())]
    real = {}
    for path in sorted(paths):
        if os.path.isfile(path):
            real.setdefault(os.path.realpath(path), path)
    return sorted(real.values())


def picture_files(more=False):
    """Every usable picture of the packages, sorted, as (group, path); with `more`, also those of
    MORE_PICTURE_PACKAGES that are installed."""
    found = []
    for folder in PICTURE_FOLDERS:
        for root, _, files in os.walk(folder):
            for name in files:
                path = os.path.join(root, name)
                if usable_picture(path):
                    found.append((picture_group(path), path))
    if more:
        known = {os.path.realpath(path) for _, path in found}
        for package in MORE_PICTURE_PACKAGES:
            for path in package_pictures(package):
                if os.path.realpath(path) not in known:
                    known.add(os.path.realpath(path))
                    found.append((picture_group(path), path))
    return sorted(found)


def picture_group(path):
    """One name for the sizes and the light and dark forms of one picture."""
    stem = os.path.splitext(os.path.basename(path))[0].lower()
    for suffix in ("-d", "-l", "_3840x2160", "_5640x3172", "-no-logo"):
        if stem.endswith(suffix):
            stem = stem[: -len(suffix)]
    theme = path.split("/desktop-base/")[1].split("/")[0] if "/desktop-base/" in path else ""
    theme = theme or (path.split("/plymouth/themes/")[1].split("/")[0] if "/plymouth/themes/" in path else "")
    if not theme and path.startswith("/usr/share/wallpapers/"):
        # A wallpaper package's folder holds one picture in many sizes, its dark form and a
        # preview. The folder's name alone could meet another package's picture of that name.
        theme = "wallpapers/" + path.split("/")[4].lower()
    if not theme and "/backgrounds/sway/" in path:
        stem = re.sub(r"_\d+x\d+(_portrait)?$", "", stem)  # one picture in several sizes and both turns
    return theme or stem  # a theme's pictures are one artwork in several shapes


def split_of(group):
    """'heldout' for about a quarter of the picture groups, 'train' for the rest, by name."""
    digest = hashlib.sha256(group.encode()).digest()
    return "heldout" if digest[0] % 4 == 0 else "train"


class PicturePool:
    """The pictures of one split, loaded once at a size that is enough for any slot."""

    def __init__(self, split, limit=None, max_side=1400, soften=False, soft_share=0.5, artwork_share=0.12,
                 every_shape=False, placeholder_share=0.12, more=False, augment_share=0.0, haze_share=0.0):
        # more: also the pictures of MORE_PICTURE_PACKAGES (picture_files), split by the same rule.
        # augment_share: how many of the pictures are varied by `augment` (training only; 0 keeps
        # the screens as the first four models were trained on).
        self.augment_share = augment_share
        # haze_share: how many of the pictures are made hazy by `haze` (training only; 0 draws
        # nothing more from a screen's seed, so its screens stay as they were).
        self.haze_share = haze_share
        # soften: also draw pictures softer than the packages' own (blurred, low in contrast,
        # faded) and abstract artwork of blurred colour fields, as training's pictures hold few
        # of the soft photos and abstract wallpapers that real screens show. Held-out and check
        # screens never soften, so they stay the same screens.
        # soft_share and artwork_share: how many of the training pictures are softened and how
        # many are drawn artwork (the defaults made the committed model; see README.md).
        self.soften = soften
        # placeholder_share: how many picture slots show a loading placeholder instead (flat or a
        # soft ramp, not a picture). Training may show more of them than the held-out and check
        # screens' 0.12, as most of the false pictures fall on them.
        self.placeholder_share = placeholder_share
        self.soft_share, self.artwork_share = soft_share, artwork_share
        # every_shape: also load a group's other files (a wallpaper's dark form, a theme's boot
        # and login pictures), drawn as often together as the group's first picture alone.
        self.pictures = []
        self.shapes = {}
        seen = set()
        for group, path in picture_files(more):
            if split_of(group) != split or (group in seen and not every_shape):
                continue
            try:
                image = Image.open(path)
                if image.mode in ("RGBA", "LA", "P"):  # a transparent wallpaper shows over grey
                    image = image.convert("RGBA")
                    grey = Image.new("RGBA", image.size, (128, 128, 128, 255))
                    image = Image.alpha_composite(grey, image)
                image = image.convert("RGB")
            except OSError:
                continue
            if min(image.size) < 240:
                continue
            image.thumbnail((max_side, max_side))
            if group in seen:
                self.shapes[group].append(image)
                continue
            seen.add(group)
            self.shapes[group] = [image]
            self.pictures.append((group, image))
            if limit and len(self.pictures) >= limit:
                break
        if not self.pictures:
            raise RuntimeError("no pictures found for the '%s' split: install the packages that "
                               "tools/embedded_images/README.md lists" % split)
        self.icons = []
        for size in ("96x96", "64x64", "48x48"):
            folder = os.path.join(ICON_FOLDER, size)
            for root, _, files in os.walk(folder):
                for name in sorted(files):
                    if name.endswith(".png"):
                        self.icons.append(os.path.join(root, name))
        self.icons.sort()

    def crop(self, rng, width, height):
        """A random cut of a random picture, scaled to width × height. A cut that is nearly one
        flat colour (a wallpaper's empty sky) is drawn again: it could not be told from a flat
        block, which is not a picture."""
        for _ in range(12):
            group, image = self.pictures[rng.randrange(len(self.pictures))]
            if len(self.shapes[group]) > 1:
                image = self.shapes[group][rng.randrange(len(self.shapes[group]))]
            w, h = image.size
            aspect = width / height
            zoom = rng.uniform(0.35, 1.0)
            cw = min(w, int(h * aspect)) * zoom
            ch = cw / aspect
            cw, ch = max(8, int(cw)), max(8, int(ch))
            x = rng.randrange(0, max(1, w - cw + 1))
            y = rng.randrange(0, max(1, h - ch + 1))
            piece = image.crop((x, y, x + cw, y + ch))
            self.last_group = group  # which picture the last cut came from, for misses.py
            if np.asarray(piece.resize((32, 32)).convert("L"), np.float32).std() >= 20:
                break
        if self.soften and rng.random() < self.artwork_share:
            piece = artwork(rng, width, height)
        piece = piece.resize((width, height), Image.BILINEAR)
        if self.soften:
            piece = soften(rng, piece, self.soft_share)
        if self.augment_share and rng.random() < self.augment_share:
            piece = augment(rng, piece)
        if self.haze_share and rng.random() < self.haze_share:
            piece = haze(rng, piece)
        if rng.random() < 0.15:  # a tinted or darkened photo, as behind a title
            overlay = Image.new("RGB", piece.size, (0, 0, 0))
            piece = Image.blend(piece, overlay, rng.uniform(0.15, 0.45))
        return piece

    def icon(self, rng, size, colour):
        path = self.icons[rng.randrange(len(self.icons))]
        icon = Image.open(path).convert("RGBA").resize((size, size), Image.BILINEAR)
        if "symbolic" in path:  # symbolic icons are masks, drawn in the text colour
            solid = Image.new("RGBA", icon.size, colour + (255,))
            solid.putalpha(icon.getchannel("A"))
            icon = solid
        return icon


@dataclass
class Composer:
    """Draws one screen; `boxes` collects the pictures' pixel boxes (x0, y0, x1, y1)."""
    rng: random.Random
    pool: PicturePool
    width: int
    height: int
    palette: dict
    boxes: list = field(default_factory=list)

    def __post_init__(self):
        self.image = Image.new("RGB", (self.width, self.height), self.palette["bg"])
        self.draw = ImageDraw.Draw(self.image)
        self.unit = self.width / 1080  # sizes below are for a 1080-pixel-wide screen
        self.margin = int(self.rng.choice([32, 40, 48, 56]) * self.unit)
        self.fonts = {}

    def font(self, size, bold=False):
        size = max(8, int(size * self.unit))
        key = (size, bold)
        if key not in self.fonts:
            name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
            self.fonts[key] = ImageFont.truetype(os.path.join(FONT_DIR, name), size)
        return self.fonts[key]

    def words(self, low, high, title=False):
        text = " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(low, high)))
        return text.title() if title else text.capitalize()

    def s(self, value):
        return int(value * self.unit)

    def text(self, x, y, text, size, colour=None, bold=False, max_width=None):
        font = self.font(size, bold)
        if max_width:
            while text and self.draw.textlength(text, font=font) > max_width:
                text = text[:-1]
        self.draw.text((x, y), text, fill=colour or self.palette["text"], font=font)
        return self.s(size * 1.35)

    def picture(self, x0, y0, x1, y1, shape="rect", radius=0):
        x0, y0, x1, y1 = int(x0), int(y0), int(x1), int(y1)
        if x1 - x0 < 4 or y1 - y0 < 4:
            return
        if self.rng.random() < self.pool.placeholder_share:
            # A placeholder where a picture would be (one flat colour or a soft gradient, as
            # while a picture loads): the same place and shape, but no picture.
            self.placeholder(x0, y0, x1, y1, shape, radius)
            return
        piece = self.pool.crop(self.rng, x1 - x0, y1 - y0)
        if shape == "rect" and radius == 0:
            self.image.paste(piece, (x0, y0))
        else:
            mask = Image.new("L", piece.size, 0)
            d = ImageDraw.Draw(mask)
            if shape == "circle":
                d.ellipse((0, 0, piece.size[0] - 1, piece.size[1] - 1), fill=255)
            else:
                d.rounded_rectangle((0, 0, piece.size[0] - 1, piece.size[1] - 1), radius=radius, fill=255)
            self.image.paste(piece, (x0, y0), mask)
        if self.rng.random() < 0.2:  # a caption or badge drawn over the photo
            self.text(x0 + self.s(20), y1 - self.s(70), self.words(1, 3, True), 34, (255, 255, 255), True,
                      max_width=x1 - x0 - self.s(40))
        self.boxes.append((x0, y0, x1, y1))

    # Things that are not pictures.
    def placeholder(self, x0, y0, x1, y1, shape, radius):
        a = tuple(self.rng.randrange(0, 256) for _ in range(3))
        if self.rng.random() < 0.5:
            a = tuple(int(v * 0.3 + g * 0.7) for v, g in zip(a, (200, 200, 205)))  # mostly greys
        piece = Image.new("RGB", (x1 - x0, y1 - y0), a)
        if self.rng.random() < 0.4:
            b = tuple(min(255, max(0, v + self.rng.randint(-60, 60))) for v in a)
            ramp = np.linspace(0, 1, y1 - y0, dtype=np.float32)[:, None, None]
            pixels = np.asarray(a, np.float32) * (1 - ramp) + np.asarray(b, np.float32) * ramp
            piece = Image.fromarray(np.broadcast_to(pixels, (y1 - y0, x1 - x0, 3)).astype(np.uint8))
        mask = Image.new("L", piece.size, 0)
        d = ImageDraw.Draw(mask)
        if shape == "circle":
            d.ellipse((0, 0, piece.size[0] - 1, piece.size[1] - 1), fill=255)
        else:
            d.rounded_rectangle((0, 0, piece.size[0] - 1, piece.size[1] - 1), radius=radius, fill=255)
        self.image.paste(piece, (x0, y0), mask)

    def icon(self, x, y, size):
        kind = self.rng.random()
        if kind < 0.6 and self.pool.icons:
            icon = self.pool.icon(self.rng, size, self.palette["text"] if self.rng.random() < 0.6
                                  else self.palette["accent"])
            self.image.paste(icon, (int(x), int(y)), icon)
        elif kind < 0.75:
            self.draw.ellipse((x, y, x + size, y + size), fill=self.palette["accent"])
        elif kind < 0.9:  # a drawn picture icon: a frame, a sun, two hills
            self.draw.rectangle((x, y, x + size, y + size), outline=self.palette["muted"], width=max(2, size // 16))
            r = size // 8
            self.draw.ellipse((x + size * 0.6, y + size * 0.2, x + size * 0.6 + 2 * r, y + size * 0.2 + 2 * r),
                              fill=(250, 200, 40))
            self.draw.polygon([(x + 2, y + size - 2), (x + size * 0.4, y + size * 0.45),
                               (x + size * 0.7, y + size - 2)], fill=(80, 160, 80))
        else:
            self.draw.rounded_rectangle((x, y, x + size, y + size), radius=size // 4,
                                        outline=self.palette["text"], width=max(2, size // 14))

    def initials(self, x, y, size):
        colour = tuple(self.rng.randrange(60, 220) for _ in range(3))
        self.draw.ellipse((x, y, x + size, y + size), fill=colour)
        letters = "".join(self.rng.choice("ABCDEFGHJKLMNPRSTW") for _ in range(2))
        font = self.font(size * 0.4 / self.unit, True)
        self.draw.text((x + size / 2, y + size / 2), letters, fill=(255, 255, 255), font=font, anchor="mm")

    def small_decoy(self, x, y, size):
        """On the small-picture screens, a share of the avatar and thumbnail slots
        (PicturePool.small_decoy_share) shows what is not a picture at that size instead: initials,
        an icon, or an icon on a tinted circle (a default avatar). Answers whether it drew one; with
        no share it draws nothing from the seed, so those screens stay as they were."""
        share = getattr(self.pool, "small_decoy_share", 0)
        if not share or self.rng.random() >= share:
            return False
        kind = self.rng.random()
        if kind < 0.5:
            self.initials(x, y, size)
        elif kind < 0.75:
            self.icon(x, y, size)
        else:
            tint = tuple(int(v * 0.4 + g * 0.6) for v, g in zip(self.palette["accent"], (200, 200, 205)))
            self.draw.ellipse((x, y, x + size, y + size), fill=tint)
            inset = size // 5
            self.icon(x + inset, y + inset, size - 2 * inset)
        return True

    def flat_block(self, x0, y0, x1, y1):
        """A banner of one colour or a gradient, with text: looks big like a photo, is none."""
        a = tuple(self.rng.randrange(0, 256) for _ in range(3))
        if self.rng.random() < 0.5:
            self.draw.rounded_rectangle((x0, y0, x1, y1), radius=self.s(self.rng.choice([0, 16, 32])), fill=a)
        else:
            b = tuple(self.rng.randrange(0, 256) for _ in range(3))
            h = max(1, y1 - y0)
            for i in range(h):
                t = i / h
                self.draw.line((x0, y0 + i, x1, y0 + i), fill=tuple(int(a[k] * (1 - t) + b[k] * t) for k in range(3)))
        self.text(x0 + self.s(40), y0 + self.s(40), self.words(2, 4, True), 52, (255, 255, 255), True,
                  max_width=x1 - x0 - self.s(80))
        self.text(x0 + self.s(40), y0 + self.s(120), self.words(3, 6), 34, (255, 255, 255), max_width=x1 - x0 - self.s(80))

    # Blocks: each draws at y and answers the height it took.
    def status_bar(self, y):
        h = self.s(90)
        self.text(self.margin, y + self.s(24), "%d:%02d" % (self.rng.randint(1, 12), self.rng.randint(0, 59)), 34,
                  bold=True)
        for i in range(3):
            self.draw.rectangle((self.width - self.margin - self.s(40) * (i + 1), y + self.s(32),
                                 self.width - self.margin - self.s(40) * i - self.s(12), y + self.s(60)),
                                fill=self.palette["text"])
        return h

    def title_bar(self, y):
        h = self.s(self.rng.choice([110, 140, 180]))
        self.draw.rectangle((0, y, self.width, y + h), fill=self.palette["bg"])
        x = self.margin
        if self.rng.random() < 0.5:
            self.text(x, y + self.s(30), "<", 56, self.palette["accent"])
            x += self.s(70)
        self.text(x, y + self.s(28), self.words(1, 3, True), self.rng.choice([44, 56, 68]), bold=True,
                  max_width=self.width - x - self.s(200))
        for i in range(self.rng.randint(0, 2)):
            self.icon(self.width - self.margin - self.s(70) * (i + 1), y + self.s(30), self.s(56))
        return h

    def search(self, y):
        h = self.s(110)
        self.draw.rounded_rectangle((self.margin, y + self.s(10), self.width - self.margin, y + h - self.s(10)),
                                    radius=self.s(40), fill=self.palette["surface"], outline=self.palette["line"])
        self.text(self.margin + self.s(90), y + self.s(34), "Search " + self.rng.choice(WORDS), 36,
                  self.palette["muted"])
        self.icon(self.margin + self.s(24), y + self.s(32), self.s(44))
        return h

    def hero(self, y):
        inset = self.rng.random() < 0.5
        x0 = self.margin if inset else 0
        h = self.s(self.rng.randint(300, 900))
        self.picture(x0, y, self.width - x0, y + h, radius=self.s(self.rng.choice([0, 16, 32])) if inset else 0)
        return h + self.s(24)

    def paragraph(self, y):
        lines = self.rng.randint(2, 6)
        size = self.rng.choice([30, 34, 38])
        yy = y + self.s(10)
        if self.rng.random() < 0.5:
            yy += self.text(self.margin, yy, self.words(2, 5, True), size + 12, bold=True,
                            max_width=self.width - 2 * self.margin)
        for _ in range(lines):
            yy += self.text(self.margin, yy, self.words(5, 12), size, self.palette["muted"],
                            max_width=self.width - 2 * self.margin)
        return yy - y + self.s(20)

    def buttons(self, y):
        h = self.s(self.rng.choice([100, 120, 140]))
        n = self.rng.randint(1, 2)
        gap = self.s(24)
        w = (self.width - 2 * self.margin - gap * (n - 1)) // n
        for i in range(n):
            x0 = self.margin + i * (w + gap)
            filled = i == 0
            self.draw.rounded_rectangle((x0, y, x0 + w, y + h), radius=self.s(self.rng.choice([12, 24, 60])),
                                        fill=self.palette["accent"] if filled else None,
                                        outline=self.palette["accent"], width=self.s(3))
            label = self.words(1, 2, True)
            font = self.font(40, True)
            self.draw.text((x0 + w / 2, y + h / 2), label, font=font, anchor="mm",
                           fill=(255, 255, 255) if filled else self.palette["accent"])
        return h + self.s(30)

    def list_rows(self, y):
        rows = self.rng.randint(2, 6)
        row_h = self.s(self.rng.choice([120, 150, 180, 200]))
        lead = self.rng.choice(["photo", "photo", "icon", "initials", "none", "mixed"])
        shape = self.rng.choice(["circle", "rounded", "rect"])
        yy = y
        for _ in range(rows):
            x = self.margin
            side = row_h - self.s(36)
            kind = lead if lead != "mixed" else self.rng.choice(["photo", "icon", "initials"])
            top = yy + (row_h - side) // 2
            if kind == "photo":
                self.picture(x, top, x + side, top + side, "circle" if shape == "circle" else "rect",
                             self.s(16) if shape == "rounded" else 0)
                x += side + self.s(32)
            elif kind == "icon":
                icon = int(side * 0.6)
                self.icon(x, yy + (row_h - icon) // 2, icon)
                x += icon + self.s(40)
            elif kind == "initials":
                self.initials(x, top, side)
                x += side + self.s(32)
            self.text(x, yy + row_h // 2 - self.s(48), self.words(1, 4, True), 38, bold=True,
                      max_width=self.width - x - self.s(160))
            self.text(x, yy + row_h // 2 + self.s(4), self.words(2, 6), 30, self.palette["muted"],
                      max_width=self.width - x - self.s(160))
            if self.rng.random() < 0.5:
                self.text(self.width - self.margin - self.s(30), yy + row_h // 2 - self.s(30), ">", 44,
                          self.palette["muted"])
            else:
                self.text(self.width - self.margin - self.s(120), yy + row_h // 2 - self.s(20),
                          self.rng.choice(["now", "2m", "1h", "Mon", "$12", "4.5"]), 28, self.palette["muted"])
            self.draw.line((x, yy + row_h - 1, self.width, yy + row_h - 1), fill=self.palette["line"], width=2)
            yy += row_h
        return yy - y + self.s(10)

    def cards(self, y):
        columns = self.rng.choice([1, 1, 2])
        gap = self.s(28)
        w = (self.width - 2 * self.margin - gap * (columns - 1)) // columns
        pic_h = int(w * self.rng.uniform(0.5, 1.1))
        h = pic_h + self.s(200)
        radius = self.s(self.rng.choice([0, 16, 28]))
        for i in range(columns):
            x0 = self.margin + i * (w + gap)
            self.draw.rounded_rectangle((x0, y, x0 + w, y + h), radius=radius, fill=self.palette["surface"],
                                        outline=self.palette["line"], width=2)
            if self.rng.random() < 0.85:
                self.picture(x0, y, x0 + w, y + pic_h, radius=radius)
            else:
                self.flat_block(x0, y, x0 + w, y + pic_h)
            self.text(x0 + self.s(28), y + pic_h + self.s(28), self.words(2, 4, True), 38, bold=True,
                      max_width=w - self.s(56))
            self.text(x0 + self.s(28), y + pic_h + self.s(90), self.words(3, 7), 30, self.palette["muted"],
                      max_width=w - self.s(56))
        return h + self.s(32)

    def gallery(self, y):
        columns = self.rng.randint(2, 4)
        rows = self.rng.randint(1, 3)
        gap = self.s(self.rng.choice([4, 8, 16, 28]))
        edge = 0 if self.rng.random() < 0.3 else self.margin
        w = (self.width - 2 * edge - gap * (columns - 1)) // columns
        h = int(w * self.rng.choice([1.0, 1.0, 0.75, 1.33]))
        captions = self.rng.random() < 0.35
        radius = self.s(self.rng.choice([0, 0, 12, 24]))
        yy = y
        for _ in range(rows):
            for c in range(columns):
                x0 = edge + c * (w + gap)
                self.picture(x0, yy, x0 + w, yy + h, radius=radius)
            yy += h + gap
            if captions:
                for c in range(columns):
                    self.text(edge + c * (w + gap), yy, self.words(1, 2, True), 28, max_width=w)
                yy += self.s(50)
        return yy - y + self.s(20)

    def carousel(self, y):
        w = self.s(self.rng.randint(320, 640))
        h = int(w * self.rng.uniform(0.6, 1.3))
        gap = self.s(24)
        yy = y + self.text(self.margin, y, self.words(1, 3, True), 44, bold=True) + self.s(10)
        x = self.margin
        while x < self.width:
            self.picture(x, yy, min(self.width, x + w), yy + h, radius=self.s(self.rng.choice([0, 20])))
            x += w + gap
        return yy + h - y + self.s(30)

    def banner(self, y):
        h = self.s(self.rng.randint(240, 520))
        self.flat_block(self.margin, y, self.width - self.margin, y + h)
        return h + self.s(30)

    def icon_grid(self, y):
        columns = self.rng.randint(3, 5)
        cell = (self.width - 2 * self.margin) // columns
        size = int(cell * self.rng.uniform(0.35, 0.55))
        rows = self.rng.randint(1, 3)
        for r in range(rows):
            for c in range(columns):
                x = self.margin + c * cell + (cell - size) // 2
                self.icon(x, y + r * (size + self.s(90)), size)
                font = self.font(26)
                self.draw.text((self.margin + c * cell + cell / 2, y + r * (size + self.s(90)) + size + self.s(34)),
                               self.rng.choice(WORDS).title(), font=font, anchor="mm", fill=self.palette["text"])
        return rows * (size + self.s(90)) + self.s(20)

    def settings(self, y):
        rows = self.rng.randint(3, 7)
        row_h = self.s(120)
        for i in range(rows):
            yy = y + i * row_h
            self.icon(self.margin, yy + self.s(30), self.s(60))
            self.text(self.margin + self.s(100), yy + self.s(36), self.words(1, 3, True), 36,
                      max_width=self.width - self.margin * 2 - self.s(300))
            if self.rng.random() < 0.5:  # a switch
                x1 = self.width - self.margin
                on = self.rng.random() < 0.5
                self.draw.rounded_rectangle((x1 - self.s(110), yy + self.s(30), x1, yy + self.s(90)), radius=self.s(30),
                                            fill=self.palette["accent"] if on else self.palette["line"])
                cx = x1 - self.s(30) if on else x1 - self.s(80)
                self.draw.ellipse((cx - self.s(26), yy + self.s(34), cx + self.s(26), yy + self.s(86)),
                                  fill=(255, 255, 255))
            self.draw.line((self.margin + self.s(100), yy + row_h - 1, self.width, yy + row_h - 1),
                           fill=self.palette["line"], width=2)
        return rows * row_h + self.s(20)

    def chat(self, y):
        yy = y
        for _ in range(self.rng.randint(2, 5)):
            mine = self.rng.random() < 0.5
            w = self.s(self.rng.randint(360, 760))
            if self.rng.random() < 0.2:  # a shared photo
                h = int(w * self.rng.uniform(0.6, 1.0))
                x0 = self.width - self.margin - w if mine else self.margin + self.s(90)
                self.picture(x0, yy, x0 + w, yy + h, radius=self.s(28))
                yy += h + self.s(20)
                continue
            h = self.s(100)
            x0 = self.width - self.margin - w if mine else self.margin + self.s(90)
            self.draw.rounded_rectangle((x0, yy, x0 + w, yy + h), radius=self.s(40),
                                        fill=self.palette["accent"] if mine else self.palette["surface"])
            self.text(x0 + self.s(30), yy + self.s(30), self.words(2, 6), 32,
                      (255, 255, 255) if mine else self.palette["text"], max_width=w - self.s(60))
            yy += h + self.s(20)
        return yy - y + self.s(10)

    def tab_bar(self, h):
        y = self.height - h
        self.draw.rectangle((0, y, self.width, self.height), fill=self.palette["surface"])
        self.draw.line((0, y, self.width, y), fill=self.palette["line"], width=2)
        n = self.rng.randint(3, 5)
        cell = self.width // n
        for i in range(n):
            size = self.s(56)
            self.icon(i * cell + (cell - size) // 2, y + self.s(20), size)
            font = self.font(24)
            self.draw.text((i * cell + cell / 2, y + self.s(100)), self.rng.choice(WORDS).title(), font=font,
                           anchor="mm", fill=self.palette["muted"])
        return y


BLOCKS = ["hero", "paragraph", "buttons", "list_rows", "list_rows", "cards", "cards", "gallery", "carousel",
          "banner", "icon_grid", "settings", "chat", "search", "paragraph"]


# Screens made for small pictures (a training option, PicturePool.small_share): rows of round
# story avatars running off the screen's edge, chats with the sender's avatar, rows of
# thumbnails, and beside them initials, icons and placeholders of the same sizes, which are not
# pictures. Avatars and thumbnails own one or two of the grid's cells, and ordinary screens show
# few of them.
def stories(c, y):
    size = c.s(c.rng.randint(100, 170))
    gap = c.s(c.rng.choice([24, 32, 40]))
    x = c.margin - (c.s(c.rng.randint(20, 80)) if c.rng.random() < 0.3 else 0)
    while x < c.width:
        if c.small_decoy(x, y, size):
            pass
        elif c.rng.random() < 0.25:
            c.initials(x, y, size)
        else:
            c.picture(x, y, x + size, y + size, "circle")
        c.text(x, y + size + c.s(12), c.words(1, 1, True), 26, max_width=size)
        x += size + gap
    return size + c.s(80)


def avatar_chat(c, y):
    yy = y
    for _ in range(c.rng.randint(3, 6)):
        mine = c.rng.random() < 0.4
        w = c.s(c.rng.randint(300, 700))
        h = c.s(c.rng.choice([100, 100, 150]))
        if not mine:
            side = c.s(c.rng.randint(64, 110))
            if c.small_decoy(c.margin, yy + h - side, side):
                pass
            elif c.rng.random() < 0.7:
                c.picture(c.margin, yy + h - side, c.margin + side, yy + h, "circle")
            else:
                c.initials(c.margin, yy + h - side, side)
            x0 = c.margin + side + c.s(20)
        else:
            x0 = c.width - c.margin - w
        c.draw.rounded_rectangle((x0, yy, x0 + w, yy + h), radius=c.s(40),
                                 fill=c.palette["accent"] if mine else c.palette["surface"])
        c.text(x0 + c.s(30), yy + c.s(30), c.words(2, 6), 32, (255, 255, 255) if mine else c.palette["text"],
               max_width=w - c.s(60))
        yy += h + c.s(24)
    return yy - y + c.s(10)


def thumbnail_rows(c, y):
    row_h = c.s(c.rng.choice([110, 130, 160]))
    side = row_h - c.s(c.rng.choice([20, 30, 40]))
    radius = c.s(c.rng.choice([0, 8, 16]))
    yy = y
    for _ in range(c.rng.randint(3, 6)):
        top = yy + (row_h - side) // 2
        kind = 1.0 if c.small_decoy(c.margin, top, side) else c.rng.random()
        if kind >= 1.0:
            pass
        elif kind < 0.6:
            c.picture(c.margin, top, c.margin + side, top + side, radius=radius)
        elif kind < 0.75:
            c.placeholder(c.margin, top, c.margin + side, top + side, "rect", radius)
        elif kind < 0.9:
            c.icon(c.margin, top, side)
        else:
            c.initials(c.margin, top, side)
        x = c.margin + side + c.s(28)
        right = c.width - c.margin
        if c.rng.random() < 0.3:  # a wide thumbnail at the row's end
            w = int(side * c.rng.uniform(1.5, 2.5))
            h = int(side * c.rng.uniform(0.5, 0.8))
            c.picture(right - w, yy + (row_h - h) // 2, right, yy + (row_h + h) // 2, radius=radius)
            right -= w + c.s(20)
        c.text(x, yy + row_h // 2 - c.s(40), c.words(1, 4, True), 34, bold=True, max_width=right - x)
        c.text(x, yy + row_h // 2 + c.s(4), c.words(2, 5), 28, c.palette["muted"], max_width=right - x)
        c.draw.line((x, yy + row_h - 1, c.width, yy + row_h - 1), fill=c.palette["line"], width=2)
        yy += row_h
    return yy - y + c.s(10)


SMALL_LAYOUTS = {"stories": stories, "avatar_chat": avatar_chat, "thumbnail_rows": thumbnail_rows}
SMALL_BLOCKS = ["stories", "avatar_chat", "thumbnail_rows", "list_rows", "paragraph", "icon_grid", "settings"]


def soften(rng, piece, share=0.5):
    """A photo as soft as a blurred background, a hazy sky or faded artwork, for about `share` of
    the pictures (blurred, lower in contrast and faded in the proportions 5 : 3 : 2)."""
    kind = rng.random() * (0.5 / share)
    if kind < 0.25:
        radius = max(piece.size) * rng.uniform(0.01, 0.05)
        piece = piece.filter(ImageFilter.GaussianBlur(radius))
    elif kind < 0.4:
        piece = ImageEnhance.Contrast(piece).enhance(rng.uniform(0.35, 0.75))
    elif kind < 0.5:
        piece = ImageEnhance.Color(piece).enhance(rng.uniform(0.0, 0.6))
        piece = ImageEnhance.Brightness(piece).enhance(rng.uniform(0.8, 1.3))
    return piece


def augment(rng, piece):
    """The same picture as another camera, screen or app would show it: mirrored, its hue turned,
    its colour, brightness and contrast shifted, in grey, or a little soft (blurred, compressed
    as a JPEG or shown from a smaller copy). Each change is drawn from `rng` (the screen's), so a
    screen stays its seed's."""
    if rng.random() < 0.5:
        piece = piece.transpose(Image.FLIP_LEFT_RIGHT)
    if rng.random() < 0.3:
        hsv = np.asarray(piece.convert("HSV")).copy()
        hsv[..., 0] = (hsv[..., 0].astype(np.int16) + rng.randrange(20, 236)) % 256
        piece = Image.fromarray(hsv, "HSV").convert("RGB")
    for enhancer, low, high in ((ImageEnhance.Color, 0.6, 1.5), (ImageEnhance.Brightness, 0.75, 1.25),
                                (ImageEnhance.Contrast, 0.75, 1.3)):
        if rng.random() < 0.4:
            piece = enhancer(piece).enhance(rng.uniform(low, high))
    if rng.random() < 0.08:
        piece = piece.convert("L").convert("RGB")
    kind = rng.random()
    if kind < 0.12:
        piece = piece.filter(ImageFilter.GaussianBlur(rng.uniform(0.6, 1.6)))
    elif kind < 0.27:
        encoded = io.BytesIO()
        piece.save(encoded, "JPEG", quality=rng.randrange(15, 55))
        piece = Image.open(io.BytesIO(encoded.getvalue())).convert("RGB")
    elif kind < 0.37:
        scale = rng.uniform(0.3, 0.7)
        small = piece.resize((max(1, round(piece.width * scale)), max(1, round(piece.height * scale))),
                             Image.BILINEAR)
        piece = small.resize(piece.size, Image.BILINEAR)
    return piece


def haze(rng, piece):
    """A picture soft and low in contrast at once, as a muted abstract wallpaper or a photo behind
    frosted glass is: slightly blurred, its contrast and colour lowered together and washed
    towards a light or dark grey. `soften` makes a picture either blurred or flat, never both;
    the web pages' softest photo is both."""
    piece = piece.filter(ImageFilter.GaussianBlur(max(piece.size) * rng.uniform(0.004, 0.02)))
    piece = ImageEnhance.Contrast(piece).enhance(rng.uniform(0.3, 0.65))
    piece = ImageEnhance.Color(piece).enhance(rng.uniform(0.3, 0.8))
    if rng.random() < 0.6:
        level = rng.randrange(150, 220) if rng.random() < 0.6 else rng.randrange(50, 110)
        wash = Image.new("RGB", piece.size, (level, level, level))
        piece = Image.blend(piece, wash, rng.uniform(0.1, 0.35))
    return piece


def artwork(rng, width, height):
    """Abstract artwork: a few colour fields and curves, blurred together. Unlike a placeholder's
    ramp it changes in both directions and in more than two colours."""
    w, h = max(8, min(width, 400)), max(8, min(height, 400))
    base = tuple(rng.randrange(0, 256) for _ in range(3))
    image = Image.new("RGB", (w, h), base)
    d = ImageDraw.Draw(image)
    for _ in range(rng.randint(3, 8)):
        colour = tuple(min(255, max(0, v + rng.randint(-140, 140))) for v in base)
        x, y = rng.uniform(-0.3, 1.3) * w, rng.uniform(-0.3, 1.3) * h
        r = rng.uniform(0.15, 0.7) * max(w, h)
        if rng.random() < 0.6:
            d.ellipse((x - r, y - r * rng.uniform(0.3, 1.0), x + r, y + r * rng.uniform(0.3, 1.0)), fill=colour)
        else:
            points = [(rng.uniform(-0.2, 1.2) * w, rng.uniform(-0.2, 1.2) * h) for _ in range(rng.randint(3, 5))]
            d.polygon(points, fill=colour)
    image = image.filter(ImageFilter.GaussianBlur(max(w, h) * rng.uniform(0.03, 0.15)))
    if rng.random() < 0.5:  # sharp lines or waves over the soft fields
        d = ImageDraw.Draw(image)
        for _ in range(rng.randint(2, 10)):
            colour = tuple(min(255, max(0, v + rng.randint(-90, 90))) for v in base)
            y = rng.uniform(0, h)
            points = [(x, y + rng.uniform(-0.2, 0.2) * h) for x in np.linspace(0, w, 6)]
            d.line(points, fill=colour, width=max(1, int(rng.uniform(0.005, 0.04) * h)))
    return image


def compose(seed, pool, size=None):
    """One screen from its seed: (RGB image as a PIL image, list of picture boxes in pixels)."""
    rng = random.Random(seed)
    width, height = size or rng.choice(SIZES)
    c = Composer(rng, pool, width, height, rng.choice(PALETTES))
    photo_free = rng.random() < 0.2  # some screens show no picture at all
    tab_height = c.s(rng.choice([150, 170, 190])) if rng.random() < 0.6 else 0
    bottom = height - tab_height
    # Content scrolled: the first block may start under the status and title bars.
    y = c.s(rng.choice([200, 250, 300])) - c.s(rng.choice([0, 0, 0, 120, 300]))
    blocks = BLOCKS if not photo_free else ["paragraph", "buttons", "banner", "icon_grid", "settings",
                                            "search", "list_rows"]
    if not photo_free and getattr(pool, "small_share", 0) and rng.random() < pool.small_share:
        blocks = SMALL_BLOCKS
    while y < bottom:
        block = rng.choice(blocks)
        start = y
        if photo_free and block == "list_rows":
            # Rows with initials where a photo would be.
            c.picture = lambda x0, y0, x1, y1, shape="rect", radius=0: c.initials(x0, y0, min(x1 - x0, y1 - y0))
            y += c.list_rows(y)
            del c.picture
        elif block in SMALL_LAYOUTS:
            y += SMALL_LAYOUTS[block](c, y)
        else:
            y += getattr(c, block)(y)
        y = max(y, start + c.s(40))
    # The bars stay on top of scrolled content and hide what ran under them.
    c.draw.rectangle((0, 0, width, c.s(90)), fill=c.palette["bg"])
    top = c.status_bar(0)
    if rng.random() < 0.7:
        top += c.title_bar(top)
    if tab_height:
        c.tab_bar(tab_height)
    boxes = []
    for x0, y0, x1, y1 in c.boxes:
        full = y1 - y0
        y0, y1 = max(y0, top), min(y1, bottom)
        x0, x1 = max(x0, 0), min(x1, width)
        if y1 - y0 < max(24 * c.unit, 0.3 * full) or x1 - x0 < 24 * c.unit:
            continue
        boxes.append((x0, y0, x1, y1))
    return c.image, boxes


def fitted_size(width, height, side):
    """The screen's size fitted into side × side keeping its aspect, and the model's input around
    it: each side rounded up to the network's stride of 32, so that little of the input is
    padding (a phone screen's 144 × 320 runs in 160 × 320, not 320 × 320)."""
    scale = min(side / width, side / height)
    nw, nh = round(width * scale), round(height * scale)
    return scale, nw, nh, -(-nw // 32) * 32, -(-nh // 32) * 32


def area_bins(length, bins):
    """The first source pixel of each of `bins` output pixels: whole pixels, so that each output
    pixel is the plain mean of the block it covers (the program's own reduction), and the
    pixels each block holds (at least one, when a small screen is enlarged)."""
    first = (np.arange(bins + 1) * length) // bins
    return first[:-1], np.maximum(np.diff(first), 1)


def reduce_area(array, nw, nh):
    (ys, rows_in), (xs, cols_in) = area_bins(array.shape[0], nh), area_bins(array.shape[1], nw)
    rows = np.add.reduceat(array, ys, axis=0, dtype=np.uint32)
    sums = np.add.reduceat(rows, xs, axis=1)
    counts = rows_in[:, None, None] * cols_in[None, :, None]
    return ((sums + counts // 2) // counts).astype(np.uint8)


def letterbox(image, side, square=False):
    """The screen fitted into the model's input keeping its aspect, padded evenly with grey, as
    the program feeds the model; answers the array (RGB, uint8, input height × width) and
    (scale, padX, padY). square: into side × side, as the first model was fed."""
    w, h = image.size
    scale, nw, nh, iw, ih = fitted_size(w, h, side)
    if square:
        iw = ih = side
    pad_x, pad_y = (iw - nw) // 2, (ih - nh) // 2
    scaled = reduce_area(np.asarray(image.convert("RGB")), nw, nh)
    out = np.full((ih, iw, 3), 114, np.uint8)
    out[pad_y:pad_y + nh, pad_x:pad_x + nw] = scaled
    return out, (scale, pad_x, pad_y)
