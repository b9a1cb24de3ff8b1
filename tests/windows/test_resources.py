"""What Windows reads from whitetrim.exe without running it, read back with
icoutils' wrestool: the icon (every size of data/icons, pixel for pixel),
the version information (the project's version, description, original file
name) and the manifest (common controls 6, per-monitor DPI awareness v2
falling back to the system's, long paths, the supported systems). Also the
portable zip's contents. Run by scripts/test-windows.sh."""

import io
import os
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.join(ROOT, "build-windows")
EXE = os.environ.get("WHITETRIM_EXE", os.path.join(BUILD, "whitetrim.exe"))
ICON_SIZES = (16, 32, 48, 256)

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


def project_version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.strip().split("=", 1)[1]
    raise AssertionError("no project version in " + BUILD)


def resource(exe, kind, name=1):
    """The bytes of one resource; a group icon comes out as a whole .ico."""
    raw = [] if kind == RT_GROUP_ICON else ["--raw"]
    return subprocess.run(["wrestool", "--extract", *raw, "--type=%d" % kind, "--name=%d" % name,
                           exe], capture_output=True, check=True, timeout=60).stdout


def version_info(data):
    """VS_VERSIONINFO: the four parts of the fixed file version and product
    version, and the texts of its StringFileInfo tables."""
    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        end_of_key = offset + 6
        while data[end_of_key:end_of_key + 2] != b"\0\0":
            end_of_key += 2
        key = data[offset + 6:end_of_key].decode("utf-16-le")
        value_at = (end_of_key + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        children, child = [], (value_at + value_size + 3) & ~3
        while child < offset + length:
            children.append(node(child))
            child = (child + children[-1][3] + 3) & ~3
        return key, data[value_at:value_at + value_size], children, length

    key, fixed, children, _ = node(0)
    assert key == "VS_VERSION_INFO", key
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    assert signature == 0xFEEF04BD, hex(signature)

    def parts(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    texts = {}
    for name, _, tables, _ in children:
        if name == "StringFileInfo":
            for _, _, strings, _ in tables:
                for text_key, value, _, _ in strings:
                    texts[text_key] = value.decode("utf-16-le").rstrip("\0")
    return parts(file_ms, file_ls), parts(product_ms, product_ls), texts


class ResourcesTest(unittest.TestCase):

    def test_the_program_has_an_icon_a_version_and_a_manifest(self):
        listing = subprocess.run(["wrestool", "--list", EXE], capture_output=True, check=True,
                                 timeout=60).stdout.decode()
        for kind in (RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST):
            self.assertIn("--type=%d " % kind, listing)

    def test_icon_holds_every_size_of_the_drawing(self):
        with Image.open(io.BytesIO(resource(EXE, RT_GROUP_ICON))) as icon:
            self.assertEqual(sorted(icon.info["sizes"]), [(s, s) for s in ICON_SIZES])
            for size in ICON_SIZES:
                with self.subTest(size=size):
                    icon.size = (size, size)
                    got = icon.convert("RGBA")
                    with Image.open(os.path.join(ROOT, "data", "icons",
                                                 "whitetrim-%d.png" % size)) as png:
                        self.assertEqual(list(got.getdata()), list(png.convert("RGBA").getdata()))

    def test_version_information_is_the_projects(self):
        version = project_version()
        quad = tuple(int(part) for part in (version + ".0").split("."))[:4]
        file_version, product_version, texts = version_info(resource(EXE, RT_VERSION))
        self.assertEqual(file_version, quad)
        self.assertEqual(product_version, quad)
        self.assertEqual(texts["FileVersion"], version)
        self.assertEqual(texts["ProductVersion"], version)
        self.assertEqual(texts["ProductName"], "whitetrim")
        self.assertEqual(texts["OriginalFilename"], "whitetrim.exe")
        self.assertIn("white margin", texts["FileDescription"])

    def test_manifest(self):
        manifest = ElementTree.fromstring(resource(EXE, RT_MANIFEST))
        self.assertEqual(manifest.find(ASM_V1 + "assemblyIdentity").get("version"),
                         project_version() + ".0")
        controls = [identity for identity in manifest.iter(ASM_V1 + "assemblyIdentity")
                    if identity.get("name") == "Microsoft.Windows.Common-Controls"]
        self.assertEqual(len(controls), 1)
        self.assertEqual(controls[0].get("version"), "6.0.0.0")
        self.assertEqual(controls[0].get("publicKeyToken"), "6595b64144ccf1df")

        settings = manifest.find("%sapplication/%swindowsSettings" % (ASM_V3, ASM_V3))
        # Per-monitor v2 first, the system's DPI where that is unknown; the
        # older setting, read by systems before either, says system-aware.
        awareness = settings.find(SETTINGS_2016 + "dpiAwareness").text
        self.assertEqual([part.strip().lower() for part in awareness.split(",")],
                         ["permonitorv2", "system"])
        self.assertEqual(settings.find(SETTINGS_2005 + "dpiAware").text.strip().lower(), "true")
        self.assertEqual(settings.find(SETTINGS_2016 + "longPathAware").text.strip(), "true")

        systems = {os_entry.get("Id") for os_entry in manifest.iter(COMPATIBILITY + "supportedOS")}
        self.assertEqual(systems, SUPPORTED_OS)
        level = next(manifest.iter(ASM_V3 + "requestedExecutionLevel"))
        self.assertEqual(level.get("level"), "asInvoker")

    def test_common_controls_are_registered_at_start_up(self):
        imports = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", EXE], capture_output=True,
                                 check=True, timeout=60).stdout.decode().lower()
        self.assertIn("dll name: comctl32.dll", imports)
        self.assertIn("initcommoncontrolsex", imports)


class PortableZipTest(unittest.TestCase):

    def test_the_zip_holds_program_readme_and_licence(self):
        folder = "whitetrim-%s-win64" % project_version()
        with zipfile.ZipFile(os.path.join(BUILD, folder + ".zip")) as archive:
            names = {name for name in archive.namelist() if not name.endswith("/")}
            self.assertEqual(names, {folder + "/" + name
                                     for name in ("whitetrim.exe", "README.txt", "LICENSE.txt")})
            for packed, source in (("README.txt", "README.md"), ("LICENSE.txt", "LICENSE")):
                with open(os.path.join(ROOT, source), "rb") as original:
                    self.assertEqual(archive.read(folder + "/" + packed), original.read())
            with tempfile.TemporaryDirectory() as scratch:
                exe = archive.extract(folder + "/whitetrim.exe", scratch)
                file_version, _, _ = version_info(resource(exe, RT_VERSION))
        self.assertEqual(".".join(map(str, file_version[:3])), project_version())


if __name__ == "__main__":
    unittest.main()
