/*
 * Hashes a message given in pieces through Nettle's SHA-256: update may run repeatedly, and finish
 * returns the digest and leaves the context ready for a new message.
 */
#include "formats/sha256.h"

#include <nettle/sha2.h>

namespace tamblet {

struct Sha256::State {
    sha256_ctx context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->context); }
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) { sha256_update(&state_->context, bytes.size(), bytes.data()); }

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    sha256_digest(&state_->context, digest.size(), digest.data());  // also starts the hash again
    return digest;
}

}  // namespace tamblet
