# What a host needs, for `cmake --install` (DESTDIR and --prefix are honoured):
#
#   <sbindir>/qzHelper                       the agent daemon
#   <ZKL_OXU_DIRS>/qz_nic_hw.txt             its adapter model table, at the fixed
#                                            paths the daemon reads (absolute)
#   <libdir>/libZKLCommon.so                 the provider framework
#   <libdir>/cmpi/libZKLFanProvider.so       the two plug-ins, in the directory a
#   <libdir>/cmpi/libZKLBaseServerProvider.so  CIM server lists among its provider dirs
#   <datadir>/qz/cim/*.mof *.reg             class definitions and registrations
#   <libdir>/libmbz.so, libquorexhbaapi.so   the Fibre Channel libraries
#   <datadir>/qz/fc/hba.conf                 the line the SNIA library's /etc/hba.conf needs
#   <includedir>/mbz/*.h                     what a caller of libmbz compiles against
#
# The maker's libraries the plug-ins link (the CmpiCpp binding, the Logger,
# the data-access libraries) belong to the host; platform/ holds only our
# stand-ins for them, and neither they nor anything of sim/ or tests/ is
# installed.

# The daemon picks the directory by host type: /opt/qz/qz-oxu on version-5
# hypervisors, /usr/lib/ext/qz/qz-oxu on the others. Both by default, so one
# install serves either; a package for one host type names only its own.
set(ZKL_OXU_DIRS "/opt/qz/qz-oxu;/usr/lib/ext/qz/qz-oxu" CACHE STRING
    "Directories (absolute) where the daemon's adapter model table is installed")

set(ZKL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/qz)
set(ZKL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/cmpi)

# Installed copies find their own libraries beside them, whatever the prefix;
# the build tree keeps its own search path.
set_target_properties(ZKLFanProvider ZKLBaseServerProvider PROPERTIES INSTALL_RPATH "$ORIGIN/..")
set_target_properties(quorexhbaapi PROPERTIES INSTALL_RPATH "$ORIGIN")

# --- the agent daemon
install(TARGETS qzHelper RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
foreach(dir ${ZKL_OXU_DIRS})
  install(FILES ${CMAKE_SOURCE_DIR}/agent/tvxNic2/data_access/qz_nic_hw.txt DESTINATION ${dir})
endforeach()

# --- the CIM provider libraries
install(TARGETS ZKLCommon LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ZKLFanProvider ZKLBaseServerProvider LIBRARY DESTINATION ${ZKL_PLUGIN_DIR})
# By pattern, so that each server's registration lands with the classes.
file(GLOB ZKL_MOF_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cim/mof/*.mof
     ${CMAKE_SOURCE_DIR}/cim/mof/*.reg)
install(FILES ${ZKL_MOF_FILES} DESTINATION ${ZKL_DATA_DIR}/cim)

# --- the Fibre Channel libraries
install(TARGETS mbz quorexhbaapi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/fc/driver-interface/include/mbz
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
# The hba.conf line names the library by its installed path, and the prefix
# may be given only at install time (cmake --install --prefix), so the file is
# written then.
set(ZKL_HBA_CONF_STAGE ${CMAKE_BINARY_DIR}/install-stage/hba.conf)
install(CODE "
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  if(NOT IS_ABSOLUTE \"\${libdir}\")
    set(libdir \"\${CMAKE_INSTALL_PREFIX}/\${libdir}\")
  endif()
  file(WRITE \"${ZKL_HBA_CONF_STAGE}\"
\"# Add this line to /etc/hba.conf: the SNIA Common HBA API library then loads
# the vendor library for Quorex adapters.
com.quorex.hbaapi\t\${libdir}/libquorexhbaapi.so
\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ZKL_DATA_DIR}/fc\" TYPE FILE
       FILES \"${ZKL_HBA_CONF_STAGE}\")
")
