# The browser edition: the site in ${CMAKE_BINARY_DIR}/web/, made by the
# target vballs_web from web/ (the page), the engine's files from npm (installed
# by `npm ci` from web/package-lock.json into the build directory, so that
# builds side by side never share a node_modules), VBALLS.COM and the demo
# game. Needs node and npm, and VBALLS.COM (cmake/dos_build.cmake). Sets
# VBALLS_WEB_DIR (empty when the site is not built) and VBALLS_WEB_MODULES.
option(VBALLS_WEB "Build the browser edition (needs node, npm and VBALLS.COM)" ON)
set(VBALLS_WEB_DIR "")
set(VBALLS_WEB_SKIPPED "")
if(NOT VBALLS_WEB)
  set(VBALLS_WEB_SKIPPED "the browser edition is switched off (VBALLS_WEB=OFF)")
  return()
endif()

find_program(VBALLS_NODE NAMES node nodejs)
find_program(VBALLS_NPM npm)
if(NOT VBALLS_NODE OR NOT VBALLS_NPM)
  set(VBALLS_WEB_SKIPPED "node and npm are not found (tools/install-deps.sh installs them)")
elseif(NOT VBALLS_DOS_COM)
  set(VBALLS_WEB_SKIPPED "VBALLS.COM is not built (${VBALLS_DOS_SKIPPED})")
endif()
if(VBALLS_WEB_SKIPPED)
  message(STATUS "The browser edition is not built: ${VBALLS_WEB_SKIPPED}")
  return()
endif()

set(web_source ${PROJECT_SOURCE_DIR}/web)
set(VBALLS_WEB_MODULES ${CMAKE_BINARY_DIR}/web-npm)
set(VBALLS_WEB_DIR ${CMAKE_BINARY_DIR}/web)

add_custom_command(
  OUTPUT ${VBALLS_WEB_MODULES}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VBALLS_WEB_MODULES}
  COMMAND ${CMAKE_COMMAND} -E copy ${web_source}/package.json ${web_source}/package-lock.json
          ${VBALLS_WEB_MODULES}/
  COMMAND ${VBALLS_NPM} ci --prefix ${VBALLS_WEB_MODULES} --no-audit --no-fund --loglevel=error
  DEPENDS ${web_source}/package.json ${web_source}/package-lock.json
  COMMENT "Installing the browser edition's npm packages (npm ci)"
  VERBATIM)

file(GLOB web_page_sources CONFIGURE_DEPENDS ${web_source}/*.html ${web_source}/*.css
     ${web_source}/src/*.js ${web_source}/engine/*.js ${web_source}/native/* ${web_source}/app/*)
add_custom_command(
  OUTPUT ${VBALLS_WEB_DIR}/index.html ${VBALLS_WEB_DIR}/site.json
  COMMAND ${VBALLS_NODE} ${web_source}/build.mjs ${VBALLS_WEB_DIR} ${VBALLS_DOS_COM}
          ${CMAKE_BINARY_DIR}/demo-game ${VBALLS_WEB_MODULES}/node_modules ${VBALLS_WASM_MODULE}
  DEPENDS ${web_source}/build.mjs ${web_page_sources} ${VBALLS_WASM_MODULE}
          ${VBALLS_WEB_MODULES}/node_modules/.package-lock.json ${VBALLS_DOS_COM}
          ${CMAKE_BINARY_DIR}/demo-game/vortano.exe
  COMMENT "Laying out the browser edition in ${VBALLS_WEB_DIR}"
  VERBATIM)
add_custom_target(vballs_web ALL DEPENDS ${VBALLS_WEB_DIR}/index.html)
add_dependencies(vballs_web vballs_dos demo_game)
if(VBALLS_WASM_MODULE)
  add_dependencies(vballs_web vballs_wasm)
endif()
