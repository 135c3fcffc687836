"""A page's location and camera requests in the real main window, on Xvfb + openbox.

A page of the stand-in admin site calls navigator.geolocation.getCurrentPosition on load. The
window asks the user (the question is read and answered through AT-SPI); the page reports what
it got. The engine asks GeoClue2 on the system bus for the position once the request is
allowed: each run gets a private system bus (DBUS_SYSTEM_BUS_ADDRESS), with the stand-in
location service of harness/geoclue.py on it or with no location service at all. The answer is
remembered per origin, so the next run of the program answers the page without asking.

A page's getUserMedia request is asked about the same way, for the camera, the microphone or
both: the engine finds the devices through GStreamer's PipeWire provider, and the run publishes a
test camera and microphone on PipeWire (harness/capture_devices.py). Each kind's answer is
remembered on its own.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import EXE, EndToEnd, main, running  # noqa: E402
from harness.capture_devices import CAMERA, MICROPHONE, CaptureDevices  # noqa: E402
from harness.geoclue import GeoClue, SystemBus  # noqa: E402

APP_ID = "com.ondrik.tevlora"
# Where the stand-in location service puts the machine.
LATITUDE, LONGITUDE, ACCURACY = 31.2304, 121.4737, 30.0

PAGE = """<!doctype html><meta charset="utf-8"><title>admin</title><p>where am I?</p>
<script>
const report = (data) => fetch("/report", {method: "POST", body: JSON.stringify(data)});
addEventListener("load", () => {
  report({event: "asking", secure: isSecureContext, geolocation: "geolocation" in navigator});
  navigator.geolocation.getCurrentPosition(
    (p) => report({event: "answer", latitude: p.coords.latitude,
                   longitude: p.coords.longitude, accuracy: p.coords.accuracy}),
    (e) => report({event: "answer", code: e.code, message: e.message}));
});
</script>"""

QUESTION_TITLE = "网站权限请求"
ASKS_LOCATION = "获取您的位置"  # the question's words for a location request


class PageAsking(EndToEnd):
    """Runs of the program on a page of the stand-in admin site that asks for a permission on
    load: it reports "asking" (whether it is a secure context and has the feature), then the
    "answer" it got."""

    one_desktop = True

    def run_and_answer(self, env, feature, words, answer):
        """One run of the program with `env`: the question, which names the page's origin and
        asks for `words`, is answered with `answer` ("允许" or "拒绝"); when `answer` is None no
        question may come. Returns what the page got."""
        desk, a11y, site = self.desk, self.a11y, self.site
        seen = len(site.reports)
        with running(desk, [EXE], env) as proc:
            window = desk.wait_for_window("Tevlora")
            asking = site.wait_for_report(lambda r: r.get("event") == "asking", after=seen,
                                          what="the page's request")
            self.assertEqual((asking["secure"], asking[feature]), (True, True))
            if answer:
                origin = f"http://127.0.0.1:{self.port}"
                a11y.wait_for(lambda n: n.role == "label" and origin in n.name
                              and f"请求{words}。" in n.name, what=f"the question {words!r}")
                self.wait_for_title(QUESTION_TITLE)
                # Nothing has reached the page while the question is open.
                self.assertEqual([r for r in site.reports[seen:] if r.get("event") == "answer"],
                                 [])
                self.press(answer)
            got = site.wait_for_report(lambda r: r.get("event") == "answer", after=seen,
                                       what="the page's answer")
            if not answer:
                self.assertEqual(desk.titles(), ["Tevlora"])
            desk.close(window)
            self.assertEqual(proc.wait(15), 0, proc.stderr.read())
        return got


class Geolocation(PageAsking):
    def run_page(self, home, system, answer=None):
        """One run of the program on the location page; see run_and_answer."""
        return self.run_and_answer(dict(home.env, **system.env), "geolocation", ASKS_LOCATION,
                                   answer)

    def setUp(self):
        self.site = self.admin_site()
        self.site.pages["/"] = PAGE

    def test_yes_gives_the_page_the_location_services_position_and_is_remembered(self):
        home = self.private_home()
        system = self.enterContext(SystemBus(self.desk))
        geoclue = self.enterContext(GeoClue(self.desk, system.address, LATITUDE, LONGITUDE,
                                            ACCURACY))
        for answer in ("允许", None):  # asked once; the next run is answered unasked
            got = self.run_page(home, system, answer)
            self.assertEqual((got.get("latitude"), got.get("longitude"), got.get("accuracy")),
                             (LATITUDE, LONGITUDE, ACCURACY), got)
        # Each run's request started a client of the location service, which GeoClue lets
        # through by the desktop id it is told: the program's application id.
        starts = [r for r in geoclue.recorded() if r["call"] == "Start"]
        self.assertEqual([r["desktop_id"] for r in starts], [APP_ID, APP_ID], geoclue.recorded())

    def test_no_gives_the_page_permission_denied_and_is_remembered(self):
        home = self.private_home()
        system = self.enterContext(SystemBus(self.desk))
        geoclue = self.enterContext(GeoClue(self.desk, system.address, LATITUDE, LONGITUDE))
        for answer in ("拒绝", None):
            got = self.run_page(home, system, answer)
            self.assertEqual(got.get("code"), 1, got)  # PERMISSION_DENIED
        # A refused page never makes the engine ask where the machine is.
        self.assertEqual(geoclue.recorded(), [])

    def test_without_a_location_service_yes_gives_the_page_position_unavailable(self):
        home = self.private_home()
        system = self.enterContext(SystemBus(self.desk))
        got = self.run_page(home, system, "允许")
        self.assertEqual(got.get("code"), 2, got)  # POSITION_UNAVAILABLE


# The page asks for the devices named by the script's first line.
MEDIA_PAGE = """<!doctype html><meta charset="utf-8"><title>admin</title><p>say cheese</p>
<script>
const constraints = %s;
const report = (data) => fetch("/report", {method: "POST", body: JSON.stringify(data)});
addEventListener("load", async () => {
  report({event: "asking", secure: isSecureContext, media: "mediaDevices" in navigator});
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    const tracks = stream.getTracks().map((t) => [t.kind, t.label, t.readyState]);
    report({event: "answer", tracks: tracks.sort()});
    stream.getTracks().forEach((t) => t.stop());
  } catch (e) {
    report({event: "answer", error: e.name});
  }
});
</script>"""

# What a page asks for, the question's words for it, and the tracks it gets when allowed
# ([kind, label, state], by kind).
CAMERA_ONLY = ('{"video": true}', "使用您的摄像头", [["video", CAMERA, "live"]])
MICROPHONE_ONLY = ('{"audio": true}', "使用您的麦克风", [["audio", MICROPHONE, "live"]])
BOTH = ('{"audio": true, "video": true}', "使用您的摄像头和麦克风",
        [["audio", MICROPHONE, "live"], ["video", CAMERA, "live"]])


class CameraAndMicrophone(PageAsking):
    """getUserMedia on the stand-in admin site, with a camera and a microphone on PipeWire."""

    def run_page(self, home, request, answer=None):
        """One run of the program on a page making `request` (CAMERA_ONLY, ...); see
        run_and_answer."""
        constraints, words, _ = request
        self.site.pages["/"] = MEDIA_PAGE % constraints
        return self.run_and_answer(home.env, "media", words, answer)

    def setUp(self):
        self.site = self.admin_site()
        self.enterContext(CaptureDevices(self.desk))

    def test_yes_gives_the_page_live_tracks_of_the_devices_and_is_remembered_for_each_kind(self):
        home = self.private_home()
        # Each kind is a question of its own: allowing the camera leaves the microphone, and
        # both together, to be asked.
        for request in (CAMERA_ONLY, MICROPHONE_ONLY, BOTH):
            for answer in ("允许", None):
                with self.subTest(request=request[0], answer=answer):
                    got = self.run_page(home, request, answer)
                    self.assertEqual(got.get("tracks"), request[2], got)

    def test_no_gives_the_page_not_allowed_and_is_remembered(self):
        home = self.private_home()
        for answer in ("拒绝", None):
            got = self.run_page(home, CAMERA_ONLY, answer)
            self.assertEqual(got.get("error"), "NotAllowedError", got)
        # The refusal is the camera's only: the microphone is still asked about.
        got = self.run_page(home, MICROPHONE_ONLY, "允许")
        self.assertEqual(got.get("tracks"), MICROPHONE_ONLY[2], got)

if __name__ == "__main__":
    main()
