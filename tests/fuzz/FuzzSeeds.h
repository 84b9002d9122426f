#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Inputs a harness makes itself: the replay program feeds them to the harness, together with
// mutations of them, so the repository needs no binary corpus.
namespace plivenfuzz
{
using Bytes = std::vector<uint8_t>;
using Seeds = std::vector<Bytes>;
using SeedMaker = void (*) (Seeds&);

inline std::vector<SeedMaker>& seedMakers()
{
    static std::vector<SeedMaker> makers;
    return makers;
}

struct SeedRegistrar
{
    explicit SeedRegistrar (SeedMaker maker) { seedMakers().push_back (maker); }
};
} // namespace plivenfuzz

#define PLIVEN_FUZZ_SEEDS(functionName)                                                   \
    static void functionName (plivenfuzz::Seeds& seeds);                                  \
    static const plivenfuzz::SeedRegistrar functionName##Registrar { functionName };      \
    static void functionName (plivenfuzz::Seeds& seeds)

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
