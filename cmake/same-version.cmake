# Fails unless each file that states the version states VERSION, the
# project's (CMakeLists.txt holds it): the manual page's title line, the
# Debian changelog's top entry and the page's package.json.
#   cmake -DVERSION=x.y.z -DSOURCE=source-folder -P same-version.cmake
function(check file pattern)
  file(READ ${SOURCE}/${file} text)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${file}: no version where it states it")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${file} states version ${CMAKE_MATCH_1}, CMakeLists.txt ${VERSION}")
  endif()
endfunction()
check(packaging/velka.6 "\\.TH VELKA 6 [^ ]+ \"velka ([^\"]+)\"")
check(packaging/changelog "^velka \\(([^)]+)\\)")
check(web/package.json "\n  \"version\": \"([^\"]+)\"")
message(STATUS "every file states version ${VERSION}")
