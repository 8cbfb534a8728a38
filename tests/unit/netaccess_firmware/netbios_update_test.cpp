// The NetBIOS firmware update and the flash exports, against a flash device
// behind a stand-in NetBIOS transport: the device's own data survives the
// update, the sectors are erased in their order, failures stop the update
// before anything is written, and the NetBIOS-only exports reach NetBIOS even
// with TCP/IP selected.
#include <gtest/gtest.h>
#include <netvan20.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvt/test/klb_builder.h"
#include "kvt/test/temp_folder.h"
#include "netbios/netbios_transport.h"

namespace {

using kvt::test::klbBytes;
using netvan::NetbiosRequest;

// Passed to every export; FlashDevice records each request's session but answers them all the same
// way.
constexpr std::int32_t kSession = 7;
// The version the file's version record carries; after the update it replaces 0x4700 in flash word
// 0x1F0 while the other device words stay.
constexpr std::uint16_t kNewVersion = 0x4800;

// A device with a 64 Ki-word flash that answers the flash, name and update
// validity requests; every other request is refused with 35.
class FlashDevice : public netvan::NetbiosTransport {
  public:
    // Starts fully erased, 0xFFFF in all 0x10000 words.
    std::vector<std::uint16_t> flash = std::vector<std::uint16_t>(0x10000, 0xFFFF);
    // Start addresses of every erase and every write request, in order.
    std::vector<std::uint32_t> erased;
    std::vector<std::uint32_t> writtenAt;
    // Returned by every erase; a nonzero value leaves the flash unchanged.
    std::int32_t eraseResult = 0;
    std::uint16_t detectAnswer = 1;
    // Returned for the 0x28 request, the device data change.
    std::int32_t updateValidity = 0;
    std::int32_t sessionBroken = 0;  // a NetBIOS code for every request

    // Every request is recorded before sessionBroken is checked, so refused requests are counted
    // too.
    std::vector<NetbiosRequest> requests;
    std::vector<std::string> nameCalls;

    std::int32_t request(const NetbiosRequest& r) override {
        requests.push_back(r);
        if (sessionBroken != 0) return sessionBroken;
        // Only the low 16 bits of the first argument address the flash; requests whose first
        // argument is a pointer do not use it.
        const auto address = static_cast<std::uint32_t>(r.args[0] & 0xFFFF);
        switch (r.code) {
            case 0x08: {  // long name into the flash
                // 32 bytes cover 16 flash words from 0x2000.
                std::memcpy(&flash[0x2000], reinterpret_cast<const char*>(r.args[0]), 32);
                return 0;
            }
            // Read: copies args[2] words from the address into the buffer at args[1].
            case 0x09:
                std::copy_n(flash.begin() + address, r.args[2], reinterpret_cast<std::uint16_t*>(r.args[1]));
                return 0;
            // Write: records the start, then copies args[2] words from args[1] to the address.
            case 0x0A:
                writtenAt.push_back(address);
                std::copy_n(reinterpret_cast<const std::uint16_t*>(r.args[1]), r.args[2], flash.begin() + address);
                return 0;
            // Erase: records the start and, on success, fills from there up to the next sector
            // boundary.
            case 0x0B:
                erased.push_back(address);
                if (eraseResult == 0) std::fill(flash.begin() + address, flash.begin() + sectorEnd(address), 0xFFFF);
                return eraseResult;
            case 0x0C:
                *reinterpret_cast<std::uint16_t*>(r.args[0]) = detectAnswer;
                return 0;
            // Keeps word 6 of the caller's array; the update test expects the 4 passed to
            // Ether_FirmwareUpdate.
            case 0x28:
                validityAsked = reinterpret_cast<const std::int32_t*>(r.args[0])[6];
                return updateValidity;
            default:
                return 35;
        }
    }
    // Stays -1 until a 0x28 request arrives.
    std::int32_t validityAsked = -1;

    // Name primitives succeed and leave a trace in nameCalls; call, hang-up and data primitives
    // fail with 35, so only request carries the flash traffic.
    std::int32_t selectAdapter(std::uint8_t) override { return 0; }
    std::int32_t addName(const char* name) override {
        nameCalls.push_back(std::string("add ") + name);
        return 0;
    }
    std::int32_t deleteName() override {
        nameCalls.push_back("delete");
        return 0;
    }
    std::int32_t findName(const char* name, void*, std::uint32_t length) override {
        nameCalls.push_back(std::string("find ") + name + " " + std::to_string(length));
        return 0;
    }
    std::int32_t call(const char*, std::int32_t& session) override {
        session = -1;
        return 35;
    }
    std::int32_t hangUp(std::uint8_t) override { return 35; }
    std::int32_t cancelSession(const char*) override { return 35; }
    std::int32_t getStatus(const char*, void*) override { return 35; }
    std::int32_t send(std::uint8_t, const void*, std::uint32_t) override { return 35; }
    std::int32_t receive(std::uint8_t, void*, std::uint32_t) override { return 35; }

  private:
    // Returns the first sector boundary above start: 0 ends at 0x2000, 0x3000 at 0x4000 and 0x4000
    // at 0x8000.
    static std::uint32_t sectorEnd(std::uint32_t start) {
        for (const std::uint32_t end : {0x2000u, 0x3000u, 0x4000u, 0x8000u, 0x10000u}) {
            if (end > start) return end;
        }
        return 0x10000;
    }
};

// Counts up from first, wrapping at 16 bits.
std::vector<std::uint16_t> words(std::size_t count, std::uint16_t first) {
    std::vector<std::uint16_t> result(count);
    for (std::size_t i = 0; i < count; ++i) result[i] = static_cast<std::uint16_t>(first + i);
    return result;
}

// Words 0x0100 to 0x0107, then kNewVersion as word 8, where the version is read from.
std::vector<std::uint16_t> versionRecord() {
    std::vector<std::uint16_t> data = words(9, 0x0100);
    data[8] = kNewVersion;
    return data;
}

class NetbiosUpdate : public ::testing::Test {
  protected:
    // The library takes ownership of the transport, so the raw pointer stays usable until TearDown
    // puts the previous transport back.
    void SetUp() override {
        auto owned = std::make_unique<FlashDevice>();
        device = owned.get();
        previous = netvan::replaceNetbios(std::move(owned));
        Ether_SetProtokoll(0, -1, 0);
        // The device's own data: settings words and its long name.
        device->flash[0x1F0] = 0x4700;
        device->flash[0x1F1] = 0xD1D1;
        std::copy_n(words(9, 0x9000).begin(), 9, device->flash.begin() + 0x200);
        std::copy_n(words(24, 0xA000).begin(), 24, device->flash.begin() + 0x300);
        // The 31 characters plus their terminating NUL fill the 32 bytes the long name takes.
        std::memcpy(&device->flash[0x2000], "bench rack 12 in the north hall", 32);
    }
    void TearDown() override { netvan::replaceNetbios(std::move(previous)); }

    // Every call overwrites fw.klb with a header-version-5 file.
    std::string file(const std::vector<kvt::test::KlbRecordSpec>& records) {
        kvt::test::writeBytes(folder.path() / "fw.klb", klbBytes(5, records));
        return folder.file("fw.klb");
    }
    // A program with the file's own defaults for the device data and name.
    std::string program() {
        // The device data records hold zeros and the name area holds 0x2020, so any of them
        // showing up in flash after the update would mean the file's defaults won.
        return file({{0x0100, words(40, 0x1000)},
                     {0x01E8, versionRecord()},
                     {0x0200, std::vector<std::uint16_t>(9, 0)},
                     {0x0300, std::vector<std::uint16_t>(24, 0)},
                     {0x2000, std::vector<std::uint16_t>(16, 0x2020)},
                     {0x3100, words(700, 0x3000)}});
    }

    FlashDevice* device = nullptr;
    std::unique_ptr<netvan::NetbiosTransport> previous;
    kvt::test::TempFolder folder{"netvan-netbios-update"};
};

// The update erases five sectors in address order and then 0 again, programs the code records,
// writes kNewVersion to 0x1F0 and leaves the device's own words and long name as they were.
TEST_F(NetbiosUpdate, FirmwareUpdateProgramsTheFileAndKeepsTheDevicesOwnData) {
    const std::string path = program();
    ASSERT_EQ(Ether_FirmwareUpdate(kSession, 4, path.c_str()), 0);

    EXPECT_EQ(device->erased, (std::vector<std::uint32_t>{0, 0x2000, 0x3000, 0x4000, 0x8000, 0}));
    EXPECT_EQ(device->validityAsked, 4);
    const auto& flash = device->flash;
    EXPECT_TRUE(std::equal(flash.begin() + 0x100, flash.begin() + 0x128, words(40, 0x1000).begin()));
    EXPECT_TRUE(std::equal(flash.begin() + 0x3100, flash.begin() + 0x3100 + 700, words(700, 0x3000).begin()));
    EXPECT_EQ(flash[0x1F0], kNewVersion);
    EXPECT_EQ(flash[0x1F1], 0xD1D1);
    EXPECT_TRUE(std::equal(flash.begin() + 0x200, flash.begin() + 0x209, words(9, 0x9000).begin()));
    EXPECT_TRUE(std::equal(flash.begin() + 0x300, flash.begin() + 0x318, words(24, 0xA000).begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&flash[0x2000]), 31), "bench rack 12 in the north hall");
    // Verify alone agrees, and finds a changed program word.
    EXPECT_EQ(Ether_Verify(kSession, 4, path.c_str()), 0);
    // Flipping the lowest bit of the last program word makes Ether_Verify report ETHER_ERR_VERIFY.
    device->flash[0x3100 + 699] ^= 1;
    EXPECT_EQ(Ether_Verify(kSession, 4, path.c_str()), ETHER_ERR_VERIFY);
}

TEST_F(NetbiosUpdate, DeviceDataRecordHoldsTheFlashWordsAndTheLongName) {
    ETHER_DEVICE_DATA data;
    // Filling with 0x55 first means each checked field was written by the export.
    std::memset(&data, 0x55, sizeof data);
    ASSERT_EQ(Ether_GetDeviceData(kSession, &data), 0);
    EXPECT_EQ(sizeof data, 103u);
    EXPECT_EQ(data.firmwareVersion, 0x4700);
    EXPECT_EQ(data.deviceWord, 0xD1D1);
    // block1 mirrors the 9 words at 0x200 and block2 the 24 at 0x300, so their last words are
    // 0x9008 and 0xA017.
    EXPECT_EQ(data.block1[8], 0x9008);
    EXPECT_EQ(data.block2[23], 0xA017);
    EXPECT_EQ(std::string(data.longName, 31), "bench rack 12 in the north hall");
    EXPECT_EQ(data.terminator, '\0');
}

// An erase failure ends the update at the first erase with nothing written; a refused device data
// change is returned as is after five erases, so the sixth erase at 0 from the successful update
// never comes.
TEST_F(NetbiosUpdate, UpdateStopsBeforeWritingWhenTheDeviceRefuses) {
    const std::string path = program();
    struct Case {
        const char* what;
        std::int32_t eraseResult;
        std::int32_t updateValidity;
        std::int32_t expected;
        std::size_t erases;
    };
    const Case cases[] = {
        // Any refused erase is -430, whatever the NetBIOS code; the first ends the update.
        {"erase times out", 5, 0, ETHER_ERR_FLASH, 1},
        {"erase not acknowledged", -1, 0, ETHER_ERR_FLASH, 1},
        // The device refuses the device data change after programming.
        {"device data change refused", 0, -3, -3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorders are cleared per case; the flash keeps what the previous case left.
        device->erased.clear();
        device->writtenAt.clear();
        device->eraseResult = c.eraseResult;
        device->updateValidity = c.updateValidity;
        EXPECT_EQ(Ether_FirmwareUpdate(kSession, 4, path.c_str()), c.expected);
        EXPECT_EQ(device->erased.size(), c.erases);
        if (c.eraseResult != 0) {
            EXPECT_TRUE(device->writtenAt.empty());
        }
    }
}

// With no records Ether_UpdateDevice erases the five sectors and writes nothing; a bad, missing or
// null file is refused before any erase.
TEST_F(NetbiosUpdate, UpdateDeviceWithAnEmptyBodyOnlyErasesAndABadFileTouchesNothing) {
    kvt::test::writeBytes(folder.path() / "empty.klb", klbBytes(5, {}));
    EXPECT_EQ(Ether_UpdateDevice(kSession, folder.file("empty.klb").c_str()), 0);
    EXPECT_EQ(device->erased.size(), 5u);
    EXPECT_TRUE(device->writtenAt.empty());

    device->erased.clear();
    // Giving the length keeps the NUL bytes inside the ten-byte file.
    kvt::test::writeBytes(folder.path() / "bad.klb", std::string("IIKLNY\x06\0\0\0", 10));
    EXPECT_EQ(Ether_UpdateDevice(kSession, folder.file("bad.klb").c_str()), -71);
    EXPECT_EQ(Ether_UpdateDevice(kSession, folder.file("missing.klb").c_str()), -70);
    EXPECT_EQ(Ether_UpdateDevice(kSession, nullptr), ETHER_ERR_NULLARG);
    EXPECT_TRUE(device->erased.empty());
}

// Ether_FlashDetekt gives 0 only when the device writes back 1 and gives 1 otherwise, including on
// a broken session where no answer word is written.
TEST_F(NetbiosUpdate, FlashDetectIsZeroOnlyForAnAnswerOfOne) {
    device->detectAnswer = 1;
    EXPECT_EQ(Ether_FlashDetekt(kSession), 0);
    device->detectAnswer = 0;
    EXPECT_EQ(Ether_FlashDetekt(kSession), 1);
    // A broken session gives 1 (detect) and -430 (erase), not the NetBIOS code.
    device->detectAnswer = 1;
    device->sessionBroken = 24;
    EXPECT_EQ(Ether_FlashDetekt(kSession), 1);
    // Any failed erase maps to ETHER_ERR_FLASH, here from NetBIOS code 24.
    EXPECT_EQ(Ether_SectorErase(kSession, 0), ETHER_ERR_FLASH);
}

TEST_F(NetbiosUpdate, FlashWriteStartsAtTheOffsetAndCountZeroSendsNothing) {
    const std::vector<std::uint16_t> data = words(10, 0x7000);
    // Offset 4 and count 6 send data[4] to data[9] to words 0x5000 to 0x5005; word 0x5006 stays
    // erased.
    EXPECT_EQ(Ether_FlashWrite(kSession, 0x5000, data.data(), 4, 6), 0);
    EXPECT_TRUE(std::equal(device->flash.begin() + 0x5000, device->flash.begin() + 0x5006, data.begin() + 4));
    EXPECT_EQ(device->flash[0x5006], 0xFFFF);
    device->writtenAt.clear();
    // Count 0 with null data succeeds for both write names and for the read, and no write reaches
    // the device.
    EXPECT_EQ(Ether_WriteFlash(kSession, 0x5000, nullptr, 0), 0);
    EXPECT_EQ(Ether_FlashRead(kSession, 0x5000, nullptr, 0), 0);
    EXPECT_TRUE(device->writtenAt.empty());
}

// With TCP/IP selected each export still sends exactly one NetBIOS request, with session 0x1234
// cut to 0x34 and the listed arguments first.
TEST_F(NetbiosUpdate, NetbiosOnlyExportsUseNetbiosWhateverTheProtocol) {
    Ether_SetProtokoll(0, 5, 1);  // TCP/IP selected
    std::uint8_t bytes[4] = {};
    std::uint16_t words[3] = {};
    std::uint16_t status = 0;
    struct Case {
        const char* what;
        std::function<std::int32_t()> call;
        std::uint16_t code;
        std::vector<std::uintptr_t> args;  // the request's first arguments
    };
    const Case cases[] = {
        {"arbiter read", [&] { return Ether_ReadArbiterBlock(0x1234, 0x420000, bytes, 4); }, 0x1B,
         {0x420000, reinterpret_cast<std::uintptr_t>(bytes), 4}},
        {"trigger configuration", [&] { return Ether_GetTriggerConfig(0x1234, words, 3); }, 0x0E,
         {3, reinterpret_cast<std::uintptr_t>(words)}},
        {"set firmware status", [&] { return Ether_SetFirmwareStatus(0x1234, 7, 9); }, 0x15, {7, 9}},
        {"get firmware status", [&] { return Ether_GetFirmwareStatus(0x1234, 2, &status); }, 0x16,
         {2, reinterpret_cast<std::uintptr_t>(&status)}},
        {"flash read", [&] { return Ether_FlashRead(0x1234, 0x100, words, 3); }, 0x09,
         {0x100, reinterpret_cast<std::uintptr_t>(words), 3}},
        {"sector erase", [&] { return Ether_SectorErase(0x1234, 0x4000); }, 0x0B, {0x4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->requests.clear();
        c.call();
        ASSERT_EQ(device->requests.size(), 1u);
        const NetbiosRequest& sent = device->requests.front();
        EXPECT_EQ(sent.code, c.code);
        EXPECT_EQ(sent.session, 0x34);  // the low 8 bits
        // Only as many arguments as the case lists are compared.
        EXPECT_TRUE(std::equal(c.args.begin(), c.args.end(), sent.args.begin()));
    }
    // Count 0 reads no trigger configuration at all.
    device->requests.clear();
    EXPECT_EQ(Ether_GetTriggerConfig(0x1234, words, 0), 0);
    EXPECT_TRUE(device->requests.empty());

    std::uint8_t found[64];
    // Ether_Init adds its name, Ether_FindName passes the buffer size through, and
    // Ether_DeleteName drops its argument and deletes without a name; null names give
    // ETHER_ERR_NULLARG.
    EXPECT_EQ(Ether_Init("BENCH-PC"), 0);
    EXPECT_EQ(Ether_FindName("KVT-DATA1", found, sizeof found), 0);
    EXPECT_EQ(Ether_DeleteName("ignored"), 0);
    EXPECT_EQ(device->nameCalls, (std::vector<std::string>{"add BENCH-PC", "find KVT-DATA1 64", "delete"}));
    EXPECT_EQ(Ether_Init(nullptr), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_FindName(nullptr, found, sizeof found), ETHER_ERR_NULLARG);
}

}  // namespace
