"""Helpers shared by the end-to-end tests: running the real binary with bounded waits."""

import os
import subprocess
import tempfile
import unittest
from dataclasses import dataclass

BINARY = os.environ["RR_BINARY"]
PROJECT_VERSION = os.environ["RR_PROJECT_VERSION"]  # project() in CMakeLists.txt
SOURCE_DIR = os.path.dirname(os.path.abspath(__file__))
RUN_TIMEOUT = 60  # seconds; no run of the program in these tests should come near it


@dataclass
class Result:
    status: int
    stdout: bytes
    stderr: bytes


def is_sanitized_build():
    """Whether the program under test carries AddressSanitizer."""
    with open(BINARY, "rb") as binary:
        return b"__asan_init" in binary.read()


def clean_environment(home, **extra):
    """A minimal environment: no styling variables, no proxies, HOME pointing at `home`."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home}
    env.update({k: v for k, v in extra.items() if v is not None})
    return env


def run(args, env=None, cwd=None, executable=BINARY, argv0=None, timeout=RUN_TIMEOUT, **popen):
    """Runs the program with `args` and returns its status and both outputs."""
    argv = [argv0 if argv0 is not None else executable] + list(args)
    popen.setdefault("capture_output", True)
    completed = subprocess.run(argv, executable=executable, env=env, cwd=cwd,
                               stdin=subprocess.DEVNULL, timeout=timeout, **popen)
    return Result(completed.returncode, completed.stdout, completed.stderr)


def refusal(command, doing):
    """None when `command` succeeds here; else why not, as a note on `doing`, for a skip."""
    try:
        probe = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)
    except FileNotFoundError:
        return f"{doing} is not possible here: {command[0]} is not installed"
    except subprocess.TimeoutExpired:
        return f"{doing} did not finish within {RUN_TIMEOUT} seconds"
    if probe.returncode != 0:
        return f"{doing} is not allowed here: " + probe.stderr.decode(errors="replace").strip()
    return None


class ProgramTestCase(unittest.TestCase):
    """A test case with its own scratch folder, used as HOME and working folder."""

    def setUp(self):
        self._scratch = tempfile.TemporaryDirectory(prefix="rr-test-")
        self.scratch = self._scratch.name
        self.addCleanup(self._scratch.cleanup)

    def run_program(self, args, env_extra=None, **kwargs):
        env = clean_environment(self.scratch, **(env_extra or {}))
        kwargs.setdefault("cwd", self.scratch)
        return run(args, env=env, **kwargs)

    def assertOutcome(self, result, status, stdout=b"", stderr=b""):
        self.assertEqual((result.status, result.stdout, result.stderr), (status, stdout, stderr))


_EC_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def _openssl(folder, *args):
    subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True, timeout=60)


def make_certificates(folder, names, ca_name="Test CA"):
    """Makes a test CA and a server certificate for `names` (host names and IP
    addresses) in `folder` with the openssl command; returns the paths of the CA
    certificate, the server certificate and its key."""
    os.makedirs(folder, exist_ok=True)
    _openssl(folder, "req", "-x509", *_EC_KEY, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=" + ca_name, "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return (os.path.join(folder, "ca.pem"), *issue_certificate(folder, names))


def issue_certificate(folder, names, stem="server"):
    """Issues a server certificate for `names` from the test CA that make_certificates
    made in `folder`; returns the paths of the certificate and its key, `stem`.pem and
    `stem`.key."""
    _openssl(folder, "req", *_EC_KEY, "-keyout", stem + ".key", "-out", stem + ".csr", "-subj", "/CN=" + names[0])
    alternative_names = ",".join(("IP:" if name[0].isdigit() else "DNS:") + name for name in names)
    with open(os.path.join(folder, stem + ".ext"), "w") as ext:
        ext.write(f"subjectAltName={alternative_names}\n"
                  "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n")
    _openssl(folder, "x509", "-req", "-in", stem + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", stem + ".pem", "-days", "2", "-extfile", stem + ".ext")
    return os.path.join(folder, stem + ".pem"), os.path.join(folder, stem + ".key")
