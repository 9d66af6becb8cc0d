# Fails when zozi_world includes anything but the standard library and its own headers, or links a
# library. Run by ctest as `cmake -DWORLD_DIR=... -DLINKS_FILE=... -P CheckDependencies.cmake`.
set(problems "")

# Includes: "world/..." in quotes, and standard headers in angle brackets (a bare name: no extension,
# no directory, so no <SDL.h>, <GLES2/gl2.h>, <cairo.h>, <librsvg/rsvg.h>, <fontconfig/...>, <emscripten.h>).
file(GLOB_RECURSE sources ${WORLD_DIR}/*.h ${WORLD_DIR}/*.cpp)
list(FILTER sources EXCLUDE REGEX "/tests/")
foreach(f ${sources})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"world/[A-Za-z0-9_]+\\.h\"")
      continue()
    endif()
    if(line MATCHES "#[ \t]*include[ \t]*<[a-z_0-9]+>")
      continue()
    endif()
    list(APPEND problems "${f}: ${line}")
  endforeach()
endforeach()

# Libraries: none at all, and certainly none of the platform's.
file(READ ${LINKS_FILE} links)
string(STRIP "${links}" links)
string(REPLACE ";" "" links_left "${links}")
if(NOT links_left STREQUAL "")
  list(APPEND problems "zozi_world links: ${links}")
endif()
foreach(name SDL GL EGL cairo Cairo rsvg RSVG fontconfig FONTCONFIG emscripten zozi_platform zozi_game)
  if(links MATCHES "${name}")
    list(APPEND problems "zozi_world links a platform library: ${name}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "zozi_world must depend on the standard library only:\n  ${text}")
endif()
message(STATUS "zozi_world: standard library and world/ headers only, no libraries")
