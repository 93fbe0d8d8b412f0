"""The page's commands through the script bridge, in the real window: answers and
rejections from the service's page, the round buttons following set_traffic_light_y,
refused origins, a framed page of another origin, window moves from drag regions, the
battery, and a bundle that lacks the bridge's web-process module."""

import os
import shutil
import tempfile
import time
import unittest

import corvane_e2e as e2e

NOT_ALLOWED = "Command %s not allowed by ACL"
ARGS = "invalid args `%s` for command `%s`: %s"


class Commands(e2e.ProgramTestCase):
    def setUp(self):
        super().setUp()
        # Each test begins on the service's page with the round buttons where a load puts
        # them, whatever a test before left.
        red, _, _ = e2e.traffic_lights(self.program.window)
        if (self.program.loaded["url"] != e2e.SERVICE_PAGE or red is None
                or abs(red[0] - 19) > 1.5 or abs(red[1] - 19) > 1.5):
            self.reload()

    def reload(self):
        mark = self.program.reports.mark()
        self.program.key("ctrl+r")
        self.program.loaded = self.program.reports.wait(mark, event="loaded",
                                                        url=e2e.SERVICE_PAGE)
        self.wait_lights(12)

    def click_command(self, element):
        """Clicks a button of the page's Commands section; returns the report mark."""
        mark = self.program.reports.mark()
        self.program.click_element(element)
        return mark

    def command(self, element, cmd, timeout=e2e.WAIT):
        mark = self.click_command(element)
        return self.program.reports.wait(mark, timeout, event="command", cmd=cmd)

    def lights(self):
        red, yellow, green = e2e.traffic_lights(self.program.window)
        self.assertIsNotNone(red, "red close button")
        self.assertIsNotNone(yellow, "yellow minimize button")
        self.assertIsNotNone(green, "green zoom button")
        return red, yellow, green

    def wait_lights(self, inset):
        """Waits until the close button's centre sits at inset + 7 from the window's top
        left corner (a 14-pixel button), within a pixel and a half."""
        def placed():
            red, _, _ = e2e.traffic_lights(self.program.window)
            if red and abs(red[0] - (inset + 7)) <= 1.5 and abs(red[1] - (inset + 7)) <= 1.5:
                return red
            return None
        return e2e.wait_until(placed, e2e.WAIT, interval=0.1,
                              what="the round buttons at inset %s" % inset)

    def test_1_set_traffic_light_y_moves_the_buttons_until_the_next_load(self):
        self.wait_lights(12)
        answer = self.command("cmd-traffic-20", "set_traffic_light_y")
        self.assertEqual(answer["ok"], True, answer)
        self.assertIsNone(answer["value"])
        self.wait_lights(20)
        e2e.save_screenshot("traffic-lights-20")
        red, yellow, green = self.lights()
        self.assertAlmostEqual(yellow[0] - red[0], 20, delta=1.5)
        self.assertAlmostEqual(green[0] - yellow[0], 20, delta=1.5)
        for centre in (yellow, green):
            self.assertAlmostEqual(centre[1], red[1], delta=1)
        # A reload puts them back at 12.
        self.reload()

    def test_2_the_call_table_from_the_service_page(self):
        mark = self.click_command("cmd-probe")
        self.program.reports.wait(mark, e2e.WAIT, event="probe-done", probe="allowed")
        answers = {r["index"]: r for r in self.program.reports.since(mark)
                   if r.get("event") == "command" and r.get("probe") == "allowed"}
        expected = [
            (False, "This Mac has no readable battery"),
            (False, "This Mac has no readable battery"),
            (True, None),
            (False, ARGS % ("y", "set_traffic_light_y",
                            'invalid type: string "20", expected f64')),
            (False, ARGS % ("y", "set_traffic_light_y",
                            "command set_traffic_light_y missing required key y")),
            (False, ARGS % ("y", "set_traffic_light_y",
                            "command set_traffic_light_y missing required key y")),
            (False, ARGS % ("y", "set_traffic_light_y",
                            "command set_traffic_light_y missing required key y")),
            (False, ARGS % ("y", "set_traffic_light_y",
                            "command set_traffic_light_y expected a value for key y but the "
                            "IPC call used a bytes payload")),
            (True, None),
            (False, ARGS % ("url", "start_auth_session",
                            "invalid type: integer `5`, expected a string")),
            (False, NOT_ALLOWED % "Set_Traffic_Light_Y"),
            (False, NOT_ALLOWED % "no_such_command"),
            (False, NOT_ALLOWED % "plugin:window|close"),
            (False, NOT_ALLOWED % "plugin:event|listen"),
            # Allowed, but the click's press is over: no move starts from it.
            (False, "there is no mouse press to move the window from"),
            (True, None),
        ]
        self.assertEqual(len(answers), len(expected))
        for index, (ok, text) in enumerate(expected):
            with self.subTest(index=index, cmd=answers[index]["cmd"]):
                self.assertEqual(answers[index]["ok"], ok, answers[index])
                if ok:
                    self.assertEqual(answers[index]["value"], text)
                else:
                    self.assertEqual(answers[index]["error"], text)
        self.wait_lights(12)  # the last call of the table

    def test_3_battery_from_the_page(self):
        answer = self.command("cmd-battery", "get_device_battery")
        self.assertEqual(answer["ok"], False, answer)
        self.assertEqual(answer["error"], "This Mac has no readable battery")

    def test_4_a_framed_page_of_another_origin_cannot_call(self):
        mark = self.click_command("cmd-frame")
        seen = self.program.reports.wait(mark, e2e.WAIT, event="frame-probe")
        self.assertEqual(seen["host"], "app.corvane.test")
        self.assertTrue(seen["framed"])
        self.assertEqual(seen["bridge"], "undefined")
        self.assertEqual(seen["handlers"], "undefined")
        self.assertEqual(seen["parentBridge"], "blocked")
        self.assertEqual(seen["topDocument"], "blocked")
        self.assertEqual(seen["forged"], "blocked")
        self.assertEqual(seen["invoke"], "not tried")
        # Nothing moved the buttons to the frame's 40: not by the time a later call of
        # the page, handled after any of the frame's, has its answer.
        self.command("cmd-battery", "get_device_battery")
        red, _, _ = self.lights()
        self.assertAlmostEqual(red[0], 19, delta=1.5)
        self.assertAlmostEqual(red[1], 19, delta=1.5)

    def test_5_pages_on_refused_origins_have_every_call_refused(self):
        mark = self.click_command("cmd-refused")
        self.program.loaded = self.program.reports.wait(mark, 40.0, event="loaded",
                                                        url=e2e.SERVICE_PAGE)
        records = [r for r in self.program.reports.since(mark)
                   if r.get("event") == "command" and r.get("probe") == "refused"]
        hosts = ("project.supabase.test", "appleid.apple.test", "corvane.test:8443")
        for host in hosts:
            from_host = [r for r in records if r["url"].startswith("https://%s/" % host)]
            with self.subTest(host=host):
                self.assertEqual(len(from_host), 5, records)
                for record in from_host:
                    self.assertEqual(record["ok"], False, record)
                    self.assertEqual(record["error"], NOT_ALLOWED % record["cmd"])
        self.wait_lights(12)


class WindowMoves(e2e.ProgramTestCase):
    def test_a_secondary_button_press_does_not_move_the_window(self):
        program = self.program
        before = e2e.geometry(program.window)[:2]
        x, y = program.element_point("drag-text", fx=0.2)
        mark = program.reports.mark()
        e2e.xdotool("mousemove", x, y)
        e2e.xdotool("mousedown", 3)
        # The press has reached the page, and whatever call it makes the program; the
        # web view's context menu opens on it.
        program.reports.wait(mark, event="mousedown", target="drag-text", button=2)
        program.wait_context_menu()
        for step in range(1, 9):
            e2e.xdotool("mousemove", x + 120 * step // 8, y + 70 * step // 8)
        # The release may choose an item of the menu under the pointer, which closes it.
        e2e.xdotool("mouseup", 3)
        program.close_context_menu()
        program.settle()
        self.assertEqual(e2e.geometry(program.window)[:2], before)


class ASlowBatteryTool(unittest.TestCase):
    """A copy of the bundle whose battery tool reports only once the test lets it (or after
    two minutes): a program that waited for it could answer nothing meanwhile."""

    TOOL = """#!/bin/sh
: >'%(started)s'
n=0
while [ ! -e '%(release)s' ] && [ "$n" -lt 2400 ]; do sleep 0.05; n=$((n + 1)); done
printf ' -InternalBattery-0 (id=0)\\t42%%%%; discharging; 1:00 remaining present: true\\n'
"""

    def setUp(self):
        self.places = tempfile.mkdtemp(prefix="places.", dir=e2e.state_path(""))
        bundle = os.path.dirname(os.path.dirname(os.path.dirname(e2e.PROGRAM)))
        copy = os.path.join(self.places, "Corvane.app")
        shutil.copytree(bundle, copy, symlinks=True)
        self.started = os.path.join(self.places, "battery-started")
        self.release = os.path.join(self.places, "battery-release")
        tool = os.path.join(copy, "Contents/Resources/pmset")
        os.remove(tool)
        with open(tool, "w") as f:
            f.write(self.TOOL % {"started": self.started, "release": self.release})
        os.chmod(tool, 0o755)
        executable = os.path.join(copy, "Contents/MacOS", os.path.basename(e2e.PROGRAM))
        self.program = e2e.Program(program=executable).start()

    def tearDown(self):
        open(self.release, "w").close()
        self.program.stop()
        self.program.remove_home()
        shutil.rmtree(self.places, ignore_errors=True)

    def ask_for_the_battery(self):
        """Clicks the battery's button and waits until its tool runs; returns the mark."""
        mark = self.program.reports.mark()
        self.program.click_element("cmd-battery")
        e2e.wait_until(lambda: os.path.exists(self.started), e2e.WAIT,
                       what="the battery tool to start")
        return mark

    def test_the_window_answers_while_the_battery_is_read(self):
        program = self.program
        mark = self.ask_for_the_battery()
        asked = time.monotonic()
        program.click_element("cmd-traffic-30")
        moved = program.reports.wait(mark, e2e.WAIT, event="command", cmd="set_traffic_light_y")
        print("a page call answered in %.2f s while the battery tool ran"
              % (time.monotonic() - asked))
        self.assertEqual(moved["ok"], True, moved)
        # The battery comes once its tool has reported, with what it reported.
        open(self.release, "w").close()
        battery = program.reports.wait(mark, e2e.WAIT, event="command", cmd="get_device_battery")
        self.assertEqual(battery["ok"], True, battery)
        self.assertEqual(battery["value"], {"batteryLevel": 0.42, "isCharging": False})
        self.assertEqual(len([r for r in program.reports.since(mark)
                              if r.get("cmd") == "get_device_battery"]), 1, "answered once")

    def test_the_program_quits_while_the_battery_is_read(self):
        program = self.program
        self.ask_for_the_battery()
        program.key("ctrl+q")
        self.assertEqual(program.wait_exit(), 0, "the process ended, successfully")
        self.assertEqual(program.stderr_text(), "")


class WithoutTheBridgeModule(unittest.TestCase):
    """A copy of the bundle without the bridge's web-process module: its pages would have
    no bridge, so the program says so and ends rather than show them."""

    def setUp(self):
        self.places = tempfile.mkdtemp(prefix="places.", dir=e2e.state_path(""))
        bundle = os.path.dirname(os.path.dirname(os.path.dirname(e2e.PROGRAM)))
        self.copy = os.path.join(self.places, "Corvane.app")
        shutil.copytree(bundle, self.copy, symlinks=True)
        os.remove(os.path.join(self.copy, "Contents/Resources/web-process/libcorvane-bridge.so"))
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.stop()
        shutil.rmtree(self.places, ignore_errors=True)

    def test_the_program_ends_and_names_the_missing_module(self):
        executable = os.path.join(self.copy, "Contents/MacOS", os.path.basename(e2e.PROGRAM))
        self.program = e2e.Program(program=executable).start_process()
        status = self.program.wait_exit()
        self.assertIsNotNone(status, "the program went on without its bridge")
        self.assertNotEqual(status, 0)
        self.assertIn("the bridge's web-process module is missing: ", self.program.stderr_text())


if __name__ == "__main__":
    unittest.main()
