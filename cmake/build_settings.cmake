# Build settings that the program carries: each checked against the one form it may
# take when configuring, and handed to the compiler as bytes, so that no character of
# a value is ever read as C++.

# The forms, as CMake regular expressions of the whole value. A host is a DNS name, an
# IPv4 address or a bracketed IPv6 address; a port has at most five digits.
set(RR_HOST_FORM "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*|\\[[0-9A-Fa-f:.]+\\])")
set(RR_PORT_FORM "(:[1-9][0-9]?[0-9]?[0-9]?[0-9]?)?")
# The Hub: https, host and port, no path; plain http only on this machine's loopback,
# where a stand-in for the Hub serves the benchmarks and scripts/try-model-job.sh.
set(RR_HUB_ENDPOINT_FORM "^(https://${RR_HOST_FORM}|http://(127\\.0\\.0\\.1|localhost|\\[::1\\]))${RR_PORT_FORM}$")
# The drop service: http, host and port, a path of unreserved characters ending in "/".
set(RR_DROP_SERVICE_URL_FORM "^http://${RR_HOST_FORM}${RR_PORT_FORM}/([A-Za-z0-9._~%-]+/)*$")
# The package's Maintainer field: a name and a mail address, in plain ASCII.
set(RR_PACKAGE_MAINTAINER_FORM "^[A-Za-z0-9][A-Za-z0-9 .,_-]* <[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+>$")

# rr_check_setting(NAME WHAT): stops configuring unless the setting NAME has the form
# RR_<NAME>_FORM; WHAT says that form in the message.
function(rr_check_setting name what)
  if(NOT "${${name}}" MATCHES "${${name}_FORM}")
    message(FATAL_ERROR "${name} must be ${what}: ${${name}}")
  endif()
endfunction()

# rr_c_string(OUT VALUE): VALUE as a C++ string literal of hexadecimal escapes, one a
# byte ("\x68\x74..."), in OUT.
function(rr_c_string out value)
  string(HEX "${value}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()
