"""Runs a program under strace and reads back every byte that it handed to the kernel
for output, with the place each byte went: standard output, standard error, a socket,
a file (by its path) or something else.

strace is run with -f (threads too), -yy (each descriptor with what it refers to),
-xx (every byte of a string as \\xHH) and -s large enough that no buffer is cut."""

import re
import unittest
from dataclasses import dataclass

from support import refusal

# Calls whose bytes strace shows: every one of them is read back.
DATA_CALLS = ("write", "writev", "pwrite64", "pwritev", "pwritev2", "sendto", "sendmsg", "sendmmsg")
# Calls that open files: where the program may write through a mapping, not only a call.
OPEN_CALLS = ("open", "openat", "openat2", "creat")
# Calls that put a file in another's place, that give a file a name, and that flush a
# file to its device.
RENAME_CALLS = ("rename", "renameat", "renameat2")
LINK_CALLS = ("link", "linkat")
SYNC_CALLS = ("fsync", "fdatasync")
# Calls that make a folder.
MKDIR_CALLS = ("mkdir", "mkdirat")
# Calls that move bytes which strace does not show. A traced run must make none of them,
# or the trace would not account for everything that left the process.
HIDDEN_DATA_CALLS = ("sendfile", "splice", "tee", "vmsplice", "copy_file_range",
                     "process_vm_writev", "io_uring_setup")
MAX_STRING = 1_000_000
# LeakSanitizer cannot work while strace traces the process, and would fail a run of a
# sanitized build at its exit; the variable means nothing to other builds.
UNTRACEABLE_CHECKS_OFF = {"ASAN_OPTIONS": "detect_leaks=0"}

STDOUT = "stdout"
STDERR = "stderr"
SOCKET = "socket"
FILE = "file:"  # followed by the path


@dataclass
class Output:
    """One call that handed bytes to the kernel."""
    index: int  # the call's position among all calls of the trace
    call: str
    place: str  # STDOUT, STDERR, SOCKET, FILE + path, or "other:" + what strace says (a pipe, ...)
    attempted: bytes  # every byte passed to the call
    written: bytes  # the bytes that the call reports as taken (empty when it failed)
    result: str


@dataclass
class Open:
    index: int
    call: str
    path: bytes
    writable: bool  # opened for writing, creating or truncating
    result: str
    flags: str  # the arguments after the path as strace shows them, e.g. "O_WRONLY|O_CREAT|O_EXCL, 0600"
    place: str  # the place of the descriptor opened, as for Output ("" when the call failed)
    resolved: bytes = None  # the path resolved against the folder descriptor it was passed with


@dataclass
class PathPair:
    """A call that names two paths: a rename, or a link that gives a file a second name."""
    index: int
    old: bytes  # the paths as given (relative ones to the folder descriptors)
    new: bytes
    result: str
    old_resolved: bytes = None  # resolved against the folder descriptors
    new_resolved: bytes = None


@dataclass
class Sync:
    index: int
    call: str
    place: str  # as for Output
    result: str


@dataclass
class MadeFolder:
    index: int
    path: bytes  # as given (a relative one to the folder descriptor)
    result: str
    resolved: bytes = None  # resolved against the folder descriptor


@dataclass
class Trace:
    outputs: list
    opens: list
    hidden: list  # names of the calls of HIDDEN_DATA_CALLS that were made
    renames: list
    syncs: list
    links: list
    made_folders: list

    def written_to(self, place):
        return b"".join(output.written for output in self.outputs if output.place == place)

    def places(self):
        return {output.place for output in self.outputs}

    def files(self):
        """The paths of the files written to."""
        return {place[len(FILE):] for place in self.places() if place.startswith(FILE)}

    def places_of(self, pattern):
        """Every place where `pattern` was offered to the kernel, in one call or across
        the calls to that place."""
        return {place for place in self.places()
                if pattern in b"".join(output.attempted for output in self.outputs if output.place == place)}

    def file_events(self):
        """The successful file calls, in order, as tuples: ("open", path) for an open for
        writing, ("write", path), ("fsync", path), ("fdatasync", path), ("link", old path,
        new path), ("rename", old path, new path) and ("mkdir", path). The paths of opens,
        links, renames and made folders are as passed, relative ones resolved against the folder descriptor passed with
        them; those of descriptors as strace resolves them (a descriptor that is no file
        gives its place; one of a file without a name, "<folder>/#<inode>")."""
        def succeeded(call):
            return not call.result.startswith("-1")

        def path(place):
            return place[len(FILE):] if place.startswith(FILE) else place

        def text(path_bytes):
            return path_bytes.decode(errors="surrogateescape")

        events = [(entry.index, ("open", text(entry.resolved or entry.path))) for entry in self.opens
                  if entry.writable and succeeded(entry)]
        events += [(output.index, ("write", path(output.place))) for output in self.outputs
                   if output.call == "write" and succeeded(output)]
        events += [(sync.index, (sync.call, path(sync.place))) for sync in self.syncs if succeeded(sync)]
        events += [(call.index, (kind, text(call.old_resolved or call.old), text(call.new_resolved or call.new)))
                   for kind, calls in (("rename", self.renames), ("link", self.links))
                   for call in calls if succeeded(call)]
        events += [(made.index, ("mkdir", text(made.resolved or made.path))) for made in self.made_folders
                   if succeeded(made)]
        return [event for _, event in sorted(events)]


def unavailable_reason():
    """Why strace cannot trace here, or None when it can."""
    return refusal(["strace", "-qq", "-o", "/dev/null", "-e", "trace=write", "true"], "tracing with strace")


class TracedTestCase(unittest.TestCase):
    """The base of test classes whose cases run the program under strace: the whole
    class is skipped, with the reason, where strace cannot trace. Put it before the
    class that gives the cases their fixture."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        reason = unavailable_reason()
        if reason:
            raise unittest.SkipTest(reason)


def strace_command(trace_path,
                   calls=DATA_CALLS + OPEN_CALLS + HIDDEN_DATA_CALLS + RENAME_CALLS + LINK_CALLS + SYNC_CALLS):
    return ["strace", "-f", "-qq", "-yy", "-xx", "-s", str(MAX_STRING),
            "-e", "trace=" + ",".join(calls), "-o", trace_path, "--"]


_LINE = re.compile(r"(\d+) +(.*)")
_UNFINISHED = " <unfinished ...>"
_RESUMED = re.compile(r"<\.\.\. (\w+) resumed>(.*)")
_CALL = re.compile(r"(\w+)\((.*)\) += (.*)")
# A descriptor as -yy shows it: the number and, in angle brackets, what it refers to
# (socket endpoints come in square brackets, which may hold "->").
_DESCRIPTOR = re.compile(r"(-?\d+|AT_FDCWD)<((?:[^<>\[\]]|\[[^\]]*\])*)>")
_STRING = re.compile(r'"((?:\\x[0-9a-f]{2})*)"(\.\.\.)?')
_HEX_ESCAPE = re.compile(r"\\x([0-9a-f]{2})")
_WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")
_SOCKET_KINDS = (b"TCP", b"UDP", b"UNIX", b"NETLINK", b"socket:")  # TCPv6 and UDPv6 included


def _unescape(text):
    """The bytes of a text in which -xx wrote bytes as \\xHH; other characters stand for themselves."""
    out = bytearray()
    position = 0
    for escape in _HEX_ESCAPE.finditer(text):
        out += text[position:escape.start()].encode()
        out.append(int(escape.group(1), 16))
        position = escape.end()
    out += text[position:].encode()
    return bytes(out)


def _place(fd, described):
    if fd == "1":
        return STDOUT
    if fd == "2":
        return STDERR
    target = _unescape(described)
    if target.startswith(_SOCKET_KINDS):
        return SOCKET
    if target.startswith(b"/"):
        return FILE + target.decode(errors="surrogateescape")
    return "other:" + target.decode(errors="surrogateescape")


def _strings(arguments, call):
    strings = []
    for match in _STRING.finditer(arguments):
        if match.group(2):
            raise ValueError("strace cut a buffer short in a call of " + call)
        strings.append(_unescape(match.group(1)))
    return strings


def _calls(lines):
    """Each completed call as (name, arguments, result), with the halves of calls that
    another thread interrupted joined again."""
    pending = {}
    for line in lines:
        match = _LINE.fullmatch(line.rstrip("\n"))
        if not match:
            raise ValueError("unexpected strace line: " + line[:200])
        thread, rest = match.groups()
        if rest.startswith(("+++", "---")):
            continue  # exits and signals
        if rest.endswith(_UNFINISHED):
            pending[thread] = rest[:-len(_UNFINISHED)]
            continue
        resumed = _RESUMED.match(rest)
        if resumed:
            rest = pending.pop(thread) + resumed.group(2)
        call = _CALL.fullmatch(rest)
        if not call:
            raise ValueError("unexpected strace line: " + line[:200])
        yield call.groups()


def _descriptor(arguments, name):
    descriptor = _DESCRIPTOR.match(arguments)
    if not descriptor:
        raise ValueError("no descriptor in " + name + "(" + arguments[:200])
    return descriptor


def _resolved(path, folder):
    """`path` resolved against `folder`, a descriptor as -yy shows it (a match of
    _DESCRIPTOR), when it is relative and the folder is known; otherwise None."""
    if path.startswith(b"/") or folder is None:
        return None
    place = _unescape(folder.group(2))
    return place.rstrip(b"/") + b"/" + path if place.startswith(b"/") else None


def _resolved_strings(arguments, call):
    """Each string argument resolved against the folder descriptor passed just before it
    (None where there is none, as for AT_FDCWD, or the path is absolute)."""
    resolved, start = [], 0
    for match in _STRING.finditer(arguments):
        # Strings are all \xHH escapes, so a descriptor between two of them is an argument.
        folders = list(_DESCRIPTOR.finditer(arguments[start:match.start()]))
        resolved.append(_resolved(_unescape(match.group(1)), folders[-1] if folders else None))
        start = match.end()
    return resolved


def parse(lines):
    outputs, opens, hidden, renames, syncs, links, made_folders = [], [], [], [], [], [], []
    for index, (name, arguments, result) in enumerate(_calls(lines)):
        if name in HIDDEN_DATA_CALLS:
            hidden.append(name)
        elif name in OPEN_CALLS:
            path = _STRING.search(arguments)
            flags = arguments[path.end():]
            writable = name == "creat" or bool(_WRITE_FLAGS.search(flags))
            opened = _DESCRIPTOR.match(result)
            place = _place(*opened.groups()) if opened else ""
            opens.append(Open(index, name, _unescape(path.group(1)), writable, result, flags.strip(", "), place,
                              _resolved_strings(arguments, name)[0]))
        elif name in RENAME_CALLS + LINK_CALLS:
            old, new = _strings(arguments, name)[:2]
            old_resolved, new_resolved = _resolved_strings(arguments, name)[:2]
            calls = renames if name in RENAME_CALLS else links
            calls.append(PathPair(index, old, new, result, old_resolved, new_resolved))
        elif name in MKDIR_CALLS:
            made_folders.append(MadeFolder(index, _strings(arguments, name)[0], result,
                                           _resolved_strings(arguments, name)[0]))
        elif name in SYNC_CALLS:
            syncs.append(Sync(index, name, _place(*_descriptor(arguments, name).groups()), result))
        elif name in DATA_CALLS:
            descriptor = _descriptor(arguments, name)
            attempted = b"".join(_strings(arguments[descriptor.end():], name))
            taken = re.match(r"-?\d+", result)
            count = int(taken.group()) if taken else -1
            if name == "sendmmsg":  # counts messages, not bytes
                written = attempted if count > 0 else b""
            else:
                written = attempted[:count] if count >= 0 else b""
            outputs.append(Output(index, name, _place(*descriptor.groups()), attempted, written, result))
    return Trace(outputs, opens, hidden, renames, syncs, links, made_folders)


def read_trace(trace_path):
    with open(trace_path, encoding="ascii", errors="strict") as trace_file:
        return parse(trace_file)
