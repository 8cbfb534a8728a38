/*
 * Runs the per-host NetBIOS service as one single-threaded poll loop over the local listening
 * socket, the UDP name and datagram ports, the TCP session port, each connected program and each
 * half-open incoming session. Programs send LocalMessage requests; name registrations, name finds,
 * node status queries and datagrams to unresolved names become Operations that send name-service
 * packets on a retry timer and end on a matching response or when retries run out, replying with
 * the request's id. The name table, the listens of each program and a short cache of resolved
 * names are the shared state. Incoming sessions are read up to their request and then handed,
 * descriptor and all, to the program listening on the called name; the loop ends after the idle
 * time with no programs and no operations.
 */
#include "service.h"

#include <poll.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters.h"
#include "datagram_packet.h"
#include "kvt/posix_net.h"
#include "local_protocol.h"
#include "local_socket.h"
#include "name_packet.h"
#include "session_packet.h"

namespace kvt::netbios {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The well-known NetBIOS-over-TCP ports for names, datagrams and sessions.
constexpr std::uint16_t NamePort = 137, DatagramPort = 138, SessionPort = 139;
// Limits: an extra program is closed at accept, an extra name gets code 0x0E, an extra operation
// or listen gets CodeNoResource, an extra incoming connection is closed, and a full cache drops
// its oldest entry.
constexpr std::size_t MaxClients = 256;
constexpr std::size_t MaxNames = 4096;
constexpr std::size_t MaxOperations = 1024;
constexpr std::size_t MaxIncoming = 64;
constexpr std::size_t MaxListensPerClient = 256;
constexpr std::size_t MaxCache = 256;
// A connection gets this long to send its session request before it is closed unanswered.
constexpr milliseconds IncomingLimit{10000};
// How long a resolved datagram destination is reused without a new name query.
constexpr milliseconds CacheLife{30000};
constexpr std::uint8_t CodeDuplicate = 0x0D, CodeNotFound = 0x14, CodeNoResource = 0x09;

// Only a whole nonnegative decimal string counts: "250" gives 250, while "25x", "-5" or an empty
// value give the fallback.
long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == 0) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != nullptr && *end == 0 && value >= 0) ? value : fallback;
}

// Transaction and datagram ids; if getrandom fails, the low bits of the clock are used instead.
std::uint16_t randomId() {
    std::uint16_t id = 0;
    if (getrandom(&id, sizeof id, 0) != sizeof id) id = static_cast<std::uint16_t>(Clock::now().time_since_epoch().count());
    return id;
}

// True for '*' followed only by NUL or space bytes, the form used for "any caller" and for node
// status of every name.
bool isWildcard(const NetbiosName& name) {
    if (name[0] != '*') return false;
    return std::all_of(name.begin() + 1, name.end(), [](std::uint8_t b) { return b == 0 || b == ' '; });
}

// Listens live inside the client, so dropping the client drops its listens with it.
struct Client {
    int fd = -1;
    struct Listen {
        std::uint8_t lana;
        std::uint8_t number;
        NetbiosName name;
        NetbiosName caller;
    };
    std::vector<Listen> listens;
};

// `registered` stays false while a registration for the entry is still running; `client` is the
// program's socket and `number` the program's own name number, which delete, datagram and
// registration lookups match on.
struct NameEntry {
    std::uint8_t lana = 0;
    NetbiosName name{};
    bool group = false;
    bool registered = false;
    int client = -1;  // client fd
    std::uint8_t number = 0;
};

enum class OperationKind { Register, Find, Status, Datagram };

// One pending network exchange; `sent` counts transmissions, `next` is when step runs again, and
// `finished` marks it for removal at the end of the loop turn.
struct Operation {
    OperationKind kind{};
    int client = -1;
    std::uint32_t requestId = 0;
    std::uint8_t lana = 0;
    NetbiosName name{};
    bool group = false;
    std::uint8_t number = 0;
    std::uint16_t transaction = 0;
    int sent = 0;
    Clock::time_point next{};
    std::uint32_t target = 0;                 // node status: the node asked
    std::vector<std::uint32_t> owners;        // find: answers so far
    bool answerGroup = false;
    NetbiosName source{};                     // datagram: sending name
    std::vector<std::uint8_t> payload;        // datagram: user data
    bool finished = false;
};

// A connection on the session port whose request is still being read; `bytes` gathers the 4-byte
// header and then its body.
struct Incoming {
    int fd = -1;
    Clock::time_point deadline{};
    std::vector<std::uint8_t> bytes;
};

// `addressNet` is where datagrams go: the owner for a unique name, the adapter's broadcast address
// for a group.
struct CacheEntry {
    std::uint8_t lana = 0;
    NetbiosName name{};
    bool group = false;
    std::uint32_t addressNet = 0;
    Clock::time_point expires{};
};

class Service {
  public:
    explicit Service(const ServiceSettings& settings) : settings_(settings) {}
    ~Service();
    int run();

  private:
    bool open();
    void refreshLanas();
    const Lana* lanaByNumber(std::uint8_t number) const;
    const Lana* lanaByInterface(int index) const;
    const Lana* lanaOfPacket(int index);
    const Lana* lanaByAddress(std::uint32_t addressNet) const;
    bool ownAddress(std::uint32_t addressNet) const;

    void acceptClient();
    void clientMessage(int fd);
    void dropClient(int fd);
    void reply(int client, std::uint32_t id, std::uint16_t code, const LocalMessage* base = nullptr);
    void send(int client, const LocalMessage& message, int attachFd = -1);

    void addName(int client, const LocalMessage& request);
    void deleteName(int client, const LocalMessage& request);
    void resetLana(int client, std::uint8_t lana);
    void releaseEntry(std::list<NameEntry>::iterator entry);
    void startOperation(Operation operation);
    const NameEntry* sourceOf(int client, const LocalMessage& request) const;
    void sendDatagram(int client, const LocalMessage& request);
    void sendBroadcast(int client, const LocalMessage& request, const Lana& lana, const NameEntry* source);
    void deliverDatagram(const Lana& lana, const DatagramPacket& datagram);
    void deliverBroadcast(const Lana& lana, const DatagramPacket& datagram);
    void transmitDatagram(const Lana& lana, const Operation& operation, bool group, std::uint32_t to);

    template <class Take>
    void drain(int socket, std::uint16_t ownPort, Take take);
    void nameDatagram();
    void answerRequest(const Lana& lana, const NamePacket& packet, std::uint32_t fromNet, std::uint16_t fromPort);
    void takeResponse(const NamePacket& packet, std::uint32_t fromNet);
    void datagramDatagram();
    void acceptSession();
    void incomingReadable(Incoming& incoming);
    void finishIncoming(Incoming& incoming, const SessionRequest& request);

    void step(Operation& operation, Clock::time_point now);
    void finish(Operation& operation);
    std::vector<StatusName> statusNames(std::uint8_t lana) const;
    const NameEntry* ownedName(std::uint8_t lana, const NetbiosName& name) const;

    ServiceSettings settings_;
    int listener_ = -1, names_ = -1, datagrams_ = -1, sessions_ = -1;
    std::vector<Lana> lanas_;
    std::vector<std::uint32_t> otherInterfaces_;  // listed, but no adapter (loopback)
    Clock::time_point lanasRead_{};
    std::map<int, Client> clients_;
    std::list<NameEntry> table_;
    std::list<Operation> operations_;
    std::list<Incoming> incoming_;
    std::deque<CacheEntry> cache_;
    Clock::time_point idleSince_ = Clock::now();
};

// Closes every socket still held; operations own no descriptors.
Service::~Service() {
    for (auto& [fd, client] : clients_) kvt_sock_close(fd);
    for (auto& incoming : incoming_) kvt_sock_close(incoming.fd);
    for (int fd : {listener_, names_, datagrams_, sessions_}) {
        if (fd >= 0) kvt_sock_close(fd);
    }
}

// run turns a failed local listen into exit code 1 (typically another service already holds the
// name) and any later failure into 2; a false return leaves what was opened for the destructor to
// close.
bool Service::open() {
    listener_ = localListen(ServiceSocketName);
    if (listener_ < 0) return false;
    names_ = udpServiceSocket(NamePort);
    datagrams_ = udpServiceSocket(DatagramPort);
    sessions_ = kvt_sock_open(KVT_SOCK_STREAM);
    if (names_ < 0 || datagrams_ < 0 || sessions_ < 0) return false;
    // The session listener is nonblocking so acceptSession's loop stops when the queue is empty.
    if (kvt_sock_set_reuse(sessions_, 1) != 0 || kvt_sock_bind(sessions_, 0, SessionPort) != 0 ||
        kvt_sock_listen(sessions_, 64) != 0 || kvt_sock_set_nonblocking(sessions_, 1) != 0) {
        return false;
    }
    refreshLanas();
    return true;
}

void Service::refreshLanas() {
    otherInterfaces_.clear();
    lanas_ = currentLanas(&otherInterfaces_);
    lanasRead_ = Clock::now();
}

const Lana* Service::lanaByNumber(std::uint8_t number) const {
    for (const Lana& lana : lanas_) {
        if (lana.number == number) return &lana;
    }
    return nullptr;
}

const Lana* Service::lanaByInterface(int index) const {
    for (const Lana& lana : lanas_) {
        if (static_cast<int>(lana.interfaceIndex) == index) return &lana;
    }
    return nullptr;
}

const Lana* Service::lanaByAddress(std::uint32_t addressNet) const {
    for (const Lana& lana : lanas_) {
        if (lana.addressNet == addressNet) return &lana;
    }
    return nullptr;
}

// The adapter a packet came in on. An interface that was not there at the
// last reading of the list (one made again under the same address gets a new
// index) makes the list be read again at once: waiting for the periodic
// reading would leave the host deaf to names and datagrams on it meanwhile.
const Lana* Service::lanaOfPacket(int index) {
    if (const Lana* lana = lanaByInterface(index)) return lana;
    // Interfaces already seen as non-adapters, such as loopback, never trigger a reread.
    const bool known = std::find(otherInterfaces_.begin(), otherInterfaces_.end(),
                                 static_cast<std::uint32_t>(index)) != otherInterfaces_.end();
    // Bounded: an interface the list never shows costs one reading per 20 ms.
    if (known || Clock::now() - lanasRead_ < milliseconds(20)) return nullptr;
    refreshLanas();
    return lanaByInterface(index);
}

bool Service::ownAddress(std::uint32_t addressNet) const {
    return lanaByAddress(addressNet) != nullptr;
}

// Each turn rereads the adapters every 2 s, checks for idle exit, polls, handles ready sockets,
// then closes expired incoming connections and steps due operations.
int Service::run() {
    if (!open()) return listener_ < 0 ? 1 : 2;
    for (;;) {
        const auto now = Clock::now();
        if (now - lanasRead_ > std::chrono::seconds(2)) refreshLanas();
        // Idle exit needs both no programs and no running operations.
        if (clients_.empty() && operations_.empty() && now - idleSince_ >= settings_.idle) return 0;

        std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {names_, POLLIN, 0}, {datagrams_, POLLIN, 0},
                                   {sessions_, POLLIN, 0}};
        for (auto& [fd, client] : clients_) fds.push_back({fd, POLLIN, 0});
        const std::size_t firstIncoming = fds.size();
        for (auto& incoming : incoming_) fds.push_back({incoming.fd, POLLIN, 0});

        // Poll wakes at least once a second, and sooner for the next operation retry, incoming
        // deadline or, with no programs, the idle end; a past time gives a wait of 0.
        auto wake = now + milliseconds(1000);
        for (auto& operation : operations_) wake = std::min(wake, operation.next);
        for (auto& incoming : incoming_) wake = std::min(wake, incoming.deadline);
        if (clients_.empty()) wake = std::min(wake, idleSince_ + settings_.idle);
        const auto wait = std::chrono::duration_cast<milliseconds>(wake - now).count();
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0)));
        // An interrupted poll simply starts the next turn.
        if (ready < 0 && errno != EINTR) return 2;

        if (ready > 0) {
            if (fds[1].revents) nameDatagram();
            if (fds[2].revents) datagramDatagram();
            if (fds[3].revents) acceptSession();
            std::size_t index = firstIncoming;
            // The incoming entries are in the same order as their poll slots; acceptSession may
            // have appended new ones, and the bound check keeps those from reading slots that
            // belong to no connection.
            for (auto& incoming : incoming_) {
                if (index < fds.size() && fds[index].revents) incomingReadable(incoming);
                ++index;
            }
            // Client sockets are taken from the poll array, not from clients_, because
            // clientMessage can drop a client and erase it from the map.
            for (std::size_t i = 4; i < firstIncoming; ++i) {
                if (fds[i].revents) clientMessage(fds[i].fd);
            }
            // Accepted last, so a new program is first polled on the next turn.
            if (fds[0].revents) acceptClient();
        }
        const auto later = Clock::now();
        // A descriptor of -1 marks an incoming connection as done, whether it was handed over,
        // refused or expired; all such entries are removed together.
        for (auto& incoming : incoming_) {
            if (incoming.fd >= 0 && later >= incoming.deadline) {
                kvt_sock_close(incoming.fd);
                incoming.fd = -1;
            }
        }
        incoming_.remove_if([](const Incoming& incoming) { return incoming.fd < 0; });
        // Operations are stepped after responses were handled, so one finished by a response this
        // turn gets no further retry.
        for (auto& operation : operations_) {
            if (!operation.finished && later >= operation.next) step(operation, later);
        }
        operations_.remove_if([](const Operation& operation) { return operation.finished; });
    }
}

// ---- programs ----------------------------------------------------------------

void Service::acceptClient() {
    // Over MaxClients the new connection is closed at once with no message.
    const int fd = localAccept(listener_);
    if (fd < 0) return;
    if (clients_.size() >= MaxClients) {
        kvt_sock_close(fd);
        return;
    }
    clients_[fd].fd = fd;
}

// Releasing the program's names may broadcast name releases; its operations keep running with
// client -1 so their replies are dropped by send, and the idle clock restarts when the last
// program leaves.
void Service::dropClient(int fd) {
    for (auto entry = table_.begin(); entry != table_.end();) {
        auto current = entry++;
        if (current->client == fd) releaseEntry(current);
    }
    for (auto& operation : operations_) {
        if (operation.client == fd) operation.client = -1;
    }
    clients_.erase(fd);
    kvt_sock_close(fd);
    if (clients_.empty()) idleSince_ = Clock::now();
}

void Service::send(int client, const LocalMessage& message, int attachFd) {
    // Client -1 and programs already gone are skipped silently.
    if (client < 0 || clients_.count(client) == 0) return;
    // A program that does not read its socket loses messages instead of
    // holding up the service (the socket is written without waiting).
    kvt_sock_set_nonblocking(client, 1);
    localSend(client, &message, message.wireSize(), attachFd);
}

// Fields of `base` (data, length, group) are kept, and only type, id and code are set over them.
void Service::reply(int client, std::uint32_t id, std::uint16_t code, const LocalMessage* base) {
    LocalMessage message;
    if (base != nullptr) message = *base;
    message.type = LocalType::Reply;
    message.id = id;
    message.code = code;
    send(client, message);
}

// The message is allocated on the heap because its data area alone is 2048 bytes; requests never
// carry a descriptor, so any attached one is closed.
void Service::clientMessage(int fd) {
    auto request = std::make_unique<LocalMessage>();
    int attached = -1;
    const long got = localReceive(fd, request.get(), sizeof(LocalMessage), &attached);
    if (attached >= 0) kvt_sock_close(attached);
    // A zero-length read (hang-up) or an error ends the program's connection.
    if (got <= 0) {
        dropClient(fd);
        return;
    }
    // The message must hold the whole header and as many data bytes as its `length` claims: length
    // 100 needs offsetof(data) + 100 bytes.
    if (static_cast<std::size_t>(got) < offsetof(LocalMessage, data) ||
        static_cast<std::size_t>(got) < request->wireSize()) {
        return;  // a malformed request gets no answer
    }
    // The adapter list is read again when a program asks for it, names an
    // adapter not in it (an interface made a moment ago), or it is older than
    // 200 ms.
    const bool needsLana = request->type != LocalType::Adapters;
    // The Adapters request always rereads, so its answer is current.
    if (!needsLana || Clock::now() - lanasRead_ > milliseconds(200) || lanaByNumber(request->lana) == nullptr)
        refreshLanas();
    // Every request but Adapters needs a known adapter; otherwise it is answered 0x23 and nothing
    // else happens.
    if (needsLana && lanaByNumber(request->lana) == nullptr) {
        reply(fd, request->id, 0x23);
        return;
    }
    switch (request->type) {
    case LocalType::Adapters: {
        LocalMessage answer;
        std::size_t count = 0;
        for (const Lana& lana : lanas_) {
            AdapterRecord record{};
            record.lana = lana.number;
            std::memcpy(record.hardware, lana.hardware, 6);
            record.addressNet = lana.addressNet;
            record.broadcastNet = lana.broadcastNet;
            // Each record is 16 bytes, so at most 128 fit in the 2048 data bytes; further adapters
            // are left out.
            if ((count + 1) * sizeof record > LocalDataBytes) break;
            std::memcpy(answer.data + count * sizeof record, &record, sizeof record);
            ++count;
        }
        answer.length = static_cast<std::uint16_t>(count * sizeof(AdapterRecord));
        reply(fd, request->id, 0, &answer);
        break;
    }
    case LocalType::AddName: addName(fd, *request); break;
    case LocalType::DeleteName: deleteName(fd, *request); break;
    case LocalType::ResetLana:
        resetLana(fd, request->lana);
        reply(fd, request->id, 0);
        break;
    case LocalType::FindName: {
        Operation operation;
        operation.kind = OperationKind::Find;
        operation.client = fd;
        operation.requestId = request->id;
        operation.lana = request->lana;
        std::memcpy(operation.name.data(), request->name, 16);
        startOperation(std::move(operation));
        break;
    }
    case LocalType::NodeStatus: {
        Operation operation;
        operation.kind = OperationKind::Status;
        operation.client = fd;
        operation.requestId = request->id;
        operation.lana = request->lana;
        operation.target = request->addressNet;
        std::memcpy(operation.name.data(), request->name, 16);
        startOperation(std::move(operation));
        break;
    }
    case LocalType::SendDatagram:
    case LocalType::SendBroadcast: sendDatagram(fd, *request); break;
    case LocalType::Listen: {
        // The entry exists, since fd came from clients_.
        auto& listens = clients_[fd].listens;
        if (listens.size() >= MaxListensPerClient) {
            reply(fd, request->id, CodeNoResource);
            break;
        }
        // The caller field may be the wildcard, and the number is carried back in the Incoming
        // message.
        Client::Listen listen{request->lana, request->number, {}, {}};
        std::memcpy(listen.name.data(), request->name, 16);
        std::memcpy(listen.caller.data(), request->other, 16);
        listens.push_back(listen);
        reply(fd, request->id, 0);
        break;
    }
    case LocalType::Unlisten: {
        auto& listens = clients_[fd].listens;
        // Only the first matching listen is removed, and the reply is 0 even when none matched.
        for (auto it = listens.begin(); it != listens.end(); ++it) {
            if (it->lana == request->lana && std::memcmp(it->name.data(), request->name, 16) == 0 &&
                std::memcmp(it->caller.data(), request->other, 16) == 0) {
                listens.erase(it);
                break;
            }
        }
        reply(fd, request->id, 0);
        break;
    }
    // Any other type is answered 0x03.
    default: reply(fd, request->id, 0x03); break;
    }
}

// Only registered entries count, so names still being registered are not found, answered or used
// as sources.
const NameEntry* Service::ownedName(std::uint8_t lana, const NetbiosName& name) const {
    for (const NameEntry& entry : table_) {
        if (entry.registered && entry.lana == lana && entry.name == name) return &entry;
    }
    return nullptr;
}

// Any entry of the name on this adapter, registered or still pending, makes the request a
// duplicate unless both are group names. If a registered group entry already exists, the new entry
// is registered at once with no network exchange.
void Service::addName(int client, const LocalMessage& request) {
    NetbiosName name;
    std::memcpy(name.data(), request.name, 16);
    const bool group = request.group != 0;
    bool groupKnown = false;
    for (const NameEntry& entry : table_) {
        if (entry.lana != request.lana || entry.name != name) continue;
        // Programs of one host share a group name; a unique name is one owner's.
        if (!group || !entry.group) {
            reply(client, request.id, CodeDuplicate);
            return;
        }
        groupKnown = groupKnown || entry.registered;
    }
    if (table_.size() >= MaxNames) {
        reply(client, request.id, 0x0E);
        return;
    }
    // The entry is added before its registration starts, so a second AddName arriving meanwhile
    // already sees it as a conflict.
    table_.push_back(NameEntry{request.lana, name, group, groupKnown, client, request.number});
    if (groupKnown) {
        reply(client, request.id, 0);
        return;
    }
    Operation operation;
    operation.kind = OperationKind::Register;
    operation.client = client;
    operation.requestId = request.id;
    operation.lana = request.lana;
    operation.name = name;
    operation.group = group;
    operation.number = request.number;
    startOperation(std::move(operation));
}

// The entry is copied before erase because its fields are needed afterwards; a release is
// broadcast only when no other registered entry keeps the name alive.
void Service::releaseEntry(std::list<NameEntry>::iterator entry) {
    const NameEntry gone = *entry;
    table_.erase(entry);
    if (!gone.registered) return;
    for (const NameEntry& other : table_) {
        if (other.lana == gone.lana && other.name == gone.name && other.registered) return;  // group lives on
    }
    if (const Lana* lana = lanaByNumber(gone.lana)) {
        const auto packet = buildRelease(randomId(), gone.name, gone.group, lana->addressNet);
        udpSend(names_, packet.data(), packet.size(), lana->addressNet, lana->broadcastNet, NamePort);
    }
}

// Matches the first entry of this program with the lana and number; a registration still running
// for it first gets 0x17 on its own request id. Unknown numbers get 0x13.
void Service::deleteName(int client, const LocalMessage& request) {
    for (auto entry = table_.begin(); entry != table_.end(); ++entry) {
        if (entry->client == client && entry->lana == request.lana && entry->number == request.number) {
            for (auto& operation : operations_) {
                if (operation.kind == OperationKind::Register && operation.client == client &&
                    operation.lana == request.lana && operation.number == request.number && !operation.finished) {
                    operation.finished = true;
                    reply(client, operation.requestId, 0x17);
                }
            }
            releaseEntry(entry);
            reply(client, request.id, 0);
            return;
        }
    }
    reply(client, request.id, 0x13);
}

// The entry exists, since client came from clients_.
void Service::resetLana(int client, std::uint8_t lana) {
    for (auto entry = table_.begin(); entry != table_.end();) {
        auto current = entry++;
        if (current->client == client && current->lana == lana) releaseEntry(current);
    }
    auto& listens = clients_[client].listens;
    listens.erase(std::remove_if(listens.begin(), listens.end(), [&](const Client::Listen& l) { return l.lana == lana; }),
                  listens.end());
}

// At capacity the request is answered CodeNoResource, and for a registration the pending table
// entry made by addName is removed so it does not linger unregistered.
void Service::startOperation(Operation operation) {
    if (operations_.size() >= MaxOperations) {
        reply(operation.client, operation.requestId, CodeNoResource);
        if (operation.kind == OperationKind::Register) {
            for (auto it = table_.begin(); it != table_.end(); ++it) {
                if (it->client == operation.client && it->lana == operation.lana && it->number == operation.number) {
                    table_.erase(it);
                    break;
                }
            }
        }
        return;
    }
    operation.transaction = randomId();
    // next = now means the first packet goes out immediately through step below.
    operation.next = Clock::now();
    if (operation.kind == OperationKind::Find) {
        // Names of this host are found without asking the network; a unique
        // one needs no broadcast at all.
        if (const NameEntry* local = ownedName(operation.lana, operation.name)) {
            // lanaByNumber cannot fail here because clientMessage checked the adapter. A unique
            // local name finishes at once; a group one still queries to collect other owners.
            operation.owners.push_back(lanaByNumber(operation.lana)->addressNet);
            operation.answerGroup = local->group;
            if (!local->group) {
                finish(operation);
                return;
            }
        }
    }
    operations_.push_back(std::move(operation));
    step(operations_.back(), Clock::now());
}

// Each call sends one packet and schedules the next; with retries 3 and interval 250 ms, packets
// go out at 0, 250 and 500 ms and finish runs at 750 ms. A vanished adapter ends the operation
// with 0x23.
void Service::step(Operation& operation, Clock::time_point now) {
    const Lana* lana = lanaByNumber(operation.lana);
    if (lana == nullptr) {
        operation.finished = true;
        reply(operation.client, operation.requestId, 0x23);
        return;
    }
    if (operation.sent >= settings_.retries) {
        finish(operation);
        return;
    }
    ++operation.sent;
    operation.next = now + settings_.retryInterval;
    std::vector<std::uint8_t> packet;
    std::uint32_t to = lana->broadcastNet;
    switch (operation.kind) {
    case OperationKind::Register:
        packet = buildRegistration(operation.transaction, operation.name, operation.group, lana->addressNet, false);
        break;
    case OperationKind::Find:
    case OperationKind::Datagram: packet = buildNameQuery(operation.transaction, operation.name, true); break;
    case OperationKind::Status:
        packet = buildNameQuery(operation.transaction, operation.name, false, ns::TypeNbstat);
        // Node status is asked of the target address directly; the other kinds go to the broadcast
        // address.
        to = operation.target;
        break;
    }
    udpSend(names_, packet.data(), packet.size(), lana->addressNet, to, NamePort);
}

// Called when retries run out or, for a find, on a unique answer; for a registration, silence
// means no one defended the name.
void Service::finish(Operation& operation) {
    operation.finished = true;
    const Lana* lana = lanaByNumber(operation.lana);
    switch (operation.kind) {
    case OperationKind::Register: {
        // Nobody defended the name: it is ours; the overwrite demand tells
        // everyone that may have missed the requests.
        for (NameEntry& entry : table_) {
            if (entry.client == operation.client && entry.lana == operation.lana && entry.number == operation.number &&
                entry.name == operation.name) {
                entry.registered = true;
            }
        }
        if (lana != nullptr) {
            const auto packet =
                buildRegistration(operation.transaction, operation.name, operation.group, lana->addressNet, true);
            udpSend(names_, packet.data(), packet.size(), lana->addressNet, lana->broadcastNet, NamePort);
        }
        reply(operation.client, operation.requestId, 0);
        break;
    }
    case OperationKind::Find: {
        if (operation.owners.empty()) {
            reply(operation.client, operation.requestId, CodeNotFound);
            break;
        }
        LocalMessage answer;
        answer.group = operation.answerGroup ? 1 : 0;
        // At most 512 addresses fit in the data, although finds collect no more than 255.
        const std::size_t count = std::min<std::size_t>(operation.owners.size(), LocalDataBytes / 4);
        std::memcpy(answer.data, operation.owners.data(), count * 4);
        answer.length = static_cast<std::uint16_t>(count * 4);
        reply(operation.client, operation.requestId, 0, &answer);
        break;
    }
    // Answers to node status finish the operation in takeResponse, so reaching here means nothing
    // arrived.
    case OperationKind::Status: reply(operation.client, operation.requestId, CodeNotFound); break;
    case OperationKind::Datagram:
        // Nobody owns the name: the datagram is lost, as datagrams may be.
        reply(operation.client, operation.requestId, 0);
        break;
    }
}

// ---- datagrams -----------------------------------------------------------------

// The registered name of `client` that a datagram request sends from.
const NameEntry* Service::sourceOf(int client, const LocalMessage& request) const {
    // Only a registered name of the asking program, matched by its number, can be a datagram
    // source.
    for (const NameEntry& entry : table_) {
        if (entry.client == client && entry.lana == request.lana && entry.number == request.number &&
            entry.registered) {
            return &entry;
        }
    }
    return nullptr;
}

// A broadcast datagram goes to every node of the adapter's network (the
// destination name is the wildcard) and to the programs of this host.
void Service::sendBroadcast(int client, const LocalMessage& request, const Lana& lana, const NameEntry* source) {
    // `source` is non-null here (sendDatagram checked it); the data is cut to dg::MaxUserData and
    // programs of this host get a copy before it goes to the network.
    DatagramPacket datagram;
    datagram.type = dg::Broadcast;
    datagram.id = randomId();
    datagram.sourceNet = lana.addressNet;
    datagram.sourcePort = DatagramPort;
    datagram.source = source->name;
    datagram.destination.fill(0);
    datagram.destination[0] = '*';
    datagram.data.assign(request.data, request.data + std::min<std::size_t>(request.length, dg::MaxUserData));
    deliverBroadcast(lana, datagram);
    const auto packet = buildDatagram(datagram);
    udpSend(datagrams_, packet.data(), packet.size(), lana.addressNet, lana.broadcastNet, DatagramPort);
    reply(client, request.id, 0);
}

// Goes to every connected program, whatever names they hold.
void Service::deliverBroadcast(const Lana& lana, const DatagramPacket& datagram) {
    LocalMessage message;
    message.type = LocalType::BroadcastIn;
    message.lana = lana.number;
    std::memcpy(message.other, datagram.source.data(), 16);
    message.length = static_cast<std::uint16_t>(std::min<std::size_t>(datagram.data.size(), LocalDataBytes));
    std::memcpy(message.data, datagram.data.data(), message.length);
    for (auto& [fd, client] : clients_) send(fd, message);
}

// The adapter exists (checked in clientMessage). After local delivery: a local unique name needs
// nothing more; a local group name or a group request is broadcast; a fresh cache entry is used
// directly; otherwise a Datagram operation queries the name and sends on the first positive
// answer.
void Service::sendDatagram(int client, const LocalMessage& request) {
    const Lana& lana = *lanaByNumber(request.lana);
    const NameEntry* source = sourceOf(client, request);
    if (source == nullptr) {
        reply(client, request.id, 0x13);
        return;
    }
    if (request.type == LocalType::SendBroadcast) {
        sendBroadcast(client, request, lana, source);
        return;
    }
    Operation operation;
    operation.kind = OperationKind::Datagram;
    operation.client = client;
    operation.requestId = request.id;
    operation.lana = request.lana;
    std::memcpy(operation.name.data(), request.name, 16);
    operation.source = source->name;
    operation.payload.assign(request.data, request.data + std::min<std::size_t>(request.length, dg::MaxUserData));

    // Programs of this host get it directly.
    DatagramPacket local;
    local.source = operation.source;
    local.destination = operation.name;
    local.data = operation.payload;
    deliverDatagram(lana, local);

    const NameEntry* owner = ownedName(request.lana, operation.name);
    if (owner != nullptr && !owner->group) {
        reply(client, request.id, 0);
        return;
    }
    if (owner != nullptr || request.group != 0) {
        transmitDatagram(lana, operation, true, lana.broadcastNet);
        reply(client, request.id, 0);
        return;
    }
    const auto now = Clock::now();
    for (const CacheEntry& cached : cache_) {
        if (cached.lana == request.lana && cached.name == operation.name && cached.expires > now) {
            // A cached group goes to the broadcast address, a cached unique name to its owner.
            transmitDatagram(lana, operation, cached.group, cached.group ? lana.broadcastNet : cached.addressNet);
            reply(client, request.id, 0);
            return;
        }
    }
    startOperation(std::move(operation));
}

void Service::transmitDatagram(const Lana& lana, const Operation& operation, bool group, std::uint32_t to) {
    DatagramPacket datagram;
    datagram.type = group ? dg::DirectGroup : dg::DirectUnique;
    datagram.id = randomId();
    datagram.sourceNet = lana.addressNet;
    datagram.sourcePort = DatagramPort;
    datagram.source = operation.source;
    datagram.destination = operation.name;
    datagram.data = operation.payload;
    const auto packet = buildDatagram(datagram);
    udpSend(datagrams_, packet.data(), packet.size(), lana.addressNet, to, DatagramPort);
}

// Each program gets one copy, even if it holds several entries of the name, carrying the number of
// its first matching entry.
void Service::deliverDatagram(const Lana& lana, const DatagramPacket& datagram) {
    std::vector<int> done;
    for (const NameEntry& entry : table_) {
        if (!entry.registered || entry.lana != lana.number || entry.name != datagram.destination) continue;
        if (std::find(done.begin(), done.end(), entry.client) != done.end()) continue;
        done.push_back(entry.client);
        LocalMessage message;
        message.type = LocalType::Datagram;
        message.lana = lana.number;
        message.number = entry.number;
        std::memcpy(message.name, datagram.destination.data(), 16);
        std::memcpy(message.other, datagram.source.data(), 16);
        message.length = static_cast<std::uint16_t>(std::min<std::size_t>(datagram.data.size(), LocalDataBytes));
        std::memcpy(message.data, datagram.data.data(), message.length);
        send(entry.client, message);
    }
}

template <class Take>
void Service::drain(int socket, std::uint16_t ownPort, Take take) {
    std::uint8_t buffer[2048];
    // A bounded batch per wake-up, so one flooded port cannot starve the rest.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t from = 0;
        std::uint16_t port = 0;
        int index = 0;
        const long got = udpReceive(socket, buffer, sizeof buffer, &from, &port, &index);
        // An oversized datagram is already consumed, so reading continues with the next one; any
        // other error, such as an empty queue, ends the batch.
        if (got == -EMSGSIZE) continue;
        if (got < 0) return;
        if (port == ownPort && ownAddress(from)) continue;  // our own broadcast coming back
        // The adapter may be null for an unknown interface; each handler decides what to do then.
        take(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)), from, port, lanaOfPacket(index));
    }
}

void Service::datagramDatagram() {
    drain(datagrams_, DatagramPort,
          [&](std::span<const std::uint8_t> bytes, std::uint32_t, std::uint16_t, const Lana* lana) {
              // Datagrams from interfaces that are not adapters are ignored.
              if (lana == nullptr) return;
              const auto datagram = parseDatagram(bytes);
              if (!datagram) return;
              if (datagram->type == dg::Broadcast) {
                  deliverBroadcast(*lana, *datagram);
              } else {
                  deliverDatagram(*lana, *datagram);
              }
          });
}

// ---- names -------------------------------------------------------------------

std::vector<StatusName> Service::statusNames(std::uint8_t lana) const {
    // Each registered name appears once even when several programs share it, flagged active and,
    // for groups, group.
    std::vector<StatusName> names;
    for (const NameEntry& entry : table_) {
        if (entry.lana != lana || !entry.registered) continue;
        const bool seen = std::any_of(names.begin(), names.end(), [&](const StatusName& s) { return s.name == entry.name; });
        if (seen) continue;
        names.push_back({entry.name, static_cast<std::uint16_t>(ns::StatusActive | (entry.group ? ns::StatusGroup : 0))});
    }
    return names;
}

void Service::nameDatagram() {
    drain(names_, NamePort,
          [&](std::span<const std::uint8_t> bytes, std::uint32_t from, std::uint16_t port, const Lana* lana) {
              const auto packet = parseNamePacket(bytes);
              if (!packet) return;
              // Responses are matched to operations by transaction id whatever interface they came
              // in on; requests are answered only on a known adapter.
              if (packet->response()) {
                  takeResponse(*packet, from);
              } else if (lana != nullptr) {
                  answerRequest(*lana, *packet, from, port);
              }
          });
}

void Service::answerRequest(const Lana& lana, const NamePacket& packet, std::uint32_t fromNet,
                            std::uint16_t fromPort) {
    // A sender with port 0 cannot be answered.
    if (!packet.hasQuestion || fromPort == 0) return;
    if (packet.opcode() == ns::OpQuery && packet.questionType == ns::TypeNbstat) {
        // Answered for the wildcard or an owned name, listing all registered names of the adapter
        // and its hardware address.
        if (!isWildcard(packet.question) && ownedName(lana.number, packet.question) == nullptr) return;
        const auto answer = buildNodeStatus(packet.id, packet.question, statusNames(lana.number), lana.hardware);
        udpSend(names_, answer.data(), answer.size(), lana.addressNet, fromNet, fromPort);
        return;
    }
    const NameEntry* owned = ownedName(lana.number, packet.question);
    if (packet.opcode() == ns::OpQuery && packet.questionType == ns::TypeNb) {
        if (owned == nullptr) return;
        const auto answer = buildPositiveQuery(packet.id, packet.question, owned->group, lana.addressNet);
        udpSend(names_, answer.data(), answer.size(), lana.addressNet, fromNet, fromPort);
        return;
    }
    // Only registrations with recursion desired are defended, and only against names this host has
    // registered.
    if (packet.opcode() == ns::OpRegistration && (packet.flags & ns::RecursionDesired) != 0) {
        bool requestGroup = false;
        if (!packet.additionals.empty()) {
            const auto entries = nbEntries(packet.additionals.front().data);
            // The requested kind comes from the group flag of the first NB entry of the first
            // additional record.
            requestGroup = !entries.empty() && (entries.front().flags & ns::NbGroup) != 0;
        }
        // A unique name is defended against everyone; a group name only
        // against a unique registration of it.
        if (owned != nullptr && (!owned->group || !requestGroup)) {
            const auto answer = buildNegativeRegistration(packet.id, packet.question, owned->group, lana.addressNet);
            udpSend(names_, answer.data(), answer.size(), lana.addressNet, fromNet, fromPort);
        }
        return;
    }
    if (packet.opcode() == ns::OpRelease) {
        // A release from any node drops cached entries of that name on every adapter.
        cache_.erase(std::remove_if(cache_.begin(), cache_.end(),
                                    [&](const CacheEntry& c) { return c.name == packet.question; }),
                     cache_.end());
    }
}

void Service::takeResponse(const NamePacket& packet, std::uint32_t fromNet) {
    for (Operation& operation : operations_) {
        // Only the first unfinished operation with this transaction id takes the packet.
        if (operation.finished || operation.transaction != packet.id) continue;
        switch (operation.kind) {
        case OperationKind::Register:
            if (packet.opcode() == ns::OpWack) {
                // A wait acknowledgement pushes the next retry back by retries times the interval:
                // 3 × 250 ms = 750 ms.
                operation.next = Clock::now() + settings_.retryInterval * settings_.retries;
            } else if (packet.opcode() == ns::OpRegistration && packet.rcode() != 0) {
                operation.finished = true;
                for (auto it = table_.begin(); it != table_.end(); ++it) {
                    if (it->client == operation.client && it->lana == operation.lana && it->number == operation.number &&
                        it->name == operation.name) {
                        table_.erase(it);
                        break;
                    }
                }
                reply(operation.client, operation.requestId, CodeDuplicate);
            }
            return;
        case OperationKind::Find:
        case OperationKind::Datagram: {
            // Only a positive query answer with an NB record for the same name counts.
            if (packet.opcode() != ns::OpQuery || packet.rcode() != 0 || packet.answers.empty()) return;
            const auto& record = packet.answers.front();
            if (record.name != operation.name || record.type != ns::TypeNb) return;
            const auto entries = nbEntries(record.data);
            if (entries.empty()) return;
            const bool group = (entries.front().flags & ns::NbGroup) != 0;
            if (operation.kind == OperationKind::Datagram) {
                const Lana* lana = lanaByNumber(operation.lana);
                if (lana != nullptr) {
                    const std::uint32_t to = group ? lana->broadcastNet : entries.front().addressNet;
                    transmitDatagram(*lana, operation, group, to);
                    // The cache keeps at most MaxCache entries by dropping the oldest.
                    if (cache_.size() >= MaxCache) cache_.pop_front();
                    cache_.push_back({operation.lana, operation.name, group, to, Clock::now() + CacheLife});
                }
                operation.finished = true;
                reply(operation.client, operation.requestId, 0);
                return;
            }
            operation.answerGroup = group;
            for (const NbEntry& entry : entries) {
                // An entry with address 0 is taken as the sender's own address.
                const std::uint32_t address = entry.addressNet != 0 ? entry.addressNet : fromNet;
                // Up to 255 distinct owners; a group find keeps gathering answers until its
                // retries run out.
                if (operation.owners.size() < 255 &&
                    std::find(operation.owners.begin(), operation.owners.end(), address) == operation.owners.end()) {
                    operation.owners.push_back(address);
                }
            }
            if (!group) finish(operation);  // a unique name has one owner
            return;
        }
        case OperationKind::Status: {
            if (packet.answers.empty() || packet.answers.front().type != ns::TypeNbstat) return;
            const auto& data = packet.answers.front().data;
            // The record is checked to parse, then passed on as raw bytes, cut to the data area.
            if (!parseNodeStatus(data)) return;
            LocalMessage answer;
            answer.length = static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), LocalDataBytes));
            std::memcpy(answer.data, data.data(), answer.length);
            operation.finished = true;
            reply(operation.client, operation.requestId, 0, &answer);
            return;
        }
        }
    }
}

// ---- incoming sessions ---------------------------------------------------------

void Service::acceptSession() {
    // At most 16 connections per wake; the rest wait for the next poll.
    for (int i = 0; i < 16; ++i) {
        const int fd = kvt_sock_accept(sessions_, nullptr, nullptr);
        if (fd < 0) return;
        if (incoming_.size() >= MaxIncoming) {
            kvt_sock_close(fd);  // too many half-open requests: refuse more
            continue;
        }
        // Nonblocking so incomingReadable can read until the socket has nothing more.
        kvt_sock_set_nonblocking(fd, 1);
        incoming_.push_back({fd, Clock::now() + IncomingLimit, {}});
    }
}

// Reads the 4-byte header first, then exactly the body length it gives: a header with length 68
// means reading until 72 bytes are held. Keep-alives are discarded, other types or an over-long
// length close the connection, and an unparsable request gets a negative response.
void Service::incomingReadable(Incoming& incoming) {
    std::uint8_t buffer[ss::MaxRequestLength + 4];
    for (;;) {
        const std::size_t wanted = incoming.bytes.size() < 4 ? 4 - incoming.bytes.size() : 0;
        std::size_t need = wanted;
        if (wanted == 0) {
            const std::span<const std::uint8_t, 4> head(incoming.bytes.data(), 4);
            const auto header = parseSessionHeader(head);
            if (!header || (header->type != ss::Request && header->type != ss::KeepAlive) ||
                header->length > ss::MaxRequestLength) {
                kvt_sock_close(incoming.fd);
                incoming.fd = -1;
                return;
            }
            if (incoming.bytes.size() == 4 + header->length) {
                if (header->type == ss::KeepAlive) {
                    incoming.bytes.clear();
                    continue;
                }
                const auto request =
                    parseSessionRequest({incoming.bytes.data() + 4, incoming.bytes.size() - 4});
                if (!request) {
                    std::uint8_t negative[5];
                    putSessionHeader(negative, ss::Negative, 1);
                    negative[4] = ss::Unspecified;
                    kvt_sock_send(incoming.fd, negative, sizeof negative);
                    kvt_sock_close(incoming.fd);
                    incoming.fd = -1;
                    return;
                }
                finishIncoming(incoming, *request);
                return;
            }
            need = 4 + header->length - incoming.bytes.size();
        }
        // Never more than the request is read, so bytes the caller sends after it stay in the
        // connection for the program that takes it over.
        const long got = kvt_sock_recv(incoming.fd, buffer, need);
        if (got == -EAGAIN || got == -EWOULDBLOCK) return;
        if (got <= 0) {
            kvt_sock_close(incoming.fd);
            incoming.fd = -1;
            return;
        }
        incoming.bytes.insert(incoming.bytes.end(), buffer, buffer + got);
    }
}

// The adapter is the one owning the local address the caller reached. The refusal code is
// CalledNotPresent unless the name is owned there, then NotListeningOnCalled; the first listen
// matching adapter, called name and caller (exact or wildcard) is consumed.
void Service::finishIncoming(Incoming& incoming, const SessionRequest& request) {
    std::uint32_t local = 0;
    kvt_sock_local(incoming.fd, &local, nullptr);
    const Lana* lana = lanaByAddress(local);
    std::uint8_t code = ss::CalledNotPresent;
    if (lana != nullptr) {
        if (ownedName(lana->number, request.called) != nullptr) code = ss::NotListeningOnCalled;
        for (auto& [fd, client] : clients_) {
            for (auto it = client.listens.begin(); it != client.listens.end(); ++it) {
                if (it->lana != lana->number || it->name != request.called) continue;
                if (!isWildcard(it->caller) && it->caller != request.calling) continue;
                LocalMessage message;
                message.type = LocalType::Incoming;
                message.lana = lana->number;
                message.number = it->number;
                std::memcpy(message.name, request.called.data(), 16);
                std::memcpy(message.other, request.calling.data(), 16);
                std::memcpy(message.data, it->caller.data(), 16);  // the listen it answers
                message.length = 16;
                client.listens.erase(it);
                // The connection is made blocking again before the program receives it; the
                // service then closes its own copy.
                kvt_sock_set_nonblocking(incoming.fd, 0);
                send(fd, message, incoming.fd);
                kvt_sock_close(incoming.fd);
                incoming.fd = -1;
                return;
            }
        }
    }
    std::uint8_t negative[5];
    putSessionHeader(negative, ss::Negative, 1);
    negative[4] = code;
    kvt_sock_send(incoming.fd, negative, sizeof negative);
    kvt_sock_close(incoming.fd);
    incoming.fd = -1;
}

}  // namespace

ServiceSettings settingsFromEnvironment() {
    ServiceSettings settings;
    // Retry interval defaults to 250 ms and is at least 1 ms; retries default to 3 within 1 to 20;
    // idle defaults to 30000 ms, and 0 ends the service once nothing is in use.
    settings.retryInterval = milliseconds(std::max(1L, envNumber("KVT_NETBIOS_RETRY_MS", 250)));
    settings.retries = static_cast<int>(std::clamp(envNumber("KVT_NETBIOS_RETRIES", 3), 1L, 20L));
    settings.idle = milliseconds(envNumber("KVT_NETBIOS_IDLE_MS", 30000));
    return settings;
}

int runService(const ServiceSettings& settings) {
    // Any exception ends the service with code 2, the same as a run-time failure.
    try {
        Service service(settings);
        return service.run();
    } catch (...) {
        return 2;
    }
}

}  // namespace kvt::netbios
