// The simulated devices' side of the connection type request with its log-in
// (71) and of the channel streaming registration (54, 55, 64, 69, 72).
//
// Log-in: a device with a password (fleet key `password`) answers a
// connection type request with kLoginRequired and a fresh challenge text
// "ChallengeV1:<n>:<challenge>"; it accepts the request whose text starts
// with "ChallengeV1:32:" and the response to one of its open challenges,
// computed from its password by the password digest. Any other request gets
// kLoginRequired and a new challenge again (a wrong response included).
// Devices without a password accept every connection type at once.
//
// Tests take hold of the commands through the control that
// add_session_commands returns: the challenge a device sends, the answers of
// the streaming commands, and what each device registered.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

class Device;

inline constexpr uint16_t kActivateCommand = 54;
inline constexpr uint16_t kChannelListCommand = 55;
inline constexpr uint16_t kPseudoChannelCommand = 64;
inline constexpr uint16_t kProcessVariableCommand = 69;
inline constexpr uint16_t kConnectionTypeCommand = 71;
inline constexpr uint16_t kAttachIdCommand = 72;

inline constexpr int32_t kLoginRequired = -3294;
inline constexpr int32_t kListRefused = -6;  // a list whose length does not match its entries
inline constexpr size_t kChallengeLength = 32;
inline constexpr size_t kOpenChallenges = 16;  // per device; the oldest go first

// How a device words its challenge (tests change it to meet the client with
// other challenges).
struct ChallengeStyle {
    uint32_t version = 1;              // the version in the header
    std::string lead;                  // text before "ChallengeV"
    std::optional<std::string> fixed;  // this challenge instead of a fresh random one
};

// The answers of the streaming commands and of an accepted connection type.
struct SessionAnswers {
    int32_t activate_result = 0;        // 54
    std::optional<uint32_t> data_port;  // 54 and 72; none: the device's port + 1
    uint32_t mode = 1;                  // 54 and 72
    int32_t list_result = 0;            // 55 and 69 (for lists that match their length), 64
    int32_t attach_result = 0;          // 72
    std::string attach_text;            // 72, sent with its terminator (any length, for tests)
    std::string connection_text;        // accepted 71, sent with its terminator when not empty
};

struct ChannelRegistration {
    uint16_t value = 0;
    uint16_t entries = 0;
    std::vector<uint8_t> list;  // the list as received, count included
};

struct ProcessVariableRegistration {
    uint16_t value = 0;
    std::vector<uint32_t> identifiers;
};

// What a device has been asked and has accepted, for tests.
struct SessionRecord {
    std::optional<ChannelRegistration> channels;                   // the latest list
    std::optional<ProcessVariableRegistration> process_variables;  // the latest list
    std::vector<uint16_t> pseudo_channels;                         // requested once, in order
    std::vector<uint32_t> accepted_types;                          // connection types accepted
    uint32_t logins = 0;                                           // responses accepted
    uint32_t refused_responses = 0;                                // "ChallengeV1:32:" replies refused
    std::vector<uint32_t> attach_values;                           // 72, in order
};

class SessionCommands {
  public:
    void set_challenge_style(const Device& device, ChallengeStyle style);
    void set_answers(const Device& device, SessionAnswers answers);
    SessionAnswers answers(const Device& device) const;
    SessionRecord record(const Device& device) const;

    // For the handlers.
    // A new challenge of `device`, kept open, as the text of its demand.
    std::string issue_challenge(const Device& device);
    // True when `reply` (the request text) answers an open challenge of the
    // device; that challenge is closed. Counts the log-in or the refusal.
    bool accept_reply(const Device& device, std::string_view reply);
    // Notes what a request registered.
    template <class Change>
    void note(const Device& device, Change&& change) {
        std::lock_guard lock(mutex_);
        change(state_of(device).record);
    }

  private:
    struct PerDevice {
        ChallengeStyle style;
        SessionAnswers answers;
        SessionRecord record;
        std::vector<std::string> open_challenges;
    };
    // The answers a device starts with: the stream settings of its fleet entry.
    static SessionAnswers answers_of(const Device& device);
    // The device's state, made with those answers (under mutex_).
    PerDevice& state_of(const Device& device);

    mutable std::mutex mutex_;
    std::mt19937 random_{std::random_device{}()};
    std::map<const Device*, PerDevice> devices_;
};

// Adds the handlers to `dispatcher` (replacing earlier ones for the same
// codes) and returns their control.
std::shared_ptr<SessionCommands> add_session_commands(Dispatcher& dispatcher);

}  // namespace kvt::devsim
