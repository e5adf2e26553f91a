# The MSVC-ABI host built by package/ against the installed tree PREFIX:
# its link line must name zelfs.lib, not zelfs.dll.a (the project itself
# stops unless zelfs::zelfs gives it zelfs.lib), and run under RUN in an
# empty folder it must print "msvc_host: ok".
include(${CMAKE_CURRENT_LIST_DIR}/../checks.cmake)
require(PREFIX WORK SOURCE DLLTOOL GENERATOR RUN)
set(build ${WORK}/build)
set(TOOLCHAIN_FILE ${SOURCE}/clang-cl.cmake)
configure_and_build("the MSVC-ABI host" ${SOURCE} ${build} -DCMAKE_BUILD_TYPE=MinSizeRel
  -Dzelfs_DIR=${PREFIX}/lib/cmake/zelfs -DZELFS_DLLTOOL=${DLLTOOL})
string(REGEX MATCH "[^\n]*lld-link[^\n]*msvc_package_host[^\n]*" link "${output}")
if(NOT link MATCHES "zelfs\\.lib" OR link MATCHES "zelfs\\.dll\\.a")
  stop("the host was not linked with zelfs.lib:\n${output}")
elseif(NOT EXISTS ${build}/zelfs.dll)
  stop("the host's build put no zelfs.dll beside it")
endif()

set(WORK ${WORK}/run)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(0 ${build}/msvc_package_host.exe PRINTS "msvc_host: ok")
