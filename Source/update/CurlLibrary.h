#pragma once

#include <juce_core/juce_core.h>
#include <curl/curl.h>

namespace quarlin::update
{
    /** libcurl, opened at run time the first time an update check connects, so that
        the plug-in loads on systems without it. Debian-like systems name it
        libcurl.so.4 (OpenSSL build) or libcurl-gnutls.so.4; either will do. */
    struct CurlLibrary
    {
        /** The libraries tried, in order. */
        static juce::StringArray defaultNames();

        /** The first of the libraries that opens and has every function used here
            (libcurl 7.68 or later), or null. Each list is opened once per process
            and kept open. */
        static const CurlLibrary* open (const juce::StringArray& names = defaultNames());

        /** The reason when open() fails, for the user. */
        static juce::String missingReason();

        decltype (&curl_global_init) global_init = nullptr;
        decltype (&curl_version_info) version_info = nullptr;
        decltype (&curl_easy_init) easy_init = nullptr;
        decltype (&curl_easy_setopt) easy_setopt = nullptr;
        decltype (&curl_easy_getinfo) easy_getinfo = nullptr;
        decltype (&curl_easy_cleanup) easy_cleanup = nullptr;
        decltype (&curl_slist_append) slist_append = nullptr;
        decltype (&curl_slist_free_all) slist_free_all = nullptr;
        decltype (&curl_multi_init) multi_init = nullptr;
        decltype (&curl_multi_add_handle) multi_add_handle = nullptr;
        decltype (&curl_multi_perform) multi_perform = nullptr;
        decltype (&curl_multi_poll) multi_poll = nullptr;
        decltype (&curl_multi_wakeup) multi_wakeup = nullptr;
        decltype (&curl_multi_info_read) multi_info_read = nullptr;
        decltype (&curl_multi_remove_handle) multi_remove_handle = nullptr;
        decltype (&curl_multi_cleanup) multi_cleanup = nullptr;

        juce::String path;        // the library that was opened
        unsigned int version = 0; // e.g. 0x075800 for 7.88.0

        /** Restricts a transfer to https, with the option the running library knows. */
        bool httpsOnly (CURL* easy) const;
    };
}
