# Settings of the browser build (Emscripten), included by the top-level list
# before any target is made.
#
# Debian's header-only libraries reach em++ through a folder of links in the
# build tree. -I/usr/include would put the host's C library headers before
# the wasm sysroot's.
set(QUORVANE_WEB_INCLUDE_DIR ${CMAKE_BINARY_DIR}/debian-include)
file(MAKE_DIRECTORY ${QUORVANE_WEB_INCLUDE_DIR})
foreach(header_folder IN ITEMS nlohmann stb)
  if(NOT IS_DIRECTORY /usr/include/${header_folder})
    message(FATAL_ERROR "/usr/include/${header_folder} is missing: bash scripts/install-deps.sh installs it")
  endif()
  file(CREATE_LINK /usr/include/${header_folder} ${QUORVANE_WEB_INCLUDE_DIR}/${header_folder} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${QUORVANE_WEB_INCLUDE_DIR}
                      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${QUORVANE_WEB_INCLUDE_DIR})

# The JSON reader reports damage by throwing; wasm's own exceptions are the
# small and fast kind (every current browser has them).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
