# One build stamp (date and time) shared by every target: the agent compares
# the caller's stamp with its own.
set(ZQ_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
string(TIMESTAMP ZQ_BUILD_DATE "%b %d %Y" UTC)
string(TIMESTAMP ZQ_BUILD_TIME "%H:%M:%S" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/buildstamp.h.in
               ${ZQ_GENERATED_DIR}/buildstamp.h @ONLY)
