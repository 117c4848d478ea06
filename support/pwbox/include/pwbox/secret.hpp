/*
 * Holds secret bytes in a vector whose size is fixed at construction. It is move-only, so copies
 * cannot spread the secret, and both the destructor and move assignment zero the held bytes
 * through libsodium before they are released.
 */
#pragma once
// A fixed-size byte buffer for keys and decrypted text, zeroed when released.

#include <sodium.h>

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace pwbox {

class SecretBytes {
 public:
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  SecretBytes(std::span<const unsigned char> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  ~SecretBytes() { wipe(); }
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
    }
    return *this;
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  std::span<const unsigned char> bytes() const { return bytes_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

  // Zeroes in place without shrinking, so the buffer keeps its size. Callers may wipe a key early,
  // as seal and open do, and the destructor zeroes it again.
  void wipe() {
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
  }

 private:
  std::vector<unsigned char> bytes_;  // never grows, so no stale copy is left behind
};

}  // namespace pwbox
