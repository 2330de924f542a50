"""Progress reports, the request log, and the library pages."""

import http.client
import json
import tempfile
import shutil
import threading
import time
import unittest
from pathlib import Path

import catalogue
from tests import support


def _report(media_id="film:101", position=42, duration=60):
    return {"profile": "p1", "mediaId": media_id, "position": position, "duration": duration,
            "removalStamp": "2031-06-30"}


class ProgressTest(unittest.TestCase):
    def setUp(self):
        self.backend = support.start_backend(self, config=support.media_config())
        self.token = self.backend.get_json("/api/library")["token"]
        self.headers = {"Content-Type": "application/json", "X-App-Token": self.token,
                        "Origin": self.backend.origin}

    def _post(self, body, headers=None):
        began = time.monotonic()
        status, _, _ = self.backend.request("POST", "/api/progress", headers or self.headers, body)
        return status, time.monotonic() - began

    def test_report_is_stored_and_logged_with_its_headers(self):
        status, _ = self._post(_report())
        self.assertEqual(status, 204)
        stored = self.backend.get_json("/api/progress?profile=p1")["items"]
        self.assertEqual([(s["mediaId"], s["position"], s["duration"], s["removalStamp"]) for s in stored],
                         [("film:101", 42, 60, "2031-06-30")])
        self.assertEqual(self.backend.get_json("/api/progress?profile=autre")["items"], [])
        entry = self.backend.logged("/api/progress", "POST")[-1]
        self.assertEqual(entry["method"], "POST")
        self.assertEqual(json.loads(entry["body"]), _report())
        for name in ("Content-Type", "Origin"):
            self.assertEqual(entry["headers"][name], self.headers[name])
        self.assertEqual(entry["headers"]["X-App-Token"], "***")
        self.assertEqual(entry["note"], {"tokenMatches": True, "originMatches": True})
        # The log file holds the same line, written before the answer.
        lines = (self.backend.data_dir / "requests.jsonl").read_text(encoding="utf-8").splitlines()
        self.assertIn(entry, [json.loads(line) for line in lines])

    def test_reports_without_this_runs_token_or_from_another_origin_are_refused_and_logged(self):
        good = self.headers
        cases = {
            "no token": ({k: v for k, v in good.items() if k != "X-App-Token"}, 403),
            "wrong token": ({**good, "X-App-Token": "faux"}, 403),
            "foreign origin": ({**good, "Origin": "http://localhost:1"}, 403),
            "right token, another port": ({**good, "Origin": "http://127.0.0.1:1"}, 403),
            "right token, no origin": ({k: v for k, v in good.items() if k != "Origin"}, 204),
        }
        for name, (headers, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(self._post(_report(media_id="film:" + str(len(name))), headers)[0], expected)
        self.assertEqual(len(self.backend.logged("/api/progress", "POST")), len(cases))
        stored = self.backend.get_json("/api/progress")["items"]
        self.assertEqual([item["mediaId"] for item in stored], ["film:" + str(len("right token, no origin"))])
        self.assertEqual(self.backend.logged("/api/progress", "POST")[1]["note"],
                         {"tokenMatches": False, "originMatches": True})

    def test_the_token_never_reaches_the_log_file(self):
        self.assertEqual(self._post(_report())[0], 204)
        text = (self.backend.data_dir / "requests.jsonl").read_text(encoding="utf-8")
        self.assertNotIn(self.token, text)
        self.assertIn('"X-App-Token": "***"', text)

    def test_malformed_reports_are_refused_but_logged(self):
        cases = {"not json": b"{", "array": [], "text position": _report(position="42"),
                 "negative": _report(position=-1), "boolean": _report(duration=True),
                 "no media": {**_report(), "mediaId": ""}}
        for name, body in cases.items():
            with self.subTest(name):
                self.assertEqual(self._post(body)[0], 400)
        self.assertEqual(len(self.backend.logged("/api/progress", "POST")), len(cases))
        self.assertEqual(self.backend.get_json("/api/progress")["items"], [])

    def test_chunked_reports_are_read_and_oversized_ones_refused(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.backend.port, timeout=10)
        self.addCleanup(connection.close)
        pieces = iter([json.dumps(_report())[:10].encode(), json.dumps(_report())[10:].encode()])
        connection.request("POST", "/api/progress", body=pieces, headers=self.headers, encode_chunked=True)
        self.assertEqual(connection.getresponse().status, 204)
        self.assertEqual(len(self.backend.get_json("/api/progress")["items"]), 1)
        status, _, _ = self.backend.request("POST", "/api/progress", {**self.headers, "Content-Length": "5000000"},
                                            b"{}")
        self.assertEqual(status, 413)
        self.assertEqual(len(self.backend.logged("/api/progress", "POST")), 2)

    def test_delay_holds_the_next_answers_then_stores(self):
        status, _, _ = self.backend.request("POST", "/api/test/progress-delay", {}, {"seconds": 1.0, "count": 1})
        self.assertEqual(status, 200)
        result = {}
        worker = threading.Thread(target=lambda: result.update(zip(("status", "took"), self._post(_report()))))
        worker.start()
        self.assertTrue(support.wait_until(lambda: self.backend.logged("/api/progress", "POST"), 5))
        self.assertEqual(self.backend.get_json("/api/progress")["items"], [], "stored before the answer")
        worker.join(10)
        self.assertEqual(result["status"], 204)
        self.assertGreaterEqual(result["took"], 1.0)
        self.assertEqual(len(self.backend.get_json("/api/progress")["items"]), 1)
        status, took = self._post(_report(position=50))
        self.assertEqual(status, 204)
        self.assertLess(took, 0.5, "only one answer was to be held")

    def test_delay_from_the_config(self):
        backend = support.start_backend(self, config=dict(support.media_config(), progressDelaySeconds=0.6))
        headers = {"Content-Type": "application/json", "X-App-Token": backend.get_json("/api/library")["token"],
                   "Origin": backend.origin}
        began = time.monotonic()
        status, _, _ = backend.request("POST", "/api/progress", headers, _report())
        self.assertEqual(status, 204)
        self.assertGreaterEqual(time.monotonic() - began, 0.6)

    def test_bad_delay_requests(self):
        for body in ({"seconds": "2"}, {"seconds": -1}, {"seconds": 500}, {"seconds": 1, "count": 1.5}, []):
            with self.subTest(body=body):
                self.assertEqual(self.backend.request("POST", "/api/test/progress-delay", {}, body)[0], 400)

    def test_request_log_lists_every_request_in_order(self):
        self.backend.request("GET", "/api/status?x=1")
        self.backend.request("HEAD", "/api/status")
        self.backend.request("GET", "/nowhere")
        entries = self.backend.logged()
        self.assertEqual([(e["method"], e["path"]) for e in entries[-3:]],
                         [("GET", "/api/status?x=1"), ("HEAD", "/api/status"), ("GET", "/nowhere")])
        self.assertEqual(entries[-3]["query"], {"x": "1"})
        self.assertNotIn("/api/test/requests", [e["path"] for e in entries])


class PagesTest(support.SharedBackendTestCase):
    def test_pages_and_their_files_are_served(self):
        cases = {"/": ("text/html", b"/static/app.js"), "/static/app.js": ("text/javascript", b"aureluneNative"),
                 "/static/style.css": ("text/css", b"body"), "/test/frames": ("text/html", b"frames.js"),
                 "/test/frame-inner": ("text/html", b"frames.js"), "/static/frames.js": ("text/javascript",
                                                                                          b"postFromHere"),
                 "/artwork/serie-7-1.png": ("image/png", b"\x89PNG")}
        for path, (kind, marker) in cases.items():
            with self.subTest(path):
                status, headers, body = self.backend.request("GET", path)
                self.assertEqual(status, 200)
                self.assertTrue(headers["content-type"].startswith(kind))
                self.assertIn(marker, body)
        self.assertEqual(self.backend.request("GET", "/static/absent.js")[0], 404)

    def test_library_keys_follow_the_item_key_rule(self):
        library = self.backend.get_json("/api/library")
        keys = [item["key"] for group in ("films", "live", "replays", "downloads") for item in library[group]]
        episodes = [e for series in library["series"] for e in series["episodes"]]
        keys += [e["key"] for e in episodes]
        self.assertEqual(len(keys), 9)
        for key in keys:
            self.assertTrue(catalogue.is_item_key(key), key)
        self.assertEqual([e["season"] for e in episodes], [1, 1, 2])
        for episode in episodes:
            status, _, _ = self.backend.request("HEAD", episode["artwork"])
            self.assertEqual(status, 200)
        self.assertRegex(library["token"], "^[0-9a-f]{32}$")
        self.assertEqual(library["profile"]["id"], "p1")
        self.assertNotIn("media", json.dumps(library))

    def test_item_key_rule(self):
        good = ["film:1", "serie:3:14", "live:0", "download:" + "ab" * 16, "replay:a", "replay:" + "A_-:9" * 36]
        bad = ["film:12 ", "FILM:12", "film:", "download:" + "AB" * 16, "replay:" + "a" * 181, "serie:3",
               "film:1\n", "live:1/2", "replay:a/b", "", None]
        for key in good:
            self.assertTrue(catalogue.is_item_key(key), key)
        for key in bad:
            self.assertFalse(catalogue.is_item_key(key), key)


if __name__ == "__main__":
    unittest.main()


class StoredProgressTest(unittest.TestCase):
    """Progress survives a restart on the same data folder."""

    def setUp(self):
        self.data = Path(tempfile.mkdtemp(prefix="aurelune-data-"))
        self.addCleanup(shutil.rmtree, self.data, True)

    def _start(self):
        backend = support.Backend(config=support.media_config(), data_dir=self.data).wait_ready()
        self.addCleanup(backend.stop)
        return backend

    def _post(self, backend, body):
        token = backend.get_json("/api/library")["token"]
        headers = {"Content-Type": "application/json", "X-App-Token": token, "Origin": backend.origin}
        return backend.request("POST", "/api/progress", headers, body)[0]

    def test_progress_is_kept_across_a_restart(self):
        first = self._start()
        self.assertEqual(self._post(first, _report(position=37)), 204)
        self.assertEqual(self._post(first, _report(media_id="serie:7:1", position=12, duration=20)), 204)
        first.stop()
        self.assertEqual([p.name for p in self.data.iterdir() if p.name.startswith(".progress-")], [],
                         "no temporary file is left behind")
        second = self._start()
        stored = {item["mediaId"]: item["position"] for item in second.get_json("/api/progress")["items"]}
        self.assertEqual(stored, {"film:101": 37, "serie:7:1": 12})

    def test_an_unreadable_progress_file_is_set_aside_not_overwritten(self):
        cases = {"not json": "{", "not a list": "{}", "bad entries dropped": json.dumps(
            [{"profile": "p1", "mediaId": 5, "position": 1, "duration": 2, "updatedAt": 1},
             {**_report(position=20), "updatedAt": 1.5}])}
        for name, text in cases.items():
            with self.subTest(name):
                for leftover in self.data.glob("progress.json*"):
                    leftover.unlink()
                (self.data / "progress.json").write_text(text, encoding="utf-8")
                backend = self._start()
                items = backend.get_json("/api/progress")["items"]
                backend.stop()
                if name == "bad entries dropped":
                    self.assertEqual([(i["mediaId"], i["position"]) for i in items], [("film:101", 20)])
                else:
                    self.assertEqual(items, [])
                    self.assertEqual((self.data / "progress.json.unreadable").read_text(encoding="utf-8"), text)


class DebugPanelsTest(unittest.TestCase):
    def test_the_page_is_told_to_show_its_debug_panels_only_when_the_config_says_so(self):
        for config, expected in (({}, False), ({"debugPanels": True}, True), ({"debugPanels": "yes"}, False)):
            with self.subTest(config=config):
                backend = support.start_backend(self, config={**support.media_config(), **config})
                self.assertIs(backend.get_json("/api/library")["debugPanels"], expected)

