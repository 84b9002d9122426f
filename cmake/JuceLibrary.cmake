# The JUCE modules, compiled once into one static library that both plug-ins, the test host and
# the tests link. Every target that includes a JUCE header links pliven_juce so that all of them
# see the same module settings.

set(PLIVEN_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_cryptography juce_audio_basics
    juce_audio_formats juce_audio_processors juce_audio_utils juce_audio_devices juce_dsp
    juce_graphics juce_gui_basics juce_gui_extra)

add_library(pliven_juce_settings INTERFACE)
target_compile_definitions(pliven_juce_settings INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_XRANDR=0
    JUCE_USE_XINERAMA=0
    JUCE_ALSA=0
    JUCE_JACK=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
foreach(module IN LISTS PLIVEN_JUCE_MODULES)
    target_compile_definitions(pliven_juce_settings INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
get_target_property(PLIVEN_JUCE_MODULE_DIR juce::juce_core INTERFACE_JUCE_MODULE_PATH)
target_include_directories(pliven_juce_settings SYSTEM INTERFACE
    "${PLIVEN_JUCE_MODULE_DIR}"
    "${PLIVEN_JUCE_MODULE_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The sanitizer build runs the unit, engine and fuzz tests, which never open a window or draw: the
# framework's windowing, drawing and device modules go uninstrumented there (instrumented, they
# took an eighth of that build's compile time), while its file readers, streams, value trees and
# audio code keep the sanitizers.
if(PLIVEN_SANITIZE)
    foreach(module IN ITEMS juce_graphics juce_gui_basics juce_gui_extra juce_audio_utils juce_audio_devices)
        set_source_files_properties("${PLIVEN_JUCE_MODULE_DIR}/${module}/${module}.cpp"
            PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
    endforeach()
endif()

add_library(pliven_juce STATIC)
foreach(module IN LISTS PLIVEN_JUCE_MODULES)
    target_link_libraries(pliven_juce PRIVATE juce::${module})
endforeach()
target_link_libraries(pliven_juce
    PUBLIC pliven_juce_settings PkgConfig::CODECS PkgConfig::JUCE_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS}
    PRIVATE juce::juce_recommended_config_flags)
if(NOT WIN32)
    target_link_libraries(pliven_juce PUBLIC rt)
endif()
