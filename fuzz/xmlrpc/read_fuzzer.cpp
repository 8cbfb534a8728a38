// readText on arbitrary bytes: it must fail or read, never crash. Whatever
// reads must write and read again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kvt/xmlrpc/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using KvtXmlRpc::XmlRpcVariant;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    XmlRpcVariant value;
    std::size_t offset = 0;
    if (!value.readText(text, offset)) {
        if (offset != 0 || value.isSet()) {
            std::abort();
        }
        return 0;
    }
    if (offset > size || !value.isSet()) {
        std::abort();
    }
    for (int form : {XmlRpcVariant::kLongTags, XmlRpcVariant::kShortTags}) {
        const std::string written = value.writeText(form);
        XmlRpcVariant again;
        std::size_t at = 0;
        // NaN never equals itself; compare the texts instead.
        if (!again.readText(written, at) || at != written.size() || again.writeText(form) != written) {
            std::abort();
        }
    }
    return 0;
}
