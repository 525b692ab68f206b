# The client library's sources in filespace/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/corrstab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corrtabop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fsreg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fsregbind.cpp
)
