# Shared compile settings and the helpers that every layer uses.

add_library(kvt_options INTERFACE)
add_library(kvt::options ALIAS kvt_options)
target_compile_options(kvt_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
if(KVT_WERROR)
  target_compile_options(kvt_options INTERFACE -Werror)
endif()
if(KVT_SANITIZE)
  target_compile_options(kvt_options INTERFACE -fsanitize=${KVT_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(kvt_options INTERFACE -fsanitize=${KVT_SANITIZE})
endif()
# A fuzz build instruments every target of its build folder, so fuzz targets
# link the project's libraries as they are.
if(KVT_BUILD_FUZZERS)
  target_compile_options(kvt_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(kvt_options INTERFACE -fsanitize=address,undefined)
endif()
install(TARGETS kvt_options EXPORT kvtTargets)

# kvt_shared_library(NAME <target> OUTPUT <file stem> VERSION_SCRIPT <file> SOURCES ...)
# A shared library with hidden visibility, a SOVERSION, an alias kvt::<target>
# and a linker version script that exports exactly its export table.
function(kvt_shared_library target)
  cmake_parse_arguments(ARG "" "OUTPUT;VERSION_SCRIPT" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  add_library(kvt::${target} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_libraries(${target} PRIVATE kvt::options)
  if(ARG_VERSION_SCRIPT)
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_VERSION_SCRIPT}")
    # clang leaves the sanitizer runtime out of shared libraries, so their
    # references to it stay open in a fuzz build.
    if(NOT KVT_BUILD_FUZZERS)
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_VERSION_SCRIPT})
  endif()
endfunction()

# kvt_static_library(<target> SOURCES ...): position-independent code linked
# into the shared libraries and programs; alias kvt::<target>.
function(kvt_static_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(kvt::${target} ALIAS ${target})
  target_link_libraries(${target} PRIVATE kvt::options)
endfunction()
