# Builds the embedding example the ways a project outside this tree would,
# and runs it. MODE is one of:
#   install           - installs this build into WORK/prefix (the others use it);
#   pkg_config        - compiles it as C with `pkg-config --cflags --libs zv`,
#                       and again with `--static`;
#   pkg_check_modules - a C project using pkg_check_modules(IMPORTED_TARGET zv);
#   find_package      - a C project using find_package(zv 0.1) and zv::zv; a
#                       request of another minor or major version finds nothing;
#   add_subdirectory  - a parent project including this source tree, tests,
#                       tools and install rules left at their defaults (off
#                       there) and GoogleTest out of reach;
#   no_gtest          - this tree configured on its own with GoogleTest out of
#                       reach, then scripts/zv builds the interpreter there and
#                       runs `zv -e`, as on a machine with only cmake and g++.
# The last two compile the whole library: see full_build_flags below; the
# tests run the last after the other, which then finds the objects in the
# launcher's cache.
# Needs: MODE, WORK, BUILD_DIR, SOURCE_DIR, EXAMPLE, C_COMPILER, CXX_COMPILER, GENERATOR;
# optional: this build's LAUNCHER (its compiler launcher), BUILD_TYPE, CXX_FLAGS,
# CXX_FLAGS_BUILD_TYPE, and the CCACHE_DIR, CCACHE_BASEDIR and CCACHE_NOHASHDIR
# it was configured with.
cmake_minimum_required(VERSION 3.20)
set(prefix ${WORK}/prefix)
set(want "\\(\\+ \\(vowels \"embedded\"\\) \\(vowels \"Scheme\"\\)\\) => 5\n")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(check_example exe)
  run("running the example" ${exe})
  if(NOT out MATCHES "${want}")
    message(FATAL_ERROR "the example printed [${out}]")
  endif()
endfunction()

macro(need_pkg_config)
  find_program(PKG_CONFIG pkg-config)
  if(NOT PKG_CONFIG)
    message("no pkg-config: skipped")
    return()
  endif()
endmacro()

# The flags of the small projects, and of those that build the whole library:
# this build's own when the launcher can share its objects (the same command
# line, compiled in a folder at the same place below the build: ccache hashes
# no folder for a build without debug information), else -O0, the cheapest
# full build. CCACHE_BASEDIR makes the command lines relative to each build's
# folder, so it rules out sharing.
set(small_flags -DCMAKE_BUILD_TYPE= -DCMAKE_C_FLAGS=-O0 -DCMAKE_CXX_FLAGS=-O0)
foreach(v CCACHE_DIR CCACHE_BASEDIR CCACHE_NOHASHDIR)
  if(${v})
    set(ENV{${v}} "${${v}}")
  endif()
endforeach()
if(LAUNCHER AND NOT CCACHE_BASEDIR AND BUILD_TYPE)
  string(TOUPPER ${BUILD_TYPE} type)
  set(full_build_flags -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_C_FLAGS= "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_CXX_FLAGS_${type}=${CXX_FLAGS_BUILD_TYPE}")
else()
  # None: the top level then keeps its own optimization flags out
  set(full_build_flags -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS=-O0 -DCMAKE_CXX_FLAGS=-O0)
endif()
list(APPEND full_build_flags -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})

# configure NAME SOURCE BINARY [ARGS...]: configures with this build's compilers
function(configure name source binary)
  run("configuring ${name}" ${CMAKE_COMMAND} -S ${source} -B ${binary} -G "${GENERATOR}"
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${ARGN})
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# build_project NAME BODY [ARGS...]: a project of the given body in
# WORK/<name>, configured with ARGS (the small projects' flags by default)
# and its target embed built
function(build_project name body)
  set(dir ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)\n${body}")
  set(args ${ARGN})
  if(NOT args)
    set(args ${small_flags})
  endif()
  configure(${name} ${dir} ${dir}/build ${args})
  run("building ${name}" ${CMAKE_COMMAND} --build ${dir}/build --target embed -j 2)
endfunction()

if(MODE STREQUAL "install")
  file(REMOVE_RECURSE ${prefix})
  run("installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(f include/zv.h lib/libzv.a bin/zv lib/pkgconfig/zv.pc lib/cmake/zv/zvConfig.cmake
          lib/cmake/zv/zvConfigVersion.cmake)
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()

elseif(MODE STREQUAL "pkg_config")
  need_pkg_config()
  set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
  file(MAKE_DIRECTORY ${WORK}/pkg_config)
  # the plain line, and the one for a static link
  foreach(how plain static)
    set(static)
    if(how STREQUAL "static")
      set(static --static)
    endif()
    run("pkg-config --cflags ${static} --libs" ${env} ${PKG_CONFIG} --cflags ${static} --libs zv)
    separate_arguments(flags UNIX_COMMAND "${out}")
    run("compiling with pkg-config's ${how} flags" ${C_COMPILER} -O0 ${EXAMPLE} ${flags}
        -o ${WORK}/pkg_config/embed_${how})
    check_example(${WORK}/pkg_config/embed_${how})
  endforeach()

elseif(MODE STREQUAL "pkg_check_modules")
  need_pkg_config()
  file(REMOVE_RECURSE ${WORK}/pkg_check_modules)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  build_project(pkg_check_modules "project(embed C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZV REQUIRED IMPORTED_TARGET zv)
add_executable(embed ${EXAMPLE})
target_link_libraries(embed PkgConfig::ZV)
")
  check_example(${WORK}/pkg_check_modules/build/embed)

elseif(MODE STREQUAL "find_package")
  file(REMOVE_RECURSE ${WORK}/find_package ${WORK}/find_package_versions)
  build_project(find_package "project(embed C)
find_package(zv 0.1 REQUIRED)
add_executable(embed ${EXAMPLE})
target_link_libraries(embed zv::zv)
" ${small_flags} -DCMAKE_PREFIX_PATH=${prefix})
  check_example(${WORK}/find_package/build/embed)
  # versions the installed 0.1 does not satisfy: a newer one, another minor
  # (before 1.0 that may change the interface) and another major
  set(dir ${WORK}/find_package_versions)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(versions NONE)
foreach(v 0.2 0.0 1.0)
  find_package(zv \${v} QUIET)
  if(zv_FOUND)
    message(FATAL_ERROR \"find_package(zv \${v}) accepted zv \${zv_VERSION}\")
  endif()
endforeach()
")
  configure(find_package_versions ${dir} ${dir}/build -DCMAKE_PREFIX_PATH=${prefix})

elseif(MODE STREQUAL "add_subdirectory")
  # the build folder is kept between runs: only changed sources recompile
  # GoogleTest hidden: only the tests need it
  build_project(add_subdirectory "project(parent C CXX)
add_subdirectory(${SOURCE_DIR} zv)
add_executable(embed ${EXAMPLE})
target_link_libraries(embed zv::zv)
" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON ${full_build_flags})
  foreach(d tests tools)
    if(EXISTS ${WORK}/add_subdirectory/build/zv/${d})
      message(FATAL_ERROR "${d} configured inside a parent project that did not ask for them")
    endif()
  endforeach()
  check_example(${WORK}/add_subdirectory/build/embed)
  # the parent's own install takes nothing of zv unless it sets ZV_INSTALL
  file(REMOVE_RECURSE ${WORK}/add_subdirectory/prefix)
  run("installing the parent" ${CMAKE_COMMAND} --install ${WORK}/add_subdirectory/build
      --prefix ${WORK}/add_subdirectory/prefix)
  file(GLOB_RECURSE installed ${WORK}/add_subdirectory/prefix/*)
  if(installed)
    message(FATAL_ERROR "the parent's install installed zv's files: ${installed}")
  endif()

elseif(MODE STREQUAL "no_gtest")
  # the build folder is kept between runs: only changed sources recompile; it
  # lies as deep below WORK as the parent project's zv folder, so that a
  # CCACHE_BASEDIR makes their command lines alike and they share objects
  set(dir ${WORK}/no_gtest/build/zv)
  configure(no_gtest ${SOURCE_DIR} ${dir} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON ${full_build_flags})
  if(NOT err MATCHES "GoogleTest not found: the C\\+\\+ unit tests are skipped")
    message(FATAL_ERROR "configuring without GoogleTest gave no word of the skipped unit tests:\n${err}")
  endif()
  file(REMOVE ${dir}/zv)
  run("scripts/zv" ${CMAKE_COMMAND} -E env ZV_BUILD_DIR=${dir}
      ${SOURCE_DIR}/scripts/zv -e "(display (* 6 7))")
  if(NOT out STREQUAL "42")
    message(FATAL_ERROR "scripts/zv -e printed [${out}]")
  endif()
  # it says what it builds and where, and shows the build's progress
  if(NOT err MATCHES "zv: building the interpreter ${dir}/zv" OR NOT err MATCHES "Linking CXX executable zv")
    message(FATAL_ERROR "scripts/zv said nothing of its build on stderr:\n${err}")
  endif()

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
message(STATUS "1 passed, 0 failed")
