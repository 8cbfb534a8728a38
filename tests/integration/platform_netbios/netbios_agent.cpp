// A NetBIOS program for the tests' far hosts: reads "ID COMMAND ARGS" lines,
// runs each command on a thread of its own (so that a listen does not hold up
// the next line) and answers "ID RC RESULT..." on its output.
#include <kvt/netbios.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One lock for all answers, so the lines written by concurrent command threads do not interleave.
std::mutex outputLock;

void answer(const std::string& id, const std::string& text) {
    std::lock_guard lock(outputLock);
    // std::endl flushes each answer, so the reading side sees it at once.
    std::cout << id << ' ' << text << std::endl;
}

// NetBIOS names fill NCBNAMSZ bytes: shorter text is padded with spaces and longer text is cut off
// at NCBNAMSZ bytes.
void putName(std::uint8_t* field, const std::string& text) {
    std::memset(field, ' ', NCBNAMSZ);
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), NCBNAMSZ));
}

// For each byte, XORs it into the hash and then multiplies, wrapping modulo 2^32. A recv answer
// reports this hash of the received bytes instead of the bytes themselves.
std::uint32_t hashOf(const std::uint8_t* data, std::size_t length) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Builds one NCB from the command and its arguments on adapter 0, calls Netbios synchronously on
// this thread, and answers with the return code followed by the results that belong to that
// command.
void run(const std::string& id, const std::string& command, std::istringstream& args) {
    NCB ncb{};
    ncb.ncb_lana_num = 0;
    std::ostringstream result;
    std::vector<std::uint8_t> buffer;
    std::string a, b;
    int number = 0;
    if (command == "add" || command == "group") {
        args >> a;
        putName(ncb.ncb_name, a);
        ncb.ncb_command = command == "add" ? NCBADDNAME : NCBADDGRNAME;
    } else if (command == "find") {
        args >> a;
        putName(ncb.ncb_callname, a);
        // Room for the find-name header and the node entries after it.
        buffer.resize(600);
        ncb.ncb_command = NCBFINDNAME;
    } else if (command == "listen" || command == "call") {
        args >> a >> b;  // local name, remote name
        putName(ncb.ncb_name, a);
        putName(ncb.ncb_callname, b);
        ncb.ncb_command = command == "listen" ? NCBLISTEN : NCBCALL;
    } else if (command == "send" || command == "recv") {
        std::size_t size = 0;
        args >> number >> size;
        ncb.ncb_lsn = static_cast<std::uint8_t>(number);
        buffer.resize(size);
        // Fills bytes with i % 251, so byte 251 is 0 again; recv overwrites its buffer, and only
        // the received length is hashed.
        for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(i % 251);
        ncb.ncb_command = command == "send" ? NCBSEND : NCBRECV;
    } else if (command == "hangup") {
        args >> number;
        ncb.ncb_lsn = static_cast<std::uint8_t>(number);
        ncb.ncb_command = NCBHANGUP;
    } else if (command == "dgsend") {
        args >> number >> a >> b;  // name number, destination, text
        ncb.ncb_num = static_cast<std::uint8_t>(number);
        putName(ncb.ncb_callname, a);
        buffer.assign(b.begin(), b.end());
        ncb.ncb_command = NCBDGSEND;
    } else if (command == "dgrecv" || command == "bcrecv") {
        args >> number;
        ncb.ncb_num = static_cast<std::uint8_t>(number);
        buffer.resize(512);
        ncb.ncb_command = command == "dgrecv" ? NCBDGRECV : NCBDGRECVBC;
    } else if (command == "bcsend") {
        args >> number >> b;  // name number, text
        ncb.ncb_num = static_cast<std::uint8_t>(number);
        buffer.assign(b.begin(), b.end());
        ncb.ncb_command = NCBDGSENDBC;
    } else {
        // Unknown commands are answered without calling Netbios.
        answer(id, "unknown");
        return;
    }
    // Commands without data keep a null buffer and a length of 0.
    if (!buffer.empty()) {
        ncb.ncb_buffer = buffer.data();
        ncb.ncb_length = static_cast<std::uint16_t>(buffer.size());
    }
    const int rc = Netbios(&ncb);
    result << rc;
    // add and group report the name number the call assigned; find reports the node count and the
    // unique/group flag from the header at the start of the buffer.
    if (command == "add" || command == "group") result << ' ' << int(ncb.ncb_num);
    if (command == "find" && rc == 0) {
        FIND_NAME_HEADER header;
        std::memcpy(&header, buffer.data(), sizeof header);
        result << ' ' << header.node_count << ' ' << int(header.unique_group);
    }
    // listen and call report the session number; recv reports the received length and its hash;
    // datagram receives report the received text.
    if (command == "listen" || command == "call") result << ' ' << int(ncb.ncb_lsn);
    if (command == "recv") result << ' ' << ncb.ncb_length << ' ' << hashOf(buffer.data(), ncb.ncb_length);
    if (command == "dgrecv" || command == "bcrecv") {
        result << ' ' << std::string(reinterpret_cast<char*>(buffer.data()), ncb.ncb_length);
    }
    answer(id, result.str());
}

}  // namespace

int main() {
    // "ready" tells the driving side it can start sending lines.
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream args(line);
        std::string id, command;
        args >> id >> command;
        if (command == "quit") break;
        // tellg is -1 once extraction reached the end of the line, for example "5 find" with no
        // arguments, and rest is then empty.
        const auto position = args.tellg();
        const std::string rest = position < 0 ? std::string() : line.substr(static_cast<std::size_t>(position));
        // The strings are copied into the thread and the thread is detached, so a command that
        // blocks, such as listen, does not hold up reading the next line. "quit" ends the loop
        // even while such threads still run.
        std::thread([id, command, rest] {
            std::istringstream more(rest);
            run(id, command, more);
        }).detach();
    }
    return 0;
}
