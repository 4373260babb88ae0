# The plug-in: one shared-code library (processor, parameters, editor, DSP, the JUCE modules)
# that the VST3 wrapper, the tests and the tools all link, so JUCE compiles once.

find_package(PkgConfig REQUIRED)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)

set(MARVOKIN_LV2_URI "urn:olderwick:marvokin")

juce_add_plugin(Marvokin
    PRODUCT_NAME "Marvokin"
    COMPANY_NAME "Olderwick"
    BUNDLE_ID "com.olderwick.marvokin"
    PLUGIN_MANUFACTURER_CODE Oldw
    PLUGIN_CODE Mrvk
    VERSION ${PROJECT_VERSION}
    FORMATS VST3 LV2 Standalone
    LV2URI "${MARVOKIN_LV2_URI}"
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_WEB_BROWSER TRUE
    NEEDS_CURL FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(Marvokin PRIVATE
    source/PluginProcessor.cpp
    source/ParameterSet.cpp
    source/ParameterText.cpp
    source/state/PluginState.cpp
    source/state/NumberText.cpp
    source/state/StrictXml.cpp
    source/editor/PluginEditor.cpp
    source/editor/WebParameterAttachments.cpp
    source/editor/PageView.cpp
    source/editor/ParameterRelays.cpp
    source/editor/PageFiles.cpp
    source/editor/PresetFunctions.cpp
    source/editor/PageScript.cpp
    source/platform/LinuxWebView.cpp
    source/platform/WebViewMissing.cpp
    source/state/PresetValues.cpp
    source/state/FactoryPresets.cpp
    source/state/PresetStore.cpp
    source/state/PresetSession.cpp
    source/state/SessionState.cpp)

# The factory presets are defined once, in presets/factory.json: the page imports the file and
# the plug-in compiles it in through a generated header.
set(MARVOKIN_FACTORY_PRESETS "${CMAKE_CURRENT_SOURCE_DIR}/presets/factory.json")
file(READ "${MARVOKIN_FACTORY_PRESETS}" MARVOKIN_FACTORY_PRESETS_JSON)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MARVOKIN_FACTORY_PRESETS}")
configure_file(source/state/FactoryPresetsJson.h.in "${CMAKE_CURRENT_BINARY_DIR}/generated/FactoryPresetsJson.h" @ONLY)
target_include_directories(Marvokin PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated")

# Our code compares floats exactly on purpose (a parameter that changed, a frequency that needs a
# new design, a test's bit-exact result). The option goes to the plug-in's own sources and to
# everything that links the shared code; the tests also name it per file where they compare.
set(MARVOKIN_NO_FLOAT_EQUAL_WARNING -Wno-float-equal CACHE INTERNAL "")
target_compile_options(Marvokin PUBLIC ${MARVOKIN_NO_FLOAT_EQUAL_WARNING})

target_include_directories(Marvokin PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source")

# The Linux web view's workarounds (source/platform/LinuxWebView.cpp) stand in for waitpid in the
# shared code and everything that links it.
target_link_options(Marvokin INTERFACE "LINKER:--wrap=waitpid")

target_compile_definitions(Marvokin PUBLIC
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# The standalone application also plays through JACK (JUCE loads libjack when it runs; the headers
# come from libjack-jackd2-dev), with ALSA first as before. Only the audio-devices module reads
# the option, so only it is compiled with it.
get_filename_component(_juce_modules "${JUCE_DIR}/modules" ABSOLUTE)
set_source_files_properties("${_juce_modules}/juce_audio_devices/juce_audio_devices.cpp"
    TARGET_DIRECTORY Marvokin PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)

include(cmake/WebUi.cmake)

target_link_libraries(Marvokin
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
        marvokin_webui_data
        PkgConfig::FLAC
    PUBLIC
        marvokin_dsp
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Debian's JUCE falls back to the plug-in's name as LV2 URI unless the URI is defined before its
# settings check runs, which is earlier than the generated LV2 header.
target_compile_definitions(Marvokin_LV2 PRIVATE JucePlugin_LV2URI="${MARVOKIN_LV2_URI}")

# The standalone application's own entry point: JUCE's, and it quits on SIGTERM, SIGINT and
# SIGHUP as its window's close button does (source/platform/StandaloneEntry.cpp).
target_sources(Marvokin_Standalone PRIVATE source/platform/StandaloneEntry.cpp)
target_compile_definitions(Marvokin_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)

# The LV2 description names the maintainer's homepage and e-mail (hosts show the description's own
# file path where they are empty). The VST3 factory keeps its vendor URL and e-mail empty, so the
# two are set for the LV2 wrapper alone: its options come after the definitions it shares with
# the plug-in, so these replace the empty ones there.
set(MARVOKIN_HOMEPAGE "https://olderwick.example/marvokin" CACHE STRING "Maintainer's homepage in the LV2 description")
set(MARVOKIN_EMAIL "marvokin@olderwick.example" CACHE STRING "Maintainer's e-mail in the LV2 description")
target_compile_options(Marvokin_LV2 PRIVATE
    -UJucePlugin_ManufacturerWebsite "-DJucePlugin_ManufacturerWebsite=\"${MARVOKIN_HOMEPAGE}\""
    -UJucePlugin_ManufacturerEmail "-DJucePlugin_ManufacturerEmail=\"mailto:${MARVOKIN_EMAIL}\"")

# Everything that links the shared code (tests, tools, benchmarks) sees the JUCE headers
# with exactly the plug-in's definitions, without compiling the modules again.
include(cmake/LinkWithoutRecompiling.cmake)
marvokin_link_without_recompiling(marvokin_shared Marvokin)

# Install where Linux hosts look: ~/.vst3, ~/.lv2 and ~/.local/bin by default; for a given prefix
# <prefix>/lib/vst3, <prefix>/lib/lv2 and <prefix>/bin.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix" FORCE)
    set(_vst3_dir ".vst3")
    set(_lv2_dir ".lv2")
    set(_bin_dir ".local/bin")
else()
    set(_vst3_dir "lib/vst3")
    set(_lv2_dir "lib/lv2")
    set(_bin_dir "bin")
endif()
set(MARVOKIN_VST3_INSTALL_DIR "${_vst3_dir}" CACHE STRING "VST3 folder below the install prefix")
set(MARVOKIN_LV2_INSTALL_DIR "${_lv2_dir}" CACHE STRING "LV2 folder below the install prefix")
set(MARVOKIN_BIN_INSTALL_DIR "${_bin_dir}" CACHE STRING "Folder of the standalone application below the install prefix")

get_target_property(MARVOKIN_VST3_BUNDLE Marvokin_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(MARVOKIN_LV2_BUNDLE Marvokin_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${MARVOKIN_VST3_BUNDLE}" DESTINATION "${MARVOKIN_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${MARVOKIN_LV2_BUNDLE}" DESTINATION "${MARVOKIN_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
install(TARGETS Marvokin_Standalone RUNTIME DESTINATION "${MARVOKIN_BIN_INSTALL_DIR}")
