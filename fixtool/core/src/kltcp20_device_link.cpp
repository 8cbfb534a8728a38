// The DeviceLink over the exports of the linked libkltcp20.
#include <algorithm>
#include <limits>

#include "fixtool/device_link.h"

namespace fixtool {
namespace {

// Buffer sizes as the exports take them; spans larger than that are cut.
template <typename T>
std::uint32_t countOf(std::span<T> items) {
    // Clamped to the largest uint32 value so that the count is cut rather than wrapped. For
    // example, a span of 2^32 + 5 items reports 4294967295.
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(items.size(), std::numeric_limits<std::uint32_t>::max()));
}

// Each override forwards to one export and returns that export's code unchanged.
class Kltcp20DeviceLink final : public DeviceLink {
  public:
    std::int32_t registerToNet(const std::string& portText, std::uint32_t& registration) override {
        // The pointer from c_str is valid only while portText lives, which covers this call.
        return KLTCP_RegisterToNet(portText.c_str(), &registration);
    }
    std::int32_t unregisterFromNet(std::uint32_t registration) override {
        return KLTCP_UnRegisterFromNet(registration);
    }
    std::int32_t findDevices(std::span<KLTCP_SEARCH_ENTRY> entries, std::uint32_t registration,
                             std::int32_t mode) override {
        // The search export takes a signed count, so here the clamp is to the int32 limit instead.
        const auto capacity = static_cast<std::int32_t>(
            std::min<std::size_t>(entries.size(), std::numeric_limits<std::int32_t>::max()));
        return KLTCP_FindAlluNodyraNames(entries.data(), capacity, registration, mode);
    }
    std::int32_t getStatus(std::uint32_t registration, const std::string& name,
                           std::span<std::uint8_t, KLTCP_STATUS_RECORD_SIZE> statusRecord,
                           std::uint32_t attempts, std::uint32_t timeoutMs,
                           KLTCP_RESOLVE_INFO& resolveInfo) override {
        return KLTCP_GetStatus(registration, name.c_str(), statusRecord.data(), attempts, timeoutMs,
                               &resolveInfo);
    }
    std::int32_t getLongName(std::uint32_t connection,
                             std::span<char, kLongNameBufferSize> longName) override {
        // The fixed extent of the span guarantees that the buffer passed is kLongNameBufferSize
        // chars long.
        return KLTCP_GetuNodyraName(connection, longName.data());
    }
    std::int32_t call(std::uint32_t registration, const std::string& name, const std::string& portText,
                      std::uint32_t& connection) override {
        return NetCall(registration, name.c_str(), portText.c_str(), &connection);
    }
    std::int32_t hangup(std::uint32_t connection) override { return NetHangup(connection); }
    std::int32_t readValue(std::uint32_t connection, std::uint32_t address, std::uint16_t& value) override {
        return KLTCP_ReadValue(connection, address, &value);
    }
    std::int32_t writeValue(std::uint32_t connection, std::uint32_t address, std::uint16_t value) override {
        return KLTCP_WriteValue(connection, address, value);
    }
    std::int32_t readBlock(std::uint32_t connection, std::uint32_t address,
                           std::span<std::uint16_t> words) override {
        // The clamped count is the number of words asked for at address.
        return KLTCP_ReadBlock(connection, address, words.data(), countOf(words));
    }
    std::int32_t writeBlock(std::uint32_t connection, std::uint32_t address,
                            std::span<const std::uint16_t> words, std::uint32_t mode) override {
        return KLTCP_WriteBlock(connection, address, words.data(), countOf(words), mode);
    }
    std::int32_t readFile(std::uint32_t connection, const std::string& devicePath, std::uint32_t offset,
                          std::span<char> buffer, std::uint32_t& received) override {
        // received goes into the call holding the buffer's capacity; after the call it holds
        // whatever value the export leaves in it.
        received = countOf(buffer);
        return KLTCP_ReadFileToMem(connection, devicePath.c_str(), offset, buffer.data(), &received);
    }
    std::int32_t writeFile(std::uint32_t connection, std::span<const char> data,
                           const std::string& devicePath) override {
        // The data's length is passed clamped, the same way as the block sizes.
        return KLTCP_WriteToFile(connection, data.data(), countOf(data), devicePath.c_str());
    }
};

}  // namespace

// A single function-local static, built on the first call, is shared by every caller; the language
// makes its initialization thread-safe.
DeviceLink& kltcp20DeviceLink() {
    static Kltcp20DeviceLink link;
    return link;
}

}  // namespace fixtool
