// Linked into the libFuzzer programs: before fuzzing starts, the harness's own seeds are written
// into the first corpus folder named on the command line (as seed-<n>, when not there yet), so
// libFuzzer starts from valid inputs rather than from nothing.

#include "FuzzSeeds.h"

#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    namespace fs = std::filesystem;
    for (int i = 1; i < *argc; ++i)
    {
        const std::string arg = (*argv)[i];
        std::error_code error;
        if (arg.empty() || arg[0] == '-' || ! fs::is_directory (arg, error))
            continue;

        plivenfuzz::Seeds seeds;
        for (auto* maker : plivenfuzz::seedMakers())
            maker (seeds);
        for (size_t s = 0; s < seeds.size(); ++s)
        {
            const auto path = fs::path (arg) / ("seed-" + std::to_string (s));
            if (! fs::exists (path, error))
                std::ofstream (path, std::ios::binary).write ((const char*) seeds[s].data(), (std::streamsize) seeds[s].size());
        }
        break;
    }
    return 0;
}
