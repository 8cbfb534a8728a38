// The local date and time, behind an interface so that tests can fix it.
#ifndef FIXTOOL_WALL_CLOCK_H
#define FIXTOOL_WALL_CLOCK_H

namespace fixtool {

struct LocalDateTime {
    unsigned year = 0;
    unsigned month = 0;  // 1..12
    unsigned day = 0;    // 1..31
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millisecond = 0;
};

class WallClock {
  public:
    virtual ~WallClock() = default;
    virtual LocalDateTime now() const = 0;
};

// The machine's local time.
class SystemWallClock final : public WallClock {
  public:
    LocalDateTime now() const override;
};

}  // namespace fixtool

#endif
