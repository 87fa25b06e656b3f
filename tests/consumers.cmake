# Builds the embedding example the ways a project outside this tree would,
# and runs it. MODE is one of:
#   install        - installs this build into WORK/prefix (the others use it);
#   pkg_config     - compiles it as C with `pkg-config --cflags --static --libs zv`;
#   find_package   - a C project using find_package(zv) and zv::zv;
#   add_subdirectory - a parent project including this source tree, tests and
#                    tools left at their defaults (off there) and GoogleTest
#                    out of reach, at -O0.
# Needs: MODE, WORK, BUILD_DIR, SOURCE_DIR, EXAMPLE, C_COMPILER, CXX_COMPILER, GENERATOR.
cmake_minimum_required(VERSION 3.20)
set(prefix ${WORK}/prefix)
set(want "\\(\\+ \\(vowels \"embedded\"\\) \\(vowels \"Scheme\"\\)\\) => 5\n")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(check_example exe)
  run("running the example" ${exe})
  if(NOT out MATCHES "${want}")
    message(FATAL_ERROR "the example printed [${out}]")
  endif()
endfunction()

# A project of the given body in WORK/<name>, configured and built at -O0.
function(build_project name body)
  set(dir ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)\n${body}")
  run("configuring ${name}" ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G "${GENERATOR}" ${ARGN}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=
      -DCMAKE_C_FLAGS=-O0 -DCMAKE_CXX_FLAGS=-O0)
  run("building ${name}" ${CMAKE_COMMAND} --build ${dir}/build --target embed -j 2)
endfunction()

if(MODE STREQUAL "install")
  file(REMOVE_RECURSE ${prefix})
  run("installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(f include/zv.h lib/libzv.a bin/zv lib/pkgconfig/zv.pc lib/cmake/zv/zvConfig.cmake)
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()

elseif(MODE STREQUAL "pkg_config")
  find_program(PKG_CONFIG pkg-config)
  if(NOT PKG_CONFIG)
    message("no pkg-config: skipped")
    return()
  endif()
  set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
  run("pkg-config --cflags" ${env} ${PKG_CONFIG} --cflags zv)
  separate_arguments(cflags UNIX_COMMAND "${out}")
  run("pkg-config --static --libs" ${env} ${PKG_CONFIG} --static --libs zv)
  separate_arguments(libs UNIX_COMMAND "${out}")
  file(MAKE_DIRECTORY ${WORK}/pkg_config)
  run("compiling with pkg-config's flags" ${C_COMPILER} -O0 ${cflags} ${EXAMPLE} ${libs}
      -o ${WORK}/pkg_config/embed)
  check_example(${WORK}/pkg_config/embed)

elseif(MODE STREQUAL "find_package")
  file(REMOVE_RECURSE ${WORK}/find_package)
  build_project(find_package "project(embed C)
find_package(zv REQUIRED)
add_executable(embed ${EXAMPLE})
target_link_libraries(embed zv::zv)
" -DCMAKE_PREFIX_PATH=${prefix})
  check_example(${WORK}/find_package/build/embed)

elseif(MODE STREQUAL "add_subdirectory")
  # the build folder is kept between runs: only changed sources recompile
  # GoogleTest hidden: only the tests need it
  build_project(add_subdirectory "project(parent C CXX)
add_subdirectory(${SOURCE_DIR} zv)
add_executable(embed ${EXAMPLE})
target_link_libraries(embed zv::zv)
" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
  foreach(d tests tools)
    if(EXISTS ${WORK}/add_subdirectory/build/zv/${d})
      message(FATAL_ERROR "${d} configured inside a parent project that did not ask for them")
    endif()
  endforeach()
  check_example(${WORK}/add_subdirectory/build/embed)

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
message(STATUS "1 passed, 0 failed")
