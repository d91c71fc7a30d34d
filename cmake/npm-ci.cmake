# velka_npm_ci(): installs the npm packages that package-lock.json pins in
# the calling folder into its node_modules, as the build is configured,
# when they are missing or older than package.json or the lockfile (install
# scripts off: nothing is downloaded but the packages). Packages already
# there are kept: a fresh build folder, a copy of the tree with its
# node_modules, fetches nothing. A change to either file configures again.
# Sets modules in the caller to that node_modules folder; what depends on
# the packages depends on ${modules}/.package-lock.json.
function(velka_npm_ci)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  set(installed ${folder}/node_modules/.package-lock.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/package.json ${folder}/package-lock.json)
  if(NOT EXISTS ${installed} OR ${folder}/package.json IS_NEWER_THAN ${installed} OR ${folder}/package-lock.json
                                                                                     IS_NEWER_THAN ${installed})
    find_program(VELKA_NPM npm REQUIRED)
    execute_process(COMMAND ${VELKA_NPM} ci --ignore-scripts --no-audit --no-fund --silent WORKING_DIRECTORY ${folder}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(modules ${folder}/node_modules PARENT_SCOPE)
endfunction()
