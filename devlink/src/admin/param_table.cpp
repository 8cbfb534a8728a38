/*
 * Builds a compile-time table of parameter specs from the KLTCP_ADMIN_PARAMETERS list, and answers
 * lookups and limit checks against it.
 */
#include "admin/param_table.h"

#include <kltcp20.h>

#include <algorithm>
#include <array>

namespace kltcp::admin {
namespace {

// Any scope other than global counts as per interface, and any kind other than text counts as a
// number. A read-only kind therefore gives a number spec with readOnly set.
constexpr ParamSpec tableEntry(std::uint32_t id, int scope, int kind, std::uint32_t limit) {
    return {id, scope == KLTCP_PARAM_GLOBAL ? ParamScope::Global : ParamScope::Interface,
            kind == KLTCP_PARAM_TEXT ? ParamKind::Text : ParamKind::Number, limit,
            kind == KLTCP_PARAM_READ_ONLY};
}

#define KLTCP_PARAM_SPEC(id, scope, kind, limit) tableEntry(id, scope, kind, limit),
constexpr std::array Table{KLTCP_ADMIN_PARAMETERS(KLTCP_PARAM_SPEC)};
#undef KLTCP_PARAM_SPEC

}  // namespace

// Linear search: the first spec with a matching id wins.
const ParamSpec* findParam(std::uint32_t id) {
    const auto found =
        std::find_if(Table.begin(), Table.end(), [id](const ParamSpec& spec) { return spec.id == id; });
    return found == Table.end() ? nullptr : &*found;
}

// A value of the wrong kind counts as out of limit. A text's limit counts characters without its
// zero byte.
bool withinLimit(const ParamSpec& spec, std::string_view text) {
    return spec.kind == ParamKind::Text && text.size() <= spec.limit;
}

bool withinLimit(const ParamSpec& spec, std::uint32_t number) {
    return spec.kind == ParamKind::Number && number <= spec.limit;
}

}  // namespace kltcp::admin
