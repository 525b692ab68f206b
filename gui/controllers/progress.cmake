# The progress display of a run: the activity controller and the statistics.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/activityctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backstats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backstatsfinal.cpp)
