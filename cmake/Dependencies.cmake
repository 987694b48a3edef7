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
# library's own data: libpng and libjpeg refer to stderr, Debian 13's FFTW to stderr
# and stdout. For those archives the build uses a copy in which the streams are
# renamed to variables of ours that hold the same streams (Source/StaticArchives.c).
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
        execute_process(COMMAND "${DRVL_OBJCOPY}" --redefine-sym stderr=drvl_stderr --redefine-sym stdout=drvl_stdout
                                "${archive}" "${copy}"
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
# Debian 12's Rubber Band has its own FFT and resampler; Debian 13's is built on FFTW
# and libsamplerate (the Requires of its pkg-config file). Those are linked from
# their static archives where Debian has one (libfftw3.a); Debian 13 ships
# libsamplerate only as a shared library, so what is built there needs
# libsamplerate.so.0 at run time.
set(DRVL_RUBBERBAND_NEEDS ${RUBBERBAND_STATIC_LIBRARIES})
list(REMOVE_ITEM DRVL_RUBBERBAND_NEEDS rubberband m)
list(REMOVE_DUPLICATES DRVL_RUBBERBAND_NEEDS)
foreach(name IN LISTS DRVL_RUBBERBAND_NEEDS)
    find_library(DRVL_HAS_STATIC_${name} NAMES lib${name}.a HINTS ${RUBBERBAND_STATIC_LIBRARY_DIRS}
                 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/local/lib NO_CACHE)
    if(DRVL_HAS_STATIC_${name})
        drvl_static_library(drvl::rubberband_${name} ${name} RENAME_STDERR DIRS ${RUBBERBAND_STATIC_LIBRARY_DIRS})
        set_property(TARGET drvl::rubberband APPEND PROPERTY INTERFACE_LINK_LIBRARIES drvl::rubberband_${name})
    else()
        message(STATUS "Rubber Band needs lib${name}, which has no static archive here: "
                       "the plug-ins built here need its shared library")
        set_property(TARGET drvl::rubberband APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${name})
    endif()
endforeach()
if(DRVL_RUBBERBAND_NEEDS)
    set_property(TARGET drvl::rubberband APPEND PROPERTY INTERFACE_LINK_LIBRARIES m)
endif()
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
