#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>

namespace quarlin::update
{
    struct CurlLibrary;

    /** HTTPS requests of one update job, driven through libcurl. Certificates and host
        names are always verified, redirects are never followed, and only https is
        spoken. Another thread may cancel a request at any moment; a blocked transfer
        then returns at once. */
    class Connection
    {
    public:
        /** Where requests really go. Empty in the plug-in: the system's certificate
            store and the addresses' own hosts. Tests set both, so that a server on the
            loopback interface can stand in for the update server: the CA bundle then
            replaces the system store (it never turns verification off), and
            "connectTo" sends every connection to that server's port while the host
            name is still checked against its certificate. */
        struct Route
        {
            juce::File caBundle;
            juce::String connectTo;   // "127.0.0.1:port", or empty
            juce::StringArray curlLibraries;   // the libcurl names to try; empty: the system's
        };

        struct Got
        {
            int status = 0;
            juce::MemoryBlock body;
            juce::String error;   // empty on success
        };

        explicit Connection (Route route = {});
        ~Connection();

        /** A GET whose reply is kept in memory; more than maxBytes fails. */
        Got get (const juce::String& url, juce::int64 maxBytes);

        /** A GET streamed into a file that must end up exactly expectedSize bytes long.
            progress is called with the running total; returning false cancels. */
        Got download (const juce::String& url, const juce::File& file, juce::int64 expectedSize,
                      std::function<bool (juce::int64)> progress);

        /** Stops the current and any later request of this connection. Any thread. */
        void cancel();
        bool isCancelled() const noexcept   { return cancelled.load(); }

        static constexpr int connectTimeoutMs = 20000;

    private:
        using Sink = std::function<bool (const char*, size_t)>;   // false stops the transfer
        struct Transfer;

        Got transfer (const juce::String& url, const juce::StringArray& headers, int bufferSize,
                      const Sink& sink, juce::String& sinkError);

        Route route;
        juce::CriticalSection lock;
        void* current = nullptr;   // the running transfer's multi handle, under the lock
        const CurlLibrary* currentLibrary = nullptr;   // and its library
        std::atomic<bool> cancelled { false };

        JUCE_DECLARE_NON_COPYABLE (Connection)
    };
}
