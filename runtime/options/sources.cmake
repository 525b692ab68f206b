# The client library's sources in runtime/options/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/optcallbacks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optdefaults.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optdisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optentries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optenv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optenvstr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opterror.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optfiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optkeywords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optlistindex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optlists.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optmounts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optrules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opttable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opttoken.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optuser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optvalidate.cpp
)
