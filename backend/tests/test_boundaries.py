"""What reaches the backend at all: its own address only, test switches only
when a test asked for them, and a log that keeps no secret and stays small."""

import http.client
import json
import tempfile
import unittest
from pathlib import Path

from state import RequestLog
from tests import support


def _raw_get(port, path, hosts):
    """GET with exactly the given Host headers (none when empty)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.putrequest("GET", path, skip_host=True)
        for host in hosts:
            connection.putheader("Host", host)
        connection.endheaders()
        return connection.getresponse().status
    finally:
        connection.close()


class HostTest(support.SharedBackendTestCase):
    def test_only_the_backends_own_address_and_port_are_served(self):
        own = f"127.0.0.1:{self.backend.port}"
        cases = {
            "its own address": ([own], 200),
            "localhost": ([f"localhost:{self.backend.port}"], 421),
            "a rebinding name": ([f"library.example:{self.backend.port}"], 421),
            "no port": (["127.0.0.1"], 421),
            "another port": (["127.0.0.1:1"], 421),
            "no Host at all": ([], 421),
            "two Host headers": ([own, "evil.example"], 421),
        }
        for name, (hosts, expected) in cases.items():
            for path in ("/api/status", "/", "/api/library"):
                with self.subTest(name, path=path):
                    self.assertEqual(_raw_get(self.backend.port, path, hosts), expected)


class TestSwitchesTest(unittest.TestCase):
    def test_test_switches_answer_only_when_the_config_enables_them(self):
        rows = {
            "no config file": (None, 404),
            "config without the key": ({"testSwitches": False}, 404),
            "config with a text value": ({"testSwitches": "yes"}, 404),
            "enabled": ({"testSwitches": True}, 200),
        }
        for name, (config, expected) in rows.items():
            with self.subTest(name):
                backend = support.start_backend(self, config=config)
                self.assertEqual(backend.request("GET", "/api/test/requests")[0], expected)
                status, _, _ = backend.request("POST", "/api/test/progress-delay", {},
                                               {"seconds": 0, "count": 1})
                self.assertEqual(status, expected)
                status, _, _ = backend.request("POST", "/api/test/live-status", {},
                                               {"key": "live:1", "status": None})
                self.assertEqual(status, expected)
                self.assertEqual(backend.request("GET", "/api/status")[0], 200)


    def test_a_fixed_page_token_and_the_name_localhost_are_test_options_only(self):
        rows = {
            "without the switches": ({"pageToken": "fixed-token-1", "answerLocalhost": True}, False),
            "with the switches": ({"testSwitches": True, "pageToken": "fixed-token-1",
                                   "answerLocalhost": True}, True),
        }
        for name, (config, honoured) in rows.items():
            with self.subTest(name):
                backend = support.Backend(config=json.dumps(config))
                self.addCleanup(backend.stop)
                backend.wait_ready()
                token = backend.get_json("/api/library")["token"]
                self.assertEqual(token == "fixed-token-1", honoured)
                self.assertEqual(_raw_get(backend.port, "/api/status", [f"localhost:{backend.port}"]),
                                 200 if honoured else 421)


class RequestLogTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="aurelune-log-test-"))
        self.path = self.folder / "requests.jsonl"

    def tearDown(self):
        for entry in self.folder.iterdir():
            entry.unlink()
        self.folder.rmdir()

    def test_past_its_cap_the_log_keeps_the_newest_entries(self):
        log = RequestLog(self.path, max_entries=10)
        self.addCleanup(log.close)
        for n in range(25):
            log.append({"n": n})
        kept = [entry["n"] for entry in log.entries()]
        self.assertLessEqual(len(kept), 10)
        self.assertEqual(kept, list(range(25 - len(kept), 25)))
        self.assertEqual(len(self.path.read_text(encoding="utf-8").splitlines()), len(kept))

    def test_a_long_body_is_kept_cut(self):
        log = RequestLog(self.path, max_body=100)
        self.addCleanup(log.close)
        log.append({"body": "x" * 5000})
        log.append({"body": "short"})
        first, second = log.entries()
        self.assertEqual(first["body"], "x" * 100)
        self.assertTrue(first["bodyTruncated"])
        self.assertEqual(second, {"body": "short"})
        self.assertLess(self.path.stat().st_size, 400)


if __name__ == "__main__":
    unittest.main()
