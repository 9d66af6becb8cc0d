# The platform's libraries, one per folder: a folder's target builds the .cpp files in that folder
# (not its subfolders', which are targets of their own). Shared by the desktop build (CMakeLists.txt)
# and the web build (platform/web/web.cmake); each of them adds its own backends and sets
# ZOZI_DRAW_BACKEND, the target that implements platform/draw's drawing interfaces (Canvas, SvgClip,
# Png): platform/draw/cairo on the desktop, platform/web in a browser.
#
#   platform/runtime        zozi_runtime         the contract between the game and a backend
#   platform/common         zozi_common          implementations shared by the backends
#   platform/draw           zozi_draw            bitmaps, text layout, art jobs (portable)
#   platform/draw/cairo     zozi_draw_cairo      the desktop's drawing: Cairo, librsvg, fontconfig
#   platform/display        zozi_display         the display tree and the renderer
#   platform/display/gl     zozi_display_gl      the GL ES 2 / WebGL 1 backend of the renderer
#   platform/audio          zozi_audio           the desktop's sound mixer and the tests' recording output
#   platform/sockets        zozi_sockets         the desktop's WebSockets to arena servers (net/transport)

function(zozi_folder_library target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

zozi_folder_library(zozi_draw platform/draw)
# The portable drawing code calls the backend's Canvas; the backend builds on the portable Bitmap. The
# two static libraries depend on each other, which CMake resolves by listing them twice at link time.
target_link_libraries(zozi_draw PUBLIC ${ZOZI_DRAW_BACKEND})

zozi_folder_library(zozi_display platform/display)
target_link_libraries(zozi_display PUBLIC zozi_draw)

zozi_folder_library(zozi_display_gl platform/display/gl)
target_link_libraries(zozi_display_gl PUBLIC zozi_display)

zozi_folder_library(zozi_runtime platform/runtime)
target_link_libraries(zozi_runtime PUBLIC zozi_display zozi_draw)

zozi_folder_library(zozi_common platform/common)
target_link_libraries(zozi_common PUBLIC zozi_runtime zozi_display zozi_draw ${ZOZI_JSON})
