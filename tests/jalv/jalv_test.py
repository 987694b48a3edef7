"""The built LV2 plug-in in jalv, a host nobody on this project wrote.

jalv runs on its own JACK server (the dummy driver, no realtime), loads one of the
plug-in's program presets and shows its generic controls; with --dump it prints
every message the plug-in sends to those controls. After the program is loaded,
the last value jalv received for each parameter must be the program's own, as
dravel-preset writes it.

Debian 12's jalv 1.6.6 has a text console too, but its "controls" command prints
control ports only: for a patch parameter it prints the value of port 0 (an audio
port, so always 0), whatever the plug-in reported. The generic GTK controls do
follow the plug-in's patch:Set messages, so the test watches those.

Environment: DRVL_LV2_BUNDLE (the built PennockDravel.lv2), DRVL_LV2_URI,
DRVL_PRESET_TOOL (dravel-preset). Needs a display (the suite runs under Xvfb).
Exits with 77 (skipped) when jalv.gtk3 or jackd is not installed.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

BUNDLE = os.environ.get("DRVL_LV2_BUNDLE", "")
LV2_DIR = os.path.dirname(BUNDLE.rstrip("/"))
URI = os.environ.get("DRVL_LV2_URI", "")
PRESET_TOOL = os.environ.get("DRVL_PRESET_TOOL", "")


def program_presets():
    """Preset URI by program index, from the bundle's manifest."""
    with open(os.path.join(BUNDLE, "manifest.ttl"), encoding="utf-8") as f:
        text = f.read()
    presets = {}
    for block in text.split("\n\n"):
        match = re.search(r"<([^>]+)>\s+a pset:Preset\b", block)
        program = re.search(r':Program>\s+"(\d+)"\^\^xsd:int', block)
        if match and program:
            presets[int(program.group(1))] = match.group(1)
    return presets


def program_values(index, folder):
    """The program's parameter values, as the project's own preset tool writes them."""
    path = os.path.join(folder, "program%d.dravelpreset" % index)
    subprocess.run([PRESET_TOOL, "save", "--preset", str(index), path], check=True,
                   stdout=subprocess.DEVNULL)
    return {p.get("id"): float(p.get("value")) for p in ET.parse(path).getroot().iter("PARAM")}


def parse_dump(text):
    """The last value of each parameter in jalv's dump of plug-in to UI messages."""
    values = {}
    pattern = re.compile(r'patch:property <' + re.escape(URI) + r':(\w+)> ;\s*patch:value ("([^"]*)"\^\^xsd:(\w+)|true|false)')
    for m in pattern.finditer(text):
        literal, kind = m.group(3), m.group(4)
        if literal is None:
            values[m.group(1)] = (1.0 if m.group(2) == "true" else 0.0, "boolean")
        else:
            values[m.group(1)] = (float(literal), kind)
    return values


class JackServer:
    """A private JACK server on the dummy driver, without realtime scheduling."""

    def __init__(self):
        self.name = "dravel-jalv-test-%d" % os.getpid()
        self.env = dict(os.environ, JACK_DEFAULT_SERVER=self.name, JACK_NO_AUDIO_RESERVATION="1")
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["jackd", "--no-realtime", "-n", self.name, "-d", "dummy",
                                         "-r", "48000", "-p", "256"],
                                        env=self.env, stdout=self.log, stderr=self.log)
        deadline = time.time() + 10
        while time.time() < deadline:
            if self.process.poll() is not None:
                self.log.seek(0)
                raise RuntimeError("jackd stopped: " + self.log.read().decode(errors="replace"))
            ready = subprocess.run(["jack_lsp"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            if ready.returncode == 0:
                return
            time.sleep(0.2)
        raise RuntimeError("jackd did not start")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def run_jalv(jack, preset, parameters, seconds=30):
    """Runs jalv.gtk3 with the preset until every parameter was reported after it
    (or the time is up); returns its dump and its stderr."""
    env = dict(jack.env, LV2_PATH=LV2_DIR + ":/usr/lib/lv2")
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(["stdbuf", "-oL", "jalv.gtk3", "--generic-ui", "--dump", "--preset", preset,
                                    "--jack-name", "dravel-test", URI],
                                   env=env, stdout=out, stderr=err)
        deadline = time.time() + seconds
        try:
            while time.time() < deadline and process.poll() is None:
                time.sleep(0.5)
                out.seek(0)
                text = out.read().decode(errors="replace")
                # Two reports of every parameter: at instantiation and after the program.
                if all(text.count("%s:%s>" % (URI, p)) >= 2 for p in parameters):
                    time.sleep(0.5)
                    break
        finally:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        out.seek(0)
        err.seek(0)
        return out.read().decode(errors="replace"), err.read().decode(errors="replace")


class JalvShowsTheProgramsValues(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.jack = JackServer()

    @classmethod
    def tearDownClass(cls):
        cls.jack.stop()

    def test_after_loading_a_program_its_controls_show_the_programs_values(self):
        presets = program_presets()
        self.assertGreater(len(presets), 2)
        with tempfile.TemporaryDirectory() as folder:
            # A PEDAL program and a CLEAN one, both far from the defaults.
            for index in (1, len(presets) - 2):
                with self.subTest(program=index):
                    expected = program_values(index, folder)
                    dump, errors = run_jalv(self.jack, presets[index], expected.keys())
                    shown = parse_dump(dump)
                    self.assertEqual(sorted(shown), sorted(expected), dump[-2000:] + errors)
                    for name, value in expected.items():
                        got, kind = shown[name]
                        self.assertAlmostEqual(got, value, places=5, msg=name)
                        # Each value comes as the type the turtle data declares.
                        want = {"type": "int", "bypass": "boolean"}.get(name, "float")
                        self.assertEqual(kind, want, name)
                    self.assertNotIn("unknown value type", errors)


if __name__ == "__main__":
    for tool in ("jalv.gtk3", "jackd", "jack_lsp", "stdbuf"):
        if shutil.which(tool) is None:
            print("jalv test skipped: %s is not installed (apt: jalv, jackd2)" % tool)
            sys.exit(77)
    unittest.main(verbosity=2)
