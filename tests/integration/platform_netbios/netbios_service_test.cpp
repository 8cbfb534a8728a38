// The per-host service: one per host however many programs start it at
// once, its end when idle, and the library's threads at unload.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "netbios_fixture.h"

namespace kvt::test {
namespace {

// Two services started at once on the far host: the second finds the host's
// service name taken and ends at once (1); the first serves and ends by
// itself (0) once no program used it for the idle time.
TEST_F(NetbiosTest, TwoServicesStartedAtOnceLeaveOneThatEndsWhenIdle) {
    const std::string service = KVT_BIN_DIR "/kvt-netbiosd";
    const std::string output = far->runThere("export KVT_NETBIOS_IDLE_MS=300; " + service + " & first=$!; " +
                                             service + " & second=$!; wait $first; a=$?; wait $second; b=$?; "
                                             "echo $((a + b)) $((a * b))");
    EXPECT_EQ(output, "1 0\n");
}

// An interface made a moment after the service last read the host's
// interfaces is an adapter for the next command that names it (a program
// that makes its adapter and uses it at once got "invalid adapter").
TEST_F(NetbiosTest, AnInterfaceMadeAMomentAgoIsAnAdapterAtOnce) {
    const std::string second = "nbbr9";
    kltcp::test::runQuietly("ip link del " + second);
    NCB reset = command(NCBRESET);
    ASSERT_EQ(Netbios(&reset), NRC_GOODRET);  // the service has just read the list
    ASSERT_TRUE(kltcp::test::runQuietly("ip link add " + second + " type bridge") &&
                kltcp::test::runQuietly("ip addr add 10.78.0.1/24 dev " + second) &&
                kltcp::test::runQuietly("ip link set " + second + " up"));
    NCB add = command(NCBADDNAME);
    add.ncb_lana_num = 1;
    putName(add.ncb_name, "FRESHCARD");
    EXPECT_EQ(Netbios(&add), NRC_GOODRET);
    NCB resetSecond = command(NCBRESET);
    resetSecond.ncb_lana_num = 1;
    Netbios(&resetSecond);
    kltcp::test::runQuietly("ip link del " + second);
}

// Two programs on one host that start the service at the same moment end up
// with one service: a unique name taken by one is a duplicate for the other.
TEST_F(NetbiosTest, ProgramsStartingTheServiceAtOnceShareOne) {
    const std::string agent = KVT_BIN_DIR "/netbios_agent";
    const std::string output = far->runThere(
        "cd $(mktemp -d) && mkfifo in1 in2 && touch out1 out2\n"
        "" + agent + " <in1 >out1 & " + agent + " <in2 >out2 &\n"
        "exec 3>in1 4>in2\n"
        "echo '1 add TWIN' >&3; echo '1 add TWIN' >&4\n"
        "tries=0\n"
        "while [ \"$(cat out1 out2 | grep -c '^1 ')\" -lt 2 ] && [ $tries -lt 300 ]; do tries=$((tries + 1)); sleep 0.05; done\n"
        "cat out1 out2 | grep '^1 ' | cut -d' ' -f2 | sort -n | tr '\\n' ' '\n"
        "exec 3>&- 4>&-; wait\n");
    EXPECT_EQ(output, "0 13 ");
}

// Unloading libkvtplatform while commands wait inside it and a session holds
// the keep-alive thread: every thread of the library ends and the library
// leaves the program.
TEST_F(NetbiosTest, UnloadingTheLibraryEndsItsThreads) {
    const std::string output = outputHere(KVT_BIN_DIR "/netbios_unload_probe " KVT_BIN_DIR "/libkvtplatform.so");
    int baseline = 0, before = 0, after = 0, stillMapped = 1;
    ASSERT_EQ(std::sscanf(output.c_str(), "baseline %d before %d after %d mapped %d", &baseline, &before, &after,
                          &stillMapped),
              4)
        << output;
    EXPECT_GT(before, baseline);
    EXPECT_EQ(after, baseline);
    EXPECT_EQ(stillMapped, 0);
}

}  // namespace
}  // namespace kvt::test
