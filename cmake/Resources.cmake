# Embedded resources: the fonts now, the scene pictures, wordmark and notices text
# as they are added under Resources/. Every font and picture below Resources/ and
# every text in Resources/notices/ is compiled into one table; the demo riff and
# the licence file kept beside the fonts are not.
file(GLOB_RECURSE DRVL_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/Resources/*.ttf"
    "${CMAKE_SOURCE_DIR}/Resources/*.png"
    "${CMAKE_SOURCE_DIR}/Resources/*.jpg"
    "${CMAKE_SOURCE_DIR}/Resources/notices/*.txt")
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
