# The built-in kernel library: our generator writes the kernel files, tar packs
# them reproducibly, and the generator turns the archive into a byte array.
add_executable(QuilLibraryGenerator ${CMAKE_CURRENT_LIST_DIR}/tools/QuilLibraryGenerator.cpp)
set(QUIL_OUT ${CMAKE_CURRENT_BINARY_DIR}/quillwork)
add_custom_command(
  OUTPUT ${QUIL_OUT}/kernels.tgz ${QUIL_OUT}/QuilKernelMemoryData.cpp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUIL_OUT}/tree
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUIL_OUT}/tree
  COMMAND QuilLibraryGenerator tree ${QUIL_OUT}/tree
  COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 --mode=u=rwX,go=rX
          -czf ${QUIL_OUT}/kernels.tgz -C ${QUIL_OUT}/tree .KERNELS
  COMMAND QuilLibraryGenerator embed ${QUIL_OUT}/kernels.tgz ${QUIL_OUT}/QuilKernelMemoryData.cpp
  DEPENDS QuilLibraryGenerator
  COMMENT "Generating the built-in kernel library"
  VERBATIM)
target_sources(tessel_paint PRIVATE ${QUIL_OUT}/QuilKernelMemoryData.cpp)
find_package(Threads REQUIRED)
target_link_libraries(tessel_paint PUBLIC Threads::Threads)
