/*
 * Keeps the PC's copy of one device's parameters. bind resets every stored value and the sequence
 * number. load sends a global read and then one read series per interface, and storeAnswer files
 * each answer's items into global_ or interface_[index]. The set and read methods work only on
 * these local maps and mark a group changed when it is set. commit then sends the changed groups.
 * Every transaction goes through transact, which advances sequence_. Interface reads and writes
 * need interfaces_ to be non-zero, which comes from a loaded or set Interfaces item.
 */
#include "admin/device_param_session.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kltcp::admin {
namespace {

using IdList = std::initializer_list<std::uint32_t>;

// What every interface write starts with, and what each interface type adds.
constexpr IdList CommonItems{513, 514, 516};
// LAN items go with both LAN and PCMCIA interfaces, and PPP items only with PPP. The two "Second"
// lists fill the second write that PPP and PCMCIA interfaces get.
constexpr IdList LanItems{517, 519, 520, 521, 522, 523};
constexpr IdList PppItems{525, 526, 527, 528, 529, 530, 531, 532};
constexpr IdList PppSecondItems{533, 534, 535};
constexpr IdList PcmciaSecondItems{536, 537, 538, 539, 540, 541, 542};

// Compared with the stored InterfaceType text. Any other type gets one write with only the common
// items.
constexpr std::string_view LanType = "LAN";
constexpr std::string_view PcmciaType = "PCMCIA";
constexpr std::string_view PppType = "PPP";

// A continuation value must fit the 32-bit marker.
constexpr std::size_t MaxContinuationBytes = 4;

}  // namespace

void DeviceParamSession::bind(RegistrationHandle registration, std::string_view device) {
    registration_ = registration;
    // Cut at the first zero byte, then to 16 characters. For example, "PLC1\0x" becomes "PLC1".
    // When there is no zero byte, find gives npos and min picks 16.
    device_ = std::string(device.substr(0, std::min(device.find('\0'), MaxDeviceName)));
    // Zero, so the first transaction after binding uses sequence number 1.
    sequence_ = 0;
    loaded_ = false;
    interfaces_ = 0;
    global_ = {};
    interface_ = {};
}

std::int32_t DeviceParamSession::transact(const ParamPayload& payload, Bytes& answer) {
    // Pre-increment: numbers run 1, 2, … and wrap from 65535 to 0. The answer is cleared so bytes
    // from an earlier call never survive a failure.
    ++sequence_;
    answer.clear();
    return transport_.transact({registration_, device_, sequence_, payload.bytes()}, answer);
}

std::int32_t DeviceParamSession::storeAnswer(std::span<const std::uint8_t> payload, std::size_t index,
                                             std::uint32_t& marker) {
    // Reset first, so an answer without a continuation item ends the series.
    marker = 0;
    const auto items = parseParamItems(payload);
    if (!items) return KLTCP_ERR_BADREPLY;
    for (const ParamItem& item : *items) {
        if (item.id == param::Continuation) {
            if (item.value.size() > MaxContinuationBytes) return KLTCP_ERR_BADREPLY;
            // A non-zero marker makes loadInterface ask for another piece.
            marker = littleEndianValue(item.value);
            continue;
        }
        const ParamSpec* spec = findParam(item.id);
        if (spec == nullptr) continue;
        Value value;
        if (spec->kind == ParamKind::Number) {
            // Number values must be exactly 4 bytes. Items stored before a rejected item stay
            // stored.
            if (item.value.size() != 4) return KLTCP_ERR_BADREPLY;
            value.number = littleEndianValue(item.value);
            if (!withinLimit(*spec, value.number)) return KLTCP_ERR_BADREPLY;
        } else {
            value.text = std::string(textIn(item.value));  // a value without a zero byte is taken whole
            if (!withinLimit(*spec, value.text)) return KLTCP_ERR_BADREPLY;
        }
        // Global items go to global_ whatever `index` is, even inside an interface answer. An
        // Interfaces item also updates the count that bounds interface access.
        if (spec->scope == ParamScope::Global) {
            global_.byId[item.id] = value;
            if (item.id == param::Interfaces) interfaces_ = value.number;
        } else {
            interface_[index].byId[item.id] = value;
        }
    }
    return KLTCP_OK;
}

std::int32_t DeviceParamSession::load() {
    Bytes answer;
    std::int32_t code = transact(ParamPayload::readGlobal(), answer);
    if (code != KLTCP_OK) return code;
    std::uint32_t marker = 0;
    // Index 0: any interface item in the global answer lands at interface 0.
    if ((code = storeAnswer(answer, 0, marker)) != KLTCP_OK) return code;
    // The count is taken once. An Interfaces item in a later interface answer updates interfaces_
    // but does not extend this loop.
    const std::size_t count = interfaces_;
    for (std::size_t index = 0; index < count; ++index) {
        if ((code = loadInterface(index)) != KLTCP_OK) return code;
    }
    // storeAnswer never sets `changed`, so these flags come only from earlier set calls; they are
    // cleared so loaded values are not written back. On any earlier failure, loaded_ is left as it
    // was and the values stored so far stay.
    global_.changed = false;
    for (Values& values : interface_) values.changed = false;
    loaded_ = true;
    return KLTCP_OK;
}

std::int32_t DeviceParamSession::loadInterface(std::size_t index) {
    std::uint32_t marker = 0;
    // The first request carries marker 0, and each later one repeats the marker of the previous
    // answer. After 64 pieces that all announce more, the load gives up.
    for (int piece = 0; piece < MaxPiecesPerInterface; ++piece) {
        Bytes answer;
        const auto payload = ParamPayload::readInterface(static_cast<std::uint16_t>(index), marker);
        std::int32_t code = transact(payload, answer);
        if (code != KLTCP_OK) return code;
        if ((code = storeAnswer(answer, index, marker)) != KLTCP_OK) return code;
        if (marker == 0) return KLTCP_OK;
    }
    return KLTCP_ERR_BADREPLY;
}

// An absent value, or one of the other kind, yields "" here and 0 in numberOf. Unlike valuesFor,
// these do not check the index against interfaces_.
std::string DeviceParamSession::textOf(std::size_t index, std::uint32_t id) const {
    const Value* value = find(id, index, ParamKind::Text);
    return value != nullptr ? value->text : std::string();
}

std::uint32_t DeviceParamSession::numberOf(std::size_t index, std::uint32_t id) const {
    const Value* value = find(id, index, ParamKind::Number);
    return value != nullptr ? value->number : 0;
}

std::int32_t DeviceParamSession::commit() {
    Bytes answer;
    if (global_.changed) {
        auto payload = ParamPayload::writeGlobal();
        // The global write carries only the long name, even when another global value such as
        // Interfaces was the one changed.
        payload.text(param::LongName, textOf(0, param::LongName));
        if (const std::int32_t code = transact(payload, answer); code != KLTCP_OK) return code;
        global_.changed = false;
    }
    // All slots are checked, not only those below interfaces_. A flag is cleared only after its
    // write succeeds, so after a failure a later commit resends the groups not yet written.
    for (std::size_t index = 0; index < MaxInterfaces; ++index) {
        if (!interface_[index].changed) continue;
        if (const std::int32_t code = commitInterface(index); code != KLTCP_OK) return code;
        interface_[index].changed = false;
    }
    return KLTCP_OK;
}

std::int32_t DeviceParamSession::commitInterface(std::size_t index) {
    const std::string type = textOf(index, param::InterfaceType);
    // Example: for PPP, the first write is the common items, the PPP items and a Continuation of
    // 0; the second write is PppSecondItems. For PCMCIA, the first write is common, LAN and
    // Continuation 0; the second is PcmciaSecondItems. LAN is common plus LAN in one write.
    const bool ppp = type == PppType;
    const bool pcmcia = type == PcmciaType;
    const auto add = [&](ParamPayload& payload, IdList ids) {
        for (const std::uint32_t id : ids) {
            // Relies on every listed identifier being in the parameter table.
            if (findParam(id)->kind == ParamKind::Number) {
                payload.number(id, numberOf(index, id));
            } else {
                payload.text(id, textOf(index, id));
            }
        }
    };
    const auto first = static_cast<std::uint16_t>(index);
    auto payload = ParamPayload::writeInterface(first);
    add(payload, CommonItems);
    if (type == LanType || pcmcia) add(payload, LanItems);
    if (ppp) add(payload, PppItems);
    if (ppp || pcmcia) payload.number(param::Continuation, 0);
    Bytes answer;
    // Only the result code is used; the answer's items are not stored.
    if (const std::int32_t code = transact(payload, answer); code != KLTCP_OK) return code;
    if (!ppp && !pcmcia) return KLTCP_OK;
    auto second = ParamPayload::writeInterface(first);
    add(second, ppp ? PppSecondItems : PcmciaSecondItems);
    return transact(second, answer);
}

DeviceParamSession::Values* DeviceParamSession::valuesFor(const ParamSpec& spec, std::size_t index) {
    // Delegates to the const overload so the lookup rules exist once.
    return const_cast<Values*>(std::as_const(*this).valuesFor(spec, index));
}

const DeviceParamSession::Values* DeviceParamSession::valuesFor(const ParamSpec& spec,
                                                                std::size_t index) const {
    if (spec.scope == ParamScope::Global) return &global_;
    // The index is ignored for global parameters. An interface index must be below both the loaded
    // or set count and the array size.
    return index < interfaces_ && index < MaxInterfaces ? &interface_[index] : nullptr;
}

const DeviceParamSession::Value* DeviceParamSession::find(std::uint32_t id, std::size_t index,
                                                          ParamKind kind) const {
    const ParamSpec* spec = findParam(id);
    if (spec == nullptr || spec->kind != kind) return nullptr;
    // Bounded by the array only, so textOf and numberOf can be used for any slot that commit
    // visits.
    if (spec->scope == ParamScope::Interface && index >= MaxInterfaces) return nullptr;
    const Values* values = spec->scope == ParamScope::Global ? &global_ : &interface_[index];
    const auto found = values->byId.find(id);
    return found == values->byId.end() ? nullptr : &found->second;
}

std::int32_t DeviceParamSession::setText(std::uint32_t id, std::size_t index, std::string_view text) {
    const ParamSpec* spec = findParam(id);
    if (spec == nullptr || spec->readOnly || !withinLimit(*spec, text)) return KLTCP_ERR_ARG;
    Values* values = valuesFor(*spec, index);
    if (values == nullptr) return KLTCP_ERR_ARG;
    // operator[] creates the entry if the device never sent it. The whole group is marked changed,
    // so commit resends all of that group's items.
    values->byId[id].text = std::string(text);
    values->changed = true;
    return KLTCP_OK;
}

std::int32_t DeviceParamSession::setNumber(std::uint32_t id, std::size_t index, std::uint32_t value) {
    const ParamSpec* spec = findParam(id);
    if (spec == nullptr || spec->readOnly || !withinLimit(*spec, value)) return KLTCP_ERR_ARG;
    Values* values = valuesFor(*spec, index);
    if (values == nullptr) return KLTCP_ERR_ARG;
    values->byId[id].number = value;
    values->changed = true;
    // Raising Interfaces, for example from 1 to 2, makes index 1 settable and readable.
    if (id == param::Interfaces) interfaces_ = value;
    return KLTCP_OK;
}

std::int32_t DeviceParamSession::readText(std::uint32_t id, std::size_t index, std::span<char> buffer) const {
    const ParamSpec* spec = findParam(id);
    if (spec == nullptr || spec->kind != ParamKind::Text || valuesFor(*spec, index) == nullptr)
        return KLTCP_ERR_ARG;
    const std::string text = textOf(index, id);
    // The zero byte needs room: "abc" needs 4 chars, so a buffer of 3 gives KLTCP_ERR_BUFSIZE. An
    // empty buffer always fails.
    if (text.size() >= buffer.size()) return KLTCP_ERR_BUFSIZE;
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = '\0';
    return KLTCP_OK;
}

std::int32_t DeviceParamSession::readNumber(std::uint32_t id, std::size_t index, std::uint32_t& value) const {
    const ParamSpec* spec = findParam(id);
    if (spec == nullptr || spec->kind != ParamKind::Number || valuesFor(*spec, index) == nullptr) {
        return KLTCP_ERR_ARG;
    }
    // A value the device never sent reads as 0 with KLTCP_OK.
    value = numberOf(index, id);
    return KLTCP_OK;
}

}  // namespace kltcp::admin
