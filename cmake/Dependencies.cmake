# System libraries. Debian's JUCE leaves its bundled codecs and image libraries
# out, so they are linked from the system.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DRVL_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib libcurl)
pkg_check_modules(DRVL_GUI_LIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig alsa)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

# The live shifter exists from Rubber Band 4; older libraries are driven through
# the real-time stretcher instead.
if(RUBBERBAND_VERSION VERSION_GREATER_EQUAL 4.0)
    set(DRVL_HAVE_LIVE_SHIFTER 1)
else()
    set(DRVL_HAVE_LIVE_SHIFTER 0)
endif()
message(STATUS "Rubber Band ${RUBBERBAND_VERSION} (live shifter: ${DRVL_HAVE_LIVE_SHIFTER})")
