#!/usr/bin/python3
"""The operator's page in a real browser: headless Chromium, driven by
Selenium, against `kora-wms serve` on a demo database and a wms-sim that
fails one send. Checks what the page shows against the database, the
timeline after a click, the chart, and an action refused without the
operator's token and done with it. Writes a screenshot of the page.

Usage: page_test.py BUILD_DIR [SCREENSHOT.png]
"""
import base64
import json
import os
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import WebDriverWait

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/default")
SCREENSHOT = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(BUILD, "page.png"))
KORA = os.path.join(BUILD, "kora-wms")
SIM = os.path.join(BUILD, "wms-sim")
TOKEN = "alice-" + base64.b16encode(os.urandom(12)).decode().lower()
WAIT_S = 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, seconds=WAIT_S):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if check():
                return
        except OSError:
            pass
        time.sleep(0.1)
    raise AssertionError("waited %d s for %s" % (seconds, what))


def http(url, method="GET", body=None, headers=None):
    req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=10) as res:
            return res.status, res.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


class OperatorPageInChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="kora-page-")
        d = cls.dir.name
        cls.db = os.path.join(d, "erp.sqlite")
        env = dict(os.environ, KORA_QRVCRYPT_KEY=base64.b16encode(os.urandom(16)).decode().lower(),
                   KORA_SETTLE_MIN_AGE_S="0", KORA_SERVE_RETRY_FIRST_SECONDS="3600")
        for k in [k for k in env if k.startswith("KORA_SRVLOG_")]:
            del env[k]
        cls.env = env
        subprocess.run([KORA, "--db", cls.db, "init-db", "--demo"], check=True, env=env, stdout=subprocess.DEVNULL)

        wms_password = base64.b16encode(os.urandom(12)).decode()
        with open(os.path.join(d, "wms-password"), "w") as f:
            f.write(wms_password + "\n")
        wms_port = free_port()
        cls.wms_url = "http://127.0.0.1:%d" % wms_port
        cls.sim = subprocess.Popen([SIM, "--port", str(wms_port), "--user", "kora", "--password-file",
                                    os.path.join(d, "wms-password")], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=env)
        wait_for("wms-sim", lambda: socket.create_connection(("127.0.0.1", wms_port), 1).close() or True)
        subprocess.run([KORA, "--db", cls.db, "config", "set", "--company", "1", "--base-url", cls.wms_url,
                        "--user", "kora", "--password-stdin", "--active", "yes"],
                       input=wms_password + "\n", text=True, check=True, env=env, stdout=subprocess.DEVNULL)
        # The WMS answers the first process with garbage: that document fails.
        auth = "Basic " + base64.b64encode(("kora:" + wms_password).encode()).decode()
        status, _ = http(cls.wms_url + "/admin/faults/InsertProcessIni", "PUT",
                         json.dumps({"Kind": "malformed", "Count": 1}).encode(),
                         {"Authorization": auth, "Content-Type": "application/json"})
        assert status == 200, status

        tokens = os.path.join(d, "tokens")
        with open(tokens, "w") as f:
            f.write("alice:%s\n" % TOKEN)
        os.chmod(tokens, 0o600)
        port = free_port()
        cls.url = "http://127.0.0.1:%d" % port
        cls.serve_out = open(os.path.join(d, "serve.out"), "w+")
        cls.serve = subprocess.Popen([KORA, "--db", cls.db, "serve", "--company", "1", "--http-port", str(port),
                                      "--token-file", tokens, "--interval", "1"],
                                     stdout=cls.serve_out, stderr=subprocess.STDOUT, env=env)
        wait_for("serve's page", lambda: http(cls.url + "/healthz")[0] == 200)
        # Its first look: three documents sent, one failed.
        wait_for("the first look", lambda: cls.count(
            "SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_OUTCOME IN ('sent', 'failed')") == 4)

        options = webdriver.ChromeOptions()
        for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                  "--window-size=1400,1300", "--disable-extensions", "--no-first-run"):
            options.add_argument(a)
        options.binary_location = "/usr/bin/chromium"
        cls.browser = webdriver.Chrome(service=ChromeService("/usr/bin/chromedriver"), options=options)
        cls.browser.set_page_load_timeout(WAIT_S)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.browser.quit()
        finally:
            cls.serve.send_signal(signal.SIGTERM)
            code = cls.serve.wait(WAIT_S)
            cls.sim.send_signal(signal.SIGTERM)
            cls.sim.wait(WAIT_S)
            cls.serve_out.seek(0)
            output = cls.serve_out.read()
            cls.serve_out.close()
            cls.dir.cleanup()
            assert code == 0, "serve exited %d:\n%s" % (code, output)
            assert TOKEN not in output, "the token was written out"

    @classmethod
    def count(cls, sql, *values):
        with sqlite3.connect("file:%s?mode=ro" % cls.db, uri=True) as c:
            return c.execute(sql, values).fetchone()[0]

    # The page redraws itself every 10 s and after each action: what it shows
    # is read in one script call, and an element is looked up again when a
    # redraw replaced it between finding and clicking.
    def wait(self, condition):
        return WebDriverWait(self.browser, WAIT_S, ignored_exceptions=[StaleElementReferenceException]).until(condition)

    def text_of(self, css):
        return self.browser.execute_script(
            "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)

    def texts_of(self, css):
        return self.browser.execute_script(
            "return Array.from(document.querySelectorAll(arguments[0])).map(e => e.textContent);", css)

    def click(self, css):
        for _ in range(50):
            try:
                self.browser.find_element(By.CSS_SELECTOR, css).click()
                return
            except StaleElementReferenceException:
                time.sleep(0.1)
        raise AssertionError("could not click " + css)

    def shown_count(self, label):
        return int(self.text_of('[data-company="1"] [data-count="%s"] b' % label))

    def test_the_page_shows_the_database_and_acts_only_with_the_token(self):
        b = self.browser
        b.get(self.url + "/")
        self.wait(ec.presence_of_element_located((By.CSS_SELECTOR, "#documents tbody tr[data-numreg]")))

        # Counts at a glance, as the database has them.
        self.assertEqual(self.shown_count("sent"), self.count(
            "SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_DITTA_CG18 = 1 AND WM10_INDSTATO = 2"))
        self.assertEqual(self.shown_count("sent"), 3)
        self.assertEqual(self.shown_count("failed"), 1)
        self.assertEqual(self.shown_count("needs attention"), 0)
        self.assertEqual(b.execute_script(
            "return document.querySelector('[data-company=\"1\"] [data-breaker]').dataset.breaker;"), "closed")

        # The failed document, with the reason the history holds.
        failed = self.count("SELECT WM10_NUMREG_CO99 FROM WM10_ORDPREL WHERE WM10_INDSTATO = 99")
        reason = self.count("SELECT WM12_REASON FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'failed'")
        row = '#documents tr[data-numreg="%d"]' % failed
        self.assertIn("failed", self.text_of(row))
        self.assertTrue(reason)
        self.assertEqual(self.text_of(row + " td.reason"), reason)

        # Its timeline after a click.
        self.click(row + " [data-timeline]")
        self.wait(ec.visibility_of_element_located((By.ID, "timeline-panel")))
        self.wait(lambda d: self.texts_of("#timeline-attempts tbody tr"))
        orders = self.texts_of("#timeline-orders tbody tr")
        self.assertEqual(len(orders), self.count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_NUMREG_CO99 = ?", failed))
        self.assertIn("99 (failed)", orders[0])
        self.assertIn("failed", self.texts_of("#timeline-attempts tbody tr")[0])

        # The chart, drawn with this hour's sends and failures.
        drawn = b.execute_script(
            "const d = {sent: 0, failed: 0};"
            "for (const r of document.querySelectorAll('#chart svg rect')) d[r.getAttribute('class')] += +r.dataset.value;"
            "return d;")
        self.assertEqual(drawn, {"sent": 3, "failed": 1})

        os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
        self.assertTrue(b.save_screenshot(SCREENSHOT))

        # Without the token: refused, nothing changed.
        orders_before = self.count("SELECT COUNT(*) FROM WM10_ORDPREL")
        attempts_before = self.count("SELECT COUNT(*) FROM WM12_ATTEMPT")
        self.click(row + ' [data-action="resend"]')
        self.wait(ec.text_to_be_present_in_element((By.ID, "message"), "Refused (HTTP 401)"))
        self.assertEqual(self.count("SELECT COUNT(*) FROM WM10_ORDPREL"), orders_before)
        self.assertEqual(self.count("SELECT COUNT(*) FROM WM12_ATTEMPT"), attempts_before)

        # With it: sent again, the order changes in the database, recorded with the token's name.
        b.find_element(By.ID, "token").send_keys(TOKEN)
        self.click(row + ' [data-action="resend"]')
        self.wait(ec.text_to_be_present_in_element((By.ID, "message"), "Done:"))
        self.assertEqual(self.count(
            "SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_NUMREG_CO99 = ? ORDER BY WM10_ID DESC", failed), 2)
        self.assertEqual(self.count(
            "SELECT WM12_USER FROM WM12_ATTEMPT WHERE WM12_NUMREG_CO99 = ? ORDER BY WM12_ID DESC", failed), "alice")
        self.wait(lambda d: self.shown_count("sent") == 4)
        self.assertNotIn(TOKEN, b.page_source)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
