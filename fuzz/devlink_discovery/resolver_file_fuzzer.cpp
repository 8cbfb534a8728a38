// Arbitrary bytes as the resolver file NETCLNTS.INI: the resolver reads it,
// looks a device up, updates the file and reads it again. Nothing may crash
// or read beyond the file, and an update must be found by the next lookup.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <kvt/common/profile_line_reader.h>

#include "base/clock.h"
#include "resolver/name_resolver.h"
#include "resolver/resolver_text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// One file for the whole run, removed at its end; in memory-backed storage
// where there is some (a file system on disk makes the runs a dozen times slower).
class FuzzFile {
  public:
    FuzzFile() {
        const std::filesystem::path shared = "/dev/shm";
        const std::filesystem::path folder =
            std::filesystem::is_directory(shared) ? shared : std::filesystem::temp_directory_path();
        path_ = (folder / "kvt-resolver-fuzz-XXXXXX").string();
        const int fd = mkstemp(path_.data());
        if (fd >= 0) close(fd);
    }
    ~FuzzFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

const std::string& resolverFile() {
    static const FuzzFile file;
    return file.path();
}

// The rewritten file reads back as written unless it is too large or a line
// is longer than the line reader takes (it splits such lines).
bool readsBackAsWritten(const std::string& path) {
    if (std::filesystem::file_size(path) > kltcp::ResolverFile::MaxSize) return false;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kvt::ProfileLineReader::kMaxLineLength) return false;
    }
    return true;
}

class NoWaitClock final : public kltcp::Clock {
  public:
    std::uint32_t tickCount() override { return 0; }
    void sleep(std::uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::ofstream(resolverFile(), std::ios::binary | std::ios::trunc).write(text.data(), text.size());

    NoWaitClock clock;
    kltcp::NameResolver resolver(resolverFile(), clock);
    const kltcp::ResolverEntry before = resolver.entryOf("Dev");
    resolver.resolverText("Dev");
    kltcp::parseResolverText("Dev", text);

    resolver.remember("Dev", "alias-host", "127.0.0.5");
    if (readsBackAsWritten(resolverFile())) {
        check(resolver.entryOf("Dev") == (kltcp::ResolverEntry{"alias-host", "127.0.0.5"}));
    }
    resolver.forgetLastKnownIp("Dev");
    resolver.deleteDevice(before.alias.empty() ? "Other" : before.alias);
    return 0;
}
