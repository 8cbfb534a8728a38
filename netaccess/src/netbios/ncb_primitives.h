// The NetBIOS control-block primitives: each fills a zeroed control block,
// sets the adapter to the current one, calls the entry point and returns the
// block's return code. The entry point is a plain function pointer so that
// tests can put a scripted one in place of the platform's.
#pragma once

#include <kvt/netbios.h>

#include <cstdint>
#include <span>

namespace netvan::nb {

using NcbEntry = std::uint8_t (*)(NCB*);

// Waits of the primitives (milliseconds).
inline constexpr std::uint32_t kPendingWaitMs = 2000;      // a synchronous command that came back pending
inline constexpr std::uint32_t kAddNameWaitMs = 3500;      // add name, when pending
inline constexpr std::uint32_t kDatagramSendWaitMs = 300;  // datagram send, when pending
inline constexpr std::uint8_t kSessionTimeoutUnits = 10;   // call: receive and send time-outs (500 ms units)

// A 16-byte NetBIOS name from a text: at most 16 bytes copied, the rest
// `pad`. Local names are NUL-padded (the letter suffix goes into byte 15);
// the names of devices and groups are blank-padded, as NetBIOS names are.
inline constexpr std::uint8_t kLocalPad = 0;
inline constexpr std::uint8_t kRemotePad = ' ';
void copyName(std::uint8_t (&name)[NCBNAMSZ], const char* text, std::uint8_t pad = kLocalPad);

class NcbPrimitives {
  public:
    explicit NcbPrimitives(NcbEntry entry) : entry_(entry) {}

    // Runs a synchronous command on the current adapter (or on `lana` where
    // the command names one) and waits for it when it comes back pending.
    std::uint8_t run(NCB& ncb, std::uint32_t pendingWaitMs = kPendingWaitMs) const;
    // Starts an asynchronous command: 0 when accepted, else the error.
    std::uint8_t start(NCB& ncb) const;
    // Polls the return code of a started command for up to `ms`; 0xFF when
    // it is still pending then.
    static std::uint8_t waitFor(const NCB& ncb, std::uint32_t ms);
    // Cancels a started command; the cancel's own return code (0x24 when the
    // command completed meanwhile).
    std::uint8_t cancel(NCB& target) const;

    std::uint8_t reset(std::uint8_t lana) const;
    std::uint8_t enumerate(LANA_ENUM& lanas) const;
    std::uint8_t adapterStatus(std::uint8_t lana, std::span<std::uint8_t> buffer) const;
    std::uint8_t addName(const std::uint8_t (&name)[NCBNAMSZ], std::uint8_t& number) const;
    std::uint8_t findName(const char* name, void* buffer, std::uint16_t length) const;
    std::uint8_t call(const char* deviceName, const std::uint8_t (&localName)[NCBNAMSZ], std::uint8_t& session) const;
    std::uint8_t hangUp(std::uint8_t session) const;
    std::uint8_t send(std::uint8_t session, const void* data, std::uint16_t length) const;
    std::uint8_t chainSend(std::uint8_t session, const void* first, std::uint16_t firstLength, const void* second,
                           std::uint16_t secondLength) const;
    // One receive; `received` is the byte count that arrived.
    std::uint8_t receive(std::uint8_t session, void* buffer, std::uint16_t length, std::uint16_t& received) const;
    std::uint8_t datagramSend(const char* callName, std::uint8_t nameNumber, const void* data,
                              std::uint16_t length) const;
    // Prepares `ncb` for an asynchronous datagram receive and starts it.
    std::uint8_t startDatagramReceive(NCB& ncb, std::uint8_t nameNumber, void* buffer, std::uint16_t length) const;

  private:
    std::uint8_t enter(NCB& ncb) const;
    NcbEntry entry_;
};

// The current adapter of the process (a LANA number).
std::uint8_t currentAdapter();

}  // namespace netvan::nb
