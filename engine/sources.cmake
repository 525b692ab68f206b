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
    ${CMAKE_CURRENT_LIST_DIR}/restbatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restbatchrecv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restlistbuild.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restlistsort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restobj.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restobjrestart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restobjspec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rlnames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rpfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rplinks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnsparse.cpp
)
