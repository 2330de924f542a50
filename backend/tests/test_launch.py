"""Start-up and shutdown, as the app launches the backend."""

import contextlib
import io
import json
import os
import signal
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

import server
from tests import support


class StartTest(unittest.TestCase):
    def test_ready_file_is_written_whole_and_names_the_listening_port(self):
        backend = support.Backend()
        self.addCleanup(backend.stop)
        seen = []
        deadline = time.monotonic() + support.READY_DEADLINE
        while time.monotonic() < deadline and backend.process.poll() is None and len(seen) < 20:
            try:
                seen.append(backend.ready_file.read_text(encoding="utf-8"))
            except FileNotFoundError:
                time.sleep(0.002)
        self.assertTrue(seen, backend.errors())
        for text in seen:  # never a half-written file
            value = json.loads(text)
            self.assertEqual(list(value), ["port"])
            self.assertIsInstance(value["port"], int)
        backend.wait_ready()
        self.assertTrue(1 <= backend.port <= 65535)
        leftovers = [p.name for p in backend.ready_file.parent.iterdir() if p.name.endswith(".tmp")]
        self.assertEqual(leftovers, [])
        self.assertEqual(stat.S_IMODE(backend.data_dir.stat().st_mode), 0o700)
        self.assertEqual(backend.request("GET", "/api/status")[0], 200)

    def test_status_lists_profiles_and_counts(self):
        backend = support.start_backend(self)
        status, headers, payload = backend.request("GET", "/api/status")
        self.assertEqual(status, 200)
        self.assertTrue(headers["content-type"].startswith("application/json"))
        value = json.loads(payload)
        self.assertIsInstance(value, dict)
        self.assertEqual(value["profiles"], [{"id": "p1", "name": "Camille"}])
        self.assertEqual(set(value["counts"]), {"films", "series", "live", "replays", "downloads"})
        self.assertTrue(all(isinstance(n, int) and n > 0 for n in value["counts"].values()))

    def test_an_unreadable_config_does_not_stop_the_start(self):
        for text in ("{not json", "[1, 2]", ""):
            with self.subTest(text=text):
                backend = support.start_backend(self, config=text)
                self.assertEqual(backend.request("GET", "/api/status")[0], 200)

    def test_command_line_accepts_exactly_the_launch_options(self):
        good = ["--port", "0", "--parent-pid", "1", "--ready-file", "r", "--data-dir", "d", "--config", "c"]
        self.assertEqual(server.parse_args(good).parent_pid, 1)
        cases = {
            "unknown option": good + ["--verbose"],
            "abbreviated option": [a if a != "--parent-pid" else "--parent" for a in good],
            "missing config": good[:-2],
            "port out of range": ["--port", "70000"] + good[2:],
        }
        for name, arguments in cases.items():
            with self.subTest(name), self.assertRaises(SystemExit) as raised:
                with contextlib.redirect_stderr(io.StringIO()):
                    server.parse_args(arguments)
            self.assertEqual(raised.exception.code, 2)

    def test_media_folder_prefers_the_config_then_the_environment(self):
        data = Path("/data")
        saved = os.environ.pop("AURELUNE_MEDIA_CACHE", None)
        if saved is not None:
            self.addCleanup(os.environ.__setitem__, "AURELUNE_MEDIA_CACHE", saved)
        self.addCleanup(os.environ.pop, "AURELUNE_MEDIA_CACHE", None)
        self.assertEqual(server.media_folder({}, "/cfg/c.json", data), data / "media")
        os.environ["AURELUNE_MEDIA_CACHE"] = "/env/cache"
        self.assertEqual(server.media_folder({}, "/cfg/c.json", data), Path("/env/cache"))
        self.assertEqual(server.media_folder({"mediaCache": "cache"}, "/cfg/c.json", data), Path("/cfg/cache"))
        self.assertEqual(server.media_folder({"mediaCache": "/abs"}, "/cfg/c.json", data), Path("/abs"))
        self.assertEqual(server.media_folder({"mediaCache": 3}, "/cfg/c.json", data), Path("/env/cache"))


class ShutdownTest(unittest.TestCase):
    def test_sigterm_ends_the_backend(self):
        backend = support.start_backend(self)
        backend.process.send_signal(signal.SIGTERM)
        self.assertEqual(backend.process.wait(5), 0)

    def test_sigterm_ends_the_backend_while_a_live_stream_runs(self):
        backend = support.start_backend(self, config=support.media_config())
        response = backend.open_stream("/api/live-source/live:1?format=ts&alternate=0&session=s")
        self.addCleanup(response.close)
        self.assertEqual(response.status, 200)
        response.read(188 * 10)
        backend.process.send_signal(signal.SIGTERM)
        self.assertEqual(backend.process.wait(5), 0)

    def test_backend_ends_when_the_process_named_as_parent_is_gone(self):
        sleeper = subprocess.Popen(["sleep", "60"])
        self.addCleanup(lambda: sleeper.poll() is None and sleeper.kill())
        backend = support.start_backend(self, parent_pid=sleeper.pid)
        time.sleep(0.7)  # more than one poll of the parent
        self.assertIsNone(backend.process.poll(), "the backend must keep running while its parent lives")
        sleeper.kill()
        sleeper.wait()
        self.assertEqual(backend.process.wait(5), 0)

    def test_backend_ends_when_its_parent_process_exits(self):
        scratch = tempfile.TemporaryDirectory(prefix="aurelune-backend-test-")
        self.addCleanup(scratch.cleanup)
        folder = Path(scratch.name)
        ready, pid_file = folder / "backend-ready.json", folder / "server.pid"
        command = support.server_command(ready, folder / "Library", folder / "none.json", "PARENT")
        # The parent starts the backend with its own pid, waits for the ready
        # file, then exits without stopping it.
        script = textwrap.dedent(f"""
            import os, subprocess, time
            command = [a if a != "PARENT" else str(os.getpid()) for a in {command!r}]
            child = subprocess.Popen(command, cwd={str(support.BACKEND)!r},
                                     env={support.launch_environment(folder)!r},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            open({str(pid_file)!r}, "w").write(str(child.pid))
            end = time.monotonic() + {support.READY_DEADLINE}
            while not os.path.exists({str(ready)!r}) and time.monotonic() < end:
                time.sleep(0.02)
            os._exit(0)
        """)
        subprocess.run([sys.executable, "-c", script], timeout=30, check=True)
        pid = int(pid_file.read_text(encoding="utf-8"))
        self.addCleanup(_kill_quietly, pid)
        self.assertIsNotNone(support.read_ready_file(ready))
        self.assertTrue(support.wait_until(lambda: support.process_gone(pid), 5),
                        "the backend outlived its parent")


def _kill_quietly(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass


if __name__ == "__main__":
    unittest.main()
