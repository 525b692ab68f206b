# The client library's sources in engine/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clientinit.cpp
)
