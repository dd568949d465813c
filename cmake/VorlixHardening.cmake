# SPDX-License-Identifier: MIT
# The hardening Debian expects of packaged binaries, for release-like builds
# only: Debug builds stay plain for the debugger, and _FORTIFY_SOURCE is left
# out of sanitizer builds because its checked wrappers hide calls from the
# sanitizers' interceptors.
set(_vorlix_release "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
if(NOT VORLIX_SANITIZE)
  # -U first: some compilers predefine it, and a differing -D is a warning.
  add_compile_options("$<${_vorlix_release}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
# Qt's own -fPIC comes later on the command line and wins for Qt code, as Qt
# built with reduced relocations requires; either way the link makes a PIE.
add_compile_options("$<${_vorlix_release}:-fstack-protector-strong;-fPIE>")
add_link_options("$<${_vorlix_release}:-Wl,-z,relro,-z,now>"
                 "$<$<AND:${_vorlix_release},$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-pie>")
unset(_vorlix_release)
