// The socket binding and start-up against stand-in socket libraries that
// record which functions are looked up and called.
#include <gtest/gtest.h>
#include <kltcp20_status.h>
#include <kvt/platform.h>

#include <map>
#include <string>

#include "socket/socket_binding.h"
#include "socket/socket_layer.h"

namespace kltcp {
namespace {

// The platform loader, counting lookups by name.
class CountingLoader final : public LibraryLoader {
public:
    // Loading and unloading pass straight through; only symbol lookups are counted, by name.
    void* load(const std::string& path) override { return platformLibraryLoader().load(path); }
    void* symbol(void* module, const char* name) override {
        ++lookups[name];
        return platformLibraryLoader().symbol(module, name);
    }
    void unload(void* module) override { platformLibraryLoader().unload(module); }

    std::map<std::string, int> lookups;
};

std::string stubPath(const char* variant) { return std::string(KVT_BIN_DIR) + "/libstub_ws2_" + variant + ".so"; }

// Controls of a loaded stand-in library.
struct Stub {
    // Stub opens the library on its own handle. The tests rely on both handles reaching the same
    // recorded state, since calls made through the binding are read back with stub->calls.
    explicit Stub(const char* variant) : module(kvt_library_load(stubPath(variant).c_str())) {
        reset = reinterpret_cast<void (*)(WORD, int)>(kvt_library_symbol(module, "stub_reset"));
        setLastError = reinterpret_cast<void (*)(int)>(kvt_library_symbol(module, "stub_set_last_error"));
        calls = reinterpret_cast<int (*)(const char*)>(kvt_library_symbol(module, "stub_calls"));
    }
    ~Stub() { kvt_library_free(module); }

    void* module;
    void (*reset)(WORD, int);
    void (*setLastError)(int);
    int (*calls)(const char*);
};

class SocketLayerTest : public ::testing::Test {
protected:
    // The stub is loaded and reset before the binding exists, so the call counts, granted version
    // and start-up result are set before any lookup or call.
    void use(const char* variant, WORD grantedVersion = 0x0202, int startupResult = 0) {
        stub = std::make_unique<Stub>(variant);
        ASSERT_NE(stub->module, nullptr) << stubPath(variant);
        // The library keeps its counts for as long as the process has it loaded, so they are
        // cleared here for each test.
        stub->reset(grantedVersion, startupResult);
        binding = std::make_unique<SocketBinding>(stubPath(variant), loader);
        SocketLayerHooks hooks;
        // Returning KLTCP_OK lets start-up go past the net manager step; the counters show whether
        // and how often it ran.
        hooks.startNetManager = [this] {
            ++netManagerStarts;
            return KLTCP_OK;
        };
        hooks.stopNetManager = [this] { ++netManagerStops; };
        layer = std::make_unique<SocketLayer>(*binding, hooks);
    }

    // Members are destroyed in reverse order. The layer goes before the binding it uses, and the
    // binding before the loader it holds.
    CountingLoader loader;
    std::unique_ptr<Stub> stub;
    std::unique_ptr<SocketBinding> binding;
    std::unique_ptr<SocketLayer> layer;
    int netManagerStarts = 0;
    int netManagerStops = 0;
};

TEST_F(SocketLayerTest, IncompleteLibraryIsNeverStartedAndMissingFunctionsAreLookedUpOnce) {
    use("partial");
    // The partial variant lacks WSAIoctl and getservbyname, so start-up is refused both times
    // before WSAStartup is reached.
    EXPECT_EQ(layer->startUp(), KLTCP_ERR_NOSOCKETLIB);
    EXPECT_EQ(layer->startUp(), KLTCP_ERR_NOSOCKETLIB);

    // Calls through the empty slots are not made and yield 0.
    EXPECT_EQ(binding->WSAIoctl(SOCKET{1}, DWORD{0}, nullptr, DWORD{0}, nullptr, DWORD{0}, nullptr, nullptr,
                                nullptr),
              0);
    EXPECT_EQ(binding->getservbyname("echo", "udp"), nullptr);

    // Two start-ups and two direct calls still produce a single lookup for each missing function.
    EXPECT_EQ(loader.lookups["WSAIoctl"], 1);
    EXPECT_EQ(loader.lookups["getservbyname"], 1);
    EXPECT_EQ(loader.lookups["socket"], 1);
    EXPECT_EQ(stub->calls("WSAStartup"), 0) << "nothing runs against an incomplete library";
    EXPECT_EQ(netManagerStarts, 0);
}

TEST_F(SocketLayerTest, MissingLibraryFileGivesClearStatusAndNoCalls) {
    binding = std::make_unique<SocketBinding>(std::string(KVT_BIN_DIR) + "/no-such-socket-library.so", loader);
    layer = std::make_unique<SocketLayer>(*binding, SocketLayerHooks{});
    EXPECT_FALSE(binding->loaded());
    // With no library file, start-up fails, calls return 0, and no symbol lookup happens at all.
    EXPECT_EQ(layer->startUp(), KLTCP_ERR_NOSOCKETLIB);
    EXPECT_EQ(binding->socket(2, 1, 6), SOCKET{0});
    // lastErrorCode still gives a status, 6600, without a library to ask.
    EXPECT_EQ(layer->lastErrorCode(), 6600);
    EXPECT_TRUE(loader.lookups.empty());
}

TEST_F(SocketLayerTest, StartsOnceAndStopsOnce) {
    use("complete");
    EXPECT_EQ(layer->state(), KLTCP_ERR_NOTSTARTED);
    EXPECT_EQ(layer->startUp(), KLTCP_OK);
    EXPECT_EQ(layer->startUp(), KLTCP_OK);
    EXPECT_EQ(stub->calls("WSAStartup"), 1);
    EXPECT_EQ(netManagerStarts, 1);
    // The map counts distinct names, so with each count at 1 its size equals the number of bound
    // functions.
    for (const auto& [name, count] : loader.lookups) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(loader.lookups.size(), SocketFunctionCount);

    layer->shutDown();
    layer->shutDown();
    EXPECT_EQ(stub->calls("WSACleanup"), 1);
    EXPECT_EQ(netManagerStops, 1);
    // After shut-down, start-up returns KLTCP_ERR_SYNC and WSAStartup is not called again.
    EXPECT_EQ(layer->startUp(), KLTCP_ERR_SYNC) << "no restart after shut-down";
    EXPECT_EQ(stub->calls("WSAStartup"), 1);
}

TEST_F(SocketLayerTest, WrongVersionIsCleanedUpAndReported) {
    // A granted version that differs from the one wanted makes start-up undo itself with
    // WSACleanup and skip the net manager.
    use("complete", 0x0101);
    EXPECT_EQ(layer->startUp(), KLTCP_ERR_VERSION);
    EXPECT_EQ(stub->calls("WSACleanup"), 1);
    EXPECT_EQ(netManagerStarts, 0);
    layer->shutDown();
    EXPECT_EQ(stub->calls("WSACleanup"), 1) << "no second clean-up at shut-down";
}

TEST_F(SocketLayerTest, FailedStartUpIsNotRetried) {
    use("complete", 0x0202, WSASYSNOTREADY);
    // The start-up result is passed through unchanged and kept, so a second startUp repeats it
    // without calling WSAStartup.
    EXPECT_EQ(layer->startUp(), WSASYSNOTREADY);
    EXPECT_EQ(layer->startUp(), WSASYSNOTREADY);
    EXPECT_EQ(stub->calls("WSAStartup"), 1);
}

TEST_F(SocketLayerTest, SocketErrorsBecomeStatusCodes) {
    use("complete");
    const std::pair<int, int> cases[] = {
        {WSAECONNREFUSED, -3461}, {WSAETIMEDOUT, -3460}, {WSAECONNRESET, -3454}, {WSAENOTSOCK, -3438}};
    for (auto [error, code] : cases) {
        stub->setLastError(error);
        EXPECT_EQ(layer->lastErrorCode(), code) << error;
    }
}

TEST_F(SocketLayerTest, ReleaseOfTheLastUserFreesTheLibrary) {
    use("complete");
    // A single acquire followed by a release frees the library, even though the binding loaded it
    // when it was built. Calls then return 0, and a new acquire loads it again.
    binding->acquire();
    binding->release();
    EXPECT_FALSE(binding->loaded());
    EXPECT_EQ(binding->htons(u_short{1}), 0);
    binding->acquire();
    EXPECT_TRUE(binding->loaded());
}

}  // namespace
}  // namespace kltcp
