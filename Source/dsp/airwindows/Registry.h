/*
    Host for small VST2-style effects written after Airwindows designs (MIT licence):
    a registry that creates effects by name, one Effect interface, and a seeded random
    source that the effects draw their dither seeds from instead of the C library's.
    Written for Pennock Dravel by Quarlin.
*/
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quarlin::airwindows
{
/** Where an effect sits: the product and its role inside that product. The seed
    of an effect's random stream derives from these and the effect's name. */
struct SeedKey
{
    std::string product;
    std::string slot;
};

/** One hosted effect: two channels in, two out, normalised parameters. */
class Effect
{
public:
    virtual ~Effect() = default;
    virtual const char* name() const = 0;
    virtual unsigned long long seed() const = 0;
    virtual void setSampleRate (double rate) = 0;
    virtual int numParameters() const = 0;
    virtual void setParameter (int index, float value) = 0;
    virtual float getParameter (int index) = 0;
    virtual std::string parameterName (int index) = 0;
    virtual std::string parameterDisplay (int index) = 0;
    virtual void process (float** inputs, float** outputs, int sampleFrames) = 0;
    virtual void process (double** inputs, double** outputs, int sampleFrames) = 0;
    /** Starts over as a freshly created instance with the same seed, rate and parameters. */
    virtual void reset() = 0;
};

/** The registered effect names, ascending. */
std::vector<std::string> available();

/** FNV-1a (64-bit) over product, 0, slot, 0, name. */
unsigned long long seedFor (std::string_view name, const SeedKey& key);

/** A new effect, or null for a name that is not registered. Allocates. */
std::unique_ptr<Effect> create (const std::string& name, const SeedKey& key);

namespace detail
{
    using Factory = std::function<std::unique_ptr<Effect> (unsigned long long seed)>;

    /** Stores (or replaces) the factory for a name. */
    bool registerEffect (const char* name, Factory factory);

    /** Registers the built-in effects. Called once per process by create() and available(). */
    void registerAll();

    /** A Mersenne Twister (MT19937) stream, drawn 15 bits at a time. */
    class Random
    {
    public:
        explicit Random (unsigned long long seed) noexcept { reseed (seed); }

        void reseed (unsigned long long seed) noexcept
        {
            engine.seed ((std::mt19937::result_type) ((seed ^ (seed >> 32)) & 0xffffffffull));
        }

        int next() noexcept { return (int) (engine() & 0x7fffu); }

    private:
        std::mt19937 engine;
    };

    /** Makes a generator the current one of this thread for its lifetime; scopes nest. */
    class RandomScope
    {
    public:
        explicit RandomScope (Random& r) noexcept;
        ~RandomScope();

        RandomScope (const RandomScope&) = delete;
        RandomScope& operator= (const RandomScope&) = delete;

    private:
        Random* previous;
    };

    /** The next draw (0..32767) of this thread's current generator, or of the
        thread's own fallback generator (seed 0) outside any scope. */
    int rand() noexcept;
} // namespace detail
} // namespace quarlin::airwindows
