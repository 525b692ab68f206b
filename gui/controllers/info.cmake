# Policy and object information, and file-space delete.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/policyctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/objinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fsdelctl.cpp)
