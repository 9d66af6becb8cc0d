# Fails when zozi_world links a library: it builds on the standard library alone. What it may include is
# in the table of every folder's includes (tests/platform/layers.txt, checked by Layers.*); what it
# links only the build knows. Run by ctest as `cmake -DLINKS_FILE=... -P CheckDependencies.cmake`.
set(problems "")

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
  message(FATAL_ERROR "zozi_world must link no library:\n  ${text}")
endif()
message(STATUS "zozi_world: no libraries")
