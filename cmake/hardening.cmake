# The hardening Debian builds its packages with (dpkg-buildflags, hardening=+all):
# stack protector, fortified libc calls, format checks, PIE, full RELRO with
# immediate binding. Sanitizer and fuzzer builds bring their own instrumentation,
# which _FORTIFY_SOURCE gets in the way of, so they go without.
option(QUORVEL_HARDENING "Build with Debian's hardening flags" ON)

if(QUORVEL_HARDENING AND NOT QUORVEL_SANITIZE AND NOT QUORVEL_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
    -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options(-fcf-protection)
  endif()
  # glibc only fortifies optimised code and warns about the define otherwise.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
