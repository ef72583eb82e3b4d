# Copies the page's static files next to the built module and writes the
# service worker from sw.js.in: the list of every file the page loads with the
# SHA-256 of each, and a cache version made from them.
#   cmake -DSOURCE=backends/web/site -DSITE=build/web/site -P stage_site.cmake

file(GLOB static_files RELATIVE ${SOURCE} ${SOURCE}/*)
list(REMOVE_ITEM static_files sw.js.in)
foreach(name IN LISTS static_files)
  configure_file(${SOURCE}/${name} ${SITE}/${name} COPYONLY)
endforeach()

set(loaded ${static_files} quorvane.js quorvane.wasm quorvane.data quorvane-sound.wasm)
list(SORT loaded)
set(fingerprint "")
set(precache "")
foreach(name IN LISTS loaded)
  if(NOT EXISTS ${SITE}/${name})
    message(FATAL_ERROR "${SITE}/${name} is missing; build the targets quorvane-web and quorvane-sound first")
  endif()
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND fingerprint "${name} ${digest}\n")
  # The page itself is cached under its folder's address.
  if(name STREQUAL "index.html")
    string(APPEND precache "  ['./', '${digest}'],\n")
  else()
    string(APPEND precache "  ['./${name}', '${digest}'],\n")
  endif()
endforeach()
string(SHA256 version "${fingerprint}")
string(SUBSTRING ${version} 0 16 CACHE_VERSION)
set(PRECACHE ${precache})
configure_file(${SOURCE}/sw.js.in ${SITE}/sw.js @ONLY)
