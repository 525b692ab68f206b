# The information functions: policy information.
target_sources(zqguictl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/policyctl.cpp)
