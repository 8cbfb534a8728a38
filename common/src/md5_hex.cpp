#include <openssl/evp.h>

#include "kvt/common/digest_building_blocks.h"

namespace kvt {

bool md5Hex(const void* data, std::size_t length, char (&out)[kMd5HexSize]) noexcept {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    static constexpr unsigned char kNoData = 0;
    if (data == nullptr && length != 0) {
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(data != nullptr ? data : &kNoData, length, digest, &digestLength, EVP_md5(), nullptr) !=
            1 ||
        digestLength * 2 + 1 != kMd5HexSize) {
        return false;
    }
    for (unsigned int i = 0; i < digestLength; ++i) {
        out[2 * i] = kHexDigits[digest[i] >> 4];
        out[2 * i + 1] = kHexDigits[digest[i] & 0x0Fu];
    }
    out[kMd5HexSize - 1] = '\0';
    return true;
}

}  // namespace kvt
