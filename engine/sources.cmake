# The client library's sources in engine/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/buaccess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientinit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtreeread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtreesub.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlev.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlevdesc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlevlocal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noquery.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqmedia.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqrecv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rcname.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rcquest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rcwrite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restcore.cpp
)
