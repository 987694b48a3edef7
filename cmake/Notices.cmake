# The third-party notices text, embedded in a resource table of its own.
# scripts/make-notices assembles it from the licence files of what the build includes.
juce_add_binary_data(DravelNotices
    HEADER_NAME QuarlinNoticesData.h
    NAMESPACE QuarlinNoticesData
    SOURCES "${CMAKE_SOURCE_DIR}/Resources/THIRD-PARTY-NOTICES.txt")
set_target_properties(DravelNotices PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(Dravel PRIVATE DravelNotices)
