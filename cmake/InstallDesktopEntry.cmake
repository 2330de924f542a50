# Writes the desktop entry at install time, when the prefix is known (it may
# be given to `cmake --install --prefix`): a prefix such as /opt is on no
# PATH, so Exec and Icon name the installed files themselves.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(READ "${AURELUNE_DESKTOP_SOURCE}" entry)
string(REPLACE "Exec=aurelune"
       "Exec=\"${CMAKE_INSTALL_PREFIX}/lib/Aurelune/Contents/MacOS/aurelune\"" entry "${entry}")
string(REPLACE "Icon=aurelune"
       "Icon=${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/scalable/apps/aurelune.svg" entry "${entry}")
file(MAKE_DIRECTORY "${prefix}/share/applications")
file(WRITE "${prefix}/share/applications/aurelune.desktop" "${entry}")
message(STATUS "Installing: ${prefix}/share/applications/aurelune.desktop")
