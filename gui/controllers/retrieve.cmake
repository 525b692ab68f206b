# The functions over the server's archive tree: retrieve and archive delete.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/retrievectl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/retrieverun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ardelctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ardelrun.cpp)
