/*
 * Runs HTTPS GET requests through a libcurl opened at run time, driving each with a multi handle
 * so that cancel() on another thread can interrupt a blocked poll. transfer() builds the easy
 * handle, runs the poll loop and turns the outcome into one error string; get() and download()
 * give it sinks that gather the body in memory or stream it to a file. The atomic cancelled flag
 * is read by both libcurl callbacks and by the loop, and once set, every later request is refused.
 */
#include "Connection.h"

#include "CurlLibrary.h"

namespace quarlin::update
{
    namespace
    {
        const juce::String noAnswer = "no answer from the update server (are you online?)";
    }

    // State shared with libcurl's callbacks during one request.
    struct Connection::Transfer
    {
        const CurlLibrary* curl = nullptr;
        CURL* easy = nullptr;
        const Sink* sink = nullptr;
        const std::atomic<bool>* cancelled = nullptr;
        bool statusChecked = false;
        bool statusRefused = false;

        // Returning anything but bytes makes libcurl abort the transfer with a write error, which
        // transfer() then reports through the flags or the sink's message.
        static size_t write (char* data, size_t size, size_t count, void* user)
        {
            auto& t = *static_cast<Transfer*> (user);
            const auto bytes = size * count;

            // Only a 200 reply has a body worth keeping; anything else (a redirect
            // included) is the answer and ends the request.
            if (! t.statusChecked)
            {
                long status = 0;
                t.curl->easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &status);
                t.statusChecked = true;
                t.statusRefused = status != 200;
            }

            // statusRefused is tested first, so a non-200 body never reaches the sink and never
            // creates a download file.
            if (t.statusRefused || t.cancelled->load() || ! (*t.sink) (data, bytes))
                return 0;

            return bytes;
        }

        // A non-zero return aborts the transfer; this catches cancellation while no body is
        // flowing, such as during the connect.
        static int progress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
        {
            return static_cast<Transfer*> (user)->cancelled->load() ? 1 : 0;
        }
    };

    Connection::Connection (Route r) : route (std::move (r)) {}

    Connection::~Connection() = default;

    void Connection::cancel()
    {
        // The flag is set before taking the lock, so a transfer that has not yet published its
        // handle still sees it at its next check.
        cancelled = true;

        const juce::ScopedLock sl (lock);

        // current is null between transfers; multi_wakeup makes a pending multi_poll return at
        // once.
        if (current != nullptr)
            currentLibrary->multi_wakeup (static_cast<CURLM*> (current));
    }

    Connection::Got Connection::transfer (const juce::String& url, const juce::StringArray& headers,
                                          int bufferSize, const Sink& sink, juce::String& sinkError)
    {
        Got got;

        if (cancelled)
        {
            got.error = "cancelled";
            return got;
        }

        const auto* curl = CurlLibrary::open (route.curlLibraries.isEmpty() ? CurlLibrary::defaultNames()
                                                                             : route.curlLibraries);

        if (curl == nullptr)
        {
            got.error = CurlLibrary::missingReason();
            return got;
        }

        Transfer t;
        t.curl = curl;
        t.easy = curl->easy_init();
        t.sink = &sink;
        t.cancelled = &cancelled;

        if (t.easy == nullptr)
        {
            got.error = noAnswer;
            return got;
        }

        curl_slist* headerList = nullptr;
        for (auto& h : headers)
            headerList = curl->slist_append (headerList, h.toRawUTF8());

        // A CONNECT_TO entry with empty host and port fields, "::" followed by host:port, matches
        // every host and port of the request.
        curl_slist* connectTo = nullptr;
        if (route.connectTo.isNotEmpty())
            connectTo = curl->slist_append (connectTo, ("::" + route.connectTo).toRawUTF8());

        const auto address = url.toStdString();
        auto* easy = t.easy;
        const bool httpsOnly = curl->httpsOnly (easy);
        curl->easy_setopt (easy, CURLOPT_URL, address.c_str());
        curl->easy_setopt (easy, CURLOPT_HTTPGET, 1L);
        curl->easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
        curl->easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl->easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 requires the certificate to match the host name; with CONNECT_TO the name checked is
        // still the one in url.
        curl->easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl->easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectTimeoutMs);
        // A server that stops sending for a minute counts as gone.
        curl->easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl->easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, 60L);
        curl->easy_setopt (easy, CURLOPT_USERAGENT, "Quarlin updater");
        curl->easy_setopt (easy, CURLOPT_BUFFERSIZE, (long) bufferSize);
        curl->easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl->easy_setopt (easy, CURLOPT_WRITEDATA, &t);
        // Progress reporting must be on, or libcurl never calls Transfer::progress and
        // cancellation would wait for body data.
        curl->easy_setopt (easy, CURLOPT_NOPROGRESS, 0L);
        curl->easy_setopt (easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
        curl->easy_setopt (easy, CURLOPT_XFERINFODATA, &t);

        if (headerList != nullptr)
            curl->easy_setopt (easy, CURLOPT_HTTPHEADER, headerList);

        if (route.caBundle != juce::File())
            curl->easy_setopt (easy, CURLOPT_CAINFO, route.caBundle.getFullPathName().toRawUTF8());

        if (connectTo != nullptr)
        {
            curl->easy_setopt (easy, CURLOPT_CONNECT_TO, connectTo);
            curl->easy_setopt (easy, CURLOPT_NOPROXY, "*");   // a stand-in server is always reached directly
        }

        auto* multi = curl->multi_init();

        if (! httpsOnly || multi == nullptr)
        {
            if (multi != nullptr)
                curl->multi_cleanup (multi);

            curl->easy_cleanup (easy);
            curl->slist_free_all (headerList);
            curl->slist_free_all (connectTo);
            got.error = "cannot connect: the installed libcurl cannot be limited to https";
            return got;
        }

        curl->multi_add_handle (multi, easy);

        {
            // Publishing the handle under the lock lets cancel() wake exactly this poll.
            const juce::ScopedLock sl (lock);
            current = multi;
            currentLibrary = curl;
        }

        int running = 1;

        // Each pass lets libcurl make progress, then waits up to a second; a wakeup from cancel()
        // ends the wait early and the flag ends the loop.
        while (running != 0 && ! cancelled)
        {
            if (curl->multi_perform (multi, &running) != CURLM_OK)
                break;

            if (running != 0)
                curl->multi_poll (multi, nullptr, 0, 1000, nullptr);
        }

        {
            const juce::ScopedLock sl (lock);
            current = nullptr;
        }

        // Stays CURLE_COULDNT_CONNECT when no done message is found, as after leaving the loop on
        // cancellation or a multi error.
        auto result = CURLE_COULDNT_CONNECT;
        int left = 0;

        while (auto* message = curl->multi_info_read (multi, &left))
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;

        long status = 0;
        curl->easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        got.status = (int) status;

        curl->multi_remove_handle (multi, easy);
        curl->easy_cleanup (easy);
        curl->multi_cleanup (multi);
        curl->slist_free_all (headerList);
        curl->slist_free_all (connectTo);

        // The first matching cause wins: a sink that refused a too-large reply also ends curl with
        // a write error, but its own message is reported instead.
        if (cancelled)
            got.error = "cancelled";
        else if (sinkError.isNotEmpty())
            got.error = sinkError;
        else if (t.statusRefused || (status != 0 && status != 200))
            got.error = "the update server answered " + juce::String (status);
        else if (result == CURLE_PEER_FAILED_VERIFICATION)
            got.error = "the update server's certificate could not be verified";
        else if (result != CURLE_OK)
            got.error = noAnswer;

        return got;
    }

    Connection::Got Connection::get (const juce::String& url, juce::int64 maxBytes)
    {
        juce::MemoryOutputStream body;
        juce::String error;

        const Sink sink = [&] (const char* data, size_t size)
        {
            // With maxBytes 1000 and 600 bytes held, a 500-byte chunk gives 1100 and is refused
            // before any of it is written.
            if ((juce::int64) (body.getDataSize() + size) > maxBytes)
            {
                error = "the reply was too large";
                return false;
            }

            body.write (data, size);
            return true;
        };

        auto got = transfer (url, { "Cache-Control: no-cache" }, 16384, sink, error);

        if (got.error.isEmpty())
            got.body = body.getMemoryBlock();

        return got;
    }

    Connection::Got Connection::download (const juce::String& url, const juce::File& file,
                                          juce::int64 expectedSize, std::function<bool (juce::int64)> progress)
    {
        std::unique_ptr<juce::FileOutputStream> out;
        juce::int64 total = 0;
        juce::String error;

        const Sink sink = [&] (const char* data, size_t size)
        {
            // The file is created at the first body chunk, so a refused status or a failed
            // connection leaves an existing file untouched.
            if (out == nullptr)
            {
                // JUCE's FileOutputStream writes at the end of an existing file, so the old file
                // is removed first to start from zero bytes.
                file.deleteFile();
                out = std::make_unique<juce::FileOutputStream> (file, 16384);

                if (! out->openedOk())
                {
                    error = "could not write to " + file.getParentDirectory().getFullPathName();
                    return false;
                }
            }

            total += (juce::int64) size;

            // total counts the chunk before it is written, so nothing past expectedSize reaches
            // the disk.
            if (total > expectedSize)
            {
                error = "the download is larger than the update list says";
                return false;
            }

            if (! out->write (data, size))
            {
                error = "could not write the download (is the disk full?)";
                return false;
            }

            if (progress != nullptr && ! progress (total))
            {
                // Setting cancelled also refuses every later request on this connection, and makes
                // transfer() report "cancelled".
                cancelled = true;
                return false;
            }

            return true;
        };

        auto got = transfer (url, {}, 65536, sink, error);

        if (out != nullptr)
        {
            // Buffered data is flushed before the stream's status is read, so a failed final write
            // shows up here.
            out->flush();

            if (got.error.isEmpty() && out->getStatus().failed())
                got.error = "could not write the download (is the disk full?)";

            out.reset();
        }

        // A 200 reply that ended short counts as stopped part way: with expectedSize 1000 and a
        // connection dropped at 600, the error reads "(600 of 1000 bytes)".
        const auto stoppedPartWay = got.status == 200 && total < expectedSize
                                 && (got.error.isEmpty() || got.error == noAnswer);

        if (stoppedPartWay)
            got.error = "the download stopped part way (" + juce::String (total) + " of "
                      + juce::String (expectedSize) + " bytes)";

        return got;
    }
}
