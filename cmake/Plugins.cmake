# The two VST3 modules. Each compiles only JUCE's VST3 client and our creation entry; everything
# else comes from pliven_core and pliven_juce. The builds differ only in the instrument flag.

function(pliven_add_plugin target)
    cmake_parse_arguments(ARG "" "PRODUCT;DISPLAY;CODE;CATEGORY;INSTRUMENT" "" ${ARGN})
    juce_add_plugin(${target}
        VERSION 1.0.1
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
endfunction()

pliven_add_plugin(PlivenEffect
    PRODUCT "Orlenby Pliven" DISPLAY "Orlenby PLIVEN" CODE Plvn CATEGORY Fx INSTRUMENT FALSE)
pliven_add_plugin(PlivenInstrument
    PRODUCT "Orlenby Pliven Instrument" DISPLAY "Orlenby PLIVEN Instrument" CODE PlvI
    CATEGORY Instrument INSTRUMENT TRUE)

# Where the built bundles are, for the host tests.
set(PLIVEN_EFFECT_VST3 "$<TARGET_FILE_DIR:PlivenEffect_VST3>/../.." CACHE INTERNAL "")
