# iu_require_or_skip(<reason>): a leg of the build that cannot be set up
# (a missing tool or library). With CI set in the environment it stops the
# configure step, so that CI never passes by skipping; elsewhere it warns and
# the leg is left out.
function(iu_require_or_skip reason)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
    message(FATAL_ERROR "${reason} (CI is set: every leg must run)")
  endif()
  message(WARNING "${reason}: skipped")
endfunction()
