# marvokin_link_without_recompiling(<interface> <library>)
# Makes <interface> a target that links <library> (a static library that compiled JUCE modules
# in) and sees its headers with exactly its definitions, without compiling the modules again:
# the modules' own sources stay private to <library>.
function(marvokin_link_without_recompiling interface library)
    add_library(${interface} INTERFACE)
    target_link_libraries(${interface} INTERFACE ${library})
    target_include_directories(${interface} INTERFACE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${interface} INTERFACE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()
