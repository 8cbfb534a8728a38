// Reading and writing XML-RPC method responses with this library and with
// xmlrpc-c, on the same documents, and the ratio of their times:
//   large_struct     one struct of 40 arrays, about 1 MB of text
//   small_responses  1000 different small method responses
// Reading goes through XmlRpcClient (parseResponse) and xml::parseResponse;
// writing produces the whole response text from a value tree.
#include <benchmark/benchmark.h>
#include <xmlrpc-c/base.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/xml.hpp>

#include "kvt/xmlrpc/client.h"

namespace {

using KvtXmlRpc::XmlRpcVariant;

// printRatios rebuilds "case/kvt" and "case/xmlrpc-c" from these, so they must match the names
// registered in main.
constexpr const char* kOurs = "kvt";
constexpr const char* kReference = "xmlrpc-c";

// Both the stored texts and ourWrite come from here, so the written text being timed equals the
// text being read.
std::string responseText(const XmlRpcVariant& value) {
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<methodResponse><params><param>";
    // Written into the response text itself, as xmlrpc-c writes its response.
    value.appendText(text, XmlRpcVariant::kLongTags);
    text += "</param></params></methodResponse>\r\n";
    return text;
}

// 40 members, channel_00 to channel_39, each an array of 800 elements that cycle int, double,
// string and bool by index modulo 4.
XmlRpcVariant largeStruct() {
    XmlRpcVariant document;
    for (int m = 0; m < 40; ++m) {
        char name[32];
        std::snprintf(name, sizeof name, "channel_%02d", m);
        XmlRpcVariant& channel = document[name];
        for (int i = 0; i < 800; ++i) {
            XmlRpcVariant& element = channel[static_cast<std::size_t>(i)];
            switch (i % 4) {
                case 0:
                    element.asInt() = i * 7919 - 1000000;
                    break;
                case 1:
                    element.asDouble() = i * 0.125 + m * 0.25;  // exact in 15 digits
                    break;
                case 2:
                    // Carries <, > and &, so writers must escape and readers unescape.
                    element.asString() = "sample " + std::to_string(i) + " <ok> & done";
                    break;
                default:
                    // Only indices 3 modulo 4 reach here: i = 3 gives true, i = 7 false.
                    element.asBool() = i % 3 == 0;
                    break;
            }
        }
    }
    return document;
}

// Values derive from the index so the 1000 texts differ; i = 5 gives Result 2, Value 0.625, Flags
// true, false, true and Device DEV1005.
std::vector<XmlRpcVariant> smallResults() {
    std::vector<XmlRpcVariant> results(1000);
    for (std::size_t i = 0; i < results.size(); ++i) {
        XmlRpcVariant& r = results[i];
        // Results run from -3 to 3 as i modulo 7 goes from 0 to 6.
        r["Result"].asInt() = static_cast<std::int32_t>(i % 7) - 3;
        r["Message"].asString() = "measurement " + std::to_string(i) + " started";
        r["Value"].asDouble() = static_cast<double>(i) / 8.0;
        for (std::size_t f = 0; f < 3; ++f) {
            // Flag f is bit f of i.
            r["Flags"][f].asBool() = (i >> f) & 1;
        }
        r["Device"].asString() = "DEV" + std::to_string(1000 + i);
    }
    return results;
}

// smallBytes totals the small texts' lengths and is the byte count the small cases report.
struct Documents {
    XmlRpcVariant large;
    std::string largeText;
    std::vector<XmlRpcVariant> small;
    std::vector<std::string> smallTexts;
    std::size_t smallBytes = 0;
};

const Documents& documents() {
    // A function-local static builds everything once, on main's first call, before any run.
    static const Documents docs = [] {
        Documents d;
        d.large = largeStruct();
        d.largeText = responseText(d.large);
        d.small = smallResults();
        for (const auto& value : d.small) {
            d.smallTexts.push_back(responseText(value));
            d.smallBytes += d.smallTexts.back().size();
        }
        return d;
    }();
    return docs;
}

// ---- this library ------------------------------------------------------------

class TextTransport : public KvtXmlRpc::XmlRpcClientTransport {
  public:
    using XmlRpcClientTransport::execute;
    std::int32_t setTimeout(std::int32_t) override { return 0; }
    std::int32_t connect() override { return 0; }
    std::int32_t disconnect() override { return 0; }
    // Hands back the text that answer points to, so parsing is timed without a network; answer
    // must be set first.
    std::int32_t execute(const std::string&, std::string& response) override {
        response = *answer;
        return 0;
    }
    const std::string* answer = nullptr;
};

// A fresh transport and client per text, so each timed read includes setting up the client.
bool ourRead(const std::string& text, XmlRpcVariant& result) {
    TextTransport transport;
    transport.answer = &text;
    KvtXmlRpc::XmlRpcClient client(&transport);
    return client.execute("bench", nullptr, result) == 0;
}

// The first failed read ends the run with an error, which the reporter then leaves out of the
// ratio table.
void ourParse(benchmark::State& state, const std::vector<const std::string*>& texts, std::size_t bytes) {
    for (auto _ : state) {
        for (const std::string* text : texts) {
            XmlRpcVariant result;
            if (!ourRead(*text, result)) {
                state.SkipWithError("parse failed");
                return;
            }
            benchmark::DoNotOptimize(result);
        }
    }
    // bytes is the total of all texts, read once per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The byte count is that of the stored texts, which responseText produced from the same values.
void ourWrite(benchmark::State& state, const std::vector<const XmlRpcVariant*>& values, std::size_t bytes) {
    for (auto _ : state) {
        for (const XmlRpcVariant* value : values) {
            std::string text = responseText(*value);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// ---- xmlrpc-c -----------------------------------------------------------------

xmlrpc_c::value referenceRead(const std::string& text) {
    xmlrpc_c::rpcOutcome outcome;
    xmlrpc_c::xml::parseResponse(text, &outcome);
    // documentsReadable calls this inside a try block, since xmlrpc-c reports a failed read by an
    // exception.
    return outcome.getResult();
}

void referenceParse(benchmark::State& state, const std::vector<const std::string*>& texts,
                    std::size_t bytes) {
    for (auto _ : state) {
        for (const std::string* text : texts) {
            xmlrpc_c::value result = referenceRead(*text);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The values are xmlrpc-c's own trees, read in main from the same texts, so both writers start
// from equal content.
void referenceWrite(benchmark::State& state, const std::vector<xmlrpc_c::value>& values, std::size_t bytes) {
    for (auto _ : state) {
        for (const xmlrpc_c::value& value : values) {
            std::string text;
            // Each pass builds a new text from a successful outcome wrapping the value.
            xmlrpc_c::xml::generateResponse(xmlrpc_c::rpcOutcome(value), &text);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// ---- registration and the ratio table ----------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Prints as the console reporter does, then records the CPU time of each successful iteration
    // run by its full name; aggregate rows are skipped.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                // Per-iteration CPU time in the registered unit, microseconds here.
                m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
    }

    // A case lacking either run, after a filter or an error, prints as not measured.
    void printRatios(const std::vector<std::string>& cases) const {
        std::printf("\n%-24s %14s %14s %10s\n", "case", kOurs, kReference, "ratio");
        for (const std::string& name : cases) {
            const auto ours = m_times.find(name + "/" + kOurs);
            const auto reference = m_times.find(name + "/" + kReference);
            if (ours == m_times.end() || reference == m_times.end()) {
                std::printf("%-24s (not measured)\n", name.c_str());
                continue;
            }
            // For 200 microseconds for kvt against 500 for xmlrpc-c the row shows 2.50x.
            std::printf("%-24s %14.1f %14.1f %9.2fx\n", name.c_str(), ours->second, reference->second,
                        reference->second / ours->second);
        }
        std::printf(
            "(CPU microseconds per iteration, steadier than wall time on a shared machine; ratio = %s time / "
            "%s time, above 1 means %s is faster)\n",
            kReference, kOurs, kOurs);
    }

  private:
    std::map<std::string, double> m_times;
};

// Both libraries must read the documents before anything is timed.
bool documentsReadable(const Documents& docs) {
    // kvt must reproduce the large tree exactly; its small texts are not read back here.
    XmlRpcVariant ours;
    if (!ourRead(docs.largeText, ours) || !(ours == docs.large)) {
        std::fprintf(stderr, "kvt did not read the large document back\n");
        return false;
    }
    try {
        const xmlrpc_c::value_struct large(referenceRead(docs.largeText));
        // From xmlrpc-c only the member count is compared, 40 here, and each small text must
        // merely read without throwing.
        if (xmlrpc_c::cstruct(large).size() != docs.large.asStruct().size()) {
            std::fprintf(stderr, "xmlrpc-c read a different large document\n");
            return false;
        }
        for (const std::string& text : docs.smallTexts) {
            referenceRead(text);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xmlrpc-c failed: %s\n", e.what());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // xmlrpc-c refuses texts above 512 KiB by default.
    xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 64u << 20);

    // A failed check exits with status 1 before anything is registered.
    const Documents& docs = documents();
    if (!documentsReadable(docs)) {
        return 1;
    }
    std::printf("large_struct: %zu bytes; small_responses: %zu texts, %zu bytes\n", docs.largeText.size(),
                docs.smallTexts.size(), docs.smallBytes);

    // The cases take pointers into the static documents, so nothing is copied in the timed loops.
    const std::vector<const std::string*> largeText{&docs.largeText};
    std::vector<const std::string*> smallTexts;
    for (const auto& text : docs.smallTexts) {
        smallTexts.push_back(&text);
    }
    const std::vector<const XmlRpcVariant*> largeValue{&docs.large};
    std::vector<const XmlRpcVariant*> smallValues;
    for (const auto& value : docs.small) {
        smallValues.push_back(&value);
    }
    // Built outside any timing: xmlrpc-c's writer input is its own read of the same texts.
    const std::vector<xmlrpc_c::value> referenceLarge{referenceRead(docs.largeText)};
    std::vector<xmlrpc_c::value> referenceSmall;
    for (const auto& text : docs.smallTexts) {
        referenceSmall.push_back(referenceRead(text));
    }

    const std::size_t largeBytes = docs.largeText.size();
    const std::size_t smallBytes = docs.smallBytes;
    // The lambdas capture main's locals by reference; they outlive the runs since main waits for
    // RunSpecifiedBenchmarks.
    auto add = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
    };
    add("read/large_struct/kvt", [&](benchmark::State& s) { ourParse(s, largeText, largeBytes); });
    add("read/large_struct/xmlrpc-c", [&](benchmark::State& s) { referenceParse(s, largeText, largeBytes); });
    add("read/small_responses/kvt", [&](benchmark::State& s) { ourParse(s, smallTexts, smallBytes); });
    add("read/small_responses/xmlrpc-c",
        [&](benchmark::State& s) { referenceParse(s, smallTexts, smallBytes); });
    add("write/large_struct/kvt", [&](benchmark::State& s) { ourWrite(s, largeValue, largeBytes); });
    add("write/large_struct/xmlrpc-c",
        [&](benchmark::State& s) { referenceWrite(s, referenceLarge, largeBytes); });
    add("write/small_responses/kvt", [&](benchmark::State& s) { ourWrite(s, smallValues, smallBytes); });
    add("write/small_responses/xmlrpc-c",
        [&](benchmark::State& s) { referenceWrite(s, referenceSmall, smallBytes); });

    // Initialize comes after registration and takes benchmark flags such as a filter out of argc
    // and argv.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The table comes from the times the reporter collected across all runs.
    reporter.printRatios(
        {"read/large_struct", "read/small_responses", "write/large_struct", "write/small_responses"});
    benchmark::Shutdown();
    return 0;
}
