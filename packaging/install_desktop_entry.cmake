# Install-time step: writes the desktop entry with Path= naming the voice folder under the
# prefix being installed to, which may differ from the configured one (--prefix, CPack).
# Expects HH_TEMPLATE, HH_DATADIR (as configured, relative or absolute) and HH_DESKTOP_FILE.

if(IS_ABSOLUTE "${HH_DATADIR}")
  set(hh_datadir "${HH_DATADIR}")
else()
  set(hh_datadir "${CMAKE_INSTALL_PREFIX}/${HH_DATADIR}")
endif()
set(HOURHERALD_VOICE_DIR "${hh_datadir}/hourherald/voices")

set(hh_destination "$ENV{DESTDIR}${hh_datadir}/applications/${HH_DESKTOP_FILE}")
message(STATUS "Installing: ${hh_destination}")
configure_file("${HH_TEMPLATE}" "${hh_destination}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${hh_destination}")
