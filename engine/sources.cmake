# The client library's sources in engine/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/buaccess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientinit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/confirm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtreeread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirtreesub.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlev.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlevdesc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/highlevlocal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdattrnet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdcompress.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdlink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdplain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdverb.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sendobj.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnadd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnauth.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txndecide.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnflush.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnkinds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnsend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/txnsparse.cpp
)
