// The device link library as the tool's actions use it: the 13 exports of
// libkltcp20 that the tool imports, behind an interface so that tests can
// hand in a scripted device. kltcp20DeviceLink() calls the real exports.
#ifndef FIXTOOL_DEVICE_LINK_H
#define FIXTOOL_DEVICE_LINK_H

#include <kltcp20.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fixtool {

// The long name buffer of KLTCP_GetuNodyraName: 32 characters and a zero.
inline constexpr std::size_t kLongNameBufferSize = 33;

class DeviceLink {
  public:
    virtual ~DeviceLink() = default;

    // KLTCP_RegisterToNet / KLTCP_UnRegisterFromNet.
    virtual std::int32_t registerToNet(const std::string& portText, std::uint32_t& registration) = 0;
    virtual std::int32_t unregisterFromNet(std::uint32_t registration) = 0;
    // KLTCP_FindAlluNodyraNames into all of `entries`; the number found.
    virtual std::int32_t findDevices(std::span<KLTCP_SEARCH_ENTRY> entries, std::uint32_t registration,
                                     std::int32_t mode) = 0;
    // KLTCP_GetStatus with both outputs.
    virtual std::int32_t getStatus(std::uint32_t registration, const std::string& name,
                                   std::span<std::uint8_t, KLTCP_STATUS_RECORD_SIZE> statusRecord,
                                   std::uint32_t attempts, std::uint32_t timeoutMs,
                                   KLTCP_RESOLVE_INFO& resolveInfo) = 0;
    // KLTCP_GetuNodyraName.
    virtual std::int32_t getLongName(std::uint32_t connection,
                                     std::span<char, kLongNameBufferSize> longName) = 0;
    // NetCall / NetHangup.
    virtual std::int32_t call(std::uint32_t registration, const std::string& name,
                              const std::string& portText, std::uint32_t& connection) = 0;
    virtual std::int32_t hangup(std::uint32_t connection) = 0;
    // KLTCP_ReadValue / KLTCP_WriteValue / KLTCP_ReadBlock / KLTCP_WriteBlock.
    virtual std::int32_t readValue(std::uint32_t connection, std::uint32_t address, std::uint16_t& value) = 0;
    virtual std::int32_t writeValue(std::uint32_t connection, std::uint32_t address, std::uint16_t value) = 0;
    virtual std::int32_t readBlock(std::uint32_t connection, std::uint32_t address,
                                   std::span<std::uint16_t> words) = 0;
    virtual std::int32_t writeBlock(std::uint32_t connection, std::uint32_t address,
                                    std::span<const std::uint16_t> words, std::uint32_t mode) = 0;
    // KLTCP_ReadFileToMem asking for buffer.size() bytes; `received` is the
    // export's in/out length afterwards (bytes received on 0 and
    // KLTCP_MORE_DATA, bytes still wanted on other failures).
    virtual std::int32_t readFile(std::uint32_t connection, const std::string& devicePath,
                                  std::uint32_t offset, std::span<char> buffer, std::uint32_t& received) = 0;
    // KLTCP_WriteToFile.
    virtual std::int32_t writeFile(std::uint32_t connection, std::span<const char> data,
                                   const std::string& devicePath) = 0;
};

// The exports of the linked libkltcp20.
DeviceLink& kltcp20DeviceLink();

}  // namespace fixtool

#endif
