# The client library's sources in engine/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/backupcmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupdel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupexpire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupfill.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupincr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupobj.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupsel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupstep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupwalk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/buaccess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientinit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtreeread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtreesub.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlev.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlevdesc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlevlocal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnsparse.cpp
)
