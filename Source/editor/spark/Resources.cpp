#include "Resources.h"

#include <DravelResources.h>
#include <cstring>

namespace spark
{
const char* resource (const ResourceTable& table, const char* fileName, int& size)
{
    size = 0;
    if (fileName == nullptr || table.getNamedResource == nullptr)
        return nullptr;

    // The table keys resources by identifier; the source file name sits at the
    // same position of the parallel list.
    for (int i = 0; i < table.count; ++i)
        if (std::strcmp (table.originalFilenames[i], fileName) == 0)
            return table.getNamedResource (table.resourceNames[i], size);

    return nullptr;
}

ResourceTable embeddedResources()
{
    return { BinaryData::namedResourceList, BinaryData::originalFilenames,
             BinaryData::namedResourceListSize, &BinaryData::getNamedResource };
}

const char* resource (const char* fileName, int& size)
{
    return resource (embeddedResources(), fileName, size);
}
} // namespace spark
