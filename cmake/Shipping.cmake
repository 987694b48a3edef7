# The binaries that ship (the VST3 and LV2 plug-ins and the Standalone) are
# self-contained, as commercial Linux plug-ins are:
# - the C++ runtime is linked in (-static-libstdc++ -static-libgcc), so a host
#   built with another compiler, or a desktop with an older libstdc++, loads them;
#   with every symbol kept local, the copy cannot clash with the host's;
# - each plug-in exports only its entry points (cmake/exports/*.map): no JUCE,
#   resource or library symbol can bind to another plug-in's;
# - unused code is dropped (--gc-sections), and only libraries that are really
#   called stay NEEDED (--as-needed).
# Sanitizer builds keep the shared C++ runtime, which the sanitizers intercept.
set(DRVL_SANITIZED OFF)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(DRVL_SANITIZED ON)
endif()

foreach(kind VST3 LV2 Standalone)
    set(target Dravel_${kind})
    if(NOT TARGET ${target})
        continue()
    endif()
    target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--as-needed -Wl,--exclude-libs,ALL)
    if(NOT DRVL_SANITIZED)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endforeach()

foreach(kind VST3 LV2)
    string(TOLOWER ${kind} map)
    set(map "${CMAKE_SOURCE_DIR}/cmake/exports/${map}.map")
    target_link_options(Dravel_${kind} PRIVATE "-Wl,--version-script=${map}")
    set_property(TARGET Dravel_${kind} APPEND PROPERTY LINK_DEPENDS "${map}")
endforeach()

# Debian's JUCE links the shared libpng and libjpeg into every JUCE target; ours
# take the static archives instead.
if(TARGET pkgconfig_JUCE_IMG_LINUX_DEPS)
    set_target_properties(pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTIES
        INTERFACE_LINK_LIBRARIES "drvl::png;drvl::jpeg"
        INTERFACE_LINK_OPTIONS ""
        INTERFACE_LINK_DIRECTORIES "")
endif()
# Debian's JUCE also links the shared zlib to juce_core.
if(TARGET juce_core)
    get_target_property(core_links juce_core INTERFACE_LINK_LIBRARIES)
    if(core_links)
        list(TRANSFORM core_links REPLACE "^z$" "drvl::zlib")
        set_target_properties(juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${core_links}")
    endif()
endif()
