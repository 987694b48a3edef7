#pragma once

namespace spark
{
/** The bytes of the embedded resource made from the source file `fileName`
    (for example "DMSans-Bold.ttf"); null with size 0 when there is none. */
const char* resource (const char* fileName, int& size);

/** The same lookup on any table of parallel name lists, as the generated resource
    table provides them. */
struct ResourceTable
{
    const char* const* resourceNames = nullptr;
    const char* const* originalFilenames = nullptr;
    int count = 0;
    const char* (*getNamedResource) (const char* resourceName, int& size) = nullptr;
};

const char* resource (const ResourceTable& table, const char* fileName, int& size);

/** The plug-in's own table. */
ResourceTable embeddedResources();
} // namespace spark
