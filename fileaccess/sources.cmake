# The client library's sources in fileaccess/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/casemap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corrctab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/correntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirscan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirscanlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filemech.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fileprim.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fioacl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fioahead.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fioattrapply.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fioattrib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fiodirs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fiolock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fioplatform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fiostat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fiostream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fsinfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fsmount.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lzwcomp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lzwexp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opcanon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oplocal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prescan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statcli.cpp
)
