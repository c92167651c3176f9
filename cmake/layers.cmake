# kestrune_layer(NAME [LIBRARIES...])
#
# Makes the library kestrune_NAME from every source file under src/NAME. It sees the layers that were declared
# before it, and links LIBRARIES privately.
function(kestrune_layer name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp")
    get_property(lower GLOBAL PROPERTY KESTRUNE_LAYERS)
    list(TRANSFORM lower PREPEND kestrune_)

    add_library(kestrune_${name} STATIC ${sources})
    target_include_directories(kestrune_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(kestrune_${name} PUBLIC ${lower} PRIVATE ${ARGN})
    set_property(GLOBAL APPEND PROPERTY KESTRUNE_LAYERS ${name})
    set_property(GLOBAL PROPERTY KESTRUNE_TOP_LAYER kestrune_${name})
endfunction()
