# The options-file editors and the preferences' record of the options.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/optline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optfilesys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optmasks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optcommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optderive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optwrite.cpp)
