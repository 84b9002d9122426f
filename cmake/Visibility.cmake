# Each module shares nothing with another module in a host's process. A Linux host loads every
# plug-in into one process, and the dynamic linker binds a symbol that two modules both export
# to one copy; GNU-unique symbols (the statics of inline functions and templates) are even bound
# process-wide and keep a module from ever unloading. So everything is compiled with hidden
# visibility and without GNU-unique symbols, and each module's version script exports its VST3
# entry points alone. Windows DLLs export only what is marked for export anyway.
if(NOT WIN32)
    set(CMAKE_C_VISIBILITY_PRESET hidden)
    set(CMAKE_CXX_VISIBILITY_PRESET hidden)
    set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
    endif()
endif()

function(pliven_export_vst3_entry_points target)
    if(NOT WIN32)
        set(script "${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")
        target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
    endif()
endfunction()
