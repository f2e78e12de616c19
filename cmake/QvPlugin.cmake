# qv_add_plugin(<name> SOURCES ... [LIBS ...]): one quorvel plug-in, lib<name>.so, built on
# the plug-in kit. Only the nine plug-in symbols leave the library (version script); host
# functions stay undefined and are resolved from the loading executable at run time.
function(qv_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE qv_kit ${P_LIBS} PkgConfig::GTK2)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${QV_PLUGIN_BUILD_DIR}
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/frame/plugin_exports.map)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/frame/plugin_exports.map)
  install(TARGETS ${name} LIBRARY DESTINATION ${QV_PLUGIN_INSTALL_DIR})
endfunction()
