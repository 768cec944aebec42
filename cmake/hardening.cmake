# The hardening a distribution builds with by default, for builds whose caller
# gives no compiler or linker flags of its own (a packager's flags, from
# dpkg-buildflags for example, are taken as they are).  Sanitizer builds keep
# their own instrumentation instead.
if(PELKOR_SANITIZE OR NOT "${CMAKE_CXX_FLAGS}${CMAKE_EXE_LINKER_FLAGS}" STREQUAL "")
  return()
endif()
add_compile_options(-fstack-protector-strong -fstack-clash-protection)
# Fortified functions need an optimised build; a Debug build would only warn.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  add_compile_options(-fcf-protection)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
