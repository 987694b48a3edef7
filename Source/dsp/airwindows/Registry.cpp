/*
    Effect registry and seeded random source. Written for Pennock Dravel by Quarlin.
*/
#include "Registry.h"

#include <memory>

#include <map>
#include <mutex>

namespace quarlin::airwindows
{
namespace fx_Pafnuty2 { void register_Pafnuty2(); }
namespace fx_Drive { void register_Drive(); }

namespace
{
    struct Registry
    {
        std::mutex mutex;
        std::map<std::string, detail::Factory> factories; // byte-wise ascending
    };

    Registry& registry()
    {
        static Registry r;
        return r;
    }

    void ensureRegistered()
    {
        static std::once_flag once;
        std::call_once (once, [] { detail::registerAll(); });
    }

   #if defined (__ELF__)
    // Initial-exec slots: in a plug-in that a host loads with dlopen, a thread-local of
    // the default model gets its storage on the first use on each thread, a heap
    // allocation on the audio thread. These two pointers live in static TLS instead.
    #define DRVL_STATIC_TLS __attribute__ ((tls_model ("initial-exec")))
   #else
    #define DRVL_STATIC_TLS
   #endif

    thread_local detail::Random* currentRandom DRVL_STATIC_TLS = nullptr;

    // The thread's fallback generator, made on its first draw outside any scope (never
    // on the audio path: every effect call installs its own generator).
    thread_local std::unique_ptr<detail::Random> fallbackRandom DRVL_STATIC_TLS;
}

namespace detail
{
    bool registerEffect (const char* name, Factory factory)
    {
        auto& r = registry();
        std::lock_guard<std::mutex> lock (r.mutex);
        r.factories[name] = std::move (factory);
        return true;
    }

    void registerAll()
    {
        fx_Pafnuty2::register_Pafnuty2();
        fx_Drive::register_Drive();
    }

    RandomScope::RandomScope (Random& r) noexcept : previous (currentRandom)
    {
        currentRandom = &r;
    }

    RandomScope::~RandomScope()
    {
        currentRandom = previous;
    }

    int rand() noexcept
    {
        if (currentRandom != nullptr)
            return currentRandom->next();

        if (fallbackRandom == nullptr)
            fallbackRandom = std::make_unique<Random> (0);
        return fallbackRandom->next();
    }
} // namespace detail

std::vector<std::string> available()
{
    ensureRegistered();
    auto& r = registry();
    std::lock_guard<std::mutex> lock (r.mutex);
    std::vector<std::string> names;
    for (const auto& entry : r.factories)
        names.push_back (entry.first);
    return names;
}

unsigned long long seedFor (std::string_view name, const SeedKey& key)
{
    unsigned long long h = 0xcbf29ce484222325ull;
    const auto mixIn = [&h] (std::string_view bytes) {
        for (const unsigned char b : bytes)
            h = (h ^ b) * 0x100000001b3ull;
    };
    mixIn (key.product);
    mixIn (std::string_view ("\0", 1));
    mixIn (key.slot);
    mixIn (std::string_view ("\0", 1));
    mixIn (name);
    return h;
}

std::unique_ptr<Effect> create (const std::string& name, const SeedKey& key)
{
    ensureRegistered();
    detail::Factory factory;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> lock (r.mutex);
        const auto it = r.factories.find (name);
        if (it == r.factories.end())
            return nullptr;
        factory = it->second;
    }
    return factory ? factory (seedFor (name, key)) : nullptr;
}
} // namespace quarlin::airwindows
