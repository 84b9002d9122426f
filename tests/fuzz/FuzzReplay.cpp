// The main of a fuzz harness when it is not built for libFuzzer: replays the corpus folder,
// the harness's own seeds and a reproducible set of mutations of them (see CMakeLists.txt).

#include "FuzzSeeds.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#if defined(__linux__)
 #include <sys/resource.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
 // Defined under GCC's address sanitizer macro or Clang's address or memory sanitizer feature; it
 // selects the longer watchdog limit and skips the address-space cap.
 #define PLIVEN_REPLAY_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  #define PLIVEN_REPLAY_SANITIZED 1
 #endif
#endif

namespace
{
namespace fs = std::filesystem;
using plivenfuzz::Bytes;

// The watchdog names an input that hangs; it is no speed goal. A file may honestly cost a few
// seconds of decoding within its budget, several times that under the sanitizers, and more
// again on a small machine running other tests beside it.
#if defined(PLIVEN_REPLAY_SANITIZED)
constexpr long defaultInputSeconds = 120;
#else
constexpr long defaultInputSeconds = 30;
#endif

// An unset variable gives the fallback; one set to text that is not a number gives 0.
long envNumber (const char* name, long fallback)
{
    if (const char* text = std::getenv (name))
        return std::strtol (text, nullptr, 10);
    return fallback;
}

// On Linux, lowers the soft address-space limit to 4 GiB (4 << 30) only when it is higher or
// unlimited; the sanitizers' shadow memory needs far more address space than this, so they are
// left uncapped.
void limitAddressSpace()
{
#if defined(__linux__) && ! defined(PLIVEN_REPLAY_SANITIZED)
    const rlim_t limit = rlim_t (4) << 30;
    rlimit current {};
    if (getrlimit (RLIMIT_AS, &current) == 0 && (current.rlim_cur == RLIM_INFINITY || current.rlim_cur > limit))
    {
        current.rlim_cur = limit;
        setrlimit (RLIMIT_AS, &current);
    }
#endif
}

// The whole file as bytes; a file that cannot be opened yields an empty input.
Bytes readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

// Adds regular files, searching folders recursively; errors go into the error code, so a path that
// does not exist adds nothing.
void collect (const fs::path& path, std::vector<fs::path>& files)
{
    std::error_code error;
    if (fs::is_directory (path, error))
    {
        for (const auto& entry : fs::recursive_directory_iterator (path, error))
            if (entry.is_regular_file())
                files.push_back (entry.path());
    }
    else if (fs::is_regular_file (path, error))
    {
        files.push_back (path);
    }
}

/** A mutation of the kind libFuzzer makes first: flips, new bytes, cuts, inserted runs,
    repeated blocks and copied ranges. */
Bytes mutate (const Bytes& seed, std::mt19937& random)
{
    Bytes out = seed;
    // One to eight edits, each choosing one of seven kinds; at(range) returns 0 for an empty
    // range, so no modulo by zero occurs.
    const int edits = 1 + (int) (random() % 8);
    for (int e = 0; e < edits; ++e)
    {
        const size_t n = out.size();
        const auto at = [&] (size_t range) { return range == 0 ? size_t (0) : size_t (random() % range); };
        switch (random() % 7)
        {
            case 0: if (n > 0) out[at (n)] ^= uint8_t (1u << (random() % 8)); break;
            case 1: if (n > 0) out[at (n)] = uint8_t (random()); break;
            case 2: if (n > 0) out[at (n)] = std::array<uint8_t, 6> { 0, 0x7f, 0x80, 0xff, 0x01, 0xfe } [random() % 6]; break;
            // Truncates to a length below n, so at least one byte goes.
            case 3: if (n > 0) out.resize (at (n)); break;
            // Inserts a run of 1 to 64 copies of one byte anywhere, the end included (n + 1
            // positions).
            case 4: out.insert (out.begin() + (std::ptrdiff_t) at (n + 1), 1 + at (64), uint8_t (random())); break;
            case 5:
                if (n > 1)
                {
                    // Copies up to 256 bytes that stay inside out and inserts them at any
                    // position.
                    const size_t from = at (n), length = 1 + at (std::min<size_t> (n - from, 256));
                    const Bytes block (out.begin() + (std::ptrdiff_t) from, out.begin() + (std::ptrdiff_t) (from + length));
                    out.insert (out.begin() + (std::ptrdiff_t) at (n + 1), block.begin(), block.end());
                }
                break;
            default:
                // Overwrites part of out with a range of the unmutated seed; from is clamped into
                // the seed and the length to what remains of it, because earlier edits may have
                // made out longer or shorter than the seed.
                if (n > 4 && ! seed.empty())
                {
                    const size_t from = at (n), to = at (n), length = 1 + at (std::min<size_t> ({ n - from, n - to, 16 }));
                    std::copy_n (seed.begin() + (std::ptrdiff_t) std::min (from, seed.size() - 1),
                                 std::min (length, seed.size() - std::min (from, seed.size() - 1)),
                                 out.begin() + (std::ptrdiff_t) to);
                }
                break;
        }
    }
    return out;
}
} // namespace

// With explicit paths only those files run, and the corpus, the built-in seeds and the mutations
// are all skipped; otherwise --corpus names the folder.
int main (int argc, char** argv)
{
    limitAddressSpace();

    std::vector<fs::path> files;
    std::vector<fs::path> explicitPaths;
    fs::path corpus;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--corpus" && i + 1 < argc)
            corpus = argv[++i];
        else
            explicitPaths.emplace_back (arg);
    }
    for (const auto& path : explicitPaths.empty() ? std::vector<fs::path> { corpus } : explicitPaths)
        if (! path.empty())
            collect (path, files);
    // Sorted so the replay order is the same on every run.
    std::sort (files.begin(), files.end());

    plivenfuzz::Seeds seeds;
    if (explicitPaths.empty())
        for (auto* maker : plivenfuzz::seedMakers())
            maker (seeds);

    const double inputLimit = (double) envNumber ("PLIVEN_FUZZ_INPUT_SECONDS", defaultInputSeconds);
    // 200 mutations per seed by default; a negative setting counts as 0.
    const long mutationsPerSeed = explicitPaths.empty() ? std::max (0L, envNumber ("PLIVEN_FUZZ_MUTATIONS", 200)) : 0;

    double slowest = 0.0;
    std::string slowestName;
    long inputs = 0;
    // A watchdog ends the run when one input hangs; the input's name is printed first.
    using Clock = std::chrono::steady_clock;
    // The steady-clock tick count at which the current input started, or -1 between inputs so the
    // watchdog stays idle.
    std::atomic<int64_t> startedAt { -1 };
    std::atomic<bool> finished { false };
    std::string currentName;
    // Polls every 100 ms; std::_Exit ends the process at once without destructors, since the main
    // thread may be stuck inside the input.
    std::thread watchdog ([&]
    {
        while (! finished.load())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            const int64_t start = startedAt.load();
            // Ticks are converted to seconds through the clock's period ratio.
            const double seconds = start < 0 ? 0.0 : (double) (Clock::now().time_since_epoch().count() - start) * Clock::period::num / Clock::period::den;
            if (seconds > inputLimit)
            {
                std::fprintf (stderr, "input %s hangs: more than %.0f s\n", currentName.c_str(), inputLimit);
                std::fflush (stderr);
                std::_Exit (1);
            }
        }
    });

    // When set, each input is written to that file before it runs, so after a crash or hang the
    // file holds the input that caused it.
    const char* savePath = std::getenv ("PLIVEN_FUZZ_SAVE");
    const auto run = [&] (const Bytes& bytes, const std::string& name)
    {
        if (savePath != nullptr)
            std::ofstream (savePath, std::ios::binary).write ((const char*) bytes.data(), (std::streamsize) bytes.size());
        // Cleared before the name changes, so the watchdog never pairs the new name with the
        // previous start.
        startedAt = -1;
        currentName = name;
        const auto begin = Clock::now();
        startedAt = begin.time_since_epoch().count();
        LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
        startedAt = -1;
        const double seconds = std::chrono::duration<double> (Clock::now() - begin).count();
        ++inputs;
        if (seconds > slowest)
        {
            slowest = seconds;
            slowestName = name;
        }
    };

    for (const auto& file : files)
        run (readFile (file), file.string());

    // A fixed seed makes the mutations the same on every run.
    std::mt19937 random (20261214u);
    for (size_t s = 0; s < seeds.size(); ++s)
    {
        run (seeds[s], "seed " + std::to_string (s));
        for (long m = 0; m < mutationsPerSeed; ++m)
            run (mutate (seeds[s], random), "seed " + std::to_string (s) + " mutation " + std::to_string (m));
    }

    // The watchdog sees this within one poll and returns, so join does not wait long.
    finished = true;
    watchdog.join();
    std::printf ("%ld inputs (%zu files, %zu seeds); slowest %.3f s: %s\n",
                 inputs, files.size(), seeds.size(), slowest, slowestName.c_str());
    return 0;
}
