# The Linux release archive, made from the built plug-ins and Resources/release
# (scripts/release copies it to dist/; the tests check and install it).
set(DRVL_RELEASE_NAME "pennock-dravel-${DRVL_VERSION}-linux-x86_64")
set(DRVL_RELEASE_ARCHIVE "${CMAKE_BINARY_DIR}/release/${DRVL_RELEASE_NAME}.tar.gz")
file(GLOB DRVL_RELEASE_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Resources/release/*")

# Every time in the archive is the commit's, so it is packed again after each
# commit or checkout (git's log of HEAD changes then).
execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" rev-parse --absolute-git-dir
                OUTPUT_VARIABLE DRVL_GIT_DIR OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(DRVL_GIT_DIR AND EXISTS "${DRVL_GIT_DIR}/logs/HEAD")
    list(APPEND DRVL_RELEASE_FILES "${DRVL_GIT_DIR}/logs/HEAD")
endif()

add_custom_command(OUTPUT "${DRVL_RELEASE_ARCHIVE}"
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/make-release-archive"
            "$<TARGET_FILE_DIR:Dravel_Standalone>/.."
            "${CMAKE_SOURCE_DIR}/Resources/release/pennock-dravel.png"
            "${DRVL_RELEASE_ARCHIVE}"
    DEPENDS Dravel_VST3 Dravel_LV2 Dravel_Standalone
            "$<TARGET_FILE:Dravel_VST3>" "$<TARGET_FILE:Dravel_LV2>" "$<TARGET_FILE:Dravel_Standalone>"
            ${DRVL_RELEASE_FILES} "${CMAKE_SOURCE_DIR}/LICENSE"
            "${CMAKE_SOURCE_DIR}/Resources/THIRD-PARTY-NOTICES.txt"
            "${CMAKE_SOURCE_DIR}/scripts/make-release-archive"
    COMMENT "Packing ${DRVL_RELEASE_NAME}.tar.gz"
    VERBATIM)
add_custom_target(dravel_release_archive ALL DEPENDS "${DRVL_RELEASE_ARCHIVE}")
