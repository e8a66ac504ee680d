# The build machine's header-only JSON library for the Windows cross build.
# Its own package description would put /usr/include on the include path,
# which would hide the MinGW-w64 C library headers; this one exposes only the
# library's folder, through a link in the build tree.
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_path(ZQ_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ZQ_NLOHMANN_INCLUDE)
    set(nlohmann_json_FOUND FALSE)
    set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann/json.hpp not found (install nlohmann-json3-dev)")
    return()
  endif()
  set(_zq_json_root ${CMAKE_BINARY_DIR}/zq-cross-include)
  file(MAKE_DIRECTORY ${_zq_json_root})
  if(NOT EXISTS ${_zq_json_root}/nlohmann)
    file(CREATE_LINK ${ZQ_NLOHMANN_INCLUDE}/nlohmann ${_zq_json_root}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  # An imported target's folders are system folders: the library's own warnings are not ours.
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_zq_json_root})
endif()
set(nlohmann_json_FOUND TRUE)
