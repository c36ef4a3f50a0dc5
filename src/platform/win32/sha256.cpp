#include "platform/sha256.h"

// The Windows header first: the others build on its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

namespace qnvx::platform {

Sha256Digest sha256(std::string_view bytes) {
  // Opened once and kept: the provider is the process's for good.
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    return handle;
  }();
  Sha256Digest digest{};
  BCryptHash(algorithm, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
             static_cast<ULONG>(bytes.size()), digest.data(), static_cast<ULONG>(digest.size()));
  return digest;
}

} // namespace qnvx::platform
