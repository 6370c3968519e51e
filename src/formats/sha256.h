#pragma once
// SHA-256 of bytes given in parts, as a mod's manifest lists its files:
// nettle's on Linux, the system's (BCrypt) on Windows.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tamblet {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given, in lower-case hex (64 characters); the hash starts again after it.
    std::string hexDigest();

private:
    // The digest's bytes; the hash starts again after it.
    std::array<std::uint8_t, 32> finish();
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of bytes, in lower-case hex.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace tamblet
