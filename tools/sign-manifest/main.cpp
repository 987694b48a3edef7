// dravel-sign-manifest: makes signing keys and signs update payloads.
//
//   dravel-sign-manifest keygen <private-key-file>
//   dravel-sign-manifest public-key <private-key-file>
//   dravel-sign-manifest sign <private-key-file> <payload.json> <manifest.json>
//
// The private-key file holds the 32-byte Ed25519 seed as 64 hex digits. Keep it off
// the repository and off the update server. A payload is signed only when the
// plug-in would accept the result with this key, so a mistake in the payload shows
// here and not on users' machines.

#include "update/Manifest.h"
#include "update/Signing.h"

#include <iostream>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using namespace quarlin::update;

namespace
{
    // Reports a failed command on standard error with the tool's name in front; exit status 1 sets
    // it apart from a malformed command line, which usage() ends with 2.
    int fail (const juce::String& message)
    {
        std::cerr << "dravel-sign-manifest: " << message << std::endl;
        return 1;
    }

    int usage()
    {
        std::cerr << "usage: dravel-sign-manifest keygen <private-key-file>\n"
                     "       dravel-sign-manifest public-key <private-key-file>\n"
                     "       dravel-sign-manifest sign <private-key-file> <payload.json> <manifest.json>\n";
        return 2;
    }

    // Resolves a command-line path against the current working directory, so a relative name means
    // the directory the tool was started from.
    juce::File argFile (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** Creates file readable and writable by its owner only (0600), never replacing
        anything and never following a link: the key is never readable by others, not
        even for a moment. */
    bool writePrivately (const juce::File& file, const juce::String& text)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // O_EXCL makes the open fail if anything appeared at the path after keygen's exists()
        // check, and O_NOFOLLOW refuses a symbolic link as the last component; the early return
        // leaves whatever is there untouched.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const auto* bytes = text.toRawUTF8();
        auto left = text.getNumBytesAsUTF8();
        // The creation mode is reduced by the umask, so fchmod sets owner read and write
        // explicitly.
        bool ok = ::fchmod (fd, 0600) == 0;
        // write() may take fewer bytes than asked, so the loop advances by what was written; a
        // return of 0 or -1 ends it as a failure.
        while (ok && left > 0)
        {
            const auto written = ::write (fd, bytes, left);
            ok = written > 0;
            if (ok)
            {
                bytes += written;
                left -= (size_t) written;
            }
        }
        // fsync and close come before "&& ok" so they run even after a failed write, and the
        // descriptor is always closed.
        ok = ::fsync (fd) == 0 && ok;
        ok = ::close (fd) == 0 && ok;
        // Only a file this call created can reach here, so deleting it removes a partly written
        // key rather than anything older.
        if (! ok)
            file.deleteFile();
        return ok;
       #else
        // On other platforms JUCE writes the text, with no owner-only mode set here.
        return file.replaceWithText (text);
       #endif
    }

    std::optional<signing::KeyPair> readKey (const juce::File& file, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "the private-key file \"" + file.getFullPathName() + "\" does not exist";
            return std::nullopt;
        }

       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        struct stat info {};
        // A mode of 0640 has S_IRGRP set and is refused, while 0600 passes; a failed stat is
        // refused too.
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || (info.st_mode & (S_IRGRP | S_IROTH)) != 0)
        {
            error = "the private-key file \"" + file.getFullPathName()
                  + "\" can be read by other users; it is not used (make it private with chmod 600, "
                    "or make a new key if someone else may have read it)";
            return std::nullopt;
        }
       #endif

        // An empty result covers any seed that cannot be parsed.
        auto keys = signing::keyPairFromSeedHex (file.loadFileAsString());

        if (! keys.has_value())
            error = "the private-key file \"" + file.getFullPathName() + "\" does not hold 64 hex digits";

        return keys;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
        return usage();

    const auto command = args[0];

    // Each command needs its exact argument count; a known command with the wrong count falls
    // through to usage().
    if (command == "keygen" && args.size() == 2)
    {
        const auto file = argFile (args[1]);

        // Anything at the path, file or directory, stops keygen before a key is made, with a
        // clearer message than a failed exclusive open would give.
        if (file.exists())
            return fail ("\"" + file.getFullPathName() + "\" already exists; it is not overwritten");

        const auto keys = signing::makeKeyPair();

        if (! writePrivately (file, signing::seedHex (keys) + "\n"))
            return fail ("could not write \"" + file.getFullPathName() + "\"");

        // The public key is printed only after the seed is stored, so a printed key always has its
        // seed on disk.
        std::cout << signing::toHex (keys.publicKey.data(), keys.publicKey.size()) << std::endl;
        return 0;
    }

    if (command == "public-key" && args.size() == 2)
    {
        juce::String error;
        const auto keys = readKey (argFile (args[1]), error);

        if (! keys.has_value())
            return fail (error);

        std::cout << signing::toHex (keys->publicKey.data(), keys->publicKey.size()) << std::endl;
        return 0;
    }

    if (command == "sign" && args.size() == 4)
    {
        juce::String error;
        const auto keys = readKey (argFile (args[1]), error);

        if (! keys.has_value())
            return fail (error);

        const auto payloadFile = argFile (args[2]);
        juce::MemoryBlock payload;

        if (! payloadFile.existsAsFile() || ! payloadFile.loadFileAsData (payload))
            return fail ("could not read the payload \"" + payloadFile.getFullPathName() + "\"");

        const auto manifest = signing::signManifest (payload, *keys);
        const auto opened = openManifest (manifest, keys->publicKey);

        // Any refusal other than accepted stops here, before the output path is touched.
        if (opened.refusal != Refusal::accepted)
            return fail ("not signed: the plug-in would refuse this payload (" + opened.reason + ")");

        const auto out = argFile (args[3]);

        // Unlike keygen, sign replaces an existing manifest.
        if (! out.replaceWithText (manifest))
            return fail ("could not write \"" + out.getFullPathName() + "\"");

        // The count comes from the manifest as openManifest read it back, not from the payload
        // file.
        std::cout << "signed " << opened.manifest.products.size() << " product(s) into \""
                  << out.getFullPathName() << "\"" << std::endl;
        return 0;
    }

    // An unknown command or a wrong argument count ends with exit status 2.
    return usage();
}
