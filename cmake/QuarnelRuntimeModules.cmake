# A library that only some runs need, kept out of every program's start: the code that links it
# is a module of its own, opened at its first use through the interface header alone. The
# module's path in the build tree is compiled into the source that opens it (it is looked for
# beside the running program first), and whoever links the opener builds the module too.
#   quarnel_runtime_module(<module> INTERFACE <header> SOURCE <module source>
#     OPENED_BY <source that opens it> DEFINE <macro naming its path> FOR <target of the opener>
#     LINKS <libraries the module links>...)
function(quarnel_runtime_module module)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INTERFACE;SOURCE;OPENED_BY;DEFINE;FOR" "LINKS")
  add_library(${module}_interface INTERFACE ${arg_INTERFACE})
  target_include_directories(${module}_interface INTERFACE ${PROJECT_SOURCE_DIR})
  add_library(${module} MODULE ${arg_SOURCE})
  target_link_libraries(${module} PRIVATE ${module}_interface ${arg_LINKS})
  set_target_properties(${module} PROPERTIES PREFIX "lib" OUTPUT_NAME ${module})
  set_property(SOURCE ${arg_OPENED_BY} APPEND PROPERTY COMPILE_DEFINITIONS
    ${arg_DEFINE}="$<TARGET_FILE:${module}>")
  add_dependencies(${arg_FOR} ${module})
endfunction()
