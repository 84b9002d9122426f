/*
 * Implements copying, destruction and publishing for the bank's atomic slots. Each slot owns the
 * copy its pointer holds. A slot goes from null to a copy once, through a compare-exchange, and
 * publish gives up ownership only when that exchange succeeds. release deletes whatever the slots
 * hold, and copy construction and assignment rebuild fresh copies of the ones present in the other
 * bank.
 */
#include "TransposedCopies.h"

namespace pliven
{
TransposedCopies::TransposedCopies (const TransposedCopies& other)
{
    *this = other;
}

TransposedCopies& TransposedCopies::operator= (const TransposedCopies& other)
{
    if (this == &other)
        return *this;
    release();
    for (int i = 0; i < shiftBankSize; ++i)
        if (const auto* c = other.copy (i))
            publish (i, std::make_unique<TransposedCopy> (*c));
    return *this;
}

TransposedCopies::~TransposedCopies()
{
    release();
}

void TransposedCopies::release() noexcept
{
    for (auto& c : copies)
        delete c.exchange (nullptr);
}

bool TransposedCopies::publish (int index, std::unique_ptr<TransposedCopy> copy)
{
    // Index shiftBankSize / 2 (7) is the unshifted slot and is always refused.
    if (copy == nullptr || index < 0 || index >= shiftBankSize || index == shiftBankSize / 2)
        return false;
    const TransposedCopy* expected = nullptr;
    // Only a slot that is still null takes the copy. On failure the unique_ptr still owns the copy
    // and deletes it on return.
    if (! copies[(size_t) index].compare_exchange_strong (expected, copy.get(), std::memory_order_acq_rel))
        return false;
    // Ownership passes to the slot only after the exchange has succeeded.
    copy.release();
    return true;
}

int TransposedCopies::count() const noexcept
{
    int n = 0;
    for (int i = 0; i < shiftBankSize; ++i)
        n += copy (i) != nullptr ? 1 : 0;
    return n;
}
} // namespace pliven
