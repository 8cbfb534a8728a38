// The requests on a NetBIOS session, one function per request of the table
// (the reply rules are in request_frame.h). Results: 0, a positive NetBIOS
// return code, or a negative library or device code.
#pragma once

#include <cstdint>

#include "netbios/ncb_primitives.h"
#include "netbios/netbios_transport.h"

namespace netvan::nb {

// Dispatches a request of the request table by its code.
std::int32_t runSessionRequest(const NcbPrimitives& primitives, const NetbiosRequest& request);

// Blocks of words, double words and arbiter bytes.
std::int32_t readBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address, std::uint16_t* buffer,
                       std::uint32_t words);
std::int32_t writeBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                        const std::uint16_t* data, std::uint32_t words);
std::int32_t writeGlobalFlash(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                              const std::uint16_t* data, std::uint32_t words);
std::int32_t readDWordBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                            std::uint32_t* buffer, std::uint32_t count);
std::int32_t readArbiterBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                              std::uint8_t* buffer, std::uint32_t bytes);
std::int32_t writeArbiterBlock(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                               const std::uint8_t* data, std::uint32_t bytes);

// The program flash.
std::int32_t flashRead(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address, std::uint16_t* buffer,
                       std::uint32_t words);
std::int32_t writeFlash(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address,
                        const std::uint16_t* data, std::uint32_t words);
std::int32_t sectorErase(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address);
std::int32_t flashDetekt(const NcbPrimitives& p, std::uint8_t session);

// Disk clusters (the packets of request 0x1A).
std::int32_t getHdCluster(const NcbPrimitives& p, std::uint8_t session, std::uint32_t* cluster,
                          std::uint32_t* size, std::uint8_t* buffer);

// The PAI command: `packed` is the device's record, `command` the caller's.
std::int32_t execPaiCommand(const NcbPrimitives& p, std::uint8_t session, const void* packed, void* command);

}  // namespace netvan::nb
