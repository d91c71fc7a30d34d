# velka_npm_ci(): installs the npm packages that package-lock.json pins in
# the calling folder into its node_modules, as the build is configured,
# unless they were installed from this very package.json and lockfile (a
# stamp in node_modules holds their hashes): a fresh build folder, or a
# copy of the tree with its node_modules, fetches nothing. Install scripts
# are off: nothing is downloaded but the packages. A change to either file,
# or node_modules removed, configures again. Sets modules in the caller to
# that node_modules folder; what depends on the packages depends on
# ${modules}/.package-lock.json.
function(velka_npm_ci)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  set(stamp ${folder}/node_modules/.velka-installed)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/package.json ${folder}/package-lock.json
                                                                 ${stamp})
  file(SHA256 ${folder}/package.json package)
  file(SHA256 ${folder}/package-lock.json lock)
  set(wanted "${package} ${lock}\n")
  set(installed "")
  if(EXISTS ${stamp})
    file(READ ${stamp} installed)
  endif()
  if(NOT installed STREQUAL wanted)
    find_program(VELKA_NPM npm REQUIRED)
    execute_process(COMMAND ${VELKA_NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
                    WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
    file(WRITE ${stamp} ${wanted})
  endif()
  set(modules ${folder}/node_modules PARENT_SCOPE)
endfunction()
