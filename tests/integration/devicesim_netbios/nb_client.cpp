/*
 * Helpers for the NetBIOS device tests: each operation fills one zeroed NCB for adapter 0 and
 * hands it to Netbios. Datagram receives are posted asynchronously, waited on through an event and
 * cancelled on timeout. NbClient keeps one added name and the number add got for it; the datagram
 * blocks are sent under that number and the destructor deletes the name. Free functions pad names
 * and turn words into little-endian bytes and back. NbDeviceTest creates a bridge adapter in
 * SetUp, adds the client name and starts the simulator in start(), and releases client, simulator
 * and bridge in that order in TearDown.
 */
#include "nb_client.h"

#include <kvt/platform.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kvt/test/simulator_on_free_port.h"
#include "test_network.h"

namespace kvt::test {
namespace {

constexpr const char* Bridge = "nbsim0";

// Output is discarded; only whether the shell command exited with 0 counts.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Value-initialising zeroes every field, so fields a command does not use go out as 0.
NCB block(std::uint8_t command) {
    NCB ncb{};
    ncb.ncb_command = command;
    ncb.ncb_lana_num = 0;
    return ncb;
}

std::uint8_t retcode(NCB& ncb) {
    // An acquire load, because the return code of an asynchronous block is filled in when the
    // block completes, outside this thread's control.
    return __atomic_load_n(&ncb.ncb_retcode, __ATOMIC_ACQUIRE);
}

// Waits for an asynchronous block up to `waitMs`; cancels it when it is still pending.
void finish(NCB& ncb, kvt_event_t done, std::uint32_t waitMs) {
    // On timeout, an NCBCANCEL whose buffer points at the pending block cancels it. The wait then
    // has no limit, because the block and its buffer live in the caller's frame and must be
    // complete before the caller returns.
    if (kvt_event_wait(done, waitMs) == KVT_WAIT_TIMEOUT) {
        NCB cancel = block(NCBCANCEL);
        cancel.ncb_buffer = reinterpret_cast<std::uint8_t*>(&ncb);
        Netbios(&cancel);
        kvt_event_wait(done, KVT_INFINITE);
    }
}

}  // namespace

std::array<std::uint8_t, NCBNAMSZ> nbName(const std::string& text) {
    std::array<std::uint8_t, NCBNAMSZ> name;
    // Pads with spaces to NCBNAMSZ and cuts longer text, so "TCPONLY" becomes 7 letters followed
    // by spaces.
    name.fill(' ');
    std::memcpy(name.data(), text.data(), std::min<std::size_t>(text.size(), NCBNAMSZ));
    return name;
}

Bytes wordsAsBytes(const std::vector<std::uint16_t>& words) {
    Bytes bytes;
    for (std::uint16_t word : words) {
        // Low byte first: 0x1234 gives 0x34, then 0x12.
        bytes.push_back(static_cast<std::uint8_t>(word));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

std::vector<std::uint16_t> bytesAsWords(const Bytes& bytes) {
    // An odd trailing byte is dropped.
    std::vector<std::uint16_t> words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = u16At(bytes, 2 * i);
    return words;
}

std::uint16_t u16At(const Bytes& bytes, std::size_t at) {
    // at() throws on a short buffer instead of reading past its end.
    return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

std::uint32_t u32At(const Bytes& bytes, std::size_t at) {
    // The first word is the low half, so bytes 78 56 34 12 give 0x12345678.
    return u16At(bytes, at) | static_cast<std::uint32_t>(u16At(bytes, at + 2)) << 16;
}

NbClient::~NbClient() {
    // number_ stays 0 unless add succeeded, so only a name this client registered is deleted.
    if (number_ == 0) return;
    NCB remove = block(NCBDELNAME);
    const auto name = nbName(name_);
    std::memcpy(remove.ncb_name, name.data(), NCBNAMSZ);
    Netbios(&remove);
}

std::uint8_t NbClient::add() {
    NCB add = block(NCBADDNAME);
    const auto name = nbName(name_);
    std::memcpy(add.ncb_name, name.data(), NCBNAMSZ);
    const std::uint8_t code = Netbios(&add);
    // The name number is kept for the datagram blocks, which send and receive under it.
    if (code == NRC_GOODRET) number_ = add.ncb_num;
    return code;
}

std::uint8_t NbClient::sendDatagram(const std::string& to, const Bytes& data) {
    NCB send = block(NCBDGSEND);
    send.ncb_num = number_;
    const auto name = nbName(to);
    std::memcpy(send.ncb_callname, name.data(), NCBNAMSZ);
    send.ncb_buffer = const_cast<std::uint8_t*>(data.data());
    send.ncb_length = static_cast<std::uint16_t>(data.size());
    return Netbios(&send);
}

Received NbClient::receiveDatagram(std::uint32_t waitMs, std::uint16_t size) {
    Received received;
    // The buffer is sized first; ncb_length goes in as its size and comes back as the count
    // received.
    received.bytes.assign(size, 0);
    kvt_event_t done = kvt_event_create(1, 0);
    NCB receive = block(NCBDGRECV | ASYNCH);
    receive.ncb_num = number_;
    receive.ncb_buffer = received.bytes.data();
    receive.ncb_length = size;
    receive.ncb_event = done;
    // Only an accepted receive is waited for; otherwise its return code already holds the error.
    if (Netbios(&receive) == NRC_GOODRET) finish(receive, done, waitMs);
    kvt_event_close(done);
    received.code = retcode(receive);
    // NRC_INCOMP keeps the part that fit, so a 60-byte datagram received into 50 bytes leaves 50.
    received.bytes.resize(received.code == NRC_GOODRET || received.code == NRC_INCOMP ? receive.ncb_length : 0);
    // After a datagram receive, the call name field holds the sender's 16-byte name.
    received.sender.assign(reinterpret_cast<const char*>(receive.ncb_callname), NCBNAMSZ);
    return received;
}

Received NbClient::askDatagram(const std::string& to, const Bytes& data, std::uint32_t waitMs) {
    // The receive is posted before the question goes out, as the clients do.
    Received received;
    received.bytes.assign(512, 0);
    kvt_event_t done = kvt_event_create(1, 0);
    NCB receive = block(NCBDGRECV | ASYNCH);
    receive.ncb_num = number_;
    receive.ncb_buffer = received.bytes.data();
    receive.ncb_length = 512;
    receive.ncb_event = done;
    // The send's own return code is ignored; a send that fails shows up as the receive timing out.
    if (Netbios(&receive) == NRC_GOODRET) {
        sendDatagram(to, data);
        finish(receive, done, waitMs);
    }
    kvt_event_close(done);
    received.code = retcode(receive);
    // Unlike receiveDatagram, a truncated answer (NRC_INCOMP) yields no bytes.
    received.bytes.resize(received.code == NRC_GOODRET ? receive.ncb_length : 0);
    received.sender.assign(reinterpret_cast<const char*>(receive.ncb_callname), NCBNAMSZ);
    return received;
}

std::uint8_t NbClient::call(const std::string& device, std::uint8_t rto, std::uint8_t& lsn) {
    NCB call = block(NCBCALL);
    const auto remote = nbName(device), local = nbName(name_);
    std::memcpy(call.ncb_callname, remote.data(), NCBNAMSZ);
    std::memcpy(call.ncb_name, local.data(), NCBNAMSZ);
    call.ncb_rto = rto;
    // The send time-out is 10, in the same half-second units as rto.
    call.ncb_sto = 10;
    const std::uint8_t code = Netbios(&call);
    // lsn is written whatever the call returned.
    lsn = call.ncb_lsn;
    return code;
}

std::uint8_t NbClient::request(std::uint8_t lsn, std::uint16_t code, std::uint16_t p1, std::uint16_t p2,
                               std::uint16_t p3, const Bytes& data) {
    // The frame is four little-endian words, code, p1, p2 and p3, which makes 8 bytes.
    Bytes frame = wordsAsBytes({code, p1, p2, p3});
    NCB send = block(data.empty() ? NCBSEND : NCBCHAINSEND);
    send.ncb_lsn = lsn;
    send.ncb_buffer = frame.data();
    send.ncb_length = static_cast<std::uint16_t>(frame.size());
    if (!data.empty()) {
        const std::uint16_t secondLength = static_cast<std::uint16_t>(data.size());
        const std::uint8_t* second = data.data();
        // NCBCHAINSEND takes the second buffer's length in the first two bytes of ncb_callname and
        // its address right after. The frame and data then go out as one message, for example 8 +
        // 1460 = 1468 bytes for a 730-word block.
        std::memcpy(send.ncb_callname, &secondLength, 2);
        std::memcpy(send.ncb_callname + 2, &second, sizeof second);
    }
    return Netbios(&send);
}

Received NbClient::receive(std::uint8_t lsn, std::uint16_t size) {
    Received received;
    received.bytes.assign(size, 0);
    NCB receive = block(NCBRECV);
    receive.ncb_lsn = lsn;
    receive.ncb_buffer = received.bytes.data();
    receive.ncb_length = size;
    received.code = Netbios(&receive);
    // A message longer than `size` comes back as NRC_INCOMP with the part that fit.
    received.bytes.resize(received.code == NRC_GOODRET || received.code == NRC_INCOMP ? receive.ncb_length : 0);
    return received;
}

std::uint8_t NbClient::hangUp(std::uint8_t lsn) {
    NCB hangUp = block(NCBHANGUP);
    hangUp.ncb_lsn = lsn;
    return Netbios(&hangUp);
}

std::string nbDevice(const std::string& name, int address, const std::string& more) {
    return "[device]\nname = " + name + "\ntype = 23\naddress = 127.0.0." + std::to_string(address) +
           "\nnetbios = yes\n" + more + "\n";
}

void NbDeviceTest::SetUp() {
    KVT_REQUIRE_ISOLATED();
    // These are set before the client and simulator exist, overwriting any value already in this
    // process's environment.
    setenv("KVT_NETBIOS_RETRY_MS", "100", 1);
    setenv("KVT_NETBIOS_IDLE_MS", "1500", 1);
    // A bridge left from an earlier run is deleted first, and that command's failure is ignored.
    run(std::string("ip link del ") + Bridge);
    ASSERT_TRUE(run(std::string("ip link add ") + Bridge + " type bridge") &&
                run(std::string("ip addr add 10.81.0.1/24 dev ") + Bridge) &&
                run(std::string("ip link set ") + Bridge + " up"));
}

void NbDeviceTest::TearDown() {
    // Outside the private network nothing is torn down.
    if (!kvt::test::inPrivateNetwork()) return;
    // The client is released first, which deletes its name. The simulator then stops before the
    // bridge it runs on is deleted.
    client.reset();
    if (simulator) simulator->stop();
    simulator.reset();
    run(std::string("ip link del ") + Bridge);
}

void NbDeviceTest::start(const std::string& fleet) {
    client = std::make_unique<NbClient>("NBSIM-TESTPC");
    ASSERT_EQ(client->add(), NRC_GOODRET);
    devsim::SimulatorOptions options;
    options.log = [this](std::string_view line) {
        // A single static mutex serialises the appends in case log lines arrive from several
        // threads.
        static std::mutex lines;
        std::lock_guard lock(lines);
        log += std::string(line) + "\n";
    };
    std::string error;
    simulator = startOnFreePort(fleet, error, devsim::device_protocol(), options);
    // A null simulator ends the test with the start error.
    ASSERT_NE(simulator, nullptr) << error;
}

std::uint8_t NbDeviceTest::open(const std::string& name, std::uint8_t rto) {
    std::uint8_t lsn = 0;
    EXPECT_EQ(client->call(name, rto, lsn), NRC_GOODRET);
    return lsn;
}

}  // namespace kvt::test
