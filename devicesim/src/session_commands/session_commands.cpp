/*
 * Holds each device's log-in and streaming state for the session handlers, keyed by the device's
 * address and guarded by one mutex. issue_challenge makes a challenge, keeps it among at most
 * kOpenChallenges open ones and returns the demand text. accept_reply checks the response in a
 * reply against every open challenge through the password digest, and closes the challenge it
 * matches. state_of makes the per-device state lazily, seeded from the device's stream settings,
 * so answers and record read it without creating it. add_session_commands registers all handlers
 * with one shared control.
 */
#include "session_commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kvt/common/password_digest.h"
#include "kvt/devsim/device.h"
#include "session_handlers.h"

namespace kvt::devsim {
namespace {

constexpr std::string_view kReplyHeader = "ChallengeV1:32:";
constexpr std::string_view kChallengeCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The responses to `challenge` that prove `password`: keyed by the password
// text itself (a caller that hands the device link the clear password), or
// by the password's digest (what the network access library hands it, and
// what it keeps for a remembered password). None when the digest takes no
// such password (more than 33 characters for the first form, 128 for the
// second).
std::vector<std::string> responses_of(const std::string& password, const std::string& challenge) {
    std::vector<std::string> responses;
    const kvt::PasswordDigestPtr digest = kvt::makePasswordDigest();
    if (!digest) return responses;
    const auto* bytes = reinterpret_cast<const unsigned char*>(challenge.data());
    std::array<char, kvt::kDigestOutSize> out{};
    if (digest->respondWithDigest(password.c_str(), bytes, challenge.size(), out.data(), out.size()))
        responses.emplace_back(out.data(), kvt::kDigestOutSize - 1);
    // Both forms are offered, so a reply computed either from the clear password or from its
    // digest is accepted.
    if (digest->respond(password.c_str(), bytes, challenge.size(), out.data(), out.size()))
        responses.emplace_back(out.data(), kvt::kDigestOutSize - 1);
    return responses;
}

}  // namespace

void SessionCommands::set_challenge_style(const Device& device, ChallengeStyle style) {
    std::lock_guard lock(mutex_);
    state_of(device).style = std::move(style);
}

void SessionCommands::set_answers(const Device& device, SessionAnswers answers) {
    std::lock_guard lock(mutex_);
    state_of(device).answers = std::move(answers);
}

SessionAnswers SessionCommands::answers(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    // A device with no state yet gets its fleet answers, and no entry is made under this const
    // method.
    return found == devices_.end() ? answers_of(device) : found->second.answers;
}

SessionAnswers SessionCommands::answers_of(const Device& device) {
    SessionAnswers answers;
    answers.mode = static_cast<uint32_t>(device.config().stream.mode);
    answers.data_port = device.config().stream.data_port;
    return answers;
}

SessionCommands::PerDevice& SessionCommands::state_of(const Device& device) {
    auto [it, made] = devices_.try_emplace(&device);
    // Only a new entry gets the fleet answers; an existing entry keeps what set_answers stored.
    if (made) it->second.answers = answers_of(device);
    return it->second;
}

SessionRecord SessionCommands::record(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    return found == devices_.end() ? SessionRecord{} : found->second.record;
}

std::string SessionCommands::issue_challenge(const Device& device) {
    std::lock_guard lock(mutex_);
    PerDevice& state = state_of(device);
    std::string challenge;
    // A fixed challenge is reused as it is, so the same text can be open more than once, and one
    // reply closes one copy.
    if (state.style.fixed) {
        challenge = *state.style.fixed;
    } else {
        std::uniform_int_distribution<size_t> pick(0, kChallengeCharacters.size() - 1);
        // Each of the kChallengeLength characters is drawn uniformly from the 62 letters and
        // digits.
        for (size_t i = 0; i < kChallengeLength; ++i) challenge += kChallengeCharacters[pick(random_)];
    }
    // With 16 challenges open, the oldest is dropped, and a reply to it is refused from then on.
    if (state.open_challenges.size() == kOpenChallenges)
        state.open_challenges.erase(state.open_challenges.begin());
    state.open_challenges.push_back(challenge);
    // With the default style and a random challenge this gives "ChallengeV1:32:" and the 32
    // characters; a fixed challenge of 5 characters gives ":5:" instead.
    return state.style.lead + "ChallengeV" + std::to_string(state.style.version) + ":" +
           std::to_string(challenge.size()) + ":" + challenge;
}

bool SessionCommands::accept_reply(const Device& device, std::string_view reply) {
    // Replies without this exact header are refused without being counted in refused_responses.
    if (!reply.starts_with(kReplyHeader)) return false;
    // A reply shorter than the header plus kDigestOutSize - 1 characters leaves a shorter view
    // that matches nothing, and anything past that length is ignored.
    const std::string_view response = reply.substr(kReplyHeader.size(), kvt::kDigestOutSize - 1);
    std::lock_guard lock(mutex_);
    PerDevice& state = state_of(device);
    // Open challenges are tried oldest first, and the digests are computed while the lock is held.
    for (auto open = state.open_challenges.begin(); open != state.open_challenges.end(); ++open) {
        const std::vector<std::string> accepted = responses_of(device.config().password, *open);
        if (std::find(accepted.begin(), accepted.end(), response) != accepted.end()) {
            // Returning right after the erase keeps the loop off the invalidated iterator, and a
            // matched challenge cannot be answered twice.
            state.open_challenges.erase(open);
            ++state.record.logins;
            return true;
        }
    }
    ++state.record.refused_responses;
    return false;
}

std::shared_ptr<SessionCommands> add_session_commands(Dispatcher& dispatcher) {
    auto commands = std::make_shared<SessionCommands>();
    // Every handler gets the same control, so the handlers and the tests see one state.
    dispatcher.on_command(kConnectionTypeCommand, commands, session::serve_connection_type);
    dispatcher.on_command(kActivateCommand, commands, session::serve_activate);
    dispatcher.on_command(kChannelListCommand, commands, session::serve_channel_list);
    dispatcher.on_command(kProcessVariableCommand, commands, session::serve_process_variables);
    dispatcher.on_command(kPseudoChannelCommand, commands, session::serve_pseudo_channel);
    dispatcher.on_command(kAttachIdCommand, commands, session::serve_attach_id);
    return commands;
}

}  // namespace kvt::devsim
