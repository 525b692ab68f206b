# The access rules: the rule list and its controller.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/authentry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/authrw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/authctl.cpp)
