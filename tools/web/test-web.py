#!/usr/bin/python3
"""The page in a real browser: build-web/ served on loopback, opened in headless Debian chromium
(software WebGL 2), driven over the DevTools protocol.

Checks, in order, and says which failed:
  - the page's music, decoded as the page decodes it (a piece at a time when needed), under node:
    the whole track sample for sample, and the spectra read on the way those of the whole track;
  - the start screen: the show's title, a progress bar that fills, one Play button;
  - a browser without WebGL 2 gets the plain message and no Play button, and a page whose data
    package cannot be downloaded says so instead of loading forever;
  - Play pressed as a person would (a real click): no console error, the show running, the
    audio context running, the frame rate the page reports;
  - frames at three show times, each in a page of its own opened with ?seek=SECONDS (the page's
    hook, which brings the show there before its first frame as --frame does and holds the frame
    there) close to the desktop's --frame captures at the same times: mean absolute
    difference at most MEAN_BOUND levels and at most SHARE_BOUND of the pixels off by more
    than 16 levels.
Every check is run and said; the closing line counts them. Screenshots go to WEB_BUILD_DIR/test/.

Usage: tools/web/test-web.py LINUX_BUILD_DIR WEB_BUILD_DIR
"""

import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket  # Debian's python3-websocket

SHOW_TIMES = (20.0, 60.0, 120.0)
MEAN_BOUND = 3.0      # levels, of 255
SHARE_BOUND = 0.02    # of the pixels, off by more than 16 levels
LOAD_TIMEOUT = 120.0
CHROMIUM_FLAGS = ["--headless", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--use-angle=swiftshader",
                  "--enable-unsafe-swiftshader", "--window-size=1024,768", "--hide-scrollbars"]


def fail(text):
    print("test-web: FAILED: " + text, file=sys.stderr)
    sys.exit(1)


def say(text):
    print("test-web: " + text, flush=True)


SLOW_CHUNK = 256 * 1024


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Static files; the data package goes out in steps, as over a slow line."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".data": "application/octet-stream",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass

    def send_head(self):
        if self.path.endswith(".data") and getattr(self.server, "without_data", False):
            self.send_error(404, "Not Found")
            return None
        return super().send_head()

    def copyfile(self, source, destination):
        if not self.path.endswith(".data"):
            return super().copyfile(source, destination)
        try:
            while True:
                chunk = source.read(SLOW_CHUNK)
                if not chunk:
                    return
                destination.write(chunk)
                destination.flush()
                time.sleep(0.02)
        except (BrokenPipeError, ConnectionResetError):
            pass   # a page that was closed meanwhile


def serve(folder, without_data=False):
    """A static file server for folder on a free loopback port; returns (server, url)."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.without_data = without_data
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    fail("no chromium on PATH (Debian package chromium; or set CHROMIUM)")


class Browser:
    """One headless chromium with one page, spoken to over the DevTools protocol."""

    def __init__(self, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="zenthar-chromium-")
        flags = CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile, "--remote-debugging-port=0"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")   # chromium refuses to start as root otherwise
        self.process = subprocess.Popen([find_chromium()] + flags + list(extra_flags) + ["about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        endpoint = None
        deadline = time.monotonic() + 30
        while endpoint is None and time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            if line.startswith("DevTools listening on "):
                endpoint = line.split(" on ", 1)[1].strip()
        if endpoint is None:
            self.close()
            fail("chromium did not open its DevTools port")
        # Keep reading its stderr so that it never blocks on a full pipe.
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()
        port = endpoint.split("//", 1)[1].split("/", 1)[0]
        with urllib.request.urlopen("http://%s/json/list" % port, timeout=10) as answer:
            pages = [t for t in json.load(answer) if t["type"] == "page"]
        self.socket = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=60,
                                                  suppress_origin=True)
        self.next_id = 0
        self.console_errors = []
        for domain in ("Runtime", "Log", "Page"):
            self.call(domain + ".enable")

    def close(self):
        try:
            self.process.terminate()
            self.process.wait(timeout=10)
        except Exception:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            self.console_errors.append(" ".join(str(a.get("value", a.get("description", ""))) for a in params["args"]))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.console_errors.append(details.get("exception", {}).get("description", details.get("text", "")))
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            self.console_errors.append(params["entry"]["text"])

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self._event(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def wait_for(self, expression, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.1)
        fail("%s: not within %.0f s (%s)" % (what, timeout, expression))

    def pump(self, seconds):
        """Lets the page run, reading its events meanwhile."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.evaluate("0")
            time.sleep(0.05)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def click(self, selector):
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)


def check_without_webgl2(url, checks):
    browser = Browser(["--disable-3d-apis"])
    try:
        browser.call("Page.navigate", url=url)
        state = browser.wait_for("window.Module && Module.page && Module.page.state", 30, "the page's state")
        text = browser.evaluate("document.getElementById('message').textContent")
        hidden = browser.evaluate("document.getElementById('play').hidden")
        checks.check(state == "no-webgl2" and "WebGL 2" in text and hidden,
                     "without WebGL 2: state %r, message %r, Play hidden: %s" % (state, text, hidden))
    finally:
        browser.close()


def check_track(linux_build, web_build, checks):
    """The music as the page decodes it, under node (no browser needed)."""
    node = shutil.which("node") or shutil.which("nodejs")
    if node is None:
        checks.check(False, "the page's music: no node on PATH")
        return
    # emscripten 3.1.6's scripts predate node's own fetch.
    run = subprocess.run([node, "--no-experimental-fetch", os.path.join(web_build, "checks", "zenthar-track-check.js"),
                          os.path.join(linux_build, "music", "Marrowlight.ogg")], capture_output=True, text=True)
    for line in run.stdout.splitlines():
        say("  " + line)
    checks.check(run.returncode == 0, "the page's music decoded piece by piece is the whole track, its spectra "
                 "too (exit status %d%s)" % (run.returncode, (": " + run.stderr.strip()[-300:]) if run.stderr else ""))


def check_without_data(web_build, checks):
    server, url = serve(web_build, without_data=True)
    browser = Browser()
    try:
        browser.call("Page.navigate", url=url)
        state = browser.wait_for("window.Module && Module.page && Module.page.state !== 'loading' && Module.page.state",
                                 30, "the page's state without its data package")
        text = browser.evaluate("document.getElementById('message').textContent")
        hidden = browser.evaluate("document.getElementById('play').hidden")
        checks.check(state == "failed" and "could not be loaded" in text and hidden,
                     "without its data package: state %r, message %r, Play hidden: %s" % (state, text, hidden))
    finally:
        browser.close()
        server.shutdown()


def frame_difference(first, second):
    """(mean absolute difference in levels, share of pixels off by more than 16 levels)."""
    mean = subprocess.run(["compare", "-metric", "MAE", first, second, "null:"],
                          capture_output=True, text=True).stderr
    off = subprocess.run(["compare", "-metric", "AE", "-fuzz", "%.4f%%" % (16 / 255 * 100), first, second, "null:"],
                         capture_output=True, text=True).stderr
    size = subprocess.run(["identify", "-format", "%w %h", first], capture_output=True, text=True).stdout.split()
    # MAE prints "absolute (normalised)".
    return float(mean.split("(")[1].split(")")[0]) * 255, float(off.split()[0]) / (int(size[0]) * int(size[1]))


def desktop_frame(linux_build, seconds, path):
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", os.path.join(linux_build, "zenthar"),
                    "--frame=%g" % seconds, "--out=" + path, "--force"],
                   check=True, env={**os.environ, "SDL_AUDIODRIVER": "dummy"}, capture_output=True)


class Checks:
    """Every check is run and said, passed or failed; the run fails when any did."""

    def __init__(self):
        self.passed = 0
        self.failed = []

    def check(self, ok, text):
        say(("ok: " if ok else "FAILED: ") + text)
        if ok:
            self.passed += 1
        else:
            self.failed.append(text)
        return ok


def canvas_frame(browser, path):
    """The canvas as shown, without the controls drawn over its corner."""
    browser.evaluate("document.getElementById('controls').hidden = true")
    box = browser.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                           " return [r.x, r.y, r.width, r.height]; })()")
    data = browser.call("Page.captureScreenshot", format="png",
                        clip={"x": box[0], "y": box[1], "width": box[2], "height": box[3], "scale": 800 / box[2]})
    with open(path, "wb") as file:
        file.write(base64.b64decode(data["data"]))


def check_show_frames(url, checks, linux_build, out):
    """The frames at SHOW_TIMES against the desktop's --frame captures, each in a page of its own
    started with the seek hook, so that no frame before it changes the show's state."""
    for seconds in SHOW_TIMES:
        browser = Browser()
        try:
            # A window of exactly the picture's size: the canvas is shown pixel for pixel.
            browser.call("Emulation.setDeviceMetricsOverride", width=800, height=600, deviceScaleFactor=1,
                         mobile=False)
            browser.call("Page.navigate", url=url + "?seek=%g" % seconds)
            browser.wait_for("window.Module && Module.page && Module.page.state === 'ready'", LOAD_TIMEOUT,
                             "loading the page")
            browser.click("#play")
            started = time.monotonic()
            browser.wait_for("Module.page.state !== 'playing' || Module._zentharHeldFrameDrawn()", 300,
                             "the frame at %g s" % seconds)
            if browser.evaluate("Module.page.state") != "playing":
                checks.check(False, "frame at %g s: the page stopped: %s" % (
                    seconds, browser.evaluate("document.getElementById('message').textContent")))
                continue
            reached = time.monotonic() - started
            page_png = os.path.join(out, "page-%g.png" % seconds)
            desktop_png = os.path.join(out, "desktop-%g.png" % seconds)
            canvas_frame(browser, page_png)
            errors = list(browser.console_errors)
        finally:
            browser.close()
        desktop_frame(linux_build, seconds, desktop_png)
        mean, share = frame_difference(page_png, desktop_png)
        checks.check(mean <= MEAN_BOUND and share <= SHARE_BOUND and not errors,
                     "frame at %g s (reached in %.0f s): mean difference %.2f levels (bound %.1f), %.3f %% of "
                     "pixels off by more than 16 levels (bound %.1f %%), console errors %d"
                     % (seconds, reached, mean, MEAN_BOUND, share * 100, SHARE_BOUND * 100,
                        len(errors)))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    linux_build, web_build = (os.path.abspath(a) for a in sys.argv[1:])
    for name in ("index.html", "index.js", "index.wasm", "index.data"):
        if not os.path.isfile(os.path.join(web_build, name)):
            fail("%s/%s is missing: run make web" % (web_build, name))
    out = os.path.join(web_build, "test")
    os.makedirs(out, exist_ok=True)
    server, url = serve(web_build)
    say("serving %s at %s (the data package slowed to %d KB a step, so that its progress shows)"
        % (web_build, url, SLOW_CHUNK // 1024))
    checks = Checks()

    check_track(linux_build, web_build, checks)
    check_without_webgl2(url, checks)
    check_without_data(web_build, checks)

    browser = Browser()
    try:
        browser.call("Page.navigate", url=url)
        browser.wait_for("document.readyState === 'complete'", 30, "the page's load")
        title = browser.evaluate("document.getElementById('title').textContent")
        buttons = browser.evaluate("[...document.querySelectorAll('#start button')].map(b => b.textContent)")
        checks.check("Zenthar" in title and buttons == ["Play"],
                     "start screen: title %r, buttons %r" % (title, buttons))
        loaded = time.monotonic()
        browser.wait_for("Module.page.state !== 'loading'", LOAD_TIMEOUT, "loading the page")
        state = browser.evaluate("Module.page.state")
        steps = browser.evaluate("Module.page.progressSteps")
        checks.check(state == "ready" and browser.evaluate("document.getElementById('progress').value") == 1
                     and any(0 < v < 1 for v in steps),
                     "loaded in %.1f s to state %r; the progress bar went through %d values, %s"
                     % (time.monotonic() - loaded, state, len(steps), ", ".join("%.2f" % v for v in steps[:4])))
        browser.screenshot(os.path.join(out, "start.png"))
        # The picture fills the window one way and keeps 4:3 the other, at two window shapes.
        window = browser.evaluate("[innerWidth, innerHeight]")
        for width, height in ((1000, 600), (640, 900)):
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                         deviceScaleFactor=1, mobile=False)
            box = browser.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                                   " return [r.width, r.height]; })()")
            fits = abs(box[0] * 3 - box[1] * 4) <= 4 and (abs(box[0] - width) <= 1 or abs(box[1] - height) <= 1)
            checks.check(fits, "in a %d x %d window the picture is %.0f x %.0f" % (width, height, box[0], box[1]))
        browser.call("Emulation.clearDeviceMetricsOverride")
        # The window takes its own size again a little later: a click before that would land
        # where the button was in the last shape.
        browser.wait_for("innerWidth === %d && innerHeight === %d" % tuple(window), 10, "the window's own size")
        if state != "ready":
            raise StopChecks

        browser.click("#play")
        browser.pump(3.0)
        audio = browser.evaluate("Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'")
        checks.check(audio == "running", "the audio context after Play: %s" % audio)
        state = browser.evaluate("Module.page.state")
        checks.check(state == "playing", "the page after Play: %s %s" % (
            state, browser.evaluate("document.getElementById('message').textContent")))
        browser.screenshot(os.path.join(out, "playing.png"))
        if state != "playing":
            raise StopChecks
        browser.pump(3.0)
        rate = browser.evaluate("Module.page.framesPerSecond")
        checks.check(rate > 0, "the frame rate the page reports: %.1f frames/s" % rate)
        browser.pump(0.5)
    except StopChecks:
        say("the checks after this one need the show running")
    finally:
        errors = list(browser.console_errors)
        browser.close()
    checks.check(not errors, "console errors: %d%s" % (len(errors), "".join("\n    " + e for e in errors[:10])))
    if checks.failed:
        say("the frames at %s s need the show running" % ", ".join("%g" % t for t in SHOW_TIMES))
    else:
        check_show_frames(url, checks, linux_build, out)
    server.shutdown()
    print("test-web: %d passed, %d failed" % (checks.passed, len(checks.failed)))
    sys.exit(1 if checks.failed else 0)


class StopChecks(Exception):
    pass


if __name__ == "__main__":
    main()
