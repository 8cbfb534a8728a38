// Writers attached and detached, discards and synchronisations from other
// threads while frames flow and a consumer retrieves (the ThreadSanitizer
// build runs it too).
#include <atomic>
#include <thread>

#include "kvt/test/test_writers.h"
#include "stream_fixture.h"

namespace netvan::test {
namespace {

TEST_F(StreamTest, WritersDiscardsAndSynchronisationFromOtherThreadsWhileFramesFlow) {
    auto engine = open_engine(kPlainAddress);
    // The frame_limit of 20000 is the count the consumer loop below waits for.
    streams->set(device(kPlainAddress), {.samples_per_block = 64, .frame_limit = 20000, .events_every = 3});
    const auto list = channel_list({0, 1, 2, 60002, 60000});
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);
    std::atomic<bool> done{false};
    kvt::test::SummingWriter writers[2];
    std::thread attacher([&] {
        for (uint32_t i = 0; !done; ++i) {
            // Every third pass detaches by attaching nullptr, and the other passes alternate
            // between the two writers, so writers change while frames flow; the detach count
            // checked at the end relies on this.
            EXPECT_EQ(engine->attach_writer(i % 3 == 2 ? nullptr : &writers[i % 2]), 0);
            std::this_thread::yield();
        }
    });
    std::thread other([&] {
        for (uint32_t i = 0; !done; ++i) {
            // Odd passes discard, even passes synchronise on 60002, which is also in the
            // registered list.
            if (i % 2)
                EXPECT_EQ(engine->discard(), 0);
            else
                engine->synchronise(60002);
        }
    });
    uint64_t taken = 0;
    while (!streams->wait_frames_sent(device(kPlainAddress), 20000, 0)) {
        const BlockDescriptor* table = nullptr;
        ASSERT_EQ(engine->retrieve(&table, 0, 0), 0);
        ASSERT_EQ(engine->retrieve(&table, 58, 0), 0);
        for (const BlockDescriptor* d = table; d->tag != kTagEnd; ++d) ++taken;
    }
    done = true;
    attacher.join();
    other.join();
    // A final detach with a typed null, then the engine is destroyed.
    engine->attach_writer(static_cast<ChannelDataWriter*>(nullptr));
    engine.reset();
    EXPECT_GT(writers[0].detaches + writers[1].detaches, 0u);
    // The count of snapshot blocks is only recorded, not checked.
    RecordProperty("snapshot_blocks", std::to_string(taken));
}

}  // namespace
}  // namespace netvan::test
