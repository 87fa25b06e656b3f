# find_package(zv): the imported target zv::zv, the static interpreter library
# with its header and its link dependencies (libm, threads).
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/zvTargets.cmake")
