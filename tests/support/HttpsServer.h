#pragma once

#include "update/Connection.h"

#include <juce_core/juce_core.h>

/** The update tests' HTTPS server (tests/support/https_server.py) on 127.0.0.1,
    with a throwaway certificate authority made when it starts. The client reaches
    it through a Connection::Route: the production host names and port 443 stay in
    the addresses, the connection goes to this server's port, and the certificate
    is verified against the throwaway CA. */
struct TestHttpsReply
{
    int status = 200;
    juce::String location;
    int chunk = 65536;
    int delayMs = 0;
    juce::int64 declaredLength = -1;   // Content-Length to send; -1: the body's size
};

class TestHttpsServer
{
public:
    using Reply = TestHttpsReply;

    TestHttpsServer();
    ~TestHttpsServer();

    bool isRunning() const noexcept { return port > 0; }

    /** Serves body at path from now on. */
    void serve (const juce::String& path, const juce::MemoryBlock& body, const Reply& reply = {});
    void serve (const juce::String& path, const juce::String& body, const Reply& reply = {});

    quarlin::update::Connection::Route route() const;
    juce::File caBundle() const { return folder.getChildFile ("ca.pem"); }

    /** Every request so far, as "host path". */
    juce::StringArray requests() const;

    int getPort() const noexcept { return port; }

private:
    void writeRoutes();

    juce::TemporaryFile workFolder;
    juce::File folder;
    juce::ChildProcess process;
    juce::DynamicObject::Ptr routes { new juce::DynamicObject() };
    int files = 0;
    int port = 0;
};
