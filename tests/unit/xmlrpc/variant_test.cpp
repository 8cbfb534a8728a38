/*
 * Tests XmlRpcVariant's typed access and containers. typedAccesses lists the nine types, each with
 * a write probe, a read probe and an emptiness check, so one loop applies each rule to every type:
 * write access turns an invalid value into empty content of that type, access as another type
 * throws a type error and keeps the value, and read access on an invalid value throws. Further
 * tests cover array growth and member creation through operator[], byte order of member names,
 * deep copies and clear.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kvt/xmlrpc/exception.h"
#include "kvt/xmlrpc/variant.h"
#include "test_values.h"

namespace KvtXmlRpc {
namespace {

using namespace KvtXmlRpc::testing;

// Expects fn to throw XmlRpcException with exactly this code and message.
void expectXmlRpcError(const std::function<void()>& fn, std::int32_t code, const std::string& message) {
    // Only XmlRpcException is caught, so any other exception escapes and fails the test.
    try {
        fn();
        // Reached only when fn returns without throwing.
        ADD_FAILURE() << "no exception";
    } catch (const XmlRpcException& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.message(), message);
    }
}

// One row per type, holding the probes the loops below run.
struct TypedAccess {
    const char* name;
    XmlRpcVariant::Type type;
    std::function<void(XmlRpcVariant&)> write;          // touch through write access
    std::function<void(const XmlRpcVariant&)> read;     // touch through read access
    std::function<bool(const XmlRpcVariant&)> isEmpty;  // content is the empty one
};

std::vector<TypedAccess> typedAccesses() {
    return {
        {"boolean", XmlRpcVariant::TypeBoolean, [](XmlRpcVariant& v) { v.asBool(); },
         [](const XmlRpcVariant& v) { (void)v.asBool(); },
         [](const XmlRpcVariant& v) { return !v.asBool(); }},
        {"int", XmlRpcVariant::TypeInt, [](XmlRpcVariant& v) { v.asInt(); },
         [](const XmlRpcVariant& v) { (void)v.asInt(); },
         [](const XmlRpcVariant& v) { return v.asInt() == 0; }},
        {"double", XmlRpcVariant::TypeDouble, [](XmlRpcVariant& v) { v.asDouble(); },
         [](const XmlRpcVariant& v) { (void)v.asDouble(); },
         [](const XmlRpcVariant& v) { return v.asDouble() == 0.0; }},
        {"string", XmlRpcVariant::TypeString, [](XmlRpcVariant& v) { v.asString(); },
         [](const XmlRpcVariant& v) { (void)v.asString(); },
         [](const XmlRpcVariant& v) { return v.asString().empty(); }},
        {"dateTime", XmlRpcVariant::TypeDateTime, [](XmlRpcVariant& v) { v.asDateTime(); },
         [](const XmlRpcVariant& v) { (void)v.asDateTime(); },
         [](const XmlRpcVariant& v) { return v.asDateTime() == XmlRpcDateTime{}; }},
        {"base64", XmlRpcVariant::TypeBase64, [](XmlRpcVariant& v) { v.asBinary(); },
         [](const XmlRpcVariant& v) { (void)v.asBinary(); },
         [](const XmlRpcVariant& v) { return v.asBinary().empty(); }},
        {"array", XmlRpcVariant::TypeArray, [](XmlRpcVariant& v) { v.asArray(); },
         [](const XmlRpcVariant& v) { (void)v.asArray(); },
         [](const XmlRpcVariant& v) { return v.asArray().empty(); }},
        {"struct", XmlRpcVariant::TypeStruct, [](XmlRpcVariant& v) { v.asStruct(); },
         [](const XmlRpcVariant& v) { (void)v.asStruct(); },
         [](const XmlRpcVariant& v) { return v.asStruct().empty(); }},
        {"i8", XmlRpcVariant::TypeI8, [](XmlRpcVariant& v) { v.asI8(); },
         [](const XmlRpcVariant& v) { (void)v.asI8(); },
         [](const XmlRpcVariant& v) { return v.asI8() == 0; }},
    };
}

TEST(XmlRpcVariant, FreshValueIsInvalid) {
    const XmlRpcVariant value;
    EXPECT_FALSE(value.isSet());
    EXPECT_EQ(value.typeOf(), XmlRpcVariant::TypeInvalid);
    EXPECT_FALSE(value.usesShortTags());
}

// The numbers are pinned so a reordered enumeration fails here.
TEST(XmlRpcVariant, TypeNumbersAreFixed) {
    EXPECT_EQ(XmlRpcVariant::TypeInvalid, 0);
    EXPECT_EQ(XmlRpcVariant::TypeBoolean, 1);
    EXPECT_EQ(XmlRpcVariant::TypeInt, 2);
    EXPECT_EQ(XmlRpcVariant::TypeDouble, 3);
    EXPECT_EQ(XmlRpcVariant::TypeString, 4);
    EXPECT_EQ(XmlRpcVariant::TypeDateTime, 5);
    EXPECT_EQ(XmlRpcVariant::TypeBase64, 6);
    EXPECT_EQ(XmlRpcVariant::TypeArray, 7);
    EXPECT_EQ(XmlRpcVariant::TypeStruct, 8);
    EXPECT_EQ(XmlRpcVariant::TypeI8, 9);
}

// Each write probe on a fresh value must give its type, with false, zero, empty text, empty
// containers or a zero date-time as content.
TEST(XmlRpcVariant, WriteAccessTurnsInvalidIntoEmptyContentOfThatType) {
    for (const auto& access : typedAccesses()) {
        SCOPED_TRACE(access.name);
        XmlRpcVariant value;
        access.write(value);
        EXPECT_EQ(value.typeOf(), access.type);
        EXPECT_TRUE(access.isEmpty(value));
    }
}

TEST(XmlRpcVariant, AccessAsAnotherTypeThrowsAndKeepsTheValue) {
    for (const auto& access : typedAccesses()) {
        SCOPED_TRACE(access.name);
        // A string stands for "another type", except for strings themselves.
        XmlRpcVariant value = access.type == XmlRpcVariant::TypeString ? intValue(7) : stringValue("kept");
        const XmlRpcVariant before = value;
        // Write and read access throw the same code and message, and neither may change the value.
        expectXmlRpcError([&] { access.write(value); }, kXmlRpcTypeError, "type error");
        expectXmlRpcError([&] { access.read(value); }, kXmlRpcTypeError, "type error");
        EXPECT_EQ(value, before);
    }
}

// Unlike write access, read access never converts an invalid value.
TEST(XmlRpcVariant, ReadAccessOnInvalidValueThrows) {
    for (const auto& access : typedAccesses()) {
        SCOPED_TRACE(access.name);
        const XmlRpcVariant value;
        expectXmlRpcError([&] { access.read(value); }, kXmlRpcTypeError, "type error");
    }
}

// Writing index 3 of an invalid value makes an array of four, the first three invalid; index 5
// grows it to six, and a smaller index neither shrinks it nor touches element 3.
TEST(XmlRpcVariant, WritingElementThreeOfInvalidValueGivesFourElements) {
    XmlRpcVariant value;
    value[3].asInt() = 42;
    ASSERT_EQ(value.typeOf(), XmlRpcVariant::TypeArray);
    ASSERT_EQ(value.asArray().size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(value.asArray()[i].isSet());
    }
    EXPECT_EQ(value.asArray()[3].asInt(), 42);

    value[5];
    EXPECT_EQ(value.asArray().size(), 6u);
    value[1];
    EXPECT_EQ(value.asArray().size(), 6u);
    EXPECT_EQ(value[3].asInt(), 42);
}

TEST(XmlRpcVariant, ElementAccessOnOtherTypeThrows) {
    XmlRpcVariant value = structValue({{"a", intValue(1)}});
    const XmlRpcVariant before = value;
    // Element access on a struct throws its own code and message, not the plain type error.
    expectXmlRpcError([&] { value[0]; }, kXmlRpcExpectedArray, "type error: expected an array");
    EXPECT_EQ(value, before);
}

// operator[] adds the missing member as invalid and asInt then makes it 0; the count rises from 1
// to 2 and the present member is kept. On an invalid value it first makes a struct.
TEST(XmlRpcVariant, WriteAccessToMissingMemberCreatesIt) {
    XmlRpcVariant value = structValue({{"present", stringValue("x")}});
    EXPECT_EQ(value["count"].asInt(), 0);
    EXPECT_TRUE(value.containsMember("count"));
    EXPECT_EQ(value.asStruct().size(), 2u);
    EXPECT_EQ(value["present"].asString(), "x");

    XmlRpcVariant fresh;
    fresh["m"];
    EXPECT_EQ(fresh.typeOf(), XmlRpcVariant::TypeStruct);
    EXPECT_FALSE(fresh["m"].isSet());
}

TEST(XmlRpcVariant, MemberAccessOnOtherTypeThrows) {
    XmlRpcVariant value = arrayValue({intValue(1)});
    const XmlRpcVariant before = value;
    expectXmlRpcError([&] { value["a"]; }, kXmlRpcExpectedStruct, "type error: expected a struct");
    EXPECT_EQ(value, before);
}

// containsMember answers false, without throwing, for arrays, invalid values and strings.
TEST(XmlRpcVariant, ContainsMemberIsTrueOnlyForStructMembers) {
    const XmlRpcVariant st = structValue({{"a", intValue(1)}});
    EXPECT_TRUE(st.containsMember("a"));
    EXPECT_FALSE(st.containsMember("b"));
    EXPECT_FALSE(arrayValue({stringValue("a")}).containsMember("a"));
    EXPECT_FALSE(XmlRpcVariant().containsMember("a"));
    EXPECT_FALSE(stringValue("a").containsMember("a"));
}

// Names sort by unsigned byte value: empty first, upper-case B (0x42) before lower-case a (0x61),
// a before aa, and 0xe4 last.
TEST(XmlRpcVariant, MembersAreOrderedByBytes) {
    XmlRpcVariant value;
    for (const char* name : {"b", "\xe4", "B", "a", "aa", ""}) {
        value[name].asBool() = true;
    }
    std::vector<std::string> names;
    for (const auto& [name, member] : value.asStruct()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "B", "a", "aa", "b", "\xe4"}));
}

// The copy owns its own nested array: changing element 0 and growing it to six leaves the original
// at two elements with 1 first. Copy construction and assignment both keep the short-tag flag.
TEST(XmlRpcVariant, CopyIsDeepAndKeepsShortTagFlag) {
    XmlRpcVariant original = structValue({{"list", arrayValue({intValue(1), stringValue("s")})}});
    original.setShortTags(true);
    XmlRpcVariant copy = original;
    EXPECT_TRUE(copy.usesShortTags());
    copy["list"][0].asInt() = 99;
    copy["list"][5];
    EXPECT_EQ(original["list"].asArray().size(), 2u);
    EXPECT_EQ(original["list"][0].asInt(), 1);

    XmlRpcVariant assigned;
    assigned = original;
    EXPECT_TRUE(assigned.usesShortTags());
    EXPECT_EQ(assigned, original);
}

// clear returns the value to invalid, so write access of any type works again instead of throwing.
TEST(XmlRpcVariant, ClearMakesInvalid) {
    XmlRpcVariant value = arrayValue({stringValue("x")});
    value.clear();
    EXPECT_FALSE(value.isSet());
    value.asDouble() = 1.5;  // a cleared value takes any type again
    EXPECT_EQ(value.asDouble(), 1.5);
}

}  // namespace
}  // namespace KvtXmlRpc
