# The two VST3 modules. Each compiles only JUCE's VST3 client and our creation entry; everything
# else comes from pliven_core and pliven_juce. The builds differ only in the instrument flag.

# JUCE adds a version resource only to applications: a Windows module gets its own, so that
# Explorer's Properties show who made it and which version it is.
function(pliven_add_version_resource target product display)
    set(PLIVEN_MODULE_PRODUCT "${product}")
    set(PLIVEN_MODULE_DISPLAY "${display}")
    set(rc "${CMAKE_BINARY_DIR}/${target}-version.rc")
    configure_file("${CMAKE_SOURCE_DIR}/resources/windows/VersionInfo.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()

if(WIN32)
    enable_language(RC)
endif()

function(pliven_add_plugin target)
    cmake_parse_arguments(ARG "" "PRODUCT;DISPLAY;CODE;CATEGORY;INSTRUMENT" "" ${ARGN})
    juce_add_plugin(${target}
        VERSION ${PROJECT_VERSION}
        COMPANY_NAME "Orlenby Audio"
        PRODUCT_NAME "${ARG_PRODUCT}"
        PLUGIN_NAME "${ARG_DISPLAY}"
        DESCRIPTION "${ARG_PRODUCT}"
        PLUGIN_MANUFACTURER_CODE Orlb
        PLUGIN_CODE ${ARG_CODE}
        FORMATS VST3
        IS_SYNTH ${ARG_INSTRUMENT}
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST3_CATEGORIES ${ARG_CATEGORY}
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/source/plugin/PluginEntry.cpp")
    target_compile_definitions(${target} PRIVATE PLIVEN_INSTRUMENT_BUILD=$<BOOL:${ARG_INSTRUMENT}>)
    target_link_libraries(${target} PRIVATE pliven_core)
    target_link_libraries(${target}_VST3 PRIVATE pliven_juce_settings)
    pliven_export_vst3_entry_points(${target}_VST3)
    if(WIN32)
        pliven_add_version_resource(${target}_VST3 "${ARG_PRODUCT}" "${ARG_DISPLAY}")
    endif()
endfunction()

pliven_add_plugin(PlivenEffect
    PRODUCT "Orlenby Pliven" DISPLAY "Orlenby PLIVEN" CODE Plvn CATEGORY Fx INSTRUMENT FALSE)
pliven_add_plugin(PlivenInstrument
    PRODUCT "Orlenby Pliven Instrument" DISPLAY "Orlenby PLIVEN Instrument" CODE PlvI
    CATEGORY Instrument INSTRUMENT TRUE)

# Where the built bundles are, for the host tests.
set(PLIVEN_EFFECT_VST3 "$<TARGET_FILE_DIR:PlivenEffect_VST3>/../.." CACHE INTERNAL "")
