// When the tool may offer to restart a device's selfstart measurement after a
// remote fix, and what it asks before it stops a running measurement.
#ifndef FIXTOOL_SRC_SELFSTART_RULES_H
#define FIXTOOL_SRC_SELFSTART_RULES_H

#include <cstdint>
#include <span>
#include <string>

namespace fixtool {

// From the disk information words (kDiskInfoWords from kDiskInfoAddress): the
// device has room for a selfstart when one of its two storages offers at
// least 64 KiB (unit size times free units, as unsigned 32-bit products).
bool hasSelfstartSpace(std::span<const std::uint16_t> diskWords) noexcept;

// What the device allows after the fix.
struct SelfstartAbility {
    bool noSelfstartInterface = false;  // interface type 4
    bool notRestartable = false;
    bool noDisk = false;

    // The reconfiguration command may be offered.
    bool canOffer() const noexcept { return !noSelfstartInterface && !notRestartable && !noDisk; }
};

// The question before a running measurement is stopped (remote fix).
std::string stopMeasurementQuestion(const SelfstartAbility& ability);

// The question after the fix; `alreadyMeasuring` adds the hint.
std::string selfstartQuestion(bool alreadyMeasuring);

}  // namespace fixtool

#endif
