# The web bundle: the same game and GL renderer, built with Emscripten for a browser (WebGL 1).
# Included from CMakeLists.txt when the toolchain is Emscripten (`cmake --preset web`). Everything the
# page needs lands in ${CMAKE_BINARY_DIR}/bundle: index.html, the .js and .wasm, assets/ and config/.
# The web tests' drawing probe gets a page of its own in ${CMAKE_BINARY_DIR}/probe.

set(ZOZI_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)

# nlohmann-json is header-only: take Debian's headers without putting all of /usr/include (the build
# machine's C library) on the browser build's include path.
find_path(ZOZI_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZOZI_NLOHMANN_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
endif()
set(ZOZI_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${ZOZI_WEB_INCLUDE})
file(CREATE_LINK ${ZOZI_NLOHMANN_DIR}/nlohmann ${ZOZI_WEB_INCLUDE}/nlohmann SYMBOLIC)

# Exceptions stay on: the platform code reports construction failures by throwing.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -fexceptions)
add_link_options(-fexceptions)

# The platform, one library per folder (platform/platform.cmake), with the browser's backend: the
# web runtime, which also draws with Canvas 2D where the desktop uses Cairo and librsvg. The desktop
# and headless runtimes and platform/draw/cairo stay out.
set(ZOZI_DRAW_BACKEND zozi_web)
set(ZOZI_JSON "")
include(platform/platform.cmake)
target_include_directories(zozi_draw PUBLIC ${ZOZI_WEB_INCLUDE})

zozi_folder_library(zozi_web platform/web)
target_link_libraries(zozi_web PUBLIC zozi_common zozi_draw PRIVATE zozi_display_gl)

file(GLOB_RECURSE ZOZI_GAME_SOURCES CONFIGURE_DEPENDS Zozi.cpp MainData/*.cpp MobileData/*.cpp)

# The world's state and rules, the same sources as the desktop's (world/CMakeLists.txt).
add_subdirectory(world)

# The arena's protocol (the standard library only); its WebSocket transport is the desktop's.
file(GLOB ZOZI_NET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/net/*.cpp)
add_library(zozi_net STATIC ${ZOZI_NET_SOURCES})
target_include_directories(zozi_net PUBLIC ${CMAKE_SOURCE_DIR})
# The page's sockets end by the protocol's rule and limits (net/Ending.h, net/Limits.h).
target_link_libraries(zozi_web PRIVATE zozi_net)

add_library(zozi_game STATIC ${ZOZI_GAME_SOURCES})
target_include_directories(zozi_game PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zozi_game PUBLIC zozi_world zozi_runtime zozi_common zozi_net)

set(ZOZI_WEB_LINK_OPTIONS
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
  -sFORCE_FILESYSTEM=1
  # Emscripten's WebSocket API (platform/web/WebSockets.cpp), with the constructor its script calls.
  -lwebsocket.js -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=emscripten_websocket_new
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/platform/web/shell/runtime.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/platform/web/shell/draw.js")
set(ZOZI_WEB_PRE_JS ${CMAKE_SOURCE_DIR}/platform/web/shell/runtime.js ${CMAKE_SOURCE_DIR}/platform/web/shell/draw.js)

add_executable(wrenlow-snake app/WebMain.cpp app/GameState.cpp)
target_link_libraries(wrenlow-snake PRIVATE zozi_game zozi_web)

# The drawing probe of the web tests: Canvas, text, pictures and the GL path without the game.
add_executable(draw-probe platform/web/probe/DrawProbe.cpp)
target_link_libraries(draw-probe PRIVATE zozi_web)

# The sockets probe of the web tests: the page's WebSockets, driven by the test through ccall.
add_executable(socket-probe platform/web/probe/SocketProbe.cpp)
target_link_libraries(socket-probe PRIVATE zozi_web)

set(ZOZI_PROBE_DIR ${CMAKE_BINARY_DIR}/probe)
set_target_properties(wrenlow-snake PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZOZI_BUNDLE_DIR})
set_target_properties(draw-probe socket-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZOZI_PROBE_DIR})
foreach(t wrenlow-snake draw-probe socket-probe)
  set_property(TARGET ${t} APPEND PROPERTY LINK_DEPENDS ${ZOZI_WEB_PRE_JS})
  target_link_options(${t} PRIVATE ${ZOZI_WEB_LINK_OPTIONS})
endforeach()
target_link_options(socket-probe PRIVATE -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency,ccall)

# The page lists the files it fetches before the game starts: every picture and shipped setting.
file(GLOB ZOZI_WEB_ASSETS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} assets/*.svg config/*.json)
set(ZOZI_WEB_FILES "")
foreach(f ${ZOZI_WEB_ASSETS})
  string(APPEND ZOZI_WEB_FILES "\"${f}\", ")
endforeach()
set(ZOZI_WEB_SCRIPT wrenlow-snake.js)
# The game's page is an installable app with an offline copy; the probes' pages are not.
set(ZOZI_WEB_APP true)
# Its manifest and icons are put in the head by the page once it runs the game (index.html): a page
# that hands over to a new build fetches nothing through the old build's worker meanwhile.
set(ZOZI_WEB_APP_HEAD [=[<link rel="icon" href="data:," id="zozi-no-icon">
<template id="zozi-app-head">
<link rel="manifest" href="manifest.webmanifest">
<link rel="icon" type="image/png" sizes="192x192" href="icons/icon-192.png">
<link rel="apple-touch-icon" href="icons/icon-180.png">
</template>]=])
configure_file(platform/web/shell/index.html ${ZOZI_BUNDLE_DIR}/index.html @ONLY)
set(ZOZI_WEB_APP false)
set(ZOZI_WEB_APP_HEAD [=[<link rel="icon" href="data:,">]=])
set(ZOZI_WEB_SCRIPT draw-probe.js)
configure_file(platform/web/shell/index.html ${ZOZI_PROBE_DIR}/index.html @ONLY)
set(ZOZI_WEB_SCRIPT socket-probe.js)
configure_file(platform/web/shell/index.html ${ZOZI_PROBE_DIR}/sockets.html @ONLY)
foreach(t wrenlow-snake draw-probe socket-probe)
  add_custom_command(TARGET ${t} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets $<TARGET_FILE_DIR:${t}>/assets
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/config $<TARGET_FILE_DIR:${t}>/config)
endforeach()

# Installing the page: the manifest and its icons, drawn from the desktop's icon (packaging/) at the
# sizes browsers ask for; the maskable one has the picture inside the safe circle on the tile's colour.
find_program(ZOZI_RSVG_CONVERT rsvg-convert NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZOZI_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found (Debian package librsvg2-bin)")
endif()
set(ZOZI_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/wrenlow-snake.svg)
set(ZOZI_ICON_DIR ${ZOZI_BUNDLE_DIR}/icons)
set(ZOZI_ICONS ${ZOZI_ICON_DIR}/icon-192.png ${ZOZI_ICON_DIR}/icon-512.png ${ZOZI_ICON_DIR}/icon-180.png
               ${ZOZI_ICON_DIR}/maskable-512.png)
add_custom_command(OUTPUT ${ZOZI_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZOZI_ICON_DIR}
  COMMAND ${ZOZI_RSVG_CONVERT} -w 192 -h 192 -o ${ZOZI_ICON_DIR}/icon-192.png ${ZOZI_ICON_SVG}
  COMMAND ${ZOZI_RSVG_CONVERT} -w 512 -h 512 -o ${ZOZI_ICON_DIR}/icon-512.png ${ZOZI_ICON_SVG}
  COMMAND ${ZOZI_RSVG_CONVERT} -w 180 -h 180 -o ${ZOZI_ICON_DIR}/icon-180.png ${ZOZI_ICON_SVG}
  COMMAND ${ZOZI_RSVG_CONVERT} --page-width 512 --page-height 512 --left 80 --top 80 -w 352 -h 352
          -b "#0b0f1a" -o ${ZOZI_ICON_DIR}/maskable-512.png ${ZOZI_ICON_SVG}
  DEPENDS ${ZOZI_ICON_SVG}
  COMMENT "Drawing the web app's icons" VERBATIM)
configure_file(platform/web/shell/manifest.webmanifest ${ZOZI_BUNDLE_DIR}/manifest.webmanifest COPYONLY)

# The offline copy: sw.js lists every file of the bundle with its hash, written after everything else
# has landed (always run: it rewrites sw.js only when a file changed).
add_custom_target(wrenlow-snake-offline ALL
  COMMAND ${CMAKE_COMMAND} -DBUNDLE=${ZOZI_BUNDLE_DIR} -DTEMPLATE=${CMAKE_SOURCE_DIR}/platform/web/shell/sw.js.in
          -P ${CMAKE_SOURCE_DIR}/platform/web/shell/offline.cmake
  DEPENDS ${ZOZI_ICONS} ${CMAKE_SOURCE_DIR}/platform/web/shell/sw.js.in
  COMMENT "Listing the bundle for its offline copy" VERBATIM)
add_dependencies(wrenlow-snake-offline wrenlow-snake)
