"""The command line and run sequence as the user meets them: streams, statuses, styling,
and the process start."""

import os
import pty
import select
import subprocess
import threading
import time
import unittest

from fake_drop import FakeDropService, reply
from support import BINARY, PROJECT_VERSION, RUN_TIMEOUT, ProgramTestCase, clean_environment
from wallet_support import KEY_TEXT, REPORT, activation_lines, topped_up

VERSION = f"RovivuzoRudez {PROJECT_VERSION}\n".encode()
TIP_EXAMPLE = (b"error: unexpected argument '--hf-rep' found\n\n"
               b"  tip: a similar argument exists: '--hf-repo'\n\n"
               b"Usage: RovivuzoRudez [OPTIONS]\n\n"
               b"For more information, try '--help'.\n")


class Streams(ProgramTestCase):
    def test_help_and_version_go_to_standard_output(self):
        for args in (["-h"], ["--help"], ["--help", "--bogus"]):
            with self.subTest(args=args):
                result = self.run_program(args)
                self.assertEqual((result.status, result.stderr), (0, b""))
                self.assertTrue(result.stdout.startswith(b"Vaverozu Utils\n" if "--help" in args else b"Usage: "))
        self.assertOutcome(self.run_program(["-V"]), 0, stdout=VERSION)

    def test_usage_errors_go_to_standard_error_with_status_2(self):
        self.assertOutcome(self.run_program(["--hf-rep"]), 2, stderr=TIP_EXAMPLE)
        for args in (["--bogus", "--help"], ["--phrase"], ["--drop-code", "-x1"], ["--hf-repo", "a", "--hf-repo", "b"],
                     ["-p", "x"], [b"--phrase=\xff"], ["--version=1"]):
            with self.subTest(args=args):
                result = self.run_program(args)
                self.assertEqual((result.status, result.stdout), (2, b""))
                self.assertTrue(result.stderr.startswith(b"error: "))
                self.assertTrue(result.stderr.endswith(b"For more information, try '--help'.\n"))

    def test_invoked_through_another_name(self):
        link = os.path.join(self.scratch, "qu")
        os.symlink(BINARY, link)
        result = self.run_program(["-h"], executable=link)
        self.assertEqual(result.status, 0)
        self.assertTrue(result.stdout.startswith(b"Usage: qu [OPTIONS]\n\nOptions:\n"))
        self.assertOutcome(self.run_program(["--version"], executable=link), 0, stdout=VERSION)
        self.assertOutcome(self.run_program(["--version"], executable=BINARY, argv0="/opt/bin/qu"), 0, stdout=VERSION)


class Styling(ProgramTestCase):
    def test_forced_and_refused_styling(self):
        styled = self.run_program(["-h"], env_extra={"CLICOLOR_FORCE": "1"})
        self.assertIn(b"\x1b[", styled.stdout)
        plain = self.run_program(["-h"])
        self.assertNotIn(b"\x1b[", plain.stdout)
        self.assertNotIn(b"\x1b[", self.run_program(["-h"], env_extra={"CLICOLOR_FORCE": "1", "NO_COLOR": "1"}).stdout)
        error = self.run_program(["--hf-rep"], env_extra={"CLICOLOR_FORCE": "0"})
        self.assertIn(b"\x1b[", error.stderr)

    def test_terminal_gets_styling_and_a_file_does_not(self):
        def help_through(stdout_is_terminal):
            main, secondary = pty.openpty()
            output_path = os.path.join(self.scratch, "help.txt")
            with open(output_path, "wb") as output_file:
                process = subprocess.Popen(
                    [BINARY, "-h"], env=clean_environment(self.scratch, TERM="xterm"), stdin=subprocess.DEVNULL,
                    stdout=secondary if stdout_is_terminal else output_file, stderr=subprocess.DEVNULL)
                os.close(secondary)
                captured = b""
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    ready, _, _ = select.select([main], [], [], 0.5)
                    if ready:
                        try:
                            chunk = os.read(main, 65536)
                        except OSError:
                            break
                        if not chunk:
                            break
                        captured += chunk
                    elif process.poll() is not None:
                        break
                self.assertEqual(process.wait(timeout=20), 0)
            os.close(main)
            if stdout_is_terminal:
                return captured
            with open(output_path, "rb") as f:
                return f.read()

        self.assertIn(b"\x1b[", help_through(stdout_is_terminal=True))
        self.assertNotIn(b"\x1b[", help_through(stdout_is_terminal=False))


class RunSequence(ProgramTestCase):
    def test_runs_that_select_no_job_end_quietly(self):
        for args in ([], ["--drop-code", "c"], ["--create-wallet", "key.txt"], ["--drop-wallet", "w"],
                     ["--model-cache", "cache"], ["--hf-repo", "r"], ["--hf-model-name", "m"],
                     ["--hf-repo", "r", "--create-wallet", "key.txt"]):
            with self.subTest(args=args):
                self.assertOutcome(self.run_program(args), 0)
                self.assertEqual(os.listdir(self.scratch), [])


class ProcessStart(ProgramTestCase):
    def test_closed_standard_output_discards_reports(self):
        result = self.run_program(["--version"], stdout=None, capture_output=False, stderr=subprocess.PIPE,
                                  preexec_fn=lambda: os.close(1))
        self.assertEqual((result.status, result.stderr), (0, b""))

    def test_closed_standard_input_or_error_keeps_reports_out_of_the_key_file(self):
        # A descriptor closed at start is opened on /dev/null before anything else, so
        # the key file never takes its number and nothing meant for a stream lands in it.
        cases = [  # descriptor closed, drop service's answer, status, what reaches the open streams
            (0, topped_up, 0, True),
            (2, topped_up, 0, True),
            (2, lambda request: reply(400, '{"detail":"Code already used"}'), 1, False),
        ]
        for closed, answer, status, topped in cases:
            with self.subTest(closed=closed, status=status):
                drop_service = FakeDropService(answer)
                self.addCleanup(drop_service.close)
                key_path = os.path.join(self.scratch, "node-%d-%d.key" % (closed, status))
                completed = subprocess.run(
                    [BINARY, "--create-wallet", key_path, "--drop-code", "CODE"], stdin=subprocess.DEVNULL,
                    capture_output=True, env=clean_environment(self.scratch, HTTP_PROXY=drop_service.url),
                    preexec_fn=lambda: os.close(closed), timeout=60)
                self.assertEqual(completed.returncode, status)
                report = REPORT.match(completed.stdout)
                self.assertIsNotNone(report, completed.stdout)
                after = activation_lines(report.group(1)) if topped else b"Adding tokens...\n"
                self.assertEqual(completed.stdout[report.end():], after)
                if closed != 2:
                    self.assertEqual(completed.stderr, b"")
                with open(key_path, "rb") as key_file:
                    key_text = key_file.read()
                self.assertIsNotNone(KEY_TEXT.fullmatch(key_text), key_text)  # exactly its 67 bytes
                self.assertEqual(len(drop_service.requests), 1)

    def test_closed_descriptors_are_on_dev_null_while_the_program_runs(self):
        # Read while the program waits for the drop service: by then it has opened
        # sockets and more, any of which would take a closed number left free, and a
        # line meant for that stream would go there instead.
        wallet = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"
        for closed in (0, 1, 2):
            with self.subTest(closed=closed):
                seen = []
                started = threading.Event()
                program = None

                def answer(request):
                    if started.wait(timeout=RUN_TIMEOUT):
                        try:
                            seen.append(os.readlink("/proc/%d/fd/%d" % (program.pid, closed)))
                        except OSError as error:
                            seen.append(error.strerror)
                    return topped_up(request)

                drop_service = FakeDropService(answer)
                self.addCleanup(drop_service.close)
                program = subprocess.Popen(
                    [BINARY, "--drop-code", "CODE", "--drop-wallet", wallet], cwd=self.scratch,
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    env=clean_environment(self.scratch, HTTP_PROXY=drop_service.url),
                    preexec_fn=lambda: os.close(closed))
                self.addCleanup(program.kill)
                started.set()
                stdout, stderr = program.communicate(timeout=RUN_TIMEOUT)
                self.assertEqual(seen, ["/dev/null"])
                self.assertEqual(program.returncode, 0)
                self.assertEqual(stdout, b"" if closed == 1 else activation_lines(wallet.encode()))
                self.assertEqual(stderr, b"")

    def test_vanished_pipe_reader_is_an_internal_failure(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            completed = subprocess.run([BINARY, "--help"], stdin=subprocess.DEVNULL, stdout=write_end,
                                       stderr=subprocess.PIPE, env=clean_environment(self.scratch), timeout=60)
        finally:
            os.close(write_end)
        self.assertEqual(completed.returncode, 101)
        self.assertIn(b"failed printing to stdout: Broken pipe (os error 32)\n", completed.stderr)


if __name__ == "__main__":
    unittest.main()
