/*
 * Computes SHA-256 through Windows BCrypt. Each object owns one hash handle, which update feeds
 * and finish replaces, while all objects share one algorithm handle that is not closed here.
 */
#include "formats/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace tamblet {
namespace {

// The algorithm's handle, opened once for the program.
BCRYPT_ALG_HANDLE algorithm() {
    // The language runs this initialiser once even when several threads arrive together; if it
    // throws, the next call tries again.
    static const BCRYPT_ALG_HANDLE handle = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
            throw std::runtime_error("the system offers no SHA-256");
        return opened;
    }();
    return handle;
}

BCRYPT_HASH_HANDLE newHash() {
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(algorithm(), &hash, nullptr, 0, nullptr, 0, 0) != 0) throw std::runtime_error("SHA-256 could not be started");
    return hash;
}

}  // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->hash = newHash(); }

Sha256::~Sha256() { BCryptDestroyHash(state_->hash); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // In parts a ULONG can count.
    for (std::size_t at = 0; at < bytes.size();) {
        // At most 1 GiB goes in per call, so 2.5 GiB takes three calls.
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data() + at), part, 0);
        at += part;
    }
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    // A handle created without the reusable flag takes no more data once finished, so a new one
    // replaces it.
    BCryptDestroyHash(state_->hash);
    state_->hash = newHash();
    return digest;
}

}  // namespace tamblet
