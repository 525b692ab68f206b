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
  ${CMAKE_CURRENT_LIST_DIR}/treerun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backuprun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backupdomain.cpp)
# The restore function.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/restoptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/restorectl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selrun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/restorerun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/restorerestart.cpp)
# The archive function.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/aroptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archivectl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archiverun.cpp)
