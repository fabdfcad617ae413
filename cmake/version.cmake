# The package version: the program's version plus a build number that grows with
# every commit (the commit count), so that a newer build upgrades an installed one.
# The window keeps showing the plain program version.
#
# Sets QUORVEL_PACKAGE_VERSION, QUORVEL_BUILD_DATE (RFC 2822, the commit's date)
# and QUORVEL_BUILD_ORIGIN (for the changelog), and writes quorvel_version.h.

set(QUORVEL_BUILD_NUMBER "" CACHE STRING
  "Build number after the '+' of the package version; empty: the commit count")

set(_count "")
set(_date "")
set(_commit "")
find_package(Git QUIET)
if(GIT_EXECUTABLE AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE _count
    RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    set(_count "")
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%aD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE _date
    RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    set(_date "")
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE _commit
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # A commit changes HEAD or the branch it points at: configure again then, so
  # the number never lags behind the checkout.
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --symbolic-full-name HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE _branch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(_name HEAD ${_branch} packed-refs)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --path-format=absolute --git-path ${_name}
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE _path
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_path AND EXISTS "${_path}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_path}")
    endif()
  endforeach()
endif()

if(NOT QUORVEL_BUILD_NUMBER STREQUAL "")
  set(_number "${QUORVEL_BUILD_NUMBER}")
elseif(NOT _count STREQUAL "")
  set(_number "${_count}")
else()
  # A source tree without its history (an export, a tarball): the lowest number,
  # so that any build from a checkout replaces it.
  set(_number 0)
  message(STATUS "Not a git checkout: build number 0 (set QUORVEL_BUILD_NUMBER to choose one)")
endif()
if(NOT _number MATCHES "^[0-9]+$")
  message(FATAL_ERROR "QUORVEL_BUILD_NUMBER must be a number, not '${_number}'")
endif()
if(_date STREQUAL "")
  # Fixed, so that a build without history stays reproducible.
  set(_date "Sat, 12 Dec 2026 12:00:00 +0000")
endif()

set(QUORVEL_PACKAGE_VERSION "${PROJECT_VERSION}+${_number}")
set(QUORVEL_BUILD_DATE "${_date}")
if(_commit)
  set(QUORVEL_BUILD_ORIGIN "commit ${_commit}")
else()
  set(QUORVEL_BUILD_ORIGIN "a source tree without git history")
endif()
message(STATUS "Package version ${QUORVEL_PACKAGE_VERSION}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvel_version.h.in
  ${CMAKE_BINARY_DIR}/generated/quorvel_version.h @ONLY)
# Programs that print the full version include "quorvel_version.h".
add_library(quorvel_version INTERFACE)
target_include_directories(quorvel_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
