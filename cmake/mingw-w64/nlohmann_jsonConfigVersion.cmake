# The version is the installed library's.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake OPTIONAL RESULT_VARIABLE _zq_json_version)
if(NOT _zq_json_version)
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
