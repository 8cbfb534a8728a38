// Service packs lying beside a local firmware file: files with the
// firmware's name part (compared without case) and the extension ".sp<N>" or
// ".sp<N>beta<M>", N and M decimal numbers of at least 1 without leading
// zeros. The best of them is the one with the highest N; for equal N a
// release beats every beta, and a higher beta beats a lower one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kltcp {

struct ServicePackNumber {
    std::uint32_t number = 0;
    std::uint32_t beta = 0;  // 0: a release
};

// The number of an extension such as ".sp3" or ".SP3Beta4"; nothing for
// anything else (".sp02", ".sp0", ".sp3x", ".sp3beta").
std::optional<ServicePackNumber> parseServicePackExtension(std::string_view extension);

// Picks the best service pack from candidates offered one by one; the number
// chosen does not depend on the order of the offers (of two files with the
// same number the later offer wins).
class ServicePackChoice {
  public:
    void consider(const ServicePackNumber& candidate, const std::filesystem::path& file);

    const std::optional<ServicePackNumber>& best() const { return best_; }
    const std::filesystem::path& bestFile() const { return bestFile_; }

  private:
    std::optional<ServicePackNumber> best_;
    std::filesystem::path bestFile_;
};

struct ServicePack {
    std::filesystem::path file;
    ServicePackNumber number;
};

// The best service pack in the folder of `firmwareFile`, if there is one.
std::optional<ServicePack> findServicePack(const std::filesystem::path& firmwareFile);

}  // namespace kltcp
