"""Shared helpers: start the backend exactly as the app does, talk HTTP to it,
and keep the generated media in one cache for the whole run."""

import http.client
import json
import os
import shutil
import socket
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid
from pathlib import Path

import catalogue
import media

BACKEND = Path(__file__).resolve().parents[1]
SERVER = BACKEND / "server.py"
# The bundle's interpreter is a link to Debian's; run that one where it exists.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
READY_DEADLINE = 15.0

_media_lock = threading.Lock()
_media_ready = False


def media_cache():
    """The run's media cache: $AURELUNE_MEDIA_CACHE, else a folder kept between runs."""
    configured = os.environ.get("AURELUNE_MEDIA_CACHE")
    if configured:
        return Path(configured)
    return Path(tempfile.gettempdir()) / f"aurelune-backend-media-{os.getuid()}"


def ensure_library_media():
    """Makes the demo library's media once per run, before servers ask for them."""
    global _media_ready
    with _media_lock:
        if not _media_ready:
            media.ensure_all(catalogue.LIBRARY_MEDIA, media_cache(), parallel=4)
            _media_ready = True
    return media_cache()


def _python_home(folder):
    """A folder laid out like the bundle's interpreter home: a link to the real prefix."""
    home = folder / "Python" / "x86_64"
    home.parent.mkdir(parents=True, exist_ok=True)
    prefix = "/usr" if PYTHON == "/usr/bin/python3" else sys.base_prefix
    os.symlink(prefix, home)
    return home


def launch_environment(folder):
    return {"PATH": "/usr/bin:/bin", "PYTHONHOME": str(_python_home(folder)), "PYTHONNOUSERSITE": "1",
            "PYTHONDONTWRITEBYTECODE": "1", "LANG": "fr_FR.UTF-8"}


def server_command(ready_file, data_dir, config, parent_pid):
    return [PYTHON, "-B", "-s", str(SERVER), "--port", "0", "--parent-pid", str(parent_pid),
            "--ready-file", str(ready_file), "--data-dir", str(data_dir), "--config", str(config)]


def read_ready_file(path):
    """The port of a complete ready file, or None."""
    try:
        value = json.loads(Path(path).read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    port = value.get("port") if isinstance(value, dict) else None
    return port if isinstance(port, int) and 0 < port < 65536 else None


def process_gone(pid):
    """True once `pid` has exited (a zombie counts as exited)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def wait_until(predicate, deadline, step=0.02):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class Backend:
    """One backend process in a temporary application folder."""

    def __init__(self, config=None, parent_pid=None, extra_env=None, data_dir=None):
        """`config`: a dict (the test switches are on unless it says
        otherwise), raw text written as it stands, or None for no file."""
        self.folder = Path(tempfile.mkdtemp(prefix="aurelune-backend-test-"))
        self.ready_file = self.folder / f"backend-{str(uuid.uuid4()).upper()}.json"
        # A data folder given by the test outlives this backend, as the app's does.
        self.data_dir = Path(data_dir) if data_dir else self.folder / "Library"
        self.config = self.folder / "provider-config.json"
        if config is None:
            self.config = self.folder / "none.json"
        else:
            if isinstance(config, dict):
                config = {"testSwitches": True, **config}
            text = config if isinstance(config, str) else json.dumps(config)
            self.config.write_text(text, encoding="utf-8")
        env = launch_environment(self.folder)
        env.update(extra_env or {})
        self.stderr = open(self.folder / "stderr.txt", "w", encoding="utf-8")
        command = server_command(self.ready_file, self.data_dir, self.config,
                                 os.getpid() if parent_pid is None else parent_pid)
        self.process = subprocess.Popen(command, cwd=BACKEND, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.port = None

    def wait_ready(self, deadline=READY_DEADLINE):
        if not wait_until(lambda: read_ready_file(self.ready_file) is not None or self.process.poll() is not None,
                          deadline):
            raise AssertionError("the backend did not write its ready file in time")
        self.port = read_ready_file(self.ready_file)
        if self.port is None:
            raise AssertionError(f"the backend exited early: {self.errors()}")
        return self

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}"

    def errors(self):
        self.stderr.flush()
        return (self.folder / "stderr.txt").read_text(encoding="utf-8")

    def request(self, method, path, headers=None, body=None, timeout=15):
        """(status, headers as a dict with lower-case names, body bytes)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode("utf-8")
            connection.request(method, path, body=data, headers=headers or {})
            response = connection.getresponse()
            payload = response.read()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, payload
        finally:
            connection.close()

    def get_json(self, path):
        status, _, payload = self.request("GET", path)
        if status != 200:
            raise AssertionError(f"GET {path} answered {status}")
        return json.loads(payload)

    def open_stream(self, path, headers=None, timeout=10, receive_buffer=None):
        """An unread response, for streams that do not end by themselves; its
        close() ends the connection. A small receive_buffer keeps the socket
        from swallowing a whole finite stream while the test looks elsewhere."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        if receive_buffer:
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            # Set before connecting, so the advertised window never grows past it.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
            sock.settimeout(timeout)
            sock.connect(("127.0.0.1", self.port))
            connection.sock = sock
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        connection.close()  # the response keeps the socket until it is closed
        return response

    def logged(self, path_prefix=None, method=None):
        entries = self.get_json("/api/test/requests")
        if path_prefix:
            entries = [entry for entry in entries if entry["path"].startswith(path_prefix)]
        if method:
            entries = [entry for entry in entries if entry["method"] == method]
        return entries

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def start_backend(test, config=None, **options):
    """Starts a backend for one test case and stops it when the case ends."""
    backend = Backend(config=config, **options)
    test.addCleanup(backend.stop)
    return backend.wait_ready()


def media_config():
    return {"mediaCache": str(ensure_library_media())}


class SharedBackendTestCase(unittest.TestCase):
    """Test classes whose tests share one backend on the shared media cache."""

    @classmethod
    def setUpClass(cls):
        cls.backend = Backend(config=media_config()).wait_ready()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
