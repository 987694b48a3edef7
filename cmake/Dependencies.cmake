# System libraries.
#
# What ships (the plug-ins and the Standalone) needs nothing a desktop may lack:
# Rubber Band, libsodium and the image libraries are linked from their static
# archives, libcurl is opened only when an update check runs (its headers are
# used, its library is not linked), and JUCE opens X11 and JACK at run time.
# Only freetype, fontconfig and (for the Standalone) ALSA are linked as shared
# libraries. Audio-file codecs are for the command-line tools only
# (tools/formats).
find_package(PkgConfig REQUIRED)
pkg_check_modules(DRVL_GUI_LIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig alsa)
pkg_check_modules(DRVL_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(DRVL_FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(RUBBERBAND REQUIRED rubberband)
pkg_check_modules(SODIUM REQUIRED libsodium)
pkg_check_modules(DRVL_IMAGE_LIBS REQUIRED libpng libjpeg zlib)

# Debian compiles its static archives as position-independent executable code.
# That links into a shared library as long as every symbol it refers to is bound
# inside the library (ours keep them all local), except references to the C
# library's own data: libpng and libjpeg refer to stderr. For those archives the
# build uses a copy in which stderr is renamed to a variable of ours that holds
# the same stream (Source/StaticArchives.c).
add_library(drvl_archive_shims STATIC "${CMAKE_SOURCE_DIR}/Source/StaticArchives.c")
find_program(DRVL_OBJCOPY NAMES objcopy REQUIRED)

# A static archive found through pkg-config's search path, as an imported target.
function(drvl_static_library target name)
    cmake_parse_arguments(LIB "RENAME_STDERR" "" "DIRS;INCLUDES" ${ARGN})
    find_library(DRVL_STATIC_${name} NAMES lib${name}.a HINTS ${LIB_DIRS}
                 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/local/lib NO_CACHE)
    if(NOT DRVL_STATIC_${name})
        message(FATAL_ERROR "lib${name}.a was not found; install the -dev package that ships it")
    endif()
    set(archive "${DRVL_STATIC_${name}}")
    set(links "")
    if(LIB_RENAME_STDERR)
        set(copy "${CMAKE_BINARY_DIR}/archives/lib${name}.a")
        file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/archives")
        execute_process(COMMAND "${DRVL_OBJCOPY}" --redefine-sym stderr=drvl_stderr "${archive}" "${copy}"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "could not make ${copy} from ${archive}")
        endif()
        set(archive "${copy}")
        set(links drvl_archive_shims)
    endif()
    add_library(${target} STATIC IMPORTED)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION "${archive}"
        INTERFACE_INCLUDE_DIRECTORIES "${LIB_INCLUDES}"
        INTERFACE_LINK_LIBRARIES "${links}")
endfunction()

drvl_static_library(drvl::rubberband rubberband DIRS ${RUBBERBAND_LIBRARY_DIRS} INCLUDES "${RUBBERBAND_INCLUDE_DIRS}")
drvl_static_library(drvl::sodium sodium DIRS ${SODIUM_LIBRARY_DIRS} INCLUDES "${SODIUM_INCLUDE_DIRS}")
drvl_static_library(drvl::png png16 RENAME_STDERR DIRS ${DRVL_IMAGE_LIBS_LIBRARY_DIRS})
drvl_static_library(drvl::jpeg jpeg RENAME_STDERR DIRS ${DRVL_IMAGE_LIBS_LIBRARY_DIRS})
drvl_static_library(drvl::zlib z DIRS ${DRVL_IMAGE_LIBS_LIBRARY_DIRS})
# libpng needs zlib; the order of the archives on the link line matters.
set_property(TARGET drvl::png APPEND PROPERTY INTERFACE_LINK_LIBRARIES drvl::zlib m)

# The live shifter exists from Rubber Band 4; older libraries are driven through
# the real-time stretcher instead.
if(RUBBERBAND_VERSION VERSION_GREATER_EQUAL 4.0)
    set(DRVL_HAVE_LIVE_SHIFTER 1)
else()
    set(DRVL_HAVE_LIVE_SHIFTER 0)
endif()
message(STATUS "Rubber Band ${RUBBERBAND_VERSION} (live shifter: ${DRVL_HAVE_LIVE_SHIFTER})")
