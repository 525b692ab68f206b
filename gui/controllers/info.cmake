# The information functions: policy information and object information.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/policyctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/objinfo.cpp)
