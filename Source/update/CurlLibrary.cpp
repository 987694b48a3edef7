/*
 * Loads libcurl with dlopen, binds each function the updater calls by its exported name into a
 * CurlLibrary, and keeps one result per list of library names for the rest of the process. open()
 * tries the names in order under a static mutex; tryOpen() accepts a library only when every
 * symbol binds and curl_global_init succeeds.
 */
#include "CurlLibrary.h"

#include <dlfcn.h>
#include <map>
#include <mutex>

namespace quarlin::update
{
    namespace
    {
        // The symbol's address is cast to the member's own function-pointer type; a missing symbol
        // leaves it null and reports false.
        template <typename Function>
        bool bind (void* handle, Function& f, const char* name)
        {
            f = reinterpret_cast<Function> (dlsym (handle, name));
            return f != nullptr;
        }

        std::unique_ptr<CurlLibrary> tryOpen (const juce::String& name)
        {
            // RTLD_LOCAL: libcurl's own TLS libraries stay out of the host's namespace.
            auto* handle = dlopen (name.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return {};

            auto c = std::make_unique<CurlLibrary>();
            // The && chain stops at the first missing symbol, so one absent function rejects the
            // whole library.
            const bool complete = bind (handle, c->global_init, "curl_global_init")
                               && bind (handle, c->version_info, "curl_version_info")
                               && bind (handle, c->easy_init, "curl_easy_init")
                               && bind (handle, c->easy_setopt, "curl_easy_setopt")
                               && bind (handle, c->easy_getinfo, "curl_easy_getinfo")
                               && bind (handle, c->easy_cleanup, "curl_easy_cleanup")
                               && bind (handle, c->slist_append, "curl_slist_append")
                               && bind (handle, c->slist_free_all, "curl_slist_free_all")
                               && bind (handle, c->multi_init, "curl_multi_init")
                               && bind (handle, c->multi_add_handle, "curl_multi_add_handle")
                               && bind (handle, c->multi_perform, "curl_multi_perform")
                               && bind (handle, c->multi_poll, "curl_multi_poll")
                               && bind (handle, c->multi_wakeup, "curl_multi_wakeup")
                               && bind (handle, c->multi_info_read, "curl_multi_info_read")
                               && bind (handle, c->multi_remove_handle, "curl_multi_remove_handle")
                               && bind (handle, c->multi_cleanup, "curl_multi_cleanup");

            // Too old a library (no multi_poll or multi_wakeup, before 7.68) counts as none.
            if (! complete || c->global_init (CURL_GLOBAL_DEFAULT) != CURLE_OK)
            {
                dlclose (handle);
                return {};
            }

            // version_num packs major, minor and patch into one byte each, so 7.88.0 reads as
            // 0x075800.
            if (const auto* info = c->version_info (CURLVERSION_NOW))
                c->version = info->version_num;

            c->path = name;
            return c;   // the handle stays open for the life of the process
        }
    }

    juce::StringArray CurlLibrary::defaultNames()
    {
        return { "libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so" };
    }

    const CurlLibrary* CurlLibrary::open (const juce::StringArray& names)
    {
        // curl_global_init runs inside tryOpen, so this mutex also keeps it from running on two
        // threads at once.
        static std::mutex lock;
        static std::map<juce::String, std::unique_ptr<CurlLibrary>> opened;

        const std::lock_guard<std::mutex> guard (lock);
        // Names are joined with newlines into the cache key, so the same names in another order
        // make a separate entry.
        const auto key = names.joinIntoString ("\n");

        if (auto found = opened.find (key); found != opened.end())
            return found->second.get();

        std::unique_ptr<CurlLibrary> library;

        for (auto& name : names)
            if ((library = tryOpen (name)) != nullptr)
                break;

        // A list that opened nothing is stored as null, so later calls return null at once without
        // calling dlopen again.
        return (opened[key] = std::move (library)).get();
    }

    juce::String CurlLibrary::missingReason()
    {
        return "cannot connect: libcurl, which the update check connects with, is not installed";
    }

    // Both the first request's protocols and any redirect's are limited; 0x075500 is 7.85.0, and a
    // newer library that rejects the string form still falls back to the bit mask.
    bool CurlLibrary::httpsOnly (CURL* easy) const
    {
        // The string form exists from 7.85; the bit mask is all older libraries know.
        if (version >= 0x075500
            && easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
            && easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK)
            return true;

        // CURLOPT_PROTOCOLS and CURLOPT_REDIR_PROTOCOLS are deprecated in newer headers, so the
        // warning is silenced around them.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        return easy_setopt (easy, CURLOPT_PROTOCOLS, (long) CURLPROTO_HTTPS) == CURLE_OK
            && easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS, (long) CURLPROTO_HTTPS) == CURLE_OK;
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}
