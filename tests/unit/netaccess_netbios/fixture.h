// A transport over the scripted entry point, with its adapter table built.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "frame/process_state.h"
#include "netbios/ncb_transport.h"
#include "scripted_netbios.h"

namespace nbtest {

class TransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Script& s = reset();
        s.lanas = {0};
        transport = std::make_unique<netvan::nb::NcbTransport>(&entry);
        ASSERT_TRUE(transport->buildAdapters());
        ASSERT_EQ(transport->selectAdapter(0), 0);
        ASSERT_EQ(transport->addName("PC"), 0);
        script().sent.clear();
    }
    void TearDown() override { settle(); }

    // The request frames sent on the session (command, code, parameters).
    std::vector<Sent> frames() const {
        std::vector<Sent> out;
        for (const Sent& sent : script().sent) {
            if (sent.command == NCBSEND || sent.command == NCBCHAINSEND) out.push_back(sent);
        }
        return out;
    }

    std::unique_ptr<netvan::nb::NcbTransport> transport;
};

}  // namespace nbtest
