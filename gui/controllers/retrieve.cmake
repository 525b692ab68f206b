# The functions over the server's archive tree: archive delete.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ardelctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ardelrun.cpp)
