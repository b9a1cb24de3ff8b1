"""Pictures like the ones people trim, each with the box a person would keep:
a page rendered from a PDF, the same page scanned (paper tint, noise, JPEG),
a photo of an object on near-white, and a screenshot on a grey desktop.

make_all(folder) writes them and returns {file name: (left, top, right,
bottom)}, the content's box with right and bottom inclusive."""

import os
import random
import shutil
import subprocess

from PIL import Image, ImageChops, ImageDraw, ImageFilter

PAGE_SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="612pt" height="792pt" viewBox="0 0 612 792">
  <rect width="612" height="792" fill="white"/>
  <g font-family="DejaVu Serif" fill="#111">
    <text x="72" y="96" font-size="22" font-weight="bold">On the margins of pages</text>
    {lines}
  </g>
  <g stroke="#234" fill="none" stroke-width="1.2">
    <rect x="150" y="470" width="312" height="150"/>
    <polyline points="150,600 200,560 250,580 300,520 350,540 400,490 462,500" stroke="#c33"/>
  </g>
  <text x="306" y="740" font-family="DejaVu Sans" font-size="9" text-anchor="middle">3</text>
</svg>
"""

WORDS = ("the margin of a scanned page is rarely white paper under a lamp takes a tint "
         "and the sensor adds noise while compression rings around every letter").split()


def _page_svg():
    rng = random.Random(7)
    lines = []
    for i in range(14):
        text = " ".join(rng.choice(WORDS) for _ in range(11))
        lines.append('<text x="72" y="%d" font-size="11">%s</text>' % (130 + 22 * i, text))
    for i in range(4):
        text = " ".join(rng.choice(WORDS) for _ in range(11))
        lines.append('<text x="72" y="%d" font-size="11">%s</text>' % (650 + 22 * i, text))
    return PAGE_SVG.format(lines="\n    ".join(lines))


def exact_box(image, background):
    """The box of the pixels that differ from the background, inclusive."""
    plain = Image.new(image.mode, image.size, background)
    left, top, right, bottom = ImageChops.difference(image, plain).getbbox()
    return (left, top, right - 1, bottom - 1)


def _noise(size, sigma, seed):
    random.seed(seed)  # effect_noise draws from C's rand(); this keeps Python's side repeatable
    return Image.effect_noise(size, sigma).convert("RGB")


def _add_noise(image, sigma, seed):
    noise = _noise(image.size, sigma, seed)
    # image + (noise - 128), clipped
    return ImageChops.add(image, noise, scale=1.0, offset=-128)


def make_page(folder):
    """page.png: a letter page of text and a plot, rendered at 100 dpi from a
    PDF (rsvg-convert makes the PDF, pdftoppm renders it)."""
    svg = os.path.join(folder, "page.svg")
    pdf = os.path.join(folder, "page.pdf")
    with open(svg, "w") as f:
        f.write(_page_svg())
    subprocess.run(["rsvg-convert", "-f", "pdf", "-o", pdf, svg], check=True)
    subprocess.run(["pdftoppm", "-r", "100", "-png", "-singlefile", pdf,
                    os.path.join(folder, "page")], check=True)
    image = Image.open(os.path.join(folder, "page.png")).convert("RGB")
    image.save(os.path.join(folder, "page.png"))
    return image, exact_box(image, (255, 255, 255))


def make_scanned_page(folder, page, box):
    """scan.jpg: the page on tinted paper, lit unevenly, with sensor noise,
    saved as a JPEG at quality 85."""
    tint = Image.new("RGB", page.size, (248, 245, 238))
    scanned = ImageChops.multiply(page, tint)
    # Light falling off by a few levels towards the bottom right.
    shade = Image.linear_gradient("L").resize(page.size).point(lambda v: 255 - v // 64)
    scanned = ImageChops.multiply(scanned, Image.merge("RGB", (shade, shade, shade)))
    scanned = _add_noise(scanned, 3.0, 11)
    scanned.save(os.path.join(folder, "scan.jpg"), quality=85)
    return box


def make_photo(folder):
    """photo.jpg: a shaded object on a near-white sweep, quality 90."""
    size = (1200, 900)
    photo = Image.new("RGB", size, (247, 246, 243))
    photo = _add_noise(photo, 2.5, 5)
    obj = Image.new("RGB", size, (0, 0, 0))
    mask = Image.new("L", size, 0)
    draw = ImageDraw.Draw(obj)
    mdraw = ImageDraw.Draw(mask)
    left, top, right, bottom = 380, 210, 861, 655
    for i in range(40):  # a lit top left, a darker bottom right
        inset = i * 3
        shade = 60 + i * 4
        draw.ellipse((left + inset // 2, top + inset // 3, right - inset, bottom - inset),
                     fill=(shade + 60, shade, 40 + i))
    mdraw.ellipse((left, top, right, bottom), fill=255)
    photo.paste(obj, (0, 0), mask)
    photo.save(os.path.join(folder, "photo.jpg"), quality=90)
    return (left, top, right, bottom)


def make_screenshot(folder):
    """screenshot.png: a window on a flat #e6e6e6 desktop."""
    shot = Image.new("RGB", (1280, 800), (0xE6, 0xE6, 0xE6))
    draw = ImageDraw.Draw(shot)
    left, top, right, bottom = 212, 118, 1003, 651
    draw.rectangle((left, top, right, bottom), fill=(255, 255, 255), outline=(0xBD, 0xBD, 0xBD))
    draw.rectangle((left + 1, top + 1, right - 1, top + 30), fill=(0x3C, 0x3C, 0x3C))
    draw.text((left + 12, top + 9), "figure.svg - viewer", fill=(240, 240, 240))
    for i in range(12):
        draw.text((left + 24, top + 60 + 24 * i), "a line of the document, %d" % i, fill=(20, 20, 20))
    shot.save(os.path.join(folder, "screenshot.png"))
    return (left, top, right, bottom)


def make_all(folder):
    page, page_box = make_page(folder)
    boxes = {"page.png": page_box}
    boxes["scan.jpg"] = make_scanned_page(folder, page, page_box)
    boxes["photo.jpg"] = make_photo(folder)
    boxes["screenshot.png"] = make_screenshot(folder)
    for leftover in ("page.svg", "page.pdf"):
        os.remove(os.path.join(folder, leftover))
    return boxes


def tools_missing():
    """The programs make_all needs that are not installed."""
    return [t for t in ("rsvg-convert", "pdftoppm") if shutil.which(t) is None]
