# The tree model, the file-system trees, the filter engine, the sorter and
# the column headers, the server's backup and archive trees.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/treelinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/basetree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fstree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fstreepath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fstreesel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fstreestatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clienttree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filterext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filterengine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filterwalk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sortbase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sortnode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colheader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servertree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servertreeread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtrvtree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtrvtreebuild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtrvtreeread.cpp)
