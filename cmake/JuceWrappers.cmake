# The LV2 and VST3 wrappers are compiled from patched copies of JUCE's own files.
# This is the one place where the plug-in departs from JUCE's wrappers. There is a
# set of patches per JUCE version (cmake/juce-patches/<version>/, the same changes
# ported to that version's files), each change marked "Dravel":
#
# LV2.patch, the LV2 wrapper and the turtle data it writes when the
# build runs juce_lv2_helper:
# - ranges are literals of the declared type, floats with a decimal point
#   (lv2:maximum 8000.0); a choice is an atom:Int with a scale point per choice, a
#   switch an atom:Bool, so that hosts show a list and a toggle; no port
#   properties on parameters (LV2 allows them on ports only);
# - the plug-in's class (DRVL_LV2_PLUGIN_CLASS) and licence (DRVL_LV2_LICENSE),
#   and doap:Project for its maintainer and release;
# - the state key of the program presets is defined and labelled; the UI data
#   names features and extension data each in their own place;
# - the plug-in tells the host every parameter value (patch:Set on its output
#   port) at instantiation, after a program or a state is restored and when asked
#   with patch:Get; changes the plug-in makes itself (MIDI learn, its editor) were
#   already reported, as the atom type the turtle data declares;
# - the host's enable port moves the bypass parameter only when it changes, so
#   the bypass value is not sent back with every block.
#
# VST3.patch: the program-change parameter is also a list (kIsList), so hosts
# show the programs as a menu; JUCE 7's copy also gets includes that name the
# module folder, since the copy is compiled from the build tree.
#
# Each patch names, in its first "---" line, the file it changes below
# juce_audio_plugin_client. The copies are made and patched at configure time; a
# JUCE version without a patch set, or whose files do not take the patches, stops
# the configuration.
find_program(DRVL_PATCH_TOOL patch REQUIRED)

get_target_property(DRVL_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(DRVL_PATCHED_WRAPPERS "${CMAKE_BINARY_DIR}/juce-patched")

set(DRVL_JUCE_PATCHES "${CMAKE_SOURCE_DIR}/cmake/juce-patches/${JUCE_VERSION}")
if(NOT EXISTS "${DRVL_JUCE_PATCHES}/LV2.patch" OR NOT EXISTS "${DRVL_JUCE_PATCHES}/VST3.patch")
    file(GLOB known RELATIVE "${CMAKE_SOURCE_DIR}/cmake/juce-patches" "${CMAKE_SOURCE_DIR}/cmake/juce-patches/*")
    list(JOIN known ", " known)
    message(FATAL_ERROR "The LV2 and VST3 wrappers are patched for JUCE ${known} only, not for "
                        "JUCE ${JUCE_VERSION}: port cmake/juce-patches/<version>/LV2.patch and VST3.patch "
                        "to cmake/juce-patches/${JUCE_VERSION}/, or use one of those JUCE versions "
                        "(-DJUCE_DIR=<folder with JUCEConfig.cmake>).")
endif()

function(drvl_patch_juce_wrapper format)
    set(patch "${DRVL_JUCE_PATCHES}/${format}.patch")
    file(STRINGS "${patch}" header LIMIT_COUNT 1 REGEX "^--- ")
    string(REGEX REPLACE "^--- ([^\t\r]+).*$" "\\1" relative_path "${header}")
    set(original "${DRVL_JUCE_MODULES}/juce_audio_plugin_client/${relative_path}")
    get_filename_component(name "${relative_path}" NAME)
    set(patched "${DRVL_PATCHED_WRAPPERS}/${name}")
    file(MAKE_DIRECTORY "${DRVL_PATCHED_WRAPPERS}")
    execute_process(
        COMMAND "${DRVL_PATCH_TOOL}" --quiet --forward --output=${patched}.new "${original}" "${patch}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch} does not apply to ${original}:\n${output}")
    endif()
    # Only a changed copy is rewritten, so that reconfiguring does not rebuild it.
    file(COPY_FILE "${patched}.new" "${patched}" ONLY_IF_DIFFERENT)
    file(REMOVE "${patched}.new" "${patched}.new.orig" "${patched}.new.rej")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}" "${original}")

    # The format's wrapper target carries its one source file; it takes the copy.
    set(wrapper juce_audio_plugin_client_${format})
    get_target_property(sources ${wrapper} INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_${format}\\.cpp$")
    list(APPEND sources "${patched}")
    set_target_properties(${wrapper} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

drvl_patch_juce_wrapper(LV2)
drvl_patch_juce_wrapper(VST3)

target_compile_definitions(Dravel_LV2 PRIVATE
    DRVL_LV2_PLUGIN_CLASS="lv2:PitchPlugin"
    DRVL_LV2_LICENSE="http://spdx.org/licenses/GPL-3.0-or-later")
