# The client library's sources in fileaccess/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fileprim.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filespec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fioattrib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fsmount.cpp
)
