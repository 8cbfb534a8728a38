// Starting a tunnel process and waiting for its report, on a fake clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tunnel/tunnel_start.h"

namespace {

using netvan::TunnelCommand;

// The fake start hands out this process id. The report name "4242.info" and the single ended
// process in each failure case both follow from it.
constexpr std::int64_t kPid = 4242;

// Records what the start does; the report appears after `reportAfterMs`.
struct FakeTunnel {
    std::uint32_t now = 1000;
    int startResult = 0;
    std::optional<std::string> report;
    std::uint32_t reportAfterMs = 0;
    std::string program, folder, input;
    std::vector<std::string> arguments;
    std::vector<std::string> reportPathsTried;
    std::vector<std::int64_t> ended;

    // The start service fills the process id only on success. The sleep service just advances now,
    // so the 30-second wait runs without real time passing.
    netvan::TunnelServices services() {
        netvan::TunnelServices s;
        s.start = [this](const std::string& p, const std::vector<std::string>& a, const std::string& f,
                         const std::string& i, std::int64_t& process) {
            program = p;
            arguments = a;
            folder = f;
            input = i;
            if (startResult == 0) process = kPid;
            return startResult;
        };
        s.end = [this](std::int64_t process) { ended.push_back(process); };
        s.takeReport = [this](const std::string& path) -> std::optional<std::string> {
            reportPathsTried.push_back(path);
            // With reportAfterMs 500, any look before 500 ms have elapsed finds nothing, and later
            // looks get the report.
            if (now - 1000 < reportAfterMs) return std::nullopt;
            return report;
        };
        s.tick = [this] { return now; };
        s.sleep = [this](std::uint32_t ms) { now += ms; };
        return s;
    }
};

// The program lies in /opt/kvt/bin/, and the input line reaches start unchanged.
const TunnelCommand kCommand{{"/opt/kvt/bin/kvt-remote-access", "-s", "dev"}, "digest\n"};
// The folder name contains a blank. Start passes it after "-r" as one argument, with a trailing
// slash added.
const std::string kFolder = "/var/lib/kvt/kvt REMOTE";

// Start runs in the program's own directory, which is the path up to and including its last slash.
// The report is looked for as folder + "/" + pid + ".info".
TEST(TunnelStart, StartsInTheProgramFolderWithTheReportFolderAndTakesTheAddress) {
    FakeTunnel fake;
    fake.report = "127.0.0.9";
    fake.reportAfterMs = 500;
    const netvan::TunnelStart started = netvan::startTunnelProcess(kCommand, kFolder, fake.services());
    EXPECT_EQ(started.result, 0);
    EXPECT_EQ(started.process, kPid);
    EXPECT_EQ(started.address, "127.0.0.9");
    EXPECT_EQ(fake.program, "/opt/kvt/bin/kvt-remote-access");
    EXPECT_EQ(fake.arguments, (std::vector<std::string>{"/opt/kvt/bin/kvt-remote-access", "-s", "dev", "-r",
                                                        kFolder + "/"}));
    EXPECT_EQ(fake.folder, "/opt/kvt/bin/");
    EXPECT_EQ(fake.input, "digest\n");
    ASSERT_FALSE(fake.reportPathsTried.empty());
    EXPECT_EQ(fake.reportPathsTried.back(), kFolder + "/4242.info");
    EXPECT_TRUE(fake.ended.empty());
}

// Every case starts the process, so each failure must end exactly that one process and return
// process -1. No report within the wait gives -103, and 30100 ms lies beyond the 30000 ms wait. A
// report that arrives but is no canonical address gives -5.
TEST(TunnelStart, EveryFailureEndsTheProcess) {
    struct Case {
        const char* what;
        std::optional<std::string> report;
        std::uint32_t reportAfterMs;
        std::int32_t result;
    };
    const Case cases[] = {
        {"no report in time", std::nullopt, 0, -103},
        {"report just after the limit", std::string("127.0.0.9"), 30100, -103},
        {"report of 100 bytes", std::string(100, '1'), 0, -5},
        {"report of 99 bytes that is no address", std::string(99, '1'), 0, -5},
        {"leading zero", std::string("192.168.010.5"), 0, -5},
        {"line end", std::string("192.168.10.5\n"), 0, -5},
        {"empty report", std::string(), 0, -5},
    };
    for (const Case& test : cases) {
        FakeTunnel fake;
        fake.report = test.report;
        fake.reportAfterMs = test.reportAfterMs;
        const netvan::TunnelStart started = netvan::startTunnelProcess(kCommand, kFolder, fake.services());
        EXPECT_EQ(started.result, test.result) << test.what;
        EXPECT_EQ(started.process, -1) << test.what;
        EXPECT_EQ(fake.ended, std::vector<std::int64_t>{kPid}) << test.what;
    }
}

// With no report, the wait sleeps 100 ms at a time until 30000 ms have passed, looking for the
// report once per step: 300 looks.
TEST(TunnelStart, WaitsThirtySecondsInStepsOfATenthOfASecond) {
    FakeTunnel fake;
    netvan::startTunnelProcess(kCommand, kFolder, fake.services());
    EXPECT_EQ(fake.now - 1000, 30000u);
    EXPECT_EQ(fake.reportPathsTried.size(), 300u);
}

// A failed start, an empty program path and an empty command all give -5. After the failed start
// no process id exists, so nothing is ended.
TEST(TunnelStart, WhatCannotStartLeavesNothing) {
    FakeTunnel fake;
    fake.startResult = -2;
    EXPECT_EQ(netvan::startTunnelProcess(kCommand, kFolder, fake.services()).result, -5);
    EXPECT_TRUE(fake.ended.empty());
    const TunnelCommand noProgram{{"", "-s", "dev"}, ""};
    EXPECT_EQ(netvan::startTunnelProcess(noProgram, kFolder, fake.services()).result, -5);
    EXPECT_EQ(netvan::startTunnelProcess(TunnelCommand{}, kFolder, fake.services()).result, -5);
}

// The resolver section is named after the device. Its alias and lastknownip both hold the tunnel
// address, and each line ends in CR LF.
TEST(TunnelStart, ResolverTextOfATunnelledDevice) {
    EXPECT_EQ(netvan::tunnelResolverText("Dev1", "127.0.0.9"),
              "[Dev1]\r\nalias=127.0.0.9\r\nlastknownip=127.0.0.9\r\n");
}

}  // namespace
