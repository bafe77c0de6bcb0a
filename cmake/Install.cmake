# Install rules: the shared library with its version links, the public
# header, the sample host, x12tools.pc and the CMake package
# (find_package(x12tools) gives the target x12tools::x12tools).
include(CMakePackageConfigHelpers)

set(X12TOOLS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/x12tools)

install(TARGETS x12tools EXPORT x12toolsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/include/x12tools.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# The sample host loads the library with dlopen: next to itself in the build
# tree, else by its SONAME, which the run path finds in the installed tree
# wherever the prefix is moved.
file(RELATIVE_PATH x12parse_to_libdir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(x12parse PROPERTIES INSTALL_RPATH "$ORIGIN/${x12parse_to_libdir}")
install(TARGETS x12parse RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

install(EXPORT x12toolsTargets NAMESPACE x12tools:: DESTINATION ${X12TOOLS_CMAKE_DIR}
        COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/x12toolsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/x12toolsConfig.cmake
                              INSTALL_DESTINATION ${X12TOOLS_CMAKE_DIR})
# A new major number is a new SONAME, so only the same major is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/x12toolsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/x12toolsConfig.cmake ${PROJECT_BINARY_DIR}/x12toolsConfigVersion.cmake
        DESTINATION ${X12TOOLS_CMAKE_DIR} COMPONENT Development)

# x12tools.pc names the prefix the files really go to, which
# `cmake --install --prefix` may change after configuring; so its prefix is
# filled in when installing. A folder given as an absolute path stays as given.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(X12TOOLS_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(X12TOOLS_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(X12TOOLS_PC_PREFIX "@X12TOOLS_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/x12tools.pc.in ${PROJECT_BINARY_DIR}/x12tools.pc.in @ONLY)
install(CODE "
  set(X12TOOLS_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/x12tools.pc.in\" \"${PROJECT_BINARY_DIR}/x12tools.pc\" @ONLY)"
        COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/x12tools.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)
