"""The Linux release: what the shipped binaries need and export, the archive, and
install.sh. Run by ctest with the paths of the build in the environment:

    DRVL_ARTEFACTS        JUCE's Release artefacts folder (VST3/, LV2/, Standalone/)
    DRVL_RELEASE_ARCHIVE  the archive the build made
    DRVL_SOURCE_DIR       the checkout
    DRVL_BUILD_DIR        the build
"""
import base64
import hashlib
import json
import os
import pathlib
import re
import shutil
import stat
import subprocess
import tarfile
import tempfile
import unittest

ARTEFACTS = pathlib.Path(os.environ["DRVL_ARTEFACTS"])
ARCHIVE = pathlib.Path(os.environ["DRVL_RELEASE_ARCHIVE"])
SOURCE = pathlib.Path(os.environ["DRVL_SOURCE_DIR"])
BUILD = pathlib.Path(os.environ["DRVL_BUILD_DIR"])
NAME = ARCHIVE.name[: -len(".tar.gz")]

VST3 = ARTEFACTS / "VST3/PennockDravel.vst3/Contents/x86_64-linux/PennockDravel.so"
LV2 = ARTEFACTS / "LV2/PennockDravel.lv2/libPennockDravel.so"
STANDALONE = ARTEFACTS / "Standalone/PennockDravel"

# What every Linux desktop has: the C library's parts, the GCC runtime and C++
# library (if not linked in), FreeType and fontconfig; ALSA for the program only.
DESKTOP = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
           "libgcc_s.so.1", "libstdc++.so.6", "ld-linux-x86-64.so.2",
           "libfreetype.so.6", "libfontconfig.so.1"}
NEWEST_GLIBC = (2, 36)


def release_platform_problem():
    """Why binaries built on this system cannot be a release, or None. Releases are
    built on Debian 12: a newer C library raises the symbol versions the binaries
    ask for, and Debian 13 has no static libsamplerate for Rubber Band."""
    system = os.confstr("CS_GNU_LIBC_VERSION") or ""
    match = re.match(r"glibc (\d+)\.(\d+)", system)
    if match and (int(match.group(1)), int(match.group(2))) > NEWEST_GLIBC:
        return ("releases are built on Debian 12; this system's C library (%s) is newer, "
                "so what is built here is not a release" % system)
    return None


def run(*args, **kw):
    return subprocess.run(list(map(str, args)), capture_output=True, text=True, **kw)


def needed(binary):
    out = run("readelf", "-dW", binary).stdout
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out))


def exported(binary):
    out = run("nm", "-D", "--defined-only", binary).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def symbol_versions(binary):
    return set(re.findall(r"\b(GLIBC|GLIBCXX|CXXABI|GCC)_([0-9.]+)\b", run("objdump", "-T", binary).stdout))


class ShippedBinaries(unittest.TestCase):
    binaries = {"VST3": VST3, "LV2": LV2, "Standalone": STANDALONE}

    @unittest.skipIf(release_platform_problem(), release_platform_problem())
    def test_each_binary_needs_only_libraries_every_desktop_has(self):
        for kind, binary in self.binaries.items():
            with self.subTest(kind):
                allowed = DESKTOP | ({"libasound.so.2"} if kind == "Standalone" else set())
                self.assertEqual(needed(binary) - allowed, set(), f"{binary} needs libraries a desktop may lack")

    def test_x11_gl_jack_curl_and_codecs_are_not_linked(self):
        # JUCE opens X11 and JACK itself, the update check opens libcurl; codecs are
        # for the command-line tools only.
        for kind, binary in self.binaries.items():
            with self.subTest(kind):
                linked = " ".join(sorted(needed(binary)))
                for name in ("X11", "Xext", "GL", "jack", "curl", "FLAC", "vorbis", "ogg",
                             "rubberband", "sodium", "png", "jpeg", "libz."):
                    self.assertNotIn(name, linked)

    @unittest.skipIf(release_platform_problem(), release_platform_problem())
    def test_the_newest_c_library_version_used_is_debian_12s(self):
        for kind, binary in self.binaries.items():
            with self.subTest(kind):
                versions = symbol_versions(binary)
                glibc = [tuple(int(p) for p in v.split(".")) for k, v in versions if k == "GLIBC"]
                self.assertTrue(glibc, "no versioned C library symbols found")
                self.assertLessEqual(max(glibc), NEWEST_GLIBC)
                # The C++ library is linked in, so nothing asks for a libstdc++ version.
                self.assertEqual([k for k, _ in versions if k in ("GLIBCXX", "CXXABI")], [])

    def test_plugins_export_only_their_entry_points(self):
        self.assertEqual(exported(VST3), {"GetPluginFactory", "ModuleEntry", "ModuleExit"})
        self.assertEqual(exported(LV2), {"lv2_descriptor", "lv2ui_descriptor"})

    def test_the_program_exports_nothing_of_its_own(self):
        self.assertLessEqual(exported(STANDALONE), {"_IO_stdin_used"})


class ReleaseArchive(unittest.TestCase):
    expected = {
        "INSTALL.txt", "LICENSE", "THIRD-PARTY-NOTICES.txt", "install.sh", "pennock-dravel",
        "pennock-dravel.desktop", "pennock-dravel.png",
        "PennockDravel.lv2", "PennockDravel.lv2/dsp.ttl", "PennockDravel.lv2/libPennockDravel.so",
        "PennockDravel.lv2/manifest.ttl", "PennockDravel.lv2/ui.ttl",
        "PennockDravel.vst3", "PennockDravel.vst3/Contents", "PennockDravel.vst3/Contents/x86_64-linux",
        "PennockDravel.vst3/Contents/x86_64-linux/PennockDravel.so",
    }
    # JUCE 8 also describes the VST3 bundle in Contents/Resources/moduleinfo.json,
    # which hosts read instead of loading the plug-in; the release keeps the bundle whole.
    if (VST3.parent.parent / "Resources/moduleinfo.json").exists():
        expected |= {"PennockDravel.vst3/Contents/Resources", "PennockDravel.vst3/Contents/Resources/moduleinfo.json"}
    executables = {"install.sh", "pennock-dravel", "PennockDravel.lv2/libPennockDravel.so",
                   "PennockDravel.vst3/Contents/x86_64-linux/PennockDravel.so"}

    def test_the_name_is_the_one_the_update_check_expects(self):
        self.assertRegex(ARCHIVE.name, r"^pennock-dravel-\d+(\.\d+){0,3}-linux-x86_64\.tar\.gz$")

    def test_it_holds_the_release_in_one_folder_with_fixed_owners_times_and_modes(self):
        with tarfile.open(ARCHIVE) as t:
            members = t.getmembers()
        names = {m.name for m in members}
        self.assertEqual(names, {NAME} | {f"{NAME}/{n}" for n in self.expected})
        self.assertEqual(len({m.mtime for m in members}), 1)
        for m in members:
            with self.subTest(m.name):
                self.assertEqual((m.uid, m.gid, m.uname, m.gname), (0, 0, "", ""))
                relative = m.name[len(NAME) + 1:]
                want = 0o755 if m.isdir() or relative in self.executables else 0o644
                self.assertEqual(m.mode, want)

    def test_the_shipped_binaries_are_the_built_ones_stripped(self):
        with tempfile.TemporaryDirectory() as tmp:
            with tarfile.open(ARCHIVE) as t:
                t.extractall(tmp)
            packed = pathlib.Path(tmp, NAME)
            for built, inside in ((VST3, "PennockDravel.vst3/Contents/x86_64-linux/PennockDravel.so"),
                                  (LV2, "PennockDravel.lv2/libPennockDravel.so")):
                self.assertEqual(exported(packed / inside), exported(built))
                self.assertEqual(needed(packed / inside), needed(built))
                self.assertNotIn(".symtab", run("readelf", "-SW", packed / inside).stdout)
            self.assertEqual((packed / "LICENSE").read_bytes(), (SOURCE / "LICENSE").read_bytes())

    def test_packing_the_same_build_again_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as tmp:
            digests = set()
            for i in range(2):
                out = pathlib.Path(tmp, str(i), ARCHIVE.name)
                r = run(SOURCE / "scripts/make-release-archive", ARTEFACTS,
                        SOURCE / "Resources/release/pennock-dravel.png", out)
                self.assertEqual(r.returncode, 0, r.stderr)
                digests.add(hashlib.sha256(out.read_bytes()).hexdigest())
            digests.add(hashlib.sha256(ARCHIVE.read_bytes()).hexdigest())
            self.assertEqual(len(digests), 1)

    def test_packing_refuses_a_build_that_is_not_complete(self):
        with tempfile.TemporaryDirectory() as tmp:
            partial = pathlib.Path(tmp, "artefacts")
            shutil.copytree(ARTEFACTS / "VST3", partial / "VST3")
            out = pathlib.Path(tmp, ARCHIVE.name)
            r = run(SOURCE / "scripts/make-release-archive", partial,
                    SOURCE / "Resources/release/pennock-dravel.png", out)
            self.assertEqual(r.returncode, 2)
            self.assertIn("is missing", r.stderr)
            self.assertFalse(out.exists())


class ReleaseCommand(unittest.TestCase):
    """scripts/release: the archive and the signed update list in one command."""

    def test_with_a_key_it_writes_a_signed_list_that_offers_this_archive(self):
        tool = BUILD / "tools/sign-manifest/dravel-sign-manifest"
        with tempfile.TemporaryDirectory() as tmp:
            key = pathlib.Path(tmp, "release.key")
            r = run(tool, "keygen", key)
            self.assertEqual(r.returncode, 0, r.stderr)
            public = bytes.fromhex(re.search(r"[0-9a-f]{64}", r.stdout + r.stderr).group(0))
            out = pathlib.Path(tmp, "dist")
            r = run(SOURCE / "scripts/release", "--no-build", "--out", out, "--key", key,
                    "--notes", "Faster tracking.", env=dict(os.environ, DRVL_BUILD_DIR=str(BUILD)))
            self.assertEqual(r.returncode, 0, r.stderr)

            shipped = out / ARCHIVE.name
            digest = hashlib.sha256(shipped.read_bytes()).hexdigest()
            self.assertEqual(shipped.read_bytes(), ARCHIVE.read_bytes())
            self.assertIn(f"size {shipped.stat().st_size} bytes", r.stdout)
            self.assertIn(f"sha256 {digest}", r.stdout)

            envelope = json.loads((out / "manifest.json").read_text())
            self.assertEqual(envelope["format"], "quarlin-update-manifest/1")
            payload = base64.b64decode(envelope["payload"])
            release = json.loads(payload)["products"]["Dravel"]
            installer = release["platforms"]["linux-x86_64"]
            self.assertEqual((installer["sha256"], installer["size"]), (digest, shipped.stat().st_size))
            self.assertTrue(installer["url"].endswith("/" + ARCHIVE.name))
            self.assertEqual(release["notes"], "Faster tracking.")

            # The signature holds over the format tag, a line feed and the payload.
            message = pathlib.Path(tmp, "message")
            message.write_bytes(b"quarlin-update-manifest/1\n" + payload)
            signature = pathlib.Path(tmp, "signature")
            signature.write_bytes(base64.b64decode(envelope["signature"]))
            der = pathlib.Path(tmp, "public.der")
            der.write_bytes(bytes.fromhex("302a300506032b6570032100") + public)
            r = run("openssl", "pkeyutl", "-verify", "-pubin", "-inkey", der, "-keyform", "DER",
                    "-rawin", "-in", message, "-sigfile", signature)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_it_refuses_a_missing_key_before_doing_anything(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = pathlib.Path(tmp, "dist")
            r = run(SOURCE / "scripts/release", "--no-build", "--out", out, "--key", pathlib.Path(tmp, "none.key"),
                    env=dict(os.environ, DRVL_BUILD_DIR=str(BUILD)))
            self.assertEqual(r.returncode, 2)
            self.assertIn("no key file", r.stderr)
            self.assertFalse(out.exists())


def snapshot(folder):
    """Every path below a folder with its size, for before-and-after comparisons."""
    folder = pathlib.Path(folder)
    return {str(p.relative_to(folder)): (p.is_dir(), p.stat().st_size if p.is_file() else 0)
            for p in folder.rglob("*")}


class Installer(unittest.TestCase):
    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp())
        os.chmod(self.tmp, 0o755)   # another account must reach it in the permission case
        with tarfile.open(ARCHIVE) as t:
            t.extractall(self.tmp / "unpacked")
        self.package = self.tmp / "unpacked" / NAME
        self.home = self.tmp / "home"
        self.home.mkdir()

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def install(self, *args, package=None, env=None, user=None):
        environment = {"PATH": os.environ["PATH"], "HOME": str(self.home)}
        environment.update(env or {})
        command = [str((package or self.package) / "install.sh"), *args]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *command]
        return run(*command, env=environment)

    def user_paths(self):
        return {
            "vst3": self.home / ".vst3/PennockDravel.vst3/Contents/x86_64-linux/PennockDravel.so",
            "lv2": self.home / ".lv2/PennockDravel.lv2/libPennockDravel.so",
            "program": self.home / ".local/bin/pennock-dravel",
            "desktop": self.home / ".local/share/applications/pennock-dravel.desktop",
            "icon": self.home / ".local/share/icons/hicolor/256x256/apps/pennock-dravel.png",
        }

    def test_installs_for_the_user_by_default_with_a_working_menu_entry(self):
        r = self.install()
        self.assertEqual(r.returncode, 0, r.stderr)
        for what, path in self.user_paths().items():
            with self.subTest(what):
                self.assertTrue(path.is_file(), path)
        self.assertTrue(os.access(self.user_paths()["program"], os.X_OK))
        entry = self.user_paths()["desktop"].read_text()
        self.assertIn(f"Exec={self.home}/.local/bin/pennock-dravel\n", entry)
        self.assertNotIn("@BIN@", entry)
        recorded = (self.home / ".local/share/pennock-dravel/installed.txt").read_text().split("\n")
        self.assertEqual(len([p for p in recorded if p]), 5)
        # Nothing staged is left beside the installed parts.
        self.assertEqual([p for p in self.home.rglob("*") if ".dravel-" in p.name], [])

    def test_installs_for_everyone_under_destdir_with_system(self):
        stage = self.tmp / "stage"
        r = self.install("--system", env={"DESTDIR": str(stage)})
        self.assertEqual(r.returncode, 0, r.stderr)
        for path in ("usr/local/lib/vst3/PennockDravel.vst3/Contents/x86_64-linux/PennockDravel.so",
                     "usr/local/lib/lv2/PennockDravel.lv2/manifest.ttl", "usr/local/bin/pennock-dravel",
                     "usr/local/share/applications/pennock-dravel.desktop"):
            with self.subTest(path):
                self.assertTrue((stage / path).is_file())
        self.assertEqual(list(self.home.iterdir()), [])
        r = self.install("--system", "--uninstall", env={"DESTDIR": str(stage)})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([p for p in stage.rglob("*") if p.is_file()], [])

    def test_running_it_again_upgrades_in_place_and_drops_parts_no_longer_shipped(self):
        self.assertEqual(self.install().returncode, 0)
        # An earlier version that installed one more file than this one.
        stale = self.home / ".local/share/pennock-dravel-old-extra.txt"
        stale.write_text("from an earlier version")
        record = self.home / ".local/share/pennock-dravel/installed.txt"
        record.write_text(record.read_text() + f"{stale}\n")
        self.user_paths()["program"].write_text("an older program")
        other = self.home / ".vst3/SomeoneElse.vst3"
        other.mkdir()

        r = self.install()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.user_paths()["program"].read_bytes(), (self.package / "pennock-dravel").read_bytes())
        self.assertFalse(stale.exists())
        self.assertTrue(other.is_dir())
        self.assertNotIn(str(stale), record.read_text())

    def test_uninstall_removes_exactly_what_it_installed(self):
        (self.home / ".vst3").mkdir()
        (self.home / ".vst3/SomeoneElse.vst3").mkdir()
        (self.home / ".local/share/applications").mkdir(parents=True)
        (self.home / ".local/share/applications/other.desktop").write_text("[Desktop Entry]\n")
        before = snapshot(self.home)

        self.assertEqual(self.install().returncode, 0)
        r = self.install("--uninstall")
        self.assertEqual(r.returncode, 0, r.stderr)
        after = snapshot(self.home)
        # Only folders the installer had to create may remain, empty.
        left = {p for p in set(after) - set(before)}
        self.assertTrue(all(after[p][0] for p in left), left)
        self.assertTrue(before.items() <= after.items())

    def test_refusals_leave_everything_as_it_was(self):
        def incomplete():
            broken = self.tmp / "broken"
            shutil.copytree(self.package, broken)
            shutil.rmtree(broken / "PennockDravel.lv2")
            return {"package": broken}, "incomplete: PennockDravel.lv2/libPennockDravel.so is missing"

        def read_only_home():
            # The installer runs as an account that may not write the plug-in folder.
            root = os.geteuid() == 0
            (self.home / ".vst3").mkdir()
            if root:   # root may write anywhere, so the installer runs as nobody
                os.chown(self.home, 65534, 65534)
                os.chown(self.home / ".vst3", 65534, 65534)
            os.chmod(self.home / ".vst3", 0o555)
            return ({"user": 65534} if root else {}), "cannot write to"

        def not_installed():
            return {"args": ("--uninstall",)}, "is not installed here"

        def unknown_option():
            return {"args": ("--everywhere",)}, "unknown option"

        for case in (incomplete, read_only_home, not_installed, unknown_option):
            with self.subTest(case.__name__):
                self.tearDown()
                self.setUp()
                options, message = case()
                before = snapshot(self.home)
                r = self.install(*options.get("args", ()), package=options.get("package"), user=options.get("user"))
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(snapshot(self.home), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
