// Loads libkvtplatform (the path is the first argument), leaves commands of
// every kind waiting inside it, holds a session (so the keep-alive thread
// runs), unloads it, and prints the program's thread count before and after
// and whether the library is still mapped:
//   "baseline B before N after M mapped 0|1" (B: threads before loading), or
//   "failed STEP" when a step fails.
#include <dirent.h>
#include <dlfcn.h>
#include <kvt/netbios.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Entry = std::uint8_t (*)(NCB*);

int threads() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

bool mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libkvtplatform") != std::string::npos) return true;
    }
    return false;
}

void putName(std::uint8_t* field, const char* text) {
    std::memset(field, ' ', NCBNAMSZ);
    std::memcpy(field, text, std::strlen(text));
}

NCB block(std::uint8_t code, const char* name, const char* callName) {
    NCB ncb{};
    ncb.ncb_command = code;
    if (name != nullptr) putName(ncb.ncb_name, name);
    if (callName != nullptr) putName(ncb.ncb_callname, callName);
    return ncb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // A sanitizer starts a thread of its own with the first thread made: one
    // is made and ended before the count that the end is compared with.
    std::thread([] {}).join();
    const int baseline = threads();
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::printf("failed dlopen %s\n", dlerror());
        return 1;
    }
    const auto netbios = reinterpret_cast<Entry>(dlsym(library, "Netbios"));
    NCB reset = block(NCBRESET, nullptr, nullptr);
    NCB add = block(NCBADDNAME, "UNLOADER", nullptr);
    NCB other = block(NCBADDNAME, "UNLOADCALLER", nullptr);
    if (netbios == nullptr || netbios(&reset) != 0 || netbios(&add) != 0 || netbios(&other) != 0) {
        std::puts("failed names");
        return 1;
    }
    // A session with itself: a listen, then a call to the listening name.
    NCB listen = block(NCBLISTEN | ASYNCH, "UNLOADER", "*");
    NCB call = block(NCBCALL, "UNLOADCALLER", "UNLOADER");
    if (netbios(&listen) != 0) return 1;
    // The listen reaches the service shortly after (later on a loaded
    // machine): "not listening" is asked again for up to 10 s.
    int rc = NRC_REMTFUL;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rc == NRC_REMTFUL && std::chrono::steady_clock::now() < until) rc = netbios(&call);
    if (rc != 0) {
        std::printf("failed call %d\n", rc);
        return 1;
    }
    // Commands left waiting: a datagram receive, a broadcast receive, a
    // receive on the session, a receive from any session and a listen.
    static std::uint8_t buffers[4][64];
    NCB waiting[5] = {block(NCBDGRECV | ASYNCH, nullptr, nullptr), block(NCBDGRECVBC | ASYNCH, nullptr, nullptr),
                      block(NCBRECV | ASYNCH, nullptr, nullptr), block(NCBRECVANY | ASYNCH, nullptr, nullptr),
                      block(NCBLISTEN | ASYNCH, "UNLOADER", "*")};
    for (int i = 0; i < 4; ++i) {
        waiting[i].ncb_num = add.ncb_num;
        waiting[i].ncb_lsn = call.ncb_lsn;
        waiting[i].ncb_buffer = buffers[i];
        waiting[i].ncb_length = sizeof buffers[i];
    }
    waiting[3].ncb_num = 0xFF;
    for (NCB& ncb : waiting) {
        if (netbios(&ncb) != 0) {
            std::puts("failed waiting commands");
            return 1;
        }
    }
    const int before = threads();
    dlclose(library);
    std::printf("baseline %d before %d after %d mapped %d\n", baseline, before, threads(), mapped() ? 1 : 0);
    return 0;
}
