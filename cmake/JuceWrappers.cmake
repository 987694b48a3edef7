# The LV2 and VST3 wrappers are compiled from patched copies of JUCE's own files.
# This is the one place where the plug-in departs from JUCE 7.0.5's wrappers; each
# change is marked "Dravel" in the patches (cmake/juce-patches/):
#
# juce_LV2_Client.patch, the LV2 wrapper and the turtle data it writes when the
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
# juce_VST3_Wrapper.patch: the program-change parameter is also a list
# (kIsList), so hosts show the programs as a menu; its includes name the module
# folder, since the copy is compiled from the build tree.
#
# The copies are made and patched at configure time; a JUCE whose files do not take
# the patches stops the configuration with the patch tool's message.
find_program(DRVL_PATCH_TOOL patch REQUIRED)

get_target_property(DRVL_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(DRVL_PATCHED_WRAPPERS "${CMAKE_BINARY_DIR}/juce-patched")

function(drvl_patch_juce_wrapper format relative_path patch_file)
    set(original "${DRVL_JUCE_MODULES}/juce_audio_plugin_client/${relative_path}")
    get_filename_component(name "${relative_path}" NAME)
    set(patched "${DRVL_PATCHED_WRAPPERS}/${name}")
    set(patch "${CMAKE_SOURCE_DIR}/cmake/juce-patches/${patch_file}")
    file(MAKE_DIRECTORY "${DRVL_PATCHED_WRAPPERS}")
    execute_process(
        COMMAND "${DRVL_PATCH_TOOL}" --quiet --forward --output=${patched}.new "${original}" "${patch}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to ${original}:\n${output}")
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

drvl_patch_juce_wrapper(LV2 LV2/juce_LV2_Client.cpp juce_LV2_Client.patch)
drvl_patch_juce_wrapper(VST3 VST3/juce_VST3_Wrapper.cpp juce_VST3_Wrapper.patch)

target_compile_definitions(Dravel_LV2 PRIVATE
    DRVL_LV2_PLUGIN_CLASS="lv2:PitchPlugin"
    DRVL_LV2_LICENSE="http://spdx.org/licenses/GPL-3.0-or-later")
