// Exports: device memory, values, control commands and the long name, over
// an open connection. Every transfer failure has closed the connection.
#include <kltcp20.h>

#include "commands/cluster_chain.h"
#include "commands/connection_link.h"
#include "commands/control_commands.h"
#include "commands/i2c_commands.h"
#include "commands/long_name_commands.h"
#include "commands/memory_commands.h"
#include "exports/export_guard.h"

namespace {

// Runs a command on the connection at the export boundary.
template <class Command>
int32_t onConnection(uint32_t connection, Command&& command) noexcept {
    // Builds the link inside guarded, so a constructor or command exception becomes
    // KLTCP_ERR_NOMEM or KLTCP_ERR_SYNC.
    return kltcp::guarded([&]() -> int32_t {
        kltcp::ConnectionLink link(connection);
        return command(link);
    });
}

}  // namespace

extern "C" KLTCP_API int32_t KLTCP_ReadValue(uint32_t connection, uint32_t address, uint16_t* value) {
    // Only the output pointer needs checking; the address is passed through to readValue
    // unvalidated.
    if (value == nullptr) return KLTCP_ERR_NULLARG;
    return onConnection(connection, [&](auto& link) { return kltcp::readValue(link, address, *value); });
}

extern "C" KLTCP_API int32_t KLTCP_WriteValue(uint32_t connection, uint32_t address, uint16_t value) {
    // Takes no pointers, so nothing is checked before the link is used.
    return onConnection(connection, [&](auto& link) { return kltcp::writeValue(link, address, value); });
}

extern "C" KLTCP_API int32_t KLTCP_ReadBlock(uint32_t connection, uint32_t address, uint16_t* buffer,
                                             uint32_t words) {
    // A null buffer is accepted only for a zero word count. The buffer must otherwise hold `words`
    // values, since its size is not checked here.
    if (buffer == nullptr && words != 0) return KLTCP_ERR_NULLARG;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::readBlock(link, address, buffer, words); });
}

extern "C" KLTCP_API int32_t KLTCP_WriteBlock(uint32_t connection, uint32_t address, const uint16_t* data,
                                              uint32_t words, uint32_t mode) {
    // The mode is passed through unchanged, and a null data pointer is accepted only with zero
    // words.
    if (data == nullptr && words != 0) return KLTCP_ERR_NULLARG;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::writeBlock(link, address, data, words, mode); });
}

extern "C" KLTCP_API int32_t KLTCP_ReadDWordBlock(uint32_t connection, uint32_t address, uint32_t* buffer,
                                                  uint32_t count) {
    // Same rule as the word read: null is accepted only for zero, and the buffer must hold `count`
    // values.
    if (buffer == nullptr && count != 0) return KLTCP_ERR_NULLARG;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::readDWordBlock(link, address, buffer, count); });
}

extern "C" KLTCP_API int32_t KLTCP_WriteArbiterBlock(uint32_t connection, uint32_t address, const void* data,
                                                     uint32_t length) {
    // A null pointer is accepted only for zero length, and the length is handed on to
    // writeArbiterBlock as given.
    if (data == nullptr && length != 0) return KLTCP_ERR_NULLARG;
    return onConnection(connection,
                        [&](auto& link) { return kltcp::writeArbiterBlock(link, address, data, length); });
}

extern "C" KLTCP_API int32_t KLTCP_GetFifoHeader(uint32_t connection, uint32_t address, void* firstPart,
                                                 void* secondPart, uint16_t selector) {
    // Both destinations are required whatever the selector, and their sizes are not checked here.
    if (firstPart == nullptr || secondPart == nullptr) return KLTCP_ERR_NULLARG;
    return onConnection(connection, [&](auto& link) {
        return kltcp::getFifoHeader(link, address, firstPart, secondPart, selector);
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetHDCluster(uint32_t connection, uint32_t* cluster, uint32_t* count,
                                                void* buffer) {
    // Cluster and count are passed by reference, so getHdCluster may read and update both. The
    // byte buffer's capacity is the caller's responsibility.
    if (cluster == nullptr || count == nullptr || buffer == nullptr) return KLTCP_ERR_NULLARG;
    return onConnection(connection, [&](auto& link) {
        return kltcp::getHdCluster(link, *cluster, *count, static_cast<uint8_t*>(buffer));
    });
}

extern "C" KLTCP_API int32_t KLTCP_I2CWriteCommand(uint32_t connection, const uint16_t* words,
                                                   uint16_t count) {
    // Unlike the other block exports, a null word pointer is rejected even when the count is zero.
    if (words == nullptr) return KLTCP_ERR_NULLARG;
    return onConnection(connection, [&](auto& link) { return kltcp::i2cWriteCommand(link, words, count); });
}

extern "C" KLTCP_API int32_t KLTCP_I2CReceiveBlock(uint32_t connection, uint16_t* buffer, uint16_t count) {
    // A null buffer is accepted only for a zero count.
    if (buffer == nullptr && count != 0) return KLTCP_ERR_NULLARG;
    return onConnection(connection, [&](auto& link) { return kltcp::i2cReceiveBlock(link, buffer, count); });
}

extern "C" KLTCP_API int32_t KLTCP_SetReboot(uint32_t connection) {
    // This lambda captures nothing, because reboot needs only the link.
    return onConnection(connection, [](auto& link) { return kltcp::setReboot(link); });
}

extern "C" KLTCP_API int32_t KLTCP_ResetDevice(uint32_t connection, uint16_t value, uint32_t extraWaitMs) {
    // The value and the extra wait are handed to resetDevice unchanged.
    return onConnection(connection, [&](auto& link) { return kltcp::resetDevice(link, value, extraWaitMs); });
}

extern "C" KLTCP_API int32_t KLTCP_RackLogIn(uint32_t connection, const char* rackName) {
    // Only null is rejected; the name's length is left to rackLogIn.
    if (rackName == nullptr) return KLTCP_ERR_NULLARG;
    return onConnection(connection, [&](auto& link) { return kltcp::rackLogIn(link, rackName); });
}

extern "C" KLTCP_API int32_t KLTCP_GetuNodyraName(uint32_t connection, char* longName) {
    // The caller's buffer has no size argument, so it must hold whatever getLongName writes.
    if (longName == nullptr) return KLTCP_ERR_NULLARG;
    return onConnection(connection, [&](auto& link) { return kltcp::getLongName(link, longName); });
}

extern "C" KLTCP_API int32_t KLTCP_ChangeNodyraName(uint32_t connection, const char* longName) {
    // Only null is rejected; the new name's length is left to changeLongName.
    if (longName == nullptr) return KLTCP_ERR_NULLARG;
    return onConnection(connection, [&](auto& link) { return kltcp::changeLongName(link, longName); });
}
