# The MSVC-ABI host built through zelfs's CMake package (package/): run as
#   cmake -DPREFIX=<installed Windows tree> -DWORK=<scratch> -DSOURCE=<package/>
#         -DDLLTOOL=<llvm-dlltool> -DGENERATOR=... [-DMAKE_PROGRAM=...]
#         -DRUN=<wine runner> -P check-package.cmake
# Configures and builds it with clang-cl and lld-link (the project stops
# unless zelfs::zelfs gives it zelfs.lib), checks the link line names
# zelfs.lib and not zelfs.dll.a, and runs it under RUN in an empty
# folder: it prints "msvc_host: ok".
include(${CMAKE_CURRENT_LIST_DIR}/../checks.cmake)
require(PREFIX WORK SOURCE DLLTOOL GENERATOR RUN)

set(build ${WORK}/build)
file(REMOVE_RECURSE ${WORK})
set(args -S ${SOURCE} -B ${build} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=MinSizeRel
    -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/clang-cl.cmake -Dzelfs_DIR=${PREFIX}/lib/cmake/zelfs
    -DZELFS_DLLTOOL=${DLLTOOL} -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
if(MAKE_PROGRAM)
  list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run_or_fail("configuring the MSVC-ABI host" ${CMAKE_COMMAND} ${args})
message("${output}")
run_or_fail("building the MSVC-ABI host" ${CMAKE_COMMAND} --build ${build} --verbose)
string(REGEX MATCH "[^\n]*lld-link[^\n]*msvc_package_host[^\n]*" link "${output}")
if(NOT link MATCHES "zelfs\\.lib" OR link MATCHES "zelfs\\.dll\\.a")
  message(FATAL_ERROR "check-package: the host was not linked with zelfs.lib:\n${output}")
endif()
if(NOT EXISTS ${build}/zelfs.dll)
  message(FATAL_ERROR "check-package: the host's build put no zelfs.dll beside it")
endif()

file(MAKE_DIRECTORY ${WORK}/run)
execute_process(COMMAND ${RUN} ${build}/msvc_package_host.exe WORKING_DIRECTORY ${WORK}/run
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "msvc_host: ok")
  message(FATAL_ERROR "check-package: the host exited ${result}:\n${out}\n${err}")
endif()
message("check-package: the MSVC-ABI host built through the package runs")
