# velka_npm_ci(): installs the npm packages that package-lock.json pins in
# the calling folder into its node_modules, when they are missing or the
# lockfile has changed (install scripts off: nothing is downloaded but the
# packages). Sets modules in the caller to that node_modules folder; what
# depends on the packages depends on ${modules}/.package-lock.json.
function(velka_npm_ci)
  find_program(VELKA_NPM npm REQUIRED)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  add_custom_command(
    OUTPUT ${folder}/node_modules/.package-lock.json
    COMMAND ${VELKA_NPM} ci --ignore-scripts --no-audit --no-fund --silent
    WORKING_DIRECTORY ${folder}
    DEPENDS ${folder}/package.json ${folder}/package-lock.json
    VERBATIM)
  set(modules ${folder}/node_modules PARENT_SCOPE)
endfunction()
