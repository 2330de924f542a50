# Each subsystem folder is one static library, its sub-folders included. Sources
# are globbed so that adding a file needs no edit here; links go downward only.
function(aurelune_layer name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// This layer has no sources yet.\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  # Code includes its own layer as "X.hpp" and lower layers as "platform/X.hpp".
  target_include_directories(${name} PRIVATE ${folder})
  target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()
