/*
 * Runs a Python HTTPS server as a child process over a temporary folder and talks to it only
 * through files there. routes.json maps each path to a body file and reply settings, the server
 * writes its port to a file named ready, and it logs requests to requests.log. The constructor
 * waits for ready, and port keeps its initial value if the server never starts.
 */
#include "HttpsServer.h"

TestHttpsServer::TestHttpsServer()
    : folder (workFolder.getFile())
{
    folder.createDirectory();
    writeRoutes();

    if (! process.start (juce::StringArray { DRVL_TEST_PYTHON, DRVL_TEST_HTTPS_SERVER, folder.getFullPathName() }, 0))
        return;

    const auto ready = folder.getChildFile ("ready");

    // Waits up to 1000 times 10 ms, stopping early if the process exits.
    for (int i = 0; i < 1000 && ! ready.existsAsFile() && process.isRunning(); ++i)
        juce::Thread::sleep (10);

    if (ready.existsAsFile())
        port = ready.loadFileAsString().trim().getIntValue();
}

TestHttpsServer::~TestHttpsServer()
{
    process.kill();
    process.waitForProcessToFinish (2000);
    folder.deleteRecursively();
}

void TestHttpsServer::serve (const juce::String& path, const juce::MemoryBlock& body, const Reply& reply)
{
    // Each body gets a new numbered file, so earlier routes keep their bodies.
    const auto name = "body-" + juce::String (++files);
    const auto file = folder.getChildFile (name);
    file.replaceWithData (body.getData(), body.getSize());
    file.create();   // an empty body leaves no file otherwise

    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("file", name);
    entry->setProperty ("status", reply.status);
    entry->setProperty ("chunk", reply.chunk);
    entry->setProperty ("delay_ms", reply.delayMs);

    if (reply.location.isNotEmpty())
        entry->setProperty ("location", reply.location);

    if (reply.declaredLength >= 0)
        entry->setProperty ("length", reply.declaredLength);

    // A second serve on the same path replaces the earlier route.
    routes->setProperty (path, juce::var (entry.release()));
    writeRoutes();
}

void TestHttpsServer::serve (const juce::String& path, const juce::String& body, const Reply& reply)
{
    serve (path, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()), reply);
}

void TestHttpsServer::writeRoutes()
{
    // Writing to a temporary file and then moving it means the server never reads a half-written
    // routes.json.
    const auto temp = folder.getChildFile ("routes.json.tmp");
    temp.replaceWithText (juce::JSON::toString (juce::var (routes.get())));
    temp.moveFileTo (folder.getChildFile ("routes.json"));
}

quarlin::update::Connection::Route TestHttpsServer::route() const
{
    return { caBundle(), "127.0.0.1:" + juce::String (port) };
}

juce::StringArray TestHttpsServer::requests() const
{
    // One entry per log line; trim drops the trailing newline, so there is no empty last entry.
    return juce::StringArray::fromLines (folder.getChildFile ("requests.log").loadFileAsString().trim());
}
