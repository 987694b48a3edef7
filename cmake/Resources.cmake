# Embedded resources: the fonts, the scene pictures, the wordmark and the logo's
# outlines. Every font and picture below Resources/ and the texts in Resources/art/
# are compiled into one table; the demo riff and the licence file kept beside the
# fonts are not. The notices text has a table of its own (Notices.cmake).
file(GLOB_RECURSE DRVL_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/Resources/*.ttf"
    "${CMAKE_SOURCE_DIR}/Resources/*.png"
    "${CMAKE_SOURCE_DIR}/Resources/*.jpg"
    "${CMAKE_SOURCE_DIR}/Resources/art/*.txt")
list(SORT DRVL_RESOURCE_FILES)
# The generated table depends only on the list of names; reconfiguring when a file's
# content changes rewrites that list, so a replaced picture is embedded again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DRVL_RESOURCE_FILES})

juce_add_binary_data(DravelResources
    HEADER_NAME DravelResources.h
    NAMESPACE BinaryData
    SOURCES ${DRVL_RESOURCE_FILES})
set_target_properties(DravelResources PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Only the lookup by file name (Source/editor/spark/Resources.h) reads the table.
target_link_libraries(Dravel PRIVATE DravelResources)
