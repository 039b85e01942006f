# Run by `cmake --install` and by CPack: the unit names the daemon where this installation puts
# it, and the prefix given to `cmake --install --prefix` is known only now. The unit is the one
# the console writes for a daemon of its own, with what a packaged service adds in [Service].
file(READ "${VORTAN_UNIT_TEMPLATE}" unit)
file(READ "${VORTAN_UNIT_PACKAGED}" packaged)
string(REPLACE "@VORTAN_DAEMON@" "${CMAKE_INSTALL_PREFIX}/${VORTAN_SBINDIR}/VortanDaemon" unit "${unit}")
string(REPLACE "\n\n[Install]" "\n${packaged}\n[Install]" unit "${unit}")
# One staging file per installation root: the tests install and package at the same time.
string(MD5 root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staged "${VORTAN_UNIT_STAGING}/${root}/${VORTAN_UNIT_NAME}")
file(WRITE "${staged}" "${unit}")
file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${VORTAN_UNITDIR}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
