#pragma once

#include <cstdint>

namespace pliven
{
/** The engine's stateless 32-bit hash. Random choices (Chop Random, ROLL humanize, FILL Whole
    loop, GLITCH) are derived from it so they repeat exactly on every pass. */
constexpr uint32_t hashMix (uint32_t h) noexcept
{
    h ^= h >> 15;
    h *= 739982445u;
    h ^= h >> 12;
    h *= 695872825u;
    return h ^ (h >> 15);
}

/** Hash of three integers. */
constexpr uint32_t hash3 (uint32_t a, uint32_t b, uint32_t c) noexcept
{
    return hashMix ((b * 2048144777u + 1043382332u) ^ (c * 1028477379u - 1210254126u) ^ (a * 2654435761u));
}

/** A mixed value mapped to 0..1 by its low 24 bits. */
constexpr float hashUnit (uint32_t mixed) noexcept
{
    return (float) (mixed & 16777215u) / 16777215.0f;
}
} // namespace pliven
