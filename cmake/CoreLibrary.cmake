# Sources, settings and libraries of the core library (the plug-in's shared code).
find_package(Threads REQUIRED)

file(GLOB_RECURSE DRVL_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/Source/*.cpp"
    "${CMAKE_SOURCE_DIR}/Source/*.h")
target_sources(Dravel PRIVATE ${DRVL_SOURCES})
target_include_directories(Dravel PUBLIC "${CMAKE_SOURCE_DIR}/Source")
# libcurl's declarations only: the library itself is opened at run time.
target_include_directories(Dravel PRIVATE ${DRVL_CURL_INCLUDE_DIRS})
# Our own sources build with warnings on; JUCE's modules build as JUCE ships them.
set_source_files_properties(${DRVL_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow;-Wno-unused-parameter")

# Everything that changes how JUCE's headers read is public, so that every
# target linking the core sees the same declarations.
target_compile_definitions(Dravel
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        # libcurl is opened at run time, only when an update check runs.
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        # JUCE 8 has no splash screen and warns about the setting.
        $<$<VERSION_LESS:${JUCE_VERSION},8>:JUCE_DISPLAY_SPLASH_SCREEN=0>
        JUCE_REPORT_APP_USAGE=0
        # The plug-in reads no audio files; the tools' codecs are in tools/formats.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        # JUCE's settings check would otherwise fall back to the plug-in's name, which
        # is not a URI, before the generated LV2 defines are read.
        JucePlugin_LV2URI="${DRVL_LV2_URI}"
        DRVL_HAVE_LIVE_SHIFTER=${DRVL_HAVE_LIVE_SHIFTER}
        DRVL_VERSION_STRING="${DRVL_VERSION}")

target_link_libraries(Dravel
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_cryptography
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::DRVL_GUI_LIBS
        drvl::rubberband
        drvl::sodium
        drvl::png
        drvl::jpeg
        drvl::zlib
        Threads::Threads
        ${CMAKE_DL_LIBS})



# Executables that link the core (tests, tools, benchmarks) see the JUCE module
# headers and settings exactly as the core was compiled with them.
function(drvl_use_core target)
    target_link_libraries(${target} PRIVATE Dravel)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Dravel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:Dravel,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_SHARED_CODE>)
endfunction()

include(cmake/Notices.cmake)

# The signal path stays a library of its own: it may use JUCE's core, audio-basics
# and dsp modules and Rubber Band, and nothing of the processor, editor or updater.
include(cmake/CheckDspLayering.cmake)
drvl_check_dsp_layering("${CMAKE_SOURCE_DIR}/Source/dsp")

# Sanitizer builds (scripts/sanitize): the plug-in libraries take the sanitizer
# runtime from the executable that loads them, so their link allows those symbols
# to stay open.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    foreach(format_target Dravel_VST3 Dravel_LV2)
        if(TARGET ${format_target})
            target_link_options(${format_target} PRIVATE -Wl,-z,undefs)
        endif()
    endforeach()
endif()
