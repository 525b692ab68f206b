# The client library's sources in filedesc/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/filespec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filespecname.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fioattrcmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fioattrwire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/volspec.cpp
)
