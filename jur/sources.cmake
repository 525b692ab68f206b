# The client library's sources in jur/, one a line.
list(APPEND ZQCLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/psagent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pscmd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pscrypt.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psdelay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psdes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psfio.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psfioattr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psfsclass.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psidentity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psinit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pskeyhit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psmail.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psmount.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psnls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psplatform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psprivilege.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psrandom.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pssbcs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psshmem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pssignal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pssocket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/psstathlp.cpp
)
