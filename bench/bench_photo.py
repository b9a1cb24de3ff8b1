"""The photograph the JPEG benchmarks trim: smooth colour, coarse blotches
and grain, in a white frame."""

from PIL import Image


def photo(w, h, frame):
    r = Image.linear_gradient("L").resize((w - 2 * frame, h - 2 * frame))
    g = Image.radial_gradient("L").resize(r.size)
    b = Image.effect_noise((r.size[0] // 16, r.size[1] // 16), 70).resize(r.size, Image.BICUBIC)
    grain = Image.effect_noise(r.size, 40)
    inner = Image.blend(Image.merge("RGB", (r, g, b)), Image.merge("RGB", (grain, b, r)), 0.3)
    canvas = Image.new("RGB", (w, h), "white")
    canvas.paste(inner, (frame, frame))
    return canvas
