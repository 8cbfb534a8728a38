# Package config and pkg-config files, so that other programs can link the
# libraries after `cmake --install`.
include(CMakePackageConfigHelpers)

set(kvt_installed_targets)
foreach(t kvtplatform ws2_32 kltcp20 kltcp20_internal kvtcommon kvtxmlrpc netvan20)
  if(TARGET ${t})
    list(APPEND kvt_installed_targets ${t})
  endif()
endforeach()

if(kvt_installed_targets)
  install(TARGETS ${kvt_installed_targets} EXPORT kvtTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT kvtTargets NAMESPACE kvt:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kvt)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kvtConfig.cmake.in
    ${PROJECT_BINARY_DIR}/kvtConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kvt)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/kvtConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/kvtConfig.cmake ${PROJECT_BINARY_DIR}/kvtConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kvt)
endif()

foreach(pc kltcp20 netvan20)
  if(TARGET ${pc})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endif()
endforeach()
