# The progress display of a run: the activity controller and the statistics.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/activityctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runoption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/failedlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backstats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backstatsfinal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/estimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reststats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reststatsfinal.cpp)
# The backup function.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/baoptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backupctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backuprun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backupdomain.cpp)
