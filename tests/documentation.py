"""The manual page and the shell completions, checked against the binary's own help:
the page renders without warnings and names every option and value name that --help
prints; bash completes options and paths as a user would see them, and the zsh file
is valid zsh. The help itself is checked against the option table it is made from,
and the version against the project's."""

import os
import re
import subprocess
import tempfile
import unittest

from support import BINARY, PROJECT_VERSION, RUN_TIMEOUT, run

SOURCE_DIR = os.environ["RR_SOURCE_DIR"]
OPTION_TABLE = os.path.join(SOURCE_DIR, "src", "cli", "options.h")
MAN_PAGE = os.environ["RR_MAN_PAGE"]  # made by the build from doc/RovivuzoRudez.1.in
BASH_COMPLETION = os.path.join(SOURCE_DIR, "completions", "RovivuzoRudez.bash")
ZSH_COMPLETION = os.path.join(SOURCE_DIR, "completions", "_RovivuzoRudez")


def help_text(flag):
    result = run([flag], env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
    assert result.status == 0, result
    return result.stdout.decode()


def help_names():
    """The options and value names that the long help prints, in its order."""
    text = help_text("--help")
    options = re.findall(r"(?m)^\s+(?:(-[A-Za-z]), )?(--[a-z-]+)", text)
    flags = [name for pair in options for name in pair if name]
    values = re.findall(r"<([A-Z_]+)>", text)
    return flags, values


def table_names():
    """The options and value names that src/cli/options.h defines, in the order of the
    help: the value options of its table, then each built-in flag's short and long form."""
    with open(OPTION_TABLE) as header:
        text = header.read()
    rows = re.findall(r'(?m)^\s*\{"([a-z-]+)", "([A-Z_]+)",', text)
    flags = re.findall(r"(?m)^inline constexpr Flag k\w+\{'(\w)', \"([a-z-]+)\"", text)
    return (["--" + name for name, _ in rows] + [form for short, long in flags for form in ("-" + short, "--" + long)],
            [value for _, value in rows])


def render_man_page():
    """The page as man shows it at 80 columns, and what man and groff warned about."""
    completed = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", MAN_PAGE], capture_output=True,
                               env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "MANWIDTH": "80",
                                    "LC_ALL": "C.UTF-8", "MAN_DISABLE_SECCOMP": "1"},
                               stdin=subprocess.DEVNULL, timeout=RUN_TIMEOUT)
    return completed.returncode, completed.stdout.decode(), completed.stderr.decode()


def section(text, heading):
    """The body of one section of the rendered page."""
    match = re.search(rf"(?ms)^{heading}\n(.*?)(?=^[A-Z][A-Z ]+\n|\Z)", text)
    assert match, f"no {heading} section"
    return match.group(1)


class ManPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        status, text, warnings = render_man_page()
        self.assertEqual((status, warnings), (0, ""))
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
                        "EXAMPLES", "SECURITY"):
            with self.subTest(heading):
                self.assertRegex(text, rf"(?m)^{heading}$")

    def test_options_section_names_every_option_and_value_name_of_the_help(self):
        flags, values = help_names()
        self.assertEqual((flags, values), table_names())
        options = section(render_man_page()[1], "OPTIONS")
        for name in flags + values:
            with self.subTest(name):
                self.assertRegex(options, rf"(?<![\w-]){re.escape(name)}(?![\w-])")

    def test_program_has_the_projects_version(self):
        self.assertEqual(help_text("--version"), f"RovivuzoRudez {PROJECT_VERSION}\n")

    def test_version_is_the_programs(self):
        version = help_text("--version").strip()  # "RovivuzoRudez <version>"
        with open(MAN_PAGE) as page:
            title = next(line for line in page if line.startswith(".TH "))
        self.assertIn(f'"{version}"', title)

    def test_environment_section_names_every_variable_the_program_reads(self):
        environment = section(render_man_page()[1], "ENVIRONMENT")
        for variable in ("HOME", "ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                         "NO_PROXY", "no_proxy", "REQUEST_METHOD", "NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM",
                         "CI", "SSL_CERT_FILE", "SSL_CERT_DIR", "SSLKEYLOGFILE"):
            with self.subTest(variable):
                self.assertRegex(environment, rf"(?<![\w-]){variable}(?![\w-])")


def typed_versions(text):
    """Each version that `text` names as the program's, the package's or the Hub
    client's: "RovivuzoRudez X.Y.Z", "rovivuzorudez_X.Y.Z", "rr-hub-client/X.Y.Z"."""
    return re.findall(r"(?:RovivuzoRudez |rovivuzorudez_|rr-hub-client/)(\d+\.\d+\.\d+)", text)


class Version(unittest.TestCase):
    """The version is typed once, in project() of CMakeLists.txt; a bump that leaves a
    document behind fails here with the document's name."""

    def test_changelog_begins_with_the_projects_version(self):
        with open(os.path.join(SOURCE_DIR, "doc", "changelog")) as changelog:
            first = changelog.readline()
        self.assertTrue(first.startswith(f"rovivuzorudez ({PROJECT_VERSION}) "),
                        f"doc/changelog: its first entry, {first.strip()!r}, is not of {PROJECT_VERSION}")

    def test_no_document_names_another_version(self):
        for folder, subfolders, files in os.walk(SOURCE_DIR):
            subfolders[:] = sorted(name for name in subfolders
                                   if not name.startswith((".", "build")) and name != "node_modules")
            for name in sorted(files):
                path = os.path.join(folder, name)
                document = os.path.relpath(path, SOURCE_DIR)
                if document == os.path.join("doc", "changelog") or os.path.getsize(path) > 1 << 20:
                    continue  # the changelog names every earlier version
                with open(path, "rb") as opened:
                    text = opened.read().decode(errors="replace")
                with self.subTest(document):
                    self.assertEqual([version for version in typed_versions(text) if version != PROJECT_VERSION], [],
                                     f"{document} names a version other than {PROJECT_VERSION}")


class BashCompletion(unittest.TestCase):
    """The completion function run by a real bash on a command line, as readline
    would call it: COMP_WORDS split at bash's word breaks ("=" among them)."""

    def setUp(self):
        self._scratch = tempfile.TemporaryDirectory(prefix="rr-completion-")
        self.addCleanup(self._scratch.cleanup)
        self.scratch = self._scratch.name
        for folder in ("models", "notes", "nodes dir", "two\nline dir"):
            os.mkdir(os.path.join(self.scratch, folder))
        for name in ("node.key", "readme.txt", "two\nlines.key"):
            open(os.path.join(self.scratch, name), "w").close()

    def complete(self, *words):
        """Completes the last of `words` after "RovivuzoRudez"; returns the candidates
        and the display options that the function asked for."""
        driver = r'''
set -u
source "$1"
shift
function_name=$(complete -p RovivuzoRudez | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
compopt() { printf 'compopt %s\n' "$*" >&2; }
COMP_WORDS=(RovivuzoRudez "$@")
COMP_CWORD=$#
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
"$function_name" RovivuzoRudez "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\0' "${COMPREPLY[@]}"
'''
        completed = subprocess.run(["bash", "--norc", "--noprofile", "-c", driver, "bash", BASH_COMPLETION, *words],
                                   cwd=self.scratch, capture_output=True, stdin=subprocess.DEVNULL,
                                   timeout=RUN_TIMEOUT,
                                   env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.scratch})
        self.assertEqual(completed.returncode, 0, completed.stderr)
        candidates = sorted(word for word in completed.stdout.decode().split("\0") if word)
        return candidates, completed.stderr.decode()

    def test_options(self):
        flags, _ = help_names()
        long_options = sorted(name for name in flags if name.startswith("--"))
        cases = [
            (["-"], sorted(flags)),
            (["--"], long_options),
            (["--cr"], ["--create-wallet"]),
            (["--hf-"], ["--hf-model-name", "--hf-repo"]),
            (["--drop-code", "X", "--drop-"], ["--drop-wallet"]),  # each option once
            (["--phrase=", "", "--ver"], ["--version"]),
            (["--bogus"], []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words)[0], expected)

    def test_values(self):
        cases = [
            (["--create-wallet", "no"], ["node.key", "nodes dir", "notes"], "-o filenames"),
            (["--create-wallet", "=", "re"], ["readme.txt"], "-o filenames"),
            (["--create-wallet", ""], ["models", "node.key", "nodes dir", "notes", "readme.txt", "two\nline dir",
                                       "two\nlines.key"], "-o filenames"),
            (["--create-wallet", "two"], ["two\nline dir", "two\nlines.key"], "-o filenames"),  # one each
            (["--create-wallet", "two\nlines"], ["two\nlines.key"], "-o filenames"),
            (["--create-wallet", "~/no"], ["~/node.key", "~/nodes dir", "~/notes"], "-o filenames"),
            (["--create-wallet", "no*"], [], "-o filenames"),  # typed characters are no pattern
            (["--model-cache", ""], ["models", "nodes dir", "notes", "two\nline dir"], "-o filenames"),
            (["--model-cache", "no"], ["nodes dir", "notes"], "-o filenames"),
            (["--model-cache", "="], ["models", "nodes dir", "notes", "two\nline dir"], "-o filenames"),
            (["--model-cache", "two"], ["two\nline dir"], "-o filenames"),
            (["--phrase", ""], [], ""),
            (["--phrase", "te"], [], ""),
            (["--phrase", "=", "te"], [], ""),
            (["--hf-repo", ""], [], ""),
            (["--drop-wallet", "0x"], [], ""),
        ]
        for words, expected, display in cases:
            with self.subTest(words=words):
                candidates, requested = self.complete(*words)
                self.assertEqual(candidates, expected)
                self.assertEqual(requested.strip(), f"compopt {display}" if display else "")


class ZshCompletion(unittest.TestCase):
    def test_is_valid_zsh_naming_every_option(self):
        completed = subprocess.run(["zsh", "-n", ZSH_COMPLETION], capture_output=True, stdin=subprocess.DEVNULL,
                                   timeout=RUN_TIMEOUT)
        self.assertEqual((completed.returncode, completed.stderr), (0, b""))
        with open(ZSH_COMPLETION) as completion:
            text = completion.read()
        self.assertTrue(text.startswith("#compdef RovivuzoRudez\n"))
        for name in help_names()[0]:
            with self.subTest(name):
                self.assertIn(name, text)

