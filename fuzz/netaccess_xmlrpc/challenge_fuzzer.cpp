// A device's answer in the challenge exchange: the first byte says whether it
// came as a fault, the rest is read as one XML-RPC value and examined. The
// examination must end in a result or one more call, never throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "password/challenge_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    KvtXmlRpc::XmlRpcVariant answer;
    std::size_t offset = 0;
    if (!answer.readText(text, offset)) return 0;
    KvtXmlRpc::XmlRpcVariant params;
    params["Context"].asString() = "fuzz";
    const netvan::ChallengeStep step = netvan::examineChallengeAnswer(answer, (data[0] & 1) != 0, "password", params);
    if (step.again && !params.containsMember("Challenge")) __builtin_trap();
    return 0;
}
