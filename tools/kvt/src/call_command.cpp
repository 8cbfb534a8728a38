// kvt call NAME METHOD [PARAMS-XML]: an XML-RPC call to the device over a
// session; the result value is printed as XML.
#include <netvan20.h>

#include <iostream>
#include <iterator>
#include <memory>

#include "commands.h"
#include "device_link.h"

namespace kvt::tool {
namespace {

struct CallArguments {
    std::string name;
    std::string method;
    std::string params;
};

// A string object of the library, freed with the object.
struct LibraryString {
    // Throws when creation returns null, so `string` is never null inside a live object.
    explicit LibraryString(const char* text) : string(Ether_StringCreate(text)) {
        if (string == nullptr) throw Failure("out of memory", KLTCP_ERR_NOMEM);
    }
    ~LibraryString() { Ether_StringFree(string); }
    LibraryString(const LibraryString&) = delete;
    LibraryString& operator=(const LibraryString&) = delete;
    // Uses the stored length, so embedded NULs are kept; a null text gives "".
    std::string text() const { return string->text ? std::string(string->text, string->length) : std::string(); }
    NETVAN_STRING* string;
};

void callMethod(const GlobalOptions& options, const CallArguments& arguments, Output& out) {
    requireTcpIp(options, "call");
    std::string params = arguments.params;
    // Reads standard input to its end, newlines included, as one parameter value.
    if (params == "-") params.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    NetworkRegistration network(options);
    DeviceSession session(network, arguments.name);
    // With no PARAMS-XML argument the text is "", which the help describes as no parameter.
    LibraryString request(params.c_str());
    // Starts from null text and receives the call's answer.
    LibraryString result(nullptr);
    uint8_t isFault = 0;
    check(Ether_XMLRPCExecute(session.handle(), arguments.method.c_str(), request.string, result.string, &isFault),
          "the call of " + arguments.method + " on " + arguments.name + " failed");
    out.document()["device"] = arguments.name;
    out.document()["method"] = arguments.method;
    // The answer is recorded and printed before the fault check below, so a fault struct is still
    // shown.
    out.document()["fault"] = isFault != 0;
    out.document()["result_xml"] = result.text();
    out.text(result.text());
    // A fault answer still gives exit status 1, as a Failure with library code 0, after its output
    // was written.
    if (isFault != 0) throw Failure(arguments.name + " answered " + arguments.method + " with a fault", 0);
}

}  // namespace

void addCallCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    auto arguments = std::make_shared<CallArguments>();
    CLI::App* command = app.add_subcommand("call", "Call an XML-RPC method of the device");
    command->add_option("NAME", arguments->name, "Device name or dotted IP address")->required();
    command->add_option("METHOD", arguments->method, "Method name, e.g. GetDeviceInfo")->required();
    command->add_option("PARAMS-XML", arguments->params,
                        "The parameter as one XML-RPC value, e.g. '<value><string>hi</string></value>';\n"
                        "'-' reads it from standard input; none: no parameter");
    command->footer(
        "Prints the result value as XML-RPC XML (with --json as \"result_xml\"). A fault\n"
        "answer is printed too (its struct) and gives exit status 1.");
    // Same capture rules as the other commands: options by reference, arguments kept alive by the
    // shared pointer.
    commands.push_back({command, [&options, arguments](Output& out) { callMethod(options, *arguments, out); }});
}

}  // namespace kvt::tool
