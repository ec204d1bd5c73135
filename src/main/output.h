#pragma once
// The one place where the program writes to its standard streams and ends the process.
// Every report and failure line of every job goes through here, so the output
// conventions hold everywhere: whole lines only, standard output written through
// at every call (nothing is ever left buffered), standard error unbuffered.

#include <string_view>

namespace rr::out {

/// Opens descriptors 0, 1 and 2 on "/dev/null" where they are closed, ignores SIGPIPE
/// and SIGXFSZ so that a vanished pipe reader or a file-size limit turns into a failed
/// write, and keeps the process's memory, which will hold secrets, out of core files
/// and away from other processes of the same user (no core dumps, no ptrace
/// attachment). A failure of any of these ends the process with status 101.
void prepare_process();

/// Writes complete lines to standard output. A failed write ends the process with
/// status 101 and "failed printing to stdout: " + the system error text.
void report(std::string_view lines);

/// Writes complete lines to standard error. Nothing is left to report a failure
/// there, so a failed write is ignored.
void complain(std::string_view lines);

/// Ends the process with `status`, after clearing the processor's vector registers,
/// which may still hold the last secret copied through them.
[[noreturn]] void exit_with(int status);

}  // namespace rr::out
