// Helper of the interoperation test.
//   xmlrpc_interop_tool write DIR   writes, per built-in case NAME, the files
//                                   NAME.call.xml (a request as the client builds it),
//                                   NAME.response.xml (the value in a method response) and
//                                   NAME.json (what the value holds), and lists the names in
//                                   DIR/cases.txt
//   xmlrpc_interop_tool read FILE   reads FILE as a method response through the client and
//                                   prints {"status": ..., "fault": ..., "value": ...}
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "json_dump.h"
#include "kvt/xmlrpc/client.h"

namespace {

using KvtXmlRpc::XmlRpcClient;
using KvtXmlRpc::XmlRpcClientTransport;
using KvtXmlRpc::XmlRpcDateTime;
using KvtXmlRpc::XmlRpcVariant;

// Each case sets its type and value by the accessor its lambda calls. The _empty cases call the
// accessor and assign nothing, so their value is whatever that accessor leaves.
XmlRpcVariant leaf(auto&& assign) {
    XmlRpcVariant value;
    assign(value);
    return value;
}

std::vector<std::pair<std::string, XmlRpcVariant>> writtenCases() {
    // Holds 0 through 255 in order, so the base64 case carries every byte value once.
    std::vector<std::uint8_t> allBytes;
    for (int i = 0; i < 256; ++i) {
        allBytes.push_back(static_cast<std::uint8_t>(i));
    }
    std::vector<std::pair<std::string, XmlRpcVariant>> cases = {
        {"true", leaf([](XmlRpcVariant& v) { v.asBool() = true; })},
        {"false", leaf([](XmlRpcVariant& v) { v.asBool() = false; })},
        {"int_min", leaf([](XmlRpcVariant& v) { v.asInt() = std::numeric_limits<std::int32_t>::min(); })},
        {"int_max", leaf([](XmlRpcVariant& v) { v.asInt() = std::numeric_limits<std::int32_t>::max(); })},
        {"i8_min", leaf([](XmlRpcVariant& v) { v.asI8() = std::numeric_limits<std::int64_t>::min(); })},
        {"i8_big", leaf([](XmlRpcVariant& v) { v.asI8() = 1234567890123456789LL; })},
        {"double_half", leaf([](XmlRpcVariant& v) { v.asDouble() = -0.5; })},
        {"double_small", leaf([](XmlRpcVariant& v) { v.asDouble() = 1.25e-3; })},
        {"double_large", leaf([](XmlRpcVariant& v) { v.asDouble() = 6.02214076e23; })},
        {"double_inf",
         leaf([](XmlRpcVariant& v) { v.asDouble() = std::numeric_limits<double>::infinity(); })},
        {"string_plain", leaf([](XmlRpcVariant& v) { v.asString() = "plain text"; })},
        {"string_empty", leaf([](XmlRpcVariant& v) { v.asString(); })},
        {"string_blank", leaf([](XmlRpcVariant& v) { v.asString() = "  \t "; })},
        {"string_markup", leaf([](XmlRpcVariant& v) { v.asString() = "<a href=\"x\">Tom & 'Jerry'</a>"; })},
        {"string_latin1",
         leaf([](XmlRpcVariant& v) { v.asString() = "\xe4\xf6\xfc\xdf \xe9\xe8 \xb0\xb5"; })},
        {"string_lines", leaf([](XmlRpcVariant& v) { v.asString() = "one\ntwo\tthree\n"; })},
        {"datetime", leaf([](XmlRpcVariant& v) { v.asDateTime() = XmlRpcDateTime{2013, 1, 2, 3, 4, 5, 0}; })},
        {"datetime_fraction",
         leaf([](XmlRpcVariant& v) { v.asDateTime() = XmlRpcDateTime{2013, 1, 2, 3, 4, 5, 5000000}; })},
        {"base64_all_bytes", leaf([&](XmlRpcVariant& v) { v.asBinary() = allBytes; })},
        {"base64_empty", leaf([](XmlRpcVariant& v) { v.asBinary(); })},
        {"array_empty", leaf([](XmlRpcVariant& v) { v.asArray(); })},
        {"struct_empty", leaf([](XmlRpcVariant& v) { v.asStruct(); })},
    };
    // Holds each case twice, once by name under members and once in list. Indexing list at its
    // current size puts each value after the last one, so the first case lands at 0 and the second
    // at 1.
    XmlRpcVariant everything;
    for (const auto& [name, value] : cases) {
        everything["members"][name] = value;
        everything["list"][everything["list"].asArray().size()] = value;
    }
    // This member name carries markup characters, both quote kinds and a Latin-1 byte, so the
    // escaping of names is exercised, not only of values.
    everything["names <&> 'quoted' \"double\" \xe4"].asInt() = 1;
    // deep[0] is only touched as a string and is left as whatever asString leaves, while deep[1]
    // gets text four levels down.
    everything["nested"][0][0]["deep"][0].asString();
    everything["nested"][0][0]["deep"][1].asString() = "down here";
    // It is added last, so it is the last line of cases.txt.
    cases.emplace_back("nested_everything", everything);
    return cases;
}

// Answers every request with one fixed text.
class AnswerTransport : public XmlRpcClientTransport {
  public:
    explicit AnswerTransport(std::string answer) : m_answer(std::move(answer)) {}
    using XmlRpcClientTransport::execute;
    std::int32_t setTimeout(std::int32_t) override { return 0; }
    std::int32_t connect() override { return 0; }
    std::int32_t disconnect() override { return 0; }
    // The request text is ignored; every call returns the same stored answer with status 0,
    // whatever was asked.
    std::int32_t execute(const std::string&, std::string& response) override {
        response = m_answer;
        return 0;
    }

  private:
    std::string m_answer;
};

// The stream state is checked after the write, so a file that cannot be opened and a failed write
// both give false.
bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

// The first file that cannot be written stops the run with 1. cases.txt is written only after
// every case has all three of its files.
int writeCases(const std::string& dir) {
    AnswerTransport transport("");  // only builds requests, never sends them
    XmlRpcClient client(&transport);

    std::string names;
    for (const auto& [name, value] : writtenCases()) {
        client.buildRequest("interop.echo", value);
        // The response is declared ISO-8859-1, so the Latin-1 bytes of the string cases read as
        // the same code points that json_dump writes for them.
        const std::string response =
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
            "<methodResponse><params><param>" +
            value.writeText(XmlRpcVariant::kLongTags) + "</param></params></methodResponse>\r\n";
        const std::string base = dir + "/" + name;
        if (!writeFile(base + ".call.xml", client.requestText()) ||
            !writeFile(base + ".response.xml", response) ||
            !writeFile(base + ".json", KvtXmlRpc::interop::jsonOf(value))) {
            std::cerr << "cannot write " << base << "\n";
            return 1;
        }
        names += name + "\n";
    }
    return writeFile(dir + "/cases.txt", names) ? 0 : 1;
}

// The file is handed over whole as the transport's answer, so the client parses it as if it had
// come back from a server. The return is 0 even when the call fails, because the status is part of
// the output.
int readResponse(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    std::ostringstream content;
    content << in.rdbuf();

    AnswerTransport transport(content.str());
    XmlRpcClient client(&transport);
    XmlRpcVariant result;
    const std::int32_t status = client.execute("interop.read", nullptr, result);
    std::cout << "{\"status\": " << status << ", \"fault\": " << (client.isFault() ? "true" : "false")
              << ", \"value\": " << KvtXmlRpc::interop::jsonOf(result) << "}\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly two arguments are needed. With any other count the command is empty, so argv[2] is
    // never read and the usage line is printed with exit code 2.
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "write") {
        return writeCases(argv[2]);
    }
    if (command == "read") {
        return readResponse(argv[2]);
    }
    std::cerr << "usage: xmlrpc_interop_tool write DIR | read FILE\n";
    return 2;
}
