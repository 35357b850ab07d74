/*
 * Next gives each data file a stem and claims its hash in an open-addressing table whose size is
 * always a power of two, so masking with the size minus one picks the slot; a stem already claimed
 * falls back to numbered candidates until one is free. Taken probes the same table without
 * claiming anything.
 */
#include "OutputNames.h"

namespace {

// FNV-1a, then a finalizer that spreads every bit of it over the whole word.
std::uint64_t HashOf(const std::string& text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h != 0 ? h : 1;  // 0 marks a free slot
}

}  // namespace

std::string StemOf(const std::string& dataPath)
{
    if (dataPath == "-") return "stdin";
    const std::string::size_type slash = dataPath.rfind('/');
    std::string name = slash == std::string::npos ? dataPath : dataPath.substr(slash + 1);
    if (name.empty()) return "data";
    // A leading dot starts a hidden name, not an extension.
    const std::string::size_type dot = name.rfind('.');
    // Only the last extension goes: "run.tar.gz" gives "run.tar".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool OutputNames::Take(std::uint64_t hash)
{
    // Grown at three quarters full: a free slot always ends a probe.
    if (4 * (m_used + 1) > 3 * m_slots.size()) {
        // Doubling from 64 keeps the size a power of two; the reinsertion cannot grow again, since
        // the old count is under three quarters of half the new size.
        std::vector<std::uint64_t> old(m_slots.empty() ? 64 : 2 * m_slots.size(), 0);
        old.swap(m_slots);
        m_used = 0;
        for (std::uint64_t h : old) {
            if (h != 0) Take(h);
        }
    }
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (m_slots[i] == hash) return false;
        if (m_slots[i] == 0) {
            m_slots[i] = hash;
            ++m_used;
            return true;
        }
    }
}

bool OutputNames::Taken(const std::string& stem) const
{
    // An empty table holds nothing, and its mask would wrap around.
    if (m_slots.empty()) return false;
    const std::uint64_t hash = HashOf(stem);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (m_slots[i] == hash) return true;
        if (m_slots[i] == 0) return false;
    }
}

std::string OutputNames::Next(const std::string& dataPath)
{
    const std::string stem = StemOf(dataPath);
    const std::uint64_t hash = HashOf(stem);
    if (Take(hash)) return stem;
    // The counter starts at 2 for a new clash and ends one past the number taken: a third "peak"
    // tries "peak-3" first, not "peak-2".
    int& number = m_nextNumber.try_emplace(hash, 2).first->second;
    for (;; ++number) {
        std::string candidate = stem + "-" + std::to_string(number);
        if (Take(HashOf(candidate))) {
            ++number;
            return candidate;
        }
    }
}
